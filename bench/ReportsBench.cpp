// The reports over 500 rooms, 100,000 orders, 300,000 order lines and
// 200,000 cash-box movements: "Общее по дням" for a year by day, the month
// grid, the orders page (the calculation and the cancelled pie's count), the
// items report and the services report. What a user would do instead of the
// day table is open "Сегодня" once per date; its build for a few dates,
// scaled to the year, gives the ratio.
#include "BenchTiming.h"
#include "../tests/reports/ReportsGenerator.h"

#include "reports/unDayReports.h"
#include "reports/unItemReports.h"
#include "reports/unOrderCalcsReport.h"
#include "reports/unServiceReports.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

TDateTime RbClock()
{
    return ChessToday + 0.5;
}

template <class T> double RbBuild(int ARounds, TDateTime AOnDate, const TDatePeriod &APeriod)
{
    return BenchBestMs(ARounds, [&] { BuildReport<T>(AOnDate, APeriod); });
}

// The cancelled orders' pie: the orders of the period counted by state.
class RbPiePage : public QObject, public IReportPage
{
public:
    TDatePeriod Period;
    TDateTime BuiltOnDate() const override { return 0; }
    QString BuiltOnTime() const override { return {}; }
    TDatePeriod BuiltOnPeriod() const override { return Period; }
    TDatePeriod BuiltOnCreatePeriod() const override { return {}; }
    TDatePeriod BuiltOnExecutePeriod() const override { return {}; }
    TReportPeriodStep BuiltStep() const override { return rpsDay; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TDateTimeObject::Instance().SetMachineClock(&RbClock);
    ReportsDataBase db;
    const ReportsGeneratorSizes sizes = ReportsBenchSizes();
    const ReportsGenerated made = ReportsGenerator(db, 105).Generate(sizes);
    const TDatePeriod year = made.Year;
    const TDatePeriod month{EncodeDate(2026, 6, 1), EncodeDate(2026, 6, 30)};

    const double days = RbBuild<TDayReportTable>(3, 0, year);
    constexpr int RbTodayDates = 5;
    const double today = BenchBestMs(2, [&] {
        for (int i = 0; i < RbTodayDates; ++i)
            BuildReport<TItemTypesOnDateReportTable>(year.Start + 60 * i, {});
    });
    const double todayYear = today / RbTodayDates * 365;
    const double grid = RbBuild<TMonthDaysReportTable>(3, 0, month);
    RbPiePage page;
    page.Period = year;
    const double orders = BenchBestMs(3, [&] {
        BuildReport<TOrderCalcsReportTable>(0, year);
        TCancelledOrdersSectorCalculator pie(&page);
        pie.Build();
    });
    const double items = RbBuild<TItemReportTable>(3, 0, year);
    const double services = RbBuild<TServiceReportTable>(3, 0, year);

    std::printf("rooms %d, orders %d, lines %d, movements %d\n", sizes.Rooms, sizes.Orders,
                sizes.Orders * (2 + sizes.ServiceLines), sizes.Movements);
    std::printf("day table for a year by day %.1f ms (goal <= 300); \"Сегодня\" for every date of "
                "the year %.0f ms, ratio %.1f\n",
                days, todayYear, todayYear / days);
    std::printf("month grid %.1f ms (goal <= 300)\n", grid);
    std::printf("orders page %.1f ms (goal <= 1000)\n", orders);
    std::printf("items report %.1f ms (goal <= 500)\n", items);
    std::printf("services report %.1f ms (goal <= 500)\n", services);
    return days <= 300 && grid <= 300 && orders <= 1000 && items <= 500 && services <= 500 ? 0 : 1;
}
