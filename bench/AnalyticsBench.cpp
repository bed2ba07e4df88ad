// The analytics pages' tables over 500 rooms, 100,000 orders, 300,000 order
// lines and 200,000 cash-box movements: "За период" for a year, "По
// месяцам", "Позиции", the orders summary and "Касса" for a year. What a
// user would open instead of "За период" is the report page "Общее по
// дням" for the same year; its build gives the ratio.
#include "BenchTiming.h"
#include "../tests/reports/ReportsGenerator.h"

#include "reports/analytics/unAnalyticsCashbox.h"
#include "reports/analytics/unAnalyticsItems.h"
#include "reports/analytics/unAnalyticsOccupancy.h"
#include "reports/analytics/unAnalyticsOrders.h"
#include "reports/unDayReports.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

TDateTime AbClock()
{
    return ChessToday + 0.5;
}

template <class T> std::unique_ptr<T> AbTable()
{
    auto table = std::make_unique<T>();
    table->CreateIndependentEx(nullptr, etoNoCancel);
    return table;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TDateTimeObject::Instance().SetMachineClock(&AbClock);
    ReportsDataBase db;
    const ReportsGeneratorSizes sizes = ReportsBenchSizes();
    const ReportsGenerated made = ReportsGenerator(db, 107).Generate(sizes);
    const TDatePeriod year = made.Year;

    auto days = AbTable<Analytics::TTotalsByDateTable>();
    const double period = BenchBestMs(3, [&] { Analytics::FillTotalsByDate(days.get(), year); });
    const double dayReport = BenchBestMs(3, [&] { BuildReport<TDayReportTable>(0, year); });
    auto months = AbTable<Analytics::TPeriodsReportTable>();
    const double monthly = BenchBestMs(3, [&] { Analytics::FillPeriodsReport(months.get(), 0); });
    auto items = AbTable<Analytics::TTotalsByItemTable>();
    auto types = AbTable<Analytics::TTotalsByItemTypeTable>();
    const double itemsMs =
        BenchBestMs(3, [&] { Analytics::FillTotalsByItem(items.get(), types.get(), year); });
    // The page fills a fresh table on every build.
    std::unique_ptr<Analytics::TOrdersReportTable> orders;
    const double ordersMs = BenchBestMs(3, [&] {
        orders = AbTable<Analytics::TOrdersReportTable>();
        Analytics::FillOrdersReport(orders.get());
    });
    Analytics::TCashboxReportTables cash;
    const double cashMs =
        BenchBestMs(3, [&] { Analytics::FillCashboxReport(cash, 8.0 / 24, year); });

    std::printf("rooms %d, orders %d, lines %d, movements %d\n", sizes.Rooms, sizes.Orders,
                sizes.Orders * (2 + sizes.ServiceLines), sizes.Movements);
    std::printf("\"За период\" for a year %.1f ms (goal <= 300); \"Общее по дням\" for the year "
                "%.1f ms, ratio %.1f\n",
                period, dayReport, dayReport / period);
    std::printf("\"По месяцам\" %.1f ms (goal <= 300)\n", monthly);
    std::printf("\"Позиции\" for a year %.1f ms (goal <= 500)\n", itemsMs);
    std::printf("orders summary %.1f ms (goal <= 1000), %d rows\n", ordersMs,
                orders->RecordCount());
    std::printf("\"Касса\" for a year %.1f ms (goal <= 300)\n", cashMs);
    return period <= 300 && monthly <= 300 && itemsMs <= 500 && ordersMs <= 1000 && cashMs <= 300
               ? 0
               : 1;
}
