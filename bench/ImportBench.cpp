// The import wizard's work on a 10,000-line CSV file: parsing the lines into
// a temporary clients table (with the duplicate check against the
// destination) and copying the records into the destination, as Next and
// Finish do. items_per_second is lines per second.
#include "../tests/engine/TlmTableFixture.h"
#include "forms/pickers/unImportFormRules.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int ImpBenchLineCount = 10000;

QStringList ImpBenchLines()
{
    QStringList lines{QStringLiteral("Наименование;Телефон;Баланс;Важный;Визиты;День рождения")};
    for (int i = 0; i < ImpBenchLineCount; ++i)
        lines << QStringLiteral("Клиент %1;+7900%2;%3,50;%4;%5;%6.%7.19%8")
                     .arg(i)
                     .arg(1000000 + i)
                     .arg(i % 5000)
                     .arg(i % 3 == 0 ? QStringLiteral("да") : QStringLiteral("нет"))
                     .arg(i % 100)
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                     .arg(50 + i % 50);
    return lines;
}

void BM_ImportCsvIntoClients(benchmark::State &AState)
{
    const QStringList lines = ImpBenchLines();
    for (auto _ : AState) {
        ClientsDataBase cdb;
        ClientsTestTable temp;
        temp.CreateIndependent({});
        temp.IncRefCount();
        TImportFormParams params = TImportFormParams::Create(cdb.clients);
        QStringList remarks;
        ImportDefaultGetRecords(params, &temp, lines, remarks, {});
        TIDs added;
        cdb.db.BeginTransaction(etpNormal);
        ImportDefaultAddRecords(cdb.clients, &temp, added);
        cdb.db.EndTransaction();
        if (added.size() != ImpBenchLineCount || !remarks.isEmpty())
            AState.SkipWithError("not every line was imported");
        temp.DecRefCount();
    }
    AState.SetItemsProcessed(AState.iterations() * ImpBenchLineCount);
}
BENCHMARK(BM_ImportCsvIntoClients)->Unit(benchmark::kMillisecond);

} // namespace
