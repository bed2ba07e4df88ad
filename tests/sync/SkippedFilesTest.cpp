// A store with files a workstation cannot fetch beside its good ones: a
// pipe, a link to nothing and a link out of a folder store, a name longer
// than this computer's file system takes listed by our ETP server or our
// scripts, a data file of a table. The pass fetches everything else, goes on
// without them, logs each once however often it tries again, tries again
// after a growing wait, and the thread's status names them.
#include "../base/TestLog.h"
#include "DBServerSyncFixture.h"
#include "HostileProxy.h"
#include "StoreKinds.h"

#include "base/process/cuApplicationSession.h"
#include "sync/unDBServerSkippedFiles.h"
#include "sync/unDBServerThread.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace StoreTest;
using namespace SyncTest;

namespace
{

const QString kSkTheirs = QStringLiteral("20240101_120000000{Gen}ABC.ts");

class SkippedFilesTest : public ::testing::Test
{
protected:
    SkippedFilesTest()
        : Store(Folder.path() + QStringLiteral("/Store/")), DataBase(Folder.path()),
          Processor(&DataBase, Store)
    {
        ApplicationSession()->SetMachineID(QStringLiteral("XYZ"));
        QDir().mkpath(Store);
        ConnectForPasses(Processor, Clock);
    }
    QString Local(const QString &AName) const { return DataBase.DataPath() + AName; }
    TDBServerPassResult Pass()
    {
        TDBServerPassResult result;
        Processor.SynchronizeDataBaseFiles(true, true, result);
        return result;
    }
    // How often the folder store was asked for a file.
    static int Tries(const TestLog &ALog, const QString &AName)
    {
        return int(
            ALog.Text().count(QStringLiteral("Downloading ") + AName + QStringLiteral("\r\n")));
    }

    TestLog Log;
    TestFolder Folder;
    QString Store;
    TestDataBase DataBase;
    TestClock Clock;
    FolderProcessor<> Processor;
};

} // namespace

TEST(SkippedFilesRules, TheWaitGrowsToTenMinutesAndTheStatusNamesTheFiles)
{
    const struct {
        int Failures;
        int Seconds;
    } waits[] = {{1, 10}, {2, 20}, {3, 40}, {6, 320}, {7, 600}, {50, 600}};
    for (const auto &w : waits)
        EXPECT_EQ(DBServerSkipWaitSeconds(w.Failures), w.Seconds) << w.Failures;

    EXPECT_EQ(DBServerSkippedFilesText({}), QString());
    EXPECT_EQ(DBServerSkippedFilesText({QStringLiteral("0000_1.ts")}),
              QStringLiteral("Файл «0000_1.ts» не удаётся получить с сервера: синхронизация идёт "
                             "без него и запросит его позже."));
    EXPECT_EQ(DBServerSkippedFilesText(
                  {QStringLiteral("a.ts"), QStringLiteral("b.ts"), QStringLiteral("c.dax")}),
              QStringLiteral("Файл «a.ts» и ещё 2 не удаётся получить с сервера: синхронизация "
                             "идёт без них и запросит их позже."));
    // A long name loses its middle, never half of a character; control
    // characters show as codes.
    const QString name =
        QString(40, u'a') + QStringLiteral("😀") + QString(40, u'b') + QStringLiteral("\x01.ts");
    const QString text = DBServerSkippedFilesText({name});
    const QString shown = text.section(u'«', 1).section(u'»', 0, 0);
    EXPECT_LE(shown.size(), 60);
    EXPECT_TRUE(shown.isValidUtf16()) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("aaaa"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\\u0001.ts"))) << shown.toStdString();
}

TEST_F(SkippedFilesTest, FilesThatCannotBeFetchedAreSkippedAndTriedAgainAfterAGrowingWait)
{
    const QString outside = Folder.file(QStringLiteral("outside.ts"));
    WriteFile(outside, "not the store's");
    WriteFile(Store + QStringLiteral("Gen_2024.dax"), "data");
    WriteFile(Store + kSkTheirs, "theirs");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Store + QStringLiteral("0000_1.ts")).constData(), 0644),
              0);
    ASSERT_EQ(::symlink("/nonexistent/nothing.ts",
                        QFile::encodeName(Store + QStringLiteral("0000_2.ts")).constData()),
              0);
    ASSERT_TRUE(QFile::link(outside, Store + QStringLiteral("0000_3.ts")));
    // A "Changer" older than the settling time: passes that find it as it
    // was are skipped, unless a file waits for another try.
    WriteFile(Store + QStringLiteral("Changer"), {});
    SetFileAge(Store + QStringLiteral("Changer"), 60);
    const QStringList bad{QStringLiteral("0000_1.ts"), QStringLiteral("0000_2.ts"),
                          QStringLiteral("0000_3.ts")};

    TDBServerPassResult first = Pass();
    EXPECT_TRUE(first.Full);
    EXPECT_EQ(first.NewTransactions, QStringList{kSkTheirs});
    EXPECT_TRUE(QFile::exists(Local(QStringLiteral("Gen_2024.dax"))));
    EXPECT_EQ(Processor.SkippedFiles(), bad);
    for (const QString &name : bad) {
        EXPECT_FALSE(QFileInfo::exists(Local(name))) << name.toStdString();
        EXPECT_EQ(Tries(Log, name), 1) << name.toStdString();
    }

    // Before the wait is over nothing is tried, and the unchanged store
    // skips the pass; once it is over the pass runs and tries them again.
    Clock.AddSeconds(5);
    EXPECT_TRUE(Pass().Skipped);
    Clock.AddSeconds(6);
    EXPECT_FALSE(Pass().Skipped);
    Clock.AddSeconds(19); // the second wait is 20 s
    EXPECT_TRUE(Pass().Skipped);
    Clock.AddSeconds(2);
    EXPECT_FALSE(Pass().Skipped);
    for (const QString &name : bad)
        EXPECT_EQ(Tries(Log, name), 3) << name.toStdString();
    // Each is logged once however often it is tried.
    for (const QString &name : bad)
        EXPECT_EQ(Log.Text().count(QStringLiteral("ServerSync.FileSkipped \"") + name + u'"'), 1)
            << name.toStdString();

    // The pipe becomes a file and the link to nothing goes: the next due
    // try fetches the one and forgets the other; the link out stays out.
    QFile::remove(Store + QStringLiteral("0000_1.ts"));
    WriteFile(Store + QStringLiteral("0000_1.ts"), "mended");
    QFile::remove(Store + QStringLiteral("0000_2.ts"));
    Clock.AddSeconds(41);
    const TDBServerPassResult mended = Pass();
    EXPECT_EQ(mended.NewTransactions, QStringList{QStringLiteral("0000_1.ts")});
    EXPECT_EQ(Processor.SkippedFiles(), QStringList{QStringLiteral("0000_3.ts")});
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("0000_3.ts"))));
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not the store's");
}

TEST_F(SkippedFilesTest,
       ADataFileThatCannotBeFetchedKeepsTheTransactionsMergedIntoItAndNoCompaction)
{
    // Another workstation compacted: its new data files replaced the
    // store's and the transaction merged into them is gone from the store;
    // one of the new data files cannot be read here.
    WriteFile(Local(QStringLiteral("Gen_2024.dax")), "old 2024");
    WriteFile(Local(QStringLiteral("Gen_2025.dax")), "old 2025");
    WriteFile(Local(QStringLiteral("A{Gen}1.ts")), "merged");
    DataBase.Versions.insert(QStringLiteral("Gen_2024.dax"), 1);
    DataBase.Versions.insert(QStringLiteral("Gen_2025.dax"), 1);
    WriteFile(Store + QStringLiteral("Gen_2024.dax"), "new 2024");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Store + QStringLiteral("Gen_2025.dax")).constData(), 0644),
              0);
    WriteFile(Store + kSkTheirs, "theirs");

    const TDBServerPassResult pass = Pass();
    // The data folder stays as it was, the merged transaction with it (the
    // tables lose nothing); the store's new transaction comes on top.
    EXPECT_FALSE(pass.DataFilesChanged);
    EXPECT_FALSE(pass.LocalTransactionsDeleted);
    EXPECT_EQ(pass.NewTransactions, QStringList{kSkTheirs});
    QFile data(Local(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "old 2024");
    EXPECT_TRUE(QFile::exists(Local(QStringLiteral("A{Gen}1.ts"))));
    EXPECT_FALSE(QFile::exists(Local(QStringLiteral("Gen_2024.dax.fetched"))));
    EXPECT_EQ(Processor.SkippedFiles(), QStringList{QStringLiteral("Gen_2025.dax")});
    EXPECT_TRUE(Processor.DataFileSkipped());

    // This workstation never compacts meanwhile: its older copy of the
    // table would replace the store's. The thread's status names the file.
    TDBServerThreadSettings settings;
    auto processor = std::make_unique<FolderProcessor<>>(&DataBase, Store);
    processor->SetClock(Clock.Make());
    TDBServerThread thread(&DataBase, settings, std::move(processor));
    int compactions = 0;
    DataBase.CompoundAnswer = [&] {
        ++compactions;
        return false;
    };
    DataBase.SetForceCompound(true);
    thread.NoteConnected();
    int transactions = 0;
    thread.RunCycle(transactions);
    EXPECT_EQ(compactions, 0);
    EXPECT_TRUE(Log.Text().contains(QStringLiteral("CompoundDataBase.DataFileSkipped")));
    EXPECT_TRUE(QDir(Store).entryList({QStringLiteral("Locker*")}, QDir::Files).isEmpty());
    EXPECT_EQ(thread.Status(), DBServerSkippedFilesText({QStringLiteral("Gen_2025.dax")}));

    // Once it can be read, the new data files come and the merged
    // transaction goes.
    QFile::remove(Store + QStringLiteral("Gen_2025.dax"));
    WriteFile(Store + QStringLiteral("Gen_2025.dax"), "new 2025");
    Clock.AddSeconds(11);
    const TDBServerPassResult later = Pass();
    EXPECT_TRUE(later.DataFilesChanged);
    EXPECT_TRUE(later.LocalTransactionsDeleted);
    EXPECT_FALSE(QFile::exists(Local(QStringLiteral("A{Gen}1.ts"))));
    EXPECT_TRUE(Processor.SkippedFiles().isEmpty());
    EXPECT_FALSE(Processor.DataFileSkipped());
}

TEST_F(SkippedFilesTest, ADataFileThatIsALinkOutOfTheStoreIsSkippedAndNamed)
{
    const QString outside = Folder.file(QStringLiteral("Gen_2025.dax"));
    WriteFile(outside, "not the store's");
    ASSERT_TRUE(QFile::link(outside, Store + QStringLiteral("Gen_2025.dax")));
    WriteFile(Store + QStringLiteral("Gen_2024.dax"), "data");
    const TDBServerPassResult pass = Pass();
    EXPECT_TRUE(pass.Full);
    EXPECT_TRUE(QFile::exists(Local(QStringLiteral("Gen_2024.dax"))));
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Gen_2025.dax"))));
    EXPECT_EQ(Processor.SkippedFiles(), QStringList{QStringLiteral("Gen_2025.dax")});
    EXPECT_TRUE(Processor.DataFileSkipped());
    // Made a file of the store, it comes and is forgotten.
    QFile::remove(Store + QStringLiteral("Gen_2025.dax"));
    WriteFile(Store + QStringLiteral("Gen_2025.dax"), "the store's");
    Clock.AddSeconds(11);
    EXPECT_TRUE(Pass().DataFilesChanged);
    EXPECT_TRUE(QFile::exists(Local(QStringLiteral("Gen_2025.dax"))));
    EXPECT_TRUE(Processor.SkippedFiles().isEmpty());
}

struct SkippedLongKind {
    const char *Name;
    bool Etp;
};

class SkippedLongName : public ::testing::TestWithParam<SkippedLongKind>
{
};

TEST_P(SkippedLongName, ANameTooLongForThisComputerIsRefusedBeforeATransferAndLoggedOnce)
{
    const bool etp = GetParam().Etp;
    if (!HostileProxy::StoreAvailable(etp))
        GTEST_SKIP() << "the store server is not available";
    TestLog log;
    const std::unique_ptr<Store> store = HostileProxy::MakeStore(etp);
    ASSERT_TRUE(store->Ready());
    HostileProxy proxy(etp ? QStringLiteral("etp") : QStringLiteral("http"),
                       HostileProxy::UpstreamPort(*store, etp), QStringLiteral("long"));
    ASSERT_TRUE(proxy.Ready());
    WriteStoreTestFile(store->Folder() + QStringLiteral("/Gen_2024.dax"), "data");
    WriteStoreTestFile(store->Folder() + u'/' + kSkTheirs, "theirs");
    const QString longName = QStringLiteral("20240101_120000000{") +
                             QStringLiteral("Gen").repeated(91) + QStringLiteral("G}ZZZ.ts");
    ASSERT_EQ(longName.size(), 300);

    TestFolder workstation;
    TestDataBase db(workstation.path());
    ProxyProcessor processor(&db, [&] { return proxy.MakeWorker(*store, etp); });
    TestClock clock;
    ConnectForPasses(processor, clock);
    for (int pass = 0; pass < 3; ++pass) {
        TDBServerPassResult result;
        processor.SynchronizeDataBaseFiles(true, true, result);
        EXPECT_TRUE(result.Full) << pass;
        EXPECT_EQ(result.NewTransactions, pass == 0 ? QStringList{kSkTheirs} : QStringList())
            << pass;
        EXPECT_EQ(processor.SkippedFiles(), QStringList{longName}) << pass;
        clock.AddSeconds(3600);
    }
    EXPECT_TRUE(QFileInfo::exists(db.DataPath() + kSkTheirs));
    EXPECT_TRUE(proxy.Log().contains(QStringLiteral("listing")));
    EXPECT_FALSE(proxy.Log().contains(QStringLiteral("download")));
    // One line tells of it in three passes.
    EXPECT_EQ(log.Text().count(longName), 1);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("ServerSync.FileSkipped \"") + longName));
}

INSTANTIATE_TEST_SUITE_P(Stores, SkippedLongName,
                         testing::Values(SkippedLongKind{"Etp", true},
                                         SkippedLongKind{"HttpScripts", false}),
                         [](const testing::TestParamInfo<SkippedLongKind> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

TEST(SkippedFilesNames, ANameRefusedIsLoggedOnceWhateverWorkerTheProcessorMakesAnew)
{
    TestLog log;
    FolderStore store;
    WriteStoreTestFile(store.Folder() + QStringLiteral("/a\\b.ts"), "x");
    TestFolder folder;
    TestDataBase db(folder.path());
    FolderProcessor<> processor(&db, store.Folder());
    for (int i = 0; i < 3; ++i) {
        processor.Connect();
        QStringList names;
        processor.Worker()->GetFiles(QStringLiteral("*.ts"), names);
        EXPECT_TRUE(names.isEmpty());
        // A failure made the worker anew.
        processor.TryAnotherWorkerProtocol();
    }
    EXPECT_EQ(log.Text().count(QStringLiteral("ServerWorker.NameRefused")), 1);
}

TEST_F(SkippedFilesTest, TheLoginsDownloadAndTheRunningSynchronisationTellOfAFileOnceBetweenThem)
{
    // A pipe and a name no file of this computer may have: the login's
    // download meets them first, then the synchronisation with a processor
    // of its own, again and again.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Store + QStringLiteral("0000_1.ts")).constData(), 0644),
              0);
    WriteFile(Store + QStringLiteral("a\\b.ts"), "x");
    TDBServerPassResult login;
    Processor.SynchronizeDataBaseFiles(true, false, login);
    EXPECT_EQ(Processor.SkippedFiles(), QStringList{QStringLiteral("0000_1.ts")});
    FolderProcessor<> running(&DataBase, Store);
    ConnectForPasses(running, Clock);
    for (int pass = 0; pass < 3; ++pass) {
        TDBServerPassResult result;
        running.SynchronizeDataBaseFiles(true, true, result);
        EXPECT_EQ(running.SkippedFiles(), QStringList{QStringLiteral("0000_1.ts")}) << pass;
        Clock.AddSeconds(3600);
    }
    EXPECT_GE(Tries(Log, QStringLiteral("0000_1.ts")), 4);
    EXPECT_EQ(Log.Text().count(QStringLiteral("ServerSync.FileSkipped \"0000_1.ts\"")), 1);
    EXPECT_EQ(Log.Text().count(QStringLiteral("ServerWorker.NameRefused")), 1);
}
