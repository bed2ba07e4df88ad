// Pay around orders: the rate for making out an order, the agent's fee and a
// partner's earnings from his services and rooms.
#include "../BusinessFixture.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderCreateTaxTable.h"
#include "orders/tables/unServicesTables.h"

#include <gtest/gtest.h>

namespace
{

// Checks who is paid what for an order: the worker who makes it out, the partner whose service is
// sold in it, and the agent who brought it. OrderPayDataBase creates the tables, and the two test
// classes add helpers that enter rates, services and sales. The calculations take no order as an
// argument but work on the current record of the orders table, so each test locks that table and
// locates its order before calling them. Rates work the same way: one must be chosen before its
// pay is calculated.
constexpr TDateTime kOrdPayJan1 = 45292; // 2024-01-01

// The prices table is added by its member initializer, so it already exists when the constructor
// body makes the others. The pointers stay null until Make has run.
class OrderPayDataBase : public ModelDataBase
{
public:
    PricesStandIn *prices = Add<PricesStandIn>(QStringLiteral("Prices"), QStringLiteral("T"));
    TEmployeesTable *persons = nullptr;
    TOrdersTable *orders = nullptr;
    TRoomsTable *rooms = nullptr;
    TOrderLivingTable *living = nullptr;
    TServicesTable *services = nullptr;
    TOrderServicesTable *orderServices = nullptr;
    TBookingPromoutersTable *promouters = nullptr;
    TOrderCreateTaxTable *rates = nullptr;

    OrderPayDataBase()
    {
        // Both registrations come before Make, which creates the tables through the addresses
        // listed; only after that do the accessors below have a table to return.
        RegisterBusinessFixtureTables();
        RegisterBookingTables();
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &ClientsTable,
              &PersonsTable, &PartnersTable, &PromoutersTable, &OrdersTable, &OrderLivingTable,
              &ServicesTable, &OrderServicesTable, &OrderCreateTaxTable},
             BusinessModules());
        persons = Employees();
        orders = Orders();
        rooms = Rooms();
        living = OrderLiving();
        services = static_cast<TServicesTable *>(ServicesTable);
        orderServices = static_cast<TOrderServicesTable *>(OrderServicesTable);
        // Unlike the plain casts above, this one is checked and gives null if the table made is of
        // another class.
        promouters = dynamic_cast<TBookingPromoutersTable *>(PromoutersTable);
        rates = OrderCreateTax();
    }
    // Adds one record in a transaction of its own, with ASet filling in the fields, and closes it
    // before returning the identifier, so calls must not be nested inside another ASet.
    template <class F> TID AddIn(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(ATable, ASet);
        EndTransaction();
        return id;
    }
    template <class F> void Edit(TTlmTable *ATable, const TID &AID, F &&ASet)
    {
        BeginTransaction(etpNormal);
        EditRecord(ATable, AID, ASet);
        EndTransaction();
    }
    // The order has a state, two days and a price but no room, guests or services; a test adds
    // what else it needs.
    TID AddOrder(int AState, qint64 APrice)
    {
        return AddIn(orders, [&] {
            orders->State()->SetValue(AState);
            orders->DateFrom()->SetValue(kOrdPayJan1);
            orders->DateTo()->SetValue(kOrdPayJan1 + 2);
            orders->Price()->SetValue(TMoney::FromInt(APrice));
        });
    }
};

// GoogleTest constructs the fixture anew for every test, so rates and orders of one test are never
// seen by another.
class OrderPayTest : public ::testing::Test
{
protected:
    OrderPayDataBase db;

    TID AddMark(const QString &AName)
    {
        // The marks are kept in a table reached through the employees table, not in one of the
        // pointers of the database class.
        TTlmTable *marks = db.persons->MarksTable();
        return db.AddIn(marks, [&] { marks->NameField()->SetValue(AName); });
    }
    // The value -1 leaves a field unset, which differs from a pay of 0; the test of a rate without
    // pay depends on that.
    struct Rate {
        TID Mark = {};
        bool NonFinished = false;
        bool Cancelled = false;
        int Percent = -1;
        qint64 Fixed = -1;
        QString Condition = {};
    };
    // A rate: its mark, IncludeNonFinished, its percent and fixed sum (-1:
    // none) and its condition.
    TID AddRate(const TID &AMark, bool ANonFinished, int APercent, qint64 AFixed,
                const QString &ACondition = {})
    {
        // This short form has no parameter for cancelled orders, so the rate keeps the default and
        // does not cover them.
        Rate rate;
        rate.Mark = AMark;
        rate.NonFinished = ANonFinished;
        rate.Percent = APercent;
        rate.Fixed = AFixed;
        rate.Condition = ACondition;
        return AddRate(rate);
    }
    TID AddRate(const Rate &ARate)
    {
        TOrderCreateTaxTable *rates = db.rates;
        return db.AddIn(rates, [&] {
            // The rate starts 400 days before the orders, so its starting date does not keep it
            // from being chosen.
            rates->ActualFrom()->SetValue(kOrdPayJan1 - 400);
            // The mark is a linked table that may be absent, in which case the rate is entered
            // without one.
            if (rates->EmployeeMark())
                rates->EmployeeMark()->ID()->SetValue(ARate.Mark);
            rates->IncludeNonFinished()->SetValue(ARate.NonFinished);
            rates->IncludeCancelled()->SetValue(ARate.Cancelled);
            // Zero passes this test and is written as a real value; only a negative number leaves
            // the field alone.
            if (ARate.Percent >= 0)
                rates->SalaryPercent()->SetValue(ARate.Percent);
            if (ARate.Fixed >= 0)
                rates->SalaryFixed()->SetValue(TMoney::FromInt(ARate.Fixed));
            rates->ConditionFormula()->SetValue(ARate.Condition);
        });
    }
    // The rate chosen for the order and a worker with the marks; empty when
    // none fits.
    TID Chosen(const TID &AOrder, const TIDs &AMarks)
    {
        TTableReadLock lock(db.orders);
        db.orders->Locate(AOrder);
        // A successful call leaves the rates table standing on the chosen rate, whose identifier
        // is read here and whose pay a later calculation uses.
        return db.rates->LocateTaxForCurrentOrder(AMarks) ? db.rates->Cur() : TID();
    }
    // Expected texts are formatted by the program's own function, so they do not depend on its
    // separators or currency sign.
    static QString Money(qint64 AValue) { return CurrToDisplayStr(TMoney::FromInt(AValue), true, false); }
};

// The general rate is entered first, so picking the first fitting row would be wrong. With the
// mark, the rate that also has a condition wins; once its condition gives 0, the choice falls back
// to the rate with the mark alone.
TEST_F(OrderPayTest, AMarksRateBeatsAGeneralOneStandingBeforeIt)
{
    const TID mark = AddMark(QStringLiteral("Администраторы"));
    const TID general = AddRate({}, true, -1, 10);
    const TID forMark = AddRate(mark, true, -1, 20);
    const TID markAndCondition =
        AddRate(mark, true, -1, 30, QStringLiteral("1"));
    const TID order = db.AddOrder(osLiving, 1000);
    // A worker without marks gets the general rate, never one tied to a mark.
    EXPECT_EQ(Chosen(order, {}), general);
    EXPECT_EQ(Chosen(order, {mark}), markAndCondition);
    db.Edit(db.rates, markAndCondition, [&] {
        db.rates->ConditionFormula()->SetValue(QStringLiteral("0"));
    });
    EXPECT_EQ(Chosen(order, {mark}), forMark);
}

// A departed order fits a rate without further flags. Reserved and living orders need
// IncludeNonFinished, and a cancelled one needs IncludeCancelled, which the other flag does not
// replace.
TEST_F(OrderPayTest, OrderStatesThatARateCovers)
{
    const TID plain = AddRate({}, false, -1, 10);
    const struct {
        int State;
        bool NonFinished, Cancelled;
        bool Fits;
    } cases[] = {
        {osReserved, false, false, false}, {osLiving, false, false, false},
        {osDeparted, false, false, true}, {osCancelled, false, false, false},
        {osCancelled, false, true, true}, {osLiving, true, false, true},
        {osCancelled, true, false, false}, {osReserved, true, false, true},
    };
    for (const auto &c : cases) {
        // One rate is switched over for every case, so nothing else can be chosen and a miss shows
        // as an empty identifier.
        db.Edit(db.rates, plain, [&] {
            db.rates->IncludeNonFinished()->SetValue(c.NonFinished);
            db.rates->IncludeCancelled()->SetValue(c.Cancelled);
        });
        const TID order = db.AddOrder(c.State, 1000);
        EXPECT_EQ(Chosen(order, {}), c.Fits ? plain : TID())
            << c.State << " " << c.NonFinished << c.Cancelled;
    }
}

TEST_F(OrderPayTest, PercentAndFixedSumWithTheirDetails)
{
    AddRate({}, true, 5, 100);
    const TID order = db.AddOrder(osDeparted, 10000);
    // Besides checking the choice, this call moves the rates table to the rate that the
    // calculation below reads.
    ASSERT_FALSE(Chosen(order, {}).isEmpty());
    QString details;
    // Chosen released its own lock on returning, so the order is locked and located again for the
    // calculation.
    TTableReadLock lock(db.orders);
    db.orders->Locate(order);
    // 5% of 10000 is 500, and the fixed sum of 100 brings it to 600.
    EXPECT_EQ(db.rates->CalcSalaryForCurrentOrder(&details), TVariant(600.0));
    EXPECT_EQ(details, QStringLiteral("5% от ") + Money(10000) + QStringLiteral(" + ") + Money(100));
}

// The rate is still chosen, but with neither a percent nor a fixed sum the result is null rather
// than 0, and no details are written.
TEST_F(OrderPayTest, ARateWithoutPayGivesAnEmptyValue)
{
    AddRate({}, true, -1, -1);
    const TID order = db.AddOrder(osDeparted, 10000);
    ASSERT_FALSE(Chosen(order, {}).isEmpty());
    TTableReadLock lock(db.orders);
    db.orders->Locate(order);
    QString details;
    EXPECT_TRUE(db.rates->CalcSalaryForCurrentOrder(&details).IsNull());
    EXPECT_TRUE(details.isEmpty());
}

class PartnerPayTest : public OrderPayTest
{
protected:
    // Only an identifier: no partner record is added, as the services refer to it by value.
    TID partner = QStringLiteral("PRT1");
    TID AddService(qint64 ASalary, int AMaxCount, qint64 ACommission = -1)
    {
        const TID service = db.AddIn(db.services, [&] {
            db.services->NameField()->SetValue(QStringLiteral("Экскурсия"));
            db.services->Partner()->SetValue(partner);
            // A maximum of 0 leaves the field unset, which means no limit on the count.
            if (AMaxCount > 0)
                db.services->PartnerSalaryMaxCount()->SetValue(AMaxCount);
        });
        // Prices are stored by table, field and record, so the service must have its identifier
        // first.
        db.prices->Set(db.services, db.services->PartnerSalary(), service, double(ASalary));
        // With the default of -1 no commission is entered at all, and the partner's salary is paid
        // in full.
        if (ACommission >= 0)
            db.prices->Set(db.services, db.services->PartnerComission(), service,
                           double(ACommission));
        return service;
    }
    void Sell(const TID &AOrder, const TID &AService, double ACount)
    {
        db.AddIn(db.orderServices, [&] {
            db.orderServices->Order()->SetValue(AOrder);
            db.orderServices->Service()->SetValue(AService);
            db.orderServices->AddMode()->SetValue(0);
            db.orderServices->Count()->SetValue(ACount);
            // The sale price has no part in the results checked, which come from the salary, the
            // commission and the count.
            db.orderServices->Price()->SetValue(TMoney::FromInt(10));
        });
    }
    // Returns false when the order holds no sale of the service. The paid count is dropped, since
    // the tests read it from the details.
    bool Pay(const TID &AOrder, const TID &AService, TVariant &AResult, QString &ADetails)
    {
        TTableReadLock lock(db.orders);
        db.orders->Locate(AOrder);
        TVariant count;
        return CalcOrderServicePartnerPayment(AService, count, ADetails, AResult);
    }
};

// The two sales of the capped service add up to 5 before the limit of 3 applies, giving 3 × 50 =
// 150; the service without a limit pays 5 × 50 = 250.
TEST_F(PartnerPayTest, AServiceSoldFiveTimesPaysUpToItsMaximumCount)
{
    const TID capped = AddService(50, 3);
    const TID open = AddService(50, 0);
    const TID order = db.AddOrder(osDeparted, 0);
    Sell(order, capped, 2);
    Sell(order, capped, 3);
    Sell(order, open, 5);
    TVariant result;
    QString details;
    ASSERT_TRUE(Pay(order, capped, result, details));
    EXPECT_EQ(result, TVariant(150.0));
    EXPECT_EQ(details, QStringLiteral("3 * ") + Money(50));
    details.clear();
    ASSERT_TRUE(Pay(order, open, result, details));
    EXPECT_EQ(result, TVariant(250.0));
    // The partner's services come back in the order they were added.
    EXPECT_EQ(GetPartnerServices(partner), (TIDs{capped, open}));
}

TEST_F(PartnerPayTest, ACommissionAboveTheSalaryIsNegativeAndAnUnsoldServiceIsNone)
{
    const TID service = AddService(10, 0, 30);
    const TID unsold = AddService(10, 0);
    const TID order = db.AddOrder(osDeparted, 0);
    Sell(order, service, 2);
    TVariant result;
    QString details;
    ASSERT_TRUE(Pay(order, service, result, details));
    // The commission is taken off for each piece: (10 - 30) × 2 = -40, and the result is not held
    // at 0.
    EXPECT_EQ(result, TVariant(-40.0));
    // A value set beforehand shows that the failing call resets the result to null itself.
    result = TVariant(1.0);
    EXPECT_FALSE(Pay(order, unsold, result, details));
    EXPECT_TRUE(result.IsNull());
}

TEST_F(OrderPayTest, AnAgentPaidAtTheSaleGetsNoFeeAndAPercentOfNoLivingIsEmpty)
{
    const TID agent = QStringLiteral("P7");
    const TID record = db.AddIn(db.promouters, [&] { db.promouters->EmployeeID()->SetValue(agent); });
    // The percent is stored under the agent's record in the promouters table, while the order
    // refers to him by his employee identifier.
    db.prices->Set(db.promouters, db.promouters->SalaryPercent(), record, 10.0);
    // Without any living in the order, the percent has nothing to be taken from.
    const TID order = db.AddIn(db.orders, [&] {
        db.orders->State()->SetValue(osDeparted);
        db.orders->DateFrom()->SetValue(kOrdPayJan1);
        db.orders->PromoEmployeeID()->SetValue(agent);
    });
    const auto fee = [&](QString &ADetails) {
        TTableReadLock lock(db.orders);
        db.orders->Locate(order);
        // Starts from 1 so that a null result can only come from the calculation.
        TVariant result(1.0);
        CalcOrderPromouterSalary(ADetails, result);
        return result;
    };
    QString details;
    // The fee of 10% of nothing is null, not 0, yet the details still say how it was reached.
    EXPECT_TRUE(fee(details).IsNull());
    EXPECT_EQ(details, QStringLiteral("10% от ") + Money(0));

    db.Edit(db.orders, order, [&] { db.orders->PromoSalaryOnSale()->SetValue(true); });
    // The details still hold the text of the first call, so finding them empty shows that the
    // calculation clears them.
    EXPECT_TRUE(fee(details).IsNull());
    EXPECT_TRUE(details.isEmpty());
}

} // namespace
