// The column filter pop-up's layouts, actions and filters, without its window.
#include "../engine/TlmTableFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuEnum.h"
#include "forms/pickers/unFilterPopupRules.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Thursday, 10 December 2026.
TDateTime FltTestClock()
{
    // Half a day is added, so the clock stands at noon and not on the bare date.
    return EncodeDate(2026, 12, 10) + 0.5;
}

// Sets the fixed clock for one scope. The destructor also runs when a failed ASSERT leaves the
// test early, so the machine clock comes back for later tests in any case.
struct FltTestClockGuard {
    FltTestClockGuard() { TDateTimeObject::Instance().SetMachineClock(&FltTestClock); }
    ~FltTestClockGuard() { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }
};

// Lists the tags in layout order with -1 for a separator, so one comparison checks both the
// buttons and where the separators stand.
QList<int> FltTestTags(const TFilterPopupModel &AModel)
{
    QList<int> result;
    for (const TFilterPopupItem &item : AModel.Items)
        result << (item.Separator ? -1 : item.Tag);
    return result;
}

// The result follows the layout, not the order of clicks: pressing 3, then 4, then 1 still gives
// 1, 3, 4.
QList<int> FltTestDown(const TFilterPopupModel &AModel)
{
    QList<int> result;
    for (const TFilterPopupItem &item : AModel.Items)
        if (item.Down)
            result << item.Tag;
    return result;
}

} // namespace

// With no direction only 30, 40, 50 and 60 remain. Past puts nine codes before them, from 10 to
// 28, and adding Future brings in 29, 31 and those from 70 up. OverYears then removes just 10 and
// 88, which the hints in the next test show to be the previous and the next year.
TEST(FilterPopupRules, DateCodesFollowTheFieldsDirections)
{
    const struct {
        bool Past, Future, OverYears;
        QList<TPeriodKind> Codes;
    } cases[] = {
        {false, false, false, {30, 40, 50, 60}},
        {true, false, false, {10, 15, 18, 20, 24, 25, 26, 27, 28, 30, 40, 50, 60}},
        {true, true, false, {10, 15, 18, 20, 24, 25, 26, 27, 28, 29, 30, 31, 40, 50, 60, 70, 71,
                             72, 73, 74, 78, 80, 83, 88}},
        {true, true, true, {15, 18, 20, 24, 25, 26, 27, 28, 29, 30, 31, 40, 50, 60, 70, 71, 72,
                            73, 74, 78, 80, 83}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilterPopupDateCodes(c.Past, c.Future, c.OverYears), c.Codes)
            << c.Past << c.Future << c.OverYears;
}

TEST(FilterPopupRules, DateButtonsSeparatorsAndHints)
{
    FltTestClockGuard clock;
    TFilterPopupModel m;
    m.InitializeAsDate(true, true, false, true);
    const QList<int> tags = FltTestTags(m);
    // A separator is checked by its neighbour: the entry just before tag 30, and just before tag
    // 70, must be -1. The count of two then rules out any others.
    EXPECT_EQ(tags[tags.indexOf(30) - 1], -1);
    EXPECT_EQ(tags[tags.indexOf(70) - 1], -1);
    EXPECT_EQ(tags.count(-1), 2);
    EXPECT_EQ(m.Items[m.IndexOfTag(30)].ImageIndex, 62);
    const TDateTime today = LocalDateToday();
    // Hints are worked out from the date passed in. With 10 December 2026, code 15 names the month
    // before, Ноябрь, and 83 the month after, Январь, which already lies in 2027. Code 18 has no
    // hint.
    EXPECT_EQ(FilterPopupDateHint(30, today), QStringLiteral("10 декабря, Чт"));
    EXPECT_EQ(FilterPopupDateHint(10, today), QStringLiteral("2025"));
    EXPECT_EQ(FilterPopupDateHint(15, today), QStringLiteral("Ноябрь"));
    EXPECT_EQ(FilterPopupDateHint(83, today), QStringLiteral("Январь"));
    EXPECT_EQ(FilterPopupDateHint(88, today), QStringLiteral("2027"));
    EXPECT_EQ(FilterPopupDateHint(18, today), QString());
}

TEST(FilterPopupRules, LastThirtyDaysThenTypingMakesACustomPeriod)
{
    FltTestClockGuard clock;
    TFilterPopupModel m;
    m.InitializeAsDate(true, false, false, true);
    // "Empty" is pressed first so that the next click can be seen to release it. An empty
    // condition and a period exclude each other.
    m.EmptyClicked(true);
    m.ItemClicked(m.IndexOfTag(18), false);
    EXPECT_FALSE(m.EmptyDown);
    EXPECT_EQ(m.FromText, QStringLiteral("11.11.2026"));
    EXPECT_EQ(m.ToText, QStringLiteral("10.12.2026"));
    std::unique_ptr<TGridFilter> fast(m.ApplyFilterValues());
    auto *date = dynamic_cast<TDateGridFilter *>(fast.get());
    ASSERT_NE(date, nullptr);
    // The filter remembers the button as well as the dates, which is what lets the same button be
    // shown pressed again further down.
    EXPECT_EQ(date->DateFastFilter(), 18);
    EXPECT_EQ(date->Kind(), gfkUser);

    // Writing the text alone changes nothing else in the model. TextEdited has to follow, as it
    // releases the pressed button and so turns the period into a custom one.
    m.ToText = QStringLiteral("01.12.2026");
    m.TextEdited(true);
    EXPECT_TRUE(FltTestDown(m).isEmpty());
    std::unique_ptr<TGridFilter> custom(m.ApplyFilterValues());
    date = dynamic_cast<TDateGridFilter *>(custom.get());
    ASSERT_NE(date, nullptr);
    // Zero means that no button stands behind the period. The start stays at 11 November from the
    // earlier click, and only the finish moves to 1 December.
    EXPECT_EQ(date->DateFastFilter(), 0);
    EXPECT_EQ(date->Period().Start, EncodeDate(2026, 11, 11));
    EXPECT_EQ(date->Period().Finish, EncodeDate(2026, 12, 1));

    // The filter shown again: the edits and its button.
    TFilterPopupModel shown;
    shown.InitializeAsDate(true, false, false, true);
    shown.ShowFilterValues(fast.get());
    EXPECT_EQ(FltTestDown(shown), QList<int>{18});
    EXPECT_EQ(shown.FromText, QStringLiteral("11.11.2026"));
}

TEST(FilterPopupRules, EnumClicksChooseOneCtrlClicksAddAndRemove)
{
    TEnum items;
    items.Add(1, -1, QStringLiteral("Новый"));
    // The deprecated value gets no button. The separator asked for by value 3 is an item of its
    // own, so the indexes are 0 for value 1, 1 for the separator, 2 for value 3 and 3 for value 4.
    // ItemClicked below takes these indexes, not the values.
    items.Add(2, -1, QStringLiteral("Старый")).SetOptions(cioDeprecated);
    items.Add(3, -1, QStringLiteral("Отменён")).SetOptions(cioSeparatorBefore);
    items.Add(4, -1, QStringLiteral("Закрыт"));
    TFilterPopupModel m;
    m.InitializeAsEnum(items, true);
    EXPECT_EQ(FltTestTags(m), (QList<int>{1, -1, 3, 4}));
    m.EmptyClicked(true);
    EXPECT_TRUE(m.EmptyDown);
    m.ItemClicked(0, false);
    EXPECT_FALSE(m.EmptyDown);
    // A plain click replaces the choice: value 1 was down from the click before and is released.
    m.ItemClicked(2, false);
    EXPECT_EQ(FltTestDown(m), QList<int>{3});
    // With Ctrl a click toggles one button and leaves the others alone. Values 4 and 1 join 3
    // here, and the later Ctrl click on index 2 takes 3 out again.
    m.ItemClicked(3, true);
    m.ItemClicked(0, true);
    EXPECT_EQ(FltTestDown(m), (QList<int>{1, 3, 4}));
    m.ItemClicked(2, true);
    EXPECT_EQ(FltTestDown(m), (QList<int>{1, 4}));
    std::unique_ptr<TGridFilter> f(m.ApplyFilterValues());
    auto *e = dynamic_cast<TEnumGridFilter *>(f.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Values(), (TIntegerDynArray{1, 4}));
}

TEST(FilterPopupRules, RefModesAndEmptyInputsGiveNoFilter)
{
    TFilterPopupModel single;
    // The last argument is what differs between the two models: without it only include and
    // exclude are offered, with it there are five modes.
    single.InitializeAsRef(true, true, false);
    EXPECT_EQ(single.ArrayModes(), (QList<TArrayGridFilterMode>{agfmInclude, agfmExclude}));
    TFilterPopupModel list;
    list.InitializeAsRef(true, true, true);
    EXPECT_EQ(list.ArrayModes().size(), 5);
    list.SelectionChanged({QStringLiteral("A"), QStringLiteral("B")});
    // The mode is kept apart from the selection, so the filter combines the two records chosen
    // before with the mode clicked after.
    list.ArrayModeClicked(agfmExcludeAll);
    std::unique_ptr<TGridFilter> f(list.ApplyFilterValues());
    auto *ref = dynamic_cast<TRefGridFilter *>(f.get());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Mode(), agfmExcludeAll);
    EXPECT_EQ(ref->IDs().size(), 2);

    TFilterPopupModel text;
    text.InitializeAsString(true);
    text.Text = QStringLiteral("иван");
    text.StringMode = fsmAllWords;
    std::unique_ptr<TGridFilter> s(text.ApplyFilterValues());
    ASSERT_NE(dynamic_cast<TStringGridFilter *>(s.get()), nullptr);
    EXPECT_EQ(static_cast<TStringGridFilter *>(s.get())->Options(),
              TStringGridFilterOptions(sgfoContainsAllWords));
    text.Text.clear();
    text.TextEdited(false);
    // Emptied text means no filter at all, even though the all-words mode is still set.
    EXPECT_EQ(text.ApplyFilterValues(), nullptr);

    TFilterPopupModel number;
    number.InitializeAsNumber(false);
    // The space groups thousands and the comma is the decimal sign, so the lower bound is 1500.5.
    // Text that is not a number leaves its side open as null and does not spoil the other bound.
    number.FromText = QStringLiteral("1 500,5");
    number.ToText = QStringLiteral("abc");
    std::unique_ptr<TGridFilter> n(number.ApplyFilterValues());
    auto *interval = dynamic_cast<TValueIntervalGridFilter *>(n.get());
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->ValueFrom(), TVariant(1500.5));
    EXPECT_TRUE(interval->ValueTo().IsNull());
}

TEST(FilterPopupRules, LayoutByFieldAndRefListOnlyRecordsInUse)
{
    ClientsDataBase cdb;
    auto *orders = cdb.db.Add<OrdersTestTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    orders->IncRefCount();
    auto client = [&](const QString &AName) {
        return AddRecord(cdb.clients,
                         [&] { cdb.clients->NameField()->SetAsVariant(TVariant(AName)); });
    };
    const TID a = client(QStringLiteral("А")), b = client(QStringLiteral("Б"));
    client(QStringLiteral("В"));
    // The orders name Б, А and Б again, and В is never used. The result below holds each used
    // record once, with А first, so it follows neither the order of the orders nor their repeats.
    for (const TID &id : {b, a, b})
        AddRecord(orders, [&] {
            orders->Key->SetAsVariant(TVariant(QStringLiteral("З")));
            orders->Client->SetValue(id);
        });
    EXPECT_EQ(FilterPopupUsedRefIDs(orders->Client), (TIDs{a, b}));
    orders->DecRefCount();

    // The layout is derived from the field alone, with no values needed. Visits and Balance share
    // the number layout.
    EXPECT_EQ(FilterPopupLayoutOf(cdb.clients->Vip).Kind, fkBoolean);
    EXPECT_EQ(FilterPopupLayoutOf(cdb.clients->Visits).Kind, fkNumber);
    EXPECT_EQ(FilterPopupLayoutOf(cdb.clients->Balance).Kind, fkNumber);
    EXPECT_EQ(FilterPopupLayoutOf(cdb.clients->Arrival).Kind, fkTime);
    EXPECT_EQ(FilterPopupLayoutOf(cdb.clients->Parent).Kind, fkRef);
    EXPECT_EQ(FilterPopupLayoutOf(cdb.clients->Phone).Kind, fkString);
    const TFilterPopupLayout birthday = FilterPopupLayoutOf(cdb.clients->Birthday);
    EXPECT_EQ(birthday.Kind, fkDate);
    // A birthday offers periods in the past only, which corresponds to the second row of the date
    // code table above.
    EXPECT_TRUE(birthday.Past);
    EXPECT_FALSE(birthday.Future);
}
