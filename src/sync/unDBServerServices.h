#pragma once
// The two downloads that run on the main thread in the progress window:
// everything new of a shared database before the user logs in, and a newer
// installer (unDBServerServices.cpp).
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

// The newer of the maker's version and the store's installer, saved as
// "TellomarSetup<version>.exe" in AWorkPath: true with its file name and
// version. A cancelled window gives false quietly.
bool DownloadNewApplicationVersion(IDBServerDataBase *ADataBase, const QString &AWorkPath,
                                   QString &AFileName, QString &AVersion);
