// A bank statement of 5,000 payment orders against a cash box of 200,000
// records: parsed and checked for payments imported before (one index of
// the external identifiers) into the working table, against a search of the
// cash box per document, as a plain check would; then the rows added in one
// piece. Prints both times and their ratio.
#include "../tests/documents/InvoicesFixture.h"

#include "base/files/cuCodePage.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "money/unBankImport.h"
#include "money/unBankImportTables.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace
{

// Times three steps of a bank import on one shared data set, which BibFilled builds at first use:
// the parse with its imported-before check, the per-document search it is compared with, and the
// adding of the rows. The first two leave their milliseconds in BibParseMs and BibSearchMs, which
// main turns into a ratio once the run is over. The adding step has to stay registered last, since
// it changes the cash box the other two read.
constexpr int BibRecords = 200000;
constexpr int BibDocuments = 5000;
constexpr int BibOrders = 20000;

struct BibData {
    InvoicesDataBase db;
    QStringList lines;

    BibData()
    {
        const TID guest = db.AddClient(QStringLiteral("Клиент"));
        db.BeginTransaction(etpNormal);
        db.orders->BeginUpdate();
        // Document i of the statement names order 100000 + i, so the order of every document is
        // among these 20,000.
        for (int i = 0; i < BibOrders; ++i) {
            db.orders->Append();
            db.orders->Clients()->SetValue({guest});
            db.orders->Locations()->SetValue({db.room});
            db.orders->Key()->SetValue(QStringLiteral("%1").arg(100000 + i));
            db.orders->Price()->SetValue(TMoney::FromInt(4000));
            db.orders->Post();
        }
        db.orders->EndUpdate(false);
        db.cashbox->BeginUpdate();
        for (int i = 0; i < BibRecords; ++i) {
            db.cashbox->Append();
            db.cashbox->Money()->SetValue(TMoney::FromInt(100 + i % 900));
            // Even records, 100,000 of them, carry an external identifier beginning with a 2023
            // date, while the statement's documents are dated 2024.
            if (i % 2 == 0)
                db.cashbox->ExternalSystemID()->SetValue(QStringLiteral("20230101-%1").arg(i));
            db.cashbox->Post();
        }
        db.cashbox->EndUpdate(false);
        db.EndTransaction();
        lines << QStringLiteral("1CClientBankExchange") << QStringLiteral("ВерсияФормата=1.03");
        // A document takes eight lines, so the statement has 40,003 with its two heading lines and
        // the closing one. Document i = 0 is number 1, for 1000.00, against order 100000.
        for (int i = 0; i < BibDocuments; ++i)
            lines << QStringLiteral("СекцияДокумент=Платежное поручение")
                  << QStringLiteral("Номер=%1").arg(i + 1) << QStringLiteral("Дата=14.03.2024")
                  << QStringLiteral("ДатаПоступило=15.03.2024")
                  << QStringLiteral("Сумма=%1.00").arg(1000 + i)
                  << QStringLiteral("Плательщик=ООО Ромашка")
                  << QStringLiteral("НазначениеПлатежа=Оплата по заказу %1 от 01.03.2024")
                         .arg(100000 + i % BibOrders)
                  << QStringLiteral("КонецДокумента");
        lines << QStringLiteral("КонецФайла");
    }
};

BibData &BibFilled()
{
    static BibData data;
    return data;
}

double BibParseMs = 0;
double BibSearchMs = 0;

// Spreads the whole time since AStart over the iterations, so AStart has to be taken after the
// set-up and the call made after the loop. Gives 0 when no iteration ran, which main treats as no
// result.
double BibMsPer(std::chrono::steady_clock::time_point AStart, benchmark::State &AState)
{
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - AStart;
    return AState.iterations() > 0 ? spent.count() / double(AState.iterations()) : 0;
}

void BM_StatementParsedAndChecked(benchmark::State &AState)
{
    BibData &data = BibFilled();
    T1CPaymentsTable work;
    work.CreateIndependentEx(data.db.cashbox);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : AState) {
        QStringList remarks;
        Bank1CGetRecords(&work, data.lines, remarks);
        benchmark::DoNotOptimize(work.RecordCount());
    }
    BibParseMs = BibMsPer(start, AState);
}
BENCHMARK(BM_StatementParsedAndChecked)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same parse with the imported-before check as a search of the cash
// box for each document (the search alone, without parsing): timed over the
// first 250 documents and scaled to all of them (the whole run would take
// minutes).
void BM_StatementCheckedBySearch(benchmark::State &AState)
{
    BibData &data = BibFilled();
    TCashboxTable *cashbox = data.db.cashbox;
    const TBankExchange parsed = ParseBankExchange(data.lines, 0, {}, {});
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : AState) {
        int found = 0;
        TTableReadLock lock(cashbox);
        for (qsizetype i = 0; i < parsed.Payments.size() && i < BibDocuments / 20; ++i) {
            const TBankPayment &payment = parsed.Payments[i];
            // The number is searched only when the identifier is not found, so a document found by
            // neither costs two searches.
            found += cashbox->Locate1(cashbox->ExternalSystemID(), TVariant(payment.ExternalID)) ||
                     cashbox->Locate1(cashbox->ExternalSystemID(), TVariant(payment.Number));
        }
        benchmark::DoNotOptimize(found);
    }
    // Only a twentieth of the documents was searched: 400 ms for 250 becomes 8,000 ms for 5,000.
    // The benchmark's own report line stays unscaled.
    BibSearchMs = BibMsPer(start, AState) * 20;
}
BENCHMARK(BM_StatementCheckedBySearch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StatementAdded(benchmark::State &AState)
{
    BibData &data = BibFilled();
    SetBankImportAsk([](int) { return true; });
    for (auto _ : AState) {
        // Keeps the parse out of the timing, which leaves the adding alone.
        AState.PauseTiming();
        T1CPaymentsTable work;
        work.CreateIndependentEx(data.db.cashbox);
        QStringList remarks;
        Bank1CGetRecords(&work, data.lines, remarks);
        AState.ResumeTiming();
        TIDs ids;
        Bank1CAddRecords(&work, ids);
        benchmark::DoNotOptimize(ids.size());
    }
}
// One iteration only: a second would parse against a cash box that already holds the added rows.
BENCHMARK(BM_StatementAdded)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A figure stays 0 when its benchmark was filtered out on the command line, and then there is
    // no ratio to print.
    if (BibParseMs > 0 && BibSearchMs > 0)
        std::printf("statement checked: %.1f ms by the index, %.1f ms by a search per document, "
                    "%.1f times faster\n",
                    BibParseMs, BibSearchMs, BibSearchMs / BibParseMs);
    return 0;
}
