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
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace
{

TDateTime RbClock()
{
    return ChessToday + 0.5;
}

template <class T> BenchTimes RbBuild(int ARounds, TDateTime AOnDate, const TDatePeriod &APeriod)
{
    return BenchBestTimes(ARounds, [&] { BuildReport<T>(AOnDate, APeriod); });
}

// "name 12.3 ms (CPU 11.9 ms, goal <= 300)"; true when the wall time or,
// on a loaded machine, the CPU time meets the goal.
bool RbPrint(const char *AName, const BenchTimes &ATimes, double AGoalMs)
{
    std::printf("%s %.1f ms (CPU %.1f ms, goal <= %.0f)\n", AName, ATimes.WallMs, ATimes.CpuMs,
                AGoalMs);
    return std::min(ATimes.WallMs, ATimes.CpuMs) <= AGoalMs;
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

// Without arguments every report is measured; otherwise only those named
// ("days", "grid", "orders", "items", "services"), as a profiler wants;
// "tenth" makes the hotel ten times smaller (for callgrind).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList wanted = app.arguments().mid(1);
    const int divisor = wanted.removeAll(QStringLiteral("tenth")) > 0 ? 10 : 1;
    const auto want = [&](const char *AName) {
        return wanted.isEmpty() || wanted.contains(QLatin1String(AName));
    };
    TDateTimeObject::Instance().SetMachineClock(&RbClock);
    ReportsDataBase db;
    ReportsGeneratorSizes sizes = ReportsBenchSizes();
    sizes.Rooms /= divisor;
    sizes.Orders /= divisor;
    sizes.Movements /= divisor;
    sizes.Expenses /= divisor;
    const ReportsGenerated made = ReportsGenerator(db, 105).Generate(sizes);
    const TDatePeriod year = made.Year;
    const TDatePeriod month{EncodeDate(2026, 6, 1), EncodeDate(2026, 6, 30)};

    std::printf("rooms %d, orders %d, lines %d, movements %d\n", sizes.Rooms, sizes.Orders,
                sizes.Orders * (2 + sizes.ServiceLines), sizes.Movements);
    bool met = true;
    if (want("days")) {
        const BenchTimes days = RbBuild<TDayReportTable>(3, 0, year);
        constexpr int RbTodayDates = 5;
        const BenchTimes today = BenchBestTimes(2, [&] {
            for (int i = 0; i < RbTodayDates; ++i)
                BuildReport<TItemTypesOnDateReportTable>(year.Start + 60 * i, {});
        });
        const double todayYear = today.WallMs / RbTodayDates * 365;
        met &= RbPrint("day table for a year by day", days, 300);
        std::printf("\"Сегодня\" for every date of the year %.0f ms, ratio %.1f\n", todayYear,
                    todayYear / days.WallMs);
    }
    if (want("grid"))
        met &= RbPrint("month grid", RbBuild<TMonthDaysReportTable>(3, 0, month), 300);
    if (want("orders")) {
        RbPiePage page;
        page.Period = year;
        const auto build = [&] {
            BuildReport<TOrderCalcsReportTable>(0, year);
            TCancelledOrdersSectorCalculator pie(&page);
            pie.Build();
        };
        met &= RbPrint("orders page", BenchBestTimes(3, build), 1000);
    }
    if (want("items"))
        met &= RbPrint("items report", RbBuild<TItemReportTable>(3, 0, year), 500);
    if (want("services"))
        met &= RbPrint("services report", RbBuild<TServiceReportTable>(3, 0, year), 500);
    return met ? 0 : 1;
}
