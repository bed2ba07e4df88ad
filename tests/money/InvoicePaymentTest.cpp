// Paying an invoice: the money spread over the invoice's orders by their
// shares, the surplus, the balance top-up part, the events of the orders and
// a failure that books nothing.
#include "../documents/InvoicesFixture.h"

#include "base/process/cuExceptions.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/tables/unTlmTableLocks.h"
#include "money/unInvoice.h"
#include "money/unInvoiceFormModel.h"
#include "money/unInvoiceUtils.h"
#include "money/unOrdersUtils.h"
#include "model/money/unClientBalanceSummary.h"
#include "orders/tables/unOrdersTable.h"

#include <gtest/gtest.h>

namespace
{

// Records every event fired.
class IpEventRecorder : public TTriggerProcessor
{
public:
    // Points at the fixture's list and does not own it. SetUp sets it right after registration,
    // since it has to be in place before the first event fires.
    QList<QPair<int, TID>> *Fired = nullptr;
    int Process(TTriggerEventProcessKind, TTriggerEvent *AEvent, const TID &,
                TTriggerEventParams &AParams) override
    {
        // The event id is stored together with its source record, so Count can ask for one event
        // of one order.
        Fired->append({AEvent->ID(), AParams.FSourceRecord});
        return 0;
    }
};

// Raises at the first data change of a table while alive.
class IpFailOnChange
{
public:
    // ATable is not owned and has to outlive this object, because the destructor unregisters the
    // listener from it.
    explicit IpFailOnChange(TTlmTable *ATable) : FTable(ATable)
    {
        FListener = TItfNotifyEvent::Make(
            this, 1, [this](TItfObject *, NativeInt ANotify, NativeInt AChanges, NativeInt) {
                // Only a change of the record count or of record data sets off the failure; the
                // table's other notifications pass through.
                constexpr int data = etcRecordCount | etcCurrentRecordData | etcData;
                if (FArmed && ANotify == TlmTableNotifyChanges && (AChanges & data)) {
                    // Disarmed before the throw, so data changes notified while the failed booking
                    // is being undone do not raise a second exception.
                    FArmed = false;
                    throw Exception(QStringLiteral("сбой записи"));
                }
            });
        FTable->RegisterListener(FListener);
    }
    // The listener's lambda captures this, so it has to leave the table before the object is gone.
    ~IpFailOnChange() { FTable->UnregisterListener(FListener); }

private:
    TTlmTable *FTable;
    TItfNotifyEvent FListener;
    bool FArmed = true;
};

struct InvoicePaymentFixture : ::testing::Test {
    InvoicesDataBase db;
    QList<QPair<int, TID>> fired;
    TID guest;

    void SetUp() override
    {
        RegisterInvoiceEvents();
        // From here on the list also takes any events raised by a test's own preparation; a test
        // that must see none but its payment's clears it first.
        RegisterTriggerProcessor<IpEventRecorder>()->Fired = &fired;
        guest = db.AddClient("Петров Пётр");
    }
    // Frees the recorder while the list it writes to still exists: gtest runs TearDown before it
    // destroys the fixture's members.
    void TearDown() override { FreeTriggerProcessors(); }

    // Sums are in whole rubles, and the stay runs three nights, 45721 to 45724. A prepayment is
    // written by a second edit in its own transaction, and only when positive, so by default the
    // field stays as AddOrder left it.
    TID Order(qint64 APrice, qint64 AReceived = 0, qint64 APrePrice = 0)
    {
        const TID id = db.AddOrder({{guest}, 45721, 45724, osLiving, APrice, AReceived});
        if (APrePrice > 0)
            db.InTransaction([&] {
                EditRecord(db.orders, id,
                           [&] { db.orders->PrePrice()->SetValue(TMoney::FromInt(APrePrice)); });
                return id;
            });
        return id;
    }
    // An empty AOrder leaves the line tied to no order, which is how the tests build top-up lines
    // and invoices whose lines name no order.
    TID Line(const TID &AInvoice, const TID &AOrder, double ASumm, int AKind = iikMain)
    {
        const TID id = db.AddItem(AInvoice, {"Проживание", ASumm, 1, AKind});
        if (!AOrder.isEmpty())
            db.InTransaction([&] {
                EditRecord(db.items, id, [&] { db.items->Orders()[0]->SetValue(AOrder); });
                return id;
            });
        return id;
    }
    // A negative AMoney is a refund. The ids come back in booking order, which the top-up test
    // relies on, and an exception from Payment passes straight to the caller.
    TIDs Pay(const TID &AInvoice, qint64 AMoney)
    {
        TMoneyTransaction t = TMoneyTransaction::Create();
        t.CashMode = cmBankTransfer;
        t.Money = TMoney::FromInt(AMoney);
        TIDs ids;
        TInvoiceUtils::Payment(AInvoice, t, ids);
        return ids;
    }
    // The money of each record, and the order it names.
    QList<QPair<qint64, TID>> Records(const TIDs &AIDs)
    {
        QList<QPair<qint64, TID>> result;
        TTableReadLock lock(db.cashbox);
        for (const TID &id : AIDs) {
            // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be
            // used in a function that returns a value.
            EXPECT_TRUE(db.cashbox->Locate(id));
            // Trunc drops the kopecks, so this comparison suits whole-ruble payments; the test
            // with 9 299,99 compares TMoney values instead.
            result.append({db.cashbox->Money()->Value().Trunc(), db.cashbox->Order()->Value()});
        }
        return result;
    }
    qint64 Received(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return db.orders->PriceReceived()->Value().Trunc();
    }
    qint64 InvoiceReceived(const TID &AInvoice)
    {
        TTableReadLock lock(db.invoices);
        EXPECT_TRUE(db.invoices->Locate(AInvoice));
        // An invoice that has received nothing may hold null here, and it is read as 0.
        return db.invoices->PriceReceived()->IsNull()
                   ? 0
                   : db.invoices->PriceReceived()->Value().Trunc();
    }
    // Counts exact pairs, so the same event fired for another order does not add to the result.
    int Count(int AEvent, const TID &AOrder) { return int(fired.count({AEvent, AOrder})); }
};

} // namespace

TEST_F(InvoicePaymentFixture, ExactAmountGivesEachOrderItsShare)
{
    const TID a = Order(1000), b = Order(500);
    const TID invoice = db.AddInvoice({"1", guest, {}, 1500, -1, {a, b}});
    Line(invoice, a, 1000);
    Line(invoice, b, 500);
    const TIDs ids = Pay(invoice, 1500);
    const auto records = Records(ids);
    ASSERT_EQ(records.size(), 2);
    // The order of the two records is left open: each expected pair has to occur, and with the
    // size fixed at 2 a sum of 2 means one of each.
    EXPECT_EQ(records.count({1000, a}) + records.count({500, b}), 2);
    EXPECT_EQ(Received(a), 1000);
    EXPECT_EQ(Received(b), 500);
    EXPECT_EQ(InvoiceReceived(invoice), 1500);
    {
        TTableReadLock lock(db.cashbox);
        ASSERT_TRUE(db.cashbox->Locate(ids[0]));
        // Every payment record has to lead back to the invoice and keep the cash mode of the
        // transaction; the first record stands for both.
        EXPECT_EQ(db.cashbox->Invoice()->Value(), invoice);
        EXPECT_EQ(db.cashbox->CashMode()->Value(), int(cmBankTransfer));
    }
    EXPECT_EQ(Count(TriggerOrderPriceReceivedChanged, a), 1);
    EXPECT_EQ(Count(TriggerOrderPaid, a), 1);
}

TEST_F(InvoicePaymentFixture, SurplusGoesToTheFirstOrderAndARefundTakesBackShares)
{
    const TID a = Order(1000), b = Order(500);
    const TID invoice = db.AddInvoice({"1", guest, {}, 1500, -1, {a, b}});
    Line(invoice, a, 1000);
    Line(invoice, b, 500);
    // The lines add up to 1 500, so 1 700 leaves a surplus of 200 once both shares are filled.
    const auto records = Records(Pay(invoice, 1700));
    qint64 first = 0, second = 0;
    // Added up per order, so it does not matter whether the surplus comes as a record of its own
    // or inside the order's share.
    for (const auto &[money, order] : records)
        (order == a ? first : second) += money;
    // The order first by key text takes the surplus.
    QString keyA, keyB;
    {
        // Which order counts as first depends on the keys the database gave out, not on the order
        // of creation, so the test reads the key texts and picks the expected split from them.
        TTableReadLock lock(db.orders);
        db.orders->Locate(a);
        keyA = db.orders->Key()->AsDisplayText();
        db.orders->Locate(b);
        keyB = db.orders->Key()->AsDisplayText();
    }
    if (keyA <= keyB) {
        // With a first, it gets 1 000 + 200 = 1 200 and b keeps 500; otherwise b gets 500 + 200 =
        // 700.
        EXPECT_EQ(first, 1200);
        EXPECT_EQ(second, 500);
    } else {
        EXPECT_EQ(first, 1000);
        EXPECT_EQ(second, 700);
    }
    const auto refund = Records(Pay(invoice, -1200));
    qint64 back = 0;
    for (const auto &record : refund) {
        // A refund may not pay anything into one order to balance another: no record is positive
        // and together they make exactly -1 200. How the sum is split between the orders is not
        // checked.
        EXPECT_LE(record.first, 0);
        back += record.first;
    }
    EXPECT_EQ(back, -1200);
}

TEST_F(InvoicePaymentFixture, WithoutOrderLinesTheFirstOrderPaysWithoutOrdersOneRecord)
{
    const TID a = Order(1000);
    const TID withOrder = db.AddInvoice({"1", guest, {}, 1000, -1, {a}});
    Line(withOrder, {}, 1000);
    // The only line names no order, so there are no shares to go by, and the whole 800 falls to
    // the order named by the invoice itself.
    const auto records = Records(Pay(withOrder, 800));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0], qMakePair(qint64(800), a));
    EXPECT_EQ(Received(a), 800);

    const TID bare = db.AddInvoice({"2", guest, {}, 300, -1, {}});
    Line(bare, {}, 300);
    const TIDs ids = Pay(bare, 300);
    const auto single = Records(ids);
    ASSERT_EQ(single.size(), 1);
    // With no order on the invoice either, one record holds the whole sum with an empty order,
    // tied to the money's purpose only through its invoice.
    EXPECT_EQ(single[0], qMakePair(qint64(300), TID()));
    TTableReadLock lock(db.cashbox);
    ASSERT_TRUE(db.cashbox->Locate(ids[0]));
    EXPECT_EQ(db.cashbox->Invoice()->Value(), bare);
}

TEST_F(InvoicePaymentFixture, TopUpPartGoesToTheClientTheRestToTheOrders)
{
    const TID a = Order(1000);
    const TID invoice = db.AddInvoice({"1", guest, {}, 1500, -1, {a}});
    Line(invoice, {}, 500, iikBalanceTopUp);
    Line(invoice, a, 1000);
    // The top-up line is filled first: 500 of the 1 200 goes to it and the remaining 700 to the
    // order, which stays 300 short of its 1 000.
    const TIDs ids = Pay(invoice, 1200);
    const auto records = Records(ids);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0], qMakePair(qint64(500), TID()));
    EXPECT_EQ(records[1], qMakePair(qint64(700), a));
    TTableReadLock lock(db.cashbox);
    ASSERT_TRUE(db.cashbox->Locate(ids[0]));
    // The top-up record names no order, so the client on it is what ties the money to the guest's
    // account.
    EXPECT_EQ(db.cashbox->Client()->Value(), guest);
}

TEST_F(InvoicePaymentFixture, PrepaymentEventFiresOnceWhenReached)
{
    const TID a = Order(3000, 0, 1000);
    const TID invoice = db.AddInvoice({"1", guest, {}, 3000, -1, {a}});
    Line(invoice, a, 3000);
    // Meets the prepayment of 1 000 exactly, so reaching the threshold is enough to fire the
    // event, while 1 000 of 3 000 does not yet make the order paid.
    Pay(invoice, 1000);
    EXPECT_EQ(Count(TriggerOrderPrePaid, a), 1);
    EXPECT_EQ(Count(TriggerOrderPaid, a), 0);
    Pay(invoice, 500);
    // The second payment brings the order to 1 500, but the threshold was already passed, so the
    // count stays at 1, while the received-changed event comes with each payment.
    EXPECT_EQ(Count(TriggerOrderPrePaid, a), 1);
    EXPECT_EQ(Count(TriggerOrderPriceReceivedChanged, a), 2);
}

// A failure in the middle of the booking takes everything back and fires
// no event.
TEST_F(InvoicePaymentFixture, AFailureMidPaymentChangesNothing)
{
    const TID a = Order(1000), b = Order(500);
    const TID invoice = db.AddInvoice({"1", guest, {}, 1500, -1, {a, b}});
    Line(invoice, a, 1000);
    Line(invoice, b, 500);
    const int records = db.cashbox->RecordCount();
    // Drops whatever the preparation fired, so the empty list at the end speaks of the failed
    // payment alone.
    fired.clear();
    {
        // Lives only in this block, so the listener is gone before the checks below read the
        // tables.
        IpFailOnChange fail(db.cashbox);
        EXPECT_THROW(Pay(invoice, 1500), Exception);
    }
    EXPECT_EQ(db.cashbox->RecordCount(), records);
    EXPECT_EQ(Received(a), 0);
    EXPECT_EQ(Received(b), 0);
    EXPECT_EQ(InvoiceReceived(invoice), 0);
    EXPECT_TRUE(fired.isEmpty());
}

// Paid from the client's personal account, an invoice with orders, one
// without and a part left over the orders' shares each lower the balance by
// exactly the sum paid: the money the account lost is the money the
// invoices' records received.
TEST_F(InvoicePaymentFixture, PayingFromTheBalanceLowersItByTheSumPaid)
{
    db.AddBalanceMove(guest, 5000);
    const TID a = Order(1000);
    const TID withOrder = db.AddInvoice({"1", guest, {}, 1000, -1, {a}});
    Line(withOrder, a, 1000);
    const TID bare = db.AddInvoice({"2", guest, {}, 700, -1, {}});
    Line(bare, {}, 700);
    const auto payFromBalance = [&](const TID &AInvoice, qint64 AMoney) {
        // What the invoices section does for the way "Баланс".
        TMoneyTransaction t = TMoneyTransaction::Create();
        t.CashMode = cmClientBalance;
        t.BalanceClient = guest;
        t.Money = TMoney::FromInt(AMoney);
        TIDs ids;
        TInvoiceUtils::Payment(AInvoice, t, ids, true);
    };
    payFromBalance(bare, 700);
    // The two payments make 700 + 1 200 = 1 900, the surplus of 200 included.
    payFromBalance(withOrder, 1200); // 200 over the order's share
    TMoney topUps, paid;
    {
        TTableReadLock lock(db.cashbox);
        db.cashbox->ForEachRead(
            [&] {
                const TMoney money = db.cashbox->Money()->Value();
                // Records naming an invoice are what was paid. Of the rest, those in the balance
                // mode are left out, because they are the account's side of the same payments and
                // would count the money twice.
                if (!db.cashbox->Invoice()->IsNull())
                    paid += money;
                else if (db.cashbox->CashMode()->Value() != cmClientBalance)
                    topUps += money;
            },
            feoNoSetWaitCursor);
    }
    EXPECT_EQ(paid, TMoney::FromInt(1900));
    TTableReadLock lock(db.clients);
    ASSERT_TRUE(db.clients->Locate(guest));
    EXPECT_EQ(db.clients->Balance()->Value(), topUps - paid);
    // The stored balance and the summary worked out from the cashbox have to agree: 5 000 - 1 900
    // = 3 100, with the opening move counted as a top-up.
    EXPECT_EQ(ClientBalanceSummary(db.cashbox, guest, {}).Final, topUps - paid);
}

// An invoice for what an order still owes, paid in part: the print, the
// invoices section (the record's "К оплате") and the dialog give the
// invoice's own payments against its own sum, whatever its order received
// before it.
TEST_F(InvoicePaymentFixture, AnInvoicesPaidAndToPayAreItsOwnEverywhere)
{
    // A ruble is 10 000 raw units, so 92 999 900 is 9 299,99. Order takes whole rubles only, so
    // the price is written by a separate edit.
    const TMoney price = TMoney::FromRaw(92999900); // 9 299,99
    const TID order = Order(0);
    db.InTransaction([&] {
        EditRecord(db.orders, order, [&] { db.orders->Price()->SetValue(price); });
        return order;
    });
    // 4 900 paid on the order before any invoice.
    TMoneyTransaction before = TMoneyTransaction::Create();
    before.Money = TMoney::FromInt(4900);
    db.InTransaction([&] {
        // The order's received sum and the cashbox record change in one transaction, so they
        // cannot part if either step fails.
        db.orders->IncreazePriceReceivedForOrderAndBindedOrders(order, before.Money);
        return db.cashbox->AddOrderPayment(before, order, {}, {});
    });
    const TMoney rest = price - before.Money; // 4 399,99
    const TID invoice = db.AddInvoice({"7", guest, {}, -1, -1, {order}});
    db.InTransaction([&] {
        EditRecord(db.invoices, invoice, [&] { db.invoices->Price()->SetValue(rest); });
        return invoice;
    });
    Line(invoice, order, rest.ToDouble());
    Pay(invoice, 1000);

    // What the records say: the invoice's sum, and what was booked on it.
    TMoney sum, booked;
    {
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        sum = db.invoices->Price()->Value();
        TTableReadLock cash(db.cashbox);
        db.cashbox->ForEachRead(
            [&] {
                // Filters by invoice, so the 4 900 booked on the order earlier stays out of the
                // sum.
                if (db.cashbox->Invoice()->Value() == invoice)
                    booked += db.cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    // The checks below compare against sum and booked, so both are first pinned to known amounts;
    // otherwise a wrong booking could agree with itself.
    ASSERT_EQ(sum, rest);
    ASSERT_EQ(booked, TMoney::FromInt(1000));
    const TMoney owed = sum - booked; // 3 399,99

    // The section's columns.
    {
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        // Mixing in the order's earlier money would give 5 900 here instead of 1 000.
        EXPECT_EQ(db.invoices->PriceReceived()->Value(), booked);
        EXPECT_EQ(db.invoices->PriceNeed()->Value(), owed);
    }
    // The print.
    TInvoice print;
    {
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        // Reads the table's current record, so the Locate and the lock have to come before it.
        print.FillByCurrentInvoice();
    }
    EXPECT_EQ(print.PrePrice(), booked);
    EXPECT_EQ(print.SummToPay(), owed);
    const TInvoicePrintTable plan =
        PlanInvoicePrintTable(print.Items(), print.PrePrice(), {}, QStringLiteral("RU"), QString());
    // Label and value are joined by one space, so a match needs both in the same total line; the
    // joined list is printed on failure.
    QStringList totals;
    for (const TInvoicePrintTotal &total : plan.Totals)
        totals << total.Label + u' ' + total.Value;
    EXPECT_TRUE(totals.contains("Оплачено " + InvoiceMoneyText(booked))) << totals.join(u'|').toStdString();
    EXPECT_TRUE(totals.contains("Всего к оплате " + InvoiceMoneyText(owed)))
        << totals.join(u'|').toStdString();
    // The dialog.
    TInvoiceFormModel model(false);
    model.Load(invoice);
    EXPECT_EQ(model.Price(), sum);
    EXPECT_EQ(model.PriceReceived(), booked);
}
