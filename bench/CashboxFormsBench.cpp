// The money windows over 200,000 money movements: one order's payment
// history (through the index by source reference, against the walk from the
// first payment to the end of the table it replaces) and one shift's totals.
#include "../tests/model/CashboxFixture.h"

#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/money/unCashboxTotals.h"
#include "forms/money/unPaymentsFormTable.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int MovementCount = 200000;
constexpr int OrderCount = 20000;

struct BenchMoney {
    CashboxDataBase db;
    TBookingCashboxTable *cashbox = static_cast<TBookingCashboxTable *>(CashboxTable);
    TIDs orders;
    TDateTime start = EncodeDate(2024, 1, 1);

    BenchMoney()
    {
        cashbox->IncRefCount();
        db.BeginTransaction(etpNormal);
        for (int i = 0; i < OrderCount; ++i)
            orders.append(db.AddOrder(QString::number(100000 + i), TMoney::FromInt(1000)));
        db.EndTransaction();
        db.Written.clear();
        for (int done = 0; done < MovementCount; done += 1000) {
            cashbox->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                // One movement every 5 minutes; a cash count every 500.
                TMoneyTransaction t = TMoneyTransaction::Create(start + i / 288.0);
                if (i % 500 == 499) {
                    cashbox->AddExam(TID(), TID(), TMoney::FromInt(i), TMoney::FromInt(i), {});
                    continue;
                }
                t.Money = TMoney::FromInt(i % 7 == 0 ? -(i % 300) : 100 + i % 900);
                t.CashMode = i % 4 == 3 ? cmCard : i % 11 == 0 ? cmBankTransfer : cmCash;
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
    ~BenchMoney() { cashbox->DecRefCount(); }
};

BenchMoney &Filled()
{
    static BenchMoney bench;
    return bench;
}

// An order early in the table: its first payment is near the start, so the
// walk it replaces goes over nearly every record.
const TIDs &EarlyChain()
{
    static const TIDs chain{Filled().orders[1], Filled().orders[2]};
    return chain;
}

void BM_OrderHistoryByIndex(benchmark::State &state)
{
    BenchMoney &b = Filled();
    TPaymentsFormTable list(pftHistory);
    list.CreateIndependent({});
    list.ShowValues({b.cashbox->Order()}, EarlyChain()); // the index is built once
    for (auto _ : state) {
        list.ShowValues({b.cashbox->Order()}, EarlyChain());
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.counters["rows"] = list.RecordCount();
}
BENCHMARK(BM_OrderHistoryByIndex)->Unit(benchmark::kMicrosecond);

// The walk a history without the index makes: from the first payment of the
// orders to the end of the table.
void BM_OrderHistoryByWalk(benchmark::State &state)
{
    BenchMoney &b = Filled();
    TPaymentsFormTable list(pftHistory);
    list.CreateIndependent({});
    for (auto _ : state) {
        TTableUpdateLock listLock(&list, false);
        list.Clear();
        TTableReadLock lock(b.cashbox);
        if (b.cashbox->LocateFirst(b.cashbox->Order(), EarlyChain()))
            for (qint32 row = b.cashbox->CurrentRecordIndex(); row < b.cashbox->RecordCount();
                 ++row) {
                b.cashbox->SetCurrentRecordIndex(row);
                if (EarlyChain().contains(b.cashbox->Order()->Value()))
                    list.AppendFrom(b.cashbox, row);
            }
    }
    state.counters["rows"] = list.RecordCount();
}
BENCHMARK(BM_OrderHistoryByWalk)->Unit(benchmark::kMicrosecond);

// The index's build after the cash box changed (once per change).
void BM_SourceIndexBuild(benchmark::State &state)
{
    BenchMoney &b = Filled();
    for (auto _ : state) {
        TCashboxSourceIndex index;
        TTableReadLock lock(b.cashbox);
        benchmark::DoNotOptimize(index.Rows(b.cashbox, b.cashbox->Order(), EarlyChain()));
    }
}
BENCHMARK(BM_SourceIndexBuild)->Unit(benchmark::kMillisecond);

// One shift (yesterday 09:00 to today 09:00: 288 movements) of the totals,
// the cash since the last count included.
void BM_ShiftTotals(benchmark::State &state)
{
    BenchMoney &b = Filled();
    TCashboxTotals totals;
    const TDateTime day = b.start + 400;
    for (auto _ : state) {
        totals.Update(CashboxShift(1, QStringLiteral("09:00"), 0, QStringLiteral("09:00"), day));
        benchmark::DoNotOptimize(totals.Payments()->RecordCount());
    }
    state.counters["rows"] = totals.Payments()->RecordCount();
}
BENCHMARK(BM_ShiftTotals)->Unit(benchmark::kMillisecond);

} // namespace
