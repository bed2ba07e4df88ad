/*
 * Tests the list of database accounts and the ways an account's server login becomes connection
 * parameters. The list tests work on a list file and a database folder inside a temporary folder;
 * the round trip saves one list and loads the file into a second one. In these lists the demo
 * account holds index 0, and user keys follow it. The remaining tests use no list: one splits a
 * login locally, the other asks an HTTPS server that the test itself runs. Both change the global
 * AccountsDeployment(), and the latter also the trusted certificate of TWeb, so each puts its
 * settings back at its end.
 */
#include "../base/WebTestServer.h"
#include "TestFolder.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "shell/unDataBaseAccounts.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace
{

// With only a name this describes a local key without login, password or account. The same record
// must go to MakeAccountKey and AddUserKey, which is why callers pass equal Info() values to both.
TKeyInfo Info(const QString &AName, TKeyServerHost AHost = rhLocal, const QString &ALogin = {},
              const QString &APassword = {}, const QString &AAccount = {})
{
    TKeyInfo info;
    info.DataBaseName = AName;
    info.Server.Host = AHost;
    info.Server.HostLogin = ALogin;
    info.Server.HostPassword = APassword;
    info.Server.Account = AAccount;
    return info;
}

// folder must stay the first member, since the two paths are initialised from it.
class DataBaseAccountsTest : public ::testing::Test
{
protected:
    TestFolder folder;
    QString listFile = folder.file(QStringLiteral("Accounts.txt"));
    QString dataBases = folder.file(QStringLiteral("DB"));
};

} // namespace

TEST_F(DataBaseAccountsTest, TheDemoAccountStaysFirst)
{
    TDataBaseAccounts accounts(listFile, dataBases);
    // The list holds the demo account before anything is loaded or added, and that account is
    // active.
    ASSERT_EQ(accounts.Count(), 1);
    TDataBaseAccount *demo = accounts.InsideDemoAccount();
    EXPECT_TRUE(demo->IsInside());
    EXPECT_TRUE(demo->IsDemo());
    EXPECT_EQ(accounts.ActiveAccount(), demo);
    EXPECT_EQ(demo->KeyInfo().DataBaseName, QStringLiteral("DemoDB"));
    EXPECT_EQ(demo->KeyInfo().Server.Host, rhBrinmoor);
    EXPECT_EQ(demo->Path(), dataBases + QStringLiteral("/DemoDB/"));
    EXPECT_EQ(demo->DisplayName(), QStringLiteral("Демонстрационная база данных"));

    int notified = 0;
    // Counts the list's notifications and insists that each carries code 1. The two additions give
    // 2; the total of 4 at the end leaves 2 for the activation and the two deletions together.
    accounts.RegisterListener(TItfNotifyEvent::Make(this, 1, [&](TItfObject *, NativeInt ACode,
                                                                 NativeInt, NativeInt) {
        EXPECT_EQ(ACode, 1);
        ++notified;
    }));
    TDataBaseAccount *a = accounts.AddUserKey(MakeAccountKey(Info("A")), Info("A"));
    TDataBaseAccount *b = accounts.AddUserKey(MakeAccountKey(Info("B")), Info("B"));
    EXPECT_EQ(notified, 2);
    accounts.SetActiveAccount(a);
    // The demo account is named here on purpose: the call removes a and passes over demo. Deleting
    // the active account leaves no active one; the demo account does not take its place.
    accounts.DeleteUserKeys({a, demo});
    EXPECT_EQ(accounts.ActiveAccount(), nullptr);
    EXPECT_EQ(accounts.Count(), 2);
    EXPECT_EQ(accounts.Items(0), demo);
    EXPECT_EQ(accounts.Items(1), b);
    // Without arguments all user keys go and the demo account remains, so Count() is 1 while
    // UserKeyCount() is 0.
    accounts.DeleteUserKeys();
    EXPECT_EQ(accounts.Count(), 1);
    EXPECT_EQ(accounts.Items(0), demo);
    EXPECT_EQ(accounts.UserKeyCount(), 0);
    EXPECT_EQ(notified, 4);
}

TEST_F(DataBaseAccountsTest, DisplayNames)
{
    TDataBaseAccounts accounts(listFile, dataBases);
    // A display name of blanks counts as a name: it is kept as given and not replaced by the
    // database name. The account without a display name below does fall back to "Two".
    TDataBaseAccount *blank =
        accounts.AddUserKey(MakeAccountKey(Info("One")), Info("One"), {}, QStringLiteral("   "));
    EXPECT_EQ(blank->DisplayName(), QStringLiteral("   "));
    EXPECT_TRUE(QFile::exists(blank->Path() + QStringLiteral("State.ini")));
    TDataBaseAccount *plain = accounts.AddUserKey(MakeAccountKey(Info("Two")), Info("Two"));
    EXPECT_EQ(plain->DisplayName(), QStringLiteral("Two"));
    // Outer blanks and quotes are what INI reading and writing easily strips, so these names must
    // come back character for character.
    for (const char *name : {"Гостиница", " Дом ", "\"Дача\"", "'"}) {
        accounts.SetAccountDisplayName(plain, QString::fromUtf8(name));
        EXPECT_EQ(plain->DisplayName(), QString::fromUtf8(name)) << name;
    }
    // A folder passed explicitly is used as the path itself, with a separator added, instead of
    // one named after the database under dataBases.
    TDataBaseAccount *elsewhere = accounts.AddUserKey(MakeAccountKey(Info("Three")),
                                                      Info("Three"), folder.file("Other"));
    EXPECT_EQ(elsewhere->Path(), folder.file("Other") + QLatin1Char('/'));
}

TEST_F(DataBaseAccountsTest, TheListRoundTripsOverAReadOnlyFile)
{
    {
        TDataBaseAccounts accounts(listFile, dataBases);
        for (const TKeyInfo &info :
             {Info("Hotel", rhBrinmoor, "user@host", "pa;ss word", "acc"),
              Info("Гостевой дом", rhClient, "логин", "", ""), Info("Local")})
            accounts.AddUserKey(MakeAccountKey(info), info);
        accounts.SaveUserKeys();
        // The second save has to replace a list file that is read-only. Index 2 is "Гостевой дом",
        // because the demo account is 0 and "Hotel" is 1.
        QFile::setPermissions(listFile, QFileDevice::ReadOwner);
        accounts.DeleteUserKeys({accounts.Items(2)});
        accounts.SaveUserKeys();
    }
    const QByteArray stored = [&] {
        QFile f(listFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(stored.contains("pa;ss word"));
    // One line for each user key left, "Hotel" and "Local"; the demo account is not written.
    EXPECT_EQ(stored.count('\n'), 2);

    // The saved file may still be read-only, and the append below needs write permission.
    QFile::setPermissions(listFile, QFile::permissions(listFile) | QFileDevice::WriteOwner);
    QFile f(listFile);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("garbage line\nTK1;9;;;;\nTK1;0;;;;Li4\n"); // "..": no folder outside
    f.close();

    TDataBaseAccounts accounts(listFile, dataBases);
    accounts.LoadUserKeys();
    // The demo account plus the two stored keys: none of the three appended lines became an
    // account, and they did not stop the good lines from loading.
    ASSERT_EQ(accounts.Count(), 3);
    EXPECT_TRUE(accounts.Items(0)->IsInside());
    const TKeyInfo &hotel = accounts.Items(1)->KeyInfo();
    EXPECT_EQ(hotel.DataBaseName, QStringLiteral("Hotel"));
    EXPECT_EQ(hotel.Server.Host, rhBrinmoor);
    EXPECT_EQ(hotel.Server.HostLogin, QStringLiteral("user@host"));
    EXPECT_EQ(hotel.Server.HostPassword, QStringLiteral("pa;ss word"));
    EXPECT_EQ(hotel.Server.Account, QStringLiteral("acc"));
    EXPECT_EQ(accounts.Items(2)->KeyInfo().DataBaseName, QStringLiteral("Local"));
    EXPECT_EQ(accounts.Items(2)->KeyInfo().Server.Host, rhLocal);

    // A missing list gives no stored accounts.
    TDataBaseAccounts none(folder.file("missing.txt"), dataBases);
    none.LoadUserKeys();
    EXPECT_EQ(none.Count(), 1);
}

TEST(DataBaseAccountFTP, TheLoginSplitsAtItsFirstAt)
{
    // These defaults serve a login without "@": the host comes from DefaultFTPHost, and MailDomain
    // is added to the user name.
    AccountsDeployment().DefaultFTPHost = QStringLiteral("ftp.example.test");
    AccountsDeployment().MailDomain = QStringLiteral("example.test");
    const struct {
        const char *Login, *Host, *User;
    } cases[] = {
        {"user@a@b", "a@b", "user"},
        {"user@ftp.host", "ftp.host", "user"},
        {"user", "ftp.example.test", "user@example.test"},
    };
    // "user@a@b" must give the host "a@b" and the user "user"; a split at the last "@" would give
    // "b" and "user@a". The key's account becomes the FTP folder, here "dir".
    for (const auto &c : cases) {
        const TFTPConnectionParams params = GetDataBaseAccountFTPParams(
            Info("X", rhBrinmoor, QString::fromLatin1(c.Login), "pw", "dir"));
        EXPECT_EQ(params.Host, QString::fromLatin1(c.Host)) << c.Login;
        EXPECT_EQ(params.Username, QString::fromLatin1(c.User)) << c.Login;
        EXPECT_EQ(params.Password, QStringLiteral("pw"));
        EXPECT_EQ(params.Dir, QStringLiteral("dir"));
        EXPECT_FALSE(params.Active);
    }
    AccountsDeployment() = TAccountsDeployment();
}

TEST(GetAccountInfo, FillsTheRecordsOnlyWhenTheServiceAgrees)
{
    if (!TWeb::IsOnline())
        GTEST_SKIP() << "the computer reports no network: no request is made";
    TestFolder folder;
    const QString cert = folder.file(QStringLiteral("cert.pem"));
    QByteArray answer;
    // The handler captures answer by reference, so assigning answer before a request chooses the
    // reply. The HTTP status is 200 in every case; agreement or refusal stands in the body's r
    // attribute.
    WebTestServer server([&](const WebTestRequest &) { return WebTestReply{200, {}, answer}; },
                         "127.0.0.1", cert);
    // The server uses the certificate in this file, so the client must trust it for the HTTPS
    // request to succeed.
    TWeb::SetTrustedCAFile(cert);
    // The first address refuses to connect; the second answers.
    AccountsDeployment().AccountInfoURLs = {
        QStringLiteral("https://127.0.0.1:1/getaccountinfo.php"),
        server.Url(QStringLiteral("/getaccountinfo.php"), QStringLiteral("https"))};

    const TKeyInfo info = Info(QStringLiteral("Отель"), rhBrinmoor,
                               QString::fromUtf8("Иван & Ко #1"), QStringLiteral("pw"),
                               QStringLiteral("a b"));
    TETPConnectionParams etp;
    THTTPConnectionParams http;
    TFTPConnectionParams ftp;
    answer = QByteArrayLiteral(
        "<i r=\"1\" h=\"ftp.example\" u=\"user\" p=\"\" d=\"/db\" a=\"1\" pl=\"https://x/c.php\" "
        "pd=\"dir\" etpp=\"2121\" etpu=\"etp.example\" etpa=\"acc\" etpw=\"secret\"/>");
    ASSERT_TRUE(GetAccountInfo(QStringLiteral("Tellomar"), QStringLiteral("8.39"), info, etp, http,
                               ftp, false));
    EXPECT_EQ(ftp.Host, QStringLiteral("ftp.example"));
    EXPECT_EQ(ftp.Username, QStringLiteral("user"));
    EXPECT_EQ(ftp.Password, QString());
    EXPECT_EQ(ftp.Dir, QStringLiteral("/db"));
    EXPECT_TRUE(ftp.Active);
    EXPECT_EQ(http.PHPCommandsLink, QStringLiteral("https://x/c.php"));
    EXPECT_EQ(http.PHPDir, QStringLiteral("dir"));
    EXPECT_EQ(etp.Port, 2121);
    EXPECT_EQ(etp.URL, QStringLiteral("etp.example"));
    EXPECT_EQ(etp.Account, QStringLiteral("acc"));
    EXPECT_EQ(etp.Password, QStringLiteral("secret"));

    // The login arrives whole: "&", "#", blanks and Cyrillic are encoded.
    ASSERT_EQ(server.Requests().size(), 1);
    // The query names differ from the record's: "acc" carries HostLogin and "dir" carries Account.
    // Unencoded, the "&" in the login would start a new parameter and the "#" would cut off the
    // rest.
    const QUrlQuery query(QUrl(QString::fromLatin1(server.Requests().constFirst().Path)));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("acc"), QUrl::FullyDecoded),
              QString::fromUtf8("Иван & Ко #1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("dir"), QUrl::FullyDecoded),
              QStringLiteral("a b"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("app")), QStringLiteral("Tellomar"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("mid")), ApplicationSession()->MachineID());

    // A refusal leaves the records empty.
    answer = QByteArrayLiteral("<i r=\"0\" h=\"ftp.example\"/>");
    // The records still hold the values of the successful call, so the empty host and the zero
    // port show that a refused call clears them, even though the reply names a host.
    EXPECT_FALSE(GetAccountInfo(QStringLiteral("Tellomar"), QStringLiteral("8.39"), info, etp,
                                http, ftp, false));
    EXPECT_TRUE(ftp.Host.isEmpty());
    EXPECT_EQ(etp.Port, 0);

    // A store whose certificate is not trusted is not asked.
    TWeb::SetTrustedCAFile({});
    // The reply would agree, so the failure comes from the missing trust and not from the answer.
    answer = QByteArrayLiteral("<i r=\"1\" h=\"ftp.example\"/>");
    EXPECT_FALSE(GetAccountInfo(QStringLiteral("Tellomar"), QStringLiteral("8.39"), info, etp,
                                http, ftp, false));
    // The last argument decides how a failure is reported: false gives a false result, as above,
    // and true throws.
    EXPECT_THROW(GetAccountInfo(QStringLiteral("Tellomar"), QStringLiteral("8.39"), info, etp,
                                http, ftp, true),
                 Exception);
    AccountsDeployment().AccountInfoURLs.clear();
}
