// The rules behind the clients' figures: the day the debt arose and the rank
// of order states.
#include "model/persons/unClientsTable.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kClientsRulesDay = 45292; // 2024-01-01

TMoney ClientsRulesRub(qint64 AUnits)
{
    return TMoney::FromInt(AUnits);
}

TClientDebtOrder Order(int AFrom, int ATo, qint64 APrice, qint64 AReceived, int ADays = -1)
{
    TClientDebtOrder order;
    order.DateFrom = kClientsRulesDay + AFrom;
    order.DateTo = kClientsRulesDay + ATo;
    order.Price = ClientsRulesRub(APrice);
    order.PriceReceived = ClientsRulesRub(AReceived);
    order.Days = ADays >= 0 ? ADays : ATo - AFrom;
    return order;
}

struct MinusDateCase {
    const char *Name;
    QList<TClientDebtOrder> Orders;
    TMoney Balance;
    int Expected; // day offset, -1: no debt
};

TEST(ClientsRules, MinusDate)
{
    const MinusDateCase cases[] = {
        {"no orders", {}, {}, -1},
        {"three days for 900 with 1500 received", {Order(0, 3, 900, 1500)}, {}, -1},
        // The 600 over feeds the days of a later unpaid order...
        {"overpayment covers a later order",
         {Order(0, 3, 900, 1500), Order(10, 12, 600, 0)},
         {},
         -1},
        // ...but no more than 600: 301 a day leaves the second day short.
        {"overpayment is 600 only",
         {Order(0, 3, 900, 1500), Order(10, 12, 602, 0)},
         {},
         11},
        // The payment of the latest day moves to the unpaid first day.
        {"unpaid day before a paid order",
         {Order(0, 1, 100, 0), Order(1, 3, 200, 200)},
         {},
         2},
        {"balance equal to the debt clears it", {Order(0, 1, 100, 0)}, ClientsRulesRub(100), -1},
        {"balance one unit short",
         {Order(0, 1, 100, 0)},
         TMoney::FromRaw(ClientsRulesRub(100).Raw() - 1),
         0},
        {"an order on one day lasts one day", {Order(5, 5, 100, 50)}, {}, 5},
        // Days 0: the price is shared over the days from start to finish.
        {"days missing", {Order(0, 3, 300, 100, 0)}, {}, 1},
        {"fully paid", {Order(0, 2, 200, 200)}, {}, -1},
    };
    for (const MinusDateCase &c : cases) {
        const TDateTime result = CalcMinusDate(c.Orders, c.Balance);
        if (c.Expected < 0)
            EXPECT_EQ(result, 0) << c.Name;
        else
            EXPECT_EQ(result, kClientsRulesDay + c.Expected) << c.Name;
    }
}

TEST(ClientsRules, OrderStateRanks)
{
    // Lowest first: repair, cancelled, departed, temporary, unprocessed,
    // reserved, living.
    const int order[] = {2, 3, 4, 6, 5, 0, 1};
    for (int i = 1; i < int(std::size(order)); ++i)
        EXPECT_LT(OrderStateRank(order[i - 1]), OrderStateRank(order[i])) << order[i];
    EXPECT_LT(OrderStateRank(7), OrderStateRank(2));
}

} // namespace
