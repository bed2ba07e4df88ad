/*
 * Runs synchronisation passes against an ordinary folder instead of a server, so tests can plant
 * store files, count listings, inject failures and move time. A processor creates its worker over
 * the store folder, and the worker calls back into the test before it hands a call to the real
 * folder worker. The data folder stands beside the store and records what a pass reports to it.
 * Time comes from closures over a clock the test owns, so that clock must outlive the processor
 * using it. A processor is ready for passes only after its clock, user and connection are set, in
 * that order.
 */
#pragma once
// A shared database's synchronisation against a folder store: the database
// as the pass sees it (a data folder whose "Gen_*.dax" files a table claims,
// reloads recorded), a processor whose worker is a folder worker that counts
// its listings, and a clock the test moves.
#include "../common/TestFolder.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "sync/unDBServerDataBase.h"
#include "sync/unDBServerProcessor.h"
#include "sync/unMainThreadCalls.h"
#include "sync/workers/unFolderServerWorker.h"
#include "base/net/cuWeb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace SyncTest
{

// This workstation's machine identifier "ABC" while it lives.
class SyncMachineID
{
public:
    // The old identifier is saved before the body overwrites it. Copying is deleted because each
    // copy would restore the identifier at the end of its own life.
    SyncMachineID() : FSaved(ApplicationSession()->MachineID())
    {
        ApplicationSession()->SetMachineID(QStringLiteral("ABC"));
    }
    ~SyncMachineID() { ApplicationSession()->SetMachineID(FSaved); }
    SyncMachineID(const SyncMachineID &) = delete;
    SyncMachineID &operator=(const SyncMachineID &) = delete;

private:
    QString FSaved;
};

// Runs the main thread's share until ADone or ASeconds passed.
inline bool SyncRunUntil(const std::function<bool()> &ADone, int ASeconds)
{
    QElapsedTimer timer;
    timer.start();
    // Calls queued for the main thread run only inside this loop, so a condition that depends on
    // them would never come true with a plain sleep. ADone is asked once more after the loop, so a
    // condition met during the last sleep still counts.
    while (!ADone() && timer.elapsed() < ASeconds * 1000) {
        RunPendingMainThreadCalls();
        QThread::msleep(10);
    }
    return ADone();
}

// Counts one listing for each request made from outside and lets the test act just before it. The
// counter is shared with the processor, so the count carries on when another worker is created.
class CountingFolderWorker : public TFolderServerWorker
{
public:
    CountingFolderWorker(const QString &APath, std::shared_ptr<std::atomic<int>> AListings,
                         std::function<void()> ABeforeListing,
                         std::function<void(const QString &)> ABeforeDownload = {})
        : TFolderServerWorker({APath}), FListings(std::move(AListings)),
          FBeforeListing(std::move(ABeforeListing)), FBeforeDownload(std::move(ABeforeDownload))
    {
    }
    using TFolderServerWorker::Download;
    void Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                  qint64 AMaxSize) override
    {
        // The hook runs before the fetch, so it can change or remove the file on the store and the
        // download then meets the changed store.
        if (FBeforeDownload)
            FBeforeDownload(AFileName);
        TFolderServerWorker::Download(AFileName, AData, AVerify, AMaxSize);
    }
    void GetFiles(const QString &AMask, QStringList &AFiles) override
    {
        // The base class may build a dated listing by calling this virtual method; FInner keeps
        // that nested call from being counted a second time.
        if (!FInner)
            Counted();
        TFolderServerWorker::GetFiles(AMask, AFiles);
    }
    // One listing, however the folder worker makes it.
    void GetFilesDateTime(const QString &AMask, QStringList &AFiles,
                          QList<TDateTime> &ADateTimes) override
    {
        Counted();
        FInner = true;
        try {
            TFolderServerWorker::GetFilesDateTime(AMask, AFiles, ADateTimes);
        } catch (...) {
            // The flag must be cleared on failure too, or later plain listings by this worker
            // would go uncounted.
            FInner = false;
            throw;
        }
        FInner = false;
    }

private:
    void Counted()
    {
        // Counted before the hook runs, so a listing that the hook makes fail by throwing is
        // counted as well.
        ++*FListings;
        if (FBeforeListing)
            FBeforeListing();
    }
    std::shared_ptr<std::atomic<int>> FListings;
    std::function<void()> FBeforeListing;
    std::function<void(const QString &)> FBeforeDownload;
    bool FInner = false;
};

class TestDataBase : public IDBServerDataBase
{
public:
    // Both paths end in a slash, because file names are appended to them directly.
    explicit TestDataBase(const QString &AFolder)
        : FData(AFolder + QStringLiteral("/Data/")), FBackups(AFolder + QStringLiteral("/Backups/"))
    {
        QDir().mkpath(FData);
        QDir().mkpath(FBackups);
    }
    QString DataPath() const override { return FData; }
    QString BackupsPath() const override { return FBackups; }
    // Claims names starting with "Gen_", whatever their extension, in the order given. A name with
    // no recorded version gets a default one.
    QList<TDBServerDataFile> ClaimServerDataFiles(const QStringList &AServerNames) override
    {
        QList<TDBServerDataFile> result;
        for (const QString &name : AServerNames)
            if (name.startsWith(QLatin1String("Gen_")))
                result.append({name, FData + name, QStringLiteral("Gen"), Versions.value(name)});
        return result;
    }
    void SetDataFileVersion(const QString &AServerFileName, TDateTime AVersion) override
    {
        Versions[AServerFileName] = AVersion;
    }
    void WriteDataFileVersions() override { ++VersionWrites; }
    bool Reload(bool AClear, const QStringList &ANewTransactions) override
    {
        // Recorded before the answer is asked for, so ReloadAnswer already finds its own call in
        // Reloads, and a reload answered with false is listed too.
        Reloads.append({AClear, ANewTransactions});
        return ReloadAnswer ? ReloadAnswer() : true;
    }
    bool Compound() override { return CompoundAnswer ? CompoundAnswer() : false; }
    void SetAccountName(const QString &AName) override { AccountName = AName; }
    bool TransactionsToUploadExists() const override { return FUploads.load(); }
    void SetTransactionsToUploadExists(bool AValue) override { FUploads.store(AValue); }
    bool ForceCompound() const override { return FForce.load(); }
    void SetForceCompound(bool AValue) override { FForce.store(AValue); }

    struct TReload {
        bool Clear;
        QStringList Names;
    };
    QList<TReload> Reloads;
    QHash<QString, TDateTime> Versions;
    std::function<bool()> ReloadAnswer;
    std::function<bool()> CompoundAnswer;
    QString AccountName;
    int VersionWrites = 0;

private:
    QString FData;
    QString FBackups;
    // Atomic, so a test can set or read these flags while a synchronisation thread uses the same
    // object.
    std::atomic<bool> FUploads{false};
    std::atomic<bool> FForce{false};
};

// A clock standing still unless the test moves it; sleeping only counts.
// With Steady it has a steady clock too, which AddSeconds moves with it and
// StepSeconds (a setting of the computer's clock) leaves.
struct TestClock {
    TDateTime Now = GMTDateTimeNow();
    qint64 SleptMSecs = 0;
    std::function<void(int)> OnSleep;
    bool Steady = false;
    qint64 SteadyMSecs = 1000000;
    // The closures hold this object's address, not its values: later moves of Now reach a
    // processor that already has the clock. Steady is different, being read here once, so it must
    // be set before this call.
    TDBServerClock Make()
    {
        TDBServerClock clock{[this] { return Now; },
                             [this](int AMSecs) {
                                 SleptMSecs += AMSecs;
                                 if (OnSleep)
                                     OnSleep(AMSecs);
                             },
                             {}};
        if (Steady)
            clock.SteadyMSecs = [this] { return SteadyMSecs; };
        return clock;
    }
    void AddSeconds(double ASeconds)
    {
        // TDateTime counts days, hence the division: AddSeconds(43200) adds 0.5 to Now and
        // 43200000 to SteadyMSecs.
        Now += ASeconds / 86400.0;
        SteadyMSecs += qint64(ASeconds * 1000);
    }
    void StepSeconds(double ASeconds) { Now += ASeconds / 86400.0; }
};

// A processor ready for passes as the thread readies it, on AClock, for
// the user "U1".
inline void ConnectForPasses(TDBServerProcessor &AProcessor, TestClock &AClock)
{
    AProcessor.SetClock(AClock.Make());
    AProcessor.SetUser(QStringLiteral("U1"), false);
    AProcessor.Connect();
    AProcessor.SetConnected(true);
}

// TBase lets the same folder store serve other processor classes, such as the one for the login
// download.
template <class TBase = TDBServerProcessor> class FolderProcessor : public TBase
{
public:
    FolderProcessor(IDBServerDataBase *ADataBase, const QString &AStore)
        : TBase(ADataBase), FStore(AStore)
    {
    }
    std::shared_ptr<std::atomic<int>> Listings = std::make_shared<std::atomic<int>>(0);
    std::function<void()> BeforeListing;
    // Told the store's name of each file before it is fetched.
    std::function<void(const QString &)> BeforeDownload;

protected:
    std::unique_ptr<TServerWorker> CreateWorker(int) override
    {
        return std::make_unique<CountingFolderWorker>(
            FStore, Listings,
            [this] {
                // Looked up at each listing rather than when the worker is made, so a test can
                // set, replace or clear the hook between passes. Calling an empty std::function
                // would throw.
                if (BeforeListing)
                    BeforeListing();
            },
            [this](const QString &AName) {
                if (BeforeDownload)
                    BeforeDownload(AName);
            });
    }

private:
    QString FStore;
};

// A store behind a connection that fails every transfer, or makes each
// take TroubledTransferMSecs.
constexpr int TroubledTransferMSecs = 400;

class TroubledFolderWorker : public TFolderServerWorker
{
public:
    TroubledFolderWorker(const QString &APath, bool AFails)
        : TFolderServerWorker({APath}), FFails(AFails), FPath(APath)
    {
    }
    // The trouble is the store's: a second connection has it too.
    std::unique_ptr<TServerWorker> MakeAnother() const override
    {
        return std::make_unique<TroubledFolderWorker>(FPath, FFails);
    }
    using TFolderServerWorker::Download;
    using TFolderServerWorker::Upload;
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &AHash) override
    {
        // The trouble comes before the real transfer, so a failing upload leaves nothing on the
        // store.
        Trouble();
        TFolderServerWorker::Upload(AStream, AFileName, AHash);
    }
    void Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                  qint64 AMaxSize) override
    {
        Trouble();
        TFolderServerWorker::Download(AFileName, AData, AVerify, AMaxSize);
    }

private:
    void Trouble()
    {
        // A failing transfer gives up after 20 ms; a slow one succeeds after 400 ms, so ten in a
        // row take at least 4 s.
        QThread::msleep(FFails ? 20 : TroubledTransferMSecs);
        if (FFails)
            throw EWebError(QStringLiteral("Connection reset by the proxy"), wekClosed);
    }
    bool FFails;
    QString FPath;
};

class TroubledProcessor : public TDBServerProcessor
{
public:
    TroubledProcessor(IDBServerDataBase *ADataBase, const QString &AStore, bool AFails)
        : TDBServerProcessor(ADataBase), FStore(AStore), FFails(AFails)
    {
    }

protected:
    std::unique_ptr<TServerWorker> CreateWorker(int) override
    {
        return std::make_unique<TroubledFolderWorker>(FStore, FFails);
    }

private:
    QString FStore;
    bool FFails;
};

// A processor ready for passes on a folder store of its own, as the
// machine "ABC", on a test clock (with a steady clock beside it when asked).
struct FolderStation {
    // Member order matters: Folder must exist before Store and DataBase take its path, and
    // Processor, declared last, is destroyed first, while its clock, data folder and machine
    // identifier still stand.
    SyncMachineID Machine;
    TestFolder Folder;
    QString Store = Folder.path() + QStringLiteral("/Store/");
    TestDataBase DataBase{Folder.path()};
    TestClock Clock;
    std::unique_ptr<FolderProcessor<>> Processor;

    explicit FolderStation(bool ASteady = false)
    {
        QDir().mkpath(Store);
        // Set before ConnectForPasses, which makes the clock.
        Clock.Steady = ASteady;
        Processor = std::make_unique<FolderProcessor<>>(&DataBase, Store);
        ConnectForPasses(*Processor, Clock);
    }
    QString Remote(const QString &AName) const { return Store + AName; }
    QString Local(const QString &AName) const { return DataBase.DataPath() + AName; }
};

// Replaces any earlier content. Passing {} leaves an empty file, while the default writes one
// byte.
inline void WriteFile(const QString &AName, const QByteArray &ABytes = "x")
{
    QFile file(AName);
    file.open(QIODevice::WriteOnly);
    file.write(ABytes);
}

// Ages the file by the computer's real clock, not by a TestClock: 130 sets its modification time
// 130 s back.
inline void SetFileAge(const QString &AName, double ASeconds)
{
    QFile file(AName);
    // ReadWrite keeps the content, where WriteOnly would empty the file.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(qint64(-ASeconds * 1000)),
                     QFileDevice::FileModificationTime);
}

} // namespace SyncTest
