// This workstation's transactions over a second connection to the store:
// while the synchronisation thread's connection is held by long work (a
// data file of megabytes coming down a slow line, a compaction's result
// going up, a wait for another's lock), the saves made meanwhile, a few KB,
// go up beside it rather than after it.
#include "sync/unDBServerProcessor.h"

#include "base/process/cuLog.h"

#include <mutex>

namespace
{

// The processor whose second connection the calling thread uses.
thread_local const TDBServerProcessor *tAsideOwner = nullptr;

class TAsideBinding
{
public:
    explicit TAsideBinding(const TDBServerProcessor *AOwner) { tAsideOwner = AOwner; }
    ~TAsideBinding() { tAsideOwner = nullptr; }
    TAsideBinding(const TAsideBinding &) = delete;
    TAsideBinding &operator=(const TAsideBinding &) = delete;
};

} // namespace

TServerWorker *TDBServerProcessor::AsideWorkerHere() const
{
    // Set only on the thread that holds FAsideMutex for the upload.
    return tAsideOwner == this ? FAsideWorker.get() : nullptr;
}

void TDBServerProcessor::WorkerMade(TServerWorker *AWorker)
{
    AWorker->SetStampClock([this] { return StoreNow(); });
    InstallTransferHooks(AWorker);
    std::unique_ptr<TServerWorker> aside = AWorker->MakeAnother();
    if (aside) {
        aside->ShareNamesLogged(AWorker->NamesLogged());
        aside->SetStampClock([this] { return StoreNow(); });
        // It stops with the upload side; its small files tell no progress.
        aside->SetTransferStop(
        [this](bool AUpload, bool AGoesOn) { return TransferStops(AUpload, AGoesOn); });
    }
    QMutexLocker lock(&FAsideMutex);
    FAsideWorker = std::move(aside);
    FAsideConnected = false;
}

void TDBServerProcessor::RenewAsideWorker()
{
    WithWorker([this](TServerWorker *AWorker) { WorkerMade(AWorker); });
}

bool TDBServerProcessor::AsideConnected() const
{
    QMutexLocker lock(&FAsideMutex);
    return FAsideConnected;
}

void TDBServerProcessor::DropAsideConnection()
{
    QMutexLocker lock(&FAsideMutex);
    if (!FAsideConnected || !FAsideWorker)
        return;
    FAsideConnected = false;
    try {
        FAsideWorker->Disconnect();
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("ServerSync.Aside.Disconnect"), e);
    }
}

bool TDBServerProcessor::UploadNewLocalTransactionsAside()
{
    std::unique_lock<QMutex> uploads(FUploadMutex, std::try_to_lock);
    if (!uploads.owns_lock())
        return false;
    QMutexLocker lock(&FAsideMutex);
    if (!FAsideWorker)
        return false;
    // A transaction renamed here (its clock checked, or its name taken on
    // the store) is told by TakeRenamed, as on the thread's connection.
    TAsideBinding binding(this);
    try {
        if (!FAsideConnected) {
            LogInfo(QStringLiteral("ServerSync.Aside.Connect"));
            FAsideWorker->Connect();
            FAsideConnected = true;
        }
        UploadWaitingTransactions({}, nullptr);
    } catch (...) {
        FAsideConnected = false;
        try {
            FAsideWorker->Disconnect();
        } catch (const std::exception &) {
        }
        throw;
    }
    return true;
}
