#pragma once
// The work that runs on the main thread in the progress window: everything
// new of a shared database before the user logs in, the creation of a new
// shared database on its store, and a newer installer
// (unDBServerServices.cpp).
//
//   SetDownloadDataBaseUpdates(DownloadDataBaseUpdates); // at login
#include "sync/unDBServerProcessor.h"

class TTlmDataBase;

// Attempts of the login download when the network fails.
constexpr int DBServerLoginAttempts = 50;

// The progress text of a download: with a title "Downloading <title>...",
// with fewer than two files "Downloading changes...", else "Downloading
// <n> from <count>..." (grouped digits).
QString DBServerDownloadText(const QString &ATitle, int APosition, int AMax);

// Fetches what is new before login; the window's cancel stops both sides.
class TServerProcessorForDownloadDataBaseUpdates : public TDBServerProcessor
{
public:
    explicit TServerProcessorForDownloadDataBaseUpdates(IDBServerDataBase *ADataBase);
    bool GetDownloadTerminated() override;
    bool GetUploadTerminated() override;

protected:
    void DoDownload(const QString &ATitle, int APosition, int AMax) override;
    void DoOperationFinished() override;
    // A large file shows its bytes against its size in the window's bar.
    void DoTransfer(bool AUpload, qint64 ADone, qint64 ASize) override;
};

class TServerProcessorForDownloadNewApplicationVersion : public TDBServerProcessor
{
public:
    using TDBServerProcessor::TDBServerProcessor;
    bool GetDownloadTerminated() override;
};

// Connects and runs one download-only pass (up to DBServerLoginAttempts
// tries while the network fails), then has the database reload what came.
// True when the store was reached and everything new fetched; a cancelled
// window gives false; a failure that is not the network's is raised.
bool DownloadDataBaseUpdatesInto(IDBServerDataBase *ADataBase,
                                 TServerProcessorForDownloadDataBaseUpdates *AProcessor);
// The same for the open database, with a processor of the active account.
bool DownloadSharedDataBaseUpdates(TTlmDataBase *ADataBase);

// What creating a shared database on its store came to.
enum TDBServerCreation {
    dbscCreated,    // the store holds this workstation's new database
    dbscStoreTaken, // the store holds another database; nothing went up
    dbscCancelled,  // the progress window was cancelled
};
// Creates the database of a new shared account on its store, in the
// progress window: connects, takes "Locker" (waiting for another holder)
// and, unless the store holds another database than this workstation's,
// has AInitLocal ready the local database (on this thread, the main one)
// and puts it on the store (UploadNewDataBase). The lock goes in any case;
// failures of the store are raised.
TDBServerCreation CreateSharedDataBaseOnStore(TDBServerProcessor &AProcessor,
                                              const std::function<void()> &AInitLocal);
// The same with a processor of the active account over the database.
TDBServerCreation CreateSharedDataBaseOnStore(TTlmDataBase *ADataBase,
                                              const std::function<void()> &AInitLocal);

// The newer of the maker's version and the store's installer, saved as
// "TellomarSetup<version>.exe" in AWorkPath: true with its file name and
// version. A cancelled window gives false quietly.
bool DownloadNewApplicationVersion(IDBServerDataBase *ADataBase, const QString &AWorkPath,
                                   QString &AFileName, QString &AVersion);
