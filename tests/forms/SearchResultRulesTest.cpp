// The search over every section, without a window: a text typed in the
// wrong keyboard layout finds the same sections and records, a phone number
// typed with 8 and punctuation is searched as its digits, ten records per
// section stand before "Еще...", and the sections come in their order.
#include "../engine/TlmTableFixture.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/sheets/unSearchResultRules.h"
#include "shell/unNotifyItems.h"
#include "shell/unViews.h"

#include <gtest/gtest.h>

namespace
{

// Guests found by name and phone; a search order puts them first.
class SearchRulesGuestsTable : public TTlmTable
{
public:
    // Filled by CreateFields and null before that. It keeps the typed field so that tests can set
    // phones without looking it up by name.
    TTlmPhoneField *Phone = nullptr;

protected:
    void Create() override
    {
        TTlmTable::Create();
        SetTableCaption(QStringLiteral("Гости"));
        // Only this table sets a search order. The rooms table sets none, so it comes after the
        // guests.
        SetFacadeSearchOrder(100);
    }
    void CreateFields() override
    {
        AddNameField({}, {foUseInFacadeSearch});
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"),
                              {foUseInFacadeSearch});
    }
};

// A second searchable table, without a phone field or a search order. It shows that results are
// grouped by section, and that a search with several tables differs from one limited to a single
// table.
class SearchRulesRoomsTable : public TTlmTable
{
protected:
    void Create() override
    {
        TTlmTable::Create();
        SetTableCaption(QStringLiteral("Номера"));
    }
    void CreateFields() override { AddNameField({}, {foUseInFacadeSearch}); }
};

// A database, its two tables and the views container a search walks through. The order of members
// matters: the tables are added to Db by their initializers, and Container takes the address of
// Notify, so both must come earlier.
struct SearchRulesData {
    FakeDataBase Db;
    SearchRulesGuestsTable *Guests = Db.Add<SearchRulesGuestsTable>(
        QStringLiteral("Guests"), QStringLiteral("G"),
        TTlmTableOptions(etoUseInFacadeSearch) | etoShowFacadeSearchFilterButton);
    SearchRulesRoomsTable *Rooms = Db.Add<SearchRulesRoomsTable>(
        QStringLiteral("Rooms"), QStringLiteral("R"), etoUseInFacadeSearch);
    TNotifyItems Notify;
    TViewsContainer Container{nullptr, &Notify};
    TViewItem *RoomsItem = nullptr;
    TViewItem *GuestsItem = nullptr;

    SearchRulesData()
    {
        // Each count taken here is given back in the destructor, whose body runs while the
        // database and its tables still exist.
        Guests->IncRefCount();
        Rooms->IncRefCount();
        TViewCell *cell = Container.Columns(0)->AddCell();
        // Rooms are added before guests, the reverse of the order expected in results, so a search
        // that simply followed the cell would fail the test.
        RoomsItem = cell->Add(Rooms);
        GuestsItem = cell->Add(Guests);
        // An item with a caption but no table behind it, which the list of sections has to skip.
        cell->Add(QStringLiteral("Заголовок без действия"), -1, -1, true);
    }
    ~SearchRulesData()
    {
        Guests->DecRefCount();
        Rooms->DecRefCount();
    }
    TID AddGuest(const QString &AName, const QString &APhone = {})
    {
        return AddRecord(Guests, [&] {
            Guests->NameField()->SetValue(AName);
            // Without a phone the field is not touched at all, so such guests keep an unset phone
            // and not an empty text written to it.
            if (!APhone.isEmpty())
                Guests->Phone->SetValue(APhone);
        });
    }
    TSearchResult Search(const QString &AText)
    {
        // Sections are collected anew on each search and then searched for the text; this is the
        // path the tests below share.
        return RunSearchResult(SearchResultSections(&Container, {}, false), AText);
    }
};

// Every entry as "section" or "section: record".
QStringList SearchRulesEntries(const TSearchResult &AResult)
{
    QStringList lines;
    // An entry without a record stands for the section itself and gives just the caption. The
    // others follow as "section: record".
    for (const TSearchResultEntry &entry : AResult.Entries)
        lines << entry.Section->Caption() +
                     (entry.Record ? QStringLiteral(": ") + entry.Record->DisplayName : QString());
    return lines;
}

} // namespace

TEST(SearchResultRules, TheTextsOfASearch)
{
    const TFacadeSearchTexts texts = SearchResultTexts(QStringLiteral("Иван"));
    EXPECT_EQ(texts.TextLower, QStringLiteral("иван"));
    // The letters are mapped by their keys: и is on b, в on d, а on f and н on y, so "Иван" gives
    // "bdfy". The check below goes the other way.
    EXPECT_EQ(texts.TextLatinLower, QStringLiteral("bdfy"));
    EXPECT_TRUE(texts.TextPhone.isEmpty());
    EXPECT_EQ(SearchResultTexts(QStringLiteral("bdfy")).TextCyrLower, QStringLiteral("иван"));
    // The brackets, spaces and dashes are dropped, and the leading 8 of the eleven digits becomes
    // 7: 89123456789 turns into 79123456789.
    EXPECT_EQ(SearchResultTexts(QStringLiteral("8 (912) 345-67-89")).TextPhone,
              QStringLiteral("79123456789"));
}

TEST(SearchResultRules, SectionsWithASearchOrderComeFirstThenByCaption)
{
    SearchRulesData data;
    const QList<TViewItem *> sections = SearchResultSections(&data.Container, {}, false);
    // The two items are read by index below, so the test stops here if the heading was counted or
    // a table was lost.
    ASSERT_EQ(sections.size(), 2) << "a heading that opens nothing takes no part";
    EXPECT_EQ(sections[0], data.GuestsItem);
    EXPECT_EQ(sections[1], data.RoomsItem);
}

TEST(SearchResultRules, TheWrongKeyboardLayoutFindsTheSameSectionsAndRecords)
{
    SearchRulesData data;
    data.AddGuest(QStringLiteral("Иван Петров"));
    data.AddGuest(QStringLiteral("Мария Иванова"));
    // This guest does not match and must be absent from both results.
    data.AddGuest(QStringLiteral("Олег"));
    AddRecord(data.Rooms, [&] { data.Rooms->NameField()->SetValue(QStringLiteral("Иванов дом")); });
    const QStringList right = SearchRulesEntries(data.Search(QStringLiteral("иван")));
    // "иван" matches regardless of case and also inside a name, as in "Мария Иванова". Each
    // section stands before its records even when its own caption does not match.
    EXPECT_EQ(right, (QStringList{"Гости", "Гости: Иван Петров", "Гости: Мария Иванова",
                                  "Номера", "Номера: Иванов дом"}));
    EXPECT_EQ(SearchRulesEntries(data.Search(QStringLiteral("bdfy"))), right);
    // A section's caption is found too, also in the other layout.
    EXPECT_EQ(SearchRulesEntries(data.Search(QStringLiteral("yjvthf"))), QStringList{"Номера"});
}

TEST(SearchResultRules, APhoneTypedWithEightAndPunctuationIsSearchedByItsDigits)
{
    SearchRulesData data;
    data.AddGuest(QStringLiteral("Анна"), QStringLiteral("+7 912 345-67-89"));
    // Shares the start 7912 with the first number, so only a comparison of the later digits tells
    // the two guests apart.
    data.AddGuest(QStringLiteral("Борис"), QStringLiteral("+7 912 000-00-00"));
    const TSearchResult result = data.Search(QStringLiteral("8 (912) 345-67-89"));
    EXPECT_EQ(SearchRulesEntries(result), (QStringList{"Гости", "Гости: Анна"}));
    // Entry 0 is the section, entry 1 its first record. The record is dereferenced below, so its
    // absence stops the test.
    ASSERT_TRUE(result.Entries[1].Record);
    // Found holds bare digits, while the caption below puts the plus back and names the field in
    // which the match was.
    EXPECT_EQ(result.Entries[1].Record->Found, QStringLiteral("79123456789"));
    EXPECT_EQ(SearchResultRecordCaption(*result.Entries[1].Record),
              QStringLiteral("Анна    Телефон: +79123456789"));
}

TEST(SearchResultRules, TenRecordsThenMoreUnlessExpandedOrTheOnlyTable)
{
    SearchRulesData data;
    for (int i = 0; i < 25; ++i)
        data.AddGuest(QStringLiteral("Гость %1").arg(i, 2, 10, QLatin1Char('0')));
    // One matching room makes a second section, so the guests are not the only table and the limit
    // applies to them.
    AddRecord(data.Rooms, [&] { data.Rooms->NameField()->SetValue(QStringLiteral("Гостевой")); });
    const TSearchResult result = data.Search(QStringLiteral("гост"));
    EXPECT_EQ(result.TablesWithHits,
              (QList<TTlmTable *>{data.Guests, data.Rooms}));

    // Turns rows into a short string: S for a section, r for a record and + for the row offering
    // more. A whole layout can then be compared at once.
    auto kinds = [](const QList<TSearchResultRow> &ARows) {
        QString text;
        for (const TSearchResultRow &row : ARows)
            text += row.Kind == srrSection ? u'S' : row.Kind == srrRecord ? u'r' : u'+';
        return text;
    };
    const QList<TSearchResultRow> rows = SearchResultRows(result, nullptr, {});
    EXPECT_EQ(kinds(rows), QStringLiteral("S") + QString(10, u'r') + QStringLiteral("+Sr"));
    // Row 0 is the section and rows 1 to 10 the records, so row 11 is the one offering more. It
    // must know its table, since that tells which section to expand.
    EXPECT_EQ(rows[11].Table, data.Guests);
    // With guests among the expanded tables all 25 are listed and the extra row is gone; the rooms
    // still follow.
    EXPECT_EQ(kinds(SearchResultRows(result, nullptr, {data.Guests})),
              QStringLiteral("S") + QString(25, u'r') + QStringLiteral("Sr"));
    // Naming a table as the second argument leaves only its section, so the rooms drop out.
    EXPECT_EQ(kinds(SearchResultRows(result, data.Guests, {data.Guests})),
              QStringLiteral("S") + QString(25, u'r'));
    // A section row stands for the records that follow it.
    EXPECT_EQ(SearchResultSectionRecords(result, 0).size(), 25);
    // Sorted by name: the first record is the first guest.
    EXPECT_EQ(result.Entries[1].Record->DisplayName, QStringLiteral("Гость 00"));
}

TEST(SearchResultRules, NothingFound)
{
    SearchRulesData data;
    data.AddGuest(QStringLiteral("Анна"));
    const TSearchResult result = data.Search(QStringLiteral("Щщщ"));
    // A section is listed only when its caption or one of its records matches, so with no match
    // there are no bare section headings either.
    EXPECT_TRUE(result.Entries.empty());
    EXPECT_TRUE(SearchResultRows(result, nullptr, {}).isEmpty());
    // The message quotes the text as typed, with its capital letter, and not the lower-case form
    // used for searching.
    EXPECT_EQ(SearchResultNotFoundText(QStringLiteral("Щщщ")),
              QStringLiteral("По запросу \"Щщщ\" ничего не найдено."));
}
