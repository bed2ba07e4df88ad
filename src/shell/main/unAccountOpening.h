#pragma once
// The steps of a login that need no window: whether an own-store account's
// connection is configured, readying the database of an account (a new local
// one gets its initial records, a shared one is downloaded from its store),
// the list of logins kept in the account's settings, and finding the user by
// login and password. The main window runs them in this order under the lock
// of the account folder.
#include "base/process/cuExceptions.h"
#include "base/values/cuID.h"
#include "shell/main/unMainFormRules.h"

#include <functional>
#include <memory>

class TDataBaseAccount;
class TIniFile;
class TTlmDataBase;
class TTlmTable;

// The store of a shared account could not be reached.
class EConnectionError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EConnectionError"); }
};

// Whether the own store of an account is set in its settings (section
// "Settings"), read by the workers' settings readers: "ClientConnectionIsFolder"
// 1 needs "ClientConnectionFolderPath", 2 "ClientConnectionETPURL", 3
// (Yandex.Disk) "ClientConnectionYDToken", 4 (the scripts)
// "ClientConnectionHTTPPHPCommandsLink", 0 (the default) the FTP host
// "ClientConnectionHost"; other values count as configured.
bool ClientConnectionConfigured(TIniFile &AIniFile);

// The connection settings dialog of an own-store account, installed by its
// unit: true when the user configured the connection.
using TConnectionSettingsFormExecute = std::function<bool(TDataBaseAccount *AAccount)>;
void SetConnectionSettingsFormExecute(TConnectionSettingsFormExecute AExecute);
bool ConnectionSettingsFormInstalled();
// The installed dialog for the account (false without one).
bool RunConnectionSettingsForm(TDataBaseAccount *AAccount);
// Before a shared account opens: an own-store account whose connection is
// not configured shows the dialog; a cancelled dialog ends the login silently
// (EAbort). Without the dialog the login fails with EConnectionError.
void CheckAccountConnection(TDataBaseAccount *AAccount);

// The download of a shared database's files from its store, installed by the
// synchronisation: true when the database is up to date. Until it is
// installed no store can be reached.
using TDownloadDataBaseUpdates = std::function<bool(TTlmDataBase *ADataBase)>;
void SetDownloadDataBaseUpdates(TDownloadDataBaseUpdates ADownload);
// Downloads the updates of a shared database; a download that fails, or the
// lack of any, raises EConnectionError.
void DownloadDataBaseUpdates(TTlmDataBase *ADataBase);

// An own-store account added on a store that held no database creates it
// there at its first login ([Settings] "CreateDataBaseOnServer" 1). The flag
// goes once the database is on the store, or once another workstation's
// database was found there first.
bool AccountCreatesDataBase(TDataBaseAccount *AAccount);
void SetAccountCreatesDataBase(TDataBaseAccount *AAccount, bool AValue);
// A database just made: its first start of work gives it the shipped
// templates (TTemplates::CopyShippedTemplates). Taking the mark clears it.
void MarkAccountDataBaseNew(TDataBaseAccount *AAccount);
bool TakeAccountDataBaseNew(TDataBaseAccount *AAccount);

// What creating a shared database on its store came to.
enum TSharedDataBaseCreation {
    sdcCreated,    // the store holds this workstation's new database
    sdcStoreTaken, // the store holds another database: nothing of this one went up
    sdcCancelled,  // the user cancelled the wait
};
// Puts the new database of a shared account on its store, installed by the
// synchronisation: under the store's lock, when the store holds no database
// but this workstation's, AInitLocal readies the local database (its
// initial records with the first transaction over them) and its
// transactions and data files go up. Store failures raise.
using TCreateSharedDataBase = std::function<TSharedDataBaseCreation(
    TTlmDataBase *ADataBase, const std::function<void()> &AInitLocal)>;
void SetCreateSharedDataBase(TCreateSharedDataBase ACreate);

// Readies the database of an account before the user is looked for:
// - a shared account that creates its database (AccountCreatesDataBase)
//   puts it on its store. When another workstation's database is there
//   first, what this workstation made goes from the data folder, the
//   account stays to join that database at its next login, and the
//   message that says so is raised;
// - otherwise a database whose users table has a data file is ready;
// - a local account gets its initial records (InitLocalDB);
// - a shared account downloads the store's database
//   (ADownloadUpdatesExecuted set); a store without a database raises.
void CheckDataBaseInited(TTlmDataBase *ADataBase, TDataBaseAccount *AAccount,
                         bool &ADownloadUpdatesExecuted);
// A new identifier when the database has none, then the initial records of
// GeneralValues, Gen, Persons and Users, each saved into its first data file
// (backups of data files off meanwhile). Transaction files already in the
// data folder (the first transaction of an added database) apply on top.
void InitLocalDB(TTlmDataBase *ADataBase);
// Only for a table without a data file.
void InitLocalDBTable(TTlmDataBase *ADataBase, TTlmTable *ATable);

// Writes the sorted logins of every user as comma text to [Settings] "Users"
// of the database's settings file.
void RefreshLoginList(TTlmDataBase *ADataBase);

// The database's own settings, in [Settings] of its settings file (kept by
// the installation, never synchronised): "ServiceAccessCode" and
// "ServiceAccessCodeUserRights", the enciphered base texts of the two
// service access codes (absent: no code opens the service mode), and
// "LogUserActions" (default 1: the action log records the users' actions).
void ReadServiceAccessBaseTexts(TTlmDataBase *ADataBase);
bool DataBaseLogsUserActions(TTlmDataBase *ADataBase);

// Makes the user the current record of the users table: by the service
// access codes of the database's settings (god mode), by identifier (AUser),
// or by login and password.
// A shared account that finds no user downloads its updates once per run
// and looks again. Raises "Неправильный логин…" or "Неверный пароль…", or
// EConnectionError when that download fails.
void LocateUser(TTlmDataBase *ADataBase, TDataBaseAccount *AAccount, const QString &ALogin,
                const QString &APassword, const TID &AUser, bool &ADownloadUpdatesExecuted,
                bool &AGodMode, bool &AGodModeUseUserRights);

// The steps of a login in their order, for the main window and for
// workstations without one: the account's connection checked
// (CheckAccountConnection), its database made over its folder (the data
// files in ADataSubPath, "Data" or empty), readied (CheckDataBaseInited) and
// the user located (LocateUser). Failures raise; nothing stays open then.
std::unique_ptr<TTlmDataBase> OpenAccountDataBase(TDataBaseAccount *AAccount,
                                                  const QString &ADataSubPath,
                                                  const QString &ALogin, const QString &APassword,
                                                  const TID &AUser,
                                                  bool &ADownloadUpdatesExecuted, bool &AGodMode,
                                                  bool &AGodModeUseUserRights);

// The user's record as the main window keeps it (Exists false when gone).
TUserDataSnapshot UserDataSnapshot(const TID &AUser);
