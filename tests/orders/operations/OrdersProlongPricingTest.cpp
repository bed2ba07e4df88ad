// Prolonging and splitting orders priced by the tariffs and the order
// calculation that the pricing unit installs.
#include "../PricingFixture.h"

#include "base/values/cuMoneyText.h"
#include "orders/operations/unOrdersProlong.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kOppArrival = BookingToday;

// Fixture with two rooms of different day prices, so a line's price alone tells which room's
// tariff was used. The tests store a stay, run the operation on it through OnOrder, then compare
// the stored price with the living lines.
class OrdersProlongPricingTest : public ::testing::Test
{
protected:
    // Must stay the first member: orders, living, room and other are all initialised from db, and
    // members are initialised in the order of declaration.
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

    // Stores only the order record, with APrice as given and no living lines; lines appear once a
    // calculation or a prolongation has run. AMode goes to ProlongCalcMode, where the tests use 1
    // to price the whole stay again and 0 to price just the added days.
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
    // A stay of nights at 1 333,33 a night in a room of its own, priced.
    TID DearStay(int ANights)
    {
        // Adds a room on each call. The price has odd kopecks on purpose: percents of it do not
        // come out in whole kopecks, which is what exposes missing rounding.
        const TID dear = db.AddRoom(QStringLiteral("103"));
        db.SetDayPrice(dear, 1333.33);
        const TID order = db.AddIn(orders, [&] {
            orders->State()->SetValue(osLiving);
            orders->DateFrom()->SetValue(kOppArrival);
            orders->DateTo()->SetValue(kOppArrival + ANights);
            orders->Locations()->SetValue({dear});
            orders->PriceNumber()->SetValue(0);
        });
        // The calculation creates the room's line and stores the price, for example 2 × 1333.33 =
        // 2666.66 for two nights.
        OnOrder(order, [&] { orders->CurrentUpdateCalc(false); });
        return order;
    }
    // The table operations under test work on the current record, so ADo runs in a transaction
    // with the order located under a read lock. If the order is not found, the assertion leaves
    // the lambda before ADo can touch another record.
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
        // EXPECT rather than ASSERT, because a fatal assertion can be used only in functions
        // returning void.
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
        // Sorting makes the comparison independent of record order. Digits sort before "|", so
        // lines with a room number come ahead of those without one.
        result.sort();
        return result;
    }
};

TEST_F(OrdersProlongPricingTest, TheRecalculatingModeRepricesTheWholeStay)
{
    // A stored price that no longer matches the tariff is replaced.
    const TID order = AddStay(2, 1, TMoney::FromInt(123));
    // Adding two nights to the stored 123 would give 2123; the expected 4000 is four nights at
    // 1000, so the old price must not survive.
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
    // Created in mode 1 and calculated first, so that a line of two nights and a matching price of
    // 2000 exist before the mode is switched.
    const TID order = AddStay(2, 1, TMoney());
    OnOrder(order, [&] { orders->CurrentUpdateCalc(false); });
    ASSERT_EQ(Price(order), TMoney::FromInt(2000));
    // The mode is posted before prolonging, within one OnOrder call, so both steps act on the same
    // located record.
    OnOrder(order, [&] {
        orders->Edit();
        orders->ProlongCalcMode()->SetValue(0);
        orders->Post();
        orders->ProlongCurrent(2);
    });
    // The added nights extend the existing line from 2 to 4 rather than making a second line at
    // the same price.
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("101||4|1000")}));
    EXPECT_EQ(Price(order), TMoney::FromInt(4000));
}

TEST_F(OrdersProlongPricingTest, SplittingRepricesBothPartsAndEveryPartEndsWithOnePrice)
{
    const TID order = AddStay(4, 1, TMoney());
    OnOrder(order, [&] { orders->CurrentUpdateCalc(false); });
    // A custom line of the location kind with no room set: it belongs to the stay but not to any
    // night, so the split has no date by which to divide it.
    db.AddIn(living, [&] {
        living->OrderID()->SetValue(order);
        living->LivingKind()->SetValue(olkLocation);
        living->CustomName()->SetValue(QStringLiteral("Завтрак"));
        living->Count()->SetValue(1.0);
        living->Times()->SetValue(1.0);
        living->Price()->SetValue(TMoney::FromInt(500));
    });
    // Brings the stored price to 4 × 1000 + 500, in agreement with the lines, because the split is
    // expected to carry the 500 over.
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
    // Both parts hold the price of the whole stay, 5000, and not their own shares of 3500 and
    // 1500.
    EXPECT_EQ(Price(order), total);
    EXPECT_EQ(Price(second), total);
    // The breakfast stays whole with the first part and is not copied to the second.
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("101||3|1000"),
                                         QStringLiteral("|Завтрак|1|500")}));
    EXPECT_EQ(Lines(second), QStringList({QStringLiteral("102||1|1500")}));
}

// A stay with a percent discount on its room and a fixed discount: the
// parts are priced in whole kopecks, the fixed discount stays with the stay,
// and every part carries the sum of all the parts' lines.
TEST_F(OrdersProlongPricingTest, SplittingKeepsTheDiscountsAndWholeKopecks)
{
    const TID order = DearStay(4);
    db.InTransaction([&] {
        TTableUpdateLock lock(living, true);
        // The percent is set before the fixed discount is appended, so the loop reaches just the
        // calculated room line and the −200 line gets no percent of its own.
        living->ForEach([&] {
            if (living->OrderID()->Value() != order)
                return;
            living->Edit();
            living->Discount()->SetValue(15);
            living->Post();
        });
        living->Append();
        living->OrderID()->SetValue(order);
        living->LivingKind()->SetValue(olkDiscount);
        living->Count()->SetValue(1.0);
        living->Price()->SetValue(TMoney::FromInt(-200));
        living->Post();
    });
    // The lines' sums, from the records.
    const auto linesSum = [&](const TIDs &AOrders) {
        TMoney sum;
        TTableReadLock lock(living);
        living->ForEachRead(
            [&] {
                if (AOrders.contains(living->OrderID()->Value())) {
                    const TNullableMoney line = living->CurrentSumm();
                    EXPECT_EQ(line.Value.Raw() % 100, 0) << line.Value.ToString().toStdString();
                    sum += line.Value;
                }
            },
            feoNoSetWaitCursor);
        return sum;
    };
    // The price is taken from the lines just changed, so the split starts from an order whose
    // price already includes both discounts.
    OnOrder(order, [&] {
        orders->Edit();
        orders->Price()->SetValue(linesSum({order}));
        orders->Post();
    });
    TID second;
    OnOrder(order, [&] { second = orders->SeparateCurrentOrder({other}, kOppArrival + 3); });
    // Read again after the split and over both orders, so it covers the shortened line, the new
    // room's line and the fixed discount.
    const TMoney total = linesSum({order, second});
    EXPECT_EQ(total.Raw() % 100, 0);
    EXPECT_EQ(Price(order), total);
    // Worked through: 3 × 1333.33 = 3999.99, less 15 % is 3399.9915, kept as 3399.99; with 1275
    // added and 200 taken off, the stay costs 4474.99. The 15 % has to reach the new room's line
    // as well, or that night would cost 1500.
    EXPECT_EQ(Price(second), total);
    // Three nights at 1 333,33 and one at 1 500 less 15 %, less the 200.
    EXPECT_EQ(total, TMoney::FromRaw(33999900) + TMoney::FromInt(1275) - TMoney::FromInt(200));
    // The total alone does not show which part holds the discount; this requires a discount line
    // on the first one.
    bool fixed = false;
    living->ForEachRead(
        [&] {
            if (living->OrderID()->Value() == order && living->LivingKind()->Value() == olkDiscount)
                fixed = true;
        },
        feoNoSetWaitCursor);
    EXPECT_TRUE(fixed) << "the fixed discount was dropped";
}

// The stay's rooms cost less after the split than the fixed discount it
// kept: the discount is cut to the price, never below nothing, and the cut
// is told.
TEST_F(OrdersProlongPricingTest, ASplitCutsAFixedDiscountAboveTheNewPrice)
{
    // Two nights come to 2666.66, so the discount of 2500 still fits before the split and is too
    // large only after it.
    const TID order = DearStay(2);
    db.AddIn(living, [&] {
        living->OrderID()->SetValue(order);
        living->LivingKind()->SetValue(olkDiscount);
        living->Count()->SetValue(1.0);
        living->Price()->SetValue(TMoney::FromInt(-2500));
    });
    OnOrder(order, [&] {
        orders->Edit();
        orders->Price()->SetValue(TMoney::FromRaw(1666600)); // 2 666,66 − 2 500
        orders->Post();
    });
    TID second;
    TMoney cut;
    // The second night moves to the room at 1000, which lowers the rooms' cost to 2333.33. The cut
    // comes back through the last argument.
    OnOrder(order, [&] { second = orders->SeparateCurrentOrder({room}, kOppArrival + 1, &cut); });
    // 1 333,33 and 1 000 less 2 500 would be −166,67.
    EXPECT_EQ(cut, TMoney::FromRaw(1666700));
    EXPECT_EQ(Price(order), TMoney());
    EXPECT_EQ(Price(second), TMoney());
    // Summed from the records of both parts: a zero here shows that the discount line itself was
    // reduced, and not merely that the orders' prices were held at nothing.
    TMoney lines;
    living->ForEachRead(
        [&] {
            if (living->OrderID()->Value() == order || living->OrderID()->Value() == second)
                lines += living->CurrentSumm().Value;
        },
        feoNoSetWaitCursor);
    EXPECT_EQ(lines, TMoney());
    // The message must show the amount formatted the same way as CurrToDisplayStr does with these
    // flags.
    EXPECT_TRUE(OrderSplitDiscountCutText(cut).contains(CurrToDisplayStr(cut, true, true)))
        << OrderSplitDiscountCutText(cut).toStdString();
}

} // namespace
