#pragma once
// TDBServerProcessor keeps a workstation's copy of a shared database in step
// with the store, at the level of whole files (unDBServerProcessor.cpp): one
// pass downloads the data files and transaction files of other workstations,
// deletes local transaction files the store no longer has, uploads this
// workstation's new transactions and renews the store's "Changer", whose
// time tells every workstation that something changed. It does not apply
// what it brings: the caller has the database reload the names it reports.
//
// Store layout (the store's root folder):
//   *.dax, *.ts           data files (the store's copy is the master) and
//                         transaction files
//   Changer               empty; its time moves whenever files come or go
//   Locker1A2, …          lock files: the lock's name and a machine
//                         identifier (unDBServerLocks.cpp)
//   <user>.online         presence files, renewed every few seconds
//   WantBackups, WantLogs requests for this workstation's backups and logs
//   Backups_…, Logs…      the folders they go to (unDBServerServices.cpp)
//   CompoundCommit, *.replacex   a compaction's result on its way in
//   CompoundMerged        the transactions recent compactions merged
//   TellomarSetup8.41.exe installers
// Local companions in the data folder: "*.upload" (a transaction not yet on
// the store), "*.delete" and "*.replacex" (a compaction's merged
// transactions and rewritten data files), "*.upl" and "*.del" (older
// versions' files to upload and to delete).
//
// Nothing local is deleted on a failed or an empty listing: a listing that
// fails ends the pass with an error, and local data files and transactions
// the store lacks go only when the store listed a data file.
//
// A compaction's result goes up as one piece: the new data files first under
// names nobody reads ("*.replacex"), then the commit file listing every
// replacement and every merged transaction, then the replacements and
// deletions. Whoever holds "Locker" finishes a commit file that a killed
// workstation left, so the store never keeps new data files beside the
// transactions merged into them; workstations download nothing while a
// commit is on its way.
//
// A pass takes the store as it was at one moment, before or after any
// commit, never in the middle: it lists the data files and fetches the
// changed ones beside the local files, makes sure no commit file has
// appeared, lists the transactions, and lists the data files once more. Only
// when that second look equals the first are the fetched data files moved
// into place and the local transactions the store dropped deleted;
// otherwise all of it is looked at again.
//
// A transaction's copy whose upload was begun before ("*.sending" beside
// it) may be on the store already, or merged by a compaction since and
// gone: the commit first adds the merged names to "CompoundMerged", and
// such a copy named there goes nowhere.
//
// Threads: the synchronisation thread runs the passes; the main thread takes
// and pings job locks on the same processor. One mutex guards the worker; it
// is held per file or short step, and the worker stands in the store's root
// whenever it is released, so a main-thread lock call waits at most one file.
// The thread's watch uploads this workstation's transactions over a second
// worker of its own while a long step holds the first
// (UploadNewLocalTransactionsAside); one upload of them runs at a time.
// Work on the database (its data-file list, reload, compaction) goes through
// IDBServerDataBase, which runs it on the main thread; the mutex is never
// held while waiting for the main thread.
#include "base/values/cuID.h"
#include "engine/storage/unDBServerProcessor.h"
#include "sync/unDBServerSkippedFiles.h"
#include "sync/unDBServerTexts.h"
#include "sync/unServerProcessor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>

class IDBServerDataBase;
class QThread;

constexpr double SyncSecsPerDay = 86400.0;

// The clock of the synchronisation: the corrected GMT "now", and sleeping.
// AdoptStoreOffset is told how far the store's clock runs ahead of GMTNow
// and answers how far GMTNow moved to it (the system's: the corrected clock
// while the time server cannot be reached; none: never). SteadyMSecs is a
// clock in ms that nobody sets (the system's: BootMSecs): between two
// measurements the store's clock runs on by it, so that a setting of the
// computer's clock (or a new correction of it) moves no store time judged
// meanwhile, and the step it shows against GMTNow has the store's clock
// measured again; none: the store's clock follows GMTNow. Tests replace them.
struct TDBServerClock {
    std::function<TDateTime()> GMTNow;
    std::function<void(int AMSecs)> Sleep;
    std::function<double(double AOffsetDays)> AdoptStoreOffset;
    std::function<qint64()> SteadyMSecs = {};
};
TDBServerClock SystemDBServerClock();

// What one pass did.
struct TDBServerPassResult {
    bool DataFilesChanged = false;         // a data file was downloaded
    bool LocalTransactionsDeleted = false; // local transaction files went (or were renamed)
    QStringList NewTransactions;           // the downloaded ".ts" names
    int TransactionsCount = 0;             // local ".ts" files after the pass
    bool Skipped = false;                  // nothing changed on the store ("Changer")
    bool StoreBusy = false;                // a compaction commit is on its way: nothing downloaded
    bool Full = false;                     // both directions ran to their end
    // A transaction listed was gone when fetched: a compaction merged it
    // after the listing, into a data file this pass did not fetch. The
    // pass missed its changes; it counts as no full pass.
    bool TransactionsGone = false;
    // A compaction's result was not committed: a transaction it did not
    // merge, named before one it did, came up meanwhile (UploadCompoundResult).
    bool LateTransactions = false;
    // A compaction's result was not committed: its upload broke off and a
    // try got no further than the one before (the store keeps nothing of a
    // cut upload); it is left to another workstation (UploadCompoundResult).
    bool HandedOver = false;
};

// The transfer of a file that broke off (the connection cut it, or it
// stalled): how far it got, and in how many tries in a row it got no
// further than the try before (the store keeps nothing of a cut transfer,
// or the line carries nothing): such a file cannot be moved on this line.
struct TDBServerBrokenTransfer {
    QString FileName;
    bool Upload = false;
    qint64 Began = -1;   // where the last try began (-1: it moved nothing)
    qint64 Reached = -1; // where it got to
    qint64 Size = -1;    // the file's size (-1: not known)
    int Stuck = 0;       // tries in a row that began no further than the one before
    bool CannotFinish() const { return Stuck > 0; }
};

// The status of a transfer: "Получение данных: 1,5 МБ из 12 МБ..." (a
// download), "Отправка изменений: …" (an upload), "Отправка результата
// компоновки: …" (ACompound).
QString DBServerTransferText(bool AUpload, bool ACompound, qint64 ADone, qint64 ASize);
// The status of a transfer that broke off: that it goes on from where it
// got, or, when it cannot finish, the file's name and how far it gets
// ("Файл «…» не удаётся получить: связь обрывается…").
QString DBServerBrokenTransferText(const TDBServerBrokenTransfer &ATransfer);
// Files from this size on have their transfers' progress told (DoTransfer).
constexpr qint64 DBServerShownTransferSize = 256 * 1024;
// Seconds after which a transfer under a lock the pass keeps is stopped to
// renew the lock (it goes on where it stopped on the stores that keep what
// came); the lock lives DBServerCompoundLockSeconds.
constexpr int DBServerLockRenewSeconds = 40;

// Whether a failure of a worker is one of the network's (the connection
// broke, timed out or was refused), worth trying again.
bool ServerErrorIsNetwork(const std::exception &E);
// Whether the server closed the connection (a new connection object helps).
bool ServerErrorIsClosedConnection(const std::exception &E);
// Whether a failure is one file's and the connection stands: the store
// refused or lacks the file (an "ERROR" reply, FTP 450 or 55x, HTTP 403,
// 404 or 410, a pipe or link in a folder store), or the local copy could
// not be written. Any other failure is the store's or the connection's.
bool ServerErrorIsFile(const std::exception &E);

// Seconds a lock of the compaction lives without renewal.
constexpr int DBServerCompoundLockSeconds = 120;
// Minutes after which a file of a write cut short counts as left over.
constexpr int DBServerLeftoverMinutes = 60;
// Minutes after which the store's clock is measured again.
constexpr int DBServerStoreClockMinutes = 10;

class TDBServerProcessor : public TServerProcessor, public IDBServerProcessor
{
public:
    using TOperationEvent = std::function<void(const QString &ATitle, int APosition, int AMax)>;
    using TWaitUnlockedEvent = std::function<void(const QString &ALockerName, int ASeconds)>;
    using TSimpleEvent = std::function<void()>;
    using TClashEvent = std::function<void(const QString &AFileName)>;

    explicit TDBServerProcessor(IDBServerDataBase *ADataBase);
    ~TDBServerProcessor() override;

    IDBServerDataBase *DataBase() const { return FDataBase; }
    const TDBServerClock &Clock() const { return FClock; }
    void SetClock(TDBServerClock AClock);
    // The age at which the compaction's lock "Locker" counts as a dead
    // holder's (DBServerCompoundLockSeconds; tests of killed holders shorten it).
    int CompoundLockSeconds() const { return FCompoundLockSeconds; }
    void SetCompoundLockSeconds(int ASeconds) { FCompoundLockSeconds = ASeconds; }
    // The user whose lock files and presence these are; god mode renews no
    // presence.
    void SetUser(const TID &AUser, bool AGodMode);
    // The worker is connected (set by the thread); lock calls of other
    // subsystems answer false while it is not.
    bool Connected() const { return FConnected.load(); }
    void SetConnected(bool AValue) { FConnected.store(AValue); }
    // The mutex of the worker.
    QRecursiveMutex &WorkerMutex() { return FWorkerMutex; }

    void SetOnCheckDataFile(TSimpleEvent AEvent) { FOnCheckDataFile = std::move(AEvent); }
    void SetOnDownload(TOperationEvent AEvent) { FOnDownload = std::move(AEvent); }
    void SetOnOperationFinished(TSimpleEvent AEvent) { FOnOperationFinished = std::move(AEvent); }
    void SetOnUpload(TOperationEvent AEvent) { FOnUpload = std::move(AEvent); }
    void SetOnWaitUnlocked(TWaitUnlockedEvent AEvent) { FOnWaitUnlocked = std::move(AEvent); }
    // A file's transfer moved (files of DBServerShownTransferSize and more,
    // a few times a second at most): its bytes so far against its size.
    using TTransferEvent = std::function<void(bool AUpload, qint64 ADone, qint64 ASize)>;
    void SetOnTransfer(TTransferEvent AEvent) { FOnTransfer = std::move(AEvent); }
    // A transaction file of this workstation's name was on the store with
    // other content (another workstation has the same machine identifier);
    // ours went up under the next free name.
    void SetOnNameClash(TClashEvent AEvent) { FOnNameClash = std::move(AEvent); }

    // ---- the pass
    // One pass. ALockerName: a lock the caller holds, pinged after every
    // file (the pass stops when the lock is lost). Failures of the store are
    // raised; what was done before stays done and is in AResult.
    void SynchronizeDataBaseFiles(bool ADownloadChanges, bool AUploadChanges,
                                  TDBServerPassResult &AResult, const QString &ALockerName = {});
    // Only the upload of the new local transactions (the database's flag of
    // them cleared before they are looked for). Those a clock not yet
    // checked named are named again first (NameUncheckedTransactions).
    // False when it stopped before its end: the lock ALockerName was lost
    // or the upload side stops.
    bool UploadNewLocalTransactions(const QString &ALockerName = {},
                                    TDBServerPassResult *AResult = nullptr);
    // The same over a connection of its own, beside the one long work holds
    // on another thread (a download of megabytes on a slow line): this
    // workstation's saves, a few KB, need not wait for it. The connection
    // is made of the worker's settings (TServerWorker::MakeAnother) and
    // connected on first use; a transaction renamed here is told by
    // TakeRenamed. False when nothing was done: another upload of them
    // runs, or the store has no second connection. Store errors are raised
    // (the connection is closed first).
    bool UploadNewLocalTransactionsAside();
    // Closes the second connection.
    void DropAsideConnection();
    bool AsideConnected() const;
    // A second connection of the worker's present settings (after they
    // changed).
    void RenewAsideWorker();
    // Names the transactions that a clock not yet checked named by the
    // corrected time of their making, once the clock is checked: the
    // store's clock is measured first when it was not (store errors are
    // raised). Until then they do not go up. True when a transaction was
    // renamed: the tables hold their changes under old names, and load
    // again (TakeRenamed).
    bool NameUncheckedTransactions();
    // Whether transactions were renamed since the last call.
    bool TakeRenamed() { return FRenamed.exchange(false); }
    // Whether the clock that names transactions has been checked in this
    // run (TDateTimeObject::ClockChecked).
    bool ClockChecked() const;
    // The number of "*.ts" files on the store.
    int ServerTransactionCount();
    // The next pass runs in full, whatever "Changer" says.
    void ForceFullPass() { FLastChangerDateTime = 0; }
    TDateTime LastChangerDateTime() const { return FLastChangerDateTime; }
    int ChangerSkipCounter() const { return FChangerSkipCounter; }
    // The corrected GMT time at which the last full two-way pass ended (or
    // was skipped by "Changer"); 0 before the first.
    TDateTime LastSynchronizeDateTime() const { return FLastSynchronizeDateTime.load(); }
    // The database's files on the store that passes could not fetch and
    // went on without (each tried again after a growing wait), in the order
    // of their first failure; whether a data file is among them (the
    // store's copy of a table is then unknown here: no compaction).
    QStringList SkippedFiles() const { return FSkippedFiles.Names(); }
    bool DataFileSkipped() const;

    // ---- transfers of files (unDBServerTransfers.cpp)
    // The transfer that broke off last and has not come through since
    // (empty FileName: none).
    TDBServerBrokenTransfer BrokenTransfer() const;

    // ---- a compaction's result (the caller holds "Locker")
    // Uploads the local ".replacex" data files and carries out the local
    // ".delete" markers as one commit on the store; then moves the new data
    // files into place locally. False when the lock was lost (nothing
    // committed, or a committed result that the next holder finishes), or
    // when a transaction came up meanwhile named before one the result
    // merged (AResult.LateTransactions; nothing committed): once merged
    // the later one would apply first, and the late one would change what
    // it changed. A compaction begun anew merges both in the order of
    // their names.
    // A data file's upload that the connection cuts goes on, on a new
    // connection and under the lock still ours, while each try gets further
    // than the one before; otherwise the result is left to another
    // workstation (AResult.HandedOver; nothing committed).
    bool UploadCompoundResult(TDBServerPassResult &AResult, const QString &ALockerName);
    // Finishes a compaction commit left on the store (under "Locker", taken
    // without waiting). False when one is on its way and this workstation
    // cannot finish it now.
    bool CheckServerCompoundCommit();

    // ---- a new shared database (unDBServerCreate.cpp; the caller holds
    // "Locker")
    // Whether the store holds a database other than this workstation's: a
    // data file or a transaction file that the data folder does not hold
    // byte for byte. A compaction commit left on the store is finished first.
    bool StoreHoldsOtherDataBase();
    // Puts this workstation's database on the store: its waiting
    // transactions first, then its data files as one commit (a workstation
    // that looks meanwhile finds no data files, never data files without
    // the transactions over them). False when the lock was lost or the
    // upload side stopped on the way.
    bool UploadNewDataBase(const QString &ALockerName);

    // ---- the store's clock (unDBServerStoreClock.cpp)
    // The store's own clock as this workstation knows it: the store's time
    // at the last measurement on a file it wrote, run on by the steady clock
    // since (before the first measurement, or without a steady clock: its
    // clock plus the offset last measured). Times on the store (locks,
    // presence, "Changer") are set and judged by it, never a writer's clock
    // against a reader's: workstations whose clocks differ by minutes agree
    // on the age of a lock to a few seconds, and a setting of this
    // computer's clock moves none of them.
    TDateTime StoreNow() const;
    // Days the store's clock runs ahead of this workstation's (0 before the
    // first measurement).
    double StoreClockOffset() const { return FStoreOffset.load(); }
    bool StoreClockKnown() const { return FStoreClockKnown.load(); }
    // Writes a small file, reads the time the store gave it and deletes it;
    // the clock may take the difference (TDBServerClock::AdoptStoreOffset).
    // Store errors are raised.
    void MeasureStoreClock();
    // MeasureStoreClock when not measured yet, longer ago than
    // DBServerStoreClockMinutes, a minute ago while the clock is not
    // checked, or at once when this computer's clock was set since (its time
    // moved against the steady clock's by more than StoreClockStepSeconds,
    // either way); a failure is logged only.
    void MeasureStoreClockIfDue();
    // Whether GMTNow moved against the steady clock since the last
    // measurement: the computer's clock was set, or its correction changed.
    bool StoreClockStepped() const;
    static constexpr double StoreClockStepSeconds = 1.0;
    // One measurement: the store gave a file written between ABefore and
    // AAfter (this workstation's clock) the time AStoreTime. False when it
    // says nothing (no time, or a write that took too long).
    bool NoteStoreTime(TDateTime ABefore, TDateTime AAfter, TDateTime AStoreTime);
    // The name of this run's probe file.
    QString StoreClockProbeName() const;

    // ---- locks and presence (unDBServerLocks.cpp)
    // Other subsystems' entry: never raises (a store error answers false)
    // and answers false while the worker is not connected.
    bool LockServer(const QString &AName, int ASecondsToKill, bool AWait) override;
    bool PingLocker(const QString &AName) override;
    void UnlockServerAfterUploading(const QString &AName) override;
    bool RecentlySynchronized() override;
    // A download pass now: through the running synchronisation thread when
    // it serves this processor (SetDownloadNow), else on this thread.
    bool DownloadChangesNow(int ATimeoutMs) override;
    using TDownloadNow = std::function<bool(int ATimeoutMs)>;
    void SetDownloadNow(TDownloadNow AProc) { FDownloadNow = std::move(AProc); }
    // The thread's lock call: store errors are raised.
    bool LockServerEx(const QString &AName, int ASecondsToKill, bool AWait);
    // Renews the lock now; false when its file is gone or another's.
    bool PingLockerReal(const QString &AName);
    // Forgets the lock and deletes its file (unless the file is another's).
    void UnlockServerNow(const QString &AName);
    bool HoldsLock(const QString &AName) const;
    // The lock file of this workstation: the lock's name and the machine
    // identifier; its one line: machine identifier, ".", user, ".", the
    // token of this process.
    QString LockerFileName(const QString &AName) const;
    const QByteArray &LockerContent() const { return FLockerContent; }
    // Renews this user's presence file and reads who is on line.
    void InformUserOnline();
    TIDs OnlineUsers() const;

    // ---- backups, logs, leftovers and versions (unDBServerServices.cpp)
    // A request of the store: true with the days asked (5 when the file says
    // nothing) and the request's time; false when there is none, or it asks
    // for 0 days or fewer, or cannot be read (it waits for the next check).
    bool WantBackups(int &ADays, TDateTime &ARequestDateTime);
    bool WantLogs(int &ADays, TDateTime &ARequestDateTime);
    void UploadBackups(int ADays);
    // ALogsPath: the logs folder; ACurrentLog: the run's log file.
    void UploadLogs(int ADays, const QString &ALogsPath, const QString &ACurrentLog);
    // Deletes a compaction's leftovers in the data folder.
    void DeleteLocalCompoundFiles();
    // Deletes on the store what writes cut short left there (".uploading",
    // probe files, the folder store's temporary files) older than
    // DBServerLeftoverMinutes by the store's clock; the holder of "Locker"
    // calls it. Store errors are raised.
    QStringList DeleteStoreLeftovers();
    // The newest installer on the store that is newer than this program.
    bool CheckCustomNewVersion(QString &AFileName, QString &AVersion);
    // The newer of the maker's general version (AGeneral: AFileName is its
    // download address) and the store's installer.
    bool FindNewVersion(QString &AFileName, bool &AGeneral, QString &AVersion);
    // The maker's version service: true with a download address and a
    // version text. Installed by the shell; none: no general version.
    using TGeneralNewVersionCheck = std::function<bool(QString &AAddress, QString &AVersion)>;
    static void SetGeneralNewVersionCheck(TGeneralNewVersionCheck ACheck);

    // The pass's own parts, for descendants and tests.
    bool LocalFilesExist(const QStringList &AExtensions) const;

protected:
    void WorkerMade(TServerWorker *AWorker) override;
    virtual void DoCheckDataFile();
    virtual void DoDownload(const QString &ATitle, int APosition, int AMax);
    virtual void DoOperationFinished();
    virtual void DoUpload(const QString &ATitle, int APosition, int AMax);
    virtual void DoTransfer(bool AUpload, qint64 ADone, qint64 ASize);

private:
    struct TLocker {
        TDateTime LastActivity = 0; // corrected GMT
        int SecondsToKill = 0;
    };

    // Runs AStep with the worker under the mutex; on the thread that
    // uploads aside, with the second connection.
    template <typename F> auto WithWorker(F &&AStep)
    {
        if (TServerWorker *aside = AsideWorkerHere())
            return AStep(aside);
        QMutexLocker lock(&FWorkerMutex);
        return AStep(Worker());
    }
    // The second connection when the calling thread uploads aside.
    TServerWorker *AsideWorkerHere() const;
    // UploadNewLocalTransactions under FUploadMutex.
    bool UploadWaitingTransactions(const QString &ALockerName, TDBServerPassResult *AResult);
    // The store's data files as one look saw them, and what was fetched of
    // them beside the local files; moved into place only once the look
    // proves to be of one moment of the store.
    struct TDataFilesLook {
        struct TFetched {
            QString ServerFileName;
            QString LocalFileName;
            QString Staged;
            TDateTime Version = 0;
        };
        QHash<QString, TDateTime> Times; // every listed data file, as listed or asked
        QList<TFetched> Fetched;
        QStringList LocalLeft; // local data files no table claims on the store
        bool Listed = false;   // the store listed a data file
        bool Unfetched = false; // a changed data file could not be fetched
    };
    // Downloads a file of the store's root to a local file: false when it
    // could not be fetched (and is skipped, TDBServerSkippedFiles), is not
    // to be tried yet, or is gone from the store (AGone set, may be
    // nullptr). A failure of the connection itself is raised.
    bool FetchStoreFile(const QString &AName, const QString &ALocalFileName,
                        bool *AGone = nullptr);
    // The transfers (unDBServerTransfers.cpp). The worker's hooks: whether
    // its transfer stops (a fetch when the download side stops, anything
    // else when the upload side does, or to renew a lock kept), and its
    // progress.
    void InstallTransferHooks(TServerWorker *AWorker);
    bool TransferStops(bool AUpload, bool AGoesOn);
    // While it lives, nothing this thread asks of the store is stopped: the
    // few small requests that put the store in order after a stop (this
    // workstation's lock file taken away) run to their end, within their
    // own deadlines.
    class TUnstoppedHere
    {
    public:
        TUnstoppedHere();
        ~TUnstoppedHere();
        TUnstoppedHere(const TUnstoppedHere &) = delete;
        TUnstoppedHere &operator=(const TUnstoppedHere &) = delete;
    };
    void TransferMoved(const QString &AFileName, bool AUpload, qint64 ADone, qint64 ASize);
    // A transfer of a file begins, and ends: whole, or broken off by the
    // connection (AFailure).
    void TransferBegins(const QString &AFileName, bool AUpload);
    void TransferEnds(const QString &AFileName, bool AFailure);
    // Runs ATransfer under the lock ALockerName (none: as it is): stopped
    // when it ran DBServerLockRenewSeconds, the lock renewed on a new
    // connection and the transfer begun again, going on from where it
    // stopped. False when the lock was lost meanwhile.
    bool TransferUnderLock(const QString &ALockerName, const std::function<void()> &ATransfer);
    // A new connection after the last one was cut.
    void Reconnect();
    // Lists the store's root; a listing that failed is raised.
    void ListStore(const QString &AMask, QStringList &ANames, QList<TDateTime> *ATimes = nullptr);
    void LookAtDataFiles(TDataFilesLook &ALook, bool &AStopped);
    bool DataFilesLookHolds(const TDataFilesLook &ALook);
    // Moves the fetched data files into place; their store names and
    // versions, for SetDataFileVersions.
    QList<QPair<QString, TDateTime>> ApplyDataFilesLook(const TDataFilesLook &ALook);
    void SetDataFileVersions(const QList<QPair<QString, TDateTime>> &AVersions);
    static void DropDataFilesLook(const TDataFilesLook &ALook);
    // Uploads a compaction's data file under its staged name, in a later
    // second of the store than the data file it replaces.
    void UploadCompoundDataFile(const QString &ALocalFileName, const QString &AStagedName);
    // The record of the transactions recent compactions merged.
    QStringList MergedOnServer();
    // A transaction on the store that the compaction of AMerged (the store's
    // names) did not merge and that is named before one it merged; files
    // the passes could not fetch aside (the compaction never saw them).
    bool LateTransactionOnStore(const QStringList &AMerged);
    void RecordMergedOnServer(const QStringList &ANames);
    void DeleteLocalTransactions(const QStringList &ALocalNames, const QSet<QString> &AOnServer,
                                 const QSet<QString> &AMerged, TDBServerPassResult &AResult);
    bool UploadOneTransaction(const QString &AUploadName, TDBServerPassResult *AResult);
    void UploadLegacyFiles(const QString &ALockerName, bool &AStopped);
    // Renews the store's "Changer"; this pass then trusts no time of it.
    void TouchChanger();
    TDateTime ReadChanger();
    bool LockPingFails(const QString &ALockerName);
    QStringList LocalFiles(const QString &AExtension) const;
    void CarryOutServerCommit(const TDBServerCommit &ACommit);
    void ServerCommitDone(const QString &ALockerName);
    QString WantRequest(const QString &AFileName, int &ADays, TDateTime &ARequestDateTime,
                        bool &AWanted);
    void UploadFolderFiles(const QString &AStatus, const QString &AFolderPrefix,
                           const QStringList &AFiles, int ADays, const QString &ACurrentLog);
    void ReleaseLocksAfterUploading();

    // The steps of a lock (unDBServerLocks.cpp).
    enum TLockerOwner { loMine, loMineEarlierRun, loOther };
    struct TLockerFile {
        QString Name;
        TDateTime Time = 0; // corrected GMT, 0 when unknown
        TLockerOwner Owner = loOther;
    };
    QStringList GetExistingLockers(const QString &AName);
    bool GetFirstLocker(const QString &AName, TLockerFile &AFile);
    bool IsLockerExclusive(const QString &AName);
    bool WaitForLockers(const QString &AName, int ASecondsToKill, bool AWait);
    void RandomPause();
    TLockerOwner LockerOwner(const QString &AFileName);
    bool BothSidesStopped();

    IDBServerDataBase *FDataBase;
    TDBServerClock FClock;
    int FCompoundLockSeconds = DBServerCompoundLockSeconds;
    QRecursiveMutex FWorkerMutex;
    TDownloadNow FDownloadNow;
    std::atomic<bool> FConnected{false};
    std::atomic<double> FLastSynchronizeDateTime{0};
    std::atomic<double> FStoreOffset{0};
    std::atomic<bool> FStoreClockKnown{false};
    // A measurement was answered (the store's time may have said nothing).
    std::atomic<bool> FStoreClockAnswered{false};
    std::atomic<bool> FRenamed{false};
    QSet<QString> FUncheckedLogged; // transactions held back, logged once
    std::atomic<double> FStoreClockMeasured{0}; // this workstation's clock
    std::atomic<qint64> FStoreClockTriedSteady{0}; // the steady clock then
    std::atomic<bool> FStoreClockFailed{false};     // the last measurement failed
    // The store's time at the last measurement, GMTNow and the steady clock
    // then (Steady set).
    struct TStoreClockMark {
        TDateTime Store = 0;
        TDateTime Local = 0;
        qint64 Steady = 0;
        bool Set = false;
    };
    mutable QMutex FStoreClockMutex;
    TStoreClockMark FStoreClockMark;
    TStoreClockMark StoreClockMark() const;
    void NoteStoreClockTried(bool AFailed);
    // Seconds since the store's clock was last measured (or tried), on the
    // steady clock where there is one.
    double SecondsSinceStoreClockTried() const;
    // A moment in seconds on the steady clock (GMTNow without one), for
    // spans of this run.
    double SpanSeconds() const;
    TDateTime FLastChangerDateTime = 0;
    TDateTime FSeenChangerDateTime = 0; // what this pass has seen everything up to
    // This workstation's touches of "Changer" (whichever thread made them),
    // and their count when FLastChangerDateTime was read: a time is trusted
    // only while no touch of ours came after its reading.
    std::atomic<int> FChangerTouches{0};
    int FLastChangerTouches = 0;
    // One upload of the new local transactions at a time; the second
    // connection, made with each worker and used by one thread at a time.
    QMutex FUploadMutex;
    mutable QMutex FAsideMutex;
    std::unique_ptr<TServerWorker> FAsideWorker;
    bool FAsideConnected = false;
    int FChangerSkipCounter = 0;
    // The store's data files as the last look put in place saw them.
    QHash<QString, TDateTime> FDataFileTimes;
    // The files passes went on without (on the thread that runs them).
    TDBServerSkippedFiles FSkippedFiles;
    TID FUser;
    bool FGodMode = false;
    QString FStationToken; // this computer and data folder
    QString FProcessToken; // this run
    QByteArray FLockerContent;
    mutable QRecursiveMutex FStateMutex; // the locks, the presence list, the folder times
    // The data folder's time when it last had none of the extensions asked.
    mutable QHash<QString, qint64> FCleanFolderTimes;
    QHash<QString, TLocker> FLockers;
    QStringList FLockerOrder; // the order the locks were taken in
    QStringList FLockersToUnlockAfterUploading;
    TIDs FOnlineUsers;
    bool FNameClashShown = false;

    TSimpleEvent FOnCheckDataFile;
    TOperationEvent FOnDownload;
    TSimpleEvent FOnOperationFinished;
    TOperationEvent FOnUpload;
    TWaitUnlockedEvent FOnWaitUnlocked;
    TClashEvent FOnNameClash;
    TTransferEvent FOnTransfer;

    // The transfers: fetches under way (their stop is the download side's),
    // the lock a transfer keeps and since when, whether the last stop was
    // to renew it, the transfer under way or that broke off last, when
    // progress was last told.
    std::atomic<int> FFetching{0};
    QString FLockKept;
    QThread *FLockKeptThread = nullptr; // the thread whose transfer keeps it
    QElapsedTimer FLockKeptSince;
    bool FStoppedForLock = false;
    mutable QMutex FTransferMutex;
    TDBServerBrokenTransfer FTransfer;
    bool FTransferBroken = false; // its last try broke off
    qint64 FBeganBefore = -1;     // where the try before began, when it broke off
    QElapsedTimer FTransferTold;
    // The lock the pass under way keeps (its transfers renew it).
    QString FPassLocker;
};

// The lock of the compaction.
inline QString DBServerCompoundLockName()
{
    return QStringLiteral("Locker");
}
