// The communication history of one client over 100,000 calls and 200,000
// SMS recipients (goal: 100 ms), against the same matching done by walking
// the records one by one and comparing each number with a list of the
// client's numbers, as a plain filter would.
#include "../tests/messaging/MessagingFixture.h"
#include "engine/fields/unTlmDateFields.h"
#include "messaging/unMessagingWave.h"
#include "model/persons/unClientsTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace
{

// Fills calls, SMS recipients and one client whose number occurs among both, then compares the
// history table's Fill with a walk over the same records. The data is built once and shared by
// both benchmarks. The history benchmark is registered first and leaves its time in a global, from
// which the walk works out its ratio.
constexpr int MwbCalls = 100000;
constexpr int MwbRecipients = 200000;
constexpr int MwbChunk = 5000;

QString MwbPhone(int ANumber)
{
    // Pads the number to seven digits, so 1234 gives +79990001234. A number of more than seven
    // digits would not be cut and would make a longer phone.
    return QStringLiteral("+7999%1").arg(ANumber, 7, 10, QLatin1Char('0'));
}

// The numbers repeat every 20,000 calls and every 40,000 recipients, so the client's number 1234
// occurs in five calls and five recipients. Changing the totals or these cycles changes the number
// of rows found.
struct MwbData {
    MessagingDataBase db;
    TID client;

    MwbData()
    {
        TPhoneCallsTable *calls = PhoneCalls();
        const TDateTime first = EncodeDate(2024, 2, 5);
        for (int done = 0; done < MwbCalls; done += MwbChunk) {
            db.BeginTransaction(etpLow);
            calls->BeginUpdate();
            for (int i = done; i < done + MwbChunk; ++i) {
                calls->Append();
                calls->DBCallID()->SetValue(QString::number(i));
                // The seconds stay below 86,000, so the time of day never runs into the next day:
                // i = 1234 falls on 9 February at 00:20:34. The divisor has to be a floating-point
                // number, or the fraction would be cut to 0.
                calls->DateTime()->SetValueLocal(first + (i % 30) + (i % 86000) / 86400.0);
                calls->Phone()->SetValue(MwbPhone(i % 20000));
                calls->Duration()->SetValue(i % 300);
                calls->Post();
            }
            calls->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
        // 2,000 tasks of 100 recipients each.
        for (int done = 0; done < MwbRecipients; done += MwbChunk) {
            db.BeginTransaction(etpLow);
            for (int t = done; t < done + MwbChunk; t += 100) {
                // The task is added before its recipients because each of them stores its ID. One
                // transaction holds 50 tasks with 5,000 recipients.
                const TID task = AddRecord(db.tasks, [&] {
                    db.tasks->Body()->SetValue(QStringLiteral("Сообщение ") + QString::number(t));
                    db.tasks->State()->SetValue(mtsFinished);
                });
                db.recipients->BeginUpdate();
                for (int i = t; i < t + 100; ++i) {
                    db.recipients->Append();
                    db.recipients->TaskID()->SetValue(task);
                    // Contacts are stored without the leading plus, while calls and the client
                    // keep it, so the history has to match both forms.
                    db.recipients->Contact()->SetValue(MwbPhone(i % 40000).mid(1));
                    db.recipients->SendStatus()->SetValue(mssSuccess);
                    db.recipients->Post();
                }
                db.recipients->EndUpdate(false);
            }
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
        client = db.InTransaction([&] {
            return AddRecord(db.clients, [&] {
                db.clients->NameField()->SetValue(QStringLiteral("Анна"));
                db.clients->Phone()->SetValue(MwbPhone(1234));
                db.clients->FullPhoneSpecified()->SetValue(true);
            });
        });
    }
};

MwbData &MwbFilled()
{
    static MwbData data;
    return data;
}

double MwbThreadCpuMs()
{
    // This clock counts only the calling thread, so work that Fill hands to other threads would
    // show in ms but not in cpu_ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double gMwbCpuMs = 0;

template <class F> double MwbMs(F &&AWork)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = MwbThreadCpuMs();
    AWork();
    // Overwritten by each measurement, so a benchmark has to read it before another one calls
    // MwbMs.
    gMwbCpuMs = MwbThreadCpuMs() - cpu;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double gMwbFillMs = 0;

void BM_HistoryOfOneClient(benchmark::State &state)
{
    MwbData &b = MwbFilled();
    TMessagingWaveFormTable wave;
    // The table is created once, outside the loop, and filled again on each pass. The row count is
    // that of the last Fill.
    wave.CreateIndependent({});
    for (auto _ : state)
        gMwbFillMs = MwbMs([&] { wave.Fill(b.db.clients, {b.client}, {}, {}); });
    state.counters["rows"] = wave.RecordCount();
    state.counters["ms"] = gMwbFillMs;
    state.counters["cpu_ms"] = gMwbCpuMs;
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_HistoryOfOneClient)->Unit(benchmark::kMillisecond)->Iterations(5);

// The plain walk: every record made current and its number compared with
// each of the client's numbers in a list.
void BM_HistoryByWalkingEveryRecord(benchmark::State &state)
{
    MwbData &b = MwbFilled();
    // The form with the plus matches calls, the one without it matches recipients.
    const QStringList numbers{MwbPhone(1234), MwbPhone(1234).mid(1)};
    double ms = 0;
    int found = 0;
    for (auto _ : state) {
        ms = MwbMs([&] {
            // Reset on each pass, or the ten matches would add up to 30 over three passes.
            found = 0;
            PhoneCalls()->ForEachRead(
                [&] { found += numbers.contains(PhoneCalls()->Phone()->Value()); }, feoNoSetWaitCursor);
            b.db.recipients->ForEachRead(
                [&] { found += numbers.contains(b.db.recipients->Contact()->Value()); }, feoNoSetWaitCursor);
        });
    }
    state.counters["rows"] = found;
    state.counters["ms"] = ms;
    // A ratio of 0 means that the history benchmark did not run before this one.
    state.counters["ratio"] = gMwbFillMs > 0 ? ms / gMwbFillMs : 0;
}
BENCHMARK(BM_HistoryByWalkingEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
