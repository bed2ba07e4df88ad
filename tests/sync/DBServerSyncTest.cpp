// The synchronisation of a shared database on a folder store: the pass, the
// locks and presence, the store's requests and installers, the login
// download, and the thread's timing and compaction rules.
#include "../base/TestLog.h"
#include "DBServerSyncFixture.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unDBServerProcessor.h"
#include "sync/unDBServerServices.h"
#include "sync/unDBServerTexts.h"
#include "sync/unDBServerThread.h"
#include "sync/unMainThreadCalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QProcess>
#include <QThread>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ctime>

#include <sys/time.h>

#include <thread>

using namespace SyncTest;

namespace
{

class DBServerSync : public ::testing::Test
{
protected:
    DBServerSync()
        : Store(Folder.path() + QStringLiteral("/Store/")), DataBase(Folder.path()),
          Processor(&DataBase, Store)
    {
        QDir().mkpath(Store);
        Processor.SetClock(Clock.Make());
        Processor.SetUser(QStringLiteral("U1"), false);
        Processor.Connect();
        Processor.SetConnected(true);
    }
    QString Local(const QString &AName) const { return DataBase.DataPath() + AName; }
    QString Remote(const QString &AName) const { return Store + AName; }
    static QStringList Names(const QString &AFolder, const QString &AMask)
    {
        // The folder store's own mark of a working connection aside.
        QStringList names = QDir(AFolder).entryList({AMask}, QDir::Files, QDir::Name);
        names.removeAll(QStringLiteral("Connection"));
        return names;
    }
    // ABeforeDownload: told each file's name before its fetch.
    std::unique_ptr<TDBServerThread>
    StartWaitingThread(std::function<void(const QString &)> ABeforeDownload = {});

    SyncMachineID MachineID;
    TestFolder Folder;
    QString Store;
    TestDataBase DataBase;
    TestClock Clock;
    FolderProcessor<> Processor;
};

TEST_F(DBServerSync, AnUnchangedPassReadsOnlyTheChangerAndEveryHundredAndFirstRunsInFull)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Remote(QStringLiteral("Changer")), {});
    SetFileAge(Remote(QStringLiteral("Changer")), 10);
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    ASSERT_TRUE(pass.Full);
    ASSERT_TRUE(QFileInfo::exists(Local(QStringLiteral("Gen_2024.dax"))));
    for (int i = 0; i < 100; ++i) {
        const int before = Processor.Listings->load();
        Processor.SynchronizeDataBaseFiles(true, true, pass);
        ASSERT_TRUE(pass.Skipped) << i;
        ASSERT_EQ(Processor.Listings->load(), before) << i;
    }
    const int before = Processor.Listings->load();
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(pass.Skipped);
    EXPECT_GT(Processor.Listings->load(), before);
    EXPECT_TRUE(Processor.RecentlySynchronized());
}

TEST_F(DBServerSync, ATransactionWrittenAfterASkippedPassStopsTheSkipping)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Remote(QStringLiteral("Changer")), {});
    SetFileAge(Remote(QStringLiteral("Changer")), 10);
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    // The data folder has not changed for a while: its look is remembered.
    const timeval past[2] = {{::time(nullptr) - 10, 0}, {::time(nullptr) - 10, 0}};
    ::utimes(QFile::encodeName(DataBase.DataPath()).constData(), past);
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    ASSERT_TRUE(pass.Skipped);
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    ASSERT_TRUE(pass.Skipped);
    WriteFile(Local(QStringLiteral("A{Gen}1.ts")));
    WriteFile(Local(QStringLiteral("A{Gen}1.upload")));
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(pass.Skipped);
    EXPECT_TRUE(QFileInfo::exists(Remote(QStringLiteral("A{Gen}1.ts"))));
}

TEST_F(DBServerSync, NewFilesComeDownAndTheLocalTransactionGoesUp)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Remote(QStringLiteral("20240101_120000000{Gen}ABC.ts")), "theirs");
    WriteFile(Local(QStringLiteral("20240101_130000000{Gen}DEF.ts")), "ours");
    WriteFile(Local(QStringLiteral("20240101_130000000{Gen}DEF.upload")), "ours");
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_TRUE(pass.DataFilesChanged);
    EXPECT_EQ(pass.NewTransactions, QStringList{QStringLiteral("20240101_120000000{Gen}ABC.ts")});
    EXPECT_EQ(pass.TransactionsCount, 2);
    EXPECT_EQ(Names(Store, QStringLiteral("*.ts")).size(), 2);
    EXPECT_TRUE(Names(DataBase.DataPath(), QStringLiteral("*.upload")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Local(QStringLiteral("20240101_130000000{Gen}DEF.ts"))));
    EXPECT_NE(DataBase.Versions.value(QStringLiteral("Gen_2024.dax")), 0);
}

TEST_F(DBServerSync, ALocalTransactionWithItsUploadCopySurvivesADownloadOnlyPass)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Local(QStringLiteral("A{Gen}1.ts")));
    WriteFile(Local(QStringLiteral("A{Gen}1.upload")));
    WriteFile(Local(QStringLiteral("B{Gen}1.ts")));
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, false, pass);
    EXPECT_TRUE(QFileInfo::exists(Local(QStringLiteral("A{Gen}1.ts"))));
    // Merged by another's compaction: the store listed data files, not it.
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("B{Gen}1.ts"))));
    EXPECT_TRUE(pass.LocalTransactionsDeleted);
    EXPECT_EQ(pass.TransactionsCount, 1);
}

// A crash between a transaction's copy and its file: nothing was committed,
// so nothing goes up (the user makes the change again, and it must not come
// twice).
TEST_F(DBServerSync, ACopyWithoutItsTransactionFileGoesNowhere)
{
    WriteFile(Local(QStringLiteral("20240101_130000000{Gen}DEF.upload")), "cut short");
    WriteFile(Local(QStringLiteral("20240101_130000100{Gen}DEF.ts")), "whole");
    WriteFile(Local(QStringLiteral("20240101_130000100{Gen}DEF.upload")), "whole");
    Processor.UploadNewLocalTransactions();
    EXPECT_EQ(Names(Store, QStringLiteral("*.ts")),
              QStringList{QStringLiteral("20240101_130000100{Gen}DEF.ts")});
    EXPECT_TRUE(Names(DataBase.DataPath(), QStringLiteral("*.upload")).isEmpty());
}

TEST_F(DBServerSync, AnEmptyStoreOrARefusedListingDeletesNothing)
{
    WriteFile(Local(QStringLiteral("Gen_2024.dax")));
    WriteFile(Local(QStringLiteral("A{Gen}1.ts")));
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, false, pass);
    EXPECT_FALSE(pass.LocalTransactionsDeleted);
    EXPECT_TRUE(QFileInfo::exists(Local(QStringLiteral("Gen_2024.dax"))));
    EXPECT_TRUE(QFileInfo::exists(Local(QStringLiteral("A{Gen}1.ts"))));

    // The store's folder is gone: the listing fails and the pass with it.
    QDir(Store).removeRecursively();
    EXPECT_ANY_THROW(Processor.SynchronizeDataBaseFiles(true, true, pass));
    EXPECT_TRUE(QFileInfo::exists(Local(QStringLiteral("Gen_2024.dax"))));
    EXPECT_TRUE(QFileInfo::exists(Local(QStringLiteral("A{Gen}1.ts"))));
}

TEST_F(DBServerSync, ATransactionNameTakenOnTheStoreGoesUpUnderTheNextName)
{
    const QString name = QStringLiteral("20240101_120000000{Gen}ABC.ts");
    WriteFile(Remote(name), "another workstation's");
    WriteFile(Local(name), "ours");
    WriteFile(Local(QStringLiteral("20240101_120000000{Gen}ABC.upload")), "ours");
    QStringList clashes;
    Processor.SetOnNameClash([&](const QString &AName) { clashes << AName; });
    Processor.UploadNewLocalTransactions();
    QFile theirs(Remote(name));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "another workstation's");
    QFile ours(Remote(QStringLiteral("20240101_120000001{Gen}ABC.ts")));
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    EXPECT_EQ(ours.readAll(), "ours");
    EXPECT_EQ(clashes.size(), 1);
}

TEST_F(DBServerSync, AYoungForeignLockWithoutWaitingFailsAndWritesNothing)
{
    WriteFile(Remote(QStringLiteral("LockerF00")), "F00.U2.other\r\n");
    SetFileAge(Remote(QStringLiteral("LockerF00")), 10);
    const QStringList before = Names(Store, QStringLiteral("*"));
    EXPECT_FALSE(Processor.LockServerEx(QStringLiteral("Locker"), 120, false));
    EXPECT_EQ(Names(Store, QStringLiteral("*")), before);
}

TEST_F(DBServerSync, AnOldForeignLockGoesAndTheLockIsTaken)
{
    TestLog log;
    WriteFile(Remote(QStringLiteral("LockerF00")), "F00.U2.other\r\n");
    SetFileAge(Remote(QStringLiteral("LockerF00")), 130);
    EXPECT_TRUE(Processor.LockServerEx(QStringLiteral("Locker"), 120, false));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("DeletingLockerOld LockerF00")));
    EXPECT_EQ(Names(Store, QStringLiteral("Locker*")),
              QStringList{Processor.LockerFileName(QStringLiteral("Locker"))});
    EXPECT_TRUE(Processor.PingLockerReal(QStringLiteral("Locker")));
    Processor.UnlockServerNow(QStringLiteral("Locker"));
    EXPECT_TRUE(Names(Store, QStringLiteral("Locker*")).isEmpty());
}

// Lock ages come from the store's clock: a reader whose clock runs
// 3 minutes ahead, or a holder whose clock runs 3 minutes behind, never
// makes a live lock look stale; presence agrees likewise.
TEST_F(DBServerSync, ALiveLockLooksAliveWhateverTheClocksSay)
{
    struct Case {
        const char *Name;
        double ReaderSeconds; // how far each computer's clock is off
        double HolderSeconds;
    };
    const Case cases[] = {
        {"reader ahead", 180, 0},
        {"holder behind", 0, -180},
        {"both off", 240, -180},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TestLog log;
        TestFolder folder;
        const QString store = folder.path() + QStringLiteral("/Store/");
        QDir().mkpath(store);
        TestDataBase holderData(folder.path() + QStringLiteral("/Holder"));
        TestDataBase readerData(folder.path() + QStringLiteral("/Reader"));
        FolderProcessor<> holder(&holderData, store);
        FolderProcessor<> reader(&readerData, store);
        TestClock holderClock, readerClock;
        holderClock.AddSeconds(c.HolderSeconds);
        readerClock.AddSeconds(c.ReaderSeconds);
        holder.SetClock(holderClock.Make());
        reader.SetClock(readerClock.Make());
        holder.SetUser(QStringLiteral("U2"), false);
        reader.SetUser(QStringLiteral("U1"), false);
        for (FolderProcessor<> *processor : {&holder, &reader}) {
            processor->Connect();
            processor->SetConnected(true);
        }
        ApplicationSession()->SetMachineID(QStringLiteral("F00"));
        ASSERT_TRUE(holder.LockServerEx(QStringLiteral("Locker"), 120, false));
        // Renewed by the holder (stamped by the store's clock as it knows it).
        ASSERT_TRUE(holder.PingLockerReal(QStringLiteral("Locker")));
        holder.InformUserOnline();
        ApplicationSession()->SetMachineID(QStringLiteral("ABC"));
        EXPECT_FALSE(reader.LockServerEx(QStringLiteral("Locker"), 120, false));
        EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("LockerF00")));
        EXPECT_FALSE(log.Text().contains(QStringLiteral("DeletingLocker")));
        reader.InformUserOnline();
        EXPECT_TRUE(reader.OnlineUsers().contains(QStringLiteral("U2")));
        EXPECT_NEAR(reader.StoreClockOffset() * 86400, -c.ReaderSeconds, 2);
        // Once its holder stops renewing it, it goes after its seconds by the
        // store's clock.
        SetFileAge(store + QStringLiteral("LockerF00"), 130);
        EXPECT_TRUE(reader.LockServerEx(QStringLiteral("Locker"), 120, false));
        EXPECT_TRUE(log.Text().contains(QStringLiteral("DeletingLockerOld LockerF00")));
        reader.UnlockServerNow(QStringLiteral("Locker"));
        // The probes went with their measurements.
        EXPECT_TRUE(QDir(store).entryList({QStringLiteral("*.probe")}, QDir::Files).isEmpty());
    }
}

// The measured difference goes to the clock where the clock takes it (the
// program's clock does while the time server cannot be reached), and the
// store's clock is then the clock itself.
TEST_F(DBServerSync, TheClockMayTakeTheStoresTime)
{
    TestLog log;
    Clock.AddSeconds(420);
    double taken = 0;
    TDBServerClock clock = Clock.Make();
    clock.AdoptStoreOffset = [&](double AOffset) {
        taken = AOffset;
        Clock.Now += AOffset;
        return AOffset;
    };
    Processor.SetClock(clock);
    Processor.MeasureStoreClock();
    EXPECT_NEAR(taken * 86400, -420, 2);
    EXPECT_NEAR(Processor.StoreClockOffset() * 86400, 0, 1e-6);
    EXPECT_NEAR((Processor.StoreNow() - GMTDateTimeNow()) * 86400, 0, 2);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("ServerSync.StoreClock -4")));
    // Not taken: kept as the store's offset.
    clock.AdoptStoreOffset = {};
    Clock.AddSeconds(-180);
    Processor.SetClock(clock);
    Processor.MeasureStoreClock();
    EXPECT_NEAR(Processor.StoreClockOffset() * 86400, 180, 2);
    EXPECT_TRUE(Names(Store, QStringLiteral("*.probe")).isEmpty());
}

// The holder of "Locker" deletes what writes cut short left on the store
// once it is an hour old; younger leftovers may still be written and stay.
TEST_F(DBServerSync, LeftoversOlderThanAnHourGoYoungerOnesStay)
{
    const QStringList old{QStringLiteral("A{G}1.uploading"), QStringLiteral(".~Connection.1f2e.tmp"),
                          QStringLiteral("Clock_F00_1234abcd.probe")};
    const QStringList young{QStringLiteral("B{G}1.uploading"),
                            QStringLiteral(".~Changer.9a8b.tmp")};
    for (const QString &name : old) {
        WriteFile(Remote(name));
        SetFileAge(Remote(name), 3700);
    }
    for (const QString &name : young) {
        WriteFile(Remote(name));
        SetFileAge(Remote(name), 3500);
    }
    WriteFile(Remote(QStringLiteral("C{G}1.ts")));
    SetFileAge(Remote(QStringLiteral("C{G}1.ts")), 7200);
    QStringList deleted = Processor.DeleteStoreLeftovers();
    deleted.sort();
    QStringList expected = old;
    expected.sort();
    EXPECT_EQ(deleted, expected);
    for (const QString &name : old)
        EXPECT_FALSE(QFileInfo::exists(Remote(name))) << name.toStdString();
    for (const QString &name : young)
        EXPECT_TRUE(QFileInfo::exists(Remote(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Remote(QStringLiteral("C{G}1.ts"))));
}

TEST_F(DBServerSync, AFileOfTheSameNameWithAnotherRunsLineIsNotOurLock)
{
    // Another workstation with this machine identifier holds the lock.
    const QString name = Processor.LockerFileName(QStringLiteral("Locker"));
    WriteFile(Remote(name), "ABC.U2.someone-else\r\n");
    EXPECT_FALSE(Processor.LockServerEx(QStringLiteral("Locker"), 120, false));
    QFile file(Remote(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "ABC.U2.someone-else\r\n");
}

TEST_F(DBServerSync, TwoProcessorsOfOneMachineNeverHoldTheLockTogether)
{
    TestDataBase second(Folder.path() + QStringLiteral("/Second"));
    FolderProcessor<> other(&second, Store);
    other.Connect();
    std::atomic<int> holders{0};
    std::atomic<bool> both{false};
    const auto race = [&](TDBServerProcessor &AProcessor) {
        for (int i = 0; i < 4; ++i) {
            if (!AProcessor.LockServerEx(QStringLiteral("Locker"), 120, true))
                continue;
            if (++holders > 1)
                both = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            --holders;
            AProcessor.UnlockServerNow(QStringLiteral("Locker"));
        }
    };
    // Real pauses, shortened.
    const TDBServerClock fast{[] { return GMTDateTimeNow(); },
                              [](int AMSecs) { QThread::msleep(ulong(AMSecs / 10 + 1)); },
                              {}};
    Processor.SetClock(fast);
    other.SetClock(fast);
    std::thread a([&] { race(Processor); });
    std::thread b([&] { race(other); });
    a.join();
    b.join();
    EXPECT_FALSE(both.load());
}

TEST_F(DBServerSync, PresenceCountsFilesYoungerThanAMinute)
{
    Processor.SetUser(QStringLiteral("U1"), true); // god mode renews nothing
    Clock.Now = GMTDateTimeNow();
    WriteFile(Remote(QStringLiteral("U2.online")), {});
    SetFileAge(Remote(QStringLiteral("U2.online")), 59);
    WriteFile(Remote(QStringLiteral("U3.online")), {});
    SetFileAge(Remote(QStringLiteral("U3.online")), 60.5);
    Processor.InformUserOnline();
    EXPECT_EQ(Processor.OnlineUsers(), TIDs{QStringLiteral("U2")});
    Processor.SetUser(QStringLiteral("U1"), false);
    Processor.InformUserOnline();
    EXPECT_TRUE(QFileInfo::exists(Remote(QStringLiteral("U1.online"))));
}

TEST_F(DBServerSync, RequestFilesGiveTheirDays)
{
    int days = -1;
    TDateTime when = 0;
    EXPECT_FALSE(Processor.WantBackups(days, when));
    WriteFile(Remote(QStringLiteral("WantBackups")), "0\r\n");
    EXPECT_FALSE(Processor.WantBackups(days, when));
    WriteFile(Remote(QStringLiteral("WantBackups")), {});
    EXPECT_TRUE(Processor.WantBackups(days, when));
    EXPECT_EQ(days, 5);
    EXPECT_NE(when, 0);
    WriteFile(Remote(QStringLiteral("WantLogs")), "12\r\n");
    EXPECT_TRUE(Processor.WantLogs(days, when));
    EXPECT_EQ(days, 12);
}

TEST_F(DBServerSync, BackupsGoToAFolderOfTheirOwnOnlyWhenThereAreAny)
{
    Processor.UploadBackups(5);
    EXPECT_TRUE(QDir(Store).entryList({QStringLiteral("Backups_*")}, QDir::Dirs).isEmpty());
    WriteFile(DataBase.BackupsPath() + QStringLiteral("Gen_2024.dax"));
    WriteFile(DataBase.BackupsPath() + QStringLiteral("Old.ts"));
    SetFileAge(DataBase.BackupsPath() + QStringLiteral("Old.ts"), 6 * 86400.0);
    Processor.UploadBackups(5);
    const QStringList folders = QDir(Store).entryList({QStringLiteral("Backups_*")}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(Names(Store + folders.first(), QStringLiteral("*")),
              QStringList{QStringLiteral("Gen_2024.dax")});
}

TEST_F(DBServerSync, TheNewestInstallerOnTheStoreWinsInAnyLetterCase)
{
    WriteFile(Remote(QStringLiteral("TellomarSetup8.40.exe")));
    WriteFile(Remote(QStringLiteral("tellomarsetup8.41.EXE")));
    WriteFile(Remote(QStringLiteral("TellomarSetup8.38.exe")));
    QString name;
    QString version;
    ASSERT_TRUE(Processor.CheckCustomNewVersion(name, version));
    EXPECT_EQ(name, QStringLiteral("tellomarsetup8.41.EXE"));
    EXPECT_EQ(version, QStringLiteral("8.41"));
    // An equal general version leaves the store's installer.
    TDBServerProcessor::SetGeneralNewVersionCheck([](QString &AAddress, QString &AVersion) {
        AAddress = QStringLiteral("http://127.0.0.1/setup.exe");
        AVersion = QStringLiteral("8.41");
        return true;
    });
    bool general = true;
    ASSERT_TRUE(Processor.FindNewVersion(name, general, version));
    EXPECT_FALSE(general);
    TDBServerProcessor::SetGeneralNewVersionCheck({});
}

TEST_F(DBServerSync, CompactionLeftoversAreDeleted)
{
    for (const char *name : {"A.replace", "B.replacex", "C.delete", "D.upl", "E.del", "F.ts",
                             "G.dax.fetched", "H.sending", "I.sending", "I.upload"})
        WriteFile(Local(QString::fromLatin1(name)));
    Processor.DeleteLocalCompoundFiles();
    // The mark of an upload begun stays with its copy.
    EXPECT_EQ(Names(DataBase.DataPath(), QStringLiteral("*")),
              (QStringList{QStringLiteral("F.ts"), QStringLiteral("I.sending"),
                           QStringLiteral("I.upload")}));
}

// A transaction came up while the compaction ran, named before one it
// merged. Committed, the result would hold the merged one, and the late one
// would apply after it, changing what the later one changed: the store's
// data would change with the commit. Nothing is committed: the store keeps
// its data file and every transaction, and no staged file.
TEST_F(DBServerSync, ACompactionResultIsNotCommittedOverALateTransaction)
{
    const QString merged = QStringLiteral("20240101_120005000{Gen}DEF.ts");
    const QString late = QStringLiteral("20240101_120000000{Gen}XYZ.ts");
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    WriteFile(Remote(merged));
    WriteFile(Remote(late));
    WriteFile(Local(merged));
    WriteFile(Local(QStringLiteral("Gen_2024.replacex")), "new");
    WriteFile(Local(QStringLiteral("20240101_120005000{Gen}DEF.delete")), {});
    ASSERT_TRUE(Processor.LockServerEx(QStringLiteral("Locker"), 120, false));
    TDBServerPassResult pass;
    EXPECT_FALSE(Processor.UploadCompoundResult(pass, QStringLiteral("Locker")));
    EXPECT_TRUE(pass.LateTransactions);
    QFile data(Remote(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "old");
    EXPECT_EQ(Names(Store, QStringLiteral("*.ts")), (QStringList{late, merged}));
    EXPECT_TRUE(Names(Store, QStringLiteral("*.replacex")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("CompoundCommit"))));
    EXPECT_TRUE(QFileInfo::exists(Local(merged)));
}

TEST_F(DBServerSync, ACompactionResultReplacesTheDataFilesAndDeletesTheMergedTransactions)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    WriteFile(Remote(QStringLiteral("B{Gen}1.ts")));
    WriteFile(Local(QStringLiteral("A{Gen}1.ts")));
    WriteFile(Local(QStringLiteral("Gen_2024.replacex")), "new");
    WriteFile(Local(QStringLiteral("A{Gen}1.delete")), {});
    ASSERT_TRUE(Processor.LockServerEx(QStringLiteral("Locker"), 120, false));
    TDBServerPassResult pass;
    ASSERT_TRUE(Processor.UploadCompoundResult(pass, QStringLiteral("Locker")));
    QFile data(Remote(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "new");
    EXPECT_EQ(Names(Store, QStringLiteral("*.ts")), QStringList{QStringLiteral("B{Gen}1.ts")});
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("CompoundCommit"))));
    EXPECT_TRUE(Names(DataBase.DataPath(), QStringLiteral("*.delete")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("A{Gen}1.ts"))));
    QFile record(Remote(QStringLiteral("CompoundMerged")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(record.readAll(), "A{Gen}1.ts\n");
}

// A compaction's commit on the store, step by step, as another workstation
// carries it out while a pass looks: the commit file, the new data file in
// place, the merged transaction gone, the commit file gone.
struct SyncCommitCase {
    const char *Name;
    int RenameAt;    // the pass's listing before which the commit begins and replaces
    int DeleteAt;    // the listing before which it deletes and ends (0: never)
    bool LiveHolder; // its writer holds "Locker"
};

class DBServerSyncCommitWhileLooking : public DBServerSync,
                                       public ::testing::WithParamInterface<SyncCommitCase>
{
protected:
    QByteArray LocalData() const
    {
        QFile file(Local(QStringLiteral("Gen_2024.dax")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    }
};

TEST_P(DBServerSyncCommitWhileLooking, APassEndsWithTheStoreBeforeOrAfterTheCommitNeverAMix)
{
    const SyncCommitCase &c = GetParam();
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    SetFileAge(Remote(QStringLiteral("Gen_2024.dax")), 30);
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    WriteFile(Remote(QStringLiteral("B{Gen}1.ts")));
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    ASSERT_EQ(LocalData(), "old");
    if (c.LiveHolder) {
        WriteFile(Remote(QStringLiteral("LockerF00")), "F00.U2.other\r\n");
    }
    int listing = 0;
    Processor.BeforeListing = [&] {
        ++listing;
        if (listing == c.RenameAt) {
            WriteFile(Remote(QStringLiteral("CompoundCommit")), "R\tGen_2024.dax\nD\tA{Gen}1.ts\n");
            WriteFile(Remote(QStringLiteral("Gen_2024.replacex")), "new");
            QFile::remove(Remote(QStringLiteral("Gen_2024.dax")));
            QFile::rename(Remote(QStringLiteral("Gen_2024.replacex")),
                          Remote(QStringLiteral("Gen_2024.dax")));
        }
        if (listing == c.DeleteAt) {
            QFile::remove(Remote(QStringLiteral("A{Gen}1.ts")));
            QFile::remove(Remote(QStringLiteral("CompoundCommit")));
            WriteFile(Remote(QStringLiteral("Changer")), {});
        }
    };
    Processor.ForceFullPass();
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    const bool merged = !QFileInfo::exists(Local(QStringLiteral("A{Gen}1.ts")));
    EXPECT_EQ(LocalData(), merged ? "new" : "old") << "the local data file and transactions are of two moments";
    EXPECT_TRUE(QFileInfo::exists(Local(QStringLiteral("B{Gen}1.ts"))));
    EXPECT_TRUE(Names(DataBase.DataPath(), QStringLiteral("*.fetched")).isEmpty());
    if (merged) {
        EXPECT_TRUE(pass.DataFilesChanged && pass.LocalTransactionsDeleted);
    }
    if (c.LiveHolder) {
        EXPECT_TRUE(pass.StoreBusy);
        return;
    }
    // Once the commit is done, the next pass takes it whole.
    Processor.BeforeListing = nullptr;
    Processor.ForceFullPass();
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_EQ(LocalData(), "new");
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("A{Gen}1.ts"))));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DBServerSyncCommitWhileLooking,
    ::testing::Values(SyncCommitCase{"WholeBeforeTheTransactionListing", 2, 2, false},
                      SyncCommitCase{"ReplacedBeforeTheDataListingDeletedAfter", 1, 3, false},
                      SyncCommitCase{"BegunBetweenTheListings", 2, 3, false},
                      SyncCommitCase{"WholeBeforeTheSecondDataListing", 3, 3, false},
                      SyncCommitCase{"HalfDoneByALiveWriter", 1, 0, true}),
    [](const ::testing::TestParamInfo<SyncCommitCase> &AInfo) {
        return std::string(AInfo.param.Name);
    });

// Another workstation's compaction, committed whole, in one step: the data
// file replaced, the transactions it merged deleted, "Changer" touched.
static void CommitCompactionOnStore(const QString &AStore, const QStringList &AMerged)
{
    WriteFile(AStore + QStringLiteral("Gen_2024.replacex"), "new");
    QFile::remove(AStore + QStringLiteral("Gen_2024.dax"));
    QFile::rename(AStore + QStringLiteral("Gen_2024.replacex"),
                  AStore + QStringLiteral("Gen_2024.dax"));
    for (const QString &name : AMerged)
        QFile::remove(AStore + name);
    WriteFile(AStore + QStringLiteral("Changer"), {});
}

// The compaction commits after every look of the pass, before it fetches a
// new transaction it listed: the transaction is merged into a data file the
// pass did not fetch. The workstation lacks its changes until the next pass,
// so this one is no full pass and the workstation does not count as
// synchronised; the next pass brings the data file whole.
TEST_F(DBServerSync, ATransactionMergedBeforeItsFetchLeavesThePassShort)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    SetFileAge(Remote(QStringLiteral("Gen_2024.dax")), 30);
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    ASSERT_TRUE(pass.Full);
    ASSERT_TRUE(Processor.RecentlySynchronized());
    const QString merged = QStringLiteral("20240101_120000000{Gen}DEF.ts");
    const QString after = QStringLiteral("20240101_120001000{Gen}DEF.ts");
    WriteFile(Remote(merged));
    WriteFile(Remote(after));
    Processor.BeforeDownload = [&](const QString &AName) {
        if (AName == merged)
            CommitCompactionOnStore(Store, {merged});
    };
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(pass.Full);
    EXPECT_FALSE(Processor.RecentlySynchronized());
    EXPECT_EQ(pass.NewTransactions, QStringList{after});
    EXPECT_FALSE(pass.DataFilesChanged);
    Processor.BeforeDownload = nullptr;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(pass.Skipped);
    EXPECT_TRUE(pass.DataFilesChanged);
    EXPECT_TRUE(pass.Full);
    EXPECT_TRUE(Processor.RecentlySynchronized());
    QFile data(Local(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "new");
}

TEST_F(DBServerSync, ADataFileReplacedWithinTheSecondOfTheLastComesDown)
{
    // Versions keep whole seconds; two compactions may end in one.
    const QDateTime second = QDateTime::currentDateTimeUtc().addSecs(-30);
    const QDateTime early = second.addMSecs(100 - second.time().msec());
    const auto put = [&](const QByteArray &ABytes, const QDateTime &AWhen) {
        WriteFile(Remote(QStringLiteral("Gen_2024.dax")), ABytes);
        QFile file(Remote(QStringLiteral("Gen_2024.dax")));
        file.open(QIODevice::ReadWrite);
        file.setFileTime(AWhen, QFileDevice::FileModificationTime);
    };
    put("first", early);
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    ASSERT_TRUE(pass.DataFilesChanged);
    put("second", early.addMSecs(600));
    Processor.ForceFullPass();
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_TRUE(pass.DataFilesChanged);
    QFile data(Local(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "second");
    // Unchanged: not again.
    Processor.ForceFullPass();
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(pass.DataFilesChanged);
}

// A store that keeps whole seconds, as FTP servers do.
class WholeSecondsFolderWorker : public TFolderServerWorker
{
public:
    using TFolderServerWorker::TFolderServerWorker;
    TDateTime FileDateTimeGMT(const QString &AFileName) override
    {
        const TDateTime time = TFolderServerWorker::FileDateTimeGMT(AFileName);
        return std::floor(time * 86400.0 + 1e-6) / 86400.0;
    }
};

class WholeSecondsProcessor : public TDBServerProcessor
{
public:
    WholeSecondsProcessor(IDBServerDataBase *ADataBase, const QString &AStore)
        : TDBServerProcessor(ADataBase), FStore(AStore)
    {
    }

protected:
    std::unique_ptr<TServerWorker> CreateWorker(int) override
    {
        return std::make_unique<WholeSecondsFolderWorker>(TFolderServerConnectionParams{FStore});
    }

private:
    QString FStore;
};

// Two compactions within one second on a store of whole seconds: a
// workstation that fetched the first data file fetches the second, which
// holds the transactions the store then no longer lists.
TEST(DBServerWholeSeconds, AWorkstationThatFetchedADataFileFetchesTheOneThatReplacedItInItsSecond)
{
    SyncMachineID machine;
    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    TestDataBase writerBase(folder.path() + QStringLiteral("/W"));
    TestDataBase readerBase(folder.path() + QStringLiteral("/R"));
    WholeSecondsProcessor writer(&writerBase, store);
    WholeSecondsProcessor reader(&readerBase, store);
    for (WholeSecondsProcessor *processor : {&writer, &reader}) {
        processor->SetClock(SystemDBServerClock());
        processor->SetUser(QStringLiteral("U1"), false);
        processor->Connect();
        processor->SetConnected(true);
    }
    const QString locker = QStringLiteral("Locker");
    const auto compact = [&](const QByteArray &AData) {
        WriteFile(writerBase.DataPath() + QStringLiteral("Gen_2024.replacex"), AData);
        ASSERT_TRUE(writer.LockServerEx(locker, 120, false));
        TDBServerPassResult pass;
        ASSERT_TRUE(writer.UploadCompoundResult(pass, locker));
        writer.UnlockServerNow(locker);
    };
    const auto readerData = [&] {
        QFile file(readerBase.DataPath() + QStringLiteral("Gen_2024.dax"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    // At the start of a second, so that all below happens within it.
    while (QDateTime::currentMSecsSinceEpoch() % 1000 > 100)
        QThread::msleep(5);
    compact("first");
    TDBServerPassResult pass;
    reader.SynchronizeDataBaseFiles(true, false, pass);
    ASSERT_EQ(readerData(), "first");
    compact("second");
    reader.ForceFullPass();
    reader.SynchronizeDataBaseFiles(true, false, pass);
    EXPECT_EQ(readerData(), "second");
    EXPECT_TRUE(pass.DataFilesChanged);
}

// Two workstations that trust what they last saw of a store of whole seconds
// save in one second, a third of a second apart: "Changer" then holds the
// same time after either touch, and each still fetches the other's
// transaction at its next pass.
TEST(DBServerWholeSeconds, TwoSavesWithinOneSecondAreEachFetchedByTheOther)
{
    SyncMachineID machine;
    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    WriteFile(store + QStringLiteral("Gen_2024.dax"));
    WriteFile(store + QStringLiteral("Changer"), {});
    SetFileAge(store + QStringLiteral("Changer"), 10);
    TestDataBase baseA(folder.path() + QStringLiteral("/A"));
    TestDataBase baseB(folder.path() + QStringLiteral("/B"));
    WholeSecondsProcessor a(&baseA, store);
    WholeSecondsProcessor b(&baseB, store);
    TestClock clockA, clockB;
    clockA.Now = (std::floor(clockA.Now * 86400.0) + 0.1) / 86400.0;
    clockB.Now = clockA.Now + 0.3 / 86400.0;
    ConnectForPasses(a, clockA);
    ConnectForPasses(b, clockB);
    TDBServerPassResult pass;
    for (WholeSecondsProcessor *processor : {&a, &b}) {
        processor->SynchronizeDataBaseFiles(true, true, pass);
        ASSERT_TRUE(pass.Full);
        processor->SynchronizeDataBaseFiles(true, true, pass);
        ASSERT_TRUE(pass.Skipped);
    }
    const auto save = [](TestDataBase &ABase, WholeSecondsProcessor &AProcessor,
                         const QString &AName) {
        WriteFile(ABase.DataPath() + AName + QStringLiteral(".ts"));
        WriteFile(ABase.DataPath() + AName + QStringLiteral(".upload"));
        AProcessor.UploadNewLocalTransactions();
    };
    save(baseA, a, QStringLiteral("20240101_120000100{Gen}A01"));
    save(baseB, b, QStringLiteral("20240101_120000400{Gen}B02"));
    a.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_EQ(pass.NewTransactions, QStringList{QStringLiteral("20240101_120000400{Gen}B02.ts")});
    b.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_EQ(pass.NewTransactions, QStringList{QStringLiteral("20240101_120000100{Gen}A01.ts")});
}

TEST_F(DBServerSync, ACopyWhoseUploadWasBegunGoesNowhereOnceACompactionMergedIt)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Remote(QStringLiteral("CompoundMerged")), "20240101_120000000{Gen}ABC.ts\n");
    // Sent and merged since; never sent; sent and not merged.
    for (const char *name : {"20240101_120000000{Gen}ABC", "20240101_120001000{Gen}ABC",
                             "20240101_120002000{Gen}ABC"}) {
        WriteFile(Local(QString::fromLatin1(name) + QStringLiteral(".ts")), name);
        WriteFile(Local(QString::fromLatin1(name) + QStringLiteral(".upload")), name);
    }
    WriteFile(Local(QStringLiteral("20240101_120000000{Gen}ABC.sending")), {});
    WriteFile(Local(QStringLiteral("20240101_120002000{Gen}ABC.sending")), {});
    Processor.UploadNewLocalTransactions();
    EXPECT_EQ(Names(Store, QStringLiteral("*.ts")),
              (QStringList{QStringLiteral("20240101_120001000{Gen}ABC.ts"),
                           QStringLiteral("20240101_120002000{Gen}ABC.ts")}));
    EXPECT_TRUE(Names(DataBase.DataPath(), QStringLiteral("*.upload")).isEmpty());
    EXPECT_TRUE(Names(DataBase.DataPath(), QStringLiteral("*.sending")).isEmpty());
}

TEST_F(DBServerSync, APassDropsATransactionThatWentUpAndWasMergedWithTheDataFileHoldingIt)
{
    // A writer killed after its upload and before it dropped its copy; a
    // compaction merged the transaction meanwhile.
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    SetFileAge(Remote(QStringLiteral("Gen_2024.dax")), 30);
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, false, pass);
    const QString name = QStringLiteral("20240101_120000000{Gen}ABC");
    WriteFile(Local(name + QStringLiteral(".ts")));
    WriteFile(Local(name + QStringLiteral(".upload")));
    WriteFile(Local(name + QStringLiteral(".sending")), {});
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "merged");
    WriteFile(Remote(QStringLiteral("CompoundMerged")), (name + QStringLiteral(".ts\n")).toUtf8());
    Processor.ForceFullPass();
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_TRUE(pass.DataFilesChanged);
    EXPECT_TRUE(pass.LocalTransactionsDeleted);
    EXPECT_TRUE(Names(Store, QStringLiteral("*.ts")).isEmpty());
    EXPECT_TRUE(Names(DataBase.DataPath(), QStringLiteral("20240101*")).isEmpty());
    EXPECT_EQ(pass.TransactionsCount, 0);
}

TEST_F(DBServerSync, ACommitLeftByAKilledWorkstationIsFinishedByTheNextPass)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    WriteFile(Remote(QStringLiteral("Gen_2024.replacex")), "new");
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    WriteFile(Remote(QStringLiteral("CompoundCommit")), "R\tGen_2024.dax\nD\tA{Gen}1.ts\n");
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("CompoundCommit"))));
    EXPECT_TRUE(Names(Store, QStringLiteral("*.ts")).isEmpty());
    QFile data(Local(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "new");
}

TEST_F(DBServerSync, ADamagedCommitTouchesOnlyTheFilesItMayName)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    WriteFile(Remote(QStringLiteral("Gen_2024.replacex")), "new");
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    WriteFile(Remote(QStringLiteral("B{Gen}1.ts")));
    WriteFile(Remote(QStringLiteral("ADMIN.online")));
    // Foreign lines and names that are not a data file or a transaction of
    // the store's root are passed over; the valid ones are carried out.
    WriteFile(Remote(QStringLiteral("CompoundCommit")),
              "D\tChanger\r\nD\tADMIN.online\nR\tB{Gen}1.ts\nD\t../B{Gen}1.ts\nX\tB{Gen}1.ts\n"
              "R\tGen_2024.dax\r\nD\tA{Gen}1.ts");
    TDBServerPassResult pass;
    Processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("CompoundCommit"))));
    EXPECT_EQ(Names(Store, QStringLiteral("*.ts")), QStringList{QStringLiteral("B{Gen}1.ts")});
    EXPECT_TRUE(QFileInfo::exists(Remote(QStringLiteral("Changer"))));
    EXPECT_TRUE(QFileInfo::exists(Remote(QStringLiteral("ADMIN.online"))));
    QFile data(Remote(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "new");
}

// ---- the login download

class DroppingProcessor : public FolderProcessor<TServerProcessorForDownloadDataBaseUpdates>
{
public:
    using FolderProcessor::FolderProcessor;
};

TEST_F(DBServerSync, TheLoginDownloadTriesAgainAfterADroppedConnection)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    DroppingProcessor login(&DataBase, Store);
    login.SetClock(Clock.Make());
    int drops = 2;
    login.BeforeListing = [&] {
        if (drops > 0) {
            --drops;
            throw EWebError(QStringLiteral("Connection reset"), wekClosed);
        }
    };
    EXPECT_TRUE(DownloadDataBaseUpdatesInto(&DataBase, &login));
    EXPECT_EQ(drops, 0);
    ASSERT_EQ(DataBase.Reloads.size(), 1);
    EXPECT_TRUE(DataBase.Reloads.first().Clear);
    EXPECT_EQ(DataBase.Reloads.first().Names, QStringList{QStringLiteral("A{Gen}1.ts")});

    // Another failure is not the network's: raised.
    login.BeforeListing = [] { throw EFileError(QStringLiteral("Access denied")); };
    EXPECT_THROW(DownloadDataBaseUpdatesInto(&DataBase, &login), EFileError);
}

// ---- the thread

TEST(DBServerThreadRules, TheIntervalComesFromTheSettingsWithinItsBounds)
{
    TestFolder folder;
    TIniFile ini(folder.file(QStringLiteral("State.ini")));
    EXPECT_EQ(DBServerSyncIntervalMSecs(ini), 12000);
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionServerSyncInterval"), 3);
    EXPECT_EQ(DBServerSyncIntervalMSecs(ini), 5000);
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionServerSyncInterval"), 100);
    EXPECT_EQ(DBServerSyncIntervalMSecs(ini), 60000);
    EXPECT_EQ(DBServerCompoundThreshold(true), 5000);
    EXPECT_EQ(DBServerCompoundThreshold(false), 12000);
}

TEST(DBServerThreadRules, OnlyATableTransactionHoldsTheEndOfTheSession)
{
    TestFolder folder;
    const QString data = folder.path() + u'/';
    EXPECT_FALSE(DBServerUploadsPending(data));
    WriteFile(data + QStringLiteral("A{}1.upload"));
    EXPECT_FALSE(DBServerUploadsPending(data));
    WriteFile(data + QStringLiteral("B{Gen}1.upload"));
    EXPECT_TRUE(DBServerUploadsPending(data));
}

class DBServerThreadTest : public DBServerSync
{
protected:
    DBServerThreadTest()
    {
        TDBServerThreadSettings settings;
        settings.IntervalMSecs = 30000;
        settings.CompoundThreshold = 12000;
        auto processor = std::make_unique<FolderProcessor<>>(&DataBase, Store);
        processor->SetClock(Clock.Make());
        Thread = std::make_unique<TDBServerThread>(&DataBase, settings, std::move(processor));
    }
    std::unique_ptr<TDBServerThread> Thread;
};

TEST_F(DBServerThreadTest, TheWaitShrinksWhileChangesArrive)
{
    EXPECT_EQ(Thread->NextWaitMSecs(), 30000);
    Thread->NoteReceivedChanges();
    EXPECT_EQ(Thread->NextWaitMSecs(), 30000); // one pass is no stream yet
    Thread->NoteReceivedChanges();
    EXPECT_EQ(Thread->NextWaitMSecs(), 10000);
    Clock.AddSeconds(119);
    EXPECT_EQ(Thread->NextWaitMSecs(), 10000);
    Clock.AddSeconds(2);
    EXPECT_EQ(Thread->NextWaitMSecs(), 30000);
}

TEST_F(DBServerThreadTest, ATransactionWrittenDuringTheWaitEndsItWithinOneStep)
{
    int steps = 0;
    Clock.OnSleep = [&](int AMSecs) {
        EXPECT_EQ(AMSecs, 55);
        if (++steps == 7)
            DataBase.SetTransactionsToUploadExists(true);
    };
    Thread->WaitInterval(30000);
    EXPECT_EQ(steps, 7);
    // One written before the wait began (while a pass went on) ends it at
    // once: only an upload's look clears the flag.
    Thread->WaitInterval(30000);
    EXPECT_EQ(steps, 7);
    DataBase.SetTransactionsToUploadExists(false);
    // A compaction request ends it too.
    Clock.OnSleep = [&](int) {
        if (++steps == 10)
            DataBase.SetForceCompound(true);
    };
    Thread->NoteConnected();
    Thread->WaitInterval(30000);
    EXPECT_EQ(steps, 10);
}

TEST_F(DBServerThreadTest, NotSynchronisedBeforeTheFirstFullPass)
{
    SetDBServerProcessorFinder([this] { return Thread->Processor(); });
    EXPECT_FALSE(CheckDataBaseUpdatesSynchronized(false));
    EXPECT_ANY_THROW(CheckDataBaseUpdatesSynchronized(true));
    Thread->NoteConnected();
    int transactions = 0;
    Thread->RunCycle(transactions);
    EXPECT_TRUE(CheckDataBaseUpdatesSynchronized(false));
    Clock.AddSeconds(31);
    EXPECT_FALSE(CheckDataBaseUpdatesSynchronized(false));
    SetDBServerProcessorFinder({});
    EXPECT_TRUE(CheckDataBaseUpdatesSynchronized(false));
}

TEST_F(DBServerThreadTest, CompactionWaitsForAStableConnectionAndFortyMinutes)
{
    Thread->NoteConnected();
    Clock.AddSeconds(19 * 60);
    EXPECT_FALSE(Thread->CompoundDue(12000));
    Clock.AddSeconds(60);
    EXPECT_FALSE(Thread->CompoundDue(11999));
    EXPECT_TRUE(Thread->CompoundDue(12000));
    // The store holds fewer: the attempt stops under the lock, and counts.
    Thread->CompoundDataBase();
    EXPECT_TRUE(Names(Store, QStringLiteral("Locker*")).isEmpty());
    Clock.AddSeconds(39 * 60);
    EXPECT_FALSE(Thread->CompoundDue(12000));
    DataBase.SetForceCompound(true);
    EXPECT_TRUE(Thread->CompoundDue(0));
    DataBase.SetForceCompound(false);
    Clock.AddSeconds(60);
    EXPECT_TRUE(Thread->CompoundDue(12000));
}

TEST_F(DBServerThreadTest, AForcedCompactionUploadsItsResult)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")), "old");
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    DataBase.SetForceCompound(true);
    DataBase.CompoundAnswer = [&] {
        WriteFile(Local(QStringLiteral("Gen_2024.replacex")), "merged");
        WriteFile(Local(QStringLiteral("A{Gen}1.delete")), {});
        return true;
    };
    Thread->NoteConnected();
    int transactions = 0;
    Thread->RunCycle(transactions);
    EXPECT_FALSE(DataBase.ForceCompound());
    EXPECT_TRUE(Names(Store, QStringLiteral("*.ts")).isEmpty());
    QFile data(Remote(QStringLiteral("Gen_2024.dax")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "merged");
    EXPECT_TRUE(Names(Store, QStringLiteral("Locker*")).isEmpty());
}

TEST_F(DBServerThreadTest, AForcedCompactionThatLosesTheStoreIsAskedForAgain)
{
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    DataBase.SetForceCompound(true);
    DataBase.CompoundAnswer = []() -> bool {
        throw EWebError(QStringLiteral("Connection reset"), wekClosed);
    };
    Thread->NoteConnected();
    EXPECT_ANY_THROW(Thread->CompoundDataBase());
    EXPECT_TRUE(DataBase.ForceCompound()) << "the user's request survives the dropped store";
    EXPECT_TRUE(Names(Store, QStringLiteral("Locker*")).isEmpty());
    // Not for ever: the third failed attempt in a row gives it up, leaving
    // the store as it was.
    TestLog log;
    EXPECT_ANY_THROW(Thread->CompoundDataBase());
    EXPECT_TRUE(DataBase.ForceCompound());
    EXPECT_ANY_THROW(Thread->CompoundDataBase());
    EXPECT_FALSE(DataBase.ForceCompound());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("CompoundDataBase.GaveUp 3")));
    EXPECT_EQ(Names(Store, QStringLiteral("*")), QStringList{QStringLiteral("A{Gen}1.ts")});
}

// The end of a session behind a store that fails every transfer, or makes
// each take a while: a compaction asked for is given up after a few
// attempts, and the end waits the bound it counts down, then stops the
// thread (a compaction's result on its way is cut off before its commit);
// what was not sent stays for the next start.
TEST_F(DBServerSync, TheEndOfASessionBehindATroubledStoreEndsWithinItsBound)
{
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "every transfer fails" : "every transfer takes a while");
        TestLog log;
        TestFolder folder;
        const QString store = folder.path() + QStringLiteral("/Store/");
        QDir().mkpath(store);
        TestDataBase data(folder.path());
        auto processor = std::make_unique<TroubledProcessor>(&data, store, fails);
        // Real time, pauses a tenth as long.
        processor->SetClock({[] { return GMTDateTimeNow(); },
                             [](int AMSecs) { QThread::msleep(ulong(AMSecs / 10 + 1)); },
                             {}});
        processor->SetUser(QStringLiteral("U1"), false);
        data.CompoundAnswer = [&] {
            // Thirty files: 12 s to upload, far beyond the bound.
            for (int i = 0; i < 30; ++i)
                WriteFile(data.DataPath() + QStringLiteral("Gen_20%1.replacex").arg(10 + i));
            return true;
        };
        data.SetForceCompound(true);
        TDBServerThreadSettings settings;
        settings.IntervalMSecs = 5000;
        TDBServerThread thread(&data, settings, std::move(processor));
        thread.start();
        if (fails) {
            EXPECT_TRUE(SyncRunUntil(
                [&] { return log.Text().contains(QStringLiteral("CompoundDataBase.GaveUp")); }, 60));
            EXPECT_FALSE(data.ForceCompound());
        } else {
            ASSERT_TRUE(SyncRunUntil([&] { return thread.CompoundResultUploading(); }, 60));
        }
        // A transaction of this workstation waits for the store.
        WriteFile(data.DataPath() + QStringLiteral("20240101_000000001{Gen}ABC.ts"));
        WriteFile(data.DataPath() + QStringLiteral("20240101_000000001{Gen}ABC.upload"));
        QElapsedTimer closing;
        closing.start();
        QList<int> counted;
        EXPECT_FALSE(thread.FinishUploads(2, [&](int ALeft) {
            if (counted.isEmpty() || counted.last() != ALeft)
                counted.append(ALeft);
            return true;
        }));
        thread.Stop(1000);
        EXPECT_LT(closing.elapsed(), 7000);
        EXPECT_FALSE(thread.isRunning());
        if (!fails) {
            EXPECT_EQ(counted, (QList<int>{2, 1}));
        }
        // What was not sent stays for the next start (a second connection
        // may have sent it while the first was held by the compaction).
        EXPECT_TRUE(
            QFileInfo::exists(data.DataPath() + QStringLiteral("20240101_000000001{Gen}ABC.upload")) ||
            QFileInfo::exists(store + QStringLiteral("20240101_000000001{Gen}ABC.ts")));
        if (fails) {
            EXPECT_TRUE(QFileInfo::exists(data.DataPath() + QStringLiteral("20240101_000000001{Gen}ABC.upload")));
        }
        // The store holds no commit and no lock.
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("CompoundCommit")));
        EXPECT_TRUE(QDir(store).entryList({QStringLiteral("Locker*")}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(data.DataPath()).entryList({QStringLiteral("*.replacex")}, QDir::Files).isEmpty());
    }
}

TEST_F(DBServerThreadTest, AReloadThatMissedAFileLoadsAnewAfterTheNextFullPass)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    int answers = 0;
    DataBase.ReloadAnswer = [&] { return ++answers > 1; };
    Thread->NoteConnected();
    int transactions = 0;
    Thread->RunCycle(transactions);
    ASSERT_EQ(DataBase.Reloads.size(), 1);
    Thread->RunCycle(transactions);
    ASSERT_EQ(DataBase.Reloads.size(), 2);
    EXPECT_TRUE(DataBase.Reloads.last().Clear);
}

// A running thread over the store with a guest table file and a transaction
// in it, once its first pass reloaded the tables; it then waits its minute.
std::unique_ptr<TDBServerThread>
DBServerSync::StartWaitingThread(std::function<void(const QString &)> ABeforeDownload)
{
    WriteFile(Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(Remote(QStringLiteral("A{Gen}1.ts")));
    TDBServerThreadSettings settings;
    settings.IntervalMSecs = 60000;
    settings.CompoundThreshold = 1000000;
    auto processor = std::make_unique<FolderProcessor<>>(&DataBase, Store);
    processor->SetClock({[] { return GMTDateTimeNow(); },
                         [](int AMSecs) { QThread::msleep(ulong(AMSecs)); },
                         {}});
    processor->BeforeDownload = std::move(ABeforeDownload);
    auto thread = std::make_unique<TDBServerThread>(&DataBase, settings, std::move(processor));
    thread->start();
    QElapsedTimer timer;
    timer.start();
    while (DataBase.Reloads.isEmpty() && timer.elapsed() < 20000) {
        RunPendingMainThreadCalls();
        QThread::msleep(5);
    }
    QThread::msleep(300);
    return thread;
}

// A job under a lock asks the running thread for a download: the thread
// leaves its long wait at once, and what another workstation uploaded is in
// the tables when the call returns.
TEST_F(DBServerSync, ADownloadAskedOfTheRunningThreadComesBeforeTheCallReturns)
{
    std::unique_ptr<TDBServerThread> running = StartWaitingThread();
    ASSERT_FALSE(DataBase.Reloads.isEmpty());
    TDBServerThread &thread = *running;
    const qsizetype reloads = DataBase.Reloads.size();
    WriteFile(Remote(QStringLiteral("B{Gen}2.ts")));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(thread.Processor()->DownloadChangesNow(20000));
    EXPECT_LT(timer.elapsed(), 10000);
    ASSERT_GT(DataBase.Reloads.size(), reloads);
    bool brought = false;
    for (qsizetype i = reloads; i < DataBase.Reloads.size(); ++i)
        brought = brought || DataBase.Reloads[i].Clear ||
                  DataBase.Reloads[i].Names.contains(QStringLiteral("B{Gen}2.ts"));
    EXPECT_TRUE(brought);
    thread.Stop();
}

// The download's reload missed a file a compaction merged meanwhile: the
// changes are not in the tables, so the call says so (a job under a lock
// would else go on without them), and one asked again loads the tables anew.
TEST_F(DBServerSync, ADownloadWhoseReloadMissedAFileIsNoSuccess)
{
    std::atomic<int> misses{0};
    DataBase.ReloadAnswer = [&] { return misses.fetch_sub(1) <= 0; };
    std::unique_ptr<TDBServerThread> running = StartWaitingThread();
    ASSERT_FALSE(DataBase.Reloads.isEmpty());
    TDBServerThread &thread = *running;
    misses = 1;
    WriteFile(Remote(QStringLiteral("B{Gen}2.ts")));
    EXPECT_FALSE(thread.Processor()->DownloadChangesNow(20000));
    const qsizetype reloads = DataBase.Reloads.size();
    EXPECT_TRUE(thread.Processor()->DownloadChangesNow(20000));
    ASSERT_GT(DataBase.Reloads.size(), reloads);
    EXPECT_TRUE(DataBase.Reloads.last().Clear);
    thread.Stop();
}

// The download's pass listed a transaction that a compaction merged before
// its fetch: its changes are in a data file that pass did not fetch, so the
// call says so; asked again, the download brings the data file.
TEST_F(DBServerSync, ADownloadWhoseTransactionWasMergedBeforeItsFetchIsNoSuccess)
{
    const QString merged = QStringLiteral("B{Gen}2.ts");
    std::atomic<bool> commit{false};
    std::unique_ptr<TDBServerThread> running =
        StartWaitingThread([&, store = Store](const QString &AName) {
            if (AName == merged && commit.exchange(false))
                CommitCompactionOnStore(store, {merged});
        });
    ASSERT_FALSE(DataBase.Reloads.isEmpty());
    TDBServerThread &thread = *running;
    WriteFile(Remote(merged));
    commit = true;
    EXPECT_FALSE(thread.Processor()->DownloadChangesNow(20000));
    EXPECT_FALSE(commit.load());
    EXPECT_FALSE(thread.Processor()->RecentlySynchronized());
    const qsizetype reloads = DataBase.Reloads.size();
    EXPECT_TRUE(thread.Processor()->DownloadChangesNow(20000));
    ASSERT_GT(DataBase.Reloads.size(), reloads);
    EXPECT_TRUE(DataBase.Reloads.last().Clear);
    EXPECT_TRUE(thread.Processor()->RecentlySynchronized());
    thread.Stop();
}

TEST_F(DBServerThreadTest, RequestsAreServedOncePerRun)
{
    WriteFile(DataBase.BackupsPath() + QStringLiteral("Gen_2024.dax"));
    WriteFile(Remote(QStringLiteral("WantBackups")), "3");
    Thread->NoteConnected();
    Thread->AddChecks(dbstcnWantBackups);
    Thread->DoChecks();
    EXPECT_EQ(QDir(Store).entryList({QStringLiteral("Backups_*")}, QDir::Dirs).size(), 1);
    EXPECT_EQ(Thread->ChecksNeeded(), 0);
    Clock.AddSeconds(2); // another folder name, were it made
    Thread->AddChecks(dbstcnWantBackups);
    Thread->DoChecks();
    EXPECT_EQ(QDir(Store).entryList({QStringLiteral("Backups_*")}, QDir::Dirs).size(), 1);
}

} // namespace

// ---- real processes racing for "Locker" with one machine identifier

namespace
{

const char *const kRaceStore = "TELLOMAR_LOCK_RACE_STORE";
const char *const kRaceWitness = "TELLOMAR_LOCK_RACE_WITNESS";
const char *const kRaceHang = "TELLOMAR_LOCK_RACE_HANG";
constexpr int kRaceRounds = 6;
constexpr int kRaceSecondsToKill = 3;

// One workstation of the race (a child process): takes the lock a few
// times; while it holds it, a witness file only one may create exists.
TEST(DBServerLockRaceChild, TakesTheLockInTurn)
{
    if (qEnvironmentVariableIsEmpty(kRaceStore))
        GTEST_SKIP() << "run by DBServerLockRace";
    SyncMachineID machine; // every process has the same identifier
    TestFolder folder;
    TestDataBase database(folder.path());
    FolderProcessor<> processor(&database, qEnvironmentVariable(kRaceStore));
    processor.SetClock({[] { return GMTDateTimeNow(); },
                        [](int AMSecs) { QThread::msleep(ulong(AMSecs / 10 + 1)); },
                        {}});
    processor.Connect();
    const QString witness = qEnvironmentVariable(kRaceWitness);
    const bool hang = !qEnvironmentVariableIsEmpty(kRaceHang);
    for (int round = 0; round < (hang ? 1 : kRaceRounds); ++round) {
        ASSERT_TRUE(processor.LockServerEx(QStringLiteral("Locker"), kRaceSecondsToKill, true));
        QFile mark(witness + QStringLiteral("/held"));
        if (!mark.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            WriteFile(witness + QStringLiteral("/BOTH"));
        mark.close();
        WriteFile(witness + QStringLiteral("/round-") + QString::number(QCoreApplication::applicationPid()) +
                  u'-' + QString::number(round));
        if (hang) {
            // Killed while it holds the lock; the witness goes with it.
            QFile::remove(witness + QStringLiteral("/held"));
            WriteFile(witness + QStringLiteral("/hanging"));
            QThread::sleep(60);
        }
        QThread::msleep(20);
        QFile::remove(witness + QStringLiteral("/held"));
        processor.UnlockServerNow(QStringLiteral("Locker"));
    }
}

TEST(DBServerLockRace, ProcessesWithOneMachineIdentifierNeverHoldTheLockTogether)
{
    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store");
    const QString witness = folder.path() + QStringLiteral("/Witness");
    QDir().mkpath(store);
    QDir().mkpath(witness);
    const auto start = [&](bool AHang) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRaceStore), store + u'/');
        env.insert(QString::fromLatin1(kRaceWitness), witness);
        if (AHang)
            env.insert(QString::fromLatin1(kRaceHang), QStringLiteral("1"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=DBServerLockRaceChild.*")});
        return process;
    };
    // The first holder is killed with the lock held: the others take it
    // once it is older than its seconds-to-kill.
    auto hanging = start(true);
    ASSERT_TRUE(hanging->waitForStarted());
    for (int i = 0; i < 300 && !QFileInfo::exists(witness + QStringLiteral("/hanging")); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(witness + QStringLiteral("/hanging")));
    ::kill(pid_t(hanging->processId()), SIGKILL);
    hanging->waitForFinished();
    std::vector<std::unique_ptr<QProcess>> racers;
    for (int i = 0; i < 3; ++i)
        racers.push_back(start(false));
    for (auto &racer : racers) {
        ASSERT_TRUE(racer->waitForFinished(120000));
        EXPECT_EQ(racer->exitCode(), 0) << racer->readAllStandardOutput().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(witness + QStringLiteral("/BOTH")));
    EXPECT_EQ(QDir(witness).entryList({QStringLiteral("round-*")}, QDir::Files).size(),
              1 + 3 * kRaceRounds);
    EXPECT_TRUE(QDir(store).entryList({QStringLiteral("Locker*")}, QDir::Files).isEmpty());
}

} // namespace

TEST(DBServerTexts, ALockLinesTokenHasNoBlanksAroundIt)
{
    // Found by the fuzzers: "ABC.USER. token" kept the blank.
    EXPECT_EQ(DBServerLockerToken("ABC.USER. token \r\n"), QStringLiteral("token"));
    EXPECT_EQ(DBServerLockerToken("ABC.USER.\ttoken"), QStringLiteral("token"));
    EXPECT_EQ(DBServerLockerToken("no dot"), QString());
    const QString token = DBServerLockerToken("ABC.USER. x");
    EXPECT_EQ(DBServerLockerToken(DBServerLockerLine(QStringLiteral("ABC"), QStringLiteral("U"), token)),
              token);
}
