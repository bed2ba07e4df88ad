// This workstation's own saves, a few KB, never wait behind long work of
// the synchronisation: a pass sends them before it fetches anything, and a
// save made while the thread's connection is held (a data file or another's
// transaction coming down a slow line, a wait for another's compaction
// lock, backups going up) goes over a second connection meanwhile; what
// waits too long is named in the status.
#include "../base/TestLog.h"
#include "DBServerSyncFixture.h"

#include "sync/unDBServerThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace SyncTest;

namespace
{

// Long work: the transfer of a file waits here until the test opens it.
struct OsGate {
    // Guards Open. Held is atomic instead, because the test polls it from its own thread without
    // taking this lock.
    std::mutex Lock;
    std::condition_variable Opened;
    bool Open = false;
    std::atomic<bool> Held{false};
    // Held is set before the wait, so a test that sees it knows the transfer has reached the gate.
    // The condition is checked under the lock: a gate opened earlier lets the caller straight
    // through, and a stray wake-up does not. Once open, it stays open for later transfers.
    void Pass()
    {
        Held = true;
        std::unique_lock lock(Lock);
        Opened.wait(lock, [this] { return Open; });
    }
    void Release()
    {
        {
            // The inner block gives the lock back before the waiters are woken, so they need not
            // wait for it again.
            std::lock_guard lock(Lock);
            Open = true;
        }
        Opened.notify_all();
    }
};

// The thread's connection, whose transfers of one file wait at the gate; a
// second connection to the store has nothing in its way.
class OsGatedWorker : public TFolderServerWorker
{
public:
    // The gate is kept by reference and has to outlive the worker. AUpload chooses which direction
    // is held; the other one runs freely even for the same file name.
    OsGatedWorker(const QString &APath, OsGate &AGate, QString AHeld, bool AUpload)
        : TFolderServerWorker({APath}), FGate(AGate), FHeld(std::move(AHeld)), FUpload(AUpload)
    {
    }
    using TFolderServerWorker::Download;
    using TFolderServerWorker::Upload;
    // Overriding one overload hides the base class's others of that name, which is why the using
    // lines above bring them back.
    void Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                  qint64 AMaxSize) override
    {
        // The wait comes before the base class's transfer, so nothing of the held file has moved
        // while the gate is shut.
        if (!FUpload && AFileName == FHeld)
            FGate.Pass();
        TFolderServerWorker::Download(AFileName, AData, AVerify, AMaxSize);
    }
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &AHash) override
    {
        if (FUpload && AFileName == FHeld)
            FGate.Pass();
        TFolderServerWorker::Upload(AStream, AFileName, AHash);
    }

private:
    OsGate &FGate;
    QString FHeld;
    bool FUpload;
};

class OsGatedProcessor : public TDBServerProcessor
{
public:
    OsGatedProcessor(IDBServerDataBase *ADataBase, QString AStore, OsGate &AGate, QString AHeld,
                     bool AUpload)
        : TDBServerProcessor(ADataBase), FStore(std::move(AStore)), FGate(AGate),
          FHeld(std::move(AHeld)), FUpload(AUpload)
    {
    }

protected:
    // Each worker made here shares the one gate and the one held name. A save has another name, so
    // its own transfer does not stop at the gate.
    std::unique_ptr<TServerWorker> CreateWorker(int) override
    {
        return std::make_unique<OsGatedWorker>(FStore, FGate, FHeld, FUpload);
    }

private:
    QString FStore;
    OsGate &FGate;
    QString FHeld;
    bool FUpload;
};

// Dated a day after the other workstation's 20240101 transaction, so sending it first cannot come
// from the order of names. A save is a .ts file, with an .upload file of the same name marking it
// as still to be sent.
const QString kOsOurs = QStringLiteral("20240102_000000000{Gen}ABC");

} // namespace

TEST(OwnSavesFirst, APassSendsThisWorkstationsSavesBeforeItFetchesAnything)
{
    FolderStation station;
    WriteFile(station.Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(station.Remote(QStringLiteral("20240101_000000000{Gen}XYZ.ts")), "theirs");
    WriteFile(station.Local(kOsOurs + QStringLiteral(".ts")), "ours");
    WriteFile(station.Local(kOsOurs + QStringLiteral(".upload")), "ours");
    QStringList fetchedBeforeOurs;
    // Called with a file's name before it is fetched. Any name noted here was about to come down
    // while our save was not yet on the store.
    station.Processor->BeforeDownload = [&](const QString &AName) {
        if (!QFileInfo::exists(station.Remote(kOsOurs + QStringLiteral(".ts"))))
            fetchedBeforeOurs.append(AName);
    };
    TDBServerPassResult pass;
    station.Processor->SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_TRUE(pass.Full);
    EXPECT_TRUE(fetchedBeforeOurs.isEmpty()) << fetchedBeforeOurs.join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(station.Remote(kOsOurs + QStringLiteral(".ts"))));
    EXPECT_TRUE(pass.DataFilesChanged);
    // Only the other workstation's transaction counts as new; our own, though now on the store
    // too, is not reported back.
    EXPECT_EQ(pass.NewTransactions, QStringList{QStringLiteral("20240101_000000000{Gen}XYZ.ts")});
}

TEST(OwnSavesFirst, ASaveGoesUpWhileTheThreadsConnectionIsHeldByLongWork)
{
    struct Case {
        const char *Name;
        const char *Held;   // the file whose transfer is held; none: a lock is waited for
        bool Upload;        // held going up rather than coming down
    };
    const Case cases[] = {
        {"a data file coming down", "Gen_2024.dax", false},
        {"another's transaction coming down", "20240101_000000000{Gen}XYZ.ts", false},
        {"backups going up", "Gen_2023.dax", true},
        {"a wait for another's compaction lock", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        SyncMachineID machine;
        TestLog log;
        TestFolder folder;
        const QString store = folder.path() + QStringLiteral("/Store/");
        QDir().mkpath(store);
        TestDataBase data(folder.path());
        WriteFile(store + QStringLiteral("Gen_2024.dax"));
        WriteFile(store + QStringLiteral("20240101_000000000{Gen}XYZ.ts"), "theirs");
        // The last case names no file, so no transfer is held. The thread is kept busy by another
        // workstation's lock file, and the forced compaction makes it wait for that lock.
        const bool lockWait = QLatin1String(c.Held).isEmpty();
        if (lockWait) {
            WriteFile(store + QStringLiteral("LockerF00"), "F00.U2.other\r\n");
            data.SetForceCompound(true);
        }
        OsGate gate;
        auto processor = std::make_unique<OsGatedProcessor>(&data, store, gate,
                                                            QLatin1String(c.Held), c.Upload);
        // Set up before the processor is moved into the thread; after the move this pointer is
        // empty.
        processor->SetClock(SystemDBServerClock());
        processor->SetUser(QStringLiteral("U1"), false);
        TDBServerThreadSettings settings;
        // Short intervals, so that the thread soon begins its long work and the separate sending
        // of a save follows well within the waits below.
        settings.IntervalMSecs = 200;
        settings.CompoundThreshold = 1000000;
        settings.AsideAfterMSecs = 500;
        TDBServerThread thread(&data, settings, std::move(processor));
        thread.start();
        // Backups go up only on request, so the store gets the file that asks for them and the
        // thread is told to check for it. Gen_2023.dax is the backup whose upload then stops at
        // the gate.
        if (c.Upload) {
            WriteFile(store + QStringLiteral("WantBackups"), {});
            WriteFile(data.BackupsPath() + QStringLiteral("Gen_2023.dax"));
            thread.AddChecks(dbstcnWantBackups);
        }
        // The thread's connection is held.
        ASSERT_TRUE(SyncRunUntil(
            [&] {
                // A wait for a lock never reaches the gate, so there the log has to tell that it
                // began. Without this check the save could go out in an ordinary pass and the test
                // would prove nothing.
                return lockWait ? log.Text().contains(QStringLiteral("ExistingLockers LockerF00"))
                                : gate.Held.load();
            },
            30));
        // A save now.
        WriteFile(data.DataPath() + kOsOurs + QStringLiteral(".ts"), "ours");
        // The marker is written after the data, so whoever finds the marker also finds the whole
        // save.
        WriteFile(data.DataPath() + kOsOurs + QStringLiteral(".upload"), "ours");
        data.SetTransactionsToUploadExists(true);
        // The gate is still shut and the lock file still lies on the store, so the save can only
        // have gone up over another connection.
        EXPECT_TRUE(SyncRunUntil(
            [&] { return QFileInfo::exists(store + kOsOurs + QStringLiteral(".ts")); }, 30))
            << "the save waits for the long work";
        // The gate has to open before Stop, since a thread still waiting inside Pass cannot end.
        // Removing the lock file frees the last case in the same way; in the others there is none
        // and the call does nothing.
        gate.Release();
        QFile::remove(store + QStringLiteral("LockerF00"));
        thread.Stop();
        // A sent save loses its marker; left behind, it would count as still unsent.
        EXPECT_FALSE(QFileInfo::exists(data.DataPath() + kOsOurs + QStringLiteral(".upload")));
    }
}

// A touch of "Changer" aside while a pass goes on: the pass trusts no time
// it read, and the next runs in full.
TEST(OwnSavesFirst, ATouchAsideLeavesThePassUntrusted)
{
    FolderStation station;
    TDBServerProcessor &processor = *station.Processor;
    WriteFile(station.Remote(QStringLiteral("Gen_2024.dax")));
    WriteFile(station.Remote(QStringLiteral("Changer")), {});
    SetFileAge(station.Remote(QStringLiteral("Changer")), 10);
    station.Processor->BeforeDownload = [&](const QString &) {
        // The hook runs for every download, but the save is made only once, at the first.
        if (QFileInfo::exists(station.Local(kOsOurs + QStringLiteral(".ts"))))
            return;
        WriteFile(station.Local(kOsOurs + QStringLiteral(".ts")), "ours");
        WriteFile(station.Local(kOsOurs + QStringLiteral(".upload")), "ours");
        // The save goes up on a second thread while the pass stands still in this hook. Joining it
        // before the hook returns places the touch of "Changer" surely inside the pass.
        std::thread aside([&] { EXPECT_TRUE(processor.UploadNewLocalTransactionsAside()); });
        aside.join();
    };
    TDBServerPassResult pass;
    processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_TRUE(QFileInfo::exists(station.Remote(kOsOurs + QStringLiteral(".ts"))));
    // Zero means that no time is trusted. Had the pass kept the time it read, the next one could
    // be skipped as if nothing had changed.
    EXPECT_EQ(processor.LastChangerDateTime(), 0);
    // Without the hook nothing interferes with the next pass: it runs, keeps a time, and so lets
    // the third pass, which finds no change, be skipped.
    station.Processor->BeforeDownload = {};
    SetFileAge(station.Remote(QStringLiteral("Changer")), 10);
    processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_FALSE(pass.Skipped);
    EXPECT_NE(processor.LastChangerDateTime(), 0);
    processor.SynchronizeDataBaseFiles(true, true, pass);
    EXPECT_TRUE(pass.Skipped);
}

TEST(OwnSavesFirst, SavesThatWaitAreNamedInTheStatusUntilTheyGo)
{
    struct Case {
        int Count;
        const char *Shown;
    };
    // The counts cover the Russian number forms: 1 has a sentence of its own without a figure, 2
    // and 5 take different endings, and 21 has the singular noun but goes on in the plural.
    const Case cases[] = {
        {1, "Изменение не удаётся отправить на сервер: оно сохранено на этом компьютере, "
            "синхронизация отправит его позже."},
        {2, "2 изменения не удаётся отправить на сервер: они сохранены на этом компьютере, "
            "синхронизация отправит их позже."},
        {5, "5 изменений не удаётся отправить на сервер: они сохранены на этом компьютере, "
            "синхронизация отправит их позже."},
        {21, "21 изменение не удаётся отправить на сервер: они сохранены на этом компьютере, "
             "синхронизация отправит их позже."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DBServerUnsentText(c.Count, {}).toStdString(), c.Shown);
    // With nothing unsent there is no text, even when a reason is given.
    EXPECT_EQ(DBServerUnsentText(0, QStringLiteral("why")), QString());
    EXPECT_EQ(DBServerUnsentText(2, QStringLiteral("Сервер ETP закрыл соединение")).toStdString(),
              "2 изменения не удаётся отправить на сервер: они сохранены на этом компьютере, "
              "синхронизация отправит их позже (Сервер ETP закрыл соединение).");

    // The thread's watch: named once they waited, gone once they went.
    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    TestDataBase data(folder.path());
    TDBServerThreadSettings settings;
    settings.UnsentNoticeSeconds = 0;
    // The thread is never started. The test calls AsideStep itself, so the status can be read
    // right after each step without waiting, and the notice time of 0 makes a waiting save due at
    // once.
    TDBServerThread thread(&data, settings, std::make_unique<FolderProcessor<>>(&data, store));
    thread.AsideStep();
    EXPECT_EQ(thread.Status(), QString());
    // Markers for 20240101 and 20240102 alone, without their .ts files, are enough to be counted
    // as two unsent saves.
    for (int i = 1; i <= 2; ++i)
        WriteFile(data.DataPath() + QStringLiteral("2024010%1_000000000{Gen}ABC.upload").arg(i));
    thread.AsideStep();
    EXPECT_EQ(thread.Status(), DBServerUnsentText(2, {}));
    // Removing the markers has the same effect on the count as sending the saves, and the next
    // step clears the notice.
    for (int i = 1; i <= 2; ++i)
        QFile::remove(data.DataPath() + QStringLiteral("2024010%1_000000000{Gen}ABC.upload").arg(i));
    thread.AsideStep();
    EXPECT_EQ(thread.Status(), QString());
}
