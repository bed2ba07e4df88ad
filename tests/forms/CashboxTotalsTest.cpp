// The shift totals, the cash count, the texts printed under the cash box and
// the table of a source's payments.
#include "MoneyFormsFixture.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/money/unCashboxTotals.h"
#include "forms/money/unPaymentsFormTable.h"

#include <gtest/gtest.h>

namespace
{

// Checks the cash box arithmetic without windows: shift bounds, totals by operation and subtype,
// cash counts, printed texts and the payment rows of an order. Tests write payments through Move
// and cash counts through Exam, then build the totals or texts and compare single figures, which
// Cell reads from a report table. Payments are dated relative to this fixed day, so the expected
// dates and sums do not depend on when the tests run.
const TDateTime kToday = EncodeDate(2026, 6, 10);

class CashboxTotalsTest : public ::testing::Test
{
protected:
    MoneyFormsDataBase db;

    // Returns the ID of the new payment, which the printing test collects as its list of shown
    // rows.
    TID Move(qint64 AMoney, TDateTime AWhen, int AMode = cmCash, const TID &AOperation = {},
             const TIDs &ASubtypes = {})
    {
        TMoneyTransaction t = TMoneyTransaction::Create(AWhen);
        t.Money = TMoney::FromInt(AMoney);
        t.CashMode = AMode;
        t.Operation = AOperation;
        t.Subtypes = ASubtypes;
        return db.AddMoney(db.cashbox, t);
    }
    // Takes the calculated sum and the counted one. The record is written inside its own
    // transaction, so tests must not call it within another.
    void Exam(qint64 ACalc, qint64 AReal)
    {
        db.BeginTransaction(etpNormal);
        db.cashbox->AddExam({}, {}, TMoney::FromInt(ACalc), TMoney::FromInt(AReal), {});
        db.EndTransaction();
    }
    // Reads one money cell of the row with the given key; an empty key means the row for payments
    // without an operation or subtype. An empty cell comes back as zero, and AHasValue is what
    // tells it from a stored 0.
    static TMoney Cell(TCashboxReportTable *ATable, const TID &AKey, const QString &AField,
                       bool *AHasValue = nullptr)
    {
        TTableReadLock lock(ATable);
        // EXPECT and not ASSERT, because a fatal assertion of Google Test may be used only in
        // functions returning void.
        EXPECT_TRUE(ATable->Locate1(ATable->Key(), TVariant(AKey))) << AKey.toStdString();
        TTlmCurrencyField *field = ATable->MoneyByName(AField);
        if (AHasValue)
            *AHasValue = !field->IsNull();
        return field->IsNull() ? TMoney() : field->Value();
    }
};

TEST_F(CashboxTotalsTest, DefaultShiftIsYesterdayNineToTodayNineExclusive)
{
    // The numbers before the times are days back from the given date: 1 is yesterday, 0 is today.
    const TCashboxShift shift = CashboxShift(1, QStringLiteral("09:00"), 0, QStringLiteral("09:00"),
                                             kToday);
    EXPECT_DOUBLE_EQ(shift.From, kToday - 1 + EncodeTime(9, 0));
    EXPECT_DOUBLE_EQ(shift.To, kToday + EncodeTime(9, 0));
    // A time that cannot be read counts as midnight, so the shift starts at the very beginning of
    // the day.
    EXPECT_DOUBLE_EQ(CashboxShift(0, QStringLiteral("ab"), 0, {}, kToday).From, kToday);
    EXPECT_EQ(CashboxTotalsTimeSetting(true), QStringLiteral("09:00"));
    // Each amount is its own power of ten, so the sum shows which payments were taken. 110 means
    // 10 and 100: the start belongs to the shift, while 1 came a second too early and 1000 stands
    // exactly on the excluded end.
    Move(1, kToday - 1 + EncodeTime(8, 59, 59));
    Move(10, kToday - 1 + EncodeTime(9, 0));
    Move(100, kToday + EncodeTime(8, 59, 59));
    Move(1000, kToday + EncodeTime(9, 0));
    TCashboxTotals totals;
    totals.Update(shift);
    EXPECT_EQ(totals.Payments()->RecordCount(), 2);
    EXPECT_EQ(Cell(totals.ByOperation(), TID(), QStringLiteral("CashIn")), TMoney::FromInt(110));
    // A shift that ends where it starts takes nothing; the empty rows stay.
    totals.Update({shift.To, shift.To});
    EXPECT_EQ(totals.Payments()->RecordCount(), 0);
    // Starts as true so that the check proves Cell has cleared it.
    bool has = true;
    Cell(totals.ByOperation(), TID(), QStringLiteral("CashIn"), &has);
    EXPECT_FALSE(has);
}

TEST_F(CashboxTotalsTest, SubtypesOperationsModesAndResults)
{
    const TID op = db.AddOperation(QStringLiteral("Проживание"), true, true, true);
    const TID visa = db.AddSubtype(QStringLiteral("Visa"), true, true, true);
    const TID mir = db.AddSubtype(QStringLiteral("МИР"), true, true, true);
    const TDateTime at = kToday + EncodeTime(12, 0);
    // One payment with two subtypes counts in full under both, so the subtype rows may add up to
    // more than was paid. Its operation still gets 500 once.
    Move(500, at, cmCard, op, {visa, mir});
    Move(-200, at, cmCard, op, {visa});
    Move(300, at, cmBankTransfer);
    Move(0, at, cmCash);
    Move(70, at, cmClientBalance, op);
    Exam(5, 5);
    TCashboxTotals totals;
    totals.Update({kToday, kToday + 1});
    // Two subtypes: both rows; the operation once.
    EXPECT_EQ(Cell(totals.BySubtype(), visa, QStringLiteral("CardIn")), TMoney::FromInt(500));
    EXPECT_EQ(Cell(totals.BySubtype(), mir, QStringLiteral("CardIn")), TMoney::FromInt(500));
    EXPECT_EQ(Cell(totals.ByOperation(), op, QStringLiteral("CardIn")), TMoney::FromInt(500));
    EXPECT_EQ(Cell(totals.ByOperation(), op, QStringLiteral("CardOut")), TMoney::FromInt(200));
    // The result is income less expense: 500 - 200 = 300.
    EXPECT_EQ(Cell(totals.ByOperation(), op, QStringLiteral("CardResult")), TMoney::FromInt(300));
    // Still 300, although the client balance payment of 70 has the same operation; counting it in
    // a column would give 370.
    EXPECT_EQ(Cell(totals.ByOperation(), op, QStringLiteral("TotalResult")), TMoney::FromInt(300));
    // Payment of 0: the income column shows 0 instead of staying empty.
    bool has = false;
    EXPECT_EQ(Cell(totals.ByOperation(), TID(), QStringLiteral("CashIn"), &has), TMoney());
    EXPECT_TRUE(has);
    EXPECT_EQ(Cell(totals.BySubtype(), TID(), QStringLiteral("InvoiceIn")), TMoney::FromInt(300));
    // The balance payment is listed, in no column, and cash in the macros;
    // the cash count is not listed.
    EXPECT_EQ(totals.Payments()->RecordCount(), 5);
    TMacros macros(mtGeneral, mfmAll);
    totals.FillMacros(&macros);
    // A missing macro yields a visible text instead of a null pointer access, so the failed
    // comparison names the problem.
    auto value = [&](const char *AName) {
        TMacro *m = macros.Find(QString::fromLatin1(AName));
        return m ? m->Value() : QStringLiteral("<none>");
    };
    // The two are the cash payment of 0 and the balance payment of 70, hence the sum of 70 below.
    // With two by card and one by transfer they make the total of five.
    EXPECT_EQ(value("OPCOUNTCASH"), QStringLiteral("2"));
    EXPECT_EQ(value("OPSUMMCASH"), CurrToDisplayStr(TMoney::FromInt(70), false, false));
    EXPECT_EQ(value("OPCOUNTCARD"), QStringLiteral("2"));
    EXPECT_EQ(value("OPCOUNTINVOICE"), QStringLiteral("1"));
    EXPECT_EQ(value("OPCOUNT"), QStringLiteral("5"));
    EXPECT_EQ(value("TIMEFROM"), QStringLiteral("00:00"));
    EXPECT_EQ(value("DATEFROM"), QStringLiteral("10.06.2026"));
    // No payment here is 5, so this macro takes in the cash count that the payments list leaves
    // out.
    EXPECT_EQ(value("CASHSUMM"), CurrToDisplayStr(TMoney::FromInt(5), false, false));
}

TEST_F(CashboxTotalsTest, CashCountRecordsOrRefuses)
{
    Move(400, kToday);
    EXPECT_THROW(CashboxRecordExam(db.cashbox, true, QStringLiteral("-1"), {}, TMoney::FromInt(400)),
                 Exception);
    // The check above proves that something is thrown; this repeat reads its message.
    try {
        CashboxRecordExam(db.cashbox, true, QStringLiteral("-1"), {}, TMoney::FromInt(400));
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Сумма не должна быть отрицательной"));
    }
    EXPECT_THROW(CashboxRecordExam(db.cashbox, true, QStringLiteral("x"), {}, TMoney()), Exception);
    // The caller supplies the transaction for an accepted count. The refused calls above run with
    // none open.
    db.BeginTransaction(etpNormal);
    CashboxRecordExam(db.cashbox, true, QStringLiteral("350"), QStringLiteral("недостача \r\n"),
                      TMoney::FromInt(400));
    db.EndTransaction();
    TMoney cash, fromExam, diff;
    db.cashbox->TotalCash(nullptr, cash, fromExam, diff);
    EXPECT_EQ(fromExam, TMoney::FromInt(350));
    TTableReadLock lock(db.cashbox);
    ASSERT_TRUE(db.cashbox->Locate1(db.cashbox->Exam(), TVariant(true)));
    // The trailing space and line break of the note are cut off before it is stored.
    EXPECT_EQ(db.cashbox->Notes()->Value(), QStringLiteral("недостача"));
}

TEST_F(CashboxTotalsTest, PrintedTotalsCountTheDayAndNoCashCounts)
{
    QList<TID> shown;
    shown << Move(1000, kToday + EncodeTime(10, 0));
    shown << Move(-300, kToday + EncodeTime(11, 0));
    shown << Move(500, kToday + EncodeTime(11, 0), cmCard);
    shown << Move(40, kToday + EncodeTime(11, 0), cmLoyaltyCard);
    shown << Move(60, kToday + EncodeTime(11, 0), cmClientBalance);
    shown << Move(7, kToday - 1 + EncodeTime(11, 0));
    Exam(0, 0);
    {
        TTableReadLock lock(db.cashbox);
        db.cashbox->Locate1(db.cashbox->Exam(), TVariant(true));
        // The cash count joins the shown rows on purpose: the printed sums must skip it.
        shown << db.cashbox->Cur();
    }
    const TCashboxPrintTexts texts = CashboxPrintTexts(db.cashbox, shown, kToday, true);
    const QString m = QStringLiteral("\u00A0");
    auto money = [](qint64 A) { return CurrToDisplayStr(TMoney::FromInt(A), true, false); };
    // 1000 - 300 + 500 + 40 + 60 = 1300. Yesterday's 7 is left out by the date; without a date it
    // joins in and gives 1307.
    EXPECT_EQ(texts.Summ, QStringLiteral("Сумма: ") + money(1300));
    // Cash is 1000 - 300 = 700, with income and expense each counted as one operation.
    EXPECT_EQ(texts.Lines[0], QStringLiteral("Наличными: ") + money(700) + QStringLiteral(" (приход ") +
                                  money(1000) + QStringLiteral(" за 1 операций, расход ") +
                                  money(300) + QStringLiteral(" за 1 операций)."));
    // Loyalty card and client balance payments are printed together on this line: 40 + 60 = 100.
    EXPECT_TRUE(texts.Lines[2].startsWith(QStringLiteral("Безналичными переводами: ") + money(100)));
    EXPECT_TRUE(texts.Cash.contains(QStringLiteral("Сквозная сумма: ")));
    EXPECT_EQ(texts.WordParagraphs().size(), 10);
    // Line breaks are not allowed within the first row of the Excel text.
    EXPECT_FALSE(texts.ExcelRows()[0].contains(u'\n'));
    // Without a date every shown day counts.
    EXPECT_EQ(CashboxPrintTexts(db.cashbox, shown, 0, false).Summ,
              QStringLiteral("Сумма: ") + money(1307));
    EXPECT_FALSE(CashboxPrintTexts(db.cashbox, shown, 0, false).Cash.contains(
        QStringLiteral("Сквозная")));
    Q_UNUSED(m);
}

TEST_F(CashboxTotalsTest, PaymentsTableOfSources)
{
    const TID order = db.AddOrder({});
    // Each payment is written to the order in its own transaction.
    auto pay = [&](qint64 AMoney, TDateTime AWhen) {
        TMoneyTransaction t = TMoneyTransaction::Create(AWhen);
        t.Money = TMoney::FromInt(AMoney);
        db.BeginTransaction(etpNormal);
        db.cashbox->AddOrderPayment(t, order, TID(), TID());
        db.EndTransaction();
    };
    // The later payment is entered first, yet the first row must be the 200 from 9:00: rows go by
    // time, not by order of entry.
    pay(300, kToday + EncodeTime(15, 0));
    pay(200, kToday + EncodeTime(9, 0));
    TCashboxPaymentsTableRows rows =
        CashboxPaymentsTableRows(db.cashbox, db.cashbox->Order(), {order}, TMoney::FromInt(500));
    // 300 + 200 covers the 500 due, so no rest is reported.
    EXPECT_FALSE(rows.HasRest);
    ASSERT_EQ(rows.Rows.size(), 2);
    EXPECT_EQ(rows.Header.size(), 4);
    EXPECT_TRUE(rows.Rows[0][2].contains(QStringLiteral("200")));
    // No payment belongs to this key, so there are no rows and the whole 900 remains as the rest.
    rows = CashboxPaymentsTableRows(db.cashbox, db.cashbox->Order(), {QStringLiteral("NONE")},
                                    TMoney::FromInt(900));
    EXPECT_TRUE(rows.HasRest);
    EXPECT_EQ(rows.Rest, TMoney::FromInt(900));
    EXPECT_TRUE(rows.Rows.isEmpty());
}

} // namespace
