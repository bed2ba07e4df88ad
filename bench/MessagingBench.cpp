// The scheduling of sends over 50,000 SMS tasks of which 500 run on this
// workstation (4,500 run on others, the rest are finished): the watch of
// running tasks and the tick's search for a due task, each against the same
// work done record by record through the table's cursor, as a plain walk
// would.
#include "../tests/messaging/MessagingFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

// Measures two jobs over one shared set of tasks, each first through the table's own method and
// then through a walk with the cursor. The set is built once, by the first benchmark that asks for
// it, and the others reuse it. A benchmark of the table's method leaves its last time in a global,
// and the walk registered after it divides by that time, so the order of registration matters.
constexpr int MsgBenchTasks = 50000;
constexpr int MsgBenchChunk = 1000;

// The constructor fills the table in transactions of MsgBenchChunk tasks and empties the fixture's
// Written and Log after each, so that they do not grow over the whole fill. MsgBenchTasks has to
// be a multiple of the chunk.
struct MsgBenchData {
    MessagingDataBase db;

    MsgBenchData()
    {
        for (int done = 0; done < MsgBenchTasks; done += MsgBenchChunk) {
            db.BeginTransaction(etpLow);
            db.tasks->BeginUpdate();
            for (int i = done; i < done + MsgBenchChunk; ++i) {
                db.tasks->Append();
                db.tasks->Body()->SetValue(QStringLiteral("Сообщение %1").arg(i));
                const bool running = i % 10 == 0;
                db.tasks->State()->SetValue(running ? mtsRunning : mtsFinished);
                // Of the 5,000 running tasks, those with i divisible by 100 get A1B, which makes
                // 500. The walks count them only if the session's MachineID is the same string.
                db.tasks->MachineID()->SetValue(running && i % 100 == 0 ? QStringLiteral("A1B")
                                                                         : QStringLiteral("C0D"));
                db.tasks->ToCount()->SetValue(10);
                // A running task has i divisible by 10, so its sent count is 0 and all ten sends
                // remain.
                db.tasks->SentCount()->SetValue(running ? i % 10 : 10);
                // Multiples of 300 are also multiples of 100, so these 167 tasks are all among the
                // 500 above. They get a time one day ahead, which leaves 333 without one.
                if (i % 300 == 0)
                    db.tasks->SendAfter()->SetValue(MessagingNow() + 1);
                db.tasks->Post();
            }
            db.tasks->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
        // Switched on only after the fill, so the watch is not yet set while the 50,000 records
        // are posted.
        db.tasks->SetWatchProcessingTasks(true);
    }

    // The watch as a walk through the cursor.
    int WatchByAWalk()
    {
        const QString machine = ApplicationSession()->MachineID();
        int count = 0;
        TIDs tasks;
        db.tasks->ForEachRead(
            [&] {
                // The return leaves only the lambda, so the walk goes on with the next record.
                if (db.tasks->State()->Value() != mtsRunning ||
                    db.tasks->MachineID()->Value() != machine)
                    return;
                tasks.append(db.tasks->Cur());
                count += db.tasks->ToCount()->Value() - db.tasks->SentCount()->Value();
            },
            feoNoSetWaitCursor);
        // Sums the sends left and the number of tasks: 500 tasks with ten sends each give 5,500.
        return count + int(tasks.size());
    }
    // The tick's search as a walk through the cursor.
    int SearchByAWalk()
    {
        const QString machine = ApplicationSession()->MachineID();
        TIDs due;
        db.tasks->ForEachRead(
            [&] {
                if (db.tasks->State()->Value() == mtsRunning &&
                    db.tasks->MachineID()->Value() == machine && db.tasks->CurrentCheckSendTime())
                    due.append(db.tasks->Cur());
            },
            feoNoSetWaitCursor);
        return int(due.size());
    }
};

MsgBenchData &MsgBenchFilled()
{
    // Built on the first call and kept until the program ends. The benchmarks call this before
    // their loop, so the fill stays out of the measured time.
    static MsgBenchData data;
    return data;
}

double gMsgWatchMs = 0;
double gMsgSearchMs = 0;

template <class F> double MsgBenchMs(F &&AWork)
{
    const auto start = std::chrono::steady_clock::now();
    AWork();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_WatchOfRunningTasks(benchmark::State &state)
{
    MsgBenchData &b = MsgBenchFilled();
    for (auto _ : state)
        gMsgWatchMs = MsgBenchMs([&] { b.db.tasks->UpdateProcessingTasks(); });
    state.counters["tasks"] = b.db.tasks->RecordCount();
    state.counters["running_here"] = b.db.tasks->ProcessingTasks().size();
    state.counters["ms"] = gMsgWatchMs;
}
BENCHMARK(BM_WatchOfRunningTasks)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WatchByAWalk(benchmark::State &state)
{
    MsgBenchData &b = MsgBenchFilled();
    double ms = 0;
    int result = 0;
    for (auto _ : state)
        ms = MsgBenchMs([&] { result = b.WatchByAWalk(); });
    benchmark::DoNotOptimize(result);
    state.counters["ms"] = ms;
    // The global is still 0 when a filter leaves the watch benchmark out, and then no ratio is
    // reported.
    if (gMsgWatchMs > 0)
        state.counters["walk_vs_watch"] = ms / gMsgWatchMs;
}
BENCHMARK(BM_WatchByAWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TickSearch(benchmark::State &state)
{
    MsgBenchData &b = MsgBenchFilled();
    int due = 0;
    for (auto _ : state)
        gMsgSearchMs = MsgBenchMs([&] {
            // The lock is released at the end of the lambda, so taking and releasing it are both
            // part of the time.
            TTableUpdateLock lock(b.db.tasks, true);
            const TIDs tasks = b.db.tasks->CollectSendTasks();
            due = int(tasks.size());
            // An empty list has no middle element to locate. With 333 due tasks the index is 166.
            if (!tasks.isEmpty())
                b.db.tasks->Locate(tasks[due / 2]);
        });
    state.counters["due"] = due;
    state.counters["ms"] = gMsgSearchMs;
}
BENCHMARK(BM_TickSearch)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TickSearchByAWalk(benchmark::State &state)
{
    MsgBenchData &b = MsgBenchFilled();
    double ms = 0;
    int due = 0;
    for (auto _ : state)
        ms = MsgBenchMs([&] { due = b.SearchByAWalk(); });
    state.counters["due"] = due;
    state.counters["ms"] = ms;
    if (gMsgSearchMs > 0)
        state.counters["walk_vs_search"] = ms / gMsgSearchMs;
}
BENCHMARK(BM_TickSearchByAWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
