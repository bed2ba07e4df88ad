// The transfers of files of the synchronisation: their progress in the
// status, their stop when the work stops, the lock kept alive while one runs
// long, and the transfer that broke off and whether it gets any further.
#include "sync/unDBServerProcessor.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "sync/unDBServerSkippedFiles.h"

#include <QThread>

namespace
{

constexpr TLocalizedString sTransferDownload{u"Downloading changes: %1 of %2...",
                                             u"Получение данных: %1 из %2..."};
constexpr TLocalizedString sTransferUpload{u"Uploading changes: %1 of %2...",
                                           u"Отправка изменений: %1 из %2..."};
constexpr TLocalizedString sTransferCompound{u"Uploading compound result: %1 of %2...",
                                             u"Отправка результата компоновки: %1 из %2..."};
constexpr TLocalizedString sTransferDownloadBroken{
    u"The connection broke at %1 of %2: the download goes on from there.",
    u"Связь прервалась на %1 из %2: получение продолжится с этого места."};
constexpr TLocalizedString sTransferUploadBroken{
    u"The connection broke at %1 of %2: the upload goes on from there.",
    u"Связь прервалась на %1 из %2: отправка продолжится с этого места."};
// The name first: a narrow status bar cuts the text at its end.
constexpr TLocalizedString sTransferDownloadStuck{
    u"The file «%1» cannot be fetched: the connection breaks off at %2 of %3 and the transfer "
    u"does not go on from there; tried again later.",
    u"Файл «%1» не удаётся получить: связь обрывается на %2 из %3, и передача не продолжается "
    u"с места обрыва; повтор позже."};
constexpr TLocalizedString sTransferUploadStuck{
    u"The file «%1» cannot be sent: the connection breaks off at %2 of %3 and the transfer "
    u"does not go on from there; tried again later.",
    u"Файл «%1» не удаётся отправить: связь обрывается на %2 из %3, и передача не "
    u"продолжается с места обрыва; повтор позже."};

// How often the progress of one transfer is told at most.
constexpr int TransferToldEveryMSecs = 250;

QString TransferSize(qint64 ASize)
{
    return ASize < 0 ? QStringLiteral("?") : FileSizeToText(ASize);
}

} // namespace

QString DBServerTransferText(bool AUpload, bool ACompound, qint64 ADone, qint64 ASize)
{
    const TLocalizedString &text = !AUpload    ? sTransferDownload
                                   : ACompound ? sTransferCompound
                                               : sTransferUpload;
    return FormatLocalizedString(text, {TransferSize(ADone), TransferSize(ASize)});
}

QString DBServerBrokenTransferText(const TDBServerBrokenTransfer &ATransfer)
{
    if (ATransfer.FileName.isEmpty())
        return {};
    const QString reached = TransferSize(qMax<qint64>(0, ATransfer.Reached));
    if (!ATransfer.CannotFinish())
        return FormatLocalizedString(ATransfer.Upload ? sTransferUploadBroken
                                                      : sTransferDownloadBroken,
                                     {reached, TransferSize(ATransfer.Size)});
    return FormatLocalizedString(
        ATransfer.Upload ? sTransferUploadStuck : sTransferDownloadStuck,
        {DBServerShownFileName(ATransfer.FileName), reached, TransferSize(ATransfer.Size)});
}

void TDBServerProcessor::DoTransfer(bool AUpload, qint64 ADone, qint64 ASize)
{
    if (FOnTransfer)
        FOnTransfer(AUpload, ADone, ASize);
}

void TDBServerProcessor::InstallTransferHooks(TServerWorker *AWorker)
{
    AWorker->SetTransferStop(
        [this](bool AUpload, bool AGoesOn) { return TransferStops(AUpload, AGoesOn); });
    AWorker->SetTransferProgress(
        [this](const QString &AFileName, bool AUpload, qint64 ADone, qint64 ASize) {
            TransferMoved(AFileName, AUpload, ADone, ASize);
        });
}

namespace
{

thread_local int tUnstopped = 0;

} // namespace

TDBServerProcessor::TUnstoppedHere::TUnstoppedHere()
{
    ++tUnstopped;
}

TDBServerProcessor::TUnstoppedHere::~TUnstoppedHere()
{
    --tUnstopped;
}

bool TDBServerProcessor::TransferStops(bool AUpload, bool AGoesOn)
{
    if (tUnstopped > 0)
        return false;
    // A lock kept long is renewed between two tries of a transfer that goes
    // on from where it stopped; one that would begin again goes on.
    if (AGoesOn) {
        QMutexLocker lock(&FTransferMutex);
        if (!FLockKept.isEmpty() && FLockKeptThread == QThread::currentThread() &&
            FLockKeptSince.elapsed() >= qint64(DBServerLockRenewSeconds) * 1000) {
            FStoppedForLock = true;
            return true;
        }
    }
    // A fetch stops with the download side; anything else (the small reads
    // of an upload too) only with the upload side.
    return !AUpload && FFetching.load() > 0 ? GetDownloadTerminated() : GetUploadTerminated();
}

void TDBServerProcessor::TransferMoved(const QString &AFileName, bool AUpload, qint64 ADone,
                                       qint64 ASize)
{
    bool tell = false;
    {
        QMutexLocker lock(&FTransferMutex);
        if (AFileName == FTransfer.FileName && AUpload == FTransfer.Upload) {
            if (FTransfer.Began < 0)
                FTransfer.Began = ADone;
            FTransfer.Reached = qMax(FTransfer.Reached, ADone);
            FTransfer.Size = ASize;
        }
        if (ASize >= DBServerShownTransferSize &&
            (!FTransferTold.isValid() || FTransferTold.elapsed() >= TransferToldEveryMSecs ||
             ADone >= ASize)) {
            FTransferTold.start();
            tell = true;
        }
    }
    if (tell)
        DoTransfer(AUpload, ADone, ASize);
}

void TDBServerProcessor::TransferBegins(const QString &AFileName, bool AUpload)
{
    // A save going up aside is no part of the long work's transfer.
    if (AsideWorkerHere())
        return;
    QMutexLocker lock(&FTransferMutex);
    if (AFileName != FTransfer.FileName || AUpload != FTransfer.Upload) {
        FTransfer = TDBServerBrokenTransfer();
        FTransfer.FileName = AFileName;
        FTransfer.Upload = AUpload;
        FTransferBroken = false;
    }
    // Where the try before began, when it broke off.
    FBeganBefore = FTransferBroken ? FTransfer.Began : -1;
    FTransfer.Began = -1;
    FTransferTold.invalidate();
}

void TDBServerProcessor::TransferEnds(const QString &AFileName, bool AFailure)
{
    if (AsideWorkerHere())
        return;
    QMutexLocker lock(&FTransferMutex);
    if (AFileName != FTransfer.FileName)
        return;
    if (!AFailure) {
        FTransfer = TDBServerBrokenTransfer();
        FTransferBroken = false;
        return;
    }
    // A try that got no further than the one before: the store keeps
    // nothing of a cut transfer, or the line carries nothing.
    const bool again = FTransferBroken;
    if (again && FTransfer.Began <= FBeganBefore)
        ++FTransfer.Stuck;
    else
        FTransfer.Stuck = 0;
    FTransferBroken = true;
}

TDBServerBrokenTransfer TDBServerProcessor::BrokenTransfer() const
{
    QMutexLocker lock(&FTransferMutex);
    return FTransferBroken ? FTransfer : TDBServerBrokenTransfer();
}

bool TDBServerProcessor::TransferUnderLock(const QString &ALockerName,
                                           const std::function<void()> &ATransfer)
{
    if (ALockerName.isEmpty()) {
        ATransfer();
        return true;
    }
    struct TLockKeptEnd {
        TDBServerProcessor *Processor;
        ~TLockKeptEnd()
        {
            QMutexLocker lock(&Processor->FTransferMutex);
            Processor->FLockKept.clear();
        }
    };
    for (;;) {
        {
            QMutexLocker lock(&FTransferMutex);
            FLockKept = ALockerName;
            FLockKeptThread = QThread::currentThread();
            FLockKeptSince.start();
            FStoppedForLock = false;
        }
        try {
            const TLockKeptEnd end{this};
            ATransfer();
            return true;
        } catch (const EServerTransferStopped &) {
            QMutexLocker lock(&FTransferMutex);
            if (!FStoppedForLock)
                throw;
        }
        // Stopped to renew the lock: a new connection, the lock, and the
        // transfer again from where it stopped.
        LogInfo(QStringLiteral("ServerSync.LockRenewedInTransfer ") + ALockerName);
        Reconnect();
        if (!PingLockerReal(ALockerName))
            return false;
    }
}

void TDBServerProcessor::Reconnect()
{
    QMutexLocker lock(&FWorkerMutex);
    Worker()->Connect();
    SetConnected(true);
}
