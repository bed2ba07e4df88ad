// The seldom job that cancels temporary orders nobody confirmed in time, over
// 100,000 orders of which none is due (the usual tick: a fifth are temporary
// but were made just now). Our job reads the orders once and opens no
// transaction when nothing is due; against it, the same check made as a
// write pass inside a transaction, which every tick would pay.
#include "../tests/model/CashboxFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "matrix/chessboard/unOrdersBatch.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

constexpr int TmpBenchOrders = 100000;
constexpr int TmpBenchChunk = 1000;

struct TmpBenchData {
    CashboxDataBase db;
    TOrdersTable *orders = db.orders;
    TID room = db.RoomOf(QStringLiteral("B1"));

    TmpBenchData()
    {
        for (int done = 0; done < TmpBenchOrders; done += TmpBenchChunk) {
            db.BeginTransaction(etpNormal);
            orders->BeginUpdate();
            for (int i = done; i < done + TmpBenchChunk; ++i) {
                orders->Append();
                orders->State()->SetValue(i % 5 == 0 ? osTemporary : i % 5);
                const TDateTime from = EncodeDate(2024, 1, 1) + (i % 700) / 2;
                orders->DateFrom()->SetValue(from);
                orders->DateTo()->SetValue(from + 1 + i % 9);
                orders->Locations()->SetValue({room});
                orders->Post();
            }
            orders->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }
};

TmpBenchData &TmpBenchFilled()
{
    static TmpBenchData data;
    return data;
}

double gTmpJobMs = 0;

double TmpElapsedMs(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - AStart)
        .count();
}

void BM_TemporaryOrdersJobNoneDue(benchmark::State &state)
{
    TmpBenchData &b = TmpBenchFilled();
    const TDateTime now = LocalDateTimeNow();
    int cancelled = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cancelled = OrdersBatch::CancelTemporaryOrders(b.orders, now);
        gTmpJobMs = TmpElapsedMs(start);
    }
    state.counters["orders"] = b.orders->RecordCount();
    state.counters["cancelled"] = cancelled;
    state.counters["ms"] = gTmpJobMs;
    state.counters["goal_ms"] = 20;
    state.counters["written"] = double(b.db.Written.size());
    // The temporary orders carry their creation time, so each is compared.
    int stamped = 0;
    b.orders->ForEachRead(
        [&] {
            if (b.orders->State()->Value() == osTemporary &&
                b.orders->CreateDateTime()->ValueLocal() > 0)
                ++stamped;
        },
        feoNoSetWaitCursor);
    state.counters["temporary"] = stamped;
}
BENCHMARK(BM_TemporaryOrdersJobNoneDue)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same test of every order as a write pass in a transaction.
void BM_TemporaryOrdersAsAWritePass(benchmark::State &state)
{
    TmpBenchData &b = TmpBenchFilled();
    const TDateTime now = LocalDateTimeNow();
    const TDateTime minutes = 180 / MinsPerDay;
    double ms = 0;
    int due = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        due = 0;
        RunAtomicTransaction(b.db.orders->DataBase(), etpNormal, [&] {
            b.orders->ForEach(
                [&] {
                    if (b.orders->State()->Value() == osTemporary &&
                        b.orders->CreateDateTime()->ValueLocal() + minutes < now)
                        ++due;
                },
                feoNoSetWaitCursor);
        });
        ms = TmpElapsedMs(start);
        b.db.Written.clear();
        b.db.Log.clear();
    }
    state.counters["due"] = due;
    state.counters["ms"] = ms;
    if (gTmpJobMs > 0)
        state.counters["write_pass_vs_job"] = ms / gTmpJobMs;
}
BENCHMARK(BM_TemporaryOrdersAsAWritePass)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
