// The clients' figures: every calculated figure of 30,000 clients (order
// totals, counts by state, to pay, personal balance, settlement state and
// the debt date) over 40,000 orders and 200,000 cash-box movements, computed
// afresh as a grid shows them after the orders changed.
#include "../tests/orders/BusinessFixture.h"

#include "engine/tables/unTlmTableLocks.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int ClientCount = 30000;
// The fill loops run whole batches of 1000 without clamping the last one, so this count and
// MovementCount have to stay multiples of 1000: 40500 would append 41000 orders.
constexpr int OrderCount = 40000;
constexpr int MovementCount = 200000;

struct BenchClients {
    BusinessDataBase db;
    TIDs clients;

    BenchClients()
    {
        const TDateTime start = EncodeDate(2024, 1, 1);
        db.BeginTransaction(etpNormal);
        for (int i = 0; i < ClientCount; ++i)
            clients.append(AddRecord(db.clients, [&] {
                db.clients->NameField()->SetValue(QStringLiteral("Клиент %1").arg(i));
            }));
        db.EndTransaction();
        db.Written.clear();
        for (int done = 0; done < OrderCount; done += 1000) {
            db.BeginTransaction(etpNormal);
            db.orders->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                db.orders->Append();
                // Mostly one client, every fifth order a second one.
                TIDs ids{clients[(i * 7) % ClientCount]};
                // 7 shares no factor with 30000, so the first 30000 orders reach every client once
                // and the other 10000 give some a second. The client added here never repeats the
                // first: the two indexes differ by 6 * i + 1, an odd number, which 30000 cannot
                // divide.
                if (i % 5 == 0)
                    ids.append(clients[(i * 13 + 1) % ClientCount]);
                db.orders->Clients()->SetValue(ids);
                // The same i % 5 picks the second client, so every order with two clients has
                // state 0.
                db.orders->State()->SetValue(i % 5);
                const TDateTime from = start + i % 300;
                db.orders->DateFrom()->SetValue(from);
                db.orders->DateTo()->SetValue(from + 1 + i % 7);
                db.orders->Price()->SetValue(TMoney::FromInt(1000 + i % 9000));
                // The money received does not follow the price: i = 9001 gives a price of 1001 and
                // 1501 received, so overpaid orders occur beside unpaid ones.
                db.orders->PriceReceived()->SetValue(TMoney::FromInt(i % 3 == 0 ? 0 : 500 + i % 4000));
                db.orders->Post();
            }
            db.orders->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
        for (int done = 0; done < MovementCount; done += 1000) {
            db.BeginTransaction(etpNormal);
            db.cashbox->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                db.cashbox->Append();
                // 11 shares no factor with 30000 either, so the movements spread evenly: each
                // client gets 6 or 7.
                db.cashbox->Client()->SetValue(clients[(i * 11) % ClientCount]);
                // Every fourth movement is negative or zero: i = 8 gives -8, i = 9 gives 109, i =
                // 700 gives 0.
                db.cashbox->Money()->SetValue(TMoney::FromInt(i % 4 == 0 ? -(i % 700) : 100 + i % 900));
                db.cashbox->Post();
            }
            db.cashbox->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }
};

BenchClients &Filled()
{
    // Filled on the first call, which the benchmark makes ahead of its timing loop, so the fill is
    // not in the figures.
    static BenchClients bench;
    return bench;
}

void BM_AllClientFigures(benchmark::State &state)
{
    BenchClients &b = Filled();
    TClientsTable *clients = b.db.clients;
    const QList<TTlmField *> fields{clients->OrdersPrice(),         clients->OrdersPriceReceived(),
                                    clients->OrdersToPay(),         clients->OrdersReservedCount(),
                                    clients->OrdersActiveCount(),   clients->OrdersFinishedCount(),
                                    clients->OrdersCancelledCount(), clients->Balance(),
                                    clients->BalanceDelta(),        clients->MinusDate()};
    qint64 withDebt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As after a change of the orders and of the cash box.
        for (TTlmField *field : fields)
            field->ResetAllValuesCalculated();
        b.db.orders->IncVersion();
        b.db.cashbox->IncVersion();
        state.ResumeTiming();
        // Started anew in each pass, so that in_debt is the count of one pass and not the sum of
        // all.
        withDebt = 0;
        // Lives until the end of the iteration, so it is gone before the next one resets the
        // fields of this table.
        TTableReadLock lock(clients);
        clients->ForEachRead(
            [&] {
                for (TTlmField *field : fields)
                    benchmark::DoNotOptimize(field->AsVariant());
                if (clients->MinusDate()->HasValue())
                    ++withDebt;
            },
            {});
    }
    state.counters["clients"] = clients->RecordCount();
    state.counters["orders"] = b.db.orders->RecordCount();
    state.counters["movements"] = b.db.cashbox->RecordCount();
    state.counters["in_debt"] = double(withDebt);
}
BENCHMARK(BM_AllClientFigures)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
