// The cash count dialog and the totals window, and their pictures.
#include "MoneyFormsFixture.h"

#include "../common/Screenshots.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/money/unCashboxTotalsForm.h"
#include "forms/money/unPaymentsFormTable.h"
#include "shell/unGlobal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace
{

// Drives the cash count dialog and the shift totals window through their own controls and checks
// what they show and record. Move puts payments into the fixture's cash box before a form is
// built, since the forms are expected to show them right after construction. Exams counts the cash
// counts stored there, which tells a refused entry from an accepted one. The final test fills a
// shift with mixed payments and saves pictures of both windows.
class CashboxTotalsForms : public ::testing::Test
{
protected:
    MoneyFormsDataBase db;

    void Move(qint64 AMoney, TDateTime AWhen, int AMode = cmCash, const TID &AOperation = {})
    {
        TMoneyTransaction t = TMoneyTransaction::Create(AWhen);
        t.Money = TMoney::FromInt(AMoney);
        t.CashMode = AMode;
        t.Operation = AOperation;
        db.AddMoney(db.cashbox, t);
    }
    qint32 Exams()
    {
        qint32 count = 0;
        // The lock covers the whole walk over the table, which reads the Exam flag of the row it
        // currently stands on.
        TTableReadLock lock(db.cashbox);
        db.cashbox->ForEachRead([&] { count += db.cashbox->Exam()->Value() ? 1 : 0; }, {});
        return count;
    }
};

TEST_F(CashboxTotalsForms, CashCountRefusesNegativeAndRecordsTheCount)
{
    // Half a day back, as a TDateTime counts in days; the dialog must then expect 800 in the cash
    // box.
    Move(800, LocalDateTimeNow() - 0.5);
    TCashboxExamForm form;
    EXPECT_EQ(form.Expected(), TMoney::FromInt(800));
    EXPECT_TRUE(form.SameRadio()->isChecked());
    EXPECT_FALSE(form.MoneyEdit()->isEnabled());
    form.OtherRadio()->click();
    EXPECT_TRUE(form.MoneyEdit()->isEnabled());
    form.MoneyEdit()->setText(QStringLiteral("-10"));
    form.OKClicked();
    // The refused -10 leaves the dialog usable and writes nothing, so the same form can then
    // accept 790.
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(Exams(), 0);
    form.MoneyEdit()->setText(QStringLiteral("790"));
    form.OKClicked();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(Exams(), 1);
    TMoney cash, fromExam, diff;
    db.cashbox->TotalCash(nullptr, cash, fromExam, diff);
    EXPECT_EQ(fromExam, TMoney::FromInt(790));
}

TEST_F(CashboxTotalsForms, TotalsWindowFollowsTheShift)
{
    const TDateTime today = LocalDateToday();
    Move(100, today + EncodeTime(8, 0));
    Move(50, today - 1 + EncodeTime(10, 0));
    TCashboxTotalsForm form(QStringLiteral("Итого по кассе"));
    // The index is the number of days back: 1 is yesterday, 0 is today. With the starting hours,
    // yesterday 10:00 and today 8:00 both fall inside the shift.
    EXPECT_EQ(form.FromDay()->currentIndex(), 1);
    EXPECT_EQ(form.ToDay()->currentIndex(), 0);
    EXPECT_EQ(form.Totals().Payments()->RecordCount(), 2);
    EXPECT_TRUE(form.PrintButton()->isVisibleTo(&form));
    EXPECT_EQ(form.Tabs()->count(), 3);
    form.FromTime()->setTime(QTime(7, 0));
    // The start is now today 7:00, so yesterday's 50 drops out and the 100 from 8:00 stays. Moving
    // the start to 8:30 drops that one too.
    form.FromDay()->setCurrentIndex(0);
    EXPECT_EQ(form.Totals().Payments()->RecordCount(), 1);
    form.FromTime()->setTime(QTime(8, 30));
    EXPECT_EQ(form.Totals().Payments()->RecordCount(), 0);
}

TEST_F(CashboxTotalsForms, Screenshots)
{
    QTemporaryDir work;
    TGlobal global(TCommandLine({QStringLiteral("WorkPath=") + work.path()}));
    SetTableUserSession(&db.session);
    const TDateTime today = LocalDateToday();
    const TID living = db.AddOperation(QStringLiteral("Проживание"), true, true, true);
    const TID change = db.AddOperation(QStringLiteral("Размен"), true, true, false);
    Move(12500, today - 1 + EncodeTime(14, 20), cmCash, living);
    Move(8300, today - 1 + EncodeTime(18, 5), cmCard, living);
    Move(-2000, today - 1 + EncodeTime(20, 40), cmCash, change);
    Move(4100, today + EncodeTime(7, 55), cmBankTransfer, living);
    {
        // The inner block destroys the count dialog before the totals window is built.
        TCashboxExamForm form;
        SaveScreenshot(&form, QStringLiteral("money-cash-count"), QStringLiteral("screenshots"));
    }
    TCashboxTotalsForm form(QStringLiteral("Итого по кассе"));
    form.resize(860, 480);
    SaveScreenshot(&form, QStringLiteral("money-totals"), QStringLiteral("screenshots"));
    form.Tabs()->setCurrentIndex(1);
    SaveScreenshot(&form, QStringLiteral("money-totals-operations"), QStringLiteral("screenshots"));
    // The default shift must hold all four payments: yesterday 14:20, 18:05 and 20:40, and today
    // 7:55. The negative one is listed like the others.
    EXPECT_EQ(form.Totals().Payments()->RecordCount(), 4);
}

} // namespace
