// The orders layout: a column group for each of the first 80 services by
// name, the paid share of each line, and "payments in the period only"
// counting the cash-box movements of the periods.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unOrderMatrixReport.h"

#include <gtest/gtest.h>

namespace
{

// The page handed to the table under test. PeriodOnly is the one switch the tests turn, and it has
// to be set before Build for the table to be made with it.
class MatrixTestPage : public ReportsTestPage, public IOrderMatrixReportPage
{
public:
    bool PeriodOnly = false;
    bool PaymentsFromPeriodOnly() const override { return PeriodOnly; }
};

class OrderMatrixReportTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    MatrixTestPage page;
    // Declared after db because its initializer adds the room through db, and members are
    // initialized in the order of their declaration.
    TID room = db.AddRoom({QStringLiteral("101")});

    TID Service(const QString &AName)
    {
        return db.In(db.services, [&] {
            db.services->NameField()->SetValue(AName);
            db.services->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
        });
    }
    // Sets the period between creating and building the table, so that it is in place when the
    // rows are made. Without an argument the period stays empty.
    std::unique_ptr<TOrderMatrixReportTable> Build(const TDatePeriod &AExecute = {})
    {
        auto table = std::make_unique<TOrderMatrixReportTable>();
        table->CreateIndependentEx(&page, etoNoCancel);
        table->FOnExecutePeriod = AExecute;
        table->Build();
        return table;
    }
};

// The share is the product of the first two sums over the third, rounded to cents: 10 * 1 / 3
// gives 3.33. A zero third sum gives zero instead of a division.
TEST(OrderMatrixPaidShareTest, SharesToTheCentHalvesAwayFromZero)
{
    const auto money = [](double A) { return TMoney::FromDouble(A); };
    EXPECT_EQ(OrderMatrixPaidShare(money(1000), money(1000), money(4000)), money(250));
    EXPECT_EQ(OrderMatrixPaidShare(money(1000), money(1000), TMoney()), TMoney());
    EXPECT_EQ(OrderMatrixPaidShare(money(0.01), money(1), money(2)), money(0.01)); // 0.005 up
    EXPECT_EQ(OrderMatrixPaidShare(money(-0.01), money(1), money(2)), money(-0.01));
    EXPECT_EQ(OrderMatrixPaidShare(money(10), money(1), money(3)), money(3.33));
}

TEST_F(OrderMatrixReportTest, TheFirstEightyServicesGetColumnsWithTheirPaidShares)
{
    TIDs services;
    // One service more than there are columns. Padding the number to three digits makes the order
    // by name the same as the order of creation, so services[i] belongs to column i.
    for (int i = 0; i < 81; ++i)
        services << Service(QStringLiteral("Услуга %1").arg(i, 3, 10, QLatin1Char('0')));
    const TDateTime day = EncodeDate(2026, 3, 2);
    const TID order = db.AddOrder({{room}, day, day + 2, osLiving, {}, 4000, 1000});
    db.AddServiceLine(order, services[0], 500, 2, 1000);
    db.AddServiceLine(order, services[80], 500, 1, 500); // no column
    // A zero price with a line of 100: the share of this line would divide by zero.
    const TID free = db.AddOrder({{room}, day, day + 1, osLiving, {}, 0, 0});
    db.AddServiceLine(free, services[1], 100, 1, 100);

    auto table = Build();
    ASSERT_EQ(table->Services().size(), 81);
    EXPECT_EQ(table->ServiceSumm(0)->Caption(), QStringLiteral("Услуга 000 - стоимость"));
    EXPECT_EQ(table->ServiceSummReceived(79)->Caption(), QStringLiteral("Услуга 079 - оплачено"));
    EXPECT_EQ(table->ServiceSumm(80), nullptr);
    TTableReadLock lock(table.get());
    ASSERT_TRUE(table->Locate(order));
    EXPECT_EQ(table->ServiceCount(0)->Value(), 2);
    EXPECT_EQ(table->ServiceSumm(0)->Value(), TMoney::FromInt(1000));
    // 1000 of the line * 1000 paid / 4000 of the price = 250.
    EXPECT_EQ(table->ServiceSummReceived(0)->Value(), TMoney::FromInt(250));
    // The line of the service without a column must not spill into another one.
    for (int column = 1; column < 80; ++column)
        EXPECT_TRUE(table->ServiceSumm(column)->IsNull()) << column;
    ASSERT_TRUE(table->Locate(free));
    EXPECT_EQ(table->ServiceSummReceived(1)->Value(), TMoney());
}

TEST_F(OrderMatrixReportTest, PaymentsOfThePeriodOnly)
{
    const TID breakfast = Service(QStringLiteral("Завтрак"));
    const TDateTime day = EncodeDate(2026, 3, 2);
    const TID order = db.AddOrder({{room}, day, day + 3, osLiving, {}, 2000, 2000});
    db.AddServiceLine(order, breakfast, 1000, 1, 1000);
    db.AddPayment(order, 1500, 0, day + 1.5);
    db.AddPayment(order, 500, 0, day - 10.5); // before the period
    const TDatePeriod period{day, day + 5};

    auto whole = Build(period);
    {
        // The block releases the read lock before the second table is built.
        TTableReadLock lock(whole.get());
        ASSERT_TRUE(whole->Locate(order));
        EXPECT_EQ(whole->PriceReceived()->Value(), TMoney::FromInt(2000));
        EXPECT_EQ(whole->ServiceSummReceived(0)->Value(), TMoney::FromInt(1000));
    }
    page.PeriodOnly = true;
    auto inPeriod = Build(period);
    TTableReadLock lock(inPeriod.get());
    ASSERT_TRUE(inPeriod->Locate(order));
    EXPECT_EQ(inPeriod->PriceReceived()->Value(), TMoney::FromInt(1500));
    // 1000 of the line * 1500 paid in the period / 2000 of the price = 750.
    EXPECT_EQ(inPeriod->ServiceSummReceived(0)->Value(), TMoney::FromInt(750));
    // The debt follows the same payments: 2000 - 1500.
    EXPECT_EQ(inPeriod->PriceNeed()->Value(), TMoney::FromInt(500));
}

} // namespace
