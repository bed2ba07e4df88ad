// The reconciliation act: payments on the counterparty's invoices as credit,
// sales of the orders those invoices cover as debit, the balances netted.
#include "InvoicesFixture.h"

#include "engine/fields/unTlmStringFields.h"
#include "money/unVerificationAct.h"

#include <gtest/gtest.h>

namespace
{

struct VerificationActTest : ::testing::Test
{
    InvoicesDataBase db;
    // Declared after the database, so it is destroyed before it.
    std::unique_ptr<TVerificationActItemsTable> items = std::make_unique<TVerificationActItemsTable>();
    void SetUp() override { items->CreateIndependent({}); }

    // Books money on an invoice and returns the new cash record's id. The invoice ties the payment
    // to a counterparty, so no client is passed.
    TID Pay(const TID &AInvoice, TDateTime ADate, qint64 AMoney)
    {
        return db.InTransaction([&] {
            return AddRecord(db.cashbox, [&] {
                db.cashbox->Invoice()->SetValue(AInvoice);
                db.cashbox->Money()->SetValue(TMoney::FromInt(AMoney));
                db.cashbox->CreateDateTime()->Date()->SetValue(ADate);
            });
        });
    }
    QStringList Entries()
    {
        QStringList names;
        items->ForEachRead([&] { names << items->NameField()->Value(); }, feoNoSetWaitCursor);
        // Sorted, so the expected lists do not depend on the order in which entries are read.
        names.sort();
        return names;
    }
};

} // namespace

TEST_F(VerificationActTest, SalesOncePaymentsByPeriodAndNettedBalances)
{
    const TID client = db.AddClient("Иванов");
    const TID other = db.AddClient("Петров");
    // 2025-03-01 .. 2025-03-31.
    const TDatePeriod march{45717, 45747};
    const TID sold = db.AddOrder({{client}, 45720, 45725, osLiving, 1000, 400});
    // The second invoice covers this order too, yet no sale of it is expected: the final 600
    // leaves no room for its 700.
    const TID unpaid = db.AddOrder({{client}, 45720, 45726, osLiving, 700, 0});
    const TID first = db.AddInvoice({"1", client, {}, 600, -1, {sold}});
    db.AddInvoice({"2", client, {}, 400, -1, {sold, unpaid}}); // the order again
    const TID foreign = db.AddInvoice({"3", other, {}, 100, -1, {}});
    Pay(first, 45721, 400);
    // Inside the period, but on another counterparty's invoice, so it must not show up.
    Pay(foreign, 45721, 100);

    TVerificationActSums sums = CollectVerificationAct(client, march, items.get());
    // Day 45721 is 5 March. The sale is dated 10 March, the day after the order's 45725, and
    // appears once although two invoices cover the order.
    EXPECT_EQ(Entries(), QStringList({"Оплата 05.03.2025 по счету 1", "Продажа 10.03.2025 заказ "}));
    EXPECT_EQ(sums.InitDebit, TMoney());
    // 1000 sold less 400 paid leaves 600 on the debit side, and the credit side is zero.
    EXPECT_EQ(sums.FinalDebit, TMoney::FromInt(600));
    EXPECT_EQ(sums.FinalCredit, TMoney());

    // A payment before the period only moves the opening balance; one after
    // it is left out.
    Pay(first, 45700, 1500);
    Pay(first, 45800, 50);
    auto next = std::make_unique<TVerificationActItemsTable>();
    next->CreateIndependent({});
    sums = CollectVerificationAct(client, march, next.get());
    EXPECT_EQ(next->RecordCount(), 2);
    EXPECT_EQ(sums.InitDebit, TMoney());
    EXPECT_EQ(sums.InitCredit, TMoney::FromInt(1500));
    EXPECT_EQ(sums.FinalDebit, TMoney());
    // 1500 brought forward plus 400 paid in March less 1000 sold gives 900; the 50 of day 45800 is
    // not in it.
    EXPECT_EQ(sums.FinalCredit, TMoney::FromInt(900));

    // Nothing of a counterparty without invoices.
    auto none = std::make_unique<TVerificationActItemsTable>();
    none->CreateIndependent({});
    sums = CollectVerificationAct(db.AddClient("Сидоров"), march, none.get());
    EXPECT_EQ(none->RecordCount(), 0);
    EXPECT_EQ(sums.FinalCredit, TMoney());
    EXPECT_EQ(sums.FinalDebit, TMoney());
}
