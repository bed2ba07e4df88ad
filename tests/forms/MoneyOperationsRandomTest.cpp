// Money operations in a random order: new orders with percent and fixed
// discounts, payments and refunds in the order dialog, one payment for
// several orders, invoices for what an order owes paid in part, splits of a
// stay and receipts of every line on the virtual register. After every step
// every stored and shown amount is whole kopecks, and every figure adds up
// to what the records give: a stay's price to its parts' lines, its paid sum
// to the cash box, an invoice's to its lines and payments, a spread to the
// payment, a client's card to the client's stays, the receipts of a stay to
// no more than it received.
#include "../money/InvoiceForOrder.h"
#include "../orders/MessageBoxRecorder.h"
#include "OrderRegisterFixture.h"

#include "base/process/cuExceptions.h"
#include "forms/orders/unOrderReceipt.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "money/unCashRegisterReceipt.h"
#include "money/unInvoice.h"
#include "money/unInvoiceUtils.h"
#include "money/unOrdersUtils.h"

#include <QHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace
{

// Raw counts hundredths of a kopeck, so a whole kopeck is a multiple of 100: 1333.33 is 13333300
// and passes, while a third of it, 4444433, leaves 33 and fails. Refunds work too, as a negative
// remainder is also not zero.
bool MorWhole(TMoney AValue)
{
    return AValue.Raw() % 100 == 0;
}

// Each operation picks its order and amounts at random, works through the same dialog model or
// money functions as the program, and counts itself in done only when it went through. Check then
// recomputes the totals from the records and compares them with the stored figures.
class MoneyOperationsRandom : public OrderRegisterTest
{
protected:
    TBookingInvoicesTable *invoices = nullptr;
    TInvoiceItemsTable *items = nullptr;
    TIDs rooms, clients;
    // Seeded again for every round of the test, so a failing sequence can be repeated from its
    // seed. Adding or removing one draw shifts all the steps after it.
    QRandomGenerator random;
    // Set shortly before an operation writes, so that failures name it. An operation that returns
    // early, or throws before that point, leaves the text of the step before.
    QString step;
    // How many steps of each kind did their work.
    QHash<QString, int> done;

    void SetUp() override
    {
        // The base SetUp has to come first: the casts and the calls on db below use what it
        // prepares.
        OrderRegisterTest::SetUp();
        invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
        items = static_cast<TInvoiceItemsTable *>(InvoiceItemsTable);
        // Day prices in kopecks, and one that a third of does not divide.
        const double prices[] = {1333.33, 2500, 3099.99, 1790.5, 999.99, 4100};
        for (int i = 0; i < 6; ++i) {
            rooms << db.AddRoom(QString::number(101 + i), 4);
            db.SetDayPrice(rooms.last(), prices[i]);
        }
        for (const char *name : {"Анна", "Борис", "Вера", "ООО Ветер"})
            clients << db.AddClient(QString::fromUtf8(name));
    }

    // Gives 0 to AMax - 1, so 1 + Below(6) is 1 to 6. AMax must be positive, because the cast to
    // unsigned turns a negative value into a huge one.
    int Below(int AMax) { return int(random.bounded(quint32(AMax))); }
    // A whole-kopeck amount from 0,01 to AMax.
    TMoney Kopecks(TMoney AMax)
    {
        // For 5,00 the raw value 50000 gives 500 kopecks, and the result is between 1 and 500 of
        // them. An AMax below one kopeck gives zero, so callers check for a positive sum first or
        // pass a fallback.
        const qint64 kopecks = AMax.Raw() / 100;
        return kopecks <= 0 ? TMoney() : TMoney::FromRaw(100 * (1 + qint64(random.bounded(quint64(kopecks)))));
    }

    // The parts of every stay, by the least identifier of the stay.
    QHash<TID, TIDs> Stays()
    {
        QHash<TID, TIDs> stays;
        TTableReadLock lock(db.orders);
        for (const TID &id : db.orders->CollectAll()) {
            db.orders->Locate(id);
            const TIDs parts = db.orders->GetCurrentAndBindedOrders();
            // Every part of a stay reports the same group, so parts 5, 6 and 9 all write the same
            // entry under 5. The stay is therefore counted once, however often it was split.
            stays[*std::min_element(parts.cbegin(), parts.cend())] = parts;
        }
        return stays;
    }
    TIDs AllOrders()
    {
        TTableReadLock lock(db.orders);
        return db.orders->CollectAll();
    }
    // The field is chosen by a pointer to its getter, so one function reads the price, the
    // received sum and the debt. An empty field counts as zero.
    TMoney OrderMoney(const TID &AOrder, TTlmCurrencyField *(TOrdersTable::*AField)() const)
    {
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return MoneyOrZero((db.orders->*AField)());
    }

    // Everything after a step.
    void Check()
    {
        SCOPED_TRACE(step.toStdString());
        // The cash box.
        QHash<TID, TMoney> paidByOrder, paidByInvoice;
        {
            // The block ends the lock before the next table is read. The same is done for each
            // table below.
            TTableReadLock lock(db.cashbox);
            db.cashbox->ForEachRead(
                [&] {
                    const TMoney money = MoneyOrZero(db.cashbox->Money());
                    EXPECT_TRUE(MorWhole(money)) << money.ToString().toStdString();
                    // Refunds are negative records, so the sums are net. A payment that names both
                    // an order and an invoice counts in both maps, because each is compared with a
                    // different stored figure.
                    paidByOrder[db.cashbox->Order()->Value()] += money;
                    if (!db.cashbox->Invoice()->IsNull())
                        paidByInvoice[db.cashbox->Invoice()->Value()] += money;
                },
                feoNoSetWaitCursor);
        }
        // The lines of each order.
        QHash<TID, TMoney> linesByOrder;
        {
            TTableReadLock lock(db.living);
            db.living->ForEachRead(
                [&] {
                    const TNullableMoney summ = db.living->CurrentSumm();
                    EXPECT_TRUE(MorWhole(summ.Value)) << summ.Value.ToString().toStdString();
                    linesByOrder[db.living->OrderID()->Value()] += summ.Value;
                },
                feoNoSetWaitCursor);
        }
        // Each stay: one price on every part, the sum of its parts' lines;
        // one paid sum, what the cash box took for its parts; its receipts
        // no more than that.
        QHash<TID, TMoney> priceByClient, paidByClient;
        const QHash<TID, TIDs> stays = Stays();
        for (auto it = stays.cbegin(); it != stays.cend(); ++it) {
            TMoney lines, paid;
            for (const TID &part : it.value()) {
                // An order without lines or payments gives zero here, and value() does not add an
                // entry for it.
                lines += linesByOrder.value(part);
                paid += paidByOrder.value(part);
            }
            const TMoney price = OrderMoney(it.key(), &TOrdersTable::Price);
            const TMoney received = OrderMoney(it.key(), &TOrdersTable::PriceReceived);
            EXPECT_TRUE(MorWhole(price) && MorWhole(received))
                << price.ToString().toStdString() << " " << received.ToString().toStdString();
            EXPECT_GE(price, TMoney());
            for (const TID &part : it.value()) {
                // Each part stores the figures of the whole stay, not its share: a stay of 6000 in
                // two parts shows 6000 on both. Adding up orders instead of stays would count it
                // twice.
                EXPECT_EQ(OrderMoney(part, &TOrdersTable::Price), price);
                EXPECT_EQ(OrderMoney(part, &TOrdersTable::PriceReceived), received);
                // The debt is not cut at zero. A stay of 1000 that received 1200 must show -200,
                // which happens because Pay may pay more than is owed.
                EXPECT_EQ(OrderMoney(part, &TOrdersTable::PriceNeed), price - received);
            }
            EXPECT_EQ(price, lines) << "the stay's price is its lines' sum";
            EXPECT_EQ(received, paid) << "the stay received what the cash box took";
            TIDs stayClients;
            {
                TTableReadLock lock(db.orders);
                db.orders->Locate(it.key());
                stayClients = db.orders->Clients()->Value();
            }
            // The whole stay belongs to its first client, and any others on it get nothing on
            // their cards. A stay without clients is on no card.
            if (!stayClients.isEmpty()) {
                priceByClient[stayClients.first()] += price;
                paidByClient[stayClients.first()] += received;
            }
        }
        // The client's card.
        for (const TID &client : clients) {
            TTableReadLock lock(db.clients);
            // A failed ASSERT leaves only this function; the loop in the test stops through
            // HasFatalFailure.
            ASSERT_TRUE(db.clients->Locate(client));
            EXPECT_EQ(MoneyOrZero(db.clients->OrdersPrice()), priceByClient.value(client));
            EXPECT_EQ(MoneyOrZero(db.clients->OrdersPriceReceived()), paidByClient.value(client));
        }
        // The invoices: their sums, their lines, what was paid on them, and
        // their print.
        for (const TID &invoice : [&] {
                 // The identifiers are collected under a lock that ends with the lambda, so the
                 // loop body does not run under it and takes its own locks.
                 TTableReadLock lock(invoices);
                 return invoices->CollectAll();
             }()) {
            TMoney lines;
            {
                TTableReadLock lock(items);
                for (const TID &item : items->ItemsOfInvoice(invoice)) {
                    items->Locate(item);
                    const TMoney summ = MoneyOrZero(items->Summ());
                    EXPECT_TRUE(MorWhole(summ));
                    lines += summ;
                }
            }
            TInvoice print;
            TMoney sum, received;
            {
                TTableReadLock lock(invoices);
                ASSERT_TRUE(invoices->Locate(invoice));
                sum = MoneyOrZero(invoices->Price());
                received = MoneyOrZero(invoices->PriceReceived());
                EXPECT_EQ(MoneyOrZero(invoices->PriceNeed()), sum - received);
                // Reads the invoice located above, so it has to stay inside this lock.
                print.FillByCurrentInvoice();
            }
            EXPECT_EQ(sum, lines);
            EXPECT_EQ(received, paidByInvoice.value(invoice));
            // The print never shows more prepaid than the lines come to. With lines of 1000, a
            // received 400 prints 400 and leaves 600 to pay, while a received 1200 would print
            // 1000 and leave 0.
            EXPECT_EQ(print.PrePrice(), std::min(received, lines));
            EXPECT_EQ(print.SummToPay(), lines - std::min(received, lines));
            EXPECT_TRUE(MorWhole(print.SummToPay()));
        }
        // The receipts.
        {
            TTableReadLock lock(receipts);
            receipts->ForEachRead(
                [&] {
                    // Only whole kopecks are checked here. That receipts stay within the received
                    // sum is checked in Receipt, right after one is made, since a later refund may
                    // lawfully break it.
                    EXPECT_TRUE(MorWhole(MoneyOrZero(receipts->MoneyIn())));
                    EXPECT_TRUE(MorWhole(MoneyOrZero(receipts->MoneyOut())));
                },
                feoNoSetWaitCursor);
        }
    }

    // The order dialog on a stored order: what it shows.
    void CheckShown(const TID &AOrder)
    {
        // Opens a new dialog instead of using the one that saved, so the figures compared come
        // from loading the order and not from what the saving dialog still held.
        OrderFormDialog d(db);
        d.OpenStored(AOrder);
        EXPECT_TRUE(MorWhole(d.M.Price) && MorWhole(d.M.Paid()) && MorWhole(d.M.PriceNeed()))
            << step.toStdString();
        EXPECT_EQ(d.M.Price, OrderMoney(AOrder, &TOrdersTable::Price)) << step.toStdString();
        EXPECT_EQ(d.M.Paid(), OrderMoney(AOrder, &TOrdersTable::PriceReceived)) << step.toStdString();
    }

    // ---- the operations

    void NewOrder()
    {
        const TDateTime from = OrderFormToday + Below(30);
        // One to six nights, starting from today to 29 days ahead.
        const int nights = 1 + Below(6);
        OrderFormDialog d(db);
        d.OpenNew({rooms[Below(int(rooms.size()))]}, from, from + nights);
        d.AddClient(clients[Below(int(clients.size()))]);
        // One order in three gets 5 to 25 percent. The fixed discount below is drawn separately,
        // so an order can have both.
        if (Below(3) == 0)
            d.M.ApplyPercentDiscount(5 + Below(21), false, Below(2) == 0);
        // The amount is drawn from the price left after the percent discount and is at most that
        // price, so the order can become free but not negative.
        if (Below(4) == 0 && d.M.Price > TMoney())
            d.M.ApplyFixedDiscount(Kopecks(d.M.Price));
        step = QStringLiteral("new order of %1 nights for %2").arg(nights).arg(d.M.Price.ToString());
        d.Save();
        ++done["order"];
        CheckShown(d.M.OrderID);
    }
    void Pay(bool ARefund)
    {
        // The list is never empty, because the test makes three orders before its first random
        // step.
        const TIDs orders = AllOrders();
        const TID order = orders[Below(int(orders.size()))];
        OrderFormDialog d(db);
        d.OpenStored(order);
        TMoneyTransaction t = d.M.NewPayment();
        t.CashMode = Below(2) == 0 ? cmCash : cmCard;
        if (ARefund) {
            // Without money received there is nothing to give back, and Kopecks would return zero.
            if (d.M.Paid() <= TMoney())
                return;
            t.Money = -Kopecks(d.M.Paid());
        } else {
            const TMoney need = d.M.PriceNeed();
            // May exceed the debt by up to 300: with 1000 owed the payment is 0,01 to 1300. When
            // nothing is owed, up to 500 is paid on top, so overpaid stays occur as well.
            t.Money = Kopecks(need > TMoney() ? need + TMoney::FromInt(300) : TMoney::FromInt(500));
        }
        step = QStringLiteral("payment of %1").arg(t.Money.ToString());
        d.M.AddPayment(t);
        d.Save();
        ++done[ARefund ? "refund" : "payment"];
        CheckShown(order);
    }
    void BatchPay()
    {
        TIDs orders = AllOrders();
        TIDs chosen;
        // takeAt removes each pick, so the chosen orders are distinct, and fewer than three are
        // taken when there are not enough.
        for (int i = 0; i < 3 && !orders.isEmpty(); ++i)
            chosen << orders.takeAt(Below(int(orders.size())));
        TMultiPayPlan plan = MultiPayPrepare(chosen);
        if (plan.Orders.isEmpty())
            return;
        const TMoney money = Kopecks(plan.Offered > TMoney() ? plan.Offered : TMoney::FromInt(1000));
        step = QStringLiteral("one payment of %1 for %2 orders").arg(money.ToString()).arg(plan.Orders.size());
        // Writes each order's share into the plan itself, and the same plan is booked below. The
        // shares are therefore checked before anything is written to the cash box.
        MultiPaySpread(plan.Orders, money);
        TMoney shares;
        for (const TMultiPayOrder &order : plan.Orders) {
            EXPECT_TRUE(MorWhole(order.Pay)) << order.Pay.ToString().toStdString();
            shares += order.Pay;
        }
        EXPECT_EQ(shares, money) << "the shares add up to the payment";
        TMoneyTransaction t = TMoneyTransaction::Create();
        t.Money = money;
        MultiPayBook(plan, t);
        ++done["batch"];
    }
    void Invoice()
    {
        const TIDs orders = AllOrders();
        const TID order = orders[Below(int(orders.size()))];
        const TMoney need = OrderMoney(order, &TOrdersTable::PriceNeed);
        if (need <= TMoney())
            return;
        TID client;
        {
            TTableReadLock lock(db.orders);
            db.orders->Locate(order);
            // value(0) gives an empty identifier for an order without clients, where first() would
            // not be allowed.
            client = db.orders->Clients()->Value().value(0);
        }
        step = QStringLiteral("invoice for the %1 owed").arg(need.ToString());
        TID invoice;
        db.InTransaction([&] {
            invoice = AddInvoiceForOrder(QString::number(invoices->RecordCount() + 1), order, client, need);
        });
        TMoneyTransaction t = TMoneyTransaction::Create();
        t.CashMode = cmBankTransfer;
        // At most the debt, so the invoice is paid in part or exactly in full. The payment comes
        // after the transaction that added the invoice has ended.
        t.Money = Kopecks(need);
        TIDs added;
        TInvoiceUtils::Payment(invoice, t, added);
        ++done["invoice"];
    }
    void Split()
    {
        const TIDs orders = AllOrders();
        const TID order = orders[Below(int(orders.size()))];
        OrderFormDialog d(db);
        d.OpenStored(order);
        const int nights = int(d.M.DateTo - d.M.DateFrom);
        // A stay of one night has no point inside it to split at.
        if (nights < 2)
            return;
        // For 4 nights this gives the end of night 1, 2 or 3, so both parts keep at least one
        // night.
        const TDateTime at = d.M.DateFrom + 1 + Below(nights - 1);
        step = QStringLiteral("split at night %1 of %2").arg(int(at - d.M.DateFrom)).arg(nights);
        TID part;
        db.InTransaction([&] { part = d.M.Resettle(db.orders, at, {rooms[Below(int(rooms.size()))]}); });
        ++done["split"];
        // Opens the new part, which must show the figures of the whole stay.
        CheckShown(part);
    }
    void Receipt()
    {
        const TIDs orders = AllOrders();
        const TID order = orders[Below(int(orders.size()))];
        step = QStringLiteral("receipt of every line");
        OrderFormDialog d(db);
        d.OpenStored(order);
        errors.clear();
        // No receipt came out, so the step is not counted and there is nothing to compare.
        if (!OrderPrintCashRegisterCheck(d.M))
            return;
        ++done["receipt"];
        // The receipts of the stay, this one with them, took no more than it
        // received (a refund afterwards may leave them above it).
        const TMoney taken = CashRegisterReceiptsOfOrders(d.M.GetBindedOrdersWith(order));
        EXPECT_LE(taken, OrderMoney(order, &TOrdersTable::PriceReceived)) << step.toStdString();
    }
};

} // namespace

TEST_F(MoneyOperationsRandom, EveryAmountIsWholeKopecksAndAddsUpAfterEveryStep)
{
    MessageBoxRecorder yes;
    // SetUp runs once for the whole test, so the five rounds share one database. Later seeds work
    // on the orders, payments and splits left by the earlier ones.
    for (quint32 seed : {20250610u, 7u, 123457u, 99u, 31337u}) {
        SCOPED_TRACE(seed);
        random.seed(seed);
        for (int i = 0; i < 3; ++i)
            NewOrder();
        Check();
        // Up to 120 steps for each seed, 600 in all. A failed EXPECT lets the run go on, a fatal
        // failure ends it.
        for (int i = 0; i < 120 && !HasFatalFailure(); ++i) {
            try {
                // Of ten equal draws, new orders, payments and receipts take two each (8 and 9
                // fall to the default), and refunds, batch payments, invoices and splits one each.
                switch (Below(10)) {
                case 0:
                case 1:
                    NewOrder();
                    break;
                case 2:
                case 3:
                    Pay(false);
                    break;
                case 4:
                    Pay(true);
                    break;
                case 5:
                    BatchPay();
                    break;
                case 6:
                    Invoice();
                    break;
                case 7:
                    Split();
                    break;
                default:
                    Receipt();
                    break;
                }
            } catch (const Exception &E) {
                // Refused as the dialog refuses it: nothing was written.
                EXPECT_TRUE(E.Message().contains(QStringLiteral("отрицательной")) ||
                            E.Message().contains(QStringLiteral("больше стоимости")))
                    << step.toStdString() << ": " << E.Message().toStdString();
            }
            // Runs after a refused step too, so a refusal that had written part of its records
            // would show up as sums that no longer agree.
            Check();
        }
    }
    // Every kind of step did its work, some of them several times.
    for (const char *kind : {"order", "payment", "refund", "batch", "invoice", "split", "receipt"})
        EXPECT_GE(done.value(QString::fromLatin1(kind)), 3) << kind;
}
