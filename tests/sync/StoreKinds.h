#pragma once
// The kinds of store the worker tests run on, each a real store: a folder,
// vsftpd, pyftpdlib, the Yandex.Disk stand-in, our command scripts under
// php-cli and our ETP server. A kind makes a store
// (its server started, in a folder of its own), workers on it (as many as a
// test wants, each with its own connection), and can write the worker's
// settings into a settings file for a program in another process. Tests of
// every kind loop over StoreKinds() (TEST_P); a new worker adds its kind here.
#include "StoreTestServers.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuWeb.h"
#include "sync/workers/unETPServerWorker.h"
#include "sync/workers/unFTPServerWorker.h"
#include "sync/workers/unFolderServerWorker.h"
#include "sync/workers/unHTTPServerWorker.h"
#include "sync/workers/unYandexDiskServerWorker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace StoreTest
{

class Store
{
public:
    virtual ~Store() = default;
    // The server runs (a folder store is always ready).
    virtual bool Ready() const = 0;
    // A new worker on the store's root, not yet connected.
    virtual std::unique_ptr<TServerWorker> MakeWorker() = 0;
    // The folder of this machine holding what the store's root holds.
    virtual QString Folder() const = 0;
    // The worker's settings under a section and a key prefix.
    virtual void WriteSettings(TIniFile &AIniFile, const QString &ASection,
                               const QString &APrefix) const = 0;
    // The store keeps times it is told to set (SetFileModificated).
    virtual bool KeepsSetTimes() const { return true; }
};

class FolderStore : public Store
{
public:
    FolderStore() { FParams.Path = FFolder.path(); }
    bool Ready() const override { return FFolder.isValid(); }
    std::unique_ptr<TServerWorker> MakeWorker() override
    {
        return std::make_unique<TFolderServerWorker>(FParams);
    }
    QString Folder() const override { return FFolder.path(); }
    void WriteSettings(TIniFile &AIniFile, const QString &ASection,
                       const QString &APrefix) const override
    {
        WriteFolderServerConnectionParams(FParams, AIniFile, ASection, APrefix);
    }

private:
    QTemporaryDir FFolder;
    TFolderServerConnectionParams FParams;
};

// A store on an FTP server of the given kind.
template <typename TServer> class FtpStore : public Store
{
public:
    template <typename... TArgs> explicit FtpStore(TArgs &&...AArgs)
        : FServer(std::forward<TArgs>(AArgs)...)
    {
        FParams.Host = FServer.Host();
        FParams.Username = FServer.User();
        FParams.Password = FServer.Password();
        FParams.Dir = FServer.StoreDir();
    }
    bool Ready() const override { return FServer.Ready(); }
    std::unique_ptr<TServerWorker> MakeWorker() override
    {
        return std::make_unique<TFTPServerWorker>(FParams);
    }
    QString Folder() const override { return FServer.StoreFolder(); }
    void WriteSettings(TIniFile &AIniFile, const QString &ASection,
                       const QString &APrefix) const override
    {
        WriteFTPConnectionParams(FParams, AIniFile, ASection, APrefix);
    }
    TServer &Server() { return FServer; }
    TFTPConnectionParams &Params() { return FParams; }

private:
    TServer FServer;
    TFTPConnectionParams FParams;
};
using VsftpdStore = FtpStore<VsftpdTestServer>;
using PyFtpStore = FtpStore<PyFtpTestServer>;

// Points the worker at the stand-in and trusts its CA while it lives.
class YandexDiskStore : public Store
{
public:
    YandexDiskStore()
    {
        QDir(FStandIn.DiskFolder()).mkpath(QStringLiteral("Tellomar"));
        FParams.Token = FStandIn.Token();
        FParams.Path = QStringLiteral("Tellomar");
        FSavedAddress = YandexDiskAPIAddress();
        YandexDiskAPIAddress() = FStandIn.Address();
        TWeb::SetTrustedCAFile(FStandIn.CAFile());
    }
    ~YandexDiskStore() override
    {
        YandexDiskAPIAddress() = FSavedAddress;
        TWeb::SetTrustedCAFile({});
    }
    bool Ready() const override { return FStandIn.Ready(); }
    std::unique_ptr<TServerWorker> MakeWorker() override
    {
        return std::make_unique<TYandexDiskServerWorker>(FParams);
    }
    QString Folder() const override { return FStandIn.DiskFolder() + QStringLiteral("/Tellomar"); }
    void WriteSettings(TIniFile &AIniFile, const QString &ASection,
                       const QString &APrefix) const override
    {
        WriteYandexDiskConnectionParams(FParams, AIniFile, ASection, APrefix);
    }
    YandexDiskStandIn &StandIn() { return FStandIn; }
    TYandexDiskConnectionParams &Params() { return FParams; }

private:
    YandexDiskStandIn FStandIn;
    TYandexDiskConnectionParams FParams;
    QString FSavedAddress;
};

class HttpStore : public Store
{
public:
    explicit HttpStore(const QString &ATestAnswer = {}) : FServer(ATestAnswer)
    {
        FParams.PHPCommandsLink = FServer.Link();
        FParams.PHPDir = FServer.StoreDir();
    }
    bool Ready() const override { return FServer.Ready(); }
    std::unique_ptr<TServerWorker> MakeWorker() override
    {
        return std::make_unique<THTTPServerWorker>(FParams);
    }
    QString Folder() const override { return FServer.StoreFolder(); }
    void WriteSettings(TIniFile &AIniFile, const QString &ASection,
                       const QString &APrefix) const override
    {
        WriteHTTPConnectionParams(FParams, AIniFile, ASection, APrefix);
    }
    HttpStoreServer &Server() { return FServer; }
    THTTPConnectionParams &Params() { return FParams; }

private:
    HttpStoreServer FServer;
    THTTPConnectionParams FParams;
};

class EtpStore : public Store
{
public:
    explicit EtpStore(const QString &ATestAnswer = {}, const QStringList &AExtra = {},
                      const QStringList &AWrapper = {})
        : FServer(ATestAnswer, AExtra, AWrapper)
    {
        FParams.URL = QStringLiteral("127.0.0.1");
        FParams.Port = FServer.Port();
        FParams.Account = FServer.Account();
        FParams.Password = FServer.Password();
    }
    bool Ready() const override { return FServer.Ready(); }
    std::unique_ptr<TServerWorker> MakeWorker() override
    {
        return std::make_unique<TETPServerWorker>(FParams);
    }
    QString Folder() const override { return FServer.StoreFolder(); }
    void WriteSettings(TIniFile &AIniFile, const QString &ASection,
                       const QString &APrefix) const override
    {
        WriteETPConnectionParams(FParams, AIniFile, ASection, APrefix);
    }
    EtpStoreServer &Server() { return FServer; }
    TETPConnectionParams &Params() { return FParams; }

private:
    EtpStoreServer FServer;
    TETPConnectionParams FParams;
};

struct StoreKind {
    const char *Name;
    std::function<bool()> Available;
    std::function<std::unique_ptr<Store>()> Make;
};

inline const std::vector<StoreKind> &StoreKinds()
{
    static const std::vector<StoreKind> kinds{
        {"Folder", [] { return true; }, [] { return std::make_unique<FolderStore>(); }},
        {"Vsftpd", &VsftpdTestServer::Available, [] { return std::make_unique<VsftpdStore>(); }},
        {"PyFtpdlib", &PyFtpTestServer::Available,
         [] { return std::make_unique<PyFtpStore>(); }},
        {"YandexDisk", [] { return QFile::exists(PythonProgram()); },
         [] { return std::make_unique<YandexDiskStore>(); }},
        {"HttpScripts", &HttpStoreServer::Available, [] { return std::make_unique<HttpStore>(); }},
        {"Etp", &EtpStoreServer::Available, [] { return std::make_unique<EtpStore>(); }},
    };
    return kinds;
}

// Writes the settings file a child workstation
// (helpers/WorkstationChild.cpp) is given for a store of the kind named
// AKind: section "Store" with "Kind", "Folder", the worker's settings and,
// for Yandex.Disk, the stand-in's address and CA file.
inline QString WriteWorkstationStoreSettings(const QString &AFileName, const QString &AKind,
                                             Store &AStore)
{
    TIniFile ini(AFileName);
    const QString section = QStringLiteral("Store");
    QString kind = QStringLiteral("Ftp");
    if (AKind == QLatin1String("HttpScripts"))
        kind = QStringLiteral("Http");
    else if (AKind == QLatin1String("Etp") || AKind == QLatin1String("YandexDisk"))
        kind = AKind;
    ini.WriteString(section, QStringLiteral("Kind"), kind);
    ini.WriteString(section, QStringLiteral("Folder"), AStore.Folder());
    AStore.WriteSettings(ini, section, {});
    if (auto *disk = dynamic_cast<YandexDiskStore *>(&AStore)) {
        ini.WriteString(section, QStringLiteral("Address"), disk->StandIn().Address());
        ini.WriteString(section, QStringLiteral("CAFile"), disk->StandIn().CAFile());
    }
    return AFileName;
}

// What a child workstation is given for a store of the kind AKind: a folder
// store's folder, any other store's settings written to AFileName.
inline QString WorkstationStoreArgument(const QString &AFileName, const QString &AKind,
                                        Store &AStore)
{
    return AKind == QLatin1String("Folder")
               ? AStore.Folder()
               : WriteWorkstationStoreSettings(AFileName, AKind, AStore);
}

inline std::string StoreKindName(const testing::TestParamInfo<StoreKind> &AInfo)
{
    return AInfo.param.Name;
}

} // namespace StoreTest
