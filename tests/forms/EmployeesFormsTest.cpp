// The employees section's schedule commands and dialogs: a sick leave added
// in a grid filtered to one employee, the employee asked for otherwise, and
// the period fill's proposal and checks.
#include "GridFixture.h"
#include "OpenWindows.h"
#include "../model/StaffScheduleFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unLookupFields.h"
#include "forms/persons/unEmployeeWorkScheduleForms.h"
#include "forms/persons/unEmployeesView.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// 2024-01-01, a Monday.
constexpr TDateTime kEmfToday = 45292;
// The fixed clock stands at noon of the test day, as 0.5 is half a day. The proposed dates
// therefore do not depend on when the tests run.
TDateTime EmfClock()
{
    return kEmfToday + 0.5;
}

// Joins the staff schedule fixture with the fixed clock and hooks the add window to the schedule
// table, so that the grid's add commands open a form the tests can find.
class EmfDataBase : public StaffScheduleDataBase
{
public:
    EmfDataBase() : StaffScheduleDataBase(&EmfClock)
    {
        schedule->SetAddFormExecute(&EmployeeWorkScheduleFormExecuteAdd);
    }
};

// Replaces the employee picker by a counting one with a set answer, so that no test waits for a
// user. The destructor body frees the windows while db, a member, still exists.
class EmployeesForms : public ::testing::Test
{
protected:
    EmfDataBase db;
    int asked = 0;
    // An empty id means the user cancels, which is how each test starts.
    TID answer;
    // The initializer runs before the constructor's body, so it still catches the original picker.
    std::function<bool(TID &)> savedPicker = EmployeeWorkScheduleEmployeePicker();
    EmployeesForms()
    {
        // The picker is shared by the whole program and this one captures the fixture, so it must
        // be replaced again before the fixture is gone.
        EmployeeWorkScheduleEmployeePicker() = [this](TID &AID) {
            ++asked;
            AID = answer;
            return !answer.isEmpty();
        };
    }
    ~EmployeesForms() override
    {
        EmployeeWorkScheduleEmployeePicker() = savedPicker;
        FreeRecordWindows();
    }
};

} // namespace

TEST_F(EmployeesForms, ASickLeaveInAGridOfOneEmployeeAsksForNone)
{
    const TID anna = db.AddEmployee(QStringLiteral("Анна"));
    TGridCore grid;
    ShowGrid(grid, db.schedule);
    // The two lists pair up by position: the employee's id field gets Anna's id. This is how the
    // command learns the employee without asking.
    grid.AddingInitialValuesFields = {db.schedule->Employee()->ID()};
    grid.AddingInitialValues = {TVariant(anna)};
    EmployeeWorkScheduleAddOfKind(grid, ewkSickLeave);
    EXPECT_EQ(asked, 0);
    auto *form = NewestVisibleWindow<TEmployeeWorkScheduleForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Kind(), ewkSickLeave);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление больничного")));
}

TEST_F(EmployeesForms, WithoutAnEmployeeOneIsAskedForAndACancelAddsNothing)
{
    // This grid carries no initial values, so the employee can only come from the picker, whose
    // answer is still empty.
    TGridCore grid;
    ShowGrid(grid, db.schedule);
    EmployeeWorkScheduleAddOfKind(grid, ewkVacation);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(NewestVisibleWindow<TEmployeeWorkScheduleForm>(), nullptr);

    // The same command now gets an employee. The counter is not reset, so the second question
    // makes it 2.
    answer = db.AddEmployee(QStringLiteral("Борис"));
    EmployeeWorkScheduleAddOfKind(grid, ewkVacation);
    EXPECT_EQ(asked, 2);
    auto *form = NewestVisibleWindow<TEmployeeWorkScheduleForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление отпуска")));
}

TEST_F(EmployeesForms, ThePeriodFillProposesTomorrowFromNineToSix)
{
    const TEmployeeWorkScheduleFill fill =
        TEmployeeWorkScheduleFill::Defaults(kEmfToday, TEmployeeWorkScheduleTimes());
    // Day 45292 gives 45293 for both ends: the proposal is one day long, 2 January.
    EXPECT_DOUBLE_EQ(fill.Period.Start, kEmfToday + 1);
    EXPECT_DOUBLE_EQ(fill.Period.Finish, kEmfToday + 1);
    // Times are fractions of a day, 0.375 for 09:00 and 0.75 for 18:00. The tolerance of 1e-9 day
    // is less than a millisecond.
    EXPECT_NEAR(fill.StartTime, EncodeTime(9, 0), 1e-9);
    EXPECT_NEAR(fill.FinishTime, EncodeTime(18, 0), 1e-9);
    for (int day = 1; day <= 7; ++day)
        EXPECT_TRUE(fill.WeekDays[day]) << day;

    TEmployeeWorkScheduleFill values = fill;
    QStringList shown;
    // The dialog call below does not return until the dialog closes, so the steps are queued first
    // and run from its event loop.
    QTimer::singleShot(0, [&] {
        auto *form = NewestVisibleWindow<TFillEmployeeWorkScheduleForm>();
        if (!form)
            return;
        // The proposal is read before any edit, so the list holds what the user would first see.
        shown << form->ce1->text() << form->ce2->text() << form->ceTimeFrom->currentText()
              << form->ceTimeTo->currentText();
        form->bcWeekDays->click(); // all were checked: all cleared
        // The check boxes count from 0 but WeekDays from 1: cbW[0] sets WeekDays[1], as the checks
        // at the end show.
        form->cbW[0]->setChecked(true);
        form->ce2->setText(QStringLiteral("04.01.2024"));
        form->btOK->click();
    });
    ASSERT_TRUE(FillEmployeeWorkScheduleFormExecute(QStringLiteral("Добавление смен на период"),
                                                    values));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("02.01.2024"), QStringLiteral("02.01.2024"),
                                  QStringLiteral("09:00"), QStringLiteral("18:00")}));
    EXPECT_DOUBLE_EQ(values.Period.Finish, EncodeDate(2024, 1, 4));
    EXPECT_TRUE(values.WeekDays[1]);
    EXPECT_FALSE(values.WeekDays[2]);
}

TEST_F(EmployeesForms, ThePeriodFillRefusesAPeriodEndingBeforeItStarts)
{
    TFillEmployeeWorkScheduleForm form;
    TEmployeeWorkScheduleFill fill =
        TEmployeeWorkScheduleFill::Defaults(kEmfToday, TEmployeeWorkScheduleTimes());
    form.SetValues(fill);
    // The proposed start is 02.01.2024, so this end is one day too early. The same day would pass.
    form.ce2->setText(QStringLiteral("01.01.2024"));
    try {
        (void)form.Values();
        ADD_FAILURE() << "no error";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Дата окончания периода должна быть позже или равна дате начала"));
    }
    // The end date is made valid first, so that only the impossible time 25:99 is left to cause
    // the second exception.
    form.ce2->setText(QStringLiteral("05.01.2024"));
    form.ceTimeFrom->setEditText(QStringLiteral("25:99"));
    EXPECT_THROW((void)form.Values(), Exception);
}
