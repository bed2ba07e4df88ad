// The daily run of the expense rules after a year of runs: 20 daily rules,
// each over the same 50 rooms, with a year of their expenses stored (365,000
// item expenses). A daily run carries out only today's date of each rule;
// walking every rule from its start on every run, as the job once did, is
// timed beside it and the ratio printed. The first run after the program's
// start, which builds the look-up of stored expenses, is printed apart.
#include "../tests/model/MoneyTablesFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmDateFields.h"
#include "model/money/unExpenseRulesJob.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <cstdio>

namespace
{

constexpr int RuleCount = 20;
constexpr int RoomCount = 50;
constexpr int DaysRun = 365;

TDateTime gDailyNow = 0;
TDateTime DailyClock()
{
    return gDailyNow;
}

struct DailyRules {
    MoneyTablesDataBase db;
    TDateTime firstDay = EncodeDate(2024, 1, 1);
    TDateTime today = firstDay + DaysRun;

    DailyRules()
    {
        gDailyNow = firstDay - 1 + 0.3;
        TDateTimeObject::Instance().SetMachineClock(&DailyClock);
        TIDs rooms;
        for (int i = 0; i < RoomCount; ++i)
            rooms.append(db.AddRoom(QString::number(100 + i)));
        TExpenseTypesTable *types = db.Types();
        TExpenseRulesTable *rules = db.Rules();
        TItemExpensesTable *expenses = db.ItemExpenses();
        db.BeginTransaction(etpNormal);
        for (int r = 0; r < RuleCount; ++r) {
            const TID type = AddRecord(types, [&] { types->NameField()->SetValue(QStringLiteral("Вид %1").arg(r)); });
            const TID rule = AddRecord(rules, [&] {
                rules->Kind()->SetValue(erkRegularNew);
                rules->Step()->SetValue(1);
                rules->ExpenseType()->SetValue(type);
                rules->Items()->SetValue(rooms);
                rules->StartDate()->SetValue(firstDay);
            });
            db.prices->Values[PricesStandIn::Key(rules, rules->Price(), rule)] = 25;
            // A year of the rule's runs.
            expenses->BeginUpdate();
            for (int d = 0; d < DaysRun; ++d)
                for (const TID &room : rooms)
                    expenses->AppendExpense(firstDay + d, type, rule, 1, TVariant(25.0), room);
            expenses->EndUpdate(false);
        }
        db.EndTransaction();
        db.Written.clear();
        // The program's first run after start builds the expenses' look-up
        // once; the daily runs timed below use it.
        QElapsedTimer timer;
        timer.start();
        RunDay(today - 1, today - 2);
        std::printf("first run after start (builds the look-up of %d expenses): %lld ms\n",
                    int(expenses->RecordCount()), timer.elapsed());
    }

    // The job's run of ADay, the day before it being the last processed.
    int RunDay(TDateTime ADay, TDateTime ALastDate)
    {
        db.BeginTransaction(etpNormal);
        const int carried = ProcessExpenseRules(ADay, ALastDate, ADay - 0.5);
        db.EndTransaction();
        db.Written.clear();
        return carried;
    }
};

DailyRules &Filled()
{
    static DailyRules bench;
    return bench;
}

double gDailyMs = 0;
double gWalkMs = 0;

void PrintRatio()
{
    if (gDailyMs > 0 && gWalkMs > 0)
        std::printf("walking every rule from its start / daily run: %.1f\n", gWalkMs / gDailyMs);
}

void BM_DailyRunAfterAYear(benchmark::State &state)
{
    DailyRules &b = Filled();
    TDateTime day = b.today;
    int carried = 0;
    for (auto _ : state) {
        carried = b.RunDay(day, day - 1);
        day += 1;
    }
    state.counters["dates"] = carried;
    state.counters["expenses"] = b.db.ItemExpenses()->RecordCount();
}

void BM_WalkEveryRuleFromItsStart(benchmark::State &state)
{
    DailyRules &b = Filled();
    int carried = 0;
    for (auto _ : state)
        carried = b.RunDay(b.today, 0);
    state.counters["dates"] = carried;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Filled();
    struct Reporter : benchmark::ConsoleReporter {
        void ReportRuns(const std::vector<Run> &ARuns) override
        {
            ConsoleReporter::ReportRuns(ARuns);
            for (const Run &run : ARuns) {
                const double ms = run.GetAdjustedRealTime();
                if (run.benchmark_name().find("DailyRun") != std::string::npos)
                    gDailyMs = ms;
                else
                    gWalkMs = ms;
            }
        }
    } reporter;
    benchmark::RegisterBenchmark("BM_DailyRunAfterAYear", BM_DailyRunAfterAYear)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WalkEveryRuleFromItsStart", BM_WalkEveryRuleFromItsStart)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio();
    TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    return 0;
}
