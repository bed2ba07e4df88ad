// The chessboard's bars: colours by state, captions, the unpaid part (also
// of the parts of a split order), badges, resource strips, cleaning marks,
// hints and the status text.
#include "ChessboardTestUtil.h"

#include "base/values/cuMoneyText.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTableLocks.h"

#include <gtest/gtest.h>

namespace {

// Each row gives the mode, the fully paid flag, the whole price, the accommodation price, the sum
// received and the deposit flag, then the share of the bar expected to be unpaid. In mode 0 the
// share is measured against the whole price, so 40 received of 100 leaves 0.6; in mode 2 it is
// measured against the accommodation price, so 40 of 60 leaves about 0.333.
TEST(ChessboardBars, UnpaidShareFollowsTheModeThePriceAndThePayments)
{
    const TMoney p100 = TMoney::FromDouble(100), p40 = TMoney::FromDouble(40);
    const TMoney zero, p150 = TMoney::FromDouble(150), p60 = TMoney::FromDouble(60);
    const struct {
        int Mode;
        bool Full;
        TMoney Price, Living, Received;
        bool Deposit;
        double Expected;
    } cases[] = {
        {0, false, p100, p100, p40, false, 0.6},
        {0, true, p100, p100, p40, false, 0},    // marked fully paid
        {3, false, p100, p100, p40, false, 0},   // never shown
        {1, false, p100, p100, p40, false, 1},   // always full
        {0, false, zero, zero, p40, false, 1},   // price 0
        {2, false, p100, zero, p40, false, 1},   // no accommodation price
        {2, false, p100, p60, p40, false, 1 - 40.0 / 60},
        {0, false, p100, p100, p150, false, 1},  // overpaid outside deposit mode
        {0, false, p100, p100, p150, true, 0},   // overpaid in deposit mode
    };
    // The shares come from divisions in floating point, hence the tolerance here. The failure text
    // prints the mode and the sum received, which tell most rows apart.
    for (const auto &c : cases) {
        EXPECT_NEAR(OrderBarUnexecuted(c.Mode, c.Full, c.Price, c.Living, c.Received, c.Deposit),
                    c.Expected, 1e-9)
            << c.Mode << " " << c.Received.ToDouble();
        // Where the accommodation price is not asked for, any value (the
        // fill passes none) gives the same share.
        if (OrderBarNeedsLivingPrice(c.Mode, c.Full))
            continue;
        // Both sides run the same function and differ only in the accommodation price, so they are
        // compared exactly. Zero is among the substitutes because a zero price changes the result
        // in the mode that does use it.
        for (const TMoney other : {zero, p40, p150}) {
            EXPECT_EQ(OrderBarUnexecuted(c.Mode, c.Full, c.Price, other, c.Received, c.Deposit),
                      OrderBarUnexecuted(c.Mode, c.Full, c.Price, c.Living, c.Received, c.Deposit))
                << c.Mode;
        }
    }
    // Mode 2 is the only one to ask for the accommodation price, and even there the fully paid
    // flag removes the need, since the share no longer depends on any price.
    for (int mode = 0; mode <= 3; ++mode) {
        EXPECT_EQ(OrderBarNeedsLivingPrice(mode, false), mode == 2);
        EXPECT_FALSE(OrderBarNeedsLivingPrice(mode, true));
    }
}

// The payment is spread over the joint period as time and used up from its start. Here the whole
// spans 10 days and each part 5. The last two arguments tell whether the part is bound to one
// before it and to one after it, so the first part passes false, true and the second true, false.
TEST(ChessboardBars, PaymentsFillTheSplitPartsFromTheFirstOn)
{
    const TDateTimePeriod joint{100, 110}, first{100, 105}, second{105, 110};
    // Half of the whole paid: the first part paid, the second not.
    EXPECT_DOUBLE_EQ(OrderBarPartUnexecuted(0.5, first, joint, false, true), 0);
    // With 0.5 unpaid, 5 of the 10 days are paid. The first part uses up all of them and nothing
    // is left for the second.
    EXPECT_DOUBLE_EQ(OrderBarPartUnexecuted(0.5, second, joint, true, false), 1);
    // A quarter paid: half of the first part.
    EXPECT_DOUBLE_EQ(OrderBarPartUnexecuted(0.75, first, joint, false, true), 0.5);
    // With 0.75 unpaid, 2.5 days are paid. They cover half of the first part's 5 days and never
    // reach the second.
    EXPECT_DOUBLE_EQ(OrderBarPartUnexecuted(0.75, second, joint, true, false), 1);
}

// Googletest builds a new fixture for each test, so every test starts with its own database
// holding one building and three rooms. The occupancy test relies on the number of rooms: one
// taken room out of three makes 33%.
struct ChessboardBarsPage : ::testing::Test {
    ChessboardDataBase db;
    TID building, room1, room2, room3;
    void SetUp() override
    {
        building = db.AddBuilding(QStringLiteral("Корпус А"));
        room1 = db.AddRoom({QStringLiteral("101"), building});
        room2 = db.AddRoom({QStringLiteral("102"), building});
        room3 = db.AddRoom({QStringLiteral("103"), building});
    }
};

// A page reads the orders when it is built, so each test in this fixture adds its records first
// and creates the page afterwards.
TEST_F(ChessboardBarsPage, BrushByStatePenDarkenedAndNoBarForCancelledOrders)
{
    const struct {
        int State;
        TColor Brush;
        int Image;
    } states[] = {
        {osReserved, OrderColorYellow(), -1},   {osLiving, OrderColorGreen(), -1},
        {osRepair, OrderColorGray(), 52},       {osDeparted, OrderColorBrown(), -1},
        {osUnprocessed, RGBToColor(255, 201, 25), -1},
        {osTemporary, RGBToColor(255, 201, 255), -1},
    };
    QList<TID> ids;
    int day = 0;
    for (const auto &s : states) {
        // Each order lasts two days and the next begins three days after the previous one, so a
        // free day separates them. All share one room, and an overlap would turn the bars red and
        // hide the colour of their state.
        ids << db.AddOrder({{room1}, ChessToday + day, ChessToday + day + 2, s.State});
        day += 3;
    }
    const TID cancelled = db.AddOrder({{room2}, ChessToday, ChessToday + 2, osCancelled});
    TChessPage page;
    for (int i = 0; i < ids.size(); ++i) {
        TOrderLayer *bar = page.Bar(ids[i]);
        // A missing bar has to stop the test here, because the checks below dereference the
        // pointer.
        ASSERT_TRUE(bar) << i;
        EXPECT_EQ(bar->BrushColor(), states[i].Brush) << i;
        // The outline is derived from the fill colour, not chosen by state, so a new state colour
        // needs no pen of its own.
        EXPECT_EQ(bar->PenColor(), DarkenColor(states[i].Brush, 55)) << i;
        EXPECT_EQ(bar->ImageIndex(), states[i].Image) << i;
    }
    // The cancelled order has a room to itself, so its missing bar can only come from its state.
    EXPECT_FALSE(page.Bar(cancelled));
}

// Overlap takes precedence over the state's colour, and both bars involved turn red, whichever was
// stored first. In the first room the orders cover days 4 to 8 and 2 to 5, so they share the day
// from 4 to 5. In the second room one ends on day 2 just as the other begins, and touching ends do
// not count as an overlap.
TEST_F(ChessboardBarsPage, OverlappingOrdersOfARoomAreRedWhicheverCameFirst)
{
    // An order that starts later in the table than the one it overlaps, one
    // that ends where the next begins, and one alone in its room.
    const TID later = db.AddOrder({{room1}, ChessToday + 4, ChessToday + 8, osReserved});
    const TID earlier = db.AddOrder({{room1}, ChessToday + 2, ChessToday + 5, osLiving});
    const TID before = db.AddOrder({{room2}, ChessToday, ChessToday + 2, osLiving});
    const TID after = db.AddOrder({{room2}, ChessToday + 2, ChessToday + 4, osReserved});
    const TID alone = db.AddOrder({{room3}, ChessToday + 3, ChessToday + 6, osLiving});
    TChessPage page;
    const struct {
        TID Order;
        TColor Brush;
    } cases[] = {{later, OrderColorRed()},     {earlier, OrderColorRed()},
                 {before, OrderColorGreen()},  {after, OrderColorYellow()},
                 {alone, OrderColorGreen()}};
    for (const auto &c : cases) {
        TOrderLayer *bar = page.Bar(c.Order);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->BrushColor(), c.Brush) << c.Order.toStdString();
        // The pen follows the colour actually shown, so an overlapping bar gets a darkened red
        // outline.
        EXPECT_EQ(bar->PenColor(), DarkenColor(c.Brush, 55)) << c.Order.toStdString();
    }
}

// The number of places is written only when it is above one: 3 places give the prefix "3: ", a
// single place gives none. The order key, when switched on, goes in front of both.
TEST_F(ChessboardBarsPage, CaptionsCarryThePlacesBeforeTheNamesAndTheKeyWhenAsked)
{
    const TID ivanov = db.AddClient(QStringLiteral("Иванов Иван"));
    const TID three = db.AddOrder({{room1}, ChessToday, ChessToday + 2, osLiving, {ivanov}, 0, 0,
                                   QStringLiteral("000123"), 3});
    const TID one = db.AddOrder({{room2}, ChessToday, ChessToday + 2, osLiving, {ivanov}, 0, 0,
                                 QStringLiteral("000124"), 1});
    TChessPage page;
    EXPECT_EQ(page.Bar(three)->Text(), QStringLiteral("3: Иванов Иван"));
    EXPECT_EQ(page.Bar(one)->Text(), QStringLiteral("Иванов Иван"));
    // The switch is made on a page that is already open, so the captions must change without a new
    // page being built.
    page.Matrix()->SetShowOrderKeys(true);
    EXPECT_EQ(page.Bar(three)->Text(), QStringLiteral("000123 3: Иванов Иван"));
    EXPECT_EQ(page.Bar(one)->Text(), QStringLiteral("000124 Иванов Иван"));
}

// The same share is reached by two routes, the page's fill and the fields of the order record, and
// both must agree in each mode. The amounts make the modes differ: for the first order 500
// received leaves two thirds unpaid against the price of 1500, but half against the accommodation
// sum of 1000.
TEST_F(ChessboardBarsPage, UnpaidSharesOfTheFillEqualThoseOfTheRecordsInEveryMode)
{
    // Orders with accommodation lines summing to less than their price,
    // paid in part, in full, under repair (counted as paid) and split in two.
    auto *lines = static_cast<TOrderLivingTable *>(OrderLivingTable);
    // With a count and a times value of 1, the price of the single line is also its sum, so the
    // number passed in is the order's whole accommodation sum.
    const auto line = [&](const TID &AOrder, double ASumm) {
        db.In(lines, [&] {
            lines->OrderID()->SetValue(AOrder);
            lines->Price()->SetValue(TMoney::FromDouble(ASumm));
            lines->Count()->SetValue(1);
            lines->Times()->SetValue(1);
        });
    };
    TIDs ids;
    ids << db.AddOrder({{room1}, ChessToday, ChessToday + 2, osLiving, {}, 1500, 500});
    line(ids.last(), 1000);
    ids << db.AddOrder({{room2}, ChessToday, ChessToday + 2, osLiving, {}, 1500, 1500});
    line(ids.last(), 1200);
    ids << db.AddOrder({{room2}, ChessToday + 3, ChessToday + 5, osRepair, {}, 800, 100});
    ids << db.AddOrder({{room3}, ChessToday, ChessToday + 4, osLiving, {}, 1000, 300});
    line(ids.last(), 600);
    // The last argument links this part to the one before. It is evaluated before the new id is
    // appended, so `ids.last()` still means the first part.
    ids << db.AddOrder({{room3}, ChessToday + 4, ChessToday + 8, osLiving, {}, 1000, 300, {}, 1,
                        ids.last()});

    const int saved = GlobalSettings().OrderLayerUnexecutedFull;
    for (int mode = 0; mode <= 3; ++mode) {
        GlobalSettings().OrderLayerUnexecutedFull = mode;
        // The page is created inside the loop, after the mode is set, so that its bars are filled
        // under that mode.
        TChessPage page;
        for (const TID &id : ids) {
            TTableReadLock lock(db.orders);
            // Locating makes this order the current record, and all the field reads below depend
            // on it staying current. The lock is held until the end of the iteration for that
            // reason.
            ASSERT_TRUE(db.orders->Locate(id));
            const TOrderLayer *bar = page.Bar(id);
            ASSERT_NE(bar, nullptr);
            double expected = OrderBarUnexecuted(
                mode, db.orders->FullPriceReceived()->Value(), db.orders->Price()->Value(),
                db.orders->PriceLiving()->Value(), db.orders->PriceReceived()->Value(),
                TCustomOrders2Table::DepositMode());
            // A split order is first rated as a whole and then cut down to the part. With 0.7 of
            // an 8-day whole unpaid, 2.4 days are paid, so the first 4-day part is 0.4 unpaid and
            // the second fully unpaid. A share of zero needs no such step, as every part is then
            // paid.
            if (expected > 0 && (bar->BindFrom || bar->BindTo)) {
                TDateTimePeriod joint;
                db.orders->GetCurrentAndBindedOrdersEx(&joint, nullptr);
                expected = OrderBarPartUnexecuted(expected, bar->Period(), joint, bar->BindFrom,
                                                  bar->BindTo);
            }
            EXPECT_DOUBLE_EQ(bar->Unexecuted(), expected) << mode << " " << qPrintable(id);
        }
    }
    GlobalSettings().OrderLayerUnexecutedFull = saved;
}

TEST_F(ChessboardBarsPage, HintsTellThePaymentsAndTheStatusCountsTheParts)
{
    const TID partly = db.AddOrder({{room1}, ChessToday, ChessToday + 2, osLiving, {}, 1500, 500,
                                    QStringLiteral("000200")});
    const TID paid = db.AddOrder({{room2}, ChessToday, ChessToday + 2, osLiving, {}, 1500, 1500,
                                  QStringLiteral("000201")});
    // The two parts carry the same key and are linked by the last argument of the second. Each
    // holds the price and the payment of the whole, 500 of 1000.
    const TID first = db.AddOrder({{room3}, ChessToday, ChessToday + 4, osLiving, {}, 1000, 500,
                                   QStringLiteral("000300")});
    const TID second = db.AddOrder({{room3}, ChessToday + 4, ChessToday + 8, osLiving, {}, 1000,
                                    500, QStringLiteral("000300"), 1, first});
    const TID noted = db.AddOrder({{room1}, ChessToday + 3, ChessToday + 5, osReserved, {}, 0, 0,
                                   QStringLiteral("000400"), 1, {}, QStringLiteral("Поздний заезд")});
    TChessPage page;
    // The notes close the hint, after an empty line; a bar without them ends
    // with what it has.
    EXPECT_TRUE(page.Bar(noted)->Hint().endsWith(QStringLiteral("\n\nПоздний заезд")))
        << qPrintable(page.Bar(noted)->Hint());
    EXPECT_FALSE(page.Bar(paid)->Hint().contains(QStringLiteral("\n\n")));
    // Expected amounts go through the display function itself, so the checks on the hints do not
    // depend on how separators are written.
    const auto money = [](double AValue) {
        return CurrToDisplayStr(TMoney::FromDouble(AValue), false, true);
    };
    EXPECT_TRUE(page.Bar(partly)->Hint().endsWith(
        QStringLiteral("\n• Оплачено %1 из %2, к оплате %3").arg(money(500), money(1500), money(1000))))
        << qPrintable(page.Bar(partly)->Hint());
    // Fixes the length of a formatted amount. Without it, an empty or shortened amount would
    // appear on both sides of the comparisons and go unnoticed.
    EXPECT_EQ(money(1500).size(), 8);
    EXPECT_TRUE(page.Bar(paid)->Hint().endsWith(
        QStringLiteral("\n• Оплачено полностью %1").arg(money(1500))));
    // The expected dates tie `ChessToday` to 10 March 2026: the order starts on that day and ends
    // two days later. Changing the constant means changing this text.
    EXPECT_TRUE(page.Bar(paid)->Hint().startsWith(QStringLiteral("• Заказ 000201       10.03.2026 – 12.03.2026")));

    // Half of the whole paid: the first part paid, the second unpaid.
    EXPECT_DOUBLE_EQ(page.Bar(first)->Unexecuted(), 0);
    // The whole lasts 8 days and half of it is paid, which is exactly the 4 days of the first
    // part.
    EXPECT_DOUBLE_EQ(page.Bar(second)->Unexecuted(), 1);

    // The second part is selected on purpose: the status must count the whole order and the first
    // part must light up too, whichever part was picked.
    page.Matrix()->SelectOrder(OrderLayerClassOf<TOrderLayer>(), second);
    EXPECT_EQ(page.Page->GetFormStatus(), QStringLiteral("Заказ 000300 (2 части)"));
    // Both parts light up.
    EXPECT_TRUE(page.Bar(first)->NeedPaintSelected());
    page.Matrix()->SelectOrder(OrderLayerClassOf<TOrderLayer>(), partly);
    EXPECT_EQ(page.Page->GetFormStatus(), QStringLiteral("Заказ 000200"));
    // Dropping the selection must also empty the status text, so no order's key remains there.
    page.Matrix()->Layers()->Unselect();
    EXPECT_EQ(page.Page->GetFormStatus(), QString());
}

TEST_F(ChessboardBarsPage, BadgesStripsAndCleaningMarks)
{
    const TID order = db.AddOrder({{room1}, ChessToday, ChessToday + 5, osLiving, {}, 0, 0,
                                   QStringLiteral("000400")});
    // Despite its name this order lies earlier in time, ending today. It has no services, so it
    // shows that badges stay with their own order.
    const TID later = db.AddOrder({{room2}, ChessToday - 4, ChessToday, osLiving, {}, 0, 0,
                                   QStringLiteral("000401")});
    const TID breakfast = db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), clRed);
    db.AddOrderService(order, breakfast);
    db.AddOrderService(order, breakfast);
    // The period starts and ends at midday and lies inside the order's five days, so it yields one
    // strip attached to that bar.
    db.AddExecution(order, ChessToday + 1.5, ChessToday + 3.5);
    // The number 2 is the type's image, which the checks in cleaning mode at the end look for.
    const TID daily = db.AddCleaningType(QStringLiteral("Текущая"), 2);
    db.AddCleaning(room3, ChessToday + 1, daily);
    db.AddCleaning(room3, ChessToday, daily, true);
    TServicesTable::SetColoredSignImageAdder([](const QString &, TColor) { return 7; });
    TChessPage page;
    TServicesTable::SetColoredSignImageAdder({});
    // Two lines of the badge service: the badge twice.
    EXPECT_EQ(page.Bar(order)->Signs, (QList<int>{7, 7}));
    EXPECT_TRUE(page.Bar(later)->Signs.isEmpty());
    // The strip lies along the bar's bottom, which gives it room.
    const auto strips = page.LayersOf<TAttachedOrdersLayer>();
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->AttachedToOrder, order);
    EXPECT_TRUE(page.Bar(order)->HasAttachedOrders);
    TOrderMatrixEx *m = page.Matrix();
    // The last pixel row of a cell is its top plus its height minus one: a row at 40 with a height
    // of 20 ends at 59.
    const int rowBottom = m->RowTop(page.Bar(order)->Node()->RowIndex()) + m->CellHeight() - 1;
    EXPECT_EQ(RectBottom(strips[0]->BoundsRect()), rowBottom);
    EXPECT_EQ(strips[0]->BoundsRect().height(), 5);
    // The bar is shortened so that it overlaps the strip by a single pixel row. If the strip ends
    // at 59, its five rows are 55 to 59, and the bar ends at 55.
    EXPECT_EQ(RectBottom(page.Bar(order)->BoundsRect()), RectBottom(strips[0]->BoundsRect()) - 4);
    // Selecting the strip instead of the bar still reports the order it belongs to and lights up
    // that order's bar.
    page.Matrix()->SelectOrder(OrderLayerClassOf<TAttachedOrdersLayer>(), order);
    EXPECT_EQ(page.Page->GetFormStatus(), QStringLiteral("Заказ %1").arg(page.Bar(order)->OrderKey));
    EXPECT_TRUE(page.Bar(order)->NeedPaintSelected());

    // Tomorrow's cleaning is the dot; today's done one is not shown.
    auto marks = page.LayersOf<TCleaningLayer>();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->Images(), page.Matrix()->CleaningImages());
    EXPECT_EQ(marks[0]->ImageIndex(), 0);
    EXPECT_TRUE(marks[0]->MouseTransparent());
    // In cleaning mode the type's image, and the done one too.
    page.Page->SetCleaningMode(true);
    // The marks are collected again because the mode changes which ones exist: the finished
    // cleaning joins the open one, making two.
    marks = page.LayersOf<TCleaningLayer>();
    ASSERT_EQ(marks.size(), 2u);
    for (TCleaningLayer *mark : marks)
        EXPECT_EQ(mark->ImageIndex(), TCleaningTypesTable::ImageToImageIndex(2));
}

// Two orders whose keys are both empty would be confused if badges and strips were matched by key.
// The service belongs to the first and the execution to the second, so a mix-up would show on
// either bar.
TEST_F(ChessboardBarsPage, OrdersWithoutKeysKeepTheirOwnBadgesAndStrips)
{
    const TID first = db.AddOrder({{room1}, ChessToday, ChessToday + 3});
    const TID second = db.AddOrder({{room2}, ChessToday, ChessToday + 3});
    const TID breakfast = db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), clRed);
    db.AddOrderService(first, breakfast);
    db.AddExecution(second, ChessToday + 1, ChessToday + 2);
    TServicesTable::SetColoredSignImageAdder([](const QString &, TColor) { return 7; });
    TChessPage page;
    TServicesTable::SetColoredSignImageAdder({});
    // Guards the premise: if orders were given a key by default, the checks below would no longer
    // prove anything.
    ASSERT_TRUE(page.Bar(first)->OrderKey.isEmpty());
    EXPECT_EQ(page.Bar(first)->Signs, QList<int>{7});
    EXPECT_TRUE(page.Bar(second)->Signs.isEmpty());
    const auto strips = page.LayersOf<TAttachedOrdersLayer>();
    ASSERT_EQ(strips.size(), 1u);
    // The strip is compared by row node, which proves that it lies in the second order's room.
    EXPECT_EQ(strips[0]->Node(), page.Bar(second)->Node());
    EXPECT_FALSE(page.Bar(first)->HasAttachedOrders);
    page.Matrix()->SelectOrder(OrderLayerClassOf<TAttachedOrdersLayer>(), second);
    EXPECT_TRUE(page.Bar(second)->NeedPaintSelected());
    // Selection by strip must likewise go by the order itself and leave the other keyless bar
    // unlit.
    EXPECT_FALSE(page.Bar(first)->NeedPaintSelected());
}

// The finished cleaning is stored ahead of the open one, so a fill that began at the first open
// record would miss it. Both must appear, whatever their order in the table.
TEST_F(ChessboardBarsPage, DoneCleaningsBeforeTheFirstOpenOneShowInCleaningMode)
{
    const TID daily = db.AddCleaningType(QStringLiteral("Текущая"), 1);
    // Stored first: a done cleaning of today; then an open one.
    db.AddCleaning(room1, ChessToday, daily, true);
    db.AddCleaning(room2, ChessToday + 2, daily);
    TChessPage page;
    page.Page->SetCleaningMode(true);
    EXPECT_EQ(page.LayersOf<TCleaningLayer>().size(), 2u);
}

TEST_F(ChessboardBarsPage, OccupancyCountsRoomsAndBarsPerColumn)
{
    // The totals are switched on before the page is created and set back to 0 at the end, because
    // the setting is global and outlives the test.
    GlobalSettings().MatrixHeadTotals = 1;
    db.AddOrder({{room1}, ChessToday, ChessToday + 2, osLiving});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // Midday is used to find today's column, well away from the boundary between two days.
    const int today = m->PosToCol(m->DateTimeToPos(ChessToday + 0.5, false), false);
    EXPECT_EQ(m->OccupancyText(today), QStringLiteral("33%"));
    // The order ends two days from today, so five columns further on no room is taken. With rooms
    // on show, an empty column reads as 0% and not as blank text.
    EXPECT_EQ(m->OccupancyText(today + 5), QStringLiteral("0%"));
    // No room shown (none has a floor number): nothing.
    page.Page->QuickFilters()->Floor->ApplyFilter(new TValueIntervalGridFilter(gfkInternal));
    EXPECT_EQ(m->RoomRowCount(), 0);
    // With no rooms there is nothing to take a percentage of, so the text is empty, which differs
    // from the 0% of a free column.
    EXPECT_EQ(m->OccupancyText(today), QString());
    GlobalSettings().MatrixHeadTotals = 0;
}

} // namespace
