// Tables: appending and posting records (each post writes its Add action into
// the open transaction, a transaction per 1,000 records), locating records by
// identifier in a table of 100,000, and walking and summing it.
#include "../tests/engine/TlmTableFixture.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace
{

struct BenchTables : ClientsDataBase {
    TIDs ids;

    // Needs an open transaction and a begun update, both left to the caller. Values follow from
    // the index: 1234 gives a balance of 234, 10 visits and birthday 46234.
    void AppendOne(int AIndex)
    {
        clients->Append();
        clients->NameField()->SetValue(QStringLiteral("Client %1").arg(AIndex));
        clients->Phone->SetValue(QStringLiteral("+7 900 %1").arg(AIndex));
        clients->Balance->SetValue(TMoney::FromInt(AIndex % 1000));
        clients->Visits->SetValue(AIndex % 17);
        clients->Birthday->SetValue(45000 + AIndex % 3000);
        clients->Post();
    }

    // The last batch may be short: 2,500 records go in as 1,000, 1,000 and 500. The identifiers
    // are kept in the order of appending, for BM_LocateByID to draw from.
    void Fill(int ACount)
    {
        for (int done = 0; done < ACount; done += 1000) {
            db.BeginTransaction(etpNormal);
            clients->BeginUpdate();
            for (int i = done; i < qMin(ACount, done + 1000); ++i) {
                AppendOne(i);
                ids.append(clients->Cur());
            }
            clients->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }
};

void BM_AppendPost(benchmark::State &state)
{
    // A table of its own, since appending to the shared one would change what the other benchmarks
    // measure.
    BenchTables t;
    int n = 0;
    for (auto _ : state) {
        if (n % 1000 == 0) {
            t.db.BeginTransaction(etpNormal);
            t.clients->BeginUpdate();
        }
        t.AppendOne(n);
        // Closing the batch is timed, so its cost is spread over the 1,000 posts; only emptying
        // the fixture's lists is left out.
        if (++n % 1000 == 0) {
            t.clients->EndUpdate(false);
            t.db.EndTransaction();
            state.PauseTiming();
            t.db.Written.clear();
            t.db.Log.clear();
            state.ResumeTiming();
        }
    }
    // A run that stops inside a batch, say at 2,500, still has its transaction open. At a multiple
    // of 1,000 the loop has already closed it.
    if (n % 1000 != 0) {
        t.clients->EndUpdate(false);
        t.db.EndTransaction();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["records"] = t.clients->RecordCount();
}
BENCHMARK(BM_AppendPost)->Unit(benchmark::kMicrosecond);

// Filled on first use and shared by the benchmarks below, which only read it. They call this
// before their timed loops, so the filling is not measured.
BenchTables &Filled()
{
    static BenchTables tables;
    if (tables.ids.isEmpty())
        tables.Fill(100000);
    return tables;
}

void BM_LocateByID(benchmark::State &state)
{
    BenchTables &t = Filled();
    // The fixed seed repeats the same identifiers on every run, and drawing them beforehand keeps
    // the generator out of the timing.
    QRandomGenerator random(42);
    TIDs order;
    for (int i = 0; i < 4096; ++i)
        order.append(t.ids[random.bounded(int(t.ids.size()))]);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.clients->Locate(order[i]));
        // The mask wraps 4095 to 0 and works only while the list's length is a power of two, so
        // both numbers change together.
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocateByID);

void BM_ForEachRead100k(benchmark::State &state)
{
    BenchTables &t = Filled();
    for (auto _ : state) {
        qint64 visits = 0;
        t.clients->ForEachRead([&] { visits += t.clients->Visits->Value(); }, feoNoSetWaitCursor);
        benchmark::DoNotOptimize(visits);
    }
    // Counted in records rather than walks, so the rate reads as records per second.
    state.SetItemsProcessed(state.iterations() * t.clients->RecordCount());
}
BENCHMARK(BM_ForEachRead100k)->Unit(benchmark::kMillisecond);

void BM_SummCurrency100k(benchmark::State &state)
{
    BenchTables &t = Filled();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.clients->SummCurrency(t.clients->Balance));
    state.SetItemsProcessed(state.iterations() * t.clients->RecordCount());
}
BENCHMARK(BM_SummCurrency100k)->Unit(benchmark::kMillisecond);

} // namespace
