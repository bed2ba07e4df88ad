// The report sections over 100,000 orders, 300,000 order lines, 200,000
// cash-box movements and 30,000 clients: the orders layout with "payments in
// the period only" (the cash box and the lines grouped by order once), the
// cash-box date table for a year by day with its balances, and the clients
// report with its order shares. What a user would do instead of the layout
// is open the plain orders page and look up each order's payments; the
// layout without the period's payments gives the share its extra walk takes.
#include "BenchTiming.h"
#include "../tests/reports/ReportsGenerator.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/persons/unClientsTable.h"
#include "reports/unCashboxReports.h"
#include "reports/unOrderMatrixReport.h"
#include "reports/unOrderTotalsReports.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

TDateTime RsbClock()
{
    return EncodeDate(2027, 1, 10) + 0.5;
}

class RsbPage : public QObject, public IReportPage, public IOrderMatrixReportPage
{
public:
    bool PeriodOnly = true;
    TDateTime BuiltOnDate() const override { return 0; }
    QString BuiltOnTime() const override { return {}; }
    TDatePeriod BuiltOnPeriod() const override { return {}; }
    TDatePeriod BuiltOnCreatePeriod() const override { return {}; }
    TDatePeriod BuiltOnExecutePeriod() const override { return {}; }
    TReportPeriodStep BuiltStep() const override { return rpsDay; }
    bool PaymentsFromPeriodOnly() const override { return PeriodOnly; }
};

double RsbLayout(RsbPage &APage, const TDatePeriod &APeriod)
{
    return BenchBestMs(3, [&] {
        TOrderMatrixReportTable table;
        table.CreateIndependentEx(&APage, etoNoCancel);
        table.FOnCreatePeriod = APeriod;
        table.FOnExecutePeriod = APeriod;
        table.Build();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ReportsDataBase db;
    // After the year, so that every row of the cash box has its balances.
    TDateTimeObject::Instance().SetMachineClock(&RsbClock);
    ReportsGeneratorSizes sizes;
    sizes.Rooms = 500;
    sizes.Orders = 100000;
    sizes.ServiceLines = 1; // with two accommodation lines each: 300,000 lines
    sizes.Movements = 200000;
    sizes.Expenses = 300;
    const ReportsGenerated made = ReportsGenerator(db, 106).Generate(sizes);
    const TDatePeriod year = made.Year;

    // 30,000 clients of the year, one to three on each order.
    constexpr int RsbClients = 30000;
    TIDs clients;
    db.BeginTransaction(etpNormal);
    db.clients->BeginUpdate();
    for (int i = 0; i < RsbClients; ++i) {
        db.clients->Append();
        db.clients->NameField()->SetValue(QStringLiteral("Клиент %1").arg(i));
        db.clients->ActualFrom()->SetValue(year.Start + i % 365);
        db.clients->Post();
        clients << db.clients->Cur();
    }
    db.clients->EndUpdate(false);
    db.orders->BeginUpdate();
    for (qint32 row = 0; row < db.orders->RecordCount(); ++row) {
        db.orders->SetCurrentRecordIndex(row);
        db.orders->Edit();
        TIDs of;
        for (int k = 0; k <= row % 3; ++k)
            of << clients[(row * 7 + k * 13) % RsbClients];
        db.orders->Clients()->SetValue(of);
        db.orders->Post();
    }
    db.orders->EndUpdate(false);
    db.EndTransaction();
    db.Written.clear();

    RsbPage page;
    const double layout = RsbLayout(page, year);
    page.PeriodOnly = false;
    const double plain = RsbLayout(page, year);
    const double cashbox = BenchBestMs(3, [&] { BuildReport<TCashboxReportByDateTable>(0, year); });
    const double clientsMs = BenchBestMs(3, [&] { BuildReport<TClientReportTable>(0, year); });

    std::printf("orders %d, lines %d, movements %d, clients %d\n", sizes.Orders,
                sizes.Orders * (2 + sizes.ServiceLines), sizes.Movements, RsbClients);
    std::printf("orders layout, payments of the period only %.1f ms (goal <= 1000); with the "
                "orders' own payments %.1f ms, ratio %.2f\n",
                layout, plain, layout / plain);
    std::printf("cash box by day for a year %.1f ms (goal <= 300)\n", cashbox);
    std::printf("clients report %.1f ms (goal <= 300)\n", clientsMs);
    return layout <= 1000 && cashbox <= 300 && clientsMs <= 300 ? 0 : 1;
}
