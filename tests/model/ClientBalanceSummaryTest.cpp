// A client's balance at the start and the end of a period: only his balance
// movements (no order) count, by the day they were made.
#include "CashboxFixture.h"

#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unClientBalanceSummary.h"

#include <gtest/gtest.h>

namespace
{

class ClientBalanceSummaryTest : public ::testing::Test
{
protected:
    CashboxDataBase db;
    TCashboxTable *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    TID ivan = db.AddNamed(db.clients, QStringLiteral("Иван"));
    TID olga = db.AddNamed(db.clients, QStringLiteral("Ольга"));

    void Move(const TID &AClient, int ADay, int AMoney, const TID &AOrder = {})
    {
        AddRecord(cashbox, [&] {
            cashbox->Client()->SetValue(AClient);
            if (!AOrder.isEmpty())
                cashbox->Order()->SetValue(AOrder);
            cashbox->Money()->SetValue(TMoney::FromInt(AMoney));
            cashbox->CreateDateTime()->Date()->SetValue(EncodeDate(2024, 3, ADay));
        });
    }
    static TDatePeriod March(int AFrom, int ATo)
    {
        return {AFrom ? EncodeDate(2024, 3, AFrom) : 0, ATo ? EncodeDate(2024, 3, ATo) : 0};
    }
};

} // namespace

TEST_F(ClientBalanceSummaryTest, NoMovementsGiveZeroBalances)
{
    const TClientBalanceSummary summary = ClientBalanceSummary(cashbox, ivan, March(10, 20));
    EXPECT_EQ(summary.Initial, TMoney());
    EXPECT_EQ(summary.Final, TMoney());
}

TEST_F(ClientBalanceSummaryTest, TheDayBeforeTheStartCountsInBothAndAfterTheFinishInNeither)
{
    const TID order = db.AddOrder(QStringLiteral("1"));
    Move(ivan, 9, 1000);         // the day before the start
    Move(ivan, 10, 200);         // the first day
    Move(ivan, 20, -50);         // the last day
    Move(ivan, 21, 7000);        // the day after the finish
    Move(ivan, 5, 300, order);   // an order's payment, not the balance
    Move(olga, 5, 900);          // another client
    TClientBalanceSummary summary = ClientBalanceSummary(cashbox, ivan, March(10, 20));
    EXPECT_EQ(summary.Initial, TMoney::FromInt(1000));
    EXPECT_EQ(summary.Final, TMoney::FromInt(1150));
    // Open ends: nothing before an open start, everything up to an open finish.
    summary = ClientBalanceSummary(cashbox, ivan, March(0, 0));
    EXPECT_EQ(summary.Initial, TMoney());
    EXPECT_EQ(summary.Final, TMoney::FromInt(8150));
}
