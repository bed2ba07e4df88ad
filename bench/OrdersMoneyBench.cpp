// The money fields of the orders: 100,000 orders (every tenth stay split into
// two bound parts) over 300,000 accommodation lines and 200,000 cash-box
// movements, computed afresh as a grid shows them after the lines and the
// cash box changed, with a period filter on the grid: whole columns where the
// field has a column pass, and record by record.
#include "../tests/model/CashboxFixture.h"

#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/services/unGridFilters.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int OrdBenchOrders = 100000;
constexpr int OrdBenchLinesPerOrder = 3;
constexpr int OrdBenchMovements = 200000;
constexpr int OrdBenchChunk = 1000;

struct OrdBenchData {
    CashboxDataBase db;
    TOrdersTable *orders = db.orders;
    TOrderLivingTable *living = db.living;
    TBookingCashboxTable *cashbox = static_cast<TBookingCashboxTable *>(CashboxTable);
    TGridFilters filters;
    TIDs ids;

    template <class F> void InChunks(int ACount, TTlmTable *ATable, F &&AAdd)
    {
        for (int done = 0; done < ACount; done += OrdBenchChunk) {
            db.BeginTransaction(etpNormal);
            ATable->BeginUpdate();
            for (int i = done; i < std::min(ACount, done + OrdBenchChunk); ++i)
                AAdd(i);
            ATable->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }

    OrdBenchData()
    {
        const TDateTime start = EncodeDate(2024, 1, 1);
        const TID room = db.RoomOf(QStringLiteral("B1"));
        InChunks(OrdBenchOrders, orders, [&](int i) {
            orders->Append();
            orders->Key()->SetValue(QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')));
            orders->State()->SetValue(i % 5);
            const TDateTime from = start + (i % 700) / 2;
            orders->DateFrom()->SetValue(from);
            orders->DateTo()->SetValue(from + 1 + i % 9);
            orders->Locations()->SetValue({room});
            orders->Price()->SetValue(TMoney::FromInt(1000 + i % 9000));
            orders->PriceReceived()->SetValue(TMoney::FromInt(i % 3 == 0 ? 0 : 500 + i % 4000));
            orders->PrePrice()->SetValue(TMoney::FromInt(i % 2 == 0 ? 300 : 0));
            if (i % 10 == 1)
                orders->BindFromOrderID()->SetValue(ids.last());
            orders->Post();
            ids.append(orders->Cur());
        });
        // The first parts learn their following parts.
        InChunks(OrdBenchOrders / 10, orders, [&](int i) {
            orders->Locate(ids[i * 10]);
            orders->Edit();
            orders->BindToOrderID()->SetValue(ids[i * 10 + 1]);
            orders->Post();
        });
        InChunks(OrdBenchOrders * OrdBenchLinesPerOrder, living, [&](int i) {
            const int order = i / OrdBenchLinesPerOrder;
            const int kind = i % OrdBenchLinesPerOrder;
            living->Append();
            living->OrderID()->SetValue(ids[order]);
            living->LivingKind()->SetValue(kind == 2 ? olkDeposit : olkLocation);
            living->TimeMode()->SetValue(0);
            living->Count()->SetValue(1.0);
            living->Times()->SetValue(double(1 + order % 7));
            living->Price()->SetValue(TMoney::FromInt(500 + i % 1500));
            if (kind == 1)
                living->Discount()->SetValue(10);
            living->Post();
        });
        InChunks(OrdBenchMovements, cashbox, [&](int i) {
            TMoneyTransaction t = TMoneyTransaction::Create(start + i / 200.0);
            t.Money = TMoney::FromInt(i % 7 == 0 ? -(i % 300) : 100 + i % 900);
            t.CashMode = i % 4 == 3 ? cmCard : cmCash;
            if (i % 5 == 0)
                cashbox->AddPayment(t);
            else
                cashbox->AddOrderPayment(t, ids[(i * 7) % OrdBenchOrders], TID(), TID());
        });
        // The grid's period filter: the second quarter of 2024.
        filters.SetTable(orders);
        TDatePeriod period;
        period.Start = EncodeDate(2024, 4, 1);
        period.Finish = EncodeDate(2024, 6, 30);
        orders->SetGridFilters(&filters, filters.Add(orders->DateFrom(), period, gfkInternal));
        orders->IncRefCount();
        living->IncRefCount();
        cashbox->IncRefCount();
    }
    ~OrdBenchData()
    {
        orders->SetGridFilters(nullptr, nullptr);
        orders->DecRefCount();
        living->DecRefCount();
        cashbox->DecRefCount();
    }

    QList<TTlmField *> Fields() const
    {
        return {
            orders->PriceLiving(),   orders->PricePreLiving(),    orders->PriceDeposit(),
            orders->PriceDiscount(), orders->PriceLivingPerDay(), orders->PriceNeed(),
            orders->PayState(),      orders->CashboxPayments(),   orders->LastPaySumm(),
            orders->FilterDays(),    orders->FilterPayments(),    orders->FilterLivingPayments()};
    }
    // As after a change of the lines and of the cash box.
    void MakeStale()
    {
        living->IncVersion();
        cashbox->IncVersion();
        for (TTlmField *field : Fields())
            field->ResetAllValuesCalculated();
    }
};

OrdBenchData &OrdBenchFilled()
{
    static OrdBenchData data;
    return data;
}

void BM_OrderMoneyFieldsWholeColumns(benchmark::State &state)
{
    OrdBenchData &b = OrdBenchFilled();
    for (auto _ : state) {
        b.MakeStale();
        for (TTlmField *field : b.Fields())
            field->BeforeAllValuesAccess();
    }
    state.counters["orders"] = b.orders->RecordCount();
    state.counters["lines"] = b.living->RecordCount();
    state.counters["movements"] = b.cashbox->RecordCount();
}
BENCHMARK(BM_OrderMoneyFieldsWholeColumns)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OrderMoneyFieldsPerRecord(benchmark::State &state)
{
    OrdBenchData &b = OrdBenchFilled();
    const QList<TTlmField *> fields = b.Fields();
    for (auto _ : state) {
        b.MakeStale();
        b.orders->ForEachRead(
            [&] {
                for (TTlmField *field : fields)
                    benchmark::DoNotOptimize(field->AsVariant());
            },
            feoNoSetWaitCursor);
    }
    state.counters["orders"] = b.orders->RecordCount();
}
BENCHMARK(BM_OrderMoneyFieldsPerRecord)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
