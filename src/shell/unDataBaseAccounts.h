#pragma once
// The databases this workstation can open: each account is a folder holding
// the database and the account's own settings file "State.ini", with a
// display name and where the database is shared (nowhere, on the maker's
// hosted store, or on the customer's own store). The list keeps the built-in
// demo account first and the stored accounts after it, in their stored order,
// and marks the account being opened or open. Listeners hear code 1 (the
// account concerned, or 0) whenever the list or an account's name changes.
//
// The account list file holds one key text per line; a key text carries the
// account data with the store password scrambled. The demo account is never
// stored.
#include "base/files/cuIniFile.h"
#include "base/knots/cuNode.h"
#include "base/values/cuArrays.h"
#include "sync/unServerAccount.h"

#include <QList>
#include <QString>

#include <QStringList>

#include <memory>

struct TKeyServer {
    TKeyServerHost Host = rhLocal;
    QString HostLogin; // the store login; for FTP a user name, "@" and the host
    QString HostPassword;
    QString Account; // the account or folder name on the store
};

struct TKeyInfo {
    TKeyServer Server;
    QString DataBaseName; // also the account folder's name
};


// An account is what the server processors work for (IServerAccount): its
// store login, settings file and the maker's account service.
class TDataBaseAccount : public IServerAccount
{
public:
    // ADataBasePath empty: the databases folder + the database name.
    TDataBaseAccount(const QString &AKey, const TKeyInfo &AKeyInfo, const QString &ADataBasePath,
                     const QString &ADataBasesPath);
    ~TDataBaseAccount() override;
    TDataBaseAccount(const TDataBaseAccount &) = delete;
    TDataBaseAccount &operator=(const TDataBaseAccount &) = delete;

    const QString &Key() const { return FKey; }
    const TKeyInfo &KeyInfo() const { return FKeyInfo; }
    bool IsInside() const { return FIsInside; }
    // With a trailing "/".
    const QString &Path() const { return FPath; }
    // "State.ini" of the account folder, which is made on first use.
    TIniFile &IniFile() override;
    TKeyServerHost ServerHost() const override { return FKeyInfo.Server.Host; }
    // GetDataBaseAccountFTPParams of the account's login.
    TFTPConnectionParams LoginFTPParams() const override;
    // GetAccountInfo for this program and version.
    bool RequestAccountInfo(TETPConnectionParams &AETP, THTTPConnectionParams &AHTTP,
                            TFTPConnectionParams &AFTP) override;
    bool IsDemo() const { return FKey.isEmpty(); }
    // The demo account's localised name; else [Settings] "DisplayName", or
    // the database name when that is empty.
    QString DisplayName();

private:
    friend class TDataBaseAccounts;

    QString FKey;
    TKeyInfo FKeyInfo;
    bool FIsInside = false;
    QString FPath;
    std::unique_ptr<TIniFile> FIniFile;
};

class TDataBaseAccounts : public TItfObject
{
public:
    static constexpr NativeInt NotifyAccountsChanged = 1;

    // The list file and the folder the account folders live in; the list
    // starts with the demo account, which is active.
    TDataBaseAccounts(const QString &AListFileName, const QString &ADataBasesPath);
    ~TDataBaseAccounts() override;

    TDataBaseAccount *AddUserKey(const QString &AKey, const TKeyInfo &AKeyInfo,
                                 const QString &ADataBasePath = {},
                                 const QString &ADisplayName = {});
    // Removes the given accounts (the demo account stays).
    void DeleteUserKeys(const QList<TDataBaseAccount *> &AAccounts);
    // Removes every stored account.
    void DeleteUserKeys();
    // The stored accounts again from the list file; lines that yield no
    // account are skipped, a missing file gives none.
    void LoadUserKeys();
    // Writes the stored accounts' key texts, one a line, even over a
    // read-only list file.
    void SaveUserKeys();
    void SetAccountDisplayName(TDataBaseAccount *AAccount, const QString &ADisplayName);

    int Count() const { return int(FItems.size()); }
    TDataBaseAccount *Items(int AIndex) const { return FItems[AIndex]; }
    TDataBaseAccount *InsideDemoAccount() const { return FItems.first(); }
    int UserKeyCount() const;
    TDataBaseAccount *ActiveAccount() const { return FActiveAccount; }
    void SetActiveAccount(TDataBaseAccount *AAccount) { FActiveAccount = AAccount; }
    const QString &ListFileName() const { return FListFileName; }

private:
    QString FListFileName;
    QString FDataBasesPath;
    QList<TDataBaseAccount *> FItems; // owned
    TDataBaseAccount *FActiveAccount = nullptr;
};

// The key text of account data and back (false when the text holds none).
QString MakeAccountKey(const TKeyInfo &AKeyInfo);
bool AccountKeyToKeyInfo(const QString &AKey, TKeyInfo &AKeyInfo);

// The base folder + the database name, with a trailing "/".
QString GetAccountFolder(const TKeyInfo &AKeyInfo, const QString &ABaseFolder);
// The FTP connection of a hosted account: the login splits at its first "@"
// into the user name and the host; without "@" the maker's host and mail
// domain complete it.
TFTPConnectionParams GetDataBaseAccountFTPParams(const TKeyInfo &AKeyInfo);

// The deployment's configuration of the maker's store: the demo account's
// login, password (scrambled) and account, the default FTP host and mail
// domain, and the two addresses of the account-information script
// ("…/getaccountinfo.php"), asked in turn. Empty here.
struct TAccountsDeployment {
    QString DemoLogin;
    QString DemoPassword;
    QString DemoAccount;
    QString DefaultFTPHost;
    QString MailDomain;
    QStringList AccountInfoURLs;
};
TAccountsDeployment &AccountsDeployment();

// Asks the maker's account-information service for the connection of a
// hosted account's store. The values go percent-encoded; https addresses are
// checked (certificate and host). True with the three records filled when the
// service answers r="1"; false (records cleared) when the computer is
// offline, the service refuses or cannot be reached. A network error is
// logged, or raised with ARaise.
bool GetAccountInfo(const QString &AApp, const QString &AVersion, const TKeyInfo &AKeyInfo,
                    TETPConnectionParams &AETP, THTTPConnectionParams &AHTTP,
                    TFTPConnectionParams &AFTP, bool ARaise);
