// The payment history: the payments of an order and its bound order, a
// refund's colour, a payment taken before saving, the client column, and the
// index that finds them.
#include "MoneyFormsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentsSubForm.h"

#include <gtest/gtest.h>

namespace
{

// Checks the payments panel against records really stored in the cash box. Pay writes a payment
// for an order, ShowValues fills the panel's table from the cash box for one or several orders,
// and Amounts reads that table back in its own order. A payment stored later appears after the
// next ShowValues, while AddPayment puts in a row that has no record yet. The last test leaves the
// panel aside and queries the cash box index directly.
class PaymentsHistory : public ::testing::Test
{
protected:
    MoneyFormsDataBase db;

    TID Pay(const TID &AOrder, qint64 AMoney, TDateTime AWhen, int AMode = cmCash)
    {
        TMoneyTransaction t = TMoneyTransaction::Create(AWhen);
        t.Money = TMoney::FromInt(AMoney);
        t.CashMode = AMode;
        // The transaction is closed before Pay returns, so a ShowValues or an index query right
        // after it already finds the payment. A negative amount makes it a refund.
        db.BeginTransaction(etpNormal);
        const TID id = db.cashbox->AddOrderPayment(t, AOrder, TID(), TID());
        db.EndTransaction();
        return id;
    }
    static QList<qint64> Amounts(TPaymentsFormTable *ATable)
    {
        QList<qint64> list;
        TTableReadLock lock(ATable);
        // Money() gives the value of the record the loop stands on, so it is read inside the
        // callback and under the lock. Trunc drops fractions, which is harmless for the whole
        // amounts used here.
        ATable->ForEachRead([&] { list << ATable->Money()->Value().Trunc(); }, {});
        return list;
    }
};

TEST_F(PaymentsHistory, OrderAndBoundOrderListTheirPayments)
{
    const TID first = db.AddOrder({});
    const TID second = db.AddOrder({});
    const TID other = db.AddOrder({});
    const TDateTime when = EncodeDate(2026, 5, 1) + EncodeTime(10, 0, 0);
    Pay(first, 1000, when);
    Pay(other, 7, when);
    // Paid at 11:00 but stored before the 10:00 refund below. Sorting by time would give 1000,
    // -300, 500, so the expected 1000, 500, -300 proves table order. The 7 of the third order must
    // not appear.
    Pay(second, 500, when + EncodeTime(1, 0, 0));
    // Two payments in one second are both kept, in table order.
    Pay(first, -300, when);
    TPaymentsSubForm panel;
    panel.Init(db.cashbox->Order());
    panel.ShowValues({first, second}, true, TMoney());
    // In table order, as the cash box holds them.
    EXPECT_EQ(Amounts(panel.Table()), (QList<qint64>{1000, 500, -300}));
    // A refund is coloured as background.
    TPaymentsFormTable *table = panel.Table();
    {
        TTableReadLock lock(table);
        // Locate1 moves the table to the refund, and CurrentColoring then judges the current
        // record, so each colour check needs its own successful Locate1 first.
        ASSERT_TRUE(table->Locate1(table->Money(), TVariant(TMoney::FromInt(-300))));
        EXPECT_EQ(table->CurrentColoring(table->Money()), tclBack);
        ASSERT_TRUE(table->Locate1(table->Money(), TVariant(TMoney::FromInt(1000))));
        EXPECT_EQ(table->CurrentColoring(table->Money()), tclNone);
    }
    // A source without payments shows nothing; the grid cannot change them.
    panel.ShowValues(TID(), false, TMoney());
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_TRUE(panel.GridSubForm()->Core().ReadOnly());
}

TEST_F(PaymentsHistory, UnsavedPaymentShowsItsOwnTimeUntilTheRefill)
{
    const TID order = db.AddOrder({});
    TPaymentsSubForm panel;
    panel.Init(db.cashbox->Order());
    panel.ShowValues(order, true, TMoney());
    const TDateTime taken = EncodeDate(2026, 5, 2) + EncodeTime(9, 15, 30);
    TMoneyTransaction t = TMoneyTransaction::Create(taken);
    t.Money = TMoney::FromInt(250);
    panel.AddPayment(t);
    TPaymentsFormTable *table = panel.Table();
    {
        // The lock sits in its own block, so Pay and the refill below run with no read lock held.
        TTableReadLock lock(table);
        table->First();
        // Times are counted in days, so 1e-6 is about 0.09 seconds: rounding passes, but a moment
        // one second off fails.
        EXPECT_NEAR(table->DateTime()->Value(), taken, 1e-6);
    }
    // Saved later: the stored record's moment after the refill.
    const TDateTime stored = taken + EncodeTime(0, 5, 0);
    Pay(order, 250, stored);
    panel.ShowValues(order, true, TMoney());
    // One row and not two: the refill replaces the unsaved row with the stored record instead of
    // adding to it.
    ASSERT_EQ(table->RecordCount(), 1);
    TTableReadLock lock(table);
    table->First();
    EXPECT_NEAR(table->DateTime()->Value(), stored, 1e-6);
}

TEST_F(PaymentsHistory, ClientColumnNeedsClientBalances)
{
    {
        TPaymentsSubForm panel;
        ASSERT_NE(panel.Table()->Client(), nullptr);
        EXPECT_TRUE(panel.Table()->Client()->Active());
    }
    // The module goes before the second panel is built, so this covers new panels, not ones
    // already open. The column object still exists then and is merely inactive.
    db.Modules.removeAll(ModuleClientBalance);
    TPaymentsSubForm panel;
    EXPECT_FALSE(panel.Table()->Client()->Active());
}

TEST_F(PaymentsHistory, IndexIsBuiltOnceUntilTheCashBoxChanges)
{
    const TID order = db.AddOrder({});
    Pay(order, 100, EncodeDate(2026, 5, 3));
    TCashboxSourceIndex &index = CashboxSourceIndex();
    const TIDs orders{order};
    QList<qint32> rows;
    {
        TTableReadLock lock(db.cashbox);
        rows = index.Rows(db.cashbox, db.cashbox->Order(), orders);
    }
    // Taken as a starting point after the first query, because the index is not created by this
    // test and may have been built before.
    const int built = index.BuildCount();
    {
        TTableReadLock lock(db.cashbox);
        EXPECT_EQ(index.Rows(db.cashbox, db.cashbox->Order(), orders), rows);
    }
    EXPECT_EQ(index.BuildCount(), built);
    Pay(order, 200, EncodeDate(2026, 5, 4));
    TTableReadLock lock(db.cashbox);
    EXPECT_EQ(index.Rows(db.cashbox, db.cashbox->Order(), orders).size(), rows.size() + 1);
    // Read after Rows, so a rebuild made on demand is counted. Two payments in a row would not be
    // told apart here; one change gives exactly one more build.
    EXPECT_EQ(index.BuildCount(), built + 1);
}

} // namespace
