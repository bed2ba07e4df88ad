/*
 * Tests suggestions for names, companies, emails and places, the choice of their source, the
 * answer cache and the background task. Functions such as SuggestNames refuse a query that is too
 * short, answer from the cache where they can and otherwise let the source fill the list. The
 * cache is shared by all sources, so the fixture clears it around each test. Most tests ask the
 * built-in dictionaries, and those about the cache use a source that counts its fills.
 */
#include "forms/binds/unDaDataSuggestions.h"
#include "forms/binds/unSuggestions.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{

class Suggestions : public ::testing::Test
{
protected:
    // Cached answers outlive a test and are not tied to one source, so an answer left by another
    // test could hide a fill that is expected here.
    void SetUp() override { ClearSuggestionsCache(); }
    void TearDown() override { ClearSuggestionsCache(); }
    TInternalSuggestions Internal;
};

int SuggGender(const TSuggestion &AItem)
{
    // The cast gives null both for a missing item and for one of another type. The result is then
    // -1, which differs from the genders 1 (male) and 2 (female).
    auto *name = dynamic_cast<const TNameSuggestionItem *>(AItem.Item.get());
    return name ? name->Gender : -1;
}

// Counts its fills; answers ok or failed as told, optionally after a gate.
class SuggCountingSource : public TSuggestions
{
public:
    // Atomic because one test polls it while another thread is inside DoName.
    std::atomic_int Fills = 0;
    bool Ok = true;
    // A default future is not valid, and then a fill does not wait.
    std::shared_future<void> Gate;

protected:
    bool DoName(const QString &AQuery, TSuggestionList &AItems) override
    {
        // Counted before the wait, so a test can see that a fill has begun while it is still held
        // at the gate.
        ++Fills;
        if (Gate.valid())
            Gate.wait();
        // The item is added even when Ok is false, so a failed fill leaves something behind that
        // must not be cached.
        AItems.append({AQuery + QStringLiteral("!"), nullptr});
        return Ok;
    }
};

} // namespace

TEST_F(Suggestions, SurnameWithMaleEndingAndFirstLetter)
{
    TSuggestionList list;
    ASSERT_TRUE(SuggestNames(&Internal, QStringLiteral("Иванов И"), list));
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(SuggestionTexts(list).contains(QStringLiteral("Иванов Иван")));
    for (const TSuggestion &s : list) {
        // Each suggestion continues the typed text: the letter after the surname narrows the first
        // names to those beginning with it.
        EXPECT_TRUE(s.Text.startsWith(QStringLiteral("Иванов И"))) << s.Text.toStdString();
        EXPECT_EQ(SuggGender(s), 1);
        EXPECT_EQ(s.Item->SubText, s.Text + QStringLiteral(", муж."));
    }
}

TEST_F(Suggestions, SurnameAloneGivesTheFirstMaleNames)
{
    TSuggestionList list;
    ASSERT_TRUE(SuggestNames(&Internal, QStringLiteral("иванов"), list));
    // A surname alone gives 16 names. The query is in lower case, but the suggestions begin with a
    // capital.
    ASSERT_EQ(list.size(), 16);
    EXPECT_EQ(list.first().Text, QStringLiteral("Иванов Александр"));
    for (const TSuggestion &s : list)
        EXPECT_EQ(SuggGender(s), 1);
}

TEST_F(Suggestions, UnknownSurnameWaitsForASpace)
{
    TSuggestionList list;
    // True with an empty list means that the lookup ran and found nothing. It is not a refused
    // query.
    ASSERT_TRUE(SuggestNames(&Internal, QStringLiteral("Ли"), list));
    EXPECT_TRUE(list.isEmpty());
    // The space at the end marks the surname as finished, so it must reach the source and not be
    // trimmed away.
    ASSERT_TRUE(SuggestNames(&Internal, QStringLiteral("Ли "), list));
    ASSERT_EQ(list.size(), 16);
    EXPECT_EQ(list.first().Text, QStringLiteral("Ли Александр"));
}

TEST_F(Suggestions, PatronymicsFollowTheGender)
{
    TSuggestionList list;
    // Double spaces and small letters are put right in the answer: "Петрова  анна  ив" gives
    // "Петрова Анна Ивановна".
    ASSERT_TRUE(SuggestNames(&Internal, QStringLiteral("Петрова  анна  ив"), list));
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(SuggestionTexts(list).contains(QStringLiteral("Петрова Анна Ивановна")));
    for (const TSuggestion &s : list) {
        EXPECT_EQ(SuggGender(s), 2);
        EXPECT_TRUE(s.Item->SubText.endsWith(QStringLiteral(", жен.")));
    }
    // An unknown surname takes the gender of the first name.
    ASSERT_TRUE(SuggestNames(&Internal, QStringLiteral("Ли Иван Ив"), list));
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(SuggestionTexts(list).contains(QStringLiteral("Ли Иван Иванович")));
    for (const TSuggestion &s : list)
        EXPECT_EQ(SuggGender(s), 1);
}

TEST_F(Suggestions, PreparedRegionsAndCities)
{
    struct Case {
        // Text is what the user typed, Internal the form the dictionaries expect and Service the
        // form sent to the online service.
        const char16_t *Text, *Internal, *Service;
    };
    // Both sources drop what follows the comma. The dictionaries need the full name with its kind
    // written out, so "респ Коми" becomes "Республика Коми", while the service gets the bare
    // "Коми".
    const Case regions[] = {
        {u"Московская обл, x", u"Московская область", u"Московская"},
        {u"Московская область", u"Московская область", u"Московская"},
        {u"респ Коми", u"Республика Коми", u"Коми"},
        {u"Республика Коми", u"Республика Коми", u"Коми"},
        {u"Алтайский край", u"Алтайский край", u"Алтайский"},
    };
    TDaDataSuggestions service(QStringLiteral("k"));
    for (const Case &c : regions) {
        EXPECT_EQ(Internal.PrepareRegion(QString::fromUtf16(c.Text)),
                  QString::fromUtf16(c.Internal));
        EXPECT_EQ(service.PrepareRegion(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Service));
    }
    // Only one kind is taken off the front, so "село г Тест" leaves "г Тест". The dictionaries
    // also cut off a "мкр" part, which the service keeps.
    const Case cities[] = {
        {u"г Москва, ул Тверская", u"Москва", u"Москва"},
        {u"поселок Лесной мкр Сосны", u"Лесной", u"Лесной мкр Сосны"},
        {u"село г Тест", u"г Тест", u"г Тест"},
    };
    for (const Case &c : cities) {
        EXPECT_EQ(Internal.PrepareCity(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Internal));
        EXPECT_EQ(service.PrepareCity(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Service));
    }
}

TEST_F(Suggestions, CitiesOfAShortRegionName)
{
    TSuggestionList list;
    ASSERT_TRUE(SuggestCities(&Internal, QStringLiteral("Россия"),
                              QStringLiteral("Московская обл, x"), QStringLiteral("красно"), list));
    // The region is brought to its full name before the lookup, so the short form with text after
    // the comma still finds the cities of that region.
    ASSERT_EQ(SuggestionTexts(list), QStringList{QStringLiteral("Красногорск")});
    auto *item = dynamic_cast<const TCitySuggestionItem *>(list.first().Item.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Region, QStringLiteral("Московская область"));
    EXPECT_EQ(item->SubText, QStringLiteral("Россия, Московская область"));

    // Without a known region every city counts, with its own region.
    ASSERT_TRUE(SuggestCities(&Internal, {}, {}, QStringLiteral("Уфа"), list));
    ASSERT_EQ(SuggestionTexts(list), QStringList{QStringLiteral("Уфа")});
    // The second lookup has replaced the contents of the list, so the item is taken from it again
    // instead of using the old pointer.
    item = dynamic_cast<const TCitySuggestionItem *>(list.first().Item.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Region, QStringLiteral("Республика Башкортостан"));
}

TEST_F(Suggestions, RegionsStartingFirstThenContaining)
{
    TSuggestionList list;
    ASSERT_TRUE(SuggestRegions(&Internal, QStringLiteral("Россия"), QStringLiteral("моск"), list));
    const QStringList texts = SuggestionTexts(list);
    EXPECT_TRUE(texts.contains(QStringLiteral("Московская область")));
    // Those starting with the query come first, then those holding it.
    bool holding = false;
    // Once a text that only contains the query has been seen, holding stays true, and a later text
    // starting with the query fails. Starts, starts, contains passes; starts, contains, starts
    // fails at the third.
    for (const QString &text : texts) {
        const bool starts = text.startsWith(QStringLiteral("Моск"));
        EXPECT_TRUE(starts || text.contains(QStringLiteral("моск"), Qt::CaseInsensitive));
        EXPECT_FALSE(holding && starts) << text.toStdString();
        holding = holding || !starts;
    }
    auto *item = dynamic_cast<const TRegionSuggestionItem *>(list.first().Item.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->SubText, QStringLiteral("Россия, ") + texts.first());

    ASSERT_TRUE(SuggestCountries(&Internal, QStringLiteral("росс"), list));
    EXPECT_TRUE(SuggestionTexts(list).contains(QStringLiteral("Российская Федерация")));
    // Country suggestions carry only their text, so code that reads Item must allow for null.
    EXPECT_FALSE(list.first().Item);
}

TEST_F(Suggestions, QueriesTooShortOrWithoutASource)
{
    TSuggestionList list;
    // False means that no lookup was made. One letter is too short for a name, and a company needs
    // three.
    EXPECT_FALSE(SuggestNames(&Internal, QStringLiteral("И"), list));
    EXPECT_FALSE(SuggestCompanies(&Internal, QStringLiteral("ОО"), list));
    EXPECT_TRUE(SuggestCompanies(&Internal, QStringLiteral("ООО"), list));
    // An email needs at least one character before the @, and the @ itself: "a@" is enough, while
    // "ab" and "@mail" are not.
    EXPECT_FALSE(SuggestEmails(&Internal, QStringLiteral("@mail"), list));
    EXPECT_FALSE(SuggestEmails(&Internal, QStringLiteral("ab"), list));
    EXPECT_TRUE(SuggestEmails(&Internal, QStringLiteral("a@"), list));
    EXPECT_FALSE(SuggestCountries(&Internal, QStringLiteral("  "), list));
    EXPECT_FALSE(SuggestCities(&Internal, {}, {}, QStringLiteral(" "), list));
    // A missing source gives false even for a query that is long enough.
    EXPECT_FALSE(SuggestNames(nullptr, QStringLiteral("Иванов"), list));
}

TEST_F(Suggestions, SourceForTheSettings)
{
    // The host is a global setting, so it is kept here and put back at the end. The checks use
    // EXPECT because a failing ASSERT would leave the test before that.
    const QString host = DaDataHost();
    SetDaDataHost({});
    // Without a service host, or with the maker's key on an account of this
    // machine only, the dictionaries answer.
    EXPECT_TRUE(dynamic_cast<TInternalSuggestions *>(
        CreateSuggestionsFor(pfmDaData, true, {}, false).get()));
    EXPECT_TRUE(dynamic_cast<TInternalSuggestions *>(
        CreateSuggestionsFor(pfmDaData, false, QStringLiteral("key"), false).get()));
    // With a host set, the results below depend only on the mode, the key and the two flags.
    SetDaDataHost(QStringLiteral("suggest.example"));
    EXPECT_TRUE(dynamic_cast<TInternalSuggestions *>(
        CreateSuggestionsFor(pfmDaData, true, QStringLiteral("key"), false).get()));
    // A key of spaces counts as no key, so the dictionaries answer.
    EXPECT_TRUE(dynamic_cast<TInternalSuggestions *>(
        CreateSuggestionsFor(pfmDaData, false, QStringLiteral("  "), true).get()));
    EXPECT_TRUE(dynamic_cast<TDaDataSuggestions *>(
        CreateSuggestionsFor(pfmDaData, false, QStringLiteral("key"), false).get()));
    // Compares both outcomes, so the test holds whether or not the program was built with a token
    // of its own.
    EXPECT_EQ(dynamic_cast<TDaDataSuggestions *>(
                  CreateSuggestionsFor(pfmDaData, true, {}, true).get()) != nullptr,
              !DaDataBuiltInToken().isEmpty());
    EXPECT_TRUE(dynamic_cast<TInternalSuggestions *>(
        CreateSuggestionsFor(pfmInternal, false, {}, false).get()));
    // When suggestions are off the result is null even with a key and a host, and the lookups
    // treat a null source as no lookup.
    EXPECT_FALSE(CreateSuggestionsFor(pfmOff, false, QStringLiteral("key"), true));
    SetDaDataHost(host);
}

TEST_F(Suggestions, AnswersAreCachedFailuresAreNot)
{
    SuggCountingSource source;
    TSuggestionList list;
    ASSERT_TRUE(SuggestNames(&source, QStringLiteral("Ан"), list));
    ASSERT_TRUE(SuggestNames(&source, QStringLiteral("Ан"), list));
    // The second, equal query was answered from the cache without asking the source.
    EXPECT_EQ(source.Fills, 1);
    EXPECT_EQ(SuggestionTexts(list), QStringList{QStringLiteral("Ан!")});
    // The key is case-sensitive.
    ASSERT_TRUE(SuggestNames(&source, QStringLiteral("ан"), list));
    EXPECT_EQ(source.Fills, 2);

    source.Ok = false;
    // The lookup returns true although the source fails, so its result does not tell whether the
    // source succeeded.
    ASSERT_TRUE(SuggestNames(&source, QStringLiteral("Бо"), list));
    ASSERT_TRUE(SuggestNames(&source, QStringLiteral("Бо"), list));
    // Both failed lookups reached the source: 2 fills before and 2 now. Had the failure been
    // cached, the count would be 3.
    EXPECT_EQ(source.Fills, 4);
}

TEST_F(Suggestions, ALookupWaitsForAnEntryBeingFilled)
{
    std::promise<void> open;
    SuggCountingSource first, second;
    first.Gate = open.get_future().share();
    TSuggestionList a, b;
    std::thread filler([&] { SuggestNames(&first, QStringLiteral("Ва"), a); });
    // Waits until the first fill has begun, so the entry is already being filled when the reader
    // asks for it.
    while (first.Fills == 0)
        std::this_thread::yield();
    std::thread reader([&] { SuggestNames(&second, QStringLiteral("Ва"), b); });
    // The gate may open before the reader gets to the cache. It then finds a finished entry
    // instead of waiting, and the expectations hold either way.
    open.set_value();
    // Both threads write into locals of this test, so they must be joined before the lists are
    // read and before the locals go away.
    filler.join();
    reader.join();
    EXPECT_EQ(second.Fills, 0);
    EXPECT_EQ(SuggestionTexts(b), QStringList{QStringLiteral("Ва!")});
}

TEST_F(Suggestions, TaskHandsTheResultToTheReceiverUnlessCancelled)
{
    QObject receiver;
    QStringList got;
    auto work = [](TSuggestionList &AList) {
        AList.append({QStringLiteral("x"), nullptr});
        return true;
    };
    auto flag =
        TSuggestionsTask::Start(&receiver, work, [&](bool AOk, const TSuggestionList &AList) {
            EXPECT_TRUE(AOk);
            got.append(SuggestionTexts(AList));
        });
    auto cancelled = TSuggestionsTask::Start(&receiver, work, [&](bool, const TSuggestionList &) {
        got.append(QStringLiteral("cancelled"));
    });
    // The work may already have run on a pool thread, but its result is handed over only in
    // processEvents below, so a cancel set here still comes in time.
    cancelled->store(true);
    // The order matters: first the pool must finish and queue its results, then the event loop
    // delivers them to the receiver.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(got, QStringList{QStringLiteral("x")});
    // The flag that Start returns is the cancel flag, and it stays false for a task that ran to
    // its end.
    EXPECT_FALSE(*flag);
}
