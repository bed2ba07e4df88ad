#pragma once
// The background thread that keeps an open shared database in step with its
// store (unDBServerThread.cpp). Each cycle connects when needed, uploads a
// transaction written since the last cycle at once, otherwise runs a full
// pass and has the main thread apply what came; it compacts the store under
// "Locker" when too many transactions gathered or the user asked, and serves
// the checks the main window's timers ask for. Between cycles it waits the
// account's interval, only 10 s while changes keep arriving, and wakes
// within 55 ms when a transaction is written. A watch beside the cycles
// sends this workstation's transactions over a second connection when a
// cycle is long at work (a download on a slow line), and names in the
// status those that waited too long for the store.
//
//   auto thread = std::make_unique<TDBServerThread>(database, settings);
//   thread->SetOnStatus([](const QString &AText) { … });   // main thread
//   thread->start();
//   …
//   thread->SetForceUpload();          // the session ends: only uploads
//   thread->Stop();                    // waits, serving the main-thread calls
#include "sync/unDBServerProcessor.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TIniFile;

enum TDBServerThreadCheck : int {
    dbstcnNewConnectionParams = 1 << 0,
    dbstcnAppNewVersion = 1 << 1,
    dbstcnWantBackups = 1 << 2,
    dbstcnWantLogs = 1 << 3,
    dbstcnInformUserOnline = 1 << 4,
};

// The interval between passes: "ClientConnectionServerSyncInterval" of
// [Settings] in seconds (12 when missing), kept within 5 to 60, in ms.
int DBServerSyncIntervalMSecs(TIniFile &AIniFile);
int DBServerSyncIntervalMSecs(int ASeconds);
// Local transactions at which the store is compacted: 5,000 on the
// customer's own store, 12,000 on any other.
int DBServerCompoundThreshold(bool AClientStore);
// Seconds the end of a session waits for the last uploads, counting down.
constexpr int DBServerCloseWaitSeconds = 30;
// Failed attempts after which a compaction asked for is given up (asked for
// again by the user or the threshold later).
constexpr int DBServerCompoundAttempts = 3;
// Whether local transactions wait for upload at the end of a session: more
// than one ".upload" file, or one of a table's transaction ("{}" in its name
// marks a transaction of no table).
bool DBServerUploadsPending(const QString &ADataPath);

struct TDBServerThreadSettings {
    int IntervalMSecs = 12000;
    int CompoundThreshold = 12000;
    QString LogsPath;       // the logs uploaded on request
    QString CurrentLogFile; // this run's log
    // Asked on the main thread: whether the database lets the program look
    // for new versions. None: never.
    std::function<bool()> CheckNewVersionAllowed;
    // Called once on the main thread when another workstation turned out to
    // have this one's machine identifier.
    std::function<void(const QString &AFileName)> OnNameClash;
    // A cycle at work this long while this workstation's transactions wait:
    // they go up over a second connection (TDBServerProcessor::
    // UploadNewLocalTransactionsAside).
    int AsideAfterMSecs = 2000;
    // Transactions that waited this long for the store are named in the
    // status until they go (DBServerUnsentText).
    int UnsentNoticeSeconds = 20;
};

class TDBServerThread : public QThread
{
public:
    using TStatusEvent = std::function<void(const QString &AText)>;

    // The processor is made here; ADataBase lives longer than the thread.
    TDBServerThread(IDBServerDataBase *ADataBase, TDBServerThreadSettings ASettings,
                    std::unique_ptr<TDBServerProcessor> AProcessor = {});
    ~TDBServerThread() override;

    TDBServerProcessor *Processor() const { return FProcessor.get(); }
    const TDBServerThreadSettings &Settings() const { return FSettings; }

    // Fired on the main thread with each new status text.
    void SetOnStatus(TStatusEvent AEvent);
    QString Status() const;
    // What became of the last compaction, as the status told it (empty:
    // nothing told yet).
    QString CompoundNote() const;

    // Members of TDBServerThreadCheck; the thread removes each it serves.
    void AddChecks(int AChecks) { FChecksNeeded.fetch_or(AChecks); }
    int ChecksNeeded() const { return FChecksNeeded.load(); }
    // The session ends: no more downloads, cycles follow each other without
    // waiting, and the thread ends once disconnected.
    void SetForceUpload() { FForceUpload.store(true); }
    bool ForceUpload() const { return FForceUpload.load(); }
    bool CompoundResultUploading() const { return FCompoundResultUploading.load(); }
    // The end of a session (main thread only): only uploads from now on;
    // waits while this workstation's transactions or a compaction's result
    // wait for the store, at most ASeconds, telling APing the seconds left
    // every step (false from it: wait no more). True when nothing is left;
    // what is left stays for the next start.
    bool FinishUploads(int ASeconds, const std::function<bool(int ASecondsLeft)> &APing = {});
    // Asks the thread to end and waits for it, running the work it hands to
    // the main thread meanwhile (main thread only). A compaction's result
    // still going up is given AGraceMSecs, then cut off (the next holder of
    // the lock finishes a commit begun; what was not committed is invisible).
    void Stop(int AGraceMSecs = 10000);
    // Asks for a full download pass begun after this call and waits (main
    // thread only, running the work the thread hands it) until its changes
    // are in the tables; false when it failed, the thread stopped or
    // ATimeoutMs ran out. The processor's DownloadChangesNow.
    bool DownloadNow(int ATimeoutMs);
    bool Terminated() const { return FTerminated.load(); }
    // The loop's passes so far: begun, ended (with what they brought in
    // the tables, or failed), and skipped by "Changer" among those ended.
    struct TPassCounts {
        int Begun = 0;
        int Ended = 0;
        int Skipped = 0;
    };
    TPassCounts PassCounts() const
    {
        return {FPassesBegun.load(), FPassesEnded.load(), FPassesSkipped.load()};
    }

    // Seconds the connection has been up; 0 while disconnected.
    int StableConnectionSeconds() const;
    // Sets the database's account name from the worker's connection.
    void UpdateDataBaseServerName();

    // The parts of a cycle, for tests.
    // The wait after a cycle in ms: the interval, at most 10 s while passes
    // kept bringing changes in the last two minutes.
    int NextWaitMSecs() const;
    // Waits up to AMSecs in steps of 55 ms; ends early when the thread is
    // terminated, the session ends, or a transaction or a compaction is
    // asked for.
    void WaitInterval(int AMSecs);
    // Whether the cycle compacts now (ATransactions: local ".ts" files).
    bool CompoundDue(int ATransactions) const;
    void NoteReceivedChanges();
    void NoteConnected();
    // One cycle of the loop.
    void RunCycle(int &ATransactionsCount);
    void CompoundDataBase();
    void DoChecks();
    // One look of the watch beside the cycles (every 200 ms while the
    // thread runs): this workstation's transactions go aside when the cycle
    // has been at work AsideAfterMSecs, and the status names them when they
    // waited UnsentNoticeSeconds.
    void AsideStep();

protected:
    void run() override;

private:
    void SetStatus(const QString &AText);
    // What became of a compaction: the status says it, and between passes
    // for AMinutes.
    void NoteCompound(const QString &AText, int AMinutes);
    // The text the status shows before any other while it is not empty.
    void SetNotice(const QString &AText);
    // The status the cycle asked for (the notice may stand over it).
    QString WantedStatus() const;
    // A failure of the store, for the notice of what waits.
    void NoteFailure(const QString &AText);
    void RunAside();
    void StartAside();
    void StopAside();
    bool ConnectProcessor();
    void ReloadDataBase(bool AClear, const QStringList &ANames);

    IDBServerDataBase *FDataBase;
    TDBServerThreadSettings FSettings;
    std::unique_ptr<TDBServerProcessor> FProcessor;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStopHard{false}; // not even a compaction's result goes on
    int FCompoundFailures = 0;          // failed attempts of the compaction asked for
    std::atomic<bool> FForceUpload{false};
    std::atomic<bool> FCompoundResultUploading{false};
    std::atomic<bool> FProcessorSynchronizing{false};
    std::atomic<int> FChecksNeeded{0};
    // Download passes asked for (DownloadNow), the last one served, the last
    // one that failed.
    std::atomic<int> FDownloadsAsked{0};
    std::atomic<int> FDownloadsServed{0};
    std::atomic<int> FDownloadsFailed{0};
    std::atomic<int> FPassesBegun{0};
    std::atomic<int> FPassesEnded{0};
    std::atomic<int> FPassesSkipped{0};
    std::atomic<double> FLastConnectDateTime{0};
    TDateTime FLastCompoundDateTime = 0;
    TDateTime FLastReceivedChangesDateTime = 0;
    int FReceivedChangesCount = 0;
    // A reload found a file gone (merged by a compaction meanwhile): the
    // tables are loaded anew after the next full pass.
    bool FReloadClearAfterFullPass = false;
    QString FCompoundNote;
    TDateTime FCompoundNoteUntil = 0;
    QString FLastBackupsRequest;
    QString FLastLogsRequest;
    mutable QMutex FStatusMutex;
    QString FStatus;       // shown
    QString FWantedStatus; // asked for by the cycle
    QString FNotice;       // stands over it
    QString FLastFailure;
    std::shared_ptr<TStatusEvent> FOnStatus;
    // The watch beside the cycles: when the cycle began its work (BootMSecs;
    // 0 while it waits), and the watch's own state (its thread only).
    std::atomic<qint64> FCycleBusySince{0};
    std::thread FAside;
    std::mutex FAsideLock;
    std::condition_variable FAsideWake;
    bool FAsideStop = false; // under FAsideLock
    qint64 FAsideRetryAt = 0;
    qint64 FUnsentSince = 0;
};

// The status naming this workstation's transactions that cannot go to the
// store (ACount of them; AReason the last failure, may be empty); empty for
// none.
QString DBServerUnsentText(int ACount, const QString &AReason);
// The transactions waiting for the store at the end of a session (or for
// the notice): ".upload" files, less a lone one of no table ("{}").
int DBServerUploadsWaiting(const QString &ADataPath);

// The synchronisation's status texts.
QString DBServerStatusConnecting();
QString DBServerStatusCannotConnect();
// The end of a session's countdown while the last uploads go.
QString DBServerClosingText(int ASecondsLeft);
