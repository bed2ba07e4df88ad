// The phone section's work after an import: the tree of repeated calls over
// 100,000 calls of 30 days (goal: 200 ms), against the same grouping done by
// comparing each call with every earlier one of its day, as a plain walk
// would; and the linking of 2,000 watched calls against 50,000 persons
// (goal: 200 ms) when the persons table has phone numbers.
#include "../tests/messaging/MessagingFixture.h"
#include "engine/fields/unTlmStringFields.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneNewCalls.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

constexpr int PcbCalls = 100000;
constexpr int PcbChunk = 5000;

struct PcbData {
    MessagingDataBase db;
    TPhoneCallsTable *calls = PhoneCalls();
    TDateTime first = EncodeDate(2024, 2, 5);

    PcbData()
    {
        for (int done = 0; done < PcbCalls; done += PcbChunk) {
            db.BeginTransaction(etpLow);
            calls->BeginUpdate();
            for (int i = done; i < done + PcbChunk; ++i) {
                calls->Append();
                calls->DBCallID()->SetValue(QString::number(i));
                // 30 days, about 3,300 calls a day from 5,000 numbers.
                calls->DateTime()->SetValueLocal(first + (i % 30) + (i % 86000) / 86400.0);
                calls->Phone()->SetValue(QStringLiteral("+7999%1").arg(i % 5000, 7, 10, QLatin1Char('0')));
                calls->Answered()->SetValue(true);
                calls->Post();
            }
            calls->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }
};

PcbData &PcbFilled()
{
    static PcbData data;
    return data;
}

template <class F> double PcbMs(F &&AWork)
{
    const auto start = std::chrono::steady_clock::now();
    AWork();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double gPcbTreeMs = 0;

void BM_TreeOfRepeatedCalls(benchmark::State &state)
{
    PcbData &b = PcbFilled();
    for (auto _ : state) {
        b.db.BeginTransaction(etpLow);
        gPcbTreeMs = PcbMs([&] { b.calls->BuildParents(b.first, b.first + 30); });
        b.db.EndTransaction();
        b.db.Written.clear();
        b.db.Log.clear();
    }
    state.counters["calls"] = b.calls->RecordCount();
    state.counters["ms"] = gPcbTreeMs;
    state.counters["goal_ms"] = 200;
}
BENCHMARK(BM_TreeOfRepeatedCalls)->Unit(benchmark::kMillisecond)->Iterations(5);

// The grouping as a plain walk: each call against every earlier call of
// its day (one day of the calls, scaled to the 30 days).
void BM_TreeByComparingEachPair(benchmark::State &state)
{
    PcbData &b = PcbFilled();
    double ms = 0;
    for (auto _ : state) {
        ms = PcbMs([&] {
            QList<QPair<QString, QString>> day;
            b.calls->ForEachRead(
                [&] {
                    if (DateOf(b.calls->DateTime()->ValueLocal()) == b.first)
                        day.append({b.calls->DateTime()->AsSortValue(), b.calls->Phone()->AsStrongPhoneNumber()});
                },
                {});
            std::sort(day.begin(), day.end());
            int children = 0;
            for (qsizetype i = 0; i < day.size(); ++i)
                for (qsizetype j = 0; j < i; ++j)
                    if (day[j].second == day[i].second) {
                        ++children;
                        break;
                    }
            benchmark::DoNotOptimize(children);
        }) * 30;
    }
    state.counters["ms"] = ms;
    if (gPcbTreeMs > 0)
        state.counters["walk_vs_tree"] = ms / gPcbTreeMs;
}
BENCHMARK(BM_TreeByComparingEachPair)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LinkWatchedCalls(benchmark::State &state)
{
    PcbData &b = PcbFilled();
    TTlmTable *clients = b.db.clients;
    if (!clients->FieldByName(QStringLiteral("Phone"))) {
        state.SkipWithError("the clients table has no phone numbers yet");
        return;
    }
    for (auto _ : state) {
        TWatchedCalls watched = WatchedPhoneCalls(b.calls, b.first + 29);
        watched.IDs = watched.IDs.mid(0, 2000);
        watched.Phones = watched.Phones.mid(0, 2000);
        b.db.BeginTransaction(etpLow);
        state.counters["ms"] = PcbMs([&] {
            UpdatePhoneLinks(b.calls, clients, QStringLiteral("Client"), watched, true, 0);
        });
        b.db.EndTransaction();
    }
}
BENCHMARK(BM_LinkWatchedCalls)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
