// The phone section's work after an import: the tree of repeated calls over
// 100,000 calls of 30 days (goal: 200 ms), against the same grouping done by
// comparing each call with every earlier one of its day, as a plain walk
// would; and the linking of 2,000 watched calls against 50,000 clients
// (goal: 200 ms), against a walk over every watched call for each client.
#include "../tests/messaging/MessagingFixture.h"
#include "engine/fields/unTlmStringFields.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneNewCalls.h"
#include "model/persons/unClientsTable.h"
#include "engine/fields/unTlmDateFields.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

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

double PcbThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The last measured work's processor time: on a loaded machine the wall
// time also counts the waits for a core.
double gPcbCpuMs = 0;

template <class F> double PcbMs(F &&AWork)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = PcbThreadCpuMs();
    AWork();
    gPcbCpuMs = PcbThreadCpuMs() - cpu;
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
    state.counters["cpu_ms"] = gPcbCpuMs;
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

constexpr int PcbClients = 50000;
constexpr int PcbWatched = 2000;

// 50,000 clients actual since the first day; every 50th has the number of
// one of the calls' 5,000 numbers, the others numbers no call shows.
void PcbFillClients(PcbData &b)
{
    TClientsTable *clients = b.db.clients;
    if (clients->RecordCount() >= PcbClients)
        return;
    for (int done = 0; done < PcbClients; done += PcbChunk) {
        b.db.BeginTransaction(etpLow);
        clients->BeginUpdate();
        for (int i = done; i < done + PcbChunk; ++i) {
            clients->Append();
            clients->NameField()->SetValue(QStringLiteral("Гость %1").arg(i));
            clients->Phone()->SetValue(i % 50 == 0 ? QStringLiteral("+7999%1").arg(i / 50, 7, 10, QLatin1Char('0'))
                                                   : QStringLiteral("+7916%1").arg(i, 7, 10, QLatin1Char('0')));
            clients->ActualFrom()->SetValue(b.first);
            clients->Post();
        }
        clients->EndUpdate(false);
        b.db.EndTransaction();
        b.db.Written.clear();
        b.db.Log.clear();
    }
}

TWatchedCalls PcbWatchedCalls(PcbData &b)
{
    TWatchedCalls watched = WatchedPhoneCalls(b.calls, b.first + 29);
    watched.IDs = watched.IDs.mid(0, PcbWatched);
    watched.Phones = watched.Phones.mid(0, PcbWatched);
    return watched;
}

double gPcbLinkMs = 0;

void BM_LinkWatchedCalls(benchmark::State &state)
{
    PcbData &b = PcbFilled();
    PcbFillClients(b);
    TWatchedCalls watched;
    for (auto _ : state) {
        watched = PcbWatchedCalls(b);
        b.db.BeginTransaction(etpLow);
        gPcbLinkMs = PcbMs([&] {
            UpdatePhoneLinks(b.calls, b.db.clients, QStringLiteral("Client"), watched, true, 0);
        });
        b.db.EndTransaction();
        b.db.Written.clear();
        b.db.Log.clear();
    }
    state.counters["clients"] = b.db.clients->RecordCount();
    state.counters["watched"] = PcbWatched;
    state.counters["still_watched"] = double(watched.IDs.size());
    state.counters["ms"] = gPcbLinkMs;
    state.counters["cpu_ms"] = gPcbCpuMs;
    state.counters["goal_ms"] = 200;
}
BENCHMARK(BM_LinkWatchedCalls)->Unit(benchmark::kMillisecond)->Iterations(1);

// The linking as a plain walk: each person's numbers against every watched
// call (only counting the matches).
void BM_LinkByWalkingEveryCall(benchmark::State &state)
{
    PcbData &b = PcbFilled();
    PcbFillClients(b);
    TClientsTable *clients = b.db.clients;
    double ms = 0;
    for (auto _ : state) {
        TWatchedCalls watched = WatchedPhoneCalls(b.calls, b.first + 29);
        watched.Phones = watched.Phones.mid(0, PcbWatched);
        ms = PcbMs([&] {
            QList<QStringList> persons;
            clients->ForEachRead([&] { persons.append({clients->Phone()->AsStrongPhoneNumber()}); }, {});
            int matches = 0;
            for (const QStringList &numbers : std::as_const(persons))
                for (qsizetype i = watched.Phones.size() - 1; i >= 0; --i)
                    if (numbers.contains(watched.Phones[i]))
                        ++matches;
            benchmark::DoNotOptimize(matches);
        });
    }
    state.counters["ms"] = ms;
    if (gPcbLinkMs > 0)
        state.counters["walk_vs_link"] = ms / gPcbLinkMs;
}
BENCHMARK(BM_LinkByWalkingEveryCall)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
