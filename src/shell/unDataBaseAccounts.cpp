/*
 * Keeps the list of database accounts, each with a key text, a folder and a settings file, and
 * asks a web service for an account's connection data. A key text packs the server data and the
 * database name into one line; LoadUserKeys turns the lines of the list file into accounts and
 * SaveUserKeys writes them back. The list owns its accounts and begins with a built-in demo
 * account, which is neither saved nor deleted with the others. Changes of the list and of display
 * names are announced with NotifyAccountsChanged. RequestAccountInfo passes an account's data on
 * to GetAccountInfo, which tries the configured addresses in turn.
 */
#include "shell/unDataBaseAccounts.h"

#include "base/process/cuApplicationSession.h"
#include "base/files/cuAtomicFile.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuGuardedFile.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuTextUtils.h"
#include "base/net/cuWeb.h"
#include "shell/unGlobal.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace
{

constexpr TLocalizedString sDemoDataBase{u"Demo Data Base", u"Демонстрационная база данных"};
const QString kDataBaseAccountsSettings = QStringLiteral("Settings");
const QString kDisplayName = QStringLiteral("DisplayName");
// The form of the key texts and the scrambler's key of their passwords.
const QString kKeyVersion = QStringLiteral("TK1");
// Saved key texts and the deployment's demo password are both scrambled with this number, so
// another value would make them unreadable.
constexpr int KeyPasswordScrambleKey = 27183;

// A list of accounts is a few lines; anything beyond this is no list.
constexpr qint64 MaxAccountListSize = qint64(16) << 20;

QString DataBaseAccountsWithSlash(const QString &APath)
{
    // "/data" becomes "/data/" and "/data/" stays as it is, so a name can be appended directly.
    return APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

QString EncodePart(const QString &AText)
{
    // This alphabet has only letters, digits, "-" and "_", so an encoded part cannot hold the ";"
    // that separates the parts of a key. "Demo" becomes "RGVtbw".
    return QString::fromLatin1(
        AText.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool DecodePart(const QString &AText, QString &AResult)
{
    // A character outside the alphabet makes the decoding fail instead of being skipped, and
    // AResult then keeps its old value.
    const auto decoded = QByteArray::fromBase64Encoding(
        AText.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    AResult = QString::fromUtf8(*decoded);
    return true;
}

// A database name that names one folder inside the databases folder.
bool IsSafeFolderName(const QString &AName)
{
    // GetAccountFolder appends the name to the databases folder, so ".." or a slash of either kind
    // would lead elsewhere, and an empty name would give the databases folder itself.
    return !AName.trimmed().isEmpty() && AName != QLatin1String(".") &&
           AName != QLatin1String("..") && !AName.contains(QLatin1Char('/')) &&
           !AName.contains(QLatin1Char('\\')) && !AName.contains(QChar(0));
}

// The settings file trims what it reads and takes off a pair of quotes: a
// name with blanks at its ends (or in quotes) is kept quoted so that it reads
// back as it was given.
void WriteDisplayName(TIniFile &AIniFile, const QString &AName)
{
    QString value = AName;
    // A name already in quotes gets a second pair, of which reading takes off only the outer one.
    // A single quote character is no pair, hence the size of at least 2.
    const bool quoted = value.size() >= 2 &&
                        (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    if (value != value.trimmed() || quoted)
        value = QLatin1Char('"') + value + QLatin1Char('"');
    AIniFile.WriteString(kDataBaseAccountsSettings, kDisplayName, value);
}

} // namespace

TAccountsDeployment &AccountsDeployment()
{
    // One object for the whole program, made at the first call. The demo values must be set before
    // a TDataBaseAccounts is made, as its constructor copies them.
    static TAccountsDeployment deployment;
    return deployment;
}

// ---------------------------------------------------------------- key texts

QString MakeAccountKey(const TKeyInfo &AKeyInfo)
{
    // The six parts stand in the order in which AccountKeyToKeyInfo reads them by index, so a
    // change of the order or number needs a new version text.
    return QStringList({kKeyVersion, QString::number(int(AKeyInfo.Server.Host)),
                        EncodePart(AKeyInfo.Server.HostLogin),
                        EncodePart(ScrambleSettingValue(AKeyInfo.Server.HostPassword,
                                                        KeyPasswordScrambleKey)),
                        EncodePart(AKeyInfo.Server.Account), EncodePart(AKeyInfo.DataBaseName)})
        .join(QLatin1Char(';'));
}

bool AccountKeyToKeyInfo(const QString &AKey, TKeyInfo &AKeyInfo)
{
    const QStringList parts = AKey.trimmed().split(QLatin1Char(';'));
    // The split keeps empty parts, so a key with an empty login or account still has six.
    if (parts.size() != 6 || parts[0] != kKeyVersion)
        return false;
    bool ok = false;
    const int host = parts[1].toInt(&ok);
    // Keeps the cast below within the enumeration; this relies on rhLocal being its lowest value
    // and rhClient its highest.
    if (!ok || host < rhLocal || host > rhClient)
        return false;
    // Decoding fills a local copy, so a key refused halfway leaves AKeyInfo unchanged.
    TKeyInfo info;
    info.Server.Host = TKeyServerHost(host);
    QString password;
    if (!DecodePart(parts[2], info.Server.HostLogin) || !DecodePart(parts[3], password) ||
        !DecodePart(parts[4], info.Server.Account) || !DecodePart(parts[5], info.DataBaseName))
        return false;
    if (!IsSafeFolderName(info.DataBaseName))
        return false;
    info.Server.HostPassword = UnscrambleSettingValue(password, KeyPasswordScrambleKey);
    AKeyInfo = info;
    return true;
}

QString GetAccountFolder(const TKeyInfo &AKeyInfo, const QString &ABaseFolder)
{
    // With the base "/data" and the database name "Shop" the folder is "/data/Shop/".
    return DataBaseAccountsWithSlash(DataBaseAccountsWithSlash(ABaseFolder) + AKeyInfo.DataBaseName);
}

TFTPConnectionParams GetDataBaseAccountFTPParams(const TKeyInfo &AKeyInfo)
{
    TFTPConnectionParams params;
    params.Username = AKeyInfo.Server.HostLogin;
    // A login may carry its own host: "shop@files" gives the user "shop" on the host "files".
    // "shop" alone gives the user "shop@" plus the mail domain, on the default host.
    const qsizetype at = params.Username.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        // The host must be copied out before the next line cuts it off.
        params.Host = params.Username.mid(at + 1);
        params.Username.truncate(at);
    } else {
        params.Host = AccountsDeployment().DefaultFTPHost;
        params.Username += QLatin1Char('@') + AccountsDeployment().MailDomain;
    }
    params.Password = AKeyInfo.Server.HostPassword;
    params.Dir = AKeyInfo.Server.Account;
    return params;
}

// ---------------------------------------------------------------- an account

TDataBaseAccount::TDataBaseAccount(const QString &AKey, const TKeyInfo &AKeyInfo,
                                   const QString &ADataBasePath, const QString &ADataBasesPath)
    : FKey(AKey), FKeyInfo(AKeyInfo),
      FPath(ADataBasePath.isEmpty() ? GetAccountFolder(AKeyInfo, ADataBasesPath)
                                    : DataBaseAccountsWithSlash(ADataBasePath))
{
}

TDataBaseAccount::~TDataBaseAccount() = default;

TIniFile &TDataBaseAccount::IniFile()
{
    // The folder and the file object are made on first use, so an account merely built from a key
    // creates nothing on disk. mkpath also succeeds when the folder is already there.
    if (!FIniFile) {
        if (!QDir().mkpath(FPath))
            throw EFileError(QStringLiteral("Не удалось создать папку \"") + FPath +
                             QStringLiteral("\""));
        FIniFile = std::make_unique<TIniFile>(FPath + QStringLiteral("State.ini"));
    }
    return *FIniFile;
}

TFTPConnectionParams TDataBaseAccount::LoginFTPParams() const
{
    return GetDataBaseAccountFTPParams(FKeyInfo);
}

bool TDataBaseAccount::RequestAccountInfo(TETPConnectionParams &AETP, THTTPConnectionParams &AHTTP,
                                          TFTPConnectionParams &AFTP)
{
    // The final false has a failed request logged and the next address tried, instead of an
    // exception.
    return GetAccountInfo(ProductName, ProductVersion, FKeyInfo, AETP, AHTTP, AFTP, false);
}

QString TDataBaseAccount::DisplayName()
{
    // Answered before IniFile is touched, so asking for the demo name creates no folder.
    if (IsDemo())
        return LoadLocalizedString(sDemoDataBase);
    const QString name = IniFile().ReadString(kDataBaseAccountsSettings, kDisplayName, {});
    return name.isEmpty() ? FKeyInfo.DataBaseName : name;
}

// ---------------------------------------------------------------- the list

TDataBaseAccounts::TDataBaseAccounts(const QString &AListFileName, const QString &ADataBasesPath)
    : FListFileName(AListFileName), FDataBasesPath(DataBaseAccountsWithSlash(ADataBasesPath))
{
    const TAccountsDeployment &deployment = AccountsDeployment();
    TKeyInfo demo;
    demo.Server.Host = rhBrinmoor;
    demo.Server.HostLogin = deployment.DemoLogin;
    demo.Server.HostPassword = UnscrambleSettingValue(deployment.DemoPassword,
                                                      KeyPasswordScrambleKey);
    demo.Server.Account = deployment.DemoAccount;
    demo.DataBaseName = QStringLiteral("DemoDB");
    // The demo account goes into FItems like any other, with an empty key; FIsInside is what keeps
    // it out of saving, counting and deleting.
    TDataBaseAccount *account = AddUserKey(QString(), demo);
    account->FIsInside = true;
    FActiveAccount = account;
}

TDataBaseAccounts::~TDataBaseAccounts()
{
    // This pointer owns nothing; it refers to one of the accounts freed next.
    FActiveAccount = nullptr;
    FreeListObjects(FItems);
}

TDataBaseAccount *TDataBaseAccounts::AddUserKey(const QString &AKey, const TKeyInfo &AKeyInfo,
                                                const QString &ADataBasePath,
                                                const QString &ADisplayName)
{
    auto *account = new TDataBaseAccount(AKey, AKeyInfo, ADataBasePath, FDataBasesPath);
    // The list owns the account from here on. It is appended before the name is written, so an
    // exception from IniFile does not leak it.
    FItems.append(account);
    if (!ADisplayName.isEmpty())
        WriteDisplayName(account->IniFile(), ADisplayName);
    // The notice carries the account as a number; DeleteUserKeys sends 0, since its accounts are
    // gone by then.
    Notify(NotifyAccountsChanged, NativeInt(account), 0);
    return account;
}

void TDataBaseAccounts::DeleteUserKeys(const QList<TDataBaseAccount *> &AAccounts)
{
    for (TDataBaseAccount *account : AAccounts) {
        // Null entries, built-in accounts and accounts that are not in the list are passed over.
        // The caller gives each living account once, as it is deleted here.
        if (!account || account->IsInside() || !FItems.removeOne(account))
            continue;
        // The active pointer must not outlive its account. No other account is chosen, so callers
        // have to expect null.
        if (FActiveAccount == account)
            FActiveAccount = nullptr;
        delete account;
    }
    Notify(NotifyAccountsChanged, 0, 0);
}

void TDataBaseAccounts::DeleteUserKeys()
{
    // Collected in a list of its own, because the other overload takes accounts out of FItems
    // while it runs.
    QList<TDataBaseAccount *> stored;
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
        if (!FItems[i]->IsInside())
            stored.append(FItems[i]);
    DeleteUserKeys(stored);
}

void TDataBaseAccounts::LoadUserKeys()
{
    // The stored accounts go before the file is read, so pointers to them become invalid and a
    // failed read leaves only the built-in account.
    DeleteUserKeys();
    QByteArray data;
    try {
        data = ReadGuardedFile(FListFileName, MaxAccountListSize);
    } catch (const EFileRefused &E) {
        // Only a refused file is logged; other failures to read count as an empty list.
        LogErrorEx(QStringLiteral("DataBaseAccounts.ListRefused"), E);
        return;
    } catch (const Exception &) {
        return; // no list yet
    }
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Trimming also removes the "\r" of Windows line ends, and the piece after the last
        // newline is empty and skipped.
        const QString key = line.trimmed();
        TKeyInfo info;
        if (key.isEmpty())
            continue;
        if (!AccountKeyToKeyInfo(key, info)) {
            // One bad line does not stop the others, but it gets no account, so the next
            // SaveUserKeys leaves it out of the file. The message omits the key text, which
            // carries the login and password.
            LogWarning(QStringLiteral("DataBaseAccounts.SkippedKey"));
            continue;
        }
        AddUserKey(key, info);
    }
}

void TDataBaseAccounts::SaveUserKeys()
{
    QByteArray data;
    for (const TDataBaseAccount *account : std::as_const(FItems))
        if (!account->IsInside())
            data += account->Key().toUtf8() + '\n';
    // Adds the owner's read and write rights to those the file has, so that a list marked
    // read-only can be replaced.
    if (QFile::exists(FListFileName))
        QFile::setPermissions(FListFileName, QFile::permissions(FListFileName) |
                                                 QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    ReplaceFileAtomically(FListFileName, data);
}

void TDataBaseAccounts::SetAccountDisplayName(TDataBaseAccount *AAccount,
                                              const QString &ADisplayName)
{
    // An empty name is stored as such and makes DisplayName fall back to the database name.
    WriteDisplayName(AAccount->IniFile(), ADisplayName);
    Notify(NotifyAccountsChanged, NativeInt(AAccount), 0);
}

int TDataBaseAccounts::UserKeyCount() const
{
    int count = 0;
    for (const TDataBaseAccount *account : FItems)
        if (!account->IsInside())
            ++count;
    return count;
}

namespace
{

// The parameters of the service's reply: those of the document itself, else
// those of its first knot.
const TKnot *AccountInfoKnot(const TKnot &ARoot)
{
    // A document with neither "r" nor a first knot is returned itself, so the result is never null
    // and the caller's check of "r" decides.
    if (ARoot.HasParam(QStringLiteral("r")) || !ARoot.FirstKnot())
        return &ARoot;
    return ARoot.FirstKnot();
}

} // namespace

// Asks the addresses in turn until one answers and accepts the reply only when its "r" is 1. The
// three results are cleared at the start and filled at the very end, so every false return leaves
// them cleared. With ARaise the first failed request ends the search with its exception.
bool GetAccountInfo(const QString &AApp, const QString &AVersion, const TKeyInfo &AKeyInfo,
                    TETPConnectionParams &AETP, THTTPConnectionParams &AHTTP,
                    TFTPConnectionParams &AFTP, bool ARaise)
{
    AETP = {};
    AHTTP = {};
    AFTP = {};
    if (!TWeb::IsOnline())
        return false;
    // Every value is percent-encoded, so that a login with "&", "#", blanks
    // or Cyrillic letters arrives whole and adds no parameter.
    QUrlQuery query;
    const auto add = [&](const char *AName, const QString &AValue) {
        // addQueryItem expects text that is already encoded, so "a&b" is given to it as "a%26b".
        query.addQueryItem(QString::fromLatin1(AName),
                           QString::fromLatin1(QUrl::toPercentEncoding(AValue)));
    };
    add("app", AApp);
    add("ver", AVersion);
    add("acc", AKeyInfo.Server.HostLogin);
    add("dir", AKeyInfo.Server.Account);
    add("mid", ApplicationSession()->MachineID());
    const QString queryText = query.query(QUrl::FullyEncoded);

    QString reply;
    bool answered = false;
    for (const QString &address : AccountsDeployment().AccountInfoURLs) {
        const QString url = address + u'?' + queryText;
        LogInfo(QStringLiteral("GetAccountInfo ") + url);
        try {
            answered = TWeb::Get(url, reply);
        } catch (const Exception &e) {
            if (ARaise)
                throw;
            LogError(QStringLiteral("GetAccountInfo ") + e.Message());
            // "answered" is still false here, since a true one would have left the loop, so a
            // failure at the last address counts as no answer.
            continue;
        }
        if (answered)
            break;
    }
    if (!answered || reply.isEmpty())
        return false;

    TKnot root;
    root.SetTreeStyle(root.TreeStyle() | nsEmptyIsValid);
    bool parsed = true;
    try {
        root.SetAsText(reply);
        // A structure marked invalid and an exception from the parser are treated alike.
        parsed = !root.InvalidStructure();
    } catch (const Exception &) {
        parsed = false;
    }
    const TKnot *info = parsed ? AccountInfoKnot(root) : nullptr;
    // A refusal or an unreadable reply is final: the remaining addresses are not asked.
    if (!info || info->ReadStr(QStringLiteral("r")) != u"1") {
        LogError(QStringLiteral("GetAccountInfoErrorResult ") +
                 (parsed ? root.AsText() : reply));
        return false;
    }
    AFTP.Host = info->ReadStr(QStringLiteral("h"));
    AFTP.Username = info->ReadStr(QStringLiteral("u"));
    AFTP.Password = info->ReadStr(QStringLiteral("p"));
    AFTP.Dir = info->ReadStr(QStringLiteral("d"));
    AFTP.Active = info->ReadStr(QStringLiteral("a")) == u"1";
    AHTTP.PHPCommandsLink = info->ReadStr(QStringLiteral("pl"));
    AHTTP.PHPDir = info->ReadStr(QStringLiteral("pd"));
    // A server that names no port listens on the protocol's own.
    const QString port = info->ReadStr(QStringLiteral("etpp")).trimmed();
    // Only an empty or blank port gets the default; text that is not a number gives 0.
    AETP.Port = port.isEmpty() ? ETPDefaultPort : port.toInt();
    AETP.URL = info->ReadStr(QStringLiteral("etpu"));
    AETP.Account = info->ReadStr(QStringLiteral("etpa"));
    AETP.Password = info->ReadStr(QStringLiteral("etpw"));
    return true;
}
