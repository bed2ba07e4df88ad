// The dialog that adds a database account and the own-store panel it shares
// with the connection dialog: an own store is reached before the account is
// added; an empty store makes a new database (the wizard follows), one that
// holds a database is joined with nothing written; an unreachable store adds
// nothing. The panel: every kind's settings, the FTP port that takes any
// port, the scripts' address, and the Yandex.Disk note without the program's
// client at the service.
#include "../shell/ShellFixture.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "shell/dialogs/unClientConnectionPanel.h"
#include "shell/dialogs/unYandexAuthForm.h"
#include "shell/main/unAccountOpening.h"
#include "shell/unGlobal.h"
#include "sync/workers/unYandexDiskServerWorker.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

// GoogleTest builds a new fixture for each test, so the global object and the store folder are not
// shared between tests. Inside one test they are shared, which is why the loop below has to empty
// the folder itself.
struct AttachDataBaseFormTest : ::testing::Test {
    GlobalFixture global;
    TestFolder store;

    // A destructor's body runs before the members are destroyed, so the accounts are still
    // reachable here and the keys the test added can be deleted.
    ~AttachDataBaseFormTest() override { global.global().DataBaseAccounts().DeleteUserKeys(); }
    // Puts a one-byte file into the store; the counts expected below come out right although the
    // content is no real data. A failed ASSERT returns from this method alone, and the calling
    // test goes on.
    void Touch(const char *AName)
    {
        QFile file(store.file(QString::fromLatin1(AName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    int AccountCount() { return global.global().DataBaseAccounts().UserKeyCount(); }
};

TEST_F(AttachDataBaseFormTest, AnOwnStoreIsReachedFirstAndDecidesBetweenANewDataBaseAndJoining)
{
    // Counts holds the Russian plural forms for 0, 1 and 2 files. The last case shows that a
    // single transaction file without a data file is already a database to join.
    struct {
        QStringList Files;
        bool Creates;
        const char *Counts;
    } cases[] = {{{}, true, ""},
                 {{"a.dax", "1.ts", "2.ts"}, false, "1 файл данных и 2 файла транзакций"},
                 {{"1.ts"}, false, "0 файлов данных и 1 файл транзакций"}};
    for (const auto &c : cases) {
        // Removes what the previous case left. Without it the third case would still find a.dax,
        // 1.ts and 2.ts and count 1 and 2 files instead of 0 and 1.
        for (const QString &name : QDir(store.path()).entryList(QDir::Files))
            QFile::remove(store.file(name));
        for (const QString &name : c.Files)
            Touch(name.toLatin1().constData());
        TAttachDataBaseForm form;
        form.OwnStoreButton()->setChecked(true);
        // Choosing the own store is not enough for OK: the button opens once the folder is named.
        EXPECT_FALSE(form.OKButton()->isEnabled());
        EXPECT_EQ(form.Connection()->Kind(), cckFolder);
        form.Connection()->FolderPath()->setText(store.path());
        EXPECT_TRUE(form.OKButton()->isEnabled());
        // Accounts added by earlier cases remain until the fixture goes, so the count is compared
        // with the one just before, not with a fixed number.
        const int before = AccountCount();
        form.ApplyOK();
        ASSERT_NE(form.Account(), nullptr);
        TDataBaseAccount *account = form.Account();
        EXPECT_EQ(AccountCount(), before + 1);
        EXPECT_EQ(account->KeyInfo().Server.Host, rhClient);
        // The answer is checked twice, from the dialog and from the account itself, because the
        // account has to carry it on after the dialog is closed.
        EXPECT_EQ(form.CreatesDataBase(), c.Creates);
        EXPECT_EQ(AccountCreatesDataBase(account), c.Creates);
        EXPECT_EQ(account->DisplayName(), c.Creates ? "Моя база данных" : "Общая база данных");
        TClientConnectionSettings stored;
        // Reads the settings back from the account's own ini file, which proves that they were
        // stored and not just held by the panel.
        ReadClientConnectionSettings(stored, account->IniFile());
        EXPECT_EQ(stored.Kind, cckFolder);
        // The folder was typed without a slash at its end; the stored path has one.
        EXPECT_EQ(stored.Folder.Path, store.path() + u'/');
        EXPECT_TRUE(ClientConnectionConfigured(account->IniFile()));
        // Nothing of a database is written before the login.
        EXPECT_TRUE(QDir(account->Path() + "Data").entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(QFile::exists(store.file("TestConnection.tmp")));
        if (!c.Creates) {
            // The full sentence is compared, with the counts of this case put in place of %1. In
            // the creating case Counts is empty and there is no such text to check.
            EXPECT_EQ(JoinedDataBaseText(form.StoreCounts()),
                      QStringLiteral("В хранилище найдена база данных (%1). Рабочее место "
                                     "подключится к ней при входе: войдите с логином и паролем "
                                     "пользователя этой базы данных.")
                          .arg(QString::fromUtf8(c.Counts)));
        }
    }
}

TEST_F(AttachDataBaseFormTest, AStoreThatCannotBeReachedAddsNoAccount)
{
    TAttachDataBaseForm form;
    form.OwnStoreButton()->setChecked(true);
    form.Connection()->ServiceBox()->setCurrentIndex(0); // ETP
    // Listening without a port lets the system choose one. The number has to be read before
    // close(), after which serverPort() gives 0; once closed, nothing of this test answers on that
    // port.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    form.Connection()->ETPURL()->setText(QStringLiteral("127.0.0.1"));
    form.Connection()->ETPPort()->setText(QString::number(port));
    form.Connection()->ETPAccount()->setText(QStringLiteral("hotel"));
    // OK being enabled shows that the form is complete, so the failure below comes from trying the
    // connection and not from an empty field.
    ASSERT_TRUE(form.OKButton()->isEnabled());
    const int before = AccountCount();
    // The kind of exception is left open here; what counts is that it is raised before an account
    // exists, as the next two checks show.
    EXPECT_ANY_THROW(form.ApplyOK());
    EXPECT_EQ(form.Account(), nullptr);
    EXPECT_EQ(AccountCount(), before);
    // A port that is not a number is refused before anything is tried.
    form.Connection()->ETPPort()->setText(QString());
    EXPECT_THROW(form.ApplyOK(), EConvertError);
    EXPECT_EQ(AccountCount(), before);
}

TEST_F(AttachDataBaseFormTest, ThePanelKeepsEveryKindsSettings)
{
    TClientConnectionPanel panel;
    // Each row is the typed host, the typed port and the host as stored. Port 21 is left out,
    // another port is joined as host:port, spaces around the host are cut off, and a port already
    // typed into the host is kept while the port field says 21.
    struct {
        const char *Host;
        const char *Port;
        const char *Stored;
    } ports[] = {{"ftp.example", "21", "ftp.example"},
                 {"ftp.example", "2121", "ftp.example:2121"},
                 {" ftp.example ", "990", "ftp.example:990"},
                 {"ftp.example:2200", "21", "ftp.example:2200"}};
    panel.ServiceBox()->setCurrentIndex(1);
    EXPECT_EQ(panel.Kind(), cckFTP);
    EXPECT_FALSE(panel.FTPPort()->isReadOnly());
    for (const auto &p : ports) {
        panel.FTPHost()->setText(QString::fromUtf8(p.Host));
        panel.FTPPort()->setText(QString::fromUtf8(p.Port));
        EXPECT_EQ(panel.Settings(true).FTP.Host, p.Stored) << p.Host << " " << p.Port;
    }
    // With true the settings are checked and an empty port raises; with false they are returned as
    // they stand. The expected host is the one the last row of the loop left in the field.
    panel.FTPPort()->clear();
    EXPECT_THROW(panel.Settings(true), EConvertError);
    EXPECT_EQ(panel.Settings(false).FTP.Host, "ftp.example:2200");

    TClientConnectionSettings settings;
    // HTTP is the chosen kind, yet the FTP fields are filled as well: the panel has to show and
    // give back the settings of a kind that is not chosen, or switching kinds would lose them.
    settings.Kind = cckHTTP;
    settings.FTP.Host = QStringLiteral("ftp.example:2121");
    settings.FTP.Dir = QStringLiteral("store");
    settings.FTP.Username = QStringLiteral("hotel");
    settings.HTTP.PHPCommandsLink = QStringLiteral("https://example.ru/tellomar/");
    settings.HTTP.PHPDir = QStringLiteral("hotel1");
    panel.SetSettings(settings);
    EXPECT_EQ(panel.Kind(), cckHTTP);
    // The panel itself is not shown in this test, so isVisible() would be false for its children;
    // isVisibleTo() asks whether the child would appear if the panel did.
    EXPECT_TRUE(panel.ServicePanel(4)->isVisibleTo(&panel));
    // The stored "ftp.example:2121" is split into the host and port fields here and joined again
    // by Settings() at the end.
    EXPECT_EQ(panel.FTPHost()->text(), "ftp.example");
    EXPECT_EQ(panel.FTPPort()->text(), "2121");
    EXPECT_EQ(panel.FTPDir()->text(), "store");
    EXPECT_TRUE(panel.Filled());
    panel.HTTPDir()->clear();
    EXPECT_FALSE(panel.Filled());
    panel.HTTPDir()->setText(QStringLiteral("hotel1"));
    panel.HTTPLink()->setText(QStringLiteral("https://example.ru/scripts"));
    const TClientConnectionSettings back = panel.Settings(false);
    // The address was typed without a slash at its end and comes back with one.
    EXPECT_EQ(back.HTTP.PHPCommandsLink, "https://example.ru/scripts/");
    EXPECT_EQ(back.FTP.Host, "ftp.example:2121");
    EXPECT_EQ(back.FTP.Dir, "store");
}

TEST_F(AttachDataBaseFormTest, YandexDiskSaysAtOnceWhenNoTokenCanBeAskedFor)
{
    // A copy, because the function gives access to the program-wide settings that the loop
    // overwrites.
    const TYandexOAuthSettings saved = YandexOAuthSettings();
    const bool links = ApplicationSession()->ShowWebLinks();
    for (bool configured : {false, true}) {
        YandexOAuthSettings().ClientID = configured ? QStringLiteral("0123456789abcdef") : QString();
        YandexOAuthSettings().ClientSecret = configured ? QStringLiteral("fedcba") : QString();
        // Web links are switched on in both passes, so the client's ID and secret are the one
        // thing that differs between them.
        ApplicationSession()->SetShowWebLinks(true);
        TClientConnectionPanel panel;
        panel.ServiceBox()->setCurrentIndex(2);
        EXPECT_EQ(panel.YDNote()->isVisibleTo(&panel), !configured);
        EXPECT_EQ(panel.YDTokenButton()->isEnabled(), configured);
        // A token obtained elsewhere still does.
        panel.YDToken()->setText(QStringLiteral("token"));
        EXPECT_TRUE(panel.Filled());
    }
    // Puts the shared state back for later tests. The loop uses EXPECT and no ASSERT, so a failed
    // check does not skip these two lines.
    YandexOAuthSettings() = saved;
    ApplicationSession()->SetShowWebLinks(links);
    // The service's public addresses unless the deployment names others.
    EXPECT_EQ(YandexOAuthSettings().Host, QString::fromUtf16(YandexOAuthPublicHost));
    EXPECT_EQ(YandexDiskAPIAddress(), QString::fromUtf16(YandexDiskPublicAPIAddress));
}

} // namespace
