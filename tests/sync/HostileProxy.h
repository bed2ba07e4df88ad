#pragma once
// servers/hostile_store_proxy.py in front of our ETP server or our command
// scripts: it adds names of its own to every listing of files (hostile ones
// that leave the folder, or one too long for a local file name) and answers
// their downloads itself. The store tests run a pass's processor through it.
#include "StoreKinds.h"

#include "sync/unDBServerProcessor.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace StoreTest
{

class HostileProxy
{
public:
    // AMode "etp" or "http"; ANames "hostile" or "long".
    HostileProxy(const QString &AMode, int AUpstreamPort,
                 const QString &ANames = QStringLiteral("hostile"))
    {
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        if (FProcess.Start(PythonProgram(),
                           {BuiltFile("servers/hostile_store_proxy.py"), QStringLiteral("--mode"),
                            AMode, QStringLiteral("--upstream-port"),
                            QString::number(AUpstreamPort), QStringLiteral("--port-file"), portFile,
                            QStringLiteral("--log"), FFolder.path() + QStringLiteral("/proxy.log"),
                            QStringLiteral("--names"), ANames}))
            FReady = WaitFor([&] { return !ReadPortFile(portFile).isEmpty(); });
        FPort = ReadPortFile(portFile).toInt();
        FReady = FReady && WaitFor([this] { return PortAccepts(FPort); });
    }
    bool Ready() const { return FReady; }
    int Port() const { return FPort; }
    // What the proxy did: "listing" per listing it spoiled, "download <name>"
    // per name of its own it was asked for.
    QString Log() const { return ReadTextFile(FFolder.path() + QStringLiteral("/proxy.log")); }

    // The store of ETP server or scripts the proxy may stand before.
    static std::unique_ptr<Store> MakeStore(bool AEtp)
    {
        if (AEtp)
            return std::make_unique<EtpStore>();
        return std::make_unique<HttpStore>();
    }
    static bool StoreAvailable(bool AEtp)
    {
        return AEtp ? EtpStoreServer::Available() : HttpStoreServer::Available();
    }
    // The port of the store's own server.
    static int UpstreamPort(Store &AStore, bool AEtp)
    {
        return AEtp ? static_cast<EtpStore &>(AStore).Server().Port()
                    : QUrl(static_cast<HttpStore &>(AStore).Params().PHPCommandsLink).port();
    }
    // A worker of the store that reaches it through this proxy.
    std::unique_ptr<TServerWorker> MakeWorker(Store &AStore, bool AEtp) const
    {
        if (AEtp) {
            TETPConnectionParams params = static_cast<EtpStore &>(AStore).Params();
            params.Port = FPort;
            return std::make_unique<TETPServerWorker>(params);
        }
        THTTPConnectionParams params = static_cast<HttpStore &>(AStore).Params();
        params.PHPCommandsLink = QStringLiteral("http://127.0.0.1:%1/").arg(FPort);
        return std::make_unique<THTTPServerWorker>(params);
    }

private:
    QTemporaryDir FFolder;
    ServerProcess FProcess;
    int FPort = 0;
    bool FReady = false;
};

// A pass's processor whose worker is made as the test says.
class ProxyProcessor : public TDBServerProcessor
{
public:
    ProxyProcessor(IDBServerDataBase *ADataBase,
                   std::function<std::unique_ptr<TServerWorker>()> AMake)
        : TDBServerProcessor(ADataBase), FMake(std::move(AMake))
    {
    }

protected:
    std::unique_ptr<TServerWorker> CreateWorker(int) override { return FMake(); }

private:
    std::function<std::unique_ptr<TServerWorker>()> FMake;
};

} // namespace StoreTest
