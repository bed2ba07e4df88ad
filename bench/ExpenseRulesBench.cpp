// Expense rules as the back office's expenses job runs them: a daily rule
// over 50 rooms for each of 1,000 dates, inside one transaction, against
// 50,000 item expenses already stored. The first run adds an expense per room
// and date; every later run (the job passes all due dates again) must find
// them all and add nothing.
#include "../tests/model/MoneyTablesFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int RoomCount = 50;
constexpr int DateCount = 1000;
constexpr int StoredExpenses = 50000;

struct BenchRules {
    MoneyTablesDataBase db;
    TExpenseRulesTable *rules = db.Rules();
    TItemExpensesTable *expenses = db.ItemExpenses();
    TID rule;
    // Rooms are actual from the day they are made: the dates start today.
    TDateTime start = LocalDateToday();

    BenchRules()
    {
        TExpenseTypesTable *types = db.Types();
        const TID cleaning =
            AddRecord(types, [&] { types->NameField()->SetValue(QStringLiteral("Уборка")); });
        const TID laundry =
            AddRecord(types, [&] { types->NameField()->SetValue(QStringLiteral("Прачечная")); });
        TIDs rooms;
        for (int i = 0; i < RoomCount; ++i)
            rooms.append(db.AddRoom(QString::number(100 + i)));
        db.BeginTransaction(etpNormal);
        expenses->BeginUpdate();
        for (int i = 0; i < StoredExpenses; ++i) {
            expenses->Append();
            expenses->DateTime()->Date()->SetValue(start - 400 + i % 1400);
            expenses->ExpenseType()->SetValue(laundry);
            expenses->Item()->SetValue(rooms[i % RoomCount]);
            expenses->Count()->SetValue(1);
            expenses->Price()->SetValue(TMoney::FromInt(10 + i % 90));
            expenses->Post();
        }
        expenses->EndUpdate(false);
        db.EndTransaction();
        rule = AddRecord(rules, [&] {
            rules->Kind()->SetValue(erkRegularNew);
            rules->Step()->SetValue(1);
            rules->ExpenseType()->SetValue(cleaning);
            rules->Items()->SetValue(rooms);
        });
        db.prices->Values[PricesStandIn::Key(rules, rules->Price(), rule)] = 25;
        db.Written.clear();
    }

    // One run of the job: every date of the rule in one transaction.
    void RunJob()
    {
        db.BeginTransaction(etpNormal);
        rules->BeginRead();
        rules->Locate(rule);
        for (int d = 0; d < DateCount; ++d)
            rules->CurrentRegularExecute(start + d);
        rules->EndRead();
        db.EndTransaction();
        db.Written.clear();
    }
};

BenchRules &Filled()
{
    static BenchRules bench;
    return bench;
}

void BM_DailyRuleFirstRun(benchmark::State &state)
{
    BenchRules &b = Filled();
    for (auto _ : state)
        b.RunJob();
    state.counters["expenses"] = b.expenses->RecordCount();
}
BENCHMARK(BM_DailyRuleFirstRun)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DailyRuleRepeatedRun(benchmark::State &state)
{
    BenchRules &b = Filled();
    const int before = b.expenses->RecordCount();
    for (auto _ : state)
        b.RunJob();
    state.counters["expenses"] = b.expenses->RecordCount();
    state.counters["added"] = b.expenses->RecordCount() - before;
}
BENCHMARK(BM_DailyRuleRepeatedRun)->Unit(benchmark::kMillisecond);

} // namespace
