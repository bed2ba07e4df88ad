/*
 * Keeps a local database in step with a server store from a background thread. run() repeats
 * cycles: connect, upload or do a full exchange of files, reload the tables, compact if due,
 * answer checks, then wait. A second plain thread watches how long a cycle has been busy and sends
 * waiting uploads over its own connection when the cycle takes too long. Other threads steer the
 * loop through atomic flags and counters, and status text travels back by calls posted to the main
 * thread. A caller that waits for the thread must keep running those pending calls, or both sides
 * wait for each other.
 */
#include "sync/unDBServerThread.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "sync/unDBServerDataBase.h"
#include "sync/unDBServerServices.h"
#include "sync/unMainThreadCalls.h"
#include "sync/workers/unETPServerWorker.h"
#include "sync/workers/unFTPServerWorker.h"
#include "sync/workers/unHTTPServerWorker.h"
#include "sync/workers/unYandexDiskServerWorker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace
{

constexpr TLocalizedString sThreadConnecting{u"Connecting to the server...",
                                             u"Подключение к серверу..."};
constexpr TLocalizedString sThreadCannotConnect{
    u"Cannot connect to the server! Check your internet connection.",
    u"Невозможно соединиться с сервером! Проверьте подключение к сети."};
constexpr TLocalizedString sThreadNewData{u"New data received...", u"Получены новые данные..."};
constexpr TLocalizedString sThreadCompound{u"Transactions compound...",
                                           u"Компоновка транзакций..."};
constexpr TLocalizedString sThreadUploadingCompound{u"Uploading compound result...",
                                                    u"Отправка результата компоновки..."};
constexpr TLocalizedString sThreadUploadingCompoundOf{
    u"Uploading compound result %1 from %2...", u"Отправка результата компоновки %1 из %2..."};
constexpr TLocalizedString sThreadCompoundDone{u"Transactions compounded.",
                                               u"Компоновка транзакций выполнена."};
constexpr TLocalizedString sThreadCompoundHandedOver{
    u"Transactions compound left to another workstation: the result cannot be sent over this "
    u"connection.",
    u"Компоновка транзакций оставлена другому рабочему месту: результат не удаётся отправить "
    u"по этой связи."};
constexpr TLocalizedString sThreadUploadingTitle{u"Uploading %1...", u"Отправка %1..."};
constexpr TLocalizedString sThreadUploadingChanges{u"Uploading changes...",
                                                   u"Отправка изменений..."};
constexpr TLocalizedString sThreadUploadingChangesOf{u"Uploading changes %1 from %2...",
                                                     u"Отправка изменений %1 из %2..."};
constexpr TLocalizedString sThreadWaitingUnlocked{u"Waiting server unlocked",
                                                  u"Ожидание разблокировки сервера"};
constexpr TLocalizedString sThreadWaitingUnlockedSeconds{
    u"Waiting server unlocked (%1)...", u"Ожидание разблокировки сервера (%1)..."};
constexpr TLocalizedString sThreadBackups{u"Backups processing...",
                                          u"Обработка резервных копий..."};
constexpr TLocalizedString sThreadLogs{u"Logs processing...", u"Обработка журналов..."};
// The change(s) first: a narrow status bar cuts the text at its end.
constexpr TLocalizedString sThreadUnsentOne{
    u"A change cannot be sent to the server: it is kept on this computer, and synchronisation "
    u"sends it later.",
    u"Изменение не удаётся отправить на сервер: оно сохранено на этом компьютере, синхронизация "
    u"отправит его позже."};
constexpr TLocalizedString sThreadUnsentMore{
    u"%1 cannot be sent to the server: they are kept on this computer, and synchronisation "
    u"sends them later.",
    u"%1 не удаётся отправить на сервер: они сохранены на этом компьютере, синхронизация "
    u"отправит их позже."};
constexpr TLocalizedNoun sThreadChanges{u"change", u"changes", u"изменение", u"изменения",
                                        u"изменений"};
constexpr TLocalizedString sThreadClosing{
    u"Uploading changes... %1 s left.\nWhat is not sent goes at the next start.",
    u"Отправка изменений... Осталось %1 с.\nНеотправленное уйдёт при следующем запуске."};

// WaitInterval sleeps in steps of this length, so a stop, a forced upload or a requested download
// is noticed within about 55 ms instead of after the whole interval.
constexpr int ThreadWaitStepMSecs = 55;
// The watch beside the cycles looks this often; a second connection that
// failed is tried again after ThreadAsideRetryMSecs.
constexpr int ThreadAsideStepMSecs = 200;
constexpr int ThreadAsideRetryMSecs = 10000;
// Upper limit of the wait between cycles while others are actively changing data. NextWaitMSecs
// applies it when changes came in more than once and the last came less than
// ThreadChangesRecentSeconds ago.
constexpr int ThreadChangesWaitMSecs = 10000;
constexpr double ThreadChangesRecentSeconds = 120;
// A compaction started by the transaction count needs a connection that has held this long. One
// that was asked for skips this test.
constexpr int ThreadStableMinutes = 20;
// Shortest gap between two compactions started by the count. A compaction left to another
// workstation also keeps its note in the status for this long.
constexpr int ThreadCompoundAgainMinutes = 40;
// How long the status tells of a compaction done.
constexpr int ThreadCompoundDoneNoteMinutes = 2;

QString ThreadAfterLastSlash(const QString &AText)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text: "a/b" gives "b", "b"
    // gives "b", and a text ending in a slash gives an empty string.
    return AText.mid(AText.lastIndexOf(u'/') + 1);
}

} // namespace

QString DBServerStatusConnecting()
{
    return LoadLocalizedString(sThreadConnecting);
}

QString DBServerStatusCannotConnect()
{
    return LoadLocalizedString(sThreadCannotConnect);
}

QString DBServerClosingText(int ASecondsLeft)
{
    return FormatLocalizedString(sThreadClosing, {QString::number(ASecondsLeft)});
}

int DBServerSyncIntervalMSecs(int ASeconds)
{
    // Seconds outside 5 to 60 are pulled to the nearer bound before they become milliseconds: 3
    // gives 5000, 12 gives 12000, 90 gives 60000.
    return std::clamp(ASeconds, 5, 60) * 1000;
}

int DBServerSyncIntervalMSecs(TIniFile &AIniFile)
{
    return DBServerSyncIntervalMSecs(AIniFile.ReadInteger(
        QStringLiteral("Settings"), QStringLiteral("ClientConnectionServerSyncInterval"), 12));
}

int DBServerCompoundThreshold(bool AClientStore)
{
    return AClientStore ? 5000 : 12000;
}

int DBServerUploadsWaiting(const QString &ADataPath)
{
    const QStringList uploads =
        QDir(ADataPath).entryList({QStringLiteral("*.upload")}, QDir::Files);
    // A single file with "{}" in its name counts as nothing waiting. The exception holds only when
    // it is alone: beside one other upload both are counted, and the result is 2.
    return uploads.size() == 1 && uploads.first().contains(QStringLiteral("{}"))
               ? 0
               : int(uploads.size());
}

bool DBServerUploadsPending(const QString &ADataPath)
{
    return DBServerUploadsWaiting(ADataPath) > 0;
}

QString DBServerUnsentText(int ACount, const QString &AReason)
{
    // Nothing unsent gives an empty text, which SetNotice takes as no notice at all.
    if (ACount <= 0)
        return {};
    QString text = ACount == 1 ? LoadLocalizedString(sThreadUnsentOne)
                               : FormatLocalizedString(sThreadUnsentMore,
                                                       {PluralCountText(ACount, sThreadChanges)});
    // The reason after ours, in brackets, on the same line.
    const QString reason = AReason.simplified();
    // chopped(1) removes the closing full stop so that the reason fits before it: "...later."
    // becomes "...later (timeout).". Both unsent texts must therefore end in exactly one such
    // character in each language.
    if (!reason.isEmpty())
        text = text.chopped(1) + QStringLiteral(" (") + reason + QStringLiteral(").");
    return text;
}

// Takes the given processor, or makes one over the same database when none is given, and wires its
// events to this object. The handlers capture this, and most of them run in the middle of a
// transfer, so they only read atomics and set the status.
TDBServerThread::TDBServerThread(IDBServerDataBase *ADataBase, TDBServerThreadSettings ASettings,
                                 std::unique_ptr<TDBServerProcessor> AProcessor)
    : FDataBase(ADataBase), FSettings(std::move(ASettings)),
      FProcessor(AProcessor ? std::move(AProcessor)
                            : std::make_unique<TDBServerProcessor>(ADataBase))
{
    TDBServerProcessor *processor = FProcessor.get();
    processor->SetOnDisconnected([this](TServerProcessor *) {
        FProcessor->SetConnected(false);
        // Zero means no connection for StableConnectionSeconds, so the time needed before a
        // compaction by count starts from nothing after each break.
        FLastConnectDateTime.store(0);
    });
    // A forced upload also stops downloads: at the end of the session only what has to go out
    // still matters.
    processor->SetOnGetDownloadTerminated([this](TServerProcessor *, bool &ATerminated) {
        ATerminated = FTerminated.load() || FForceUpload.load();
    });
    // A stop ends an ordinary upload at once, but lets the upload of a compaction result go on
    // until Stop's grace is used up and FStopHard is set. Without that exception, closing the
    // program would throw away a long compaction near its end.
    processor->SetOnGetUploadTerminated([this](TServerProcessor *, bool &ATerminated) {
        ATerminated =
            FTerminated.load() && (!FCompoundResultUploading.load() || FStopHard.load());
    });
    // Moves the dots one step for each event: "..." to "." to ".." and back to "...". It reads the
    // wanted status and not the shown one, because a notice may cover the dots, and they would
    // then never advance.
    processor->SetOnCheckDataFile([this] {
        const QString status = WantedStatus();
        if (status == QLatin1String("..."))
            SetStatus(QStringLiteral("."));
        else if (status == QLatin1String("."))
            SetStatus(QStringLiteral(".."));
        else
            SetStatus(QStringLiteral("..."));
    });
    processor->SetOnDownload([this](const QString &ATitle, int APosition, int AMax) {
        if (FProcessorSynchronizing.load())
            SetStatus(DBServerDownloadText(ATitle, APosition, AMax));
    });
    processor->SetOnOperationFinished([this] {
        if (FProcessorSynchronizing.load())
            SetStatus(QStringLiteral("..."));
        else if (FCompoundResultUploading.load())
            SetStatus(LoadLocalizedString(sThreadUploadingCompound));
    });
    // APosition counts from zero, so position 0 of 3 is shown as 1 from 3. Which text is used
    // depends on the flag that is set: a synchronisation goes first, a compaction result second,
    // and with neither the status stays as it is.
    processor->SetOnUpload([this](const QString &ATitle, int APosition, int AMax) {
        if (FProcessorSynchronizing.load()) {
            if (!ATitle.isEmpty())
                SetStatus(FormatLocalizedString(sThreadUploadingTitle, {ATitle}));
            else if (AMax < 2)
                SetStatus(LoadLocalizedString(sThreadUploadingChanges));
            else
                SetStatus(FormatLocalizedString(
                    sThreadUploadingChangesOf,
                    {IntToGroupedStr(APosition + 1), IntToGroupedStr(AMax)}));
        } else if (FCompoundResultUploading.load()) {
            if (AMax > 1)
                SetStatus(FormatLocalizedString(
                    sThreadUploadingCompoundOf,
                    {IntToGroupedStr(APosition + 1), IntToGroupedStr(AMax)}));
            else
                SetStatus(LoadLocalizedString(sThreadUploadingCompound));
        }
    });
    // A large file's transfer shows its bytes against its size.
    processor->SetOnTransfer([this](bool AUpload, qint64 ADone, qint64 ASize) {
        const bool compound = FCompoundResultUploading.load();
        if (FProcessorSynchronizing.load() || compound)
            SetStatus(DBServerTransferText(AUpload, compound && AUpload, ADone, ASize));
    });
    processor->SetOnWaitUnlocked([this](const QString &ALockerName, int ASeconds) {
        if (!FProcessorSynchronizing.load() || ALockerName != DBServerCompoundLockName())
            return;
        // Counts down the time the compaction lock may still be held. From 117 up only dots
        // appear. From 116 down to 100 the dots grow as the seconds fall: 115 shows none, 114 one,
        // 113 two, 112 three. Below 100 the number itself is shown.
        const int left = FProcessor->CompoundLockSeconds() - ASeconds;
        if (left >= 117)
            SetStatus(QStringLiteral("..."));
        else if (left >= 100)
            SetStatus(LoadLocalizedString(sThreadWaitingUnlocked) +
                      QString(3 - left % 4, u'.'));
        else
            SetStatus(FormatLocalizedString(sThreadWaitingUnlockedSeconds,
                                            {QString::number(left)}));
    });
    processor->SetDownloadNow([this](int ATimeoutMs) { return DownloadNow(ATimeoutMs); });
    processor->SetOnNameClash([this](const QString &AFileName) {
        // The posted call carries its own copy of the handler and the name, not this, so it does
        // not depend on the thread object when the main thread gets to it.
        if (FSettings.OnNameClash)
            PostToMainThread([report = FSettings.OnNameClash, AFileName] { report(AFileName); });
    });
}

// The watch is stopped even when the thread does not run, since destroying a joinable std::thread
// ends the program. The download hook is cleared because it captures this object.
TDBServerThread::~TDBServerThread()
{
    if (isRunning())
        Stop();
    StopAside();
    FProcessor->SetDownloadNow({});
}

// Asks the running thread for a full pass and waits for it. Each call takes a ticket from
// FDownloadsAsked. RunCycle answers by raising FDownloadsServed to the highest ticket it saw, so a
// single pass can serve several requests. Returns true only if that pass and its reload went
// through.
bool TDBServerThread::DownloadNow(int ATimeoutMs)
{
    if (!isRunning() || FTerminated.load() || FForceUpload.load())
        return false;
    LogInfo(QStringLiteral("ServerThread.DownloadNow"));
    // Raising the counter also ends WaitInterval, so the cycle that serves the request starts
    // without waiting out the interval.
    const int ticket = ++FDownloadsAsked;
    const QDeadlineTimer deadline(ATimeoutMs);
    while (FDownloadsServed.load() < ticket) {
        // Giving up does not withdraw the request: the ticket stays above FDownloadsServed, and a
        // later cycle still carries it out.
        if (deadline.hasExpired() || !isRunning()) {
            LogWarning(QStringLiteral("ServerThread.DownloadNow.NotServed"));
            return false;
        }
        // The pass's reload comes to this thread.
        RunPendingMainThreadCalls();
        QThread::msleep(10);
    }
    // With ticket 5, a failed pass leaves 5 in FDownloadsFailed, and 5 < 5 gives false. An earlier
    // failure with ticket 4 does not count against this one.
    return FDownloadsFailed.load() < ticket;
}

void TDBServerThread::SetOnStatus(TStatusEvent AEvent)
{
    QMutexLocker lock(&FStatusMutex);
    // The handler is shared, so a call already posted keeps its own hold on it while the handler
    // here is replaced or cleared.
    FOnStatus = AEvent ? std::make_shared<TStatusEvent>(std::move(AEvent)) : nullptr;
}

QString TDBServerThread::Status() const
{
    QMutexLocker lock(&FStatusMutex);
    return FStatus;
}

QString TDBServerThread::WantedStatus() const
{
    QMutexLocker lock(&FStatusMutex);
    return FWantedStatus;
}

// Remembers the wanted text, but shows the notice in its place while there is one. The handler is
// called only when the shown text really changes, and it is posted after the lock is released, so
// it may ask for Status() itself.
void TDBServerThread::SetStatus(const QString &AText)
{
    std::shared_ptr<TStatusEvent> event;
    QString shown;
    {
        QMutexLocker lock(&FStatusMutex);
        FWantedStatus = AText;
        shown = FNotice.isEmpty() ? AText : FNotice;
        if (FStatus == shown)
            return;
        FStatus = shown;
        event = FOnStatus;
    }
    if (event)
        PostToMainThread([event, shown] { (*event)(shown); });
}

// An empty text lifts the notice, and the status wanted last comes back. SetStatus takes the same
// mutex, so it is called only after the block has released it.
void TDBServerThread::SetNotice(const QString &AText)
{
    QString wanted;
    {
        QMutexLocker lock(&FStatusMutex);
        if (FNotice == AText)
            return;
        FNotice = AText;
        wanted = FWantedStatus;
    }
    SetStatus(wanted);
}

// Keeps the latest error text for the unsent notice, where AsideStep puts it in brackets. Both the
// cycle and the watch write it, hence the lock. A cycle that works while connected clears it.
void TDBServerThread::NoteFailure(const QString &AText)
{
    QMutexLocker lock(&FStatusMutex);
    FLastFailure = AText;
}

// Used at the end of a session: switches the thread to uploads only and waits until no upload
// files are left and no compaction result is on its way. Returns false if something is left
// because the time ran out, APing refused to go on or the thread ended first.
bool TDBServerThread::FinishUploads(int ASeconds, const std::function<bool(int)> &APing)
{
    SetForceUpload();
    constexpr int step = 100;
    const auto pending = [this] {
        return DBServerUploadsPending(FDataBase->DataPath()) || FCompoundResultUploading.load();
    };
    // Counted by the steps waited: the bound holds whatever the clock does.
    for (int waited = 0; isRunning() && pending(); waited += step) {
        // Rounds up to whole seconds, so 0 appears only when the time is really over. With 30
        // seconds, 100 ms waited still gives 30, 29100 ms gives 1, and 30000 ms gives 0 and ends
        // the wait.
        const int left = (ASeconds * 1000 - waited + 999) / 1000;
        if (left <= 0 || (APing && !APing(left))) {
            LogWarning(QStringLiteral("ServerThread.UploadsLeftForNextStart"));
            break;
        }
        RunPendingMainThreadCalls();
        FProcessor->Clock().Sleep(step);
    }
    RunPendingMainThreadCalls();
    return !pending();
}

// Clears the status handler, raises the stop flags and waits until the thread has ended.
// AGraceMSecs is no limit for this wait: it only sets when the upload of a compaction result loses
// its protection. With 5000 that happens after 250 waits of 20 ms.
void TDBServerThread::Stop(int AGraceMSecs)
{
    SetOnStatus({});
    FTerminated.store(true);
    requestInterruption();
    // The thread may wait for the main thread (a reload, a compaction).
    for (int waited = 0; !wait(20); waited += 20) {
        RunPendingMainThreadCalls();
        if (waited >= AGraceMSecs && !FStopHard.load()) {
            LogWarning(QStringLiteral("ServerThread.StopHard"));
            FStopHard.store(true);
        }
    }
    // Runs what the thread posted between the last round and its end.
    RunPendingMainThreadCalls();
}

// Dates are in days, so the difference is multiplied by the seconds of a day. The result is 0
// without a connection, which CompoundDue takes as not stable.
int TDBServerThread::StableConnectionSeconds() const
{
    const TDateTime connected = FLastConnectDateTime.load();
    if (connected == 0)
        return 0;
    return int((FProcessor->Clock().GMTNow() - connected) * SyncSecsPerDay);
}

// Derives the account name from the parameters of whichever worker is in use. The name is read
// under the worker lock, which is released before the database is called. With no worker, or one
// of another kind, the database keeps the name it has.
void TDBServerThread::UpdateDataBaseServerName()
{
    TServerWorker *worker = nullptr;
    {
        QMutexLocker lock(&FProcessor->WorkerMutex());
        worker = FProcessor->Worker();
        QString name;
        if (const auto *etp = dynamic_cast<const TETPServerWorker *>(worker))
            name = etp->ConnectionParams().Account;
        else if (const auto *ftp = dynamic_cast<const TFTPServerWorker *>(worker))
            name = ftp->ConnectionParams().Dir;
        else if (const auto *http = dynamic_cast<const THTTPServerWorker *>(worker))
            name = ThreadAfterLastSlash(http->ConnectionParams().PHPDir);
        else if (const auto *disk = dynamic_cast<const TYandexDiskServerWorker *>(worker))
            name = ThreadAfterLastSlash(disk->ConnectionParams().Path);
        else
            return;
        lock.unlock();
        FDataBase->SetAccountName(name);
    }
}

int TDBServerThread::NextWaitMSecs() const
{
    const TDateTime now = FProcessor->Clock().GMTNow();
    // The first changes received do not shorten the wait by themselves; it takes a second time. An
    // interval of 30000 then becomes 10000, while one of 5000 stays, since the limit can only
    // shorten it.
    if (FReceivedChangesCount > 1 &&
        (now - FLastReceivedChangesDateTime) * SyncSecsPerDay < ThreadChangesRecentSeconds)
        return std::min(FSettings.IntervalMSecs, ThreadChangesWaitMSecs);
    return FSettings.IntervalMSecs;
}

void TDBServerThread::NoteReceivedChanges()
{
    FLastReceivedChangesDateTime = FProcessor->Clock().GMTNow();
    ++FReceivedChangesCount;
}

void TDBServerThread::NoteConnected()
{
    FProcessor->SetConnected(true);
    FLastConnectDateTime.store(FProcessor->Clock().GMTNow());
}

// Sleeps between cycles in short steps and looks for work before each one. An interval of 12000 ms
// takes 219 steps of 55 ms unless something ends it sooner.
void TDBServerThread::WaitInterval(int AMSecs)
{
    // A transaction written since the last upload looked (its flag still
    // set) ends the wait at once.
    const TDBServerClock &clock = FProcessor->Clock();
    for (int waited = 0; waited < AMSecs; waited += ThreadWaitStepMSecs) {
        if (FTerminated.load() || FForceUpload.load() || FDataBase->TransactionsToUploadExists() ||
            FDownloadsAsked.load() > FDownloadsServed.load())
            return;
        if (FDataBase->ForceCompound()) {
            // The request for a compaction stays set while the store cannot be reached. Without
            // this pause the loop would try to connect again and again with no break.
            if (!FProcessor->Connected())
                clock.Sleep(2000);
            return;
        }
        clock.Sleep(ThreadWaitStepMSecs);
    }
}

// A compaction asked for is due at once. Otherwise three conditions must hold together: enough
// transactions, a stable connection and enough time since the last attempt. With the count reached
// and 25 minutes of connection, an attempt begun 30 minutes ago still blocks it, as 40 are needed.
bool TDBServerThread::CompoundDue(int ATransactions) const
{
    if (FDataBase->ForceCompound())
        return true;
    if (ATransactions < FSettings.CompoundThreshold)
        return false;
    if (StableConnectionSeconds() / 60 < ThreadStableMinutes)
        return false;
    return FLastCompoundDateTime == 0 ||
           (FProcessor->Clock().GMTNow() - FLastCompoundDateTime) * MinsPerDay >=
               ThreadCompoundAgainMinutes;
}

// Errors derived from std::exception do not leave this method: they are noted and logged, and the
// result is read from the processor afterwards. The worker lock belongs to the try block, so it is
// already free when the handler runs.
bool TDBServerThread::ConnectProcessor()
{
    SetStatus(LoadLocalizedString(sThreadConnecting));
    try {
        QMutexLocker lock(&FProcessor->WorkerMutex());
        FProcessor->Connect();
        NoteConnected();
    } catch (const std::exception &e) {
        NoteFailure(ExceptionText(e));
        if (ServerErrorIsClosedConnection(e)) {
            LogWarning(ExceptionClassName(e) + QStringLiteral(": ") + ExceptionText(e));
            FProcessor->RecreateController();
        } else {
            LogException(e);
        }
    }
    const bool connected = FProcessor->Connected();
    SetStatus(connected ? QString() : LoadLocalizedString(sThreadCannotConnect));
    return connected;
}

void TDBServerThread::ReloadDataBase(bool AClear, const QStringList &ANames)
{
    if (!FDataBase->Reload(AClear, ANames)) {
        // A file handed over was merged and removed by a compaction
        // meanwhile: the data files of the next full pass hold it.
        LogWarning(QStringLiteral("ServerThread.ReloadIncomplete"));
        // RunCycle acts on this flag after the next full pass: the tables are then loaded from
        // scratch, even if that pass brings nothing new.
        FReloadClearAfterFullPass = true;
        FProcessor->ForceFullPass();
    }
}

// One round of work. ATransactionsCount belongs to run() and lives across rounds, because a round
// that only uploads does not count the transactions again. Errors of a transfer leave this method
// and are handled in run(), which drops the connection.
void TDBServerThread::RunCycle(int &ATransactionsCount)
{
    // The watch beside the cycles sees how long this one is at work.
    struct TBusy {
        std::atomic<qint64> &Since;
        explicit TBusy(std::atomic<qint64> &ASince) : Since(ASince) { Since.store(BootMSecs()); }
        // The destructor resets the time on every way out, exceptions and early returns included.
        // AsideStep reads 0 as no cycle at work.
        ~TBusy() { Since.store(0); }
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;
    } busy(FCycleBusySince);
    // While the session is closing, a lost store is not sought again. Setting FTerminated ends the
    // loop in run(), which otherwise goes round without a wait in this mode.
    if (!FProcessor->Connected() && FForceUpload.load()) {
        FTerminated.store(true);
        return;
    }
    if (!FProcessor->Connected()) {
        ConnectProcessor();
        if (FTerminated.load())
            return;
    }
    if (FProcessor->Connected()) {
        SetStatus(QStringLiteral("..."));
        // The store's clock, before anything is named or judged by it.
        FProcessor->MeasureStoreClockIfDue();
        TDBServerPassResult pass;
        // A download asked for (DownloadNow) comes in this cycle: the pass
        // below uploads as well.
        const int asked = FDownloadsAsked.load();
        const bool downloadAsked = asked > FDownloadsServed.load();
        // With local transactions waiting and no download asked for, the cycle only uploads, which
        // gets them out sooner. The exchange in both directions follows in a cycle that finds
        // nothing to send.
        if (FDataBase->TransactionsToUploadExists() && !downloadAsked) {
            FProcessorSynchronizing.store(true);
            try {
                FProcessor->UploadNewLocalTransactions();
            } catch (...) {
                // The status events go by this flag, so it must not stay set after an error.
                FProcessorSynchronizing.store(false);
                throw;
            }
            FProcessorSynchronizing.store(false);
            // This workstation's transactions went under new names: the
            // tables take them as a fresh load orders them.
            if (FProcessor->TakeRenamed() && !FForceUpload.load())
                ReloadDataBase(true, {});
        } else {
            FProcessorSynchronizing.store(true);
            const bool download = !FCompoundResultUploading.load() && !FForceUpload.load();
            if (downloadAsked && download)
                FProcessor->ForceFullPass();
            std::exception_ptr failure;
            FPassesBegun.fetch_add(1);
            try {
                FProcessor->SynchronizeDataBaseFiles(download, true, pass);
                ATransactionsCount = pass.TransactionsCount;
            } catch (...) {
                // The error is held back and thrown again below, so that what the pass did bring
                // is loaded, waiting DownloadNow callers get their answer and the pass counters
                // agree.
                failure = std::current_exception();
            }
            FCompoundResultUploading.store(false);
            FProcessorSynchronizing.store(false);
            // Renamed transactions (here or aside) count as local ones
            // gone: the tables load again.
            if (FProcessor->TakeRenamed())
                pass.LocalTransactionsDeleted = true;
            const bool changes = pass.DataFilesChanged || pass.LocalTransactionsDeleted ||
                                 !pass.NewTransactions.isEmpty();
            if (changes)
                NoteReceivedChanges();
            // What came before a failure is applied all the same.
            if (!FForceUpload.load()) {
                if (changes) {
                    SetStatus(LoadLocalizedString(sThreadNewData));
                    // New transactions alone are handed over by name. Changed data files, local
                    // transactions gone or an earlier incomplete reload need the tables cleared
                    // and loaded whole.
                    const bool clear = pass.DataFilesChanged || pass.LocalTransactionsDeleted ||
                                       (FReloadClearAfterFullPass && pass.Full);
                    if (clear && pass.Full)
                        FReloadClearAfterFullPass = false;
                    ReloadDataBase(clear, pass.NewTransactions);
                } else if (FReloadClearAfterFullPass && pass.Full) {
                    FReloadClearAfterFullPass = false;
                    ReloadDataBase(true, {});
                }
            }
            if (downloadAsked) {
                // A pass or a reload that missed a file merged meanwhile
                // leaves the changes out of the tables until the next full
                // pass.
                if (failure || !download || pass.StoreBusy || pass.TransactionsGone ||
                    FReloadClearAfterFullPass)
                    FDownloadsFailed.store(asked);
                FDownloadsServed.store(asked);
            }
            if (pass.Skipped)
                FPassesSkipped.fetch_add(1);
            FPassesEnded.fetch_add(1);
            if (failure)
                std::rethrow_exception(failure);
        }
        if (FTerminated.load())
            return;
        // Reached only after a pass or upload without an error. The count used is that of the last
        // full exchange, so CompoundDataBase asks the server again once it holds the lock.
        if (!FCompoundResultUploading.load() && !FForceUpload.load() &&
            CompoundDue(ATransactionsCount)) {
            LogInfo(QStringLiteral("DataBase.ForceCompound ") +
                    (FDataBase->ForceCompound() ? QStringLiteral("-1") : QStringLiteral("0")));
            LogInfo(QStringLiteral("TransactionsCount ") + QString::number(ATransactionsCount));
            CompoundDataBase();
        }
        // Between passes the status names the files the passes went on
        // without, or a transfer that cannot finish, or what became of a
        // compaction a while ago, if any.
        QString between = DBServerSkippedFilesText(FProcessor->SkippedFiles());
        const TDBServerBrokenTransfer broken = FProcessor->BrokenTransfer();
        if (between.isEmpty() && broken.CannotFinish())
            between = DBServerBrokenTransferText(broken);
        if (between.isEmpty() && FCompoundNoteUntil > FProcessor->Clock().GMTNow())
            between = CompoundNote();
        SetStatus(between);
        NoteFailure({});
    }
    if (!FProcessor->Connected()) {
        QMutexLocker lock(&FProcessor->WorkerMutex());
        // Still no connection at this point, so the next cycle tries to connect with whatever the
        // processor has switched to.
        FProcessor->TryAnotherWorkerProtocol();
    }
    if (FTerminated.load())
        return;
    const int checks = FChecksNeeded.load();
    if (checks != 0) {
        if (checks & dbstcnNewConnectionParams) {
            // Clears only its own bit, and does so before the check: a request raised meanwhile
            // sets the bit again and is met in the next cycle, and other bits stay untouched.
            FChecksNeeded.fetch_and(~int(dbstcnNewConnectionParams));
            bool changed = false;
            {
                QMutexLocker lock(&FProcessor->WorkerMutex());
                changed = TServerProcessor::CheckForNewConnectionParams(FProcessor->Worker());
            }
            if (changed) {
                UpdateDataBaseServerName();
                FProcessor->RenewAsideWorker();
            }
        }
        // Without a connection the remaining bits stay set and wait for a cycle that has one.
        if (FProcessor->Connected())
            DoChecks();
    }
}

// Merges the transactions under a lock on the server: take the lock, clean up, fetch all there is,
// merge locally, upload and commit. The lock is confirmed again before the merge and before the
// upload, because each step may outlast it. Local result files are deleted unless the result was
// committed.
void TDBServerThread::CompoundDataBase()
{
    // Set at the start, so an attempt that fails or does not get the lock also counts for the gap
    // that CompoundDue keeps.
    FLastCompoundDateTime = FProcessor->Clock().GMTNow();
    SetStatus(LoadLocalizedString(sThreadCompound));
    LogInfo(QStringLiteral("CompoundDataBase"));
    const QString locker = DBServerCompoundLockName();
    // A failed attempt of a compaction asked for: asked for again (the
    // store may have dropped away), but not for ever: after a few failed
    // attempts in a row it is given up, and the store holds what it held
    // before (a result not committed is never read).
    const auto failed = [this](bool AForced) {
        if (!AForced)
            return;
        if (++FCompoundFailures < DBServerCompoundAttempts) {
            FDataBase->SetForceCompound(true);
            return;
        }
        LogWarning(QStringLiteral("CompoundDataBase.GaveUp ") + QString::number(FCompoundFailures));
        FCompoundFailures = 0;
        FDataBase->SetForceCompound(false);
    };
    // Set while waiting for the lock, because the event that shows the countdown in the status
    // does nothing without it.
    FProcessorSynchronizing.store(true);
    bool locked = false;
    try {
        locked = FProcessor->LockServerEx(locker, FProcessor->CompoundLockSeconds(), true);
    } catch (...) {
        FProcessorSynchronizing.store(false);
        failed(FDataBase->ForceCompound());
        throw;
    }
    FProcessorSynchronizing.store(false);
    // Someone else holds the lock. A request for a compaction has not been cleared yet, so a later
    // cycle tries again.
    if (!locked)
        return;
    // Errors are only logged, so that a failed unlock does not take the place of the error being
    // passed on from the handler at the end.
    const auto unlock = [&] {
        try {
            FProcessor->UnlockServerNow(locker);
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("CompoundDataBase.Unlock"), e);
        }
    };
    // Whoever holds the lock clears what writes cut short left on the store.
    try {
        FProcessor->DeleteStoreLeftovers();
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("CompoundDataBase.Leftovers"), e);
    }
    bool forced = false;
    try {
        forced = FDataBase->ForceCompound();
        // The count is taken anew under the lock: another workstation may have compacted while
        // this one waited, and then there is nothing worth merging.
        if (!forced && FProcessor->ServerTransactionCount() < FSettings.CompoundThreshold) {
            unlock();
            return;
        }
        // Cleared before the work begins, so a request made meanwhile is not wiped out with this
        // one. The variable forced remembers that this run was asked for.
        FDataBase->SetForceCompound(false);
        FProcessor->Clock().Sleep(1000);
        if (!FProcessor->PingLockerReal(locker)) {
            unlock();
            return;
        }
        // A full pass first: the compaction merges what every workstation
        // uploaded, and no other compaction commits meanwhile (the lock is
        // ours). A transaction that comes up meanwhile named before one
        // merged keeps the result from its commit (UploadCompoundResult).
        TDBServerPassResult pass;
        FProcessor->ForceFullPass();
        FProcessor->SynchronizeDataBaseFiles(true, true, pass, locker);
        // The tables have to take in what the pass brought before Compound() runs on them.
        if (pass.DataFilesChanged || pass.LocalTransactionsDeleted ||
            !pass.NewTransactions.isEmpty())
            ReloadDataBase(pass.DataFilesChanged || pass.LocalTransactionsDeleted,
                           pass.NewTransactions);
        // A data file of the store that could not be fetched here would be
        // replaced by this workstation's older copy of it.
        if (FProcessor->DataFileSkipped()) {
            LogWarning(QStringLiteral("CompoundDataBase.DataFileSkipped"));
            unlock();
            return;
        }
        // The order matters: if the lock is gone, Compound() is not even started.
        const bool executed = FProcessor->PingLockerReal(locker) && FDataBase->Compound();
        if (executed) {
            LogInfo(QStringLiteral("CompoundDataBase.Executed"));
            if (FProcessor->PingLockerReal(locker)) {
                SetStatus(LoadLocalizedString(sThreadUploadingCompound));
                LogInfo(QStringLiteral("CompoundDataBase.Uploading"));
                // While this is set, a stop lets the upload go on for its grace time and
                // FinishUploads waits for it. It is cleared on every way out, or FinishUploads
                // would see a pending upload that does not exist.
                FCompoundResultUploading.store(true);
                TDBServerPassResult upload;
                bool committed = false;
                try {
                    committed = FProcessor->UploadCompoundResult(upload, locker);
                } catch (...) {
                    FCompoundResultUploading.store(false);
                    throw;
                }
                FCompoundResultUploading.store(false);
                if (committed) {
                    LogInfo(QStringLiteral("CompoundDataBase.OK"));
                    NoteCompound(LoadLocalizedString(sThreadCompoundDone),
                                 ThreadCompoundDoneNoteMinutes);
                } else if (upload.HandedOver) {
                    // This line cannot carry the result: another workstation
                    // compacts (this one not again for a while unless asked
                    // anew).
                    FProcessor->DeleteLocalCompoundFiles();
                    // Drops the request as well, or this workstation would take up again at once
                    // what it has just left to others.
                    FDataBase->SetForceCompound(false);
                    FCompoundFailures = 0;
                    LogWarning(QStringLiteral("CompoundDataBase.HandedOver"));
                    NoteCompound(LoadLocalizedString(sThreadCompoundHandedOver),
                                 ThreadCompoundAgainMinutes);
                } else {
                    FProcessor->DeleteLocalCompoundFiles();
                    // Begun anew, it merges the late transaction too.
                    if (upload.LateTransactions)
                        failed(forced);
                }
            } else {
                FProcessor->DeleteLocalCompoundFiles();
            }
        } else {
            LogWarning(QStringLiteral("CompoundDataBase.Breaked"));
            FProcessor->DeleteLocalCompoundFiles();
        }
    } catch (...) {
        // A result that did not go up is made again later.
        FProcessor->DeleteLocalCompoundFiles();
        // Files, request and lock are all put in order before the error goes on to run(), which
        // disconnects; after that the unlock could not use this connection.
        failed(forced);
        unlock();
        throw;
    }
    FCompoundFailures = 0;
    unlock();
}

// Shows the text now and keeps it for later: RunCycle puts it back after each cycle until the time
// is over. The clock counts in days, so the minutes are divided by the minutes of a day.
void TDBServerThread::NoteCompound(const QString &AText, int AMinutes)
{
    {
        QMutexLocker lock(&FStatusMutex);
        FCompoundNote = AText;
    }
    FCompoundNoteUntil = FProcessor->Clock().GMTNow() + AMinutes / MinsPerDay;
    SetStatus(AText);
}

QString TDBServerThread::CompoundNote() const
{
    QMutexLocker lock(&FStatusMutex);
    return FCompoundNote;
}

// Handles the requests gathered as bits in FChecksNeeded, working from a copy taken at the start.
// Each bit is cleared before its work, so one raised again meanwhile is handled in a later cycle.
void TDBServerThread::DoChecks()
{
    int checks = FChecksNeeded.load();
    if (checks & dbstcnAppNewVersion) {
        bool allowed = false;
        // The question is answered on the main thread while this one waits; the second function
        // lets a stop end that wait. If the answer is no, or there is no one to ask, the bit stays
        // set and the question comes up again in the next cycle.
        if (FSettings.CheckNewVersionAllowed)
            RunOnMainThread([&] { allowed = FSettings.CheckNewVersionAllowed(); },
                            [this] { return FTerminated.load(); });
        if (allowed) {
            FChecksNeeded.fetch_and(~int(dbstcnAppNewVersion));
            QString fileName;
            bool general = false;
            QString version;
            // When nothing is found an empty version is posted, which replaces one reported
            // before.
            if (!FProcessor->FindNewVersion(fileName, general, version))
                version.clear();
            PostToMainThread([version] { ApplicationSession()->SetNewVersionFound(version); });
        }
    }
    if (checks & dbstcnWantBackups) {
        FChecksNeeded.fetch_and(~int(dbstcnWantBackups));
        int days = 5;
        TDateTime requested = 0;
        if (FProcessor->WantBackups(days, requested)) {
            // The time of the request serves as its identity: the same time is not served twice.
            // Nine decimals of a day are about 0.09 ms, fine enough to tell two requests apart.
            const QString text = QString::number(requested, 'f', 9);
            if (text != FLastBackupsRequest) {
                SetStatus(LoadLocalizedString(sThreadBackups));
                FProcessor->UploadBackups(days);
                SetStatus({});
                if (FTerminated.load())
                    return;
                // Noted only after the upload: if that throws or is stopped, the request does not
                // count as served and is taken up when the check is asked for again.
                FLastBackupsRequest = text;
            }
        }
    }
    if (checks & dbstcnWantLogs) {
        FChecksNeeded.fetch_and(~int(dbstcnWantLogs));
        int days = 5;
        TDateTime requested = 0;
        if (FProcessor->WantLogs(days, requested)) {
            const QString text = QString::number(requested, 'f', 9);
            // Works as for the backups, with a memory of its own, so serving one kind of request
            // does not hide the other.
            if (text != FLastLogsRequest) {
                SetStatus(LoadLocalizedString(sThreadLogs));
                FProcessor->UploadLogs(days, FSettings.LogsPath, FSettings.CurrentLogFile);
                SetStatus({});
                if (FTerminated.load())
                    return;
                FLastLogsRequest = text;
            }
        }
    }
    if (checks & dbstcnInformUserOnline) {
        FChecksNeeded.fetch_and(~int(dbstcnInformUserOnline));
        FProcessor->InformUserOnline();
    }
}

// One look of the watch. It raises or lifts the notice about unsent changes, drops the second
// connection when no cycle is at work, and sends the waiting uploads itself when a cycle has been
// busy too long.
void TDBServerThread::AsideStep()
{
    const qint64 now = BootMSecs();
    const bool waiting = FProcessor->LocalFilesExist({QStringLiteral(".upload")});
    // What waited too long is named, whatever holds it.
    if (!waiting) {
        FUnsentSince = 0;
        SetNotice({});
    } else {
        // Zero stands for nothing waiting, so the time starts at the first look that finds a file
        // and starts anew once all have gone. The limit is computed in 64 bits, as seconds times
        // 1000 could overflow an int.
        if (FUnsentSince == 0)
            FUnsentSince = now;
        if (now - FUnsentSince >= qint64(FSettings.UnsentNoticeSeconds) * 1000) {
            QString reason;
            {
                QMutexLocker lock(&FStatusMutex);
                reason = FLastFailure;
            }
            // For a lone file that DBServerUploadsWaiting does not count, the text is empty and no
            // notice appears.
            SetNotice(DBServerUnsentText(DBServerUploadsWaiting(FDataBase->DataPath()), reason));
        }
    }
    const qint64 busy = FCycleBusySince.load();
    if (busy == 0) {
        // The cycle's own connection serves again.
        FProcessor->DropAsideConnection();
        return;
    }
    // All conditions are needed: something to send, a cycle busy for at least AsideAfterMSecs, the
    // pause after a failure over and no stop asked for.
    if (!waiting || now - busy < FSettings.AsideAfterMSecs || now < FAsideRetryAt ||
        FTerminated.load())
        return;
    try {
        FProcessor->UploadNewLocalTransactionsAside();
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("ServerSync.Aside"), e);
        NoteFailure(ExceptionText(e));
        // Counted from the start of this look, so a failed attempt that itself took longer than
        // the pause is followed by another at the next look.
        FAsideRetryAt = now + ThreadAsideRetryMSecs;
    }
}

void TDBServerThread::RunAside()
{
    for (;;) {
        {
            std::unique_lock lock(FAsideLock);
            // Returns true as soon as a stop is asked for, which ends the loop without waiting out
            // the step; a plain timeout gives false and leads to the next look.
            if (FAsideWake.wait_for(lock, std::chrono::milliseconds(ThreadAsideStepMSecs),
                                    [this] { return FAsideStop; }))
                break;
        }
        try {
            AsideStep();
        } catch (const std::exception &e) {
            LogException(e);
        }
    }
    FProcessor->DropAsideConnection();
}

void TDBServerThread::StartAside()
{
    {
        std::lock_guard lock(FAsideLock);
        FAsideStop = false;
    }
    // The earlier watch must have been joined by now: assigning to a std::thread that is still
    // joinable ends the program.
    FAside = std::thread([this] { RunAside(); });
}

void TDBServerThread::StopAside()
{
    {
        std::lock_guard lock(FAsideLock);
        // Set under the lock that the watch holds while it tests the flag; otherwise the wake-up
        // could fall between its test and its wait and be missed.
        FAsideStop = true;
    }
    FAsideWake.notify_all();
    // Both run() and the destructor call this, and the test makes the second call harmless. A look
    // already under way is finished before join() returns.
    if (FAside.joinable())
        FAside.join();
}

// The body of the thread. An error within a cycle costs only the connection, and the loop goes on;
// an error outside a cycle ends the thread and stays in the status. The watch runs for exactly as
// long as the loop.
void TDBServerThread::run()
{
    StartAside();
    try {
        // Compaction files still here come from a run that did not finish, and are removed before
        // the first cycle could meet them.
        FProcessor->DeleteLocalCompoundFiles();
        int transactions = 0;
        while (!FTerminated.load()) {
            try {
                RunCycle(transactions);
            } catch (const std::exception &e) {
                // With the connection marked as lost, the next cycle begins by connecting anew.
                FProcessor->SetConnected(false);
                FLastConnectDateTime.store(0);
                NoteFailure(ExceptionText(e));
                LogException(e);
                // A transfer that broke off says how far it got, and names
                // its file when it gets no further; the next cycle goes on.
                const QString broken = DBServerBrokenTransferText(FProcessor->BrokenTransfer());
                if (!broken.isEmpty() && !FTerminated.load())
                    SetStatus(broken);
                QMutexLocker lock(&FProcessor->WorkerMutex());
                // Disconnecting a broken connection may itself fail. That is ignored, since the
                // connection is given up in any case.
                try {
                    FProcessor->Disconnect();
                } catch (const std::exception &) {
                }
                // A closed connection or a network error says nothing against the protocol, so
                // only the controller is made anew. Other errors lead to a try with another
                // protocol.
                if (ServerErrorIsClosedConnection(e) || ServerErrorIsNetwork(e))
                    FProcessor->RecreateController();
                else
                    FProcessor->TryAnotherWorkerProtocol();
            }
            if (FTerminated.load())
                break;
            if (FForceUpload.load()) {
                // The session ends: the last uploads follow at once, and
                // the thread ends once nothing waits (or the store is lost).
                if (!DBServerUploadsPending(FDataBase->DataPath()) &&
                    !FCompoundResultUploading.load())
                    break;
                continue;
            }
            WaitInterval(NextWaitMSecs());
        }
    } catch (const std::exception &e) {
        LogException(e);
        SetStatus(ExceptionClassName(e) + QStringLiteral(": ") + ExceptionText(e));
    }
    // The watch is joined before the processor disconnects, so it cannot begin an upload during or
    // after that.
    StopAside();
    try {
        QMutexLocker lock(&FProcessor->WorkerMutex());
        FProcessor->Disconnect();
    } catch (const std::exception &e) {
        LogException(e);
    }
    FProcessor->SetConnected(false);
}
