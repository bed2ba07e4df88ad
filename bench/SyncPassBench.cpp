// The synchronisation pass on a folder store with 6,000 transaction files on
// both sides and nothing to move: a full pass (two listings, the local
// folder read once, nothing transferred) and a pass skipped by "Changer".
// For comparison, what a user would otherwise wait for: the store's listing
// alone.
#include "../tests/sync/DBServerSyncFixture.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <sys/time.h>
#include <ctime>

namespace
{

struct SyncBenchStore {
    TestFolder Folder;
    QString Store = Folder.path() + QStringLiteral("/Store/");
    SyncTest::TestDataBase DataBase{Folder.path()};
    SyncTest::FolderProcessor<> Processor{&DataBase, Store};

    SyncBenchStore()
    {
        QDir().mkpath(Store);
        SyncTest::WriteFile(Store + QStringLiteral("Gen_2024.dax"));
        SyncTest::WriteFile(DataBase.DataPath() + QStringLiteral("Gen_2024.dax"));
        for (int i = 0; i < 6000; ++i) {
            const QString name =
                QStringLiteral("20240101_%1{Gen}ABC.ts").arg(i, 9, 10, QLatin1Char('0'));
            SyncTest::WriteFile(Store + name);
            SyncTest::WriteFile(DataBase.DataPath() + name);
        }
        SyncTest::WriteFile(Store + QStringLiteral("Changer"), {});
        SyncTest::SetFileAge(Store + QStringLiteral("Changer"), 10);
        Processor.Connect();
        TDBServerPassResult pass;
        Processor.SynchronizeDataBaseFiles(true, true, pass);
        // Every data file is now at its store version. The data folder
        // last changed a while ago, as between a user's transactions.
        const timeval past[2] = {{::time(nullptr) - 10, 0}, {::time(nullptr) - 10, 0}};
        ::utimes(QFile::encodeName(DataBase.DataPath()).constData(), past);
    }
};

void BM_SyncPassNothingToMove(benchmark::State &AState)
{
    SyncBenchStore store;
    for (auto _ : AState) {
        store.Processor.ForceFullPass();
        TDBServerPassResult pass;
        store.Processor.SynchronizeDataBaseFiles(true, true, pass);
        if (!pass.NewTransactions.isEmpty() || pass.LocalTransactionsDeleted)
            AState.SkipWithError("the pass moved files");
    }
}
BENCHMARK(BM_SyncPassNothingToMove)->Unit(benchmark::kMillisecond);

void BM_SyncPassSkippedByChanger(benchmark::State &AState)
{
    SyncBenchStore store;
    for (auto _ : AState) {
        TDBServerPassResult pass;
        store.Processor.SynchronizeDataBaseFiles(true, true, pass);
        if (!pass.Skipped)
            AState.SkipWithError("a pass ran in full");
    }
}
// The hundred passes after a full one are all skipped.
BENCHMARK(BM_SyncPassSkippedByChanger)->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_SyncStoreListingAlone(benchmark::State &AState)
{
    SyncBenchStore store;
    for (auto _ : AState) {
        QStringList names;
        store.Processor.Worker()->GetFiles(QStringLiteral("*.ts"), names);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_SyncStoreListingAlone)->Unit(benchmark::kMillisecond);

} // namespace
