// The cash box: the cash in hand over 200,000 money movements (all of them,
// and those of one building's orders), and the whole-column computation of
// the payments made on an order group before each payment.
#include "../tests/model/CashboxFixture.h"

#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmFloatFields.h"

#include <benchmark/benchmark.h>

namespace
{

// Measures two computations of the cash box, the cash total and the column of sums paid before
// each payment, on one filled table that Filled builds at first use and the benchmarks share. They
// only read or recompute, so their order does not matter. Movements are spread over orders,
// buildings and kinds of payment by the remainder of their index, which makes the data the same on
// every run.
constexpr int MovementCount = 200000;
constexpr int OrderCount = 20000;
constexpr int BuildingCount = 10;

struct BenchCashbox {
    CashboxDataBase db;
    TBookingCashboxTable *cashbox = static_cast<TBookingCashboxTable *>(CashboxTable);
    TIDs orders;
    TID building = QStringLiteral("B3");

    BenchCashbox()
    {
        // Held until the destructor releases it, so the table stays referenced while the
        // benchmarks use it.
        cashbox->IncRefCount();
        db.BeginTransaction(etpNormal);
        for (int i = 0; i < OrderCount; ++i)
            orders.append(db.AddOrder(QString::number(100000 + i), TMoney::FromInt(1000 + i % 500),
                                      QStringLiteral("B%1").arg(i % BuildingCount)));
        db.EndTransaction();
        db.Written.clear();
        // There are 288 steps of five minutes in a day, so movement 288 falls on 2 January and the
        // last one some 694 days after the start.
        const TDateTime start = EncodeDate(2024, 1, 1);
        for (int done = 0; done < MovementCount; done += 1000) {
            cashbox->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                // One movement every 5 minutes; a cash count every 500.
                TMoneyTransaction t = TMoneyTransaction::Create(start + i / 288.0);
                // Makes 400 counts in all, whose two sums differ by 1.
                if (i % 500 == 499) {
                    cashbox->AddExam(TID(), TID(), TMoney::FromInt(i), TMoney::FromInt(i + 1),
                                     QString());
                    continue;
                }
                // Every seventh movement pays money out, or is zero: movement 7 gives -7, movement
                // 8 gives 108.
                t.Money = TMoney::FromInt(i % 7 == 0 ? -(i % 300) : 100 + i % 900);
                t.CashMode = i % 4 == 3 ? cmCard : cmCash;
                // A third of the movements belong to no order. The rest go to order i % 20000,
                // whose building is i % 10, so building B3 gets about 13,300 of them.
                if (i % 3 == 0)
                    cashbox->AddPayment(t);
                else
                    cashbox->AddOrderPayment(t, orders[i % OrderCount], TID(), TID());
            }
            cashbox->EndUpdate(false);
            db.Written.clear();
            db.Log.clear();
        }
    }
    ~BenchCashbox() { cashbox->DecRefCount(); }
};

BenchCashbox &Filled()
{
    static BenchCashbox bench;
    return bench;
}

void BM_TotalCash(benchmark::State &state)
{
    BenchCashbox &b = Filled();
    TMoney cash, fromExam, diff;
    for (auto _ : state) {
        b.cashbox->TotalCash(nullptr, cash, fromExam, diff);
        benchmark::DoNotOptimize(cash);
    }
    state.counters["records"] = b.cashbox->RecordCount();
    state.counters["cash"] = cash.ToDouble();
}
BENCHMARK(BM_TotalCash)->Unit(benchmark::kMillisecond);

// The building's address is passed where the total over everything passes null, so the difference
// between the two times is the cost of picking out one building's movements.
void BM_TotalCashOfOneBuilding(benchmark::State &state)
{
    BenchCashbox &b = Filled();
    TMoney cash, fromExam, diff;
    for (auto _ : state) {
        b.cashbox->TotalCash(&b.building, cash, fromExam, diff);
        benchmark::DoNotOptimize(cash);
    }
    state.counters["records"] = b.cashbox->RecordCount();
    state.counters["cash"] = cash.ToDouble();
}
BENCHMARK(BM_TotalCashOfOneBuilding)->Unit(benchmark::kMillisecond);

void BM_OrderSummBeforeColumn(benchmark::State &state)
{
    BenchCashbox &b = Filled();
    for (auto _ : state) {
        // Drops the computed values first; otherwise later iterations would find the column ready
        // and measure nothing.
        b.cashbox->OrderSummBefore()->ResetAllValuesCalculated();
        b.cashbox->OrderSummBefore()->BeforeAllValuesAccess();
    }
    state.counters["records"] = b.cashbox->RecordCount();
}
BENCHMARK(BM_OrderSummBeforeColumn)->Unit(benchmark::kMillisecond);

} // namespace
