// The date and period dialogs.
#include "ShellFixture.h"
#include "base/process/cuExceptions.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "shell/unDateForms.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the date and period dialogs through their real edits and OK handler. The first two tests
// fill a shown TDatePeriodForm and call OKClick directly, so a refused value surfaces as an
// exception collected by ErrorRecorder, and the accepted period is read back from the form. The
// last test goes through the blocking execute functions, answers them from a queued timer and
// checks the caller's variables, which may change on OK but not on a close.
TDateTime Day(int AYear, int AMonth, int ADay)
{
    return EncodeDate(AYear, AMonth, ADay);
}

// Records the messages of refused OK clicks.
struct ErrorRecorder {
    ErrorRecorder()
    {
        // The handler gets only an exception pointer, so it rethrows it to reach the message. The
        // lambda holds this recorder's address, which is why the destructor must put the previous
        // handler back.
        old = SetApplicationExceptionHandler([this](const std::exception_ptr &E) {
            try {
                std::rethrow_exception(E);
            } catch (const Exception &X) {
                Errors.append(X.Message());
            }
        });
    }
    ~ErrorRecorder() { SetApplicationExceptionHandler(old); }
    TApplicationExceptionHandler old;
    QStringList Errors;
};

} // namespace

TEST(DateForms, PeriodModeChecksTheOrderOfTheEnds)
{
    GlobalFixture f;
    ErrorRecorder recorder;
    TDatePeriodForm form("Период", {Day(2024, 3, 1), Day(2024, 3, 5)});
    // Value 1 is the period mode; a new form starts at 0, where the finish edit is hidden.
    form.Mode()->SetSelectedValue(1);
    form.Form()->show();
    EXPECT_TRUE(form.ToEdit()->Edit()->isVisible());
    // 2024 is a leap year, so 29.02.2024 is a real date one day before the start. The refusal
    // therefore comes from the order of the ends and not from reading the text.
    form.ToEdit()->SetValue("29.02.2024");
    form.OKClick();
    EXPECT_EQ(recorder.Errors, QStringList{PeriodFinishBeforeStartMessage});
    EXPECT_NE(form.Form()->result(), mrOk);
    form.ToEdit()->SetValue("01.03.2024"); // equal ends are a one-day period
    form.OKClick();
    // The count is still 1 from the first click, so the second OK was accepted.
    EXPECT_EQ(recorder.Errors.size(), 1);
    EXPECT_TRUE(form.IsPeriod());
    EXPECT_EQ(form.Period().Start, Day(2024, 3, 1));
    EXPECT_EQ(form.Period().Finish, Day(2024, 3, 1));
}

TEST(DateForms, DateModeGivesOneDayAndHidesTheFinish)
{
    GlobalFixture f;
    ErrorRecorder recorder;
    TDatePeriodForm form("Период", {Day(2024, 3, 1), Day(2024, 3, 5)});
    form.Form()->show();
    EXPECT_EQ(form.Mode()->SelectedValue(), 0);
    EXPECT_FALSE(form.ToEdit()->Edit()->isVisible());
    form.ToEdit()->SetValue("01.01.2000"); // hidden and ignored
    form.FromEdit()->SetValue("10.03.2024");
    form.OKClick();
    EXPECT_TRUE(recorder.Errors.isEmpty());
    EXPECT_FALSE(form.IsPeriod());
    EXPECT_EQ(form.Period().Start, Day(2024, 3, 10));
    EXPECT_EQ(form.Period().Finish, Day(2024, 3, 10));
    // A start that is no date is refused.
    form.FromEdit()->SetValue("");
    form.OKClick();
    EXPECT_EQ(recorder.Errors.size(), 1);
}

TEST(DateForms, CancelChangesNothing)
{
    GlobalFixture f;
    TDatePeriod period{Day(2024, 3, 1), Day(2024, 3, 5)};
    bool isPeriod = true;
    // Queued before the call below, because that call blocks in the dialog's own event loop; the
    // timer fires there, once the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        for (auto *edit : modal->findChildren<TComEdit *>())
            edit->setText("07.07.2007");
        modal->close();
    });
    EXPECT_FALSE(DatePeriodFormExecute("Период", isPeriod, period));
    EXPECT_TRUE(isPeriod);
    EXPECT_EQ(period.Start, Day(2024, 3, 1));
    EXPECT_EQ(period.Finish, Day(2024, 3, 5));

    TDateTime date = Day(2020, 1, 1);
    QTimer::singleShot(0, [] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        modal->findChild<TComEdit *>()->setText("02.02.2022");
        modal->close();
    });
    EXPECT_FALSE(DateFormExecute("Дата", "Укажите дату", date));
    EXPECT_EQ(date, Day(2020, 1, 1));

    QTimer::singleShot(0, [] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        modal->findChild<TComEdit *>()->setText("02.02.2022");
        // The button is found by its caption, so this step depends on the text being exactly "OK".
        // Without a match the dialog would stay open and the call below would not return.
        for (auto *button : modal->findChildren<QPushButton *>())
            if (button->text() == "OK")
                button->click();
    });
    EXPECT_TRUE(DateFormExecute("Дата", "Укажите дату", date));
    EXPECT_EQ(date, Day(2022, 2, 2));
}
