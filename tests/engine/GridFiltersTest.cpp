/*
 * Checks which records the grid filters accept, how a collection combines them and reports
 * changes, and how filters are copied and stored in knots. A filter judges the record under the
 * table's cursor, so the cursor must be placed first: the fixture either locates one record and
 * asks a single filter, or walks all rows and asks the collection. Both work on one shared table
 * with a field for each kind of value. The table is held by a reference count and must be detached
 * from the collection before that reference is given back. The later tests turn from single
 * filters to the collection, to knots, and to fields and days that change underneath.
 */
#include "TlmTableFixture.h"

#include "../base/TestLog.h"
#include "base/formulas/cuVariant.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuDateTime.h"
#include "engine/services/unGridFilters.h"

#include <gtest/gtest.h>

namespace
{

// One field of every kind the filters test.
class FilteredTable : public TTlmTable
{
public:
    // These pointers are null until CreateFields has run.
    TTlmPhoneField *Phone = nullptr;
    TTlmStringField *Group = nullptr;
    TTlmDateField *Birthday = nullptr;
    TTlmDateField *Start = nullptr;
    TTlmDateField *Finish = nullptr;
    TTlmTimeField *Arrival = nullptr;
    TTlmBooleanField *Vip = nullptr;
    TTlmEnumField *State = nullptr;
    TTlmIntegerField *Visits = nullptr;
    TTlmRefField *Client = nullptr;
    TTlmRefsField *Tags = nullptr;
    TTlmRefField *Parent = nullptr;

protected:
    // Client, Tags and Parent all refer to this same table, so one table is enough for references
    // and for the tree.
    void CreateFields() override
    {
        AddNameField();
        Phone = AddPhoneField("Phone", "Телефон");
        // With this option a record is judged by the ancestor at the top of its chain and not by
        // its own Group.
        Group = AddStringField("Group", "Группа", {foFilterByParentRecord});
        // This option makes filters compare month and day without the year; Start and Finish lack
        // it on purpose, for contrast.
        Birthday = AddDateField("Birthday", "День рождения", {foDateOverYears});
        Start = AddDateField("Start", "Начало");
        Finish = AddDateField("Finish", "Конец");
        Arrival = AddTimeField("Arrival", "Время");
        Vip = AddBooleanField("Vip", "Важный");
        State = AddEnumField("State", "Состояние");
        // The first argument is the number that records store and enum filters list: 1 is Новый, 2
        // is Старый.
        State->Enum().Add(1, -1, "Новый");
        State->Enum().Add(2, -1, "Старый");
        Visits = AddIntegerField("Visits", "Визиты", {}, 0, 1000);
        Client = AddRefField("Client", "Клиент", this);
        Tags = AddRefsField("Tags", "Метки", this);
        Parent = AddRefField("Parent", "Родитель", this);
        // Needs Parent to exist already. It gives the filters on Group their way from a record to
        // its parent.
        SetTreeParentField(Parent);
    }
};

// Takes a reference on the table for the length of a test. The collection starts without a table;
// tests that walk the rows with Accepted() call SetTable themselves, while tests of a single
// filter need no collection.
class GridFiltersTest : public ::testing::Test
{
protected:
    GridFiltersTest() { t->IncRefCount(); }
    ~GridFiltersTest() override
    {
        // The body of the destructor runs while the collection member is still alive, so the
        // collection must let go of the table before the reference is released.
        filters.SetTable(nullptr);
        t->DecRefCount();
    }

    // Fields that ASet leaves alone stay without a value; many tests use such records as their "no
    // value" case.
    template <class F> TID Add(F &&ASet) { return AddRecord(t, std::forward<F>(ASet)); }
    TID AddNamed(const QString &AName)
    {
        return Add([&] { t->NameField()->SetValue(AName); });
    }
    // The names of the records the collection accepts, in row order.
    QStringList Accepted()
    {
        // Moves the cursor to the end of the table, so a test that next asks about a certain
        // record has to place the cursor again.
        QStringList names;
        t->First();
        while (!t->Eof()) {
            if (filters.CurrentAccepted())
                names << t->NameField()->Value();
            t->Next();
        }
        return names;
    }
    // Asks the filter itself, so its Inverted flag is not applied; the collection does that. The
    // cursor is left where the filter puts it, which the parent test checks.
    bool Accepts(TGridFilter *AFilter, const TID &AID)
    {
        t->Locate(AID);
        return AFilter->CurrentAccepted();
    }

    // The order of these members matters: the table is made from db, and members are destroyed in
    // reverse, so the collection goes before the database.
    FakeDataBase db;
    FilteredTable *t = db.Add<FilteredTable>("Filtered", "F");
    TGridFilters filters;
};

// The filter is made on the heap. The caller deletes it or hands it to a collection with
// AddFilter.
TStringGridFilter *StringFilter(TTlmField *AField, const QString &AText,
                                TStringGridFilterOptions AOptions = {})
{
    auto *f = new TStringGridFilter(gfkUser);
    f->SetField(AField);
    f->SetOptions(AOptions);
    f->SetText(AText);
    return f;
}

// The text is tried as typed and as the same keys in the other keyboard layout: ghbdtn are the
// keys of привет, and руддщ those of hello. Without further options case is ignored and ё equals
// е.
TEST_F(GridFiltersTest, StringFilterFindsWordsInEitherLayoutAndEWithoutDots)
{
    struct Case {
        const char16_t *Text;
        TStringGridFilterOptions Options;
        const char16_t *Value;
        bool Passes;
    };
    // Case sensitivity outlives the change of layout: ghbdtn becomes привет, which is not in
    // "Привет", while Ghbdtn becomes Привет and is. The length check shows in "cdab": its 4
    // characters are fewer than the 5 of "ab cd", so all-words rejects it although it contains
    // both words, and any-words accepts it.
    const Case cases[] = {
        {u"елка", {}, u"Ёлка", true},
        {u"елка", sgfoNoEE, u"Ёлка", false},
        {u"ёлка", {}, u"ЕЛКА", true},
        {u"ghbdtn", {}, u"Привет, мир", true},
        {u"руддщ", {}, u"Say hello", true},
        {u"ghbdtn", sgfoCaseSensitive, u"Привет", false},
        {u"Ghbdtn", sgfoCaseSensitive, u"Привет", true},
        {u"при", sgfoStartOn, u"привет", true},
        {u"вет", sgfoStartOn, u"привет", false},
        {u"привет", sgfoFullValue, u"Привет", true},
        {u"при", sgfoFullValue, u"привет", false},
        // Shorter than the filter text: out at once, unless any word will do.
        {u"ab cd", sgfoContainsAllWords, u"cdab", false},
        {u"ab cd", sgfoContainsAnyWords, u"cdab", true},
        {u"ab cd", sgfoContainsAllWords, u"cd xx ab", true},
        {u"ab zz", sgfoContainsAllWords, u"cd xx ab", false},
        {u"ab zz", sgfoContainsAnyWords, u"cd xx ab", true},
        {u"ab zz", sgfoContainsAnyWords, u"", false},
    };
    for (const Case &c : cases) {
        // Each case gets a new filter and a new record, so nothing kept from an earlier text can
        // decide the result.
        TStringGridFilter *f = StringFilter(t->NameField(), QString::fromUtf16(c.Text), c.Options);
        const TID id = AddNamed(QString::fromUtf16(c.Value));
        EXPECT_EQ(Accepts(f, id), c.Passes) << QString::fromUtf16(c.Text).toStdString() << " / "
                                            << QString::fromUtf16(c.Value).toStdString();
        delete f;
    }
}

// On a phone field punctuation is dropped and a leading 8 equals +7, so "8 (900) 123-45-67" finds
// "+7 900 123 45 67". A part of the number is enough too: the digits 12345 stand inside
// 9001234567.
TEST_F(GridFiltersTest, PhoneFieldsCompareByPhoneDigits)
{
    const TID a = Add([&] { t->Phone->SetValue("+7 900 123 45 67"); });
    const TID b = Add([&] { t->Phone->SetValue("+7 900 765 43 21"); });
    std::unique_ptr<TStringGridFilter> f(StringFilter(t->Phone, "8 (900) 123-45-67"));
    EXPECT_TRUE(Accepts(f.get(), a));
    EXPECT_FALSE(Accepts(f.get(), b));
    f->SetText("123-45");
    EXPECT_TRUE(Accepts(f.get(), a));
    // The same digits in a field that is no phone field are compared as text.
    const TID c = Add([&] { t->NameField()->SetValue("+7 900 123 45 67"); });
    // Moving the same filter to the name field must also change the way it compares; as plain text
    // the two spellings do not match.
    f->SetField(t->NameField());
    f->SetText("8 (900) 123-45-67");
    EXPECT_FALSE(Accepts(f.get(), c));
}

// An empty list is not the same as no condition when a filter is asked directly. Even the exclude
// modes reject the record, although there is nothing to exclude.
TEST_F(GridFiltersTest, EmptyListsRejectEveryRecord)
{
    const TID id = Add([&] {
        t->State->SetValue(1);
        t->Client->SetValue("X");
        t->Tags->SetValue(TIDs{"X"});
    });
    TEnumGridFilter en(gfkUser);
    en.SetField(t->State);
    TRefGridFilter ref(gfkUser);
    ref.SetFields({t->Client, t->Tags});
    for (TArrayGridFilterMode mode : {agfmInclude, agfmExclude, agfmExcludeAll}) {
        ref.SetMode(mode);
        EXPECT_FALSE(Accepts(&ref, id)) << mode;
    }
    EXPECT_FALSE(Accepts(&en, id));
    // The record's state is 1, so a list with 1 in it accepts the record and {2} does not.
    en.SetValues({1, 2});
    EXPECT_TRUE(Accepts(&en, id));
    en.SetValues({2});
    EXPECT_FALSE(Accepts(&en, id));
}

// Include needs one of the identifiers, include-all needs both, equal needs the same set in any
// order. Exclude rejects a record that holds one of them, exclude-all only a record that holds
// both.
TEST_F(GridFiltersTest, ReferenceModesOverAListField)
{
    // Filter A, B against the record lists.
    struct Case {
        TArrayGridFilterMode Mode;
        TIDs List;
        bool Passes;
    };
    // With A and B in the filter, the list {A, C} fails include-all and passes exclude-all for the
    // same reason: B is missing. In {C, B, A} the extra C does no harm to include-all but would
    // break equal. The last case gives a mode number outside the named ones, and the record still
    // passes.
    const Case cases[] = {
        {agfmInclude, {"B", "C"}, true},         {agfmInclude, {"C"}, false},
        {agfmEqual, {"B", "A"}, true},           {agfmEqual, {"A", "B", "C"}, false},
        {agfmEqual, {"A"}, false},               {agfmExclude, {"C"}, true},
        {agfmExclude, {"C", "A"}, false},        {agfmIncludeAll, {"C", "B", "A"}, true},
        {agfmIncludeAll, {"A", "C"}, false},     {agfmExcludeAll, {"A", "C"}, true},
        {agfmExcludeAll, {"A", "B"}, false},     {TArrayGridFilterMode(7), {"B"}, true},
    };
    TRefGridFilter f(gfkUser);
    f.SetField(t->Tags);
    f.SetIDs({"A", "B"});
    for (const Case &c : cases) {
        const TID id = Add([&] { t->Tags->SetValue(c.List); });
        f.SetMode(c.Mode);
        EXPECT_EQ(Accepts(&f, id), c.Passes) << c.Mode << " " << c.List.join(',').toStdString();
    }
}

// Exclude has to look at both fields before it accepts. In the second record Tags holds neither A
// nor B, but Client holds A; accepting at the first field without a match would let it through.
// One field is a single reference and the other a list, so both ways of reading are covered.
TEST_F(GridFiltersTest, ExcludeOverTwoFieldsPassesOnlyWhenNeitherHoldsAnIdentifier)
{
    const TID none = Add([&] {
        t->Client->SetValue("C");
        t->Tags->SetValue(TIDs{"D"});
    });
    const TID inSingle = Add([&] {
        t->Client->SetValue("A");
        t->Tags->SetValue(TIDs{"D"});
    });
    const TID inList = Add([&] {
        t->Client->SetValue("C");
        t->Tags->SetValue(TIDs{"D", "B"});
    });
    TRefGridFilter f(gfkUser);
    f.SetFields({t->Client, t->Tags});
    f.SetIDs({"A", "B"});
    f.SetMode(agfmExclude);
    EXPECT_TRUE(Accepts(&f, none));
    EXPECT_FALSE(Accepts(&f, inSingle));
    EXPECT_FALSE(Accepts(&f, inList));
    // Include: one field holding one is enough.
    f.SetMode(agfmInclude);
    EXPECT_FALSE(Accepts(&f, none));
    EXPECT_TRUE(Accepts(&f, inSingle));
    EXPECT_TRUE(Accepts(&f, inList));
}

// The mode argument has no effect on a filter by record identifier: exclude still accepts a. Only
// the last argument, which inverts the filter, turns the choice round to b.
TEST_F(GridFiltersTest, IdentifierFilterIgnoresTheMode)
{
    const TID a = AddNamed("a");
    const TID b = AddNamed("b");
    filters.SetTable(t);
    filters.AddIDs({a}, gfkInternal, agfmExclude, false);
    EXPECT_EQ(Accepted(), QStringList({"a"}));
    filters.Clear();
    filters.AddIDs({a}, gfkInternal, agfmInclude, true);
    EXPECT_EQ(Accepted(), QStringList({"b"}));
    (void)b;
}

TEST_F(GridFiltersTest, BirthdaysPassOverYears)
{
    const TID march = Add([&] { t->Birthday->SetValue(EncodeDate(1980, 3, 15)); });
    const TID leap = Add([&] { t->Birthday->SetValue(EncodeDate(1980, 2, 29)); });
    const TID april = Add([&] { t->Birthday->SetValue(EncodeDate(1980, 4, 1)); });
    // A record without a birthday must be rejected by every period below, the open one included.
    const TID none = AddNamed("none");
    TDateGridFilter f(gfkUser);
    f.SetField(t->Birthday);
    f.SetCustomPeriod({EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31)});
    EXPECT_TRUE(Accepts(&f, march));
    EXPECT_TRUE(Accepts(&f, leap)); // 29 February counts as 1 March in 2025
    EXPECT_FALSE(Accepts(&f, april));
    EXPECT_FALSE(Accepts(&f, none));
    // The same leap-day birthday is out here: in 2025 it counts as 1 March, one day past the end
    // of this period.
    f.SetCustomPeriod({EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 28)});
    EXPECT_FALSE(Accepts(&f, leap));
    // 2024 has a 29 February, so the birthday keeps its own day.
    f.SetCustomPeriod({EncodeDate(2024, 2, 29), EncodeDate(2024, 2, 29)});
    EXPECT_TRUE(Accepts(&f, leap));
    // An open end passes every birthday there is.
    f.SetCustomPeriod({EncodeDate(2025, 3, 1), 0});
    EXPECT_TRUE(Accepts(&f, april));
    EXPECT_FALSE(Accepts(&f, none));
    // Without the option the year counts.
    f.SetField(t->Start);
    f.SetCustomPeriod({EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31)});
    const TID start = Add([&] { t->Start->SetValue(EncodeDate(1980, 3, 15)); });
    EXPECT_FALSE(Accepts(&f, start));
}

// The first field is the start and the second the finish, and 0 stands for no date. The finish
// carries more weight than the start: without it a record is rejected, even when its start of 5
// March lies inside the period.
TEST_F(GridFiltersTest, TwoDateFieldsTestThePeriodOfTheRecord)
{
    struct Case {
        TDateTime Start, Finish;
        bool Passes;
    };
    const TDateTime d1 = EncodeDate(2025, 3, 1), d31 = EncodeDate(2025, 3, 31);
    // A missing start passes only when the finish itself lies inside: 5 March does, 1 May does
    // not. With both dates set, 1 February to 1 May passes because it spans all of March.
    const Case cases[] = {
        {EncodeDate(2025, 2, 20), EncodeDate(2025, 3, 5), true}, // starts before, ends inside
        {0, EncodeDate(2025, 3, 5), true},                       // no start, finish inside
        {EncodeDate(2025, 3, 5), 0, false},                      // no finish
        {EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 10), false},
        {EncodeDate(2025, 4, 1), EncodeDate(2025, 4, 10), false},
        {EncodeDate(2025, 2, 1), EncodeDate(2025, 5, 1), true},  // spans the period
        {0, EncodeDate(2025, 5, 1), false},
    };
    TDateGridFilter f(gfkUser);
    f.SetFields({t->Start, t->Finish});
    f.SetCustomPeriod({d1, d31});
    for (const Case &c : cases) {
        const TID id = Add([&] {
            t->Start->SetValue(c.Start);
            t->Finish->SetValue(c.Finish);
        });
        EXPECT_EQ(Accepts(&f, id), c.Passes) << c.Start << " " << c.Finish;
    }
}

TEST_F(GridFiltersTest, ValueFiltersOfTheOtherKinds)
{
    const TID a = Add([&] {
        t->NameField()->SetValue("yes");
        t->Arrival->SetValue(EncodeTime(10, 30));
        t->Vip->SetValue(true);
        t->Visits->SetValue(5);
    });
    const TID b = AddNamed("no");
    TTimeGridFilter time(gfkUser);
    time.SetField(t->Arrival);
    // Only the lower bound is set, and the missing upper bound does not limit: 10:30 passes. Once
    // the upper bound is 10:15 it fails.
    time.SetValueFrom(EncodeTime(10, 0));
    EXPECT_TRUE(Accepts(&time, a));
    EXPECT_FALSE(Accepts(&time, b)); // no value
    time.SetValueTo(EncodeTime(10, 15));
    EXPECT_FALSE(Accepts(&time, a));

    TValueIntervalGridFilter interval(gfkUser);
    interval.SetField(t->Visits);
    // The bounds belong to the interval, so 5 passes from 5 to 6. The fraction in 5.5 must be
    // kept: cut down to 5 it would still accept the record.
    interval.SetValueFrom(5);
    interval.SetValueTo(6);
    EXPECT_TRUE(Accepts(&interval, a));
    interval.SetValueFrom(5.5);
    EXPECT_FALSE(Accepts(&interval, a));

    TBooleanGridFilter vip(gfkUser);
    vip.SetField(t->Vip);
    vip.SetValue(true);
    EXPECT_TRUE(Accepts(&vip, a));
    // A record whose flag was not set does not count as true.
    EXPECT_FALSE(Accepts(&vip, b));
    vip.SetField(t->NameField()); // a text reads as true for "yes"
    EXPECT_TRUE(Accepts(&vip, a));
    EXPECT_FALSE(Accepts(&vip, b));

    TValueGridFilter value(gfkInternal);
    value.SetField(t->Visits);
    value.SetValue(5);
    EXPECT_TRUE(Accepts(&value, a));
    EXPECT_FALSE(Accepts(&value, b));
    // This class has no kind name, and the knot tests below show that it is not saved.
    EXPECT_TRUE(value.KindName().isEmpty());

    TEmptyGridFilter empty(gfkUser);
    empty.SetFields({t->Arrival, t->Visits});
    EXPECT_FALSE(Accepts(&empty, a));
    EXPECT_TRUE(Accepts(&empty, b));
    TNotEmptyGridFilter notEmpty(gfkUser);
    // Phone is empty in the first record and Visits is filled; one filled field is enough to count
    // as not empty.
    notEmpty.SetFields({t->Phone, t->Visits});
    EXPECT_TRUE(Accepts(&notEmpty, a));
    EXPECT_FALSE(Accepts(&notEmpty, b));
}

// Group takes the verdict of the topmost record the walk can reach. The child passes with "Юг" of
// its own because root holds "Север", and the grandchild passes with no group at all. The orphan
// is rejected although its own group matches, since its parent cannot be found.
TEST_F(GridFiltersTest, ParentRecordsDecideForTheirChildrenAndACycleEnds)
{
    const TID root = Add([&] {
        t->NameField()->SetValue("root");
        t->Group->SetValue("Север");
    });
    const TID child = Add([&] {
        t->NameField()->SetValue("child");
        t->Group->SetValue("Юг");
        t->Parent->SetValue(root);
    });
    const TID grandChild = Add([&] {
        t->NameField()->SetValue("grandchild");
        t->Parent->SetValue(child);
    });
    const TID orphan = Add([&] {
        t->NameField()->SetValue("orphan");
        t->Group->SetValue("Север");
        t->Parent->SetValue("missing");
    });
    std::unique_ptr<TStringGridFilter> f(StringFilter(t->Group, "север"));
    EXPECT_TRUE(Accepts(f.get(), root));
    EXPECT_TRUE(Accepts(f.get(), child));
    EXPECT_TRUE(Accepts(f.get(), grandChild));
    EXPECT_EQ(t->Cur(), grandChild); // the walk puts the cursor back
    EXPECT_FALSE(Accepts(f.get(), orphan));

    // a -> b -> a: the walk stops at b, the last record reached.
    TID a, b;
    // The cycle needs three steps: b can name a only once a exists, and a can be pointed at b only
    // by a later edit.
    a = Add([&] {
        t->NameField()->SetValue("a");
        t->Group->SetValue("Север");
    });
    b = Add([&] {
        t->NameField()->SetValue("b");
        t->Group->SetValue("Юг");
        t->Parent->SetValue(a);
    });
    EditRecord(t, a, [&] { t->Parent->SetValue(b); });
    EXPECT_FALSE(Accepts(f.get(), a));
    // From b the walk ends at a, whose group is "Север", so the answers for the two records are
    // the reverse of their own groups.
    EXPECT_TRUE(Accepts(f.get(), b));
    EXPECT_EQ(t->Cur(), b);
}

// A record must pass every filter that has a value, each with its own inversion applied. The
// internal and user filters can also be asked apart.
TEST_F(GridFiltersTest, CollectionRejectsByTheFirstFailingFilterAndSkipsEmptyOnes)
{
    Add([&] {
        t->NameField()->SetValue("anna");
        t->Vip->SetValue(true);
        t->State->SetValue(1);
    });
    Add([&] {
        t->NameField()->SetValue("boris");
        t->State->SetValue(2);
    });
    AddNamed("vera");
    filters.SetTable(t);
    EXPECT_EQ(Accepted(), QStringList({"anna", "boris", "vera"}));
    filters.Add(t->Vip, true, gfkInternal);
    EXPECT_EQ(Accepted(), QStringList({"anna"}));
    // The first filter is the one on Vip. Inverted, it keeps the records that are not marked,
    // those without a value included.
    filters.Items(0)->SetInverted(true);
    EXPECT_EQ(Accepted(), QStringList({"boris", "vera"}));
    auto *state = filters.Add(t->State, 2, gfkUser);
    // Both conditions now apply: vera is no VIP but has no state either, which leaves boris.
    EXPECT_EQ(Accepted(), QStringList({"boris"}));
    // Accepted() has left the cursor at the end, so it is put back on anna before the two groups
    // are asked.
    t->First();
    EXPECT_FALSE(filters.CurrentAcceptedInternalFilters()); // anna is a VIP
    EXPECT_FALSE(filters.CurrentAcceptedUserFilters());     // and new
    // A filter without a value takes no part, inverted or not.
    auto *text = filters.AddFilter(StringFilter(t->NameField(), ""));
    text->SetInverted(true);
    EXPECT_EQ(Accepted(), QStringList({"boris"}));
    // The filter without a value takes no part in the choice but is still counted here.
    EXPECT_EQ(filters.UserFilterCount(), 2);
    // Only the user filters are turned. State now means "not 2", the internal Vip filter stays
    // inverted, and only vera meets both.
    filters.InvertUserFilters();
    EXPECT_TRUE(state->Inverted());
    EXPECT_EQ(Accepted(), QStringList({"vera"}));
    filters.DeleteUserFilters();
    EXPECT_EQ(filters.Count(), 1);
    EXPECT_FALSE(filters.HasUserFilters());
}

// The flag in each report tells a listener whether the condition only became stricter. In that
// case a rejected record cannot come back, and only the accepted ones need another look.
TEST_F(GridFiltersTest, ChangeReportsSayWhenTheConditionOnlyNarrowed)
{
    QList<bool> reports;
    filters.SetOnChange([&](TGridFilters *, bool AStrict) { reports << AStrict; });
    TStringGridFilter *f = StringFilter(t->NameField(), "");
    filters.AddFilter(f); // no value: nothing reported
    EXPECT_TRUE(reports.isEmpty());
    // From nothing to "ив" and on to "иван" the condition narrows. Going back to "ив" widens it,
    // and a change of case alone is also reported as not stricter.
    f->SetText("ив");
    f->SetText("иван");
    f->SetText("ив");
    f->SetText("Ив");
    EXPECT_EQ(reports, QList<bool>({true, true, false, false}));
    reports.clear();
    // Gathered under a lock: one report, stricter only when every change was.
    filters.BeginUpdate();
    // A longer text and an added filter both narrow, so the gathered report is true.
    f->SetText("Ива");
    filters.Add(t->Vip, true, gfkInternal);
    filters.EndUpdate();
    filters.BeginUpdate();
    f->SetText("Иванов");
    // The change of options makes the whole batch count as not stricter, though the texts before
    // and after it only grow longer.
    f->SetOptions(sgfoStartOn);
    f->SetText("Иванова");
    filters.EndUpdate();
    EXPECT_EQ(reports, QList<bool>({true, false}));
    reports.clear();
    filters.Items(1)->SetLocation(&filters, filters.Items(0)); // a move narrows
    // Deleting a filter directly also takes it out of the collection, which reports the change.
    delete f;                                                  // a removal does not
    EXPECT_EQ(reports, QList<bool>({true, false}));
    reports.clear();
    filters.Items(0)->SetInverted(false); // no change, no report
    // Removing a condition can let rejected records back in, so this report is not strict.
    filters.Clear();
    EXPECT_EQ(reports, QList<bool>({false}));
}

// The handler runs while the collection still counts 0 filters, yet it already receives the object
// that will be inserted, the same one that AddEmpty returns.
TEST_F(GridFiltersTest, InsertingIsAnnouncedBeforeTheFilterIsPlaced)
{
    int countWhenAsked = -1;
    TGridFilter *asked = nullptr;
    filters.SetOnInserting([&](TGridFilters *AFilters, TGridFilter *AFilter) {
        countWhenAsked = AFilters->Count();
        asked = AFilter;
    });
    TGridFilter *f = filters.AddEmpty(t->Phone, gfkUser);
    EXPECT_EQ(asked, f);
    EXPECT_EQ(countWhenAsked, 0);
    EXPECT_EQ(filters.Find(t->Phone, {gfkUser}), f);
    // The kind must match as well as the field.
    EXPECT_EQ(filters.Find(t->Phone, {gfkInternal}), nullptr);
    TGridFilter *two = filters.AddNotEmpty(t->Start, gfkInternal);
    two->SetFields({t->Start, t->Finish});
    // The order of the fields does not matter, but the whole set has to match: asking for Start
    // alone does not find the filter over Start and Finish.
    EXPECT_EQ(filters.Find({t->Finish, t->Start}, {gfkInternal, gfkUser}), two);
    EXPECT_EQ(filters.Find(t->Start, {gfkInternal}), nullptr);
}

// Copies two filters of different classes and kinds in one call. The listener must hear of it
// once, not once for each filter.
TEST_F(GridFiltersTest, CopiesCarryClassKindFieldsAndValue)
{
    TGridFilters source;
    auto *text = StringFilter(t->NameField(), "ghbdtn", sgfoStartOn);
    text->SetInverted(true);
    source.AddFilter(text);
    source.Add(t->Tags, TIDs{"A", "B"}, gfkInternal, agfmIncludeAll);
    int reports = 0;
    filters.SetOnChange([&](TGridFilters *, bool) { ++reports; });
    filters.AddFiltersCopy(source);
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(filters.Count(), 2);
    auto *copy = dynamic_cast<TStringGridFilter *>(filters.Items(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Kind(), gfkUser);
    EXPECT_TRUE(copy->Inverted());
    EXPECT_EQ(copy->Options(), TStringGridFilterOptions(sgfoStartOn));
    const TID id = AddNamed("привет");
    // The copy is inverted and still says yes, because a filter asked directly leaves the
    // inversion to the collection. The match itself depends on the other keyboard layout, so the
    // prepared forms of the text must have been copied too.
    EXPECT_TRUE(Accepts(copy, id)); // the caches came along
    auto *ref = dynamic_cast<TRefGridFilter *>(filters.Items(1));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Kind(), gfkInternal);
    EXPECT_EQ(ref->Mode(), agfmIncludeAll);
    EXPECT_EQ(ref->IDs(), TIDs({"A", "B"}));
    // The copy points to the same field object as its source.
    EXPECT_EQ(ref->Field(), t->Tags);
}

// The knot of a filter written and read back in a layout.
std::unique_ptr<TGridFilter> RoundTrip(const TGridFilter &AFilter, TTlmFieldHostTable *ATable,
                                       QString &AText)
{
    // Goes through the knot's text and not just the knot, so the written form is tested as well.
    // AText hands that text back, and the tests check in it which params were written and which
    // were left out.
    TKnot knot("Filter");
    EXPECT_TRUE(SaveGridFilterKnot(AFilter, knot, true));
    AText = knot.AsText();
    TKnot read;
    read.SetAsText(AText);
    // The caller owns the filter that was read; the pointer is null when the knot yields none.
    return std::unique_ptr<TGridFilter>(LoadGridFilterKnot(read, ATable));
}

// One block for each class. Most values at their default are not written, so the blocks check both
// that set params appear and that unset ones are missing.
TEST_F(GridFiltersTest, EveryClassRoundTripsItsKnot)
{
    QString text;
    {
        TStringGridFilter f(gfkInternal);
        f.SetFields({t->NameField(), t->Phone});
        f.SetOptions(sgfoContainsAllWords | sgfoNoEE);
        f.SetText("ёлка 2");
        f.SetInverted(true);
        auto read = RoundTrip(f, t, text);
        auto *r = dynamic_cast<TStringGridFilter *>(read.get());
        ASSERT_NE(r, nullptr);
        // The filter was internal when saved. The kind is not kept in this layout, and what is
        // read back is a user filter.
        EXPECT_EQ(r->Kind(), gfkUser);
        EXPECT_EQ(r->Fields(), TTlmFieldDynArray({t->NameField(), t->Phone}));
        EXPECT_EQ(r->Text(), "ёлка 2");
        EXPECT_EQ(r->Options(), f.Options());
        EXPECT_TRUE(r->Inverted());
        EXPECT_TRUE(text.contains("Class=\"String\"")) << text.toStdString();
        EXPECT_TRUE(text.contains("Field=\"Name,Phone\"")) << text.toStdString();
        EXPECT_TRUE(text.contains("Inverted=\"1\""));
        EXPECT_TRUE(text.contains("NoEE=\"1\""));
        EXPECT_FALSE(text.contains("StartOn"));
    }
    {
        TDateGridFilter f(gfkUser);
        f.SetField(t->Start);
        // The open end is 0; it leaves CustomTo out of the knot and must come back as 0.
        f.SetCustomPeriod({EncodeDate(2025, 3, 1), 0});
        auto read = RoundTrip(f, t, text);
        auto *r = dynamic_cast<TDateGridFilter *>(read.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->DateFastFilter(), 0);
        EXPECT_EQ(r->Period().Start, EncodeDate(2025, 3, 1));
        EXPECT_EQ(r->Period().Finish, 0);
        EXPECT_FALSE(r->Inverted());
        EXPECT_TRUE(text.contains("CustomFrom=\"2025.03.01\"")) << text.toStdString();
        EXPECT_FALSE(text.contains("CustomTo"));
        EXPECT_FALSE(text.contains("Inverted"));
        // Period kind 1 keeps its number through the knot, although the filter has no value with
        // it.
        f.SetDateFastFilter(1);
        read = RoundTrip(f, t, text);
        EXPECT_EQ(static_cast<TDateGridFilter *>(read.get())->DateFastFilter(), 1);
        EXPECT_FALSE(read->HasFilterValue());
    }
    {
        TTimeGridFilter f(gfkUser);
        f.SetField(t->Arrival);
        f.SetValueTo(0.5);
        auto read = RoundTrip(f, t, text);
        auto *r = dynamic_cast<TTimeGridFilter *>(read.get());
        ASSERT_NE(r, nullptr);
        // A bound that was not set comes back as null and not as 0, which would be a real limit.
        EXPECT_TRUE(r->ValueFrom().IsNull());
        EXPECT_EQ(r->ValueTo().ToFloat(), 0.5);
        EXPECT_TRUE(text.contains("ValueTo=\"0.5\"")) << text.toStdString();
        EXPECT_FALSE(text.contains("ValueFrom"));
    }
    {
        TValueIntervalGridFilter f(gfkUser);
        f.SetField(t->Visits);
        f.SetValueFrom(1.25);
        auto read = RoundTrip(f, t, text);
        auto *r = dynamic_cast<TValueIntervalGridFilter *>(read.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ValueFrom().ToFloat(), 1.25);
        EXPECT_TRUE(r->ValueTo().IsNull());
    }
    {
        TBooleanGridFilter f(gfkUser);
        f.SetField(t->Vip);
        auto read = RoundTrip(f, t, text);
        ASSERT_NE(dynamic_cast<TBooleanGridFilter *>(read.get()), nullptr);
        EXPECT_FALSE(static_cast<TBooleanGridFilter *>(read.get())->Value());
        // Unlike an Inverted flag that is off, a value of false is written out.
        EXPECT_TRUE(text.contains("Value=\"0\"")) << text.toStdString();
    }
    {
        TEnumGridFilter f(gfkUser);
        f.SetField(t->State);
        // The order 2, 1 is kept as given, not sorted.
        f.SetValues({2, 1});
        auto read = RoundTrip(f, t, text);
        ASSERT_NE(dynamic_cast<TEnumGridFilter *>(read.get()), nullptr);
        EXPECT_EQ(static_cast<TEnumGridFilter *>(read.get())->Values(), TIntegerDynArray({2, 1}));
        EXPECT_TRUE(text.contains("Values=\"2,1\"")) << text.toStdString();
    }
    {
        TRefGridFilter f(gfkUser);
        f.SetField(t->Client);
        f.SetIDs({"A1", "B2"});
        f.SetMode(agfmExcludeAll);
        auto read = RoundTrip(f, t, text);
        auto *r = dynamic_cast<TRefGridFilter *>(read.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->IDs(), TIDs({"A1", "B2"}));
        EXPECT_EQ(r->Mode(), agfmExcludeAll);
        EXPECT_TRUE(text.contains("IDs=\"A1,B2\"")) << text.toStdString();
        // The mode is stored as its number, 4 for exclude-all. Renumbering the modes would change
        // the meaning of filters already saved.
        EXPECT_TRUE(text.contains("Mode=\"4\""));
    }
    for (const char *name : {"Empty", "NotEmpty"}) {
        // The kind name serves both ways: it creates the filter here, and it is what the filter
        // answers after being read back.
        std::unique_ptr<TGridFilter> f(CreateGridFilterByKindName(name, gfkInternal));
        f->SetField(t->Phone);
        auto read = RoundTrip(*f, t, text);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->KindName(), name);
    }
    // A filter that is never saved writes nothing.
    TValueGridFilter value(gfkUser);
    TKnot knot("Filter");
    EXPECT_FALSE(SaveGridFilterKnot(value, knot, true));
    EXPECT_TRUE(knot.IsEmpty());
}

TEST_F(GridFiltersTest, ReadingKnotsMapsClassNames)
{
    TKnot knot("Filter");
    // "Catalog" is accepted as another name for the enum filter.
    knot.WriteStr("Class", "Catalog");
    knot.WriteStr("Field", "State");
    knot.WriteStr("Values", "1,2");
    std::unique_ptr<TGridFilter> f(LoadGridFilterKnot(knot, t));
    ASSERT_NE(dynamic_cast<TEnumGridFilter *>(f.get()), nullptr);
    EXPECT_EQ(static_cast<TEnumGridFilter *>(f.get())->Values(), TIntegerDynArray({1, 2}));

    TKnot unknown("Filter");
    unknown.WriteStr("Class", "Unknown");
    unknown.WriteStr("Field", "State");
    // An unknown class gives null and does not throw.
    EXPECT_EQ(LoadGridFilterKnot(unknown, t), nullptr);
    // Kind names are case-sensitive: "String" exists, "string" does not.
    EXPECT_EQ(CreateGridFilterByKindName("string", gfkUser), nullptr);

    TKnot bad("Filter");
    bad.WriteStr("Class", "Enum");
    bad.WriteStr("Field", "State");
    // A value that is no number throws. The list is not quietly shortened to {1}.
    bad.WriteStr("Values", "1,x");
    EXPECT_THROW(LoadGridFilterKnot(bad, t), EConvertError);

    // Missing params take their defaults; a field that is gone leaves no filter.
    TKnot bare("Filter");
    bare.WriteStr("Class", "Ref");
    bare.WriteStr("Field", "Client");
    std::unique_ptr<TGridFilter> ref(LoadGridFilterKnot(bare, t));
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(static_cast<TRefGridFilter *>(ref.get())->IDs().isEmpty());
    EXPECT_EQ(static_cast<TRefGridFilter *>(ref.get())->Mode(), agfmInclude);
    TKnot gone("Filter");
    gone.WriteStr("Class", "Ref");
    gone.WriteStr("Field", "Gone");
    EXPECT_EQ(LoadGridFilterKnot(gone, t), nullptr);
}

// Deleting a field must leave no filter pointing to it. A filter over two fields loses just that
// field, a filter left with no field disappears, and filters on other fields stay in their order.
TEST_F(GridFiltersTest, AFreedFieldLeavesEveryFilter)
{
    TTlmStringField *extra = t->AddStringField("Extra", "Доп.");
    filters.SetTable(t);
    auto *both = filters.AddFilter(StringFilter(t->NameField(), "a"));
    both->SetFields({t->NameField(), extra});
    filters.AddNotEmpty(extra, gfkUser);
    auto *other = filters.AddNotEmpty(t->Phone, gfkInternal);
    int reports = 0;
    filters.SetOnChange([&](TGridFilters *, bool) { ++reports; });
    delete extra;
    // Two filters were affected, but the listener hears of it once.
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(filters.Count(), 2);
    EXPECT_EQ(filters.Items(0), both);
    EXPECT_EQ(both->Fields(), TTlmFieldDynArray({t->NameField()}));
    EXPECT_EQ(filters.Items(1), other);
}

TEST_F(GridFiltersTest, ANewDayRecountsRelativeDateFilters)
{
    TestLog log;
    filters.SetTable(t);
    // Fixed dates do not depend on today, so a new day must not touch this filter or cause a
    // report.
    TGridFilter *fixed = filters.Add(t->Start, TDatePeriod{EncodeDate(2025, 3, 1), 0}, gfkUser);
    int reports = 0;
    filters.SetOnChange([&](TGridFilters *, bool) { ++reports; });
    filters.UpdateByDateChange();
    EXPECT_EQ(reports, 0);
    // The log entry is written even when no filter had to be recounted.
    EXPECT_TRUE(log.Text().contains("GridFilters.UpdateByDateChange"));
    auto *relative = static_cast<TDateGridFilter *>(filters.Add(static_cast<TTlmField *>(t->Start), TPeriodKind(10), gfkUser));
    // Adding the filter may have been reported, so counting starts again here.
    reports = 0;
    filters.UpdateByDateChange();
    EXPECT_EQ(reports, 1);
    // Recounting keeps the period kind, so the filter can follow the next change of day too; the
    // fixed one still has kind 0.
    EXPECT_EQ(relative->DateFastFilter(), 10);
    EXPECT_EQ(static_cast<TDateGridFilter *>(fixed)->DateFastFilter(), 0);
}

} // namespace
