// The calculation table of an order: filling from the order's lines, the
// discounts, and writing back into the lines.
#include "../PricingFixture.h"

#include "orders/pricing/unOrderCalcTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Gives an empty calculation owned by the caller. Its rows are then added by hand, as in CtAddRow,
// or read from the stored lines of an order by ShowValues; ApplyValues later writes them back into
// the lines.
std::unique_ptr<TOrderCalcTable> CtNewCalc()
{
    auto calc = std::make_unique<TOrderCalcTable>();
    calc->CreateIndependent({});
    return calc;
}

// The new row stays current after Post, and its ID lets a test return to it. Nothing reaches the
// stored lines before ApplyValues.
TID CtAddRow(TOrderCalcTable *ACalc, int AMode, double APrice, int ADiscount = 0, int AKind = 0)
{
    ACalc->Append();
    ACalc->Mode()->SetValue(AMode);
    ACalc->LivingKind()->SetValue(AKind);
    ACalc->Price()->SetValue(TMoney::FromDouble(APrice));
    ACalc->Count()->SetValue(1);
    ACalc->Discount()->SetValueAutoClear(ADiscount);
    ACalc->Post();
    return ACalc->Cur();
}

// The order lasts three days from BookingToday. ARooms may be empty, as in the tests that sell
// services alone.
TID CtAddOrder(PricingDataBase &ADb, const TIDs &ARooms, int AState = osReserved)
{
    TOrdersTable *o = ADb.orders;
    return ADb.AddIn(o, [&] {
        o->State()->SetValue(AState);
        o->DateFrom()->SetValue(BookingToday);
        o->DateTo()->SetValue(BookingToday + 3);
        o->Locations()->SetValue(ARooms);
    });
}

// ATimeMode sets the unit the line is charged in; the tests below pair 0 with days, 1 with hours
// and 2 with months.
TID CtAddLivingLine(PricingDataBase &ADb, const TID &AOrder, const TID &ARoom, int ATimeMode,
                  double APrice)
{
    TOrderLivingTable *l = ADb.living;
    return ADb.AddIn(l, [&] {
        l->OrderID()->SetValue(AOrder);
        l->LivingKind()->SetValue(0);
        l->LocationID()->SetValue(ARoom);
        l->FromDate()->SetValue(BookingToday);
        l->Count()->SetValue(1);
        l->Times()->SetValue(3);
        l->TimeMode()->SetValue(ATimeMode);
        l->Price()->SetValue(TMoney::FromDouble(APrice));
    });
}

} // namespace

// A percentage is added to what the row has: 10 + 5 makes 15 for the room, while the service keeps
// 10 because the flags of that call leave it out. The second call clears the discount of all three
// rows to null, not to 0, which the lambda reports as -1.
TEST(OrderCalcTable, DiscountsOnRows)
{
    PricingDataBase db;
    auto calc = CtNewCalc();
    const TID room = CtAddRow(calc.get(), ocmLiving, 1000, 10);
    const TID service = CtAddRow(calc.get(), ocmService, 100, 10);
    const TID custom = CtAddRow(calc.get(), ocmCustom, 50, 10);
    const auto discount = [&](const TID &ARow) {
        calc->Locate(ARow);
        return calc->Discount()->IsNull() ? -1 : calc->Discount()->Value();
    };
    calc->ApplyDiscount(5, true, false);
    EXPECT_EQ(discount(room), 15);
    EXPECT_EQ(discount(service), 10);
    calc->ApplyDiscount(0, false, true);
    EXPECT_EQ(discount(room), -1);
    EXPECT_EQ(discount(service), -1);
    EXPECT_EQ(discount(custom), -1);

    // The amount is passed as a positive number and stored as a negative price with the count 1,
    // so the row lowers the total by itself.
    const TID row = calc->AddDiscount(TMoney::FromInt(500));
    calc->Locate(row);
    EXPECT_EQ(calc->Price()->Value(), TMoney::FromInt(-500));
    EXPECT_EQ(calc->Count()->Value(), 1);
    EXPECT_EQ(calc->CurrentImageIndex(), 140);
    EXPECT_EQ(calc->ViewName()->Value(), QStringLiteral("Скидка"));
}

// The unit follows the name after a comma, and an empty room ID gives the word for the order in
// place of a room name. NameNoMeasure takes the row's own Measure off again, so \"101, сут.\"
// becomes \"101\".
TEST(OrderCalcTable, NamesOfLivingRows)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    auto calc = CtNewCalc();
    EXPECT_EQ(calc->GetOrderLivingStr(room, QStringLiteral("ч.")), QStringLiteral("101, ч."));
    EXPECT_EQ(calc->GetOrderLivingStr(TID(), QStringLiteral("ч.")), QStringLiteral("Заказ, ч."));
    calc->Append();
    calc->Mode()->SetValue(ocmLiving);
    calc->Measure()->SetValue(QStringLiteral("сут."));
    calc->LivingName()->SetValue(QStringLiteral("101, сут."));
    calc->Post();
    EXPECT_EQ(calc->NameNoMeasure()->Value(), QStringLiteral("101"));
}

// One line from each order is read into the same calculation. BindedOrderID is empty for a line of
// the main order and holds the other order's ID for a bound one; that is how ApplyValues can send
// each row back to the order it came from.
TEST(OrderCalcTable, LinesComeAndGoBackToTheirOrders)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID order = CtAddOrder(db, {room});
    const TID binded = CtAddOrder(db, {room});
    const TID hourly = CtAddLivingLine(db, order, room, 1, 300);
    const TID other = CtAddLivingLine(db, binded, room, 0, 2000);
    auto calc = CtNewCalc();
    calc->ShowValues(order, {binded});
    ASSERT_EQ(calc->RecordCount(), 2);
    calc->Locate1(calc->ExistingLivingID(), TVariant(hourly));
    EXPECT_EQ(calc->ViewName()->Value(), QStringLiteral("101, ч."));
    EXPECT_TRUE(calc->BindedOrderID()->Value().isEmpty());
    calc->Locate1(calc->ExistingLivingID(), TVariant(other));
    EXPECT_EQ(calc->BindedOrderID()->Value(), binded);
    EXPECT_EQ(calc->Times()->Caption(), QStringLiteral("Сутки"));

    // A monthly row of the bound order and a new row of the order.
    calc->Edit();
    // The row being edited is the bound order's, still current from the last Locate1. Its unit
    // alone changes here, and the stored line is expected to go from time mode 0 to 2.
    calc->Measure()->SetValue(QStringLiteral("мес."));
    calc->Post();
    // This row names neither a stored line nor a bound order, so ApplyValues adds a line to the
    // main order: 2 + 1 = 3 lines.
    CtAddRow(calc.get(), ocmLiving, 700);
    db.InTransaction([&] { calc->ApplyValues(order); });
    TOrderLivingTable *l = db.living;
    ASSERT_EQ(l->RecordCount(), 3);
    ASSERT_TRUE(l->Locate(other));
    EXPECT_EQ(l->TimeMode()->Value(), 2);
    EXPECT_EQ(l->OrderID()->Value(), binded);
    ASSERT_TRUE(l->Locate(hourly));
    EXPECT_EQ(l->TimeMode()->Value(), 1);
    EXPECT_EQ(l->OrderID()->Value(), order);
    // The new row now names its line; deleting it deletes the line.
    calc->Last();
    // The ID is copied before the row is deleted, since it is needed afterwards to check that the
    // stored line is gone.
    const TID written = calc->ExistingLivingID()->Value();
    ASSERT_TRUE(l->Locate(written));
    EXPECT_EQ(l->Price()->Value(), TMoney::FromInt(700));
    calc->Delete();
    db.InTransaction([&] { calc->ApplyValues(order); });
    EXPECT_FALSE(l->Locate(written));
    EXPECT_EQ(l->RecordCount(), 2);
}

// Each lot is a separate warehouse record, and the row sells two of them. ApplyValues marks both
// sold and splits the row's total between them: 30 × 2 = 60, so 30 each. After the row is deleted,
// the next ApplyValues removes the line, puts both back in stock and clears their link to it.
TEST(OrderCalcTable, ADeletedWarehouseRowCancelsItsSaleFirst)
{
    PricingDataBase db;
    const TID towel = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Полотенце"));
        db.services->UseInDepot()->SetValue(true);
        db.services->DepotInstances()->SetValue(true);
    });
    const auto lot = [&] {
        return db.AddIn(db.depot, [&] {
            db.depot->Service()->SetValue(towel);
            db.depot->Count()->SetValue(1);
        });
    };
    const TID a = lot(), b = lot();
    const TID order = CtAddOrder(db, {});
    auto calc = CtNewCalc();
    calc->ShowValues(order, {});
    db.services->Locate(towel);
    // The service is taken from the current record of db.services, hence the Locate before. The
    // new row is left current, so the Edit that follows changes it.
    const TID row = calc->AddCurrentService(db.services, 0, 0, 2, QString());
    calc->Edit();
    calc->DepotInsts()->SetValue({a, b});
    calc->Price()->SetValue(TMoney::FromInt(30));
    calc->Post();
    db.InTransaction([&] { calc->ApplyValues(order); });
    for (const TID &inst : {a, b}) {
        ASSERT_TRUE(db.depot->Locate(inst));
        EXPECT_EQ(db.depot->State()->Value(), disSold);
        EXPECT_EQ(db.depot->ProcessPrice()->Value(), TMoney::FromInt(30)); // 60 over two
    }
    // Filled again, the row knows its instances; deleting it returns them.
    calc->ShowValues(order, {});
    ASSERT_EQ(calc->RecordCount(), 1);
    calc->First();
    EXPECT_EQ(calc->DepotInsts()->Value(), TIDs({a, b}));
    calc->Delete();
    // Two instances but one entry: the calculation remembers them by deleted row until ApplyValues
    // gives them back.
    EXPECT_EQ(calc->DeletedExistingServicesDepotInstances().size(), 1);
    db.InTransaction([&] { calc->ApplyValues(order); });
    EXPECT_EQ(db.orderServices->RecordCount(), 0);
    for (const TID &inst : {a, b}) {
        ASSERT_TRUE(db.depot->Locate(inst));
        EXPECT_EQ(db.depot->State()->Value(), disInStock);
        EXPECT_TRUE(db.depot->OrderServiceID()->Value().isEmpty());
    }
    Q_UNUSED(row);
}

// A line sold by instances with none chosen sells nothing (and gives back
// what it had).
TEST(OrderCalcTable, NoInstanceChosenSellsNothing)
{
    PricingDataBase db;
    const TID towel = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Полотенце"));
        db.services->UseInDepot()->SetValue(true);
        db.services->DepotInstances()->SetValue(true);
    });
    const TID a = db.AddIn(db.depot, [&] {
        db.depot->Service()->SetValue(towel);
        db.depot->Count()->SetValue(1);
    });
    const TID order = CtAddOrder(db, {});
    auto calc = CtNewCalc();
    calc->ShowValues(order, {});
    db.services->Locate(towel);
    calc->AddCurrentService(db.services, 0, 0, 1, QString());
    calc->Edit();
    calc->DepotInsts()->SetValue({a});
    calc->Price()->SetValue(TMoney::FromInt(30));
    calc->Post();
    db.InTransaction([&] { calc->ApplyValues(order); });
    ASSERT_TRUE(db.depot->Locate(a));
    EXPECT_EQ(db.depot->State()->Value(), disSold);
    calc->First();
    calc->Edit();
    // Only the choice of instances is emptied and the row itself stays. The next ApplyValues still
    // has to return the instance and set its ProcessPrice to null, while the service line remains.
    calc->DepotInsts()->SetValue({});
    calc->Post();
    db.InTransaction([&] { calc->ApplyValues(order); });
    ASSERT_TRUE(db.depot->Locate(a));
    EXPECT_EQ(db.depot->State()->Value(), disInStock);
    EXPECT_TRUE(db.depot->ProcessPrice()->IsNull());
    EXPECT_EQ(db.orderServices->RecordCount(), 1);
}

// Both lines belong to second and first has none of its own, yet first names them through the
// binding. The names come without their units, and the count of 2 is one room line plus one
// service.
TEST(OrderCalcTable, AnOrderNamesTheLinesOfItsBoundOrders)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID first = CtAddOrder(db, {room});
    const TID second = CtAddOrder(db, {room});
    TOrdersTable *o = db.orders;
    db.InTransaction([&] {
        EditRecord(o, first, [&] { o->BindToOrderID()->SetValue(second); });
        EditRecord(o, second, [&] { o->BindFromOrderID()->SetValue(first); });
    });
    CtAddLivingLine(db, second, room, 0, 2000);
    const TID tea = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Чай"));
        db.services->Measure()->SetValue(QStringLiteral("шт."));
    });
    db.AddIn(db.orderServices, [&] {
        db.orderServices->Order()->SetValue(second);
        db.orderServices->Service()->SetValue(tea);
        db.orderServices->AddMode()->SetValue(0);
    });
    ASSERT_TRUE(o->Locate(first));
    EXPECT_EQ(o->JobNames()->Value(), QStringLiteral("101, Чай"));
    EXPECT_EQ(o->JobCount()->Value(), 2);
}

TEST(OrderCalcTable, WithoutTheLineTableNothingIsWritten)
{
    // A calculation outside any database has no line tables to write to.
    SetActiveDataBase(nullptr);
    auto calc = CtNewCalc();
    CtAddRow(calc.get(), ocmLiving, 1000);
    // Besides throwing, the call must leave the row without a line ID. A row that named a line
    // which was not written would look stored to a later ApplyValues.
    EXPECT_THROW(calc->ApplyValues(QStringLiteral("ORDER")), Exception);
    calc->First();
    EXPECT_TRUE(calc->ExistingLivingID()->Value().isEmpty());
}
