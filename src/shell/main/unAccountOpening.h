#pragma once
// The steps of a login that need no window: whether an own-store account's
// connection is configured, readying the database of an account (a new local
// one gets its initial records, a shared one is downloaded from its store),
// the list of logins kept in the account's settings, and finding the user by
// login and password. The main window runs them in this order under the lock
// of the account folder.
#include "base/cuExceptions.h"
#include "base/cuID.h"
#include "shell/main/unMainFormRules.h"

#include <functional>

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
// (Yandex.Disk) "ClientConnectionYDToken", 0 (the default) the FTP host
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

// A database whose users table has a data file is ready. Otherwise a local
// account gets its initial records (InitLocalDB), a shared one is downloaded
// (ADownloadUpdatesExecuted set).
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

// The user's record as the main window keeps it (Exists false when gone).
TUserDataSnapshot UserDataSnapshot(const TID &AUser);
