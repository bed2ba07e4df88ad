// The rule of an order's price over a calculation of its stay: when the
// rows add up below nothing the fixed amounts are cut first, what a percent
// gave last, and a row cut keeps its amount alone.
#include "../PricingFixture.h"
#include "../PromoCodeFixture.h"

#include "model/money/unPromoCodesTables.h"
#include "orders/pricing/unOrderPriceRule.h"

#include <gtest/gtest.h>

// The rule over a calculation: the fixed amounts first (a discount line, a
// typed line below nothing, a promo code of a fixed amount), a percent's
// amount last, each cut row keeping its amount alone.
TEST(OrderPriceRuleCalc, FixedAmountsAreCutBeforeWhatAPercentGave)
{
    PricingDataBase db;
    const auto code = [&](const QString &AName, int APercent, qint64 AFixed) {
        return AddPromoCode(db, AName, APercent, AFixed);
    };
    const TID percent = code(QStringLiteral("ЛЕТО7"), 7, 0);
    const TID fixed = code(QStringLiteral("МИНУС333"), 0, 333);
    TOrderCalcTable calc;
    calc.CreateIndependent({});
    TTableUpdateLock lock(&calc, false);
    const auto row = [&](int AMode, int AKind, qint64 APrice, int ADiscount, const TID &ACode) {
        calc.Append();
        calc.Mode()->SetValue(AMode);
        calc.LivingKind()->SetValue(AKind);
        calc.Count()->SetValue(1.0);
        calc.Price()->SetValue(TMoney::FromInt(APrice));
        if (ADiscount)
            calc.Discount()->SetValue(ADiscount);
        calc.PromoCodeID()->SetValue(ACode);
        calc.Post();
        return calc.Cur();
    };
    row(ocmLiving, olkLocation, 1000, 10, {});                          // 900
    const TID byPercent = row(ocmPromoCode, 0, -63, 0, percent);        // −63
    const TID typed = row(ocmCustom, 0, -200, 0, {});                   // −200
    const TID byFixed = row(ocmPromoCode, 0, -333, 0, fixed);           // −333
    const TID discount = row(ocmLiving, olkDiscount, -500, 10, {});     // −450
    const TOrderPriceKept kept = KeepOrderPriceAboveNothing(&calc);
    EXPECT_EQ(kept.Price, TMoney());
    EXPECT_EQ(kept.Cut, TMoney::FromInt(146));
    EXPECT_EQ(kept.CutRows, (TIDs{discount}));
    ASSERT_TRUE(calc.Locate(discount));
    EXPECT_EQ(calc.Summ()->Value(), TMoney::FromInt(-304));
    EXPECT_TRUE(calc.Discount()->IsNull());
    for (const TID &untouched : {byPercent, typed, byFixed}) {
        ASSERT_TRUE(calc.Locate(untouched));
        EXPECT_FALSE(calc.Price()->IsNull());
    }
}
