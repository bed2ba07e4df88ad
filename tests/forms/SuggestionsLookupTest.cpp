/*
 * Tests the steps between an address or email edit and its suggestions. The options of a field
 * give a kind; the kind, the typed text and the texts of the neighbouring edits give a work
 * function that fills a list; and the item chosen from that list is written back into the
 * neighbours. Lookups share one cache, so the test that runs them clears it before and after.
 */
#include "engine/fields/unTlmTypes.h"
#include "forms/binds/unSuggestionsLookup.h"

#include <gtest/gtest.h>

TEST(SuggestionsLookup, KindByTheFirstOptionPresent)
{
    struct Case {
        TTlmFieldOptions Options;
        TSuggestionKind Kind;
    };
    // Email wins over city, and region over street address, when a field has both. Without
    // foUseSuggestions the kind is skNone even for a city field.
    const Case cases[] = {
        {{foUseSuggestions, foIsEmail, foIsCity}, skEmail},
        {{foUseSuggestions, foIsCountry}, skCountry},
        {{foUseSuggestions, foIsRegion, foIsStreetAddress}, skRegion},
        {{foUseSuggestions, foIsCity}, skCity},
        {{foUseSuggestions, foIsStreetAddress}, skStreetAddress},
        {{foIsCity}, skNone},
        {{foUseSuggestions}, skNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SuggestionKindOf(c.Options), c.Kind);
}

TEST(SuggestionsLookup, WorkAsksWithTheNeighbours)
{
    ClearSuggestionsCache();
    auto source = std::make_shared<TInternalSuggestions>();
    // The texts stand in the order country, region, city. The region narrows the lookup, which is
    // why "Красно" finds a single city.
    const TAddressTexts texts{{}, QStringLiteral("Московская обл"), {}};
    TSuggestionList list;
    auto work = SuggestionWorkWith(source, skCity, texts, QStringLiteral("Красно"));
    ASSERT_TRUE(work);
    ASSERT_TRUE(work(list));
    EXPECT_EQ(SuggestionTexts(list), QStringList{QStringLiteral("Красногорск")});
    // Too short or blank: no lookup.
    EXPECT_FALSE(SuggestionWorkWith(source, skCity, texts, QStringLiteral(" "))(list));
    // A missing kind or source gives an empty function, while the blank query above gives a
    // function that runs and returns false. Callers must test the function before calling it.
    EXPECT_FALSE(SuggestionWorkWith(source, skNone, texts, QStringLiteral("Кр")));
    EXPECT_FALSE(SuggestionWorkWith(nullptr, skCity, texts, QStringLiteral("Кр")));

    // The chosen city fills the country and region edits, and leaves the city edit.
    TAddressTexts neighbours{{}, {}, QStringLiteral("keep")};
    ASSERT_TRUE(ApplySuggestionToNeighbours(list.first(), neighbours));
    EXPECT_EQ(neighbours,
              (TAddressTexts{QStringLiteral("Россия"), QStringLiteral("Московская область"),
                             QStringLiteral("keep")}));
    ClearSuggestionsCache();
}

TEST(SuggestionsLookup, ChosenItemsFillTheirNeighbours)
{
    auto street = std::make_shared<TStreetAddressSuggestionItem>();
    street->Country = QStringLiteral("Россия");
    street->Region = QStringLiteral("обл Тульская");
    street->City = QStringLiteral("г Тула");
    auto region = std::make_shared<TRegionSuggestionItem>();
    region->Country = QStringLiteral("Беларусь");
    TAddressTexts texts{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

    // A region item fills only the country. Its own text belongs to the edit being typed in, so
    // the region text "b" stays.
    ASSERT_TRUE(ApplySuggestionToNeighbours({QStringLiteral("Минская"), region}, texts));
    EXPECT_EQ(texts, (TAddressTexts{QStringLiteral("Беларусь"), QStringLiteral("b"),
                                    QStringLiteral("c")}));
    ASSERT_TRUE(ApplySuggestionToNeighbours({QStringLiteral("ул Ленина"), street}, texts));
    // The texts are copied as they stand in the item, so "обл Тульская" is not turned into a full
    // region name.
    EXPECT_EQ(texts, (TAddressTexts{street->Country, street->Region, street->City}));
    // An item that is null or holds a person's name has no address to give: the result is false
    // and the texts keep what the street put there.
    EXPECT_FALSE(ApplySuggestionToNeighbours({QStringLiteral("a@b.ru"), nullptr}, texts));
    EXPECT_FALSE(ApplySuggestionToNeighbours(
        {QStringLiteral("Иван"), std::make_shared<TNameSuggestionItem>()}, texts));
    EXPECT_EQ(texts.City, street->City);
}
