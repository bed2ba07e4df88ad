#pragma once
// The open database's account as kept on a folder store of its own: the
// active server account while the object lives. And a wait that runs the
// main thread's share of the synchronisation (the calls its thread hands
// over, the events) meanwhile.
#include "../common/TestFolder.h"

#include "base/files/cuIniFile.h"
#include "sync/unMainThreadCalls.h"
#include "sync/unServerAccount.h"
#include "sync/workers/unFolderServerWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

class FolderStoreAccount : public IServerAccount
{
public:
    explicit FolderStoreAccount(const QString &AStore)
        : FIni(FFolder.file(QStringLiteral("State.ini")))
    {
        FIni.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionIsFolder"),
                          1);
        WriteFolderServerConnectionParams({AStore}, FIni, QStringLiteral("Settings"),
                                          QStringLiteral("ClientConnectionFolder"));
        SetServerAccountFinder([this] { return this; });
    }
    ~FolderStoreAccount() override { SetServerAccountFinder({}); }
    TKeyServerHost ServerHost() const override { return rhClient; }
    TIniFile &IniFile() override { return FIni; }
    TFTPConnectionParams LoginFTPParams() const override { return {}; }
    bool RequestAccountInfo(TETPConnectionParams &, THTTPConnectionParams &,
                            TFTPConnectionParams &) override
    {
        return false;
    }

private:
    TestFolder FFolder;
    TIniFile FIni;
};

// Runs the main thread's share until ADone holds or AMSecs pass.
inline bool WaitRunningMainThread(const std::function<bool()> &ADone, int AMSecs)
{
    QElapsedTimer timer;
    timer.start();
    while (!ADone() && timer.elapsed() < AMSecs) {
        RunPendingMainThreadCalls();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return ADone();
}
