// The settlement dialog on its record window: an advance without works, an
// accrual whose works are filled after it opens, with the works commands, and
// the pictures of its three modes.
#include "OpenWindows.h"
#include "../common/Screenshots.h"
#include "../model/TestUserSession.h"
#include "../orders/CalcsFixture.h"
#include "../shell/ShellFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuMoneyText.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/persons/unCalcsForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

// Noon on 10 April 2024: the fraction 0.5 of a TDateTime is half a day. The shifts entered below,
// on 1 and 2 April, are already past at this moment.
TDateTime CalcsFormTestClock()
{
    return EncodeDate(2024, 4, 10) + 0.5;
}

class CalcsFormTest : public ::testing::Test
{
protected:
    // The program's look: painters of the command strip, images.
    GlobalFixture global;
    CalcsDataBase db;
    TestUserSession session;
    // Members are initialised in the order they are declared, so these casts read the global table
    // pointers after the database and the session have been set up. Keep them below db.
    TSalaryTable *salary = static_cast<TSalaryTable *>(SalaryTable);
    TSalaryDetailsTable *details = static_cast<TSalaryDetailsTable *>(SalaryDetailsTable);
    TID anna;
    // A copy of the global picker, taken before a test body can replace it; the destructor puts it
    // back.
    TCalcsWorkerPicker savedPicker = CalcsFormWorkerPicker();

    // Sets up one employee, a rate of 10000 a shift and two shifts, so a full accrual comes to
    // 20000. The clock is fixed first, before a record is written.
    CalcsFormTest()
    {
        TDateTimeObject::Instance().SetMachineClock(&CalcsFormTestClock);
        TEmployeesTable *persons = Employees();
        anna = db.In(persons, [&] { persons->NameField()->SetValue(QStringLiteral("Анна")); });
        auto *rates = static_cast<TSalaryShiftTaxTable *>(SalaryShiftTaxTable);
        db.In(rates, [&] {
            // In force since 2020, well before the shifts of April 2024.
            rates->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
            rates->ShiftSalary()->SetValue(TMoney::FromInt(10000));
        });
        for (int day : {1, 2}) {
            TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
            db.In(schedule, [&] {
                schedule->Employee()->ID()->SetValue(anna);
                schedule->Kind()->SetValue(ewkWorkShift);
                schedule->Start()->Date()->SetValue(EncodeDate(2024, 4, day));
                // 0.375 of a day is 9:00. The finish below gets a date but no time.
                schedule->Start()->Time()->SetValue(0.375);
                schedule->Finish()->Date()->SetValue(EncodeDate(2024, 4, day));
            });
        }
    }
    // Runs before the members are destroyed, so the tables still exist while the dialogs are
    // deleted.
    ~CalcsFormTest() override
    {
        // A test's picker may refer to locals of its body, which are gone by now.
        CalcsFormWorkerPicker() = savedPicker;
        // The dialogs go now, before the tables their works name (a later
        // test's event loop would run their pending calls).
        QList<QPointer<TCalcsForm>> dialogs;
        // The dialogs are gathered first and deleted afterwards, so no deletion happens while the
        // window list is being walked. A window with another satellite form adds a null pointer,
        // which delete ignores.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TEditForm *>(w))
                dialogs << qobject_cast<TCalcsForm *>(window->SatelliteForm());
        // QPointer turns null if deleting one dialog also destroyed another, so none is deleted
        // twice.
        for (const QPointer<TCalcsForm> &dialog : std::as_const(dialogs))
            delete dialog.data();
        FreeRecordWindows();
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    // The call returns false even though the window opens, so the dialog is fetched through
    // LastCalcsForm(). ASSERT_NE needs a void function, hence the EXPECT_NE here and the null
    // check repeated in the tests.
    TCalcsForm *Open(TCalcsFormMode AMode)
    {
        TAddFormParams params(salary);
        EXPECT_FALSE(CalcsFormExecuteAdd(params, details, AMode, anna, {}));
        TCalcsForm *form = LastCalcsForm();
        EXPECT_NE(form, nullptr);
        return form;
    }
    // Keeps the event loop turning for at least AMs milliseconds, so that deferred calls and
    // painting get done. With 0 it returns without handling events.
    static void Wait(int AMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < AMs)
            QApplication::processEvents();
    }
    static QStringList Commands(TGridSubForm *AGrid)
    {
        QStringList captions;
        for (const TCommand &c : AGrid->Core().Commands())
            captions << c.Caption;
        return captions;
    }
};

TEST_F(CalcsFormTest, AnAdvanceIsTypedAndHasNoWorks)
{
    TCalcsForm *form = Open(cfmPrepay);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->WorksGrid(), nullptr);
    EXPECT_TRUE(form->btPrint->isHidden()) << "an advance is not printed";
    EXPECT_EQ(form->lbTotal->text(), QStringLiteral("Аванс"));
    EXPECT_FALSE(form->edTotal->isReadOnly());
    EXPECT_TRUE(form->edUsePrepay->isReadOnly());
    EXPECT_EQ(form->edText->text(), QStringLiteral("Аванс"));
    EXPECT_EQ(form->EditForm()->windowTitle(), QStringLiteral("Добавление аванса для Анна"));
}

TEST_F(CalcsFormTest, AnAccrualFillsItsWorksAfterOpeningAndOffersTheirCommands)
{
    TCalcsForm *form = Open(cfmSalary);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->WorksGrid(), nullptr);
    EXPECT_EQ(form->EditForm()->windowTitle(), QStringLiteral("Добавление начисления для Анна"));
    EXPECT_FALSE(form->btPrint->isHidden());
    EXPECT_EQ(form->btPrint->toolTip(), QStringLiteral("Печать расчета..."));
    // The works come by a deferred call after the window opened.
    QElapsedTimer timer;
    timer.start();
    // Polls in steps of 20 ms and gives up after 10 seconds; the assertion below then ends the
    // test.
    while (form->Model().Works()->RecordCount() < 2 && timer.elapsed() < 10000)
        Wait(20);
    ASSERT_EQ(form->Model().Works()->RecordCount(), 2);
    EXPECT_LE(form->WorksGrid()->Core().SelectedIDs().size(), 1) << "one work is current";
    // Two shifts at 10000 each. The text is parsed back to money, so the way digits are grouped
    // does not matter.
    EXPECT_EQ(TextToCurr(form->edTotal->text()), TMoney::FromInt(20000));
    EXPECT_EQ(TextToCurr(form->edMoney->text()), TMoney::FromInt(20000));
    // The list is compared whole, so the order of the commands counts too.
    EXPECT_EQ(Commands(form->WorksGrid()),
              (QStringList{QStringLiteral("Особое"), QStringLiteral("Обновить запись"),
                           QStringLiteral("Обновить все"),
                           QStringLiteral("Удалить скрытые записи")}));
    form->edUsePrepay->setText(QStringLiteral("5000"));
    // setText() does not emit textEdited, which Qt reserves for typing, so the signal is sent by
    // hand. The amount due then drops from 20000 to 15000.
    Q_EMIT form->edUsePrepay->textEdited(form->edUsePrepay->text());
    EXPECT_EQ(TextToCurr(form->edMoney->text()), TMoney::FromInt(15000));
}

TEST_F(CalcsFormTest, AGeneralSettlementIsReadOnlyWithoutPurposeAndUse)
{
    TIDs picked{anna};
    // Set before the dialog opens; it hands back Anna and reports a choice made.
    CalcsFormWorkerPicker() = [&](const QString &, TTlmTable *, bool AMultiple, TIDs &AIDs) {
        EXPECT_TRUE(AMultiple);
        AIDs = picked;
        return true;
    };
    TCalcsForm *form = Open(cfmMultiSalary);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->EditForm()->ReadOnly());
    EXPECT_TRUE(Commands(form->WorksGrid()).isEmpty());
    EXPECT_TRUE(form->edText->isHidden());
    EXPECT_TRUE(form->edUsePrepay->isHidden());
    EXPECT_TRUE(form->btPrint->isHidden());
    EXPECT_EQ(form->PaymentsTab(), nullptr);
}

// A suite of its own, so the pictures can be run or left out by a test filter.
class CalcsFormPictures : public CalcsFormTest
{
};

TEST_F(CalcsFormPictures, ThreeModes)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("tellomar-screenshots"));
    TCalcsForm *accrual = Open(cfmSalary);
    accrual->EditForm()->resize(820, 560);
    // Works arrive by a deferred call, so events run for a while before the picture is taken. The
    // advance below has no works and is taken at once.
    Wait(200);
    SaveScreenshot(accrual->EditForm(), QStringLiteral("CalcsFormAccrual"), folder);
    TCalcsForm *prepay = Open(cfmPrepay);
    SaveScreenshot(prepay->EditForm(), QStringLiteral("CalcsFormPrepay"), folder);
    CalcsFormWorkerPicker() = [&](const QString &, TTlmTable *, bool, TIDs &AIDs) {
        AIDs = {anna};
        return true;
    };
    TCalcsForm *general = Open(cfmMultiSalary);
    general->EditForm()->resize(820, 560);
    Wait(200);
    SaveScreenshot(general->EditForm(), QStringLiteral("CalcsFormGeneral"), folder);
}

} // namespace
