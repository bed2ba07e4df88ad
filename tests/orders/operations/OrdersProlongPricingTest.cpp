// Prolonging and splitting orders priced by the tariffs and the order
// calculation that the pricing unit installs.
#include "../PricingFixture.h"

#include "orders/operations/unOrdersProlong.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kOppArrival = BookingToday;

class OrdersProlongPricingTest : public ::testing::Test
{
protected:
    PricingDataBase db{{ModuleOrdersProlong}};
    TOrdersTable *orders = db.orders;
    TOrderLivingTable *living = db.living;
    TID room = db.AddRoom(QStringLiteral("101"));
    TID other = db.AddRoom(QStringLiteral("102"));

    OrdersProlongPricingTest()
    {
        db.SetDayPrice(room, 1000);
        db.SetDayPrice(other, 1500);
    }

    TID AddStay(int ANights, int AMode, const TMoney &APrice)
    {
        return db.AddIn(orders, [&] {
            orders->State()->SetValue(osLiving);
            orders->DateFrom()->SetValue(kOppArrival);
            orders->TimeFrom()->SetValue(EncodeTime(14, 0));
            orders->DateTo()->SetValue(kOppArrival + ANights);
            orders->TimeTo()->SetValue(EncodeTime(12, 0));
            orders->Locations()->SetValue({room});
            orders->PriceNumber()->SetValue(0);
            orders->AutoProlong()->SetValue(true);
            orders->ProlongCalcMode()->SetValue(AMode);
            orders->Price()->SetValue(APrice);
        });
    }
    template <class F> void OnOrder(const TID &AOrder, F &&ADo)
    {
        db.InTransaction([&] {
            TTableReadLock lock(orders);
            ASSERT_TRUE(orders->Locate(AOrder));
            ADo();
        });
    }
    TMoney Price(const TID &AOrder)
    {
        TTableReadLock lock(orders);
        EXPECT_TRUE(orders->Locate(AOrder));
        return orders->Price()->Value();
    }
    // Room name, times and price of every line of the order.
    QStringList Lines(const TID &AOrder)
    {
        QStringList result;
        living->ForEachRead(
            [&] {
                if (living->OrderID()->Value() == AOrder)
                    result << QStringLiteral("%1|%2|%3|%4")
                                  .arg(living->LocationID()->Value() == room    ? "101"
                                       : living->LocationID()->Value() == other ? "102"
                                                                                : "")
                                  .arg(living->CustomName()->Value())
                                  .arg(living->Times()->Value())
                                  .arg(living->Price()->Value().ToDouble());
            },
            feoNoSetWaitCursor);
        result.sort();
        return result;
    }
};

TEST_F(OrdersProlongPricingTest, TheRecalculatingModeRepricesTheWholeStay)
{
    // A stored price that no longer matches the tariff is replaced.
    const TID order = AddStay(2, 1, TMoney::FromInt(123));
    OnOrder(order, [&] { orders->ProlongCurrent(2); });
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("101||4|1000")}));
    EXPECT_EQ(Price(order), TMoney::FromInt(4000));
    // Recalculating again finds the same line and the same price.
    OnOrder(order, [&] { orders->CurrentUpdateCalc(false); });
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("101||4|1000")}));
    EXPECT_EQ(Price(order), TMoney::FromInt(4000));
}

TEST_F(OrdersProlongPricingTest, TheFixedModePricesTheAddedDaysByTheTariff)
{
    const TID order = AddStay(2, 1, TMoney());
    OnOrder(order, [&] { orders->CurrentUpdateCalc(false); });
    ASSERT_EQ(Price(order), TMoney::FromInt(2000));
    OnOrder(order, [&] {
        orders->Edit();
        orders->ProlongCalcMode()->SetValue(0);
        orders->Post();
        orders->ProlongCurrent(2);
    });
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("101||4|1000")}));
    EXPECT_EQ(Price(order), TMoney::FromInt(4000));
}

TEST_F(OrdersProlongPricingTest, SplittingRepricesBothPartsAndEveryPartEndsWithOnePrice)
{
    const TID order = AddStay(4, 1, TMoney());
    OnOrder(order, [&] { orders->CurrentUpdateCalc(false); });
    db.AddIn(living, [&] {
        living->OrderID()->SetValue(order);
        living->LivingKind()->SetValue(olkLocation);
        living->CustomName()->SetValue(QStringLiteral("Завтрак"));
        living->Count()->SetValue(1.0);
        living->Times()->SetValue(1.0);
        living->Price()->SetValue(TMoney::FromInt(500));
    });
    OnOrder(order, [&] {
        orders->Edit();
        orders->Price()->SetValue(TMoney::FromInt(4500));
        orders->Post();
    });
    TID second;
    OnOrder(order, [&] { second = orders->SeparateCurrentOrder({other}, kOppArrival + 3); });
    // 4500 less the 4000 of the room, plus three nights at 1000 and one at
    // 1500 in the other room.
    const TMoney total = TMoney::FromInt(500 + 3000 + 1500);
    EXPECT_EQ(Price(order), total);
    EXPECT_EQ(Price(second), total);
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("101||3|1000"),
                                         QStringLiteral("|Завтрак|1|500")}));
    EXPECT_EQ(Lines(second), QStringList({QStringLiteral("102||1|1500")}));
}

} // namespace
