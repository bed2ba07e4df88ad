/*
 * Checks how a facade search presents what it finds, and the figures a grid footer gathers over a
 * column. Search collects the hits for one set of texts; each hit names its record and splits the
 * text into what stands before the match, the match itself and what follows. The footer test runs
 * begin, once per record, and end over three records, one of them empty. Both tests share one
 * clients table, held by SearchDataBase.
 */
#include "TlmTableFixture.h"
#include "engine/tables/unTlmTableFacade.h"

#include <gtest/gtest.h>

namespace {

// Name, phone and notes carry the search option and serve the search test. The three numeric
// fields do without it and serve the footer test, one for each way of formatting a figure.
class SearchClients : public TTlmTable
{
public:
    TTlmPhoneField *Phone = nullptr;
    TTlmIntegerField *Visits = nullptr;
    TTlmCurrencyField *Balance = nullptr;
    TTlmPercentField *Discount = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField({}, {foUseInFacadeSearch});
        Phone = AddPhoneField("Phone", "Телефон", {foUseInFacadeSearch});
        AddNotesField({foUseInFacadeSearch});
        Visits = AddIntegerField("Visits", "Визиты", {}, 0, 1000000);
        Balance = AddCurrencyField("Balance", "Баланс");
        Discount = AddPercentField("Discount", "Скидка");
    }
};

struct SearchDataBase {
    FakeDataBase db;
    SearchClients *clients = db.Add<SearchClients>("Clients", "C");
    SearchDataBase() { clients->IncRefCount(); }
    ~SearchDataBase() { clients->DecRefCount(); }
};

// Starts from an empty list on every call, so hits from one case cannot be counted in the next.
TFacadeSearchResultItems Search(TTlmTable *ATable, const TFacadeSearchTexts &ATexts)
{
    TFacadeSearchResultItems items;
    ATable->FacadeSearch(ATexts, items);
    return items;
}

} // namespace

// Every case must find exactly one record. The context on either side of a match is cut to 20
// UTF-16 units, with "..." marking a cut.
TEST(FacadeSearch, CutsPrefixAndSuffix)
{
    SearchDataBase d;
    auto *c = d.clients;
    const TID ivanov = AddRecord(c, [&] { c->NameField()->SetValue("Иванова Мария"); });
    const TID note = AddRecord(c, [&] {
        c->NameField()->SetValue("Петров");
        c->Notes()->SetValue("Просил номер с видом\r\nна море, приедет с собакой и кошкой вечером");
    });
    const TID phone = AddRecord(c, [&] {
        c->NameField()->SetValue("Сидоров");
        c->Phone->SetValue("+7 (916) 123-45-67");
    });
    // Cuts keep whole characters: never half of an emoji (shown as "\uFFFD"),
    // also where a letter's small form is longer than the letter ("İ") and
    // moves the places after it.
    const QString smile = QStringLiteral("\U0001F600");
    // Nineteen letters leave room for one more unit of the 20. An emoji takes two, so the cut
    // falls in its middle and the whole emoji must go.
    const QString b19(19, u'б'), v19(19, u'в');
    const TID prefixCut =
        AddRecord(c, [&] { c->NameField()->SetValue(QStringLiteral("А") + smile + b19 + "кабан"); });
    const TID suffixCut =
        AddRecord(c, [&] { c->NameField()->SetValue("лиса" + v19 + smile + "Я"); });
    const TID fits = AddRecord(c, [&] { c->NameField()->SetValue("мышь" + smile); });
    // The small form of "İ" is two characters long, so "кот" starts at place 2 in the lowered text
    // but at place 1 in the original.
    const TID longerSmall =
        AddRecord(c, [&] { c->NameField()->SetValue(QStringLiteral("\u0130кот") + smile); });

    struct Case {
        const char *name;
        // In the cases below the four texts are the typed one, the same keys in the Latin layout,
        // the digits, and the same keys in the Russian layout: "vfhbz" is "мария". Texts that do
        // not apply stay empty.
        TFacadeSearchTexts texts;
        TID record;
        QString prefix, found, suffix;
    };
    // In the note, " на море, приедет с " is exactly 20 characters and gets the dots in front,
    // while " и кошкой вечером" has 17 and stays whole. The match keeps the record's own capitals,
    // and a phone is shown as bare digits.
    const Case cases[] = {
        {"start of a name", {"ива", "bdf", "", "ива"}, ivanov, "", "Ива", "нова Мария"},
        {"wrong layout, Latin typed", {"vfhbz", "vfhbz", "", "мария"}, ivanov, "Иванова ",
         "Мария", ""},
        {"deep in a note", {"собакой", "cj,frjq", "", "собакой"}, note,
         "... на море, приедет с ", "собакой", " и кошкой вечером"},
        {"line breaks become spaces", {"видом", "dbljv", "", "видом"}, note, "Просил номер с ",
         "видом", "  на море, приедет с..."},
        {"phone digits", {"9161234", "9161234", "9161234", ""}, phone, "+7", "9161234", "567"},
        {"an emoji at the prefix's cut", {"кабан", "", "", ""}, prefixCut, "..." + b19, "кабан", ""},
        {"an emoji at the suffix's cut", {"лиса", "", "", ""}, suffixCut, "", "лиса", v19 + "..."},
        {"an emoji that fits", {"мышь", "", "", ""}, fits, "", "мышь", smile},
        {"a longer small letter before", {"кот", "", "", ""}, longerSmall, QStringLiteral("\u0130"),
         "кот", smile},
    };
    for (const Case &cs : cases) {
        const TFacadeSearchResultItems items = Search(c, cs.texts);
        // Ends the test on a wrong count, as front() of an empty list is undefined.
        ASSERT_EQ(items.size(), 1u) << cs.name;
        const TFacadeSearchResultItem &item = *items.front();
        EXPECT_EQ(item.ID(), cs.record) << cs.name;
        EXPECT_EQ(item.Prefix, cs.prefix) << cs.name;
        EXPECT_EQ(item.Found, cs.found) << cs.name;
        EXPECT_EQ(item.Suffix, cs.suffix) << cs.name;
    }
    const TFacadeSearchResultItems items = Search(c, {"сидор", "cbljh", "", "сидор"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->DisplayName, "Сидоров");
    EXPECT_EQ(items.front()->Field, c->NameField());
    EXPECT_EQ(items.front()->Sort, "Сидоров");
    EXPECT_TRUE(Search(c, {"нет такого", "", "", ""}).empty());
}

TEST(GridFooter, Figures)
{
    SearchDataBase d;
    auto *c = d.clients;
    AddRecord(c, [&] {
        c->Visits->SetValue(10);
        c->Balance->SetValue(TMoney::FromDouble(10));
        c->Discount->SetValue(10);
    });
    // A record with nothing set: it raises the empty count and one of the two averages, but must
    // not pull the minimum down to 0.
    AddRecord(c, [&] {});
    AddRecord(c, [&] {
        c->Visits->SetValue(20);
        c->Balance->SetValue(TMoney::FromDouble(20));
        c->Discount->SetValue(20);
    });
    // Runs the whole protocol for one field: begin makes the accumulator, each record read adds to
    // it, and end turns it into text.
    const auto footer = [&](TTlmField *AField) {
        TFooterAccumulator acc = c->FooterNormalBegin(AField);
        c->ForEachRead([&] { c->FooterNormalCurrent(AField, acc); }, {});
        QString text;
        c->FooterNormalEnd(AField, acc, text);
        return std::pair{acc, text};
    };
    const auto [acc, text] = footer(c->Visits);
    EXPECT_EQ(acc.NotEmptyCount, 2);
    EXPECT_EQ(acc.EmptyCount, 1);
    EXPECT_EQ(acc.Summ, 30);
    EXPECT_EQ(acc.Min, 10);
    EXPECT_EQ(acc.Max, 20);
    // The sum of 30 gives 10 when divided by all three records and 15 when divided by the two with
    // a value.
    EXPECT_EQ(text, "Задано значений: 2\r\nПустые значения: 1\r\n\r\nСумма: 30\r\n"
                    "Минимальное: 10\r\nМаксимальное: 20\r\nСреднее с учетом пустых: 10\r\n"
                    "Среднее среди заданных: 15");
    EXPECT_TRUE(footer(c->Balance).second.contains("Среднее среди заданных: 15,00"));
    EXPECT_TRUE(footer(c->Discount).second.contains("Среднее с учетом пустых: 10%"));
    // Only empty values: the counts alone.
    EXPECT_EQ(footer(c->Phone).second, "Задано значений: 0\r\nПустые значения: 3\r\n\r\n");
}
