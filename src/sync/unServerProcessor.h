#pragma once
// The owner of the one worker through which a piece of work reaches a store.
// It picks the worker and its settings from the active account (IServerAccount):
//
// - on the maker's hosted store, section "BrinmoorConnection" of State.ini
//   holds the FTP, HTTP-script and ETP settings without prefix;
//   "ClientConnectionProtocol" in "Settings" chooses 101 ETP, 102 FTP, 103
//   HTTP, anything else by the attempt number (0 ETP, 1 FTP, 2 HTTP, 3 ETP
//   again …), which each fail-over increases;
// - on the customer's own store, "ClientConnectionIsFolder" in "Settings"
//   chooses 1 a folder (prefix "ClientConnectionFolder"), 2 ETP (prefix
//   "ClientConnection"), 3 Yandex.Disk ("ClientConnectionYD"), anything else
//   FTP ("ClientConnection"); a fail-over makes the same kind anew;
// - otherwise an FTP worker without settings.
//
// A hosted account's settings are renewed from the maker's account service
// whenever a worker is made; what changed is written back to
// "BrinmoorConnection". The file processor serves attached files or
// templates, which the database's general settings may keep on a store of
// their own.
//
// The worker is made on first use, so that a derived processor's choice
// applies (C++ makes no virtual call from a constructor).
#include "sync/workers/unServerWorker.h"

#include <functional>
#include <memory>

class TFTPServerWorker;

// Which files a file processor serves.
enum TFilesMode : quint8 {
    fmAttachedFiles = 0,
    fmTemplates = 1,
};

class TServerProcessor
{
public:
    using TNotifyEvent = std::function<void(TServerProcessor *ASender)>;
    using TGetTerminatedEvent = std::function<void(TServerProcessor *ASender, bool &ATerminated)>;

    TServerProcessor() = default;
    virtual ~TServerProcessor();
    TServerProcessor(const TServerProcessor &) = delete;
    TServerProcessor &operator=(const TServerProcessor &) = delete;

    // The current worker, made on first use.
    TServerWorker *Worker();
    // The attempt the current worker was made for: 0 first, one more after
    // each fail-over.
    int WorkerProtocol() const { return FWorkerProtocol; }

    // Fired when the worker's connection ends.
    void SetOnDisconnected(TNotifyEvent AEvent) { FOnDisconnected = std::move(AEvent); }
    // Asked whether the download or the upload side of long work stops.
    void SetOnGetDownloadTerminated(TGetTerminatedEvent AEvent)
    {
        FOnGetDownloadTerminated = std::move(AEvent);
    }
    void SetOnGetUploadTerminated(TGetTerminatedEvent AEvent)
    {
        FOnGetUploadTerminated = std::move(AEvent);
    }

    // The worker's Connect and Disconnect; failures are raised.
    void Connect();
    void Disconnect();
    // A new connection object with the same settings (FTP, ETP and
    // Yandex.Disk; the folder and HTTP-script workers have none).
    void RecreateController();
    // Frees the worker and makes the one of the next attempt.
    void TryAnotherWorkerProtocol();
    virtual bool GetDownloadTerminated();
    virtual bool GetUploadTerminated();

    // Renews the worker's settings from the maker's account service (hosted
    // accounts only): true when they changed, which were then written to
    // "BrinmoorConnection" and given to the worker.
    static bool CheckForNewConnectionParams(TServerWorker *AWorker);

    // The names told of in the log, shared by every worker the processor
    // makes (TServerWorker::NamesLogged): the processor's own, unless it
    // shares a longer-lived one (SessionNamesLogged).
    TServerNamesLogged &NamesLogged() { return *FNamesLogged; }
    // Shares ANames in place of the processor's own record.
    void ShareNamesLogged(std::shared_ptr<TServerNamesLogged> ANames);

protected:
    virtual std::unique_ptr<TServerWorker> CreateWorker(int AProtocol);
    // Called with each worker made, before its first use.
    virtual void WorkerMade(TServerWorker *AWorker) { Q_UNUSED(AWorker); }

private:
    void MakeWorker();

    std::unique_ptr<TServerWorker> FWorker;
    std::shared_ptr<TServerNamesLogged> FNamesLogged = std::make_shared<TServerNamesLogged>();
    int FWorkerProtocol = 0;
    TNotifyEvent FOnDisconnected;
    TGetTerminatedEvent FOnGetDownloadTerminated;
    TGetTerminatedEvent FOnGetUploadTerminated;
};

// Attached files or templates: on the external store of their group of the
// general settings when it is switched on (Yandex.Disk for service 3, FTP
// otherwise), else on the database's own store.
class TFileServerProcessor : public TServerProcessor
{
public:
    explicit TFileServerProcessor(TFilesMode AFilesMode) : FFilesMode(AFilesMode) {}
    TFilesMode FilesMode() const { return FFilesMode; }

protected:
    std::unique_ptr<TServerWorker> CreateWorker(int AProtocol) override;

private:
    TFilesMode FFilesMode;
};
