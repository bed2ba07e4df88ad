// What the report tables share: the rounding of money and counts, the tests
// of orders, and the two order-based bases (one row per order; totals of
// orders by a key).
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <gtest/gtest.h>

namespace
{

// The cases cover exact halves of both signs, ordinary rounding and a zero divisor.
TEST(ReportRounding, HalvesGoToEven)
{
    // Raw amounts are divided directly: 5 / 2 = 2.5 goes down to the even 2, while 7 / 2 = 3.5
    // goes up to the even 4, and the negative cases mirror them. 20 / 3 = 6.67 is no half and goes
    // to the nearest, 7. With a divisor of 0 the amount comes back unchanged.
    struct Case {
        qint64 Raw;
        qint64 Divisor;
        qint64 Expected;
    } cases[] = {{5, 2, 2},   {7, 2, 4},    {-5, 2, -2}, {-7, 2, -4},
                 {10, 3, 3},  {20, 3, 7},   {1, 0, 1},   {10000000, 3, 3333333}};
    for (const Case &c : cases)
        EXPECT_EQ(ReportMoneyDiv(TMoney::FromRaw(c.Raw), c.Divisor).Raw(), c.Expected)
            << c.Raw << '/' << c.Divisor;
    EXPECT_EQ(ReportMoneyMulDiv(TMoney::FromInt(150), 2, 5), TMoney::FromInt(60));
    // A negative divisor follows the same rule: 5 * 1 / -2 = -2.5 goes to the even -2.
    EXPECT_EQ(ReportMoneyMulDiv(TMoney::FromRaw(5), 1, -2).Raw(), -2);
    // A zero divisor gives zero money here, whereas ReportMoneyDiv returns its amount unchanged.
    EXPECT_EQ(ReportMoneyMulDiv(TMoney::FromInt(1), 1, 0), TMoney());
    // Plain counts round the same way: 2.5 gives 2, 3.5 gives 4 and 0.33 gives 0.
    EXPECT_EQ(ReportRoundDiv(250, 100), 2);
    EXPECT_EQ(ReportRoundDiv(350, 100), 4);
    EXPECT_EQ(ReportRoundDiv(1, 3), 0);
}

class ReportTablesTest : public ::testing::Test
{
protected:
    // Each test gets a fresh database. It must be declared before room, whose initializer already
    // writes to it.
    ReportsDataBase db;
    TID room = db.AddRoom({QStringLiteral("101")});
};

TEST_F(ReportTablesTest, OrdersAreCountedByStateBookingsAndParts)
{
    // Part makes the order a part of another one. WithBookings admits the reserved and unprocessed
    // states, WithParts admits parts; neither flag brings in repairs, cancelled or temporary
    // orders.
    struct Case {
        int State;
        bool Part;
        bool WithBookings;
        bool WithParts;
        bool Counted;
    } cases[] = {
        {osLiving, false, false, false, true},    {osDeparted, false, false, false, true},
        {osReserved, false, false, false, false}, {osReserved, false, true, false, true},
        {osUnprocessed, false, true, false, true}, {osRepair, false, true, true, false},
        {osCancelled, false, true, true, false},  {osTemporary, false, true, true, false},
        {osLiving, true, true, false, false},     {osLiving, true, true, true, true},
    };
    // The order that the parts refer to has to exist before the loop; its stay ends before today,
    // so it does not overlap theirs.
    const TID first = db.AddOrder({{room}, ChessToday - 5, ChessToday - 3});
    for (const Case &c : cases) {
        const TID order =
            db.AddOrder({{room}, ChessToday, ChessToday + 1, c.State, {}, 0, 0, {}, 1, c.Part ? first : TID()});
        // The lock ends with the iteration, before the next AddOrder writes to the same table.
        TTableReadLock lock(db.orders);
        ASSERT_TRUE(db.orders->Locate(order));
        EXPECT_EQ(IsOrderCounted(db.orders, c.WithBookings, c.WithParts), c.Counted)
            << c.State << c.Part << c.WithBookings << c.WithParts;
    }
}

TEST_F(ReportTablesTest, AnOrderPeriodEndsADayLaterWithoutAnotherEnd)
{
    // A stay that starts and ends on the same date still takes one day, so its finish moves to
    // tomorrow.
    const TID sameDay = db.AddOrder({{room}, ChessToday, ChessToday});
    const TID twoDays = db.AddOrder({{room}, ChessToday, ChessToday + 2});
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(sameDay));
    EXPECT_EQ(GetOrderPeriod(db.orders).Finish, ChessToday + 1);
    ASSERT_TRUE(db.orders->Locate(twoDays));
    const TDateTimePeriod period = GetOrderPeriod(db.orders);
    EXPECT_EQ(period.Finish, ChessToday + 2);
    // The finish is the first day after the stay: today to today + 2 counts as 2 days.
    EXPECT_EQ(OrderPeriodDays(period), 2);
    EXPECT_TRUE(OrderIntersects(period, {ChessToday + 1, ChessToday + 1}));
    // The stay no longer covers its finish day, so a range that starts on today + 2 misses it. The
    // last day of the asked range does count, which is why the range ending today meets the stay
    // below.
    EXPECT_FALSE(OrderIntersects(period, {ChessToday + 2, ChessToday + 5}));
    EXPECT_TRUE(OrderIntersects(period, {ChessToday - 3, ChessToday}));
    // An empty range sets no bounds and meets the order.
    EXPECT_TRUE(OrderIntersects(period, {}));
}

// One row per order, as a section of orders would derive it.
class OrdersRowsStandIn : public TCustomOrdersReportTable
{
};

TEST_F(ReportTablesTest, OneRowPerOrderOfTheCreationAndExecutionPeriods)
{
    const TID now = db.AddOrder({{room}, ChessToday, ChessToday + 3, osLiving, {}, 500, 200});
    const TID old = db.AddOrder({{room}, ChessToday + 10, ChessToday + 12, osReserved, {}, 300, 300});
    // The creation moment is moved 40 days back so that a creation period around today tells the
    // two orders apart.
    db.SetCreated(old, ChessToday - 40);
    // A zero bound is open: {today + 11, 0} reaches the stay of days 10 to 12, and {0, today} the
    // one that starts today. When both periods are given an order must meet both: in the last case
    // the creation period leaves now, whose stay ends on today + 3, before today + 5, so no row
    // remains.
    struct Case {
        TDatePeriod Created;
        TDatePeriod Executed;
        TIDs Rows;
    } cases[] = {
        {{}, {}, {now, old}},
        {{ChessToday - 1, ChessToday + 1}, {}, {now}},
        {{}, {ChessToday + 11, 0}, {old}},
        {{}, {0, ChessToday}, {now}},
        {{ChessToday - 1, ChessToday + 1}, {ChessToday + 5, ChessToday + 6}, {}},
    };
    for (const Case &c : cases) {
        OrdersRowsStandIn table;
        table.CreateIndependentEx(nullptr, etoNoCancel);
        // The periods are set after the table is created and before Build, which reads them.
        table.FOnCreatePeriod = c.Created;
        table.FOnExecutePeriod = c.Executed;
        table.Build();
        TTableReadLock lock(&table);
        EXPECT_EQ(table.CollectAll(), c.Rows);
    }
    OrdersRowsStandIn table;
    table.CreateIndependentEx(nullptr, etoNoCancel);
    table.Build();
    TTableReadLock lock(&table);
    // The rows carry the IDs of their orders, so a row is found by the order's ID.
    ASSERT_TRUE(table.Locate(now));
    // What is left to pay is the price less the received money: 500 - 200 = 300.
    EXPECT_EQ(table.PriceNeed()->Value(), TMoney::FromInt(300));
    EXPECT_EQ(table.OrderState()->Value(), int(osLiving));
    EXPECT_EQ(table.CurrentImageIndex(), TOrdersTable::GetImageIndexEx(osLiving));
    ASSERT_TRUE(table.Locate(old));
    // A fully paid order, 300 of 300, shows an empty value and not a zero.
    EXPECT_TRUE(table.PriceNeed()->IsNull());
}

// Totals of orders by their first room, as a later section derives it.
class OrdersByRoomStandIn : public TCustomOrdersTotalReportTable
{
public:
    // Set by CreateKeyFields, so it can be used once the table has been created.
    TTlmRefField *Room = nullptr;
    // Each order is met as often as its rooms are listed (like the lines of
    // one promo code).
    TIDs Met;

protected:
    void CreateKeyFields() override { Room = AddRefField("Room", "Позиция", RoomsTable); }
    // Each listed order is added to the row of its first room, which is appended when the room is
    // met for the first time and edited after that.
    void DoBuild() override
    {
        TOrdersTable *orders = Orders();
        TTableReadLock lock(orders);
        for (const TID &id : Met) {
            if (!orders->Locate(id))
                continue;
            // value(0) gives an empty ID when the order has no rooms, where indexing would go out
            // of range.
            const TID room = orders->Locations()->Value().value(0);
            if (Locate1(Room, TVariant(room))) {
                Edit();
            } else {
                Append();
                // The key must be written to a new row, or Locate1 would not find it for the next
                // order of the room.
                Room->SetValue(room);
            }
            // This works on the current record of the orders table, so the Locate above has to
            // come first, and between Edit or Append and Post.
            AddCurrentOrder(orders);
            Post();
        }
    }
};

TEST_F(ReportTablesTest, TotalsSumAnOrderMetTwiceOnce)
{
    const TID second = db.AddRoom({QStringLiteral("102")});
    const TID a = db.AddOrder({{room}, ChessToday, ChessToday + 1, osLiving, {}, 500, 200});
    const TID b = db.AddOrder({{room}, ChessToday + 2, ChessToday + 3, osLiving, {}, 100, 0});
    const TID free = db.AddOrder({{second}, ChessToday, ChessToday + 1, osLiving, {}, 0, 0});
    OrdersByRoomStandIn table;
    // Met has to be filled before Build walks it. Order a comes back after b, so a repeat must be
    // recognised even when it is not adjacent.
    table.Met = {a, b, a, free, free};
    table.CreateIndependentEx(nullptr, etoNoCancel);
    table.Build();
    TTableReadLock lock(&table);
    ASSERT_TRUE(table.Locate1(table.Room, TVariant(room)));
    EXPECT_EQ(table.OrderCount()->Value(), 2);
    // Counting a once gives 500 + 100 = 600; counting it twice would give 1,100.
    EXPECT_EQ(table.OrdersPrice()->Value(), TMoney::FromInt(600));
    EXPECT_EQ(table.OrdersPriceReceived()->Value(), TMoney::FromInt(200));
    ASSERT_TRUE(table.Locate1(table.Room, TVariant(second)));
    EXPECT_EQ(table.OrderCount()->Value(), 1);
    // Sums that come to zero are left empty, while the order itself is still counted.
    EXPECT_TRUE(table.OrdersPrice()->IsNull());
    EXPECT_TRUE(table.OrdersPriceReceived()->IsNull());
    EXPECT_EQ(table.OrderIDs()->Value(), (TIDs{free}));
}

} // namespace
