// The order dialog's line commands: goods by instance, deposits returned,
// promo-code uses, resettling.
#include "../OrderFormDialog.h"

#include "base/process/cuExceptions.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <gtest/gtest.h>

namespace
{

// Seeds one service kept by instances and ACount depot records that point at it, each in stock
// with a count of 1. Instances keeps the order of creation, so a test can name a record by its
// index. Db is a reference, so the database object has to outlive this one.
struct OflGoods {
    OrderFormDataBase &Db;
    TID Service;
    TIDs Instances;
    OflGoods(OrderFormDataBase &ADb, int ACount) : Db(ADb)
    {
        // The service comes first because each depot record below stores its ID.
        Service = Db.AddIn(Db.services, [&] {
            Db.services->NameField()->SetValue(QStringLiteral("Сувенир"));
            Db.services->UseInDepot()->SetValue(true);
            Db.services->DepotInstances()->SetValue(true);
        });
        for (int i = 0; i < ACount; ++i)
            Instances << Db.AddIn(Db.depot, [&] {
                Db.depot->Service()->SetValue(Service);
                Db.depot->State()->SetValue(disInStock);
                Db.depot->Count()->SetValue(1);
            });
    }
};

} // namespace

TEST(OrderFormLines, TwoInstancesGiveTwoLinesOfOneAndAreNotOfferedAgain)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    OflGoods goods(db, 3);
    OrderFormDialog d(db);
    d.OpenNew({room});
    // Nothing has been compared by sorting yet: the offered IDs must come back in the order the
    // records were created.
    EXPECT_EQ(d.M.OfferedDepotInstances(goods.Service), goods.Instances);
    const TIDs added =
        d.M.AddServiceLines({{goods.Service, {goods.Instances[0], goods.Instances[1]}, 0, {}}});
    ASSERT_EQ(added.size(), 2);
    // The returned IDs follow the order of the requested instances, so added[0] holds Instances[0]
    // and added[1] holds Instances[1]. A single line with a count of 2 would fail here.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(d.M.Calc()->Locate(added[i]));
        EXPECT_EQ(d.M.Calc()->Count()->Value(), 1);
        EXPECT_EQ(d.M.Calc()->DepotInsts()->Value(), TIDs{goods.Instances[i]});
    }
    // The order is still unsaved, yet its own lines already withhold two of the three instances
    // from the offer.
    EXPECT_EQ(d.M.OfferedDepotInstances(goods.Service), TIDs{goods.Instances[2]});
    d.Save();

    // The saved order is offered its own instances again; another order
    // only what is still in stock.
    OrderFormDialog again(db);
    again.OpenStored(d.M.OrderID);
    TIDs offered = again.M.OfferedDepotInstances(goods.Service);
    EXPECT_EQ(offered, TIDs{goods.Instances[2]}); // the two sold are on its lines
    {
        // Locate1 moves the table's current record and Delete acts on that record, so both run
        // under one update lock. The inner block ends the lock before the offer is asked for
        // again.
        TTableUpdateLock lock(again.M.Calc(), false);
        again.M.Calc()->Locate1(again.M.Calc()->DepotInsts(), TVariant(TIDs{goods.Instances[0]}));
        again.M.Calc()->Delete();
    }
    offered = again.M.OfferedDepotInstances(goods.Service);
    // Both lists are sorted, so this step checks which instances are offered and not where the
    // released one lands.
    std::sort(offered.begin(), offered.end());
    TIDs expected{goods.Instances[0], goods.Instances[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected);
    // The deletion above lives only in the unsaved dialog "again". In the database both sold
    // instances still belong to the first order, so this order gets just the third.
    OrderFormDialog other(db);
    other.OpenNew({room}, OrderFormToday + 5, OrderFormToday + 6);
    EXPECT_EQ(other.M.OfferedDepotInstances(goods.Service), TIDs{goods.Instances[2]});
}

TEST(OrderFormLines, ASecondDepositReturnIsZero)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.EditIn(db.rooms, room, [&] { db.rooms->DepositPrice()->SetValue(TMoney::FromInt(1000)); });
    OrderFormDialog d(db);
    d.OpenNew({room});
    // The return is a line with a negative price: a room deposit of 1000 gives -1000.
    const TID first = d.M.AddDepositReturnLine();
    ASSERT_TRUE(d.M.Calc()->Locate(first));
    EXPECT_EQ(d.M.Calc()->Price()->Value(), TMoney::FromInt(-1000));
    EXPECT_TRUE(d.M.Calc()->LivingName()->Value().startsWith(
        QStringLiteral("Возврат обеспечительного платежа 01.01.2024")));
    // The second call still creates a line that can be located. Its amount is zero because the
    // first line has already returned the whole 1000.
    const TID second = d.M.AddDepositReturnLine();
    ASSERT_TRUE(d.M.Calc()->Locate(second));
    EXPECT_EQ(MoneyOrZero(d.M.Calc()->Price()), TMoney());
}

TEST(OrderFormLines, APromoCodeOnALineIsCheckedWithTwoUses)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID code = db.AddIn(PromoCodesTable, [&] {
        // The table is reached through a more general pointer, and NameField needs the concrete
        // type. static_cast makes no check at run time, so PromoCodesTable must really be a
        // TPromoCodesTable.
        static_cast<TPromoCodesTable *>(PromoCodesTable)
            ->NameField()
            ->SetValue(QStringLiteral("ЛЕТО"));
    });
    OrderFormDialog d(db);
    d.OpenNew({room});
    // The count is 1 before any line carries the code and 2 after one is added, so the result is
    // one more than the lines that this test has put in.
    EXPECT_EQ(d.M.PromoCodeUsesInOrder(code), 1);
    d.M.AddPromoCodeLine(code, QStringLiteral("ЛЕТО"));
    EXPECT_EQ(d.M.PromoCodeUsesInOrder(code), 2);
    // The dialog was never saved, so the count over saved orders stays at zero.
    EXPECT_EQ(d.M.PromoCodeUsesInSavedOrders(code), 0);
}

TEST(OrderFormLines, SplittingOnTheFirstOrLastDayIsRefused)
{
    // With days 0 to 4, the refused dates are 0, 4, -1 and 5. Day 2 lies strictly inside and
    // passes.
    const TDateTime from = OrderFormToday, to = OrderFormToday + 4;
    for (TDateTime day : {from, to, from - 1, to + 1})
        EXPECT_THROW(TOrderFormModel::CheckResettleDate(day, from, to), Exception) << day;
    EXPECT_NO_THROW(TOrderFormModel::CheckResettleDate(from + 2, from, to));

    OrderFormDataBase db;
    const TID a = db.AddRoom(QStringLiteral("A")), b = db.AddRoom(QStringLiteral("B"));
    db.SetDayPrice(a, 1000);
    db.SetDayPrice(b, 1000);
    OrderFormDialog d(db);
    d.OpenNew({a}, from, to);
    // Resettle is handed the orders table and splits a stored order, so the order is saved first.
    d.Save();
    TID part;
    // The returned ID is that of the split-off part, which starts on the split day and holds only
    // room B.
    db.InTransaction([&] { part = d.M.Resettle(db.orders, from + 2, {b}); });
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(part));
    EXPECT_EQ(db.orders->Locations()->Value(), TIDs{b});
    EXPECT_EQ(db.orders->DateFrom()->Value(), from + 2);
}

// A fixed discount above the order's price is refused with a message and
// changes nothing; one up to the price takes it off. A save with discounts
// above the lines (a discount line typed over) is refused too.
TEST(OrderFormLines, ADiscountAboveThePriceIsRefused)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 2500);
    OrderFormDialog d(db);
    d.OpenNew({room});
    ASSERT_EQ(d.M.Price, TMoney::FromInt(2500));
    // Taken before the refused discount, to prove that the refusal leaves no half-added line
    // behind.
    const qint32 lines = d.M.Calc()->RecordCount();
    // A plain try is used because the message text is checked as well. ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        d.M.ApplyFixedDiscount(TMoney::FromInt(3000));
        ADD_FAILURE() << "a discount of 3 000 on 2 500 was taken";
    } catch (const Exception &E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("больше стоимости заказа")))
            << E.Message().toStdString();
    }
    EXPECT_EQ(d.M.Calc()->RecordCount(), lines);
    EXPECT_EQ(d.M.Price, TMoney::FromInt(2500));
    EXPECT_THROW(d.M.ApplyPercentDiscount(120, false, true), Exception);
    EXPECT_EQ(d.M.Price, TMoney::FromInt(2500));

    // The limit is inclusive: 2500 off 2500 leaves exactly zero.
    d.M.ApplyFixedDiscount(TMoney::FromInt(2500));
    EXPECT_EQ(d.M.Price, TMoney());
    // The discount line typed over in the grid: OK refuses the order.
    TOrderCalcTable *calc = d.M.Calc();
    TID line;
    // The discount line is found by its kind, by walking the current record over the table. If
    // there were several, the last would win.
    for (qint32 row = 0; row < calc->RecordCount(); ++row) {
        calc->SetCurrentRecordIndex(row);
        if (calc->LivingKind()->Value() == olkDiscount)
            line = calc->Cur();
    }
    ASSERT_FALSE(line.isEmpty());
    EditRecord(calc, line, [&] { calc->Price()->SetValue(TMoney::FromInt(-3000)); });
    // Editing a cell directly does not go through the discount check, so the total is summed anew
    // here: 2500 - 3000 = -500.
    d.M.UpdatePrice();
    EXPECT_EQ(d.M.Price, TMoney::FromInt(-500));
    EXPECT_THROW(d.Save(), Exception);
    TTableReadLock lock(db.orders);
    // The order was new, so a refused save must leave no record under its ID.
    EXPECT_FALSE(db.orders->Locate(d.M.OrderID));
}
