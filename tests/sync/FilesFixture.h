#pragma once
// A database with the server-files table and the general settings, its
// folder on disk and its identifier, opened as the run's database; and an
// account whose file store is one of the test stores (a folder, or a real
// FTP server), or the maker's hosted store reached over FTP.
#include "../base/TestLog.h"
#include "../model/SettingsFixture.h"
#include "StoreKinds.h"

#include "base/files/cuIniFile.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "sync/unServerAccount.h"

#include <QDir>
#include <QFile>

namespace FilesTest
{

class Account : public IServerAccount
{
public:
    explicit Account(TKeyServerHost AHost = rhClient)
        : FHost(AHost), FIni(FFolder.file(QStringLiteral("State.ini")))
    {
        SetServerAccountFinder([this] { return this; });
    }
    ~Account() override { SetServerAccountFinder({}); }

    // The store of the account's own connection: a folder store by its
    // folder settings, any other by the FTP ones; on the hosted store the
    // FTP protocol of "BrinmoorConnection".
    void Use(const StoreTest::Store &AStore, bool AFolder)
    {
        const QString settings = QStringLiteral("Settings");
        if (FHost == rhBrinmoor) {
            FIni.WriteInteger(settings, QStringLiteral("ClientConnectionProtocol"), 102);
            AStore.WriteSettings(FIni, QStringLiteral("BrinmoorConnection"), QString());
            return;
        }
        UseKind(AStore, AFolder ? 1 : 0);
    }
    // The customer's own store by "ClientConnectionIsFolder": 1 a folder, 3
    // Yandex.Disk, 0 FTP.
    void UseKind(const StoreTest::Store &AStore, int AKind)
    {
        const QString settings = QStringLiteral("Settings");
        FIni.WriteInteger(settings, QStringLiteral("ClientConnectionIsFolder"), AKind);
        AStore.WriteSettings(FIni, settings,
                             AKind == 1   ? QStringLiteral("ClientConnectionFolder")
                             : AKind == 3 ? QStringLiteral("ClientConnectionYD")
                                          : QStringLiteral("ClientConnection"));
    }

    TKeyServerHost ServerHost() const override { return FHost; }
    TIniFile &IniFile() override { return FIni; }
    TFTPConnectionParams LoginFTPParams() const override { return {}; }
    bool RequestAccountInfo(TETPConnectionParams &, THTTPConnectionParams &,
                            TFTPConnectionParams &) override
    {
        return false;
    }

private:
    TKeyServerHost FHost;
    TestFolder FFolder;
    TIniFile FIni;
};

class DataBase : public ModelDataBase
{
public:
    explicit DataBase(const QString &AIdentifier = QStringLiteral("DB-0001"))
    {
        RegisterGeneralSettingsTables();
        RegisterFileServerFilesTable();
        Folder = FFolder.path() + u'/';
        Identifier = AIdentifier;
        // 26: the file store.
        Make({&GeneralValuesTable, &GenTable, &FileServerFilesTable}, {26});
        SetActiveDataBase(this);
    }
    ~DataBase() override { SetActiveDataBase(nullptr); }

    TFileServerFilesTable *Server() const { return FileServerFiles(); }

    // Writes a file under the database folder (ARelative with "/").
    QString Put(const QString &ARelative, const QByteArray &AData) const
    {
        const QString name = Folder + ARelative;
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(AData);
        return name;
    }

    // Appends a record in a transaction of its own.
    TID AddRecord(const QString &APath, const QString &AName, bool ADirectory, int AState,
                  qint64 ASize = 0, const QString &ACRC = {})
    {
        TFileServerFilesTable *t = Server();
        TTableUpdateLock update(t, true);
        t->Append();
        t->Path->SetValue(APath);
        t->RealName->SetValue(AName);
        t->IsDirectory->SetValue(ADirectory);
        t->State->SetValue(AState);
        t->FileSize->SetValue(qint32(ASize));
        t->CRC32->SetValue(ACRC);
        t->Post();
        return t->Cur();
    }

    // The records as "<path><name>:<state>" lines, folders ending in "\".
    QStringList Records() const
    {
        QStringList lines;
        TFileServerFilesTable *t = Server();
        t->ForEachRead([&] {
            lines << t->Path->Value() + t->RealName->Value() +
                         (t->IsDirectory->Value() ? QStringLiteral("\\") : QString()) + u':' +
                         QString::number(t->State->Value());
        }, {});
        lines.sort();
        return lines;
    }

private:
    TestFolder FFolder;
};

inline QByteArray ReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace FilesTest
