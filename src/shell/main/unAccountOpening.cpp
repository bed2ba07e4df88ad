/*
 * Takes an account from its settings to an opened database with the user's record current.
 * OpenAccountDataBase runs the steps: the connection is checked, the database is readied by
 * creating, initialising or downloading it, then the user is looked up. The dialog, the download
 * and the creation on a store come in as installed functions, and a step that needs a missing one
 * raises EConnectionError. ADownloadUpdatesExecuted passes through the steps by reference, so a
 * download made while readying the database is not repeated for an unknown login. Progress that
 * must outlast a run is kept as flags in the account's settings.
 */
#include "shell/main/unAccountOpening.h"

#include "base/files/cuIniFile.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuTextUtils.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/unDataBaseAccounts.h"
#include "sync/workers/unFolderServerWorker.h"
#include "sync/workers/unHTTPServerWorker.h"
#include "sync/workers/unYandexDiskServerWorker.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace
{

constexpr TLocalizedString sInvalidLogin{
    u"Invalid login",
    u"Неправильный логин. Пользователь с таким логином не существует в базе данных"};
constexpr TLocalizedString sInvalidPassword{
    u"Invalid password",
    u"Неверный пароль. Пользователь с таким логином существует, но пароль введен неверно"};
constexpr TLocalizedString sNoConnection{
    u"Could not connect to the server of the data base. Check the connection and try again.",
    u"Не удалось подключиться к серверу базы данных. Проверьте подключение и повторите попытку."};
constexpr TLocalizedString sNoStore{
    u"This program cannot work with shared data bases yet: the server of the data base "
    u"cannot be reached.",
    u"Эта версия программы пока не работает с общими базами данных: сервер базы данных "
    u"недоступен."};
constexpr TLocalizedString sConnectionNotConfigured{
    u"The connection of the data base to its server is not configured.",
    u"Подключение базы данных к серверу не настроено."};
constexpr TLocalizedString sUserNotFound{u"User not found", u"Пользователь не найден"};
constexpr TLocalizedString sNoDataBaseOnStore{
    u"The store holds no complete data base yet. Another workstation may be creating it just "
    u"now: try again in a minute, or check the connection settings of the data base.",
    u"В хранилище пока нет полной базы данных. Возможно, ее как раз создает другое рабочее "
    u"место: повторите вход через минуту или проверьте параметры подключения базы данных."};
constexpr TLocalizedString sStoreTaken{
    u"Another workstation has already created a data base on this server. This workstation "
    u"will join it: log in with the login and password of a user of that data base.",
    u"На этом сервере уже создана база данных другим рабочим местом. Это рабочее место "
    u"подключится к ней: войдите с логином и паролем пользователя этой базы данных."};

const QString kSettings = QStringLiteral("Settings");

// This and the next two accessors keep their function in a local static, built at the first call,
// so installing one works even during the start-up of another unit, whatever the order of
// initialisation. Until then the function is empty and tests as false.
TConnectionSettingsFormExecute &ConnectionSettingsForm()
{
    static TConnectionSettingsFormExecute execute;
    return execute;
}

TDownloadDataBaseUpdates &DownloadProc()
{
    static TDownloadDataBaseUpdates download;
    return download;
}

TCreateSharedDataBase &CreateProc()
{
    static TCreateSharedDataBase create;
    return create;
}

const QString kCreateOnServer = QStringLiteral("CreateDataBaseOnServer");
const QString kDataBaseNew = QStringLiteral("NewDataBase");

// The sign of a ready database throughout the login: the users table is the last one InitLocalDB
// fills, so its data file implies that the tables before it were handled.
bool UsersHaveDataFile(TTlmDataBase *ADataBase)
{
    return ADataBase->Storage(UsersTable)->DataFiles()->Count() > 0;
}

// Empties the data folder of a database that never reached its store, so
// that none of it (its first transaction above all) goes there later.
void DropUnsharedDataBaseFiles(const QString &ADataPath)
{
    const QDir folder(ADataPath);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // A failed removal counts only when the file is still there; one that vanished in the
        // meantime is as good as removed. Hidden and system files are listed too, so that none
        // stays behind unnoticed, while subfolders are left alone.
        if (!QFile::remove(folder.filePath(name)) && QFile::exists(folder.filePath(name)))
            throw EFileError(QStringLiteral("Не удалось удалить файл \"") + folder.filePath(name) +
                             QStringLiteral("\""));
    }
}

// Needs an account that is not null. Returns normally only for sdcCreated; the other outcomes
// leave by an exception, so the login never goes on with a database that is not on its store.
void CreateSharedDataBase(TTlmDataBase *ADataBase, TDataBaseAccount *AAccount)
{
    LogInfo(QStringLiteral("CreateSharedDataBase"));
    if (!CreateProc())
        throw EConnectionError(LoadLocalizedString(sNoStore));
    // InitLocalDB is handed over as a callback, not run first, because only the installed function
    // learns whether the store is free for a new database.
    switch (CreateProc()(ADataBase, [ADataBase] { InitLocalDB(ADataBase); })) {
    case sdcCreated:
        SetAccountCreatesDataBase(AAccount, false);
        return;
    case sdcStoreTaken:
        LogWarning(QStringLiteral("CreateSharedDataBase.StoreTaken"));
        // The files go before the flag. If a removal raises, the flag stays set and the next login
        // comes back here; cleared first, it would let that login take the leftover users file for
        // a ready database.
        DropUnsharedDataBaseFiles(ADataBase->DataPath());
        SetAccountCreatesDataBase(AAccount, false);
        throw Exception(LoadLocalizedString(sStoreTaken));
    case sdcCancelled:
        break;
    }
    // Reached after a cancel: the flag is untouched, so the next login tries the creation again.
    Abort();
}

// A missing account counts as local, which spares the callers a null check before they ask for
// downloads.
bool IsSharedAccount(const TDataBaseAccount *AAccount)
{
    return AAccount && AAccount->KeyInfo().Server.Host != rhLocal;
}

TUsersTable *Users()
{
    return static_cast<TUsersTable *>(UsersTable);
}

} // namespace

// Tests just the one value without which the chosen kind of connection cannot work, and does not
// contact the server. Blanks are trimmed: kind 1 with a folder path of three spaces gives an empty
// text and so false. A missing kind reads as 0 and is judged by the FTP host.
bool ClientConnectionConfigured(TIniFile &AIniFile)
{
    // Read as the server processor reads them: the texts are scrambled.
    switch (AIniFile.ReadInteger(kSettings, QStringLiteral("ClientConnectionIsFolder"), 0)) {
    case 1: {
        TFolderServerConnectionParams folder;
        ReadFolderServerConnectionParams(folder, AIniFile, kSettings,
                                         QStringLiteral("ClientConnectionFolder"));
        return !folder.Path.trimmed().isEmpty();
    }
    case 2: {
        TETPConnectionParams etp;
        ReadETPConnectionParams(etp, AIniFile, kSettings, QStringLiteral("ClientConnection"));
        return !etp.URL.trimmed().isEmpty();
    }
    case 3: {
        // Yandex.Disk: nothing can be reached without the token.
        TYandexDiskConnectionParams disk;
        ReadYandexDiskConnectionParams(disk, AIniFile, kSettings,
                                       QStringLiteral("ClientConnectionYD"));
        return !disk.Token.trimmed().isEmpty();
    }
    case 4: {
        THTTPConnectionParams http;
        ReadHTTPConnectionParams(http, AIniFile, kSettings, QStringLiteral("ClientConnectionHTTP"));
        return !http.PHPCommandsLink.trimmed().isEmpty();
    }
    case 0: {
        TFTPConnectionParams ftp;
        ReadFTPConnectionParams(ftp, AIniFile, kSettings, QStringLiteral("ClientConnection"));
        return !ftp.Host.trimmed().isEmpty();
    }
    // An unknown kind, say 7, passes as configured, so the login is not stopped here by a setting
    // this switch has no rule for.
    default:
        return true;
    }
}

void SetConnectionSettingsFormExecute(TConnectionSettingsFormExecute AExecute)
{
    ConnectionSettingsForm() = std::move(AExecute);
}

bool ConnectionSettingsFormInstalled()
{
    return bool(ConnectionSettingsForm());
}

bool RunConnectionSettingsForm(TDataBaseAccount *AAccount)
{
    return ConnectionSettingsForm() && ConnectionSettingsForm()(AAccount);
}

// Only rhClient accounts are examined; a null account, a local one and other hosts pass at once.
// After the dialog answers true the settings are not tested again, so the dialog is answerable for
// having stored them.
void CheckAccountConnection(TDataBaseAccount *AAccount)
{
    if (!AAccount || AAccount->KeyInfo().Server.Host != rhClient ||
        ClientConnectionConfigured(AAccount->IniFile()))
        return;
    if (!ConnectionSettingsForm())
        throw EConnectionError(LoadLocalizedString(sConnectionNotConfigured));
    if (!ConnectionSettingsForm()(AAccount))
        Abort();
}

void SetDownloadDataBaseUpdates(TDownloadDataBaseUpdates ADownload)
{
    DownloadProc() = std::move(ADownload);
}

// Tells two failures apart by message: no download function installed at all, or one that ran and
// answered false. An exception from the function itself passes through unchanged.
void DownloadDataBaseUpdates(TTlmDataBase *ADataBase)
{
    LogInfo(QStringLiteral("DownloadDataBaseUpdates"));
    if (!DownloadProc())
        throw EConnectionError(LoadLocalizedString(sNoStore));
    if (!DownloadProc()(ADataBase))
        throw EConnectionError(LoadLocalizedString(sNoConnection));
}

bool AccountCreatesDataBase(TDataBaseAccount *AAccount)
{
    return AAccount && AAccount->IniFile().ReadBool(kSettings, kCreateOnServer, false);
}

// Clearing removes the key instead of writing false, since a missing key already reads as false.
// AAccount must not be null here, unlike in AccountCreatesDataBase.
void SetAccountCreatesDataBase(TDataBaseAccount *AAccount, bool AValue)
{
    if (AValue)
        AAccount->IniFile().WriteBool(kSettings, kCreateOnServer, true);
    else
        AAccount->IniFile().DeleteKey(kSettings, kCreateOnServer);
}

void MarkAccountDataBaseNew(TDataBaseAccount *AAccount)
{
    AAccount->IniFile().WriteBool(kSettings, kDataBaseNew, true);
}

// Works once per mark: the first call after MarkAccountDataBaseNew deletes the key and returns
// true, the second finds no key and returns false. A caller that gets true must therefore do the
// work, as nothing will ask for it again.
bool TakeAccountDataBaseNew(TDataBaseAccount *AAccount)
{
    if (!AAccount || !AAccount->IniFile().ReadBool(kSettings, kDataBaseNew, false))
        return false;
    AAccount->IniFile().DeleteKey(kSettings, kDataBaseNew);
    return true;
}

void SetCreateSharedDataBase(TCreateSharedDataBase ACreate)
{
    CreateProc() = std::move(ACreate);
}

void CheckDataBaseInited(TTlmDataBase *ADataBase, TDataBaseAccount *AAccount,
                         bool &ADownloadUpdatesExecuted)
{
    LogInfo(QStringLiteral("CheckDataBaseInited"));
    // Asked before the data file test: an attempt that was cut short may already have made the
    // users file, and testing that first would open the database locally without finishing its
    // creation on the store.
    if (IsSharedAccount(AAccount) && AccountCreatesDataBase(AAccount)) {
        // Also after a creation cut short: what went up already is this
        // workstation's own and is recognised as such.
        CreateSharedDataBase(ADataBase, AAccount);
        return;
    }
    if (UsersHaveDataFile(ADataBase))
        return;
    if (!IsSharedAccount(AAccount)) {
        InitLocalDB(ADataBase);
        return;
    }
    DownloadDataBaseUpdates(ADataBase);
    // Set only after the download returned, since a failure raises above. LocateUser then knows
    // the data is fresh and reports an unknown login without a second download.
    ADownloadUpdatesExecuted = true;
    // Nothing to log in to: no database on the store, or one on its way.
    if (!UsersHaveDataFile(ADataBase))
        throw Exception(LoadLocalizedString(sNoDataBaseOnStore));
}

void InitLocalDB(TTlmDataBase *ADataBase)
{
    LogInfo(QStringLiteral("InitLocalDB"));
    // An identifier that is already there is kept, so repeating an interrupted initialisation does
    // not give the database a new identity.
    if (ADataBase->DataBaseID().isEmpty())
        ADataBase->SetDataBaseID(GenerateUniqueID());
    const bool backups = ADataBase->BackupDataFiles();
    ADataBase->SetBackupDataFiles(false);
    try {
        // Users must stay last. Its data file is what CheckDataBaseInited takes for a ready
        // database, so a failure at an earlier table leads to another run, in which tables that
        // already have a data file are skipped.
        for (TTlmTable *table : {GeneralValuesTable, GenTable, PersonsTable, UsersTable})
            InitLocalDBTable(ADataBase, table);
    } catch (...) {
        // The caller's backup setting has to come back on the failing path too, before the error
        // goes on.
        ADataBase->SetBackupDataFiles(backups);
        throw;
    }
    ADataBase->SetBackupDataFiles(backups);
}

void InitLocalDBTable(TTlmDataBase *ADataBase, TTlmTable *ATable)
{
    LogInfo(QStringLiteral("InitLocalDBTable ") + ATable->TableName());
    TTlmTableStorage *storage = ADataBase->Storage(ATable);
    TTlmDataFiles *files = storage->DataFiles();
    if (files->Count() > 0)
        return;
    // The order matters: the initial records are saved to the first data file before the folder's
    // transactions are read, so the file written here holds the initial records alone.
    storage->LoadInitialRecords(InitialRecordValues());
    TTlmDataFile *file = files->Add(0);
    file->MarkLoaded();
    storage->SaveToFile(file->LocalFileName(), file->Period());
    // The transaction files of the folder (the first transaction of an added
    // database) apply on top of the initial records.
    storage->LoadFromLocalFiles();
}

void RefreshLoginList(TTlmDataBase *ADataBase)
{
    QStringList logins;
    {
        // The read lock covers only the collecting of logins; sorting and writing the settings
        // happen after it is released.
        TTableReadLock lock(UsersTable);
        Users()->ForEachRead(
            [&] { logins << Users()->Login()->Value(); }, {});
    }
    // QString compares by character code, so capitals come before small letters: "bob", "Zoe",
    // "Ann" are stored as "Ann,Zoe,bob".
    std::sort(logins.begin(), logins.end());
    if (TIniFile *ini = ADataBase->IniFile())
        ini->WriteString(kSettings, QStringLiteral("Users"), logins.join(QLatin1Char(',')));
}

void ReadServiceAccessBaseTexts(TTlmDataBase *ADataBase)
{
    TIniFile *ini = ADataBase ? ADataBase->IniFile() : nullptr;
    // Called even without a settings file, then with empty texts, so that the values set for a
    // database opened earlier are replaced.
    SetServiceAccessBaseTexts(
        ini ? ini->ReadString(kSettings, QStringLiteral("ServiceAccessCode"), {}) : QString(),
        ini ? ini->ReadString(kSettings, QStringLiteral("ServiceAccessCodeUserRights"), {})
            : QString());
}

bool DataBaseLogsUserActions(TTlmDataBase *ADataBase)
{
    TIniFile *ini = ADataBase ? ADataBase->IniFile() : nullptr;
    return !ini || ini->ReadBool(kSettings, QStringLiteral("LogUserActions"), true);
}

// Tries the ways in a fixed order and stops at the first that applies: service codes, identifier,
// then login and password. Both mode flags are reset at the start, so a caller's old values never
// survive, and every normal return before the final lookup leaves its own record current.
void LocateUser(TTlmDataBase *ADataBase, TDataBaseAccount *AAccount, const QString &ALogin,
                const QString &APassword, const TID &AUser, bool &ADownloadUpdatesExecuted,
                bool &AGodMode, bool &AGodModeUseUserRights)
{
    LogInfo(QStringLiteral("LocateUser ") + ALogin);
    AGodMode = false;
    AGodModeUseUserRights = false;
    TTableReference reference(UsersTable);
    TUsersTable *users = Users();
    // Done before the user is checked, so the stored list is up to date even when this login
    // fails.
    RefreshLoginList(ADataBase);

    ReadServiceAccessBaseTexts(ADataBase);
    const QString fullCode = BuildServiceAccessCode(false);
    const QString userCode = BuildServiceAccessCode(true);
    if (!fullCode.isEmpty() && APassword == fullCode) {
        if (!users->Locate1(users->Login(), ALogin))
            users->First();
        AGodMode = true;
        return;
    }
    if (!userCode.isEmpty() && APassword == userCode && users->Locate1(users->Login(), ALogin)) {
        AGodMode = true;
        AGodModeUseUserRights = true;
        return;
    }
    // A given identifier decides alone: login and password are not consulted, and an unknown one
    // raises without trying a download.
    if (!AUser.isEmpty()) {
        if (!users->Locate(AUser))
            throw Exception(LoadLocalizedString(sUserNotFound) + QStringLiteral(": ") + AUser);
        return;
    }
    bool loginValid = false, passwordValid = false;
    TID user;
    bool found = users->FindUser(ALogin, APassword, loginValid, passwordValid, user);
    // Example: "anna" was added elsewhere and the local users file is older. The first search
    // fails, the download brings her record and the second search finds it. With the flag already
    // set the failure is final at once.
    if (!found && IsSharedAccount(AAccount) && !ADownloadUpdatesExecuted) {
        // A user added on another workstation may not have arrived yet. A
        // download that fails is a connection error, not a wrong login.
        DownloadDataBaseUpdates(ADataBase);
        // Set after the download, not before it: when the download raises, the flag stays false
        // and a later attempt may download again.
        ADownloadUpdatesExecuted = true;
        RefreshLoginList(ADataBase);
        found = users->FindUser(ALogin, APassword, loginValid, passwordValid, user);
    }
    if (!found) {
        // Both results come from the latest search, so after a download the message reflects the
        // updated users, not the old ones.
        if (!loginValid)
            throw Exception(LoadLocalizedString(sInvalidLogin));
        throw Exception(LoadLocalizedString(sInvalidPassword));
    }
    users->Locate(user);
}

// AAccount must not be null. The connection is checked before the database object exists, so a
// cancelled dialog leaves nothing to undo; later failures destroy the object through its
// unique_ptr. The order of the last two steps is fixed, as LocateUser searches the users table
// that CheckDataBaseInited fills.
std::unique_ptr<TTlmDataBase> OpenAccountDataBase(TDataBaseAccount *AAccount,
                                                  const QString &ADataSubPath,
                                                  const QString &ALogin, const QString &APassword,
                                                  const TID &AUser,
                                                  bool &ADownloadUpdatesExecuted, bool &AGodMode,
                                                  bool &AGodModeUseUserRights)
{
    CheckAccountConnection(AAccount);
    LogInfo(QStringLiteral("CreateDataBase"));
    auto db = std::make_unique<TTlmDataBase>(AAccount->Path(), ADataSubPath, &AAccount->IniFile());
    db->SetAccount(AAccount->KeyInfo().DataBaseName);
    db->SetServerConfigured(AAccount->KeyInfo().Server.Host != rhLocal);
    CheckDataBaseInited(db.get(), AAccount, ADownloadUpdatesExecuted);
    LocateUser(db.get(), AAccount, ALogin, APassword, AUser, ADownloadUpdatesExecuted, AGodMode,
               AGodModeUseUserRights);
    return db;
}

TUserDataSnapshot UserDataSnapshot(const TID &AUser)
{
    TUserDataSnapshot snapshot;
    TUsersTable *users = Users();
    if (AUser.isEmpty() || !users)
        return snapshot;
    // One read lock spans all the lookups, so the fields come from the same state of the record
    // and not from before and after a change.
    TTableReadLock lock(users);
    // Existence is tested by looking up the record's own identifier: it comes back equal to AUser
    // only when the record is there. Otherwise the remaining fields keep their defaults.
    snapshot.Exists = VarToText(users->Lookup(AUser, users->ID())) == AUser;
    if (!snapshot.Exists)
        return snapshot;
    snapshot.Login = VarToText(users->Lookup(AUser, users->Login()));
    snapshot.Password = VarToText(users->Lookup(AUser, users->Password()));
    snapshot.ReadItems = VarToText(users->Lookup(AUser, users->ReadItems()));
    snapshot.WriteItems = VarToText(users->Lookup(AUser, users->WriteItems()));
    snapshot.Addits = VarToText(users->Lookup(AUser, users->Addits()));
    snapshot.SessionLimitMinutes = users->Lookup(AUser, users->SessionLimitMinutes());
    return snapshot;
}
