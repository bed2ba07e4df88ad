// The orders grid's recalculation and prolonging of orders priced again by
// the tariffs: a fixed discount never leaves an order's price below nothing;
// it is cut to the new price, and the user is told by how much.
#include "ChessboardFixture.h"

#include "../orders/MessageBoxRecorder.h"

#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "matrix/chessboard/unOrdersBatch.h"
#include "orders/operations/unOrdersProlong.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class OrdersRecalcDiscountTest : public ::testing::Test
{
protected:
    ChessboardDataBase db;
    TOrderLivingTable *living = OrderLiving();

    // A tariff of a room from a date on.
    void SetDayPrice(const TID &ARoom, double AValue, TDateTime AFrom)
    {
        auto *prices = static_cast<TPricesTable *>(PricesTable);
        TPricesTableDateItem item;
        item.Value = TVariant(AValue);
        db.In(prices, [&] {
            prices->TableAndFieldName()->SetValue(
                TPricesTable::GetTableAndFieldName(db.rooms, db.rooms->PricePerDayField(0)));
            prices->ValueActualFrom()->SetValue(AFrom);
            prices->RefID()->SetValue(ARoom);
            prices->PeriodValues()->SetValue(item.AsPackedString());
        });
    }
    // From the records: the sum of the order's lines.
    TMoney LinesSum(const TID &AOrder)
    {
        TMoney sum;
        TTableReadLock lock(living);
        living->ForEachRead(
            [&] {
                const TNullableMoney line = living->CurrentSumm();
                if (living->OrderID()->Value() == AOrder && line.HasValue)
                    sum += line.Value;
            },
            feoNoSetWaitCursor);
        return sum;
    }
    TMoney Price(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return MoneyOrZero(db.orders->Price());
    }
};

// 4 nights at 1 000 less a fixed discount of 3 500 cost 500; the room's
// price then falls to 100 a night.
TEST_F(OrdersRecalcDiscountTest, ARecalculationCutsTheFixedDiscountToTheNewPrice)
{
    struct Case {
        const char *Path;
        const char *Key;
        std::function<bool(TOrdersTable *, const TIDs &)> Run;
        int Nights; // after the command
    };
    const Case cases[] = {
        {"Обновить расчет", "R",
         [](TOrdersTable *AOrders, const TIDs &AIDs) {
             return OrdersBatch::RecalculateOrders(AOrders, AIDs);
         },
         4},
        {"Продлить", "P",
         [](TOrdersTable *AOrders, const TIDs &AIDs) {
             return OrdersBatch::ProlongOrders(AOrders, AIDs, [](TDateTime &ADate) {
                 ADate = ChessToday + 5;
                 return true;
             });
         },
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        const QString key = QString::fromUtf8(c.Key);
        const TID room = db.AddRoom({key + QStringLiteral("-101")});
        const TID plain = db.AddRoom({key + QStringLiteral("-102")});
        for (const TID &r : {room, plain})
            SetDayPrice(r, 1000, ChessToday - 365);
        const TID order = db.AddOrder({{room}, ChessToday, ChessToday + 4, osLiving, {}, 0, 0,
                                       key + QStringLiteral("-1")});
        const TID other = db.AddOrder({{plain}, ChessToday, ChessToday + 4, osLiving, {}, 0, 0,
                                       key + QStringLiteral("-2")});
        db.BeginTransaction(etpNormal);
        {
            TTableReadLock lock(db.orders);
            for (const TID &id : {order, other}) {
                ASSERT_TRUE(db.orders->Locate(id));
                db.orders->CurrentUpdateCalc(false);
            }
        }
        AddRecord(living, [&] {
            living->OrderID()->SetValue(order);
            living->LivingKind()->SetValue(olkDiscount);
            living->Count()->SetValue(1.0);
            living->Price()->SetValue(TMoney::FromInt(-3500));
        });
        EditRecord(db.orders, order, [&] { db.orders->Price()->SetValue(LinesSum(order)); });
        db.EndTransaction();
        ASSERT_EQ(Price(order), TMoney::FromInt(500));

        for (const TID &r : {room, plain})
            SetDayPrice(r, 100, ChessToday - 1);
        MessageBoxRecorder boxes;
        ASSERT_TRUE(c.Run(db.orders, {order, other}));

        // The rooms now cost less than the discount: the price is nothing,
        // the discount line takes off what the rooms cost.
        EXPECT_EQ(Price(order), LinesSum(order));
        EXPECT_EQ(Price(order), TMoney());
        // The order without a discount is priced by the new tariff alone.
        EXPECT_EQ(Price(other), LinesSum(other));
        EXPECT_EQ(Price(other), TMoney::FromInt(100 * c.Nights));
        const TMoney cut = TMoney::FromInt(3500 - 100 * c.Nights);
        ASSERT_FALSE(boxes.Texts.isEmpty());
        const QString told = boxes.Texts.last();
        EXPECT_TRUE(told.contains(key + QStringLiteral("-1"))) << told.toStdString();
        EXPECT_TRUE(told.contains(CurrToDisplayStr(cut, true, true))) << told.toStdString();
        EXPECT_FALSE(told.contains(key + QStringLiteral("-2"))) << told.toStdString();
        EXPECT_EQ(told.count(u'\n'), 0) << "one order cut, one line";
    }
}

} // namespace
