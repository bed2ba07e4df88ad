// Pictures of the staff windows: the work schedule page over a week of
// shifts, sick leaves and vacations, the schedule's record and period-fill
// dialogs, the three pay-rate dialogs and the pages of the duplicates wizard
// with a group found. Saved as PNG to TELLOMAR_SCREENSHOT_DIR (else a
// temporary folder); the paths are printed.
#include "../shell/ShellFixture.h"
#include "ChessboardFixture.h"

#include "base/process/cuSystemUtils.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/persons/unEmployeeWorkScheduleForms.h"
#include "forms/persons/unSalaryTaxForms.h"
#include "forms/persons/unUnitePersonsForm.h"
#include "matrix/schedule/unEmployeeWorkScheduleMatrix.h"
#include "orders/tables/unOrderCreateTaxTable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// Saves a picture of one widget. The function returns void because the ASSERT macros need it; a
// failed one leaves only this function, and the test goes on to the next picture.
void EmpShot(QWidget &AWidget, const QString &AName)
{
    // Pending layout and paint events run first, so the picture shows the widget in its settled
    // state.
    QApplication::processEvents();
    const QPixmap pixmap = AWidget.grab();
    ASSERT_FALSE(pixmap.isNull());
    QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
    // An empty variable is treated like an unset one.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("tellomar-matrix"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(
        QStringLiteral("%1@%2x.png").arg(AName, qEnvironmentVariable("QT_SCALE_FACTOR", "1")));
    ASSERT_TRUE(pixmap.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
}

// Stands in for the system's message boxes and cursor while it lives. Each box is answered with OK
// at once, so no modal window can stop the run. The destructor takes the handler out again, as the
// global pointer would otherwise outlive the object.
class EmpBoxes : public TSystemUIHandler
{
public:
    EmpBoxes() { SetSystemUIHandler(this); }
    ~EmpBoxes() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &, const QString &, int) override { return IDOK; }
};

class EmpDataBase : public ChessboardDataBase
{
public:
    TEmployeesTable *persons = nullptr;
    TEmployeeWorkScheduleTable *schedule = nullptr;
    // The tables are registered before Make is called, and the two pointers are fetched after it,
    // when the tables have been made.
    EmpDataBase()
    {
        RegisterEmployeesTables();
        RegisterOrderCreateTaxTable();
        Make({&PersonsTable, &EmployeeWorkScheduleTable, &SalaryTaxTable, &SalaryShiftTaxTable,
              &OrderCreateTaxTable},
             {ModuleEmployeeWorkSchedule});
        persons = Employees();
        schedule = EmployeeWorkSchedule();
    }
    TID AddEmployee(const QString &AName)
    {
        return In(persons, [&] { persons->NameField()->SetValue(AName); });
    }
    // The days are written for each kind, the times only for a shift. For other kinds ATo is the
    // last day of the absence, so the day after it is free again.
    void AddJob(const TID &AEmployee, int AKind, TDateTime AFrom, TDateTime ATo)
    {
        In(schedule, [&] {
            schedule->Employee()->ID()->SetValue(AEmployee);
            schedule->Kind()->SetValue(AKind);
            schedule->Start()->Date()->SetValue(DateOf(AFrom));
            schedule->Finish()->Date()->SetValue(DateOf(ATo));
            if (AKind == ewkWorkShift) {
                schedule->Start()->Time()->SetValue(TimeOf(AFrom));
                schedule->Finish()->Time()->SetValue(TimeOf(ATo));
            }
        });
    }
};

} // namespace

TEST(EmployeesScreenshot, TheScheduleItsDialogsTheRatesAndTheDuplicatesWizard)
{
    GlobalFixture global;
    EmpDataBase db;
    EmpBoxes boxes;
    const TDateTime t = ChessToday;
    const QStringList names = {QStringLiteral("Андреева Мария"), QStringLiteral("Борисов Илья"),
                               QStringLiteral("Васильева Ольга"), QStringLiteral("Григорьев Павел"),
                               QStringLiteral("Дмитриева Нина")};
    QList<TID> staff;
    for (const QString &name : names)
        staff << db.AddEmployee(name);
    // Seventeen days around today. The first employee works each day, the second on the even
    // offsets through the night, ending at 08:00 of the next day. The remainder is 0 for negative
    // even offsets as well, so the rhythm holds across today.
    for (int d = -6; d <= 10; ++d) {
        db.AddJob(staff[0], ewkWorkShift, t + d + EncodeTime(9, 0), t + d + EncodeTime(18, 0));
        if (d % 2 == 0)
            db.AddJob(staff[1], ewkWorkShift, t + d + EncodeTime(20, 0), t + d + 1 + EncodeTime(8, 0));
    }
    db.AddJob(staff[2], ewkVacation, t - 3, t + 6);
    // The sick leave includes day t + 2, and the shifts below start on t + 3, so the two do not
    // overlap.
    db.AddJob(staff[3], ewkSickLeave, t - 1, t + 2);
    for (int d = 3; d <= 9; ++d)
        db.AddJob(staff[3], ewkWorkShift, t + d + EncodeTime(8, 0), t + d + EncodeTime(17, 0));
    db.schedule->SetAddFormExecute(&EmployeeWorkScheduleFormExecuteAdd);
    db.schedule->SetEditFormExecute(&EmployeeWorkScheduleFormExecuteEdit);

    {
        TEmployeeWorkScheduleMatrixSubForm page;
        page.resize(1100, 420);
        page.show();
        QApplication::processEvents();
        page.SetFormShowing(true);
        page.Form()->ScrollToDateTime(t, t);
        QApplication::processEvents();
        // The last employee has no records at all and still must have a row, so all five are
        // counted.
        EXPECT_EQ(page.Matrix()->VisibleNodeCount(), names.size());
        EmpShot(page, QStringLiteral("employees-schedule-page"));
        page.SetFormShowing(false);
    }
    for (int kind : {ewkWorkShift, ewkVacation}) {
        // The pointer turns null if closing already destroyed the form. The delete at the end then
        // does nothing; with a plain pointer it could free the form twice.
        QPointer<TEmployeeWorkScheduleForm> form = new TEmployeeWorkScheduleForm();
        form->Build(db.schedule, kind);
        TAddFormParams params(db.schedule);
        // The form opens with the first employee filled in, so the picture shows a chosen person
        // and not an empty field.
        params.AddInitialValue(db.schedule->Employee()->ID(), TVariant(staff[0]));
        form->ExecuteAdd(params, EmployeeWorkScheduleAddCaption(kind));
        EmpShot(*form, kind == ewkWorkShift ? QStringLiteral("employees-schedule-shift")
                                            : QStringLiteral("employees-schedule-vacation"));
        form->ForceClose();
        QApplication::processEvents();
        delete form.data();
    }
    {
        TFillEmployeeWorkScheduleForm form;
        form.setWindowTitle(QStringLiteral("Добавление смен на период"));
        form.SetValues(TEmployeeWorkScheduleFill::Defaults(t, TEmployeeWorkScheduleTimes()));
        form.show();
        EmpShot(form, QStringLiteral("employees-schedule-period-fill"));
    }
    // The table pointers are read here, inside the test, because they are set only once the
    // database has been built.
    const struct {
        TTlmTable *Table;
        const char *Name;
    } rates[] = {{SalaryTaxTable, "employees-rate-monthly"},
                 {SalaryShiftTaxTable, "employees-rate-shift"},
                 {OrderCreateTaxTable, "employees-rate-orders"}};
    for (const auto &rate : rates) {
        // Build takes the common type of the three rate tables. A table of another type gives null
        // and ends the test before the form is made.
        auto *table = dynamic_cast<TCustomSalaryTaxTable *>(rate.Table);
        ASSERT_NE(table, nullptr) << rate.Name;
        QPointer<TSalaryTaxForm> form = new TSalaryTaxForm();
        form->Build(table);
        form->ExecuteAdd(TAddFormParams(table), table->TableCaption());
        EmpShot(*form, QString::fromLatin1(rate.Name));
        form->ForceClose();
        QApplication::processEvents();
        delete form.data();
    }
    {
        for (int i = 0; i < 3; ++i)
            db.AddClient(QStringLiteral("Орлов Илья Ильич"));
        // This name differs from the three equal ones by a second space and a missing last word,
        // so the search also meets a name that is close but not equal.
        db.AddClient(QStringLiteral("Орлов  Илья"));
        TUnitePersonsForm form(db.clients);
        form.show();
        EmpShot(form, QStringLiteral("duplicates-1-action"));
        // From here on each choice is made before the Next click that leaves its page, as the
        // following page depends on it. The pictures show each page as it stands at that moment:
        // the first one is taken before this choice.
        form.rbCustom->setChecked(true);
        form.Wizard()->NextButtonClick();
        EmpShot(form, QStringLiteral("duplicates-2-criterion"));
        // QButtonGroup finds a button by its id, not by its place on the page, so a change of the
        // ids changes what is chosen here.
        form.rgMain->button(1)->setChecked(true);
        form.Wizard()->NextButtonClick();
        EmpShot(form, QStringLiteral("duplicates-3-conditions"));
        form.Wizard()->NextButtonClick();
        form.rbAreaAll->setChecked(true);
        EmpShot(form, QStringLiteral("duplicates-4-area"));
        // Set after the picture of the area page, which therefore still shows the birthday choice
        // as it was by default.
        form.rgBirthday->button(0)->setChecked(true);
        form.Wizard()->NextButtonClick();
        // The clients added above must form a single group; how many of them it holds is not
        // checked.
        EXPECT_EQ(form.Groups().size(), 1u);
        EmpShot(form, QStringLiteral("duplicates-5-groups"));
    }
}
