// Loyalty point rules: the points a rule gives for an amount and the rule
// chosen for a payment.
#include "CashboxFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

class LoyaltyRulesTest : public ::testing::Test
{
protected:
    // Declared before the two table pointers because members are initialised in order: the global
    // variables copied below have to point to tables by then.
    CashboxDataBase db;
    TLoyaltyCardChargersTable *chargers =
        static_cast<TLoyaltyCardChargersTable *>(LoyaltyCardChargersTable);
    TTlmTable *types = LoyaltyCardTypesTable;

    // An unset optional leaves the field of the record null, which means no limit, whereas a limit
    // of 0 is written. PointsForAnAmount fills the members by position, so their order matters.
    struct Rule {
        TID Category;
        std::optional<qint64> Min, Max;
        bool ByCash = true;
        double Coef = 0.05;
        int RoundMode = lrmNone;
        std::optional<double> ResultMin, ResultMax;
    };
    TID AddRule(const Rule &ARule)
    {
        return AddRecord(chargers, [&] {
            chargers->LoyaltyCardType()->SetValue(ARule.Category);
            if (ARule.Min)
                chargers->PriceReceivedMin()->SetValue(TMoney::FromInt(*ARule.Min));
            if (ARule.Max)
                chargers->PriceReceivedMax()->SetValue(TMoney::FromInt(*ARule.Max));
            chargers->ByCash()->SetValue(ARule.ByCash);
            chargers->Coef()->SetValue(ARule.Coef);
            chargers->RoundMode()->SetValue(ARule.RoundMode);
            if (ARule.ResultMin)
                chargers->ResultMin()->SetValue(*ARule.ResultMin);
            if (ARule.ResultMax)
                chargers->ResultMax()->SetValue(*ARule.ResultMax);
        });
    }
    // The rule chosen for the payment, empty when none.
    TID Chosen(const TID &ACategory, int ACashMode, qint64 AAmount)
    {
        // LocateChargerFor leaves the table on the rule it found, and Cur then gives its ID. The
        // lock covers both, so the position cannot change between them.
        TTableReadLock lock(chargers);
        return chargers->LocateChargerFor(ACategory, ACashMode, TMoney::FromInt(AAmount),
                                          LocalDateToday())
                   ? chargers->Cur()
                   : TID();
    }
};

TEST_F(LoyaltyRulesTest, PointsForAnAmount)
{
    // 150 * 0.05 = 7.5. Rounding works on the size of the number, so -150 gives -7 or -8 and a
    // refund takes back exactly what the payment gave. The limits are applied after rounding, the
    // maximum last: with a minimum of 10 and a maximum of 9 the 7 becomes 10 and then 9.
    const struct {
        int RoundMode;
        std::optional<double> ResultMin, ResultMax;
        qint64 Amount;
        double Points;
    } cases[] = {
        {lrmDown, {}, {}, 150, 7},     {lrmUp, {}, {}, 150, 8},     {lrmNone, {}, {}, 150, 7.5},
        {lrmDown, {}, {}, -150, -7},   {lrmUp, {}, {}, -150, -8},   {lrmNone, {}, {}, -150, -7.5},
        {lrmDown, 10, {}, 150, 10},    {lrmDown, 10, 9, 150, 9},    {lrmDown, {}, 5, 150, 5},
        {lrmUp, {}, {}, 200, 10},      {lrmNone, {}, {}, 0, 0},
    };
    for (const auto &c : cases) {
        // Each case adds one more rule to the same table. The rule is located by its ID, so the
        // earlier ones have no effect on the result.
        const TID id = AddRule({TID(), {}, {}, true, 0.05, c.RoundMode, c.ResultMin, c.ResultMax});
        TTableReadLock lock(chargers);
        ASSERT_TRUE(chargers->Locate(id));
        EXPECT_DOUBLE_EQ(chargers->CalcScoresByCurrent(TMoney::FromInt(c.Amount)).ToDouble(),
                         c.Points)
            << c.RoundMode << " " << c.Amount;
    }
}

TEST_F(LoyaltyRulesTest, TheBestRuleForAPayment)
{
    const TID gold = AddRecord(types, [&] { types->NameField()->SetValue(QStringLiteral("Gold")); });
    const TID silver =
        AddRecord(types, [&] { types->NameField()->SetValue(QStringLiteral("Silver")); });
    // By default the rule has no amount limits and also serves cash.
    const auto rule = [](const TID &ACategory, std::optional<qint64> AMin = {},
                         std::optional<qint64> AMax = {}, bool AByCash = true) {
        Rule r;
        r.Category = ACategory;
        r.Min = AMin;
        r.Max = AMax;
        r.ByCash = AByCash;
        return r;
    };
    // An empty category fits every payment, and a more specific rule beats a more general one. By
    // the scores noted below a matching category gives 10 and a pair of amount limits 8, so the
    // last rule reaches 18 when it may be used.
    const TID bounded = AddRule(rule(TID(), 100, 1000));
    const TID forGold = AddRule(rule(gold));
    const TID any = AddRule(rule(TID()));
    // With ByCash off the rule is skipped for cash only, which is why the first two checks do not
    // choose it in spite of its score. ByCash on does not restrict a rule to cash: the bank
    // transfer below still finds one.
    const TID goldNoCash = AddRule(rule(gold, 0, 5000, false));

    EXPECT_EQ(Chosen(gold, cmCash, 500), forGold);           // 10 beats 8
    EXPECT_EQ(Chosen(gold, cmCash, -500), forGold);          // a refund counts by its size
    EXPECT_EQ(Chosen(gold, cmCard, 500), goldNoCash);        // 18
    EXPECT_EQ(Chosen(silver, cmCash, 500), bounded);         // another category's rule skipped
    EXPECT_EQ(Chosen(silver, cmCash, 50), any);              // below the minimum
    EXPECT_EQ(Chosen(TID(), cmBankTransfer, 2000), any);     // above the maximum
    // No rule is chosen although three of the four fit this category and amount: the way of
    // payment alone rules them out.
    EXPECT_EQ(Chosen(gold, cmClientBalance, 500), TID());    // personal account: none
    EXPECT_EQ(Chosen(gold, cmLoyaltyCard, 500), goldNoCash); // other ways pass
}

} // namespace
