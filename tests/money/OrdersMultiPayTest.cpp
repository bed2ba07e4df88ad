// One payment for several orders: what is offered, the day-by-day spread,
// refunds, skipped continuations and the booking.
#include "../documents/InvoicesFixture.h"

#include "engine/tables/unTlmTableLocks.h"
#include "money/unOrdersUtils.h"
#include "orders/tables/unOrdersTable.h"

#include <gtest/gtest.h>

namespace
{

TMultiPayOrder MpOrder(qint64 ANeed, qint64 ADayPrice, TDateTime AFrom, qint64 AReceived = 0)
{
    TMultiPayOrder order;
    order.Need = TMoney::FromInt(ANeed);
    order.DayPrice = TMoney::FromInt(ADayPrice);
    order.Received = TMoney::FromInt(AReceived);
    // Worked out last, because it depends on the day price and the received sum set above.
    order.UnpaidFrom = MultiPayUnpaidFrom(AFrom, order.DayPrice, order.Received);
    return order;
}

QList<qint64> MpPays(const QList<TMultiPayOrder> &AOrders)
{
    QList<qint64> pays;
    for (const TMultiPayOrder &order : AOrders)
        pays << order.Pay.Trunc();
    return pays;
}

} // namespace

// In the first case day one gives the first order 1 000; on day two both are due, the first takes
// 1 000 and the second the last 500, which makes 2 000 and 500.
TEST(OrdersMultiPay, SpreadsDayByDayFromTheEarliestUnpaidDay)
{
    const TDateTime first = 45717; // the 1st of a month
    // With 1 500 for needs of 1 000 and 300, the order without a day price gets its 300 after the
    // daily shares, and the surplus of 200 goes to the first: 1 200 and 300. With a day price of
    // -100 the order waits in the same way: the other takes its full 400 and 200 is left. A refund
    // of 1 200 empties the last order's 500, then takes 700 from the one before.
    struct Case {
        const char *Name;
        QList<TMultiPayOrder> Orders;
        qint64 Money;
        QList<qint64> Pays;
    } cases[] = {
        {"the tie goes to the earlier in the list",
         {MpOrder(3000, 1000, first), MpOrder(2000, 500, first + 1), MpOrder(0, 800, first)},
         2500,
         {2000, 500, 0}},
        {"more than all needs: the rest to the first",
         {MpOrder(1000, 1000, first), MpOrder(500, 500, first)},
         2000,
         {1500, 500}},
        {"paid days move the first unpaid day",
         {MpOrder(2000, 1000, first, 2000), MpOrder(1000, 1000, first + 1)},
         1000,
         {0, 1000}},
        {"an order owing without a day price gets its share before the surplus",
         {MpOrder(1000, 1000, first), MpOrder(300, 0, first)},
         1500,
         {1200, 300}},
        {"a negative day price counts as none",
         {MpOrder(1000, -100, first), MpOrder(400, 100, first)},
         600,
         {200, 400}},
        {"a refund comes from the last order that received",
         {MpOrder(0, 1000, first, 1000), MpOrder(0, 1000, first, 2000)},
         -1500,
         {0, -1500}},
        {"a refund larger than the last takes the rest from the one before",
         {MpOrder(0, 1000, first, 1000), MpOrder(0, 1000, first, 500)},
         -1200,
         {-700, -500}},
    };
    // Taken by non-const reference, since the spread writes each share into the order's Pay.
    for (Case &c : cases) {
        MultiPaySpread(c.Orders, TMoney::FromInt(c.Money));
        EXPECT_EQ(MpPays(c.Orders), c.Pays) << c.Name;
    }
}

// A day price in fractions of a kopeck (9 299,99 over three nights): the
// shares are booked, so each is whole kopecks and they add up to the
// payment.
TEST(OrdersMultiPay, SharesAreWholeKopecksThatAddUpToThePayment)
{
    const TDateTime first = 45717;
    QList<TMultiPayOrder> orders{MpOrder(0, 0, first), MpOrder(1000, 1000, first + 1)};
    orders[0].Need = TMoney::FromRaw(92999900);
    // A third of 9 299,99 is 3 099,9967. Each day's share is rounded to 3 100,00, so two days make
    // 6 200 and leave 300 for the other order; rounding only the two-day total, 6 199,9934, would
    // give 6 199,99.
    orders[0].DayPrice = TMoney::FromRaw(30999967);
    MultiPaySpread(orders, TMoney::FromInt(6500));
    TMoney sum;
    for (const TMultiPayOrder &order : orders) {
        // A kopeck is 100 raw units, so any remainder would be a fraction of a kopeck.
        EXPECT_EQ(order.Pay.Raw() % 100, 0) << order.Pay.ToString().toStdString();
        sum += order.Pay;
    }
    EXPECT_EQ(sum, TMoney::FromInt(6500));
    EXPECT_EQ(orders[0].Pay, TMoney::FromInt(6200));
    EXPECT_EQ(orders[1].Pay, TMoney::FromInt(300));
    // A refund takes back whole kopecks too.
    MultiPaySpread(orders, TMoney::FromRaw(-1234500));
    sum = TMoney();
    for (const TMultiPayOrder &order : orders) {
        EXPECT_EQ(order.Pay.Raw() % 100, 0) << order.Pay.ToString().toStdString();
        sum += order.Pay;
    }
    // The orders keep the Pay of the first spread, and the refund of 123,45 is taken from it, so
    // the total is 6 376,55 and not just the refund.
    EXPECT_EQ(sum, TMoney::FromInt(6500) + TMoney::FromRaw(-1234500));
}

TEST(OrdersMultiPay, FirstUnpaidDayRoundsHalvesToEven)
{
    const TDateTime from = 45717.6; // the time is dropped
    // 2 500 at 1 000 a day is 2,5 days and becomes 2, while 3,5 becomes 4. Both halves are needed:
    // cutting off would give 2 and 3, rounding up 3 and 4.
    EXPECT_EQ(MultiPayUnpaidFrom(from, TMoney::FromInt(1000), TMoney::FromInt(2500)), 45717 + 2);
    EXPECT_EQ(MultiPayUnpaidFrom(from, TMoney::FromInt(1000), TMoney::FromInt(3500)), 45717 + 4);
    // Without a day price nothing can be divided, so the date stays at the start whatever was
    // received.
    EXPECT_EQ(MultiPayUnpaidFrom(from, TMoney(), TMoney::FromInt(3500)), 45717);
}

TEST(OrdersMultiPay, PreparesSkipsUnselectedContinuationsAndBooksEveryOrder)
{
    InvoicesDataBase db;
    const TID ann = db.AddClient("Анна"), bob = db.AddClient("Борис");
    // Bob is the only guest on both a and b, so he alone is expected among the plan's clients.
    const TID a = db.AddOrder({{ann, bob}, 45717, 45720, osLiving, 3000, 0});
    const TID b = db.AddOrder({{bob}, 45718, 45722, osLiving, 2000, 0});
    const TID tail = db.AddOrder({{bob}, 45722, 45725, osLiving, 900, 0});
    // c continues into tail, which is not selected: c is skipped.
    const TID c = db.AddOrder({{bob}, 45719, 45722, osLiving, 900, 0, {}, tail});
    const TMultiPayPlan plan = MultiPayPrepare({a, b, c});
    EXPECT_EQ(plan.Skipped, TIDs({c}));
    EXPECT_EQ(plan.Clients, TIDs({bob}));
    ASSERT_EQ(plan.Orders.size(), 2);
    // 3 000 + 2 000; the 900 of the skipped order is not offered.
    EXPECT_EQ(plan.Offered, TMoney::FromInt(5000));

    // A copy, because the spread fills in Pay and the prepared plan is const.
    TMultiPayPlan paying = plan;
    MultiPaySpread(paying.Orders, TMoney::FromInt(2500));
    TMoneyTransaction t = TMoneyTransaction::Create();
    // Has to equal the sum just spread, since the shares are what is booked on the orders.
    t.Money = TMoney::FromInt(2500);
    const TIDs records = MultiPayBook(paying, t);
    ASSERT_EQ(records.size(), 2);
    TTableReadLock lock(db.orders);
    qint64 received = 0;
    for (const TID &order : {a, b}) {
        ASSERT_TRUE(db.orders->Locate(order));
        received += db.orders->PriceReceived()->Value().Trunc();
    }
    // Only the total is checked here; the split between orders is covered by the spread tests.
    EXPECT_EQ(received, 2500);
    ASSERT_TRUE(db.orders->Locate(c));
    // Null and zero both mean that the skipped order received nothing.
    EXPECT_TRUE(db.orders->PriceReceived()->IsNull() ||
                db.orders->PriceReceived()->Value() == TMoney());
}

TEST(OrdersMultiPay, ThePersonalAccountTakeOutComesFirst)
{
    InvoicesDataBase db;
    const TID ann = db.AddClient("Анна");
    const TID a = db.AddOrder({{ann}, 45717, 45720, osLiving, 1000, 0});
    // Owes nothing, so its share of the payment is zero.
    const TID b = db.AddOrder({{ann}, 45718, 45722, osLiving, 0, 0});
    TMultiPayPlan plan = MultiPayPrepare({a, b});
    MultiPaySpread(plan.Orders, TMoney::FromInt(1000));
    TMoneyTransaction t = TMoneyTransaction::Create();
    t.CashMode = cmClientBalance;
    t.BalanceClient = ann;
    t.Money = TMoney::FromInt(1000);
    const TIDs records = MultiPayBook(plan, t);
    // One take-out from the account, then one record for each order of the plan, in its order.
    ASSERT_EQ(records.size(), 3);
    TTableReadLock lock(db.cashbox);
    ASSERT_TRUE(db.cashbox->Locate(records[0]));
    // The take-out is negative and names no order; it balances the shares booked after it.
    EXPECT_EQ(db.cashbox->Money()->Value(), TMoney::FromInt(-1000));
    EXPECT_TRUE(db.cashbox->Order()->IsNull());
    ASSERT_TRUE(db.cashbox->Locate(records[2]));
    // An order with a zero share still gets its record, which is why three are expected and not
    // two.
    EXPECT_EQ(db.cashbox->Money()->Value(), TMoney());
    EXPECT_EQ(db.cashbox->Order()->Value(), b);
}
