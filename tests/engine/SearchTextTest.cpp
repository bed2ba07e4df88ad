/*
 * Checks how search text becomes words: splitting and lowercasing, retyping between the Russian
 * and English keyboard rows, and a query that keeps its words as typed and in both layouts. The
 * static functions are tested alone first, then a TSearchText object whose options change what its
 * word lists hold.
 */
#include "engine/services/unSearchText.h"

#include <gtest/gtest.h>

TEST(SearchText, WordsAreRunsOfLettersDigitsAndUnderscores)
{
    EXPECT_EQ(TSearchText::GetWords("Иван_2, (дом 5)!", false),
              QStringList({"Иван_2", "дом", "5"}));
    EXPECT_EQ(TSearchText::GetWords("ЁЛКА Hello", true), QStringList({"ёлка", "hello"}));
    EXPECT_TRUE(TSearchText::GetWords(" ,.- ", true).isEmpty());
}

TEST(SearchText, RetypesBetweenKeyboardLayouts)
{
    struct Case {
        const char16_t *Text;
        const char16_t *Cyr;
        const char16_t *Latin;
    };
    // Each text is retyped both ways, and a character with no counterpart in that direction stays
    // as it is: "руддщ" is already Cyrillic, so only the Latin form changes, to "hello".
    const Case cases[] = {
        {u"ghbdtn", u"привет", u"ghbdtn"},
        {u"Ghbdtn", u"Привет", u"Ghbdtn"},
        {u"руддщ", u"руддщ", u"hello"},
        // "." is a key of both rows: the earlier position wins each way.
        {u".", u"Ю", u"/"},
        {u"ё", u"ё", u"~"},
        {u"5 $", u"5 $", u"5 $"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(TSearchText::TextToCyrKeyboardLayout(text), QString::fromUtf16(c.Cyr))
            << text.toStdString();
        EXPECT_EQ(TSearchText::TextToLatinKeyboardLayout(text), QString::fromUtf16(c.Latin));
    }
}

TEST(SearchText, QueryKeepsWordsWithBothLayoutForms)
{
    TSearchText search;
    search.SetQuery("Ghbdtn Ёж");
    EXPECT_EQ(search.Words(), QStringList({"ghbdtn", "ёж"}));
    EXPECT_EQ(search.WordsCyr(), QStringList({"привет", "ёж"}));
    EXPECT_EQ(search.WordsLatin(), QStringList({"ghbdtn", "~;"}));
    // The new option acts on the query already set. The Latin form stays "~;", since it comes from
    // "ёж" as typed; retyped after ё became е it would be "t;".
    search.SetOptions(stoEE);
    EXPECT_EQ(search.Words(), QStringList({"ghbdtn", "еж"}));
    EXPECT_EQ(search.WordsCyr(), QStringList({"привет", "еж"}));
    EXPECT_EQ(search.WordsLatin(), QStringList({"ghbdtn", "~;"}));
}

TEST(SearchText, StopWordsAreLeftOutEverywhere)
{
    ASSERT_EQ(TSearchText::StopWords().size(), 58);
    EXPECT_EQ(TSearchText::StopWords().first(), "в");
    EXPECT_EQ(TSearchText::StopWords().last(), "та");
    // The list keeps its repeats, so the 58 above counts entries, not distinct words.
    EXPECT_EQ(TSearchText::StopWords().count("зато"), 2);

    TSearchText search;
    search.SetOptions(stoKillPrepositions);
    // Five of the eight words are stop words, and the three lists must drop the same ones.
    search.SetQuery("Дом на берегу и всё что у моря");
    EXPECT_EQ(search.Words(), QStringList({"дом", "берегу", "моря"}));
    EXPECT_EQ(search.WordsCyr().size(), 3);
    EXPECT_EQ(search.WordsLatin(), QStringList({"ljv", ",thtue", "vjhz"}));
    // Every stop word goes; a word merely containing one stays.
    search.SetQuery(TSearchText::StopWords().join(' ') + " втот");
    EXPECT_EQ(search.Words(), QStringList({"втот"}));
}
