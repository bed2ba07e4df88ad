// Invoices over 100,000 orders and 200,000 invoice lines: the next invoice
// number (the numbers given gathered once into a set) and a payer's orders
// not covered by payments and earlier invoices (earlier lines from an index
// by order), against summing the earlier lines by a walk over every line
// for each order, as a plain search would. Prints the ratio of the two;
// first_ms is the first payer of a fresh invoice window, which builds the
// index of earlier lines.
#include "../tests/documents/InvoicesFixture.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "money/unInvoiceFormModel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace
{

constexpr int InvBenchOrders = 100000;
constexpr int InvBenchClients = 2000;
constexpr int InvBenchItemsPerInvoice = 4;
constexpr int InvBenchInvoices = 50000;

struct InvBenchData {
    InvoicesDataBase db;
    TIDs clients;
    TIDs orders;

    InvBenchData()
    {
        db.BeginTransaction(etpNormal);
        db.clients->BeginUpdate();
        for (int i = 0; i < InvBenchClients; ++i) {
            db.clients->Append();
            db.clients->NameField()->SetValue(QStringLiteral("Клиент %1").arg(i));
            db.clients->Post();
            clients << db.clients->Cur();
        }
        db.clients->EndUpdate(false);
        db.orders->BeginUpdate();
        for (int i = 0; i < InvBenchOrders; ++i) {
            db.orders->Append();
            db.orders->Clients()->SetValue({clients[i % InvBenchClients]});
            db.orders->Locations()->SetValue({db.room});
            db.orders->DateFrom()->SetValue(45000 + i % 700);
            db.orders->DateTo()->SetValue(45001 + i % 700);
            db.orders->Price()->SetValue(TMoney::FromInt(4000));
            db.orders->PriceReceived()->SetValue(TMoney::FromInt(i % 3 == 0 ? 0 : 1000));
            db.orders->Post();
            orders << db.orders->Cur();
        }
        db.orders->EndUpdate(false);
        db.invoices->BeginUpdate();
        db.items->BeginUpdate();
        for (int i = 0; i < InvBenchInvoices; ++i) {
            const TID order = orders[i * 2];
            db.invoices->Append();
            db.invoices->Number()->SetValue(QString::number(i + 1));
            db.invoices->ClientID()->SetValue(clients[(i * 2) % InvBenchClients]);
            db.OrderList()->SetValue({order});
            db.invoices->Post();
            const TID invoice = db.invoices->Cur();
            for (int k = 0; k < InvBenchItemsPerInvoice; ++k) {
                db.items->Append();
                db.items->InvoiceID()->SetValue(invoice);
                db.items->Orders()[0]->SetValue(order);
                db.items->Key()->SetValue(order);
                InvoicesDataBase::SetItem(db.items, {QStringLiteral("Позиция %1").arg(k), 1000, 1});
                db.items->Post();
            }
        }
        db.items->EndUpdate(false);
        db.invoices->EndUpdate(false);
        db.EndTransaction();
    }
};

// Milliseconds per pass of the payer's orders, by the model and by the walk.
double InvBenchModelMs = 0;
double InvBenchWalkMs = 0;

double InvBenchMsSince(std::chrono::steady_clock::time_point AStart, benchmark::State &AState)
{
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - AStart;
    return AState.iterations() > 0 ? spent.count() / double(AState.iterations()) : 0;
}

InvBenchData &InvBenchFilled()
{
    static InvBenchData data;
    return data;
}

void BM_NextInvoiceNumber(benchmark::State &AState)
{
    InvBenchData &data = InvBenchFilled();
    for (auto _ : AState)
        benchmark::DoNotOptimize(data.db.invoices->GenerateNextInvoiceNumber(data.clients[0], QStringLiteral("1")));
}
BENCHMARK(BM_NextInvoiceNumber)->Unit(benchmark::kMillisecond);

void BM_PayersUncoveredOrders(benchmark::State &AState)
{
    InvBenchData &data = InvBenchFilled();
    // The first payer of the first window builds the index of earlier lines
    // by order; windows opened later share it while the lines are unchanged.
    const auto firstPayerMs = [&](const TID &APayer) {
        TInvoiceFormModel fresh(false);
        const auto first = std::chrono::steady_clock::now();
        fresh.SetPayer(APayer);
        fresh.UpdateOrders();
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - first;
        return ms.count();
    };
    AState.counters["first_window_ms"] = firstPayerMs(data.clients[1]);
    AState.counters["next_window_ms"] = firstPayerMs(data.clients[3]);
    TInvoiceFormModel model(false);
    int n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : AState) {
        model.SetPayer(data.clients[(n++ * 7) % InvBenchClients]);
        model.UpdateOrders();
        benchmark::DoNotOptimize(model.OrdersTable()->RecordCount());
    }
    InvBenchModelMs = InvBenchMsSince(start, AState);
}
BENCHMARK(BM_PayersUncoveredOrders)->Unit(benchmark::kMillisecond);

// The same payer's orders with the earlier lines summed by a walk over
// every line per candidate order.
void BM_PayersUncoveredOrdersByWalk(benchmark::State &AState)
{
    InvBenchData &data = InvBenchFilled();
    TInvoiceItemsTable *items = data.db.items;
    int n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : AState) {
        const TID payer = data.clients[(n++ * 7) % InvBenchClients];
        int uncovered = 0;
        TIDs candidates;
        data.db.orders->ForEachRead(
            [&] {
                if (data.db.orders->Clients()->Value().contains(payer))
                    candidates << data.db.orders->Cur();
            },
            feoNoSetWaitCursor);
        for (const TID &order : candidates) {
            TMoney prev;
            items->ForEachRead(
                [&] {
                    if (items->Orders()[0]->Value() == order)
                        prev += MoneyOrZero(items->Summ());
                },
                feoNoSetWaitCursor);
            uncovered += prev != TMoney();
        }
        benchmark::DoNotOptimize(uncovered);
    }
    InvBenchWalkMs = InvBenchMsSince(start, AState);
}
BENCHMARK(BM_PayersUncoveredOrdersByWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (InvBenchModelMs > 0 && InvBenchWalkMs > 0)
        std::printf("payer's uncovered orders: %.1f ms by the index, %.1f ms by the walk, %.1f times faster\n",
                    InvBenchModelMs, InvBenchWalkMs, InvBenchWalkMs / InvBenchModelMs);
    return 0;
}
