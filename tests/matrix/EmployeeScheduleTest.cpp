// The work schedule page: the snapping of a day-scale selection to working
// hours, the colours and hints of the bars, the rows of the employees (hidden
// ones and the marks filter) and the bars of their records.
#include "../model/StaffScheduleFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridCore.h"
#include "matrix/schedule/unEmployeeWorkScheduleMatrix.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/chrome/unMainBars.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{

// 2026-03-10, a Tuesday.
constexpr TDateTime kEwsToday = 46091;
// Noon of the test day. It is a plain function because the database's base class takes a pointer
// to the clock.
TDateTime EwsClock()
{
    return kEwsToday + 0.5;
}

class EwsDataBase : public StaffScheduleDataBase
{
public:
    EwsDataBase() : StaffScheduleDataBase(&EwsClock) {}
    // A time is written only when it is not midnight, so a vacation given by whole days leaves its
    // time fields untouched. A shift gets its times in every case, since midnight is a real start
    // or end for it. For a vacation ATo is the last day itself, not the day after.
    TID AddJob(const TID &AEmployee, int AKind, TDateTime AFrom, TDateTime ATo)
    {
        return In(schedule, [&] {
            schedule->Employee()->ID()->SetValue(AEmployee);
            schedule->Kind()->SetValue(AKind);
            schedule->Start()->Date()->SetValue(DateOf(AFrom));
            if (TimeOf(AFrom) != 0 || AKind == ewkWorkShift)
                schedule->Start()->Time()->SetValue(TimeOf(AFrom));
            schedule->Finish()->Date()->SetValue(DateOf(ATo));
            if (TimeOf(ATo) != 0 || AKind == ewkWorkShift)
                schedule->Finish()->Time()->SetValue(TimeOf(ATo));
        });
    }
};

// A time of day as a fraction of a day, ready to be added to a date: 6 hours is 0.25.
TDateTime EwsHours(int AHour, int AMinute = 0)
{
    return EncodeTime(AHour, AMinute);
}

} // namespace

// The point is compared with the two working hours of its own day. For a shift from 20:00 to 08:00
// the middle is 14:00, and a point exactly there goes to the later hour. At 01:00 the evening
// before is nearer, 5 hours against 7, but the result is still 08:00 of the same day. Without set
// hours 9:00 and 18:00 apply, with the middle at 13:30.
TEST(EmployeeScheduleRules, ADayPointSnapsToTheNearerOfTheWorkingHours)
{
    const TDateTime day = kEwsToday;
    TEmployeeWorkScheduleTimes late;
    late.Start = TVariant(double(EwsHours(20)));
    late.Finish = TVariant(double(EwsHours(8)));
    const TEmployeeWorkScheduleTimes none;
    const struct {
        const TEmployeeWorkScheduleTimes *Times;
        TDateTime Point, Expected;
    } cases[] = {
        {&late, day + EwsHours(13, 59), day + EwsHours(8)},
        {&late, day + EwsHours(14), day + EwsHours(20)},
        {&late, day + EwsHours(1), day + EwsHours(8)},
        {&none, day + EwsHours(13, 29), day + EwsHours(9)},
        {&none, day + EwsHours(13, 30), day + EwsHours(18)},
        {&none, day + EwsHours(23), day + EwsHours(18)},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(EmployeeScheduleSnapToWorkHours(c.Point, *c.Times), c.Expected, 1e-6)
            << (c.Point - day) * 24;
}

// The colour of a shift depends on days, not on the hour: the one from 01:00 to 06:00 is over by
// noon and is still green, as it touches today. Shifts that ended before today are brown and those
// that start after it yellow. Vacations and sick leaves are gray whatever their dates.
TEST(EmployeeScheduleRules, ShiftColoursFollowToday)
{
    const TDateTime today = kEwsToday;
    const struct {
        int Kind;
        TDateTimePeriod Period;
        TJobLayerColorKind Expected;
    } cases[] = {
        {ewkWorkShift, {today - 1 + EwsHours(8), today - 1 + EwsHours(23)}, jlcBrown},
        {ewkWorkShift, {today - 1 + EwsHours(20), today + 1 + EwsHours(8)}, jlcGreen},
        {ewkWorkShift, {today + EwsHours(1), today + EwsHours(6)}, jlcGreen},
        {ewkWorkShift, {today + 1 + EwsHours(9), today + 1 + EwsHours(18)}, jlcYellow},
        {ewkVacation, {today - 10, today - 5}, jlcGray},
        {ewkSickLeave, {today + 3, today + 5}, jlcGray},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JobLayerColorKind(c.Kind, c.Period, today + 0.5), c.Expected)
            << c.Kind << " " << c.Period.Start - today;
}

TEST(EmployeeScheduleRules, HintsNameTheKindAndTheDays)
{
    const TDateTime d3 = EncodeDate(2024, 6, 3);
    // The end of a whole-day period is the midnight after its last day, so d3 + 3 is shown as the
    // 5th, and a single day shows the same date twice. A shift shows its exact times instead, and
    // no name of its kind.
    EXPECT_EQ(JobLayerHint(ewkVacation, {d3, d3 + 3}, {}),
              QStringLiteral("• Отпуск 03.06.2024 – 05.06.2024"));
    EXPECT_EQ(JobLayerHint(ewkSickLeave, {d3, d3 + 1}, QStringLiteral("справка")),
              QStringLiteral("• Больничный 03.06.2024 – 03.06.2024\r\n\r\nсправка"));
    EXPECT_EQ(JobLayerHint(ewkWorkShift, {d3 + EwsHours(20), d3 + 1 + EwsHours(8)}, {}),
              QStringLiteral("• 03.06.2024 20:00 – 04.06.2024 08:00"));
}

class EmployeeSchedulePage : public ::testing::Test
{
protected:
    // Declared before the page, so the database outlives it in destruction too.
    EwsDataBase db;
    std::unique_ptr<TEmployeeWorkScheduleMatrixSubForm> page;
    // Shows the page in a small window and lets pending events run before and after it is told
    // that it is showing. The tests add their records first, so the page opens on complete data.
    void Open()
    {
        page = std::make_unique<TEmployeeWorkScheduleMatrixSubForm>();
        page->resize(1000, 480);
        page->show();
        QApplication::processEvents();
        page->SetFormShowing(true);
        QApplication::processEvents();
    }
    // The page is told that it is no longer showing before it is destroyed, while the database
    // still exists. The check covers a test that ends before Open.
    void TearDown() override
    {
        if (page)
            page->SetFormShowing(false);
        page.reset();
    }
    QStringList Rows() const
    {
        QStringList rows;
        TEmployeeMatrixEx *matrix = page->Matrix();
        for (int i = 0; i < matrix->VisibleNodeCount(); ++i)
            rows << matrix->VisibleNodes(i)->Caption();
        return rows;
    }
    // Looks through the layers for the bar of one record. The cast skips layers of other types,
    // and null means that the record has no bar, which is itself a result that a test expects.
    TJobLayer *Bar(const TID &ARecord) const
    {
        TLayers *layers = page->Matrix()->Layers();
        for (int i = 0; i < layers->Count(); ++i)
            if (auto *bar = dynamic_cast<TJobLayer *>(layers->Items(i)); bar && bar->Order() == ARecord)
                return bar;
        return nullptr;
    }
};

TEST_F(EmployeeSchedulePage, HiddenEmployeesHaveNoRowAndTheirRecordsNoBars)
{
    const TID anna = db.AddEmployee(QStringLiteral("Анна"));
    const TID boris = db.AddEmployee(QStringLiteral("Борис"), true);
    // Stored as 12 to 14 March without times. The bar covers three whole days, so its finish is
    // the midnight that begins 15 March.
    const TID vacation = db.AddJob(anna, ewkVacation, kEwsToday + 2, kEwsToday + 4);
    // The record itself is valid and lies on the test day, so only the hidden flag of its employee
    // can keep its bar away.
    const TID hidden = db.AddJob(boris, ewkWorkShift, kEwsToday + EwsHours(9),
                                    kEwsToday + EwsHours(18));
    Open();
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Анна")});
    TJobLayer *bar = Bar(vacation);
    ASSERT_NE(bar, nullptr);
    // The 3rd to the 5th of a vacation ends on the 6th at midnight.
    EXPECT_DOUBLE_EQ(bar->Period().Start, kEwsToday + 2);
    EXPECT_DOUBLE_EQ(bar->Period().Finish, kEwsToday + 5);
    EXPECT_EQ(bar->FKind, ewkVacation);
    EXPECT_EQ(Bar(hidden), nullptr);
}

TEST_F(EmployeeSchedulePage, TheMarksFilterKeepsItsEmployeesAndShowsTheResetBar)
{
    TTlmTable *marks = db.persons->MarksTable();
    const TID cooks = db.In(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Повара")); });
    db.AddEmployee(QStringLiteral("Анна"), false, {cooks});
    db.AddEmployee(QStringLiteral("Борис"));
    Open();
    // Both rows are there before the filter, which shows that the later loss of one is the
    // filter's work.
    EXPECT_EQ(Rows().size(), 2);
    TEmployeeMatrixFilter *filter = page->QuickFilter();
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->EmployeeMark, nullptr);
    auto *only = new TRefGridFilter(gfkUser);
    only->SetIDs({cooks});
    filter->EmployeeMark->ApplyFilter(only);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Анна")});
    // isHidden reports the widget's own state, whether or not its parents are on the screen.
    EXPECT_FALSE(page->ResetFilterBar()->isHidden());
}

TEST_F(EmployeeSchedulePage, TheCellMenuFollowsTheSelectedBar)
{
    const TID anna = db.AddEmployee(QStringLiteral("Анна"));
    const TID shift =
        db.AddJob(anna, ewkWorkShift, kEwsToday + EwsHours(9), kEwsToday + EwsHours(18));
    Open();
    page->UpdateCellMenu();
    const QList<QAction *> actions = page->CellMenu()->actions();
    // Checked with ASSERT because the lines below index into the list.
    ASSERT_GE(actions.size(), 3);
    EXPECT_FALSE(actions[0]->isVisible());
    TJobLayer *bar = Bar(shift);
    ASSERT_NE(bar, nullptr);
    // The first action is hidden while no bar is selected. Selecting the shift is followed by
    // another UpdateCellMenu, which brings the visibility in line with the selection.
    page->Matrix()->SelectOrder(OrderLayerClassOf<TJobLayer>(), shift);
    page->UpdateCellMenu();
    EXPECT_TRUE(actions[0]->isVisible());
}
