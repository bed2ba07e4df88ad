// The connection settings dialog: the interval shown clamped and stored as
// typed, the service read and written, the ETP port's default and its error
// on the test, the folder's trailing separator, OK and the test enabled by
// the visible panel, the report of a real folder store, and the refusal of
// a local account.
#include "../orders/MessageBoxRecorder.h"
#include "ShellFixture.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuExceptions.h"
#include "shell/dialogs/unConnectionSettingsForm.h"
#include "shell/unDataBaseAccounts.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The member order matters: accounts takes its paths from the folder of global, so global must be
// built first and destroyed last.
struct ConnectionSettingsFormTest : ::testing::Test {
    GlobalFixture global;
    TDataBaseAccounts accounts{global.folder().path() + QStringLiteral("/Accounts.txt"),
                               global.folder().path() + QStringLiteral("/DB")};

    // Adds an account for the given host to the list. The host's number goes into the database
    // name, which keeps accounts of different hosts apart: rhBrinmoor gives "Hotel1", the name the
    // window title shows below.
    TDataBaseAccount *Account(TKeyServerHost AHost)
    {
        TKeyInfo info;
        info.DataBaseName = QStringLiteral("Hotel%1").arg(int(AHost));
        info.Server.Host = AHost;
        info.Server.HostLogin = QStringLiteral("login");
        info.Server.Account = QStringLiteral("hotel");
        return accounts.AddUserKey(MakeAccountKey(info), info);
    }
    // Reads the stored value straight from the account's INI file, past the dialog. The default of
    // -1 marks a key that was never written, which lets tests prove that nothing was saved.
    static int Setting(TDataBaseAccount *AAccount, const char *AKey, int ADefault = -1)
    {
        return AAccount->IniFile().ReadInteger(QStringLiteral("Settings"),
                                               QString::fromLatin1(AKey), ADefault);
    }
};

TEST_F(ConnectionSettingsFormTest, TheIntervalShowsClampedAndIsStoredAsTyped)
{
    TDataBaseAccount *account = Account(rhBrinmoor);
    // One value below the range, one above and one inside: 3 shows as 5, 100 as 60, and 20 stays
    // 20. A new form is built for each, after the value is written, because the form loads it on
    // construction.
    for (auto [stored, shown] : {std::pair{3, "5"}, std::pair{100, "60"}, std::pair{20, "20"}}) {
        account->IniFile().WriteInteger(QStringLiteral("Settings"),
                                        QStringLiteral("ClientConnectionServerSyncInterval"),
                                        stored);
        TConnectionSettingsForm form(account);
        EXPECT_EQ(form.Interval()->text(), shown);
    }
    TConnectionSettingsForm form(account);
    EXPECT_FALSE(form.Pages()->isTabVisible(form.Pages()->indexOf(form.ClientPage())));
    EXPECT_EQ(form.windowTitle(), "Параметры подключения к Hotel1");
    // 100 lies above the 60 that the form would show, yet it must reach the file unchanged.
    form.Interval()->setText(QStringLiteral("100"));
    // The stored protocol is not the button's index: button 2 is saved as 102.
    form.ProtocolButton(2)->setChecked(true);
    form.ApplySettings();
    EXPECT_EQ(Setting(account, "ClientConnectionServerSyncInterval"), 100);
    EXPECT_EQ(Setting(account, "ClientConnectionProtocol"), 102);
    // No own-store settings for an account on the maker's store.
    EXPECT_EQ(Setting(account, "ClientConnectionIsFolder"), -1);

    // An empty interval is not a number, so applying raises a conversion error instead of storing
    // a default.
    form.Interval()->setText(QString());
    EXPECT_THROW(form.ApplySettings(), EConvertError);
}

TEST_F(ConnectionSettingsFormTest, OwnStoreSettingsAreReadAndWrittenWhateverTheService)
{
    TDataBaseAccount *account = Account(rhClient);
    {
        TConnectionSettingsForm form(account);
        // Nothing stored: FTP.
        EXPECT_EQ(form.ServiceBox()->currentIndex(), 1);
        EXPECT_FALSE(form.Pages()->isTabVisible(form.Pages()->indexOf(form.BrinmoorPage())));
        EXPECT_FALSE(form.OKButton()->isEnabled());
        // Index 0 is the ETP service. URL and account are enough to enable OK; the cleared port
        // does not block it. Testing with the empty port raises an error, while applying stores
        // the default 51502.
        form.ServiceBox()->setCurrentIndex(0);
        form.ETPURL()->setText(QStringLiteral("etp.example"));
        form.ETPAccount()->setText(QStringLiteral("hotel"));
        form.ETPPort()->clear();
        EXPECT_TRUE(form.OKButton()->isEnabled());
        EXPECT_THROW(form.TestConnection(), EConvertError);
        // The folder belongs to another service than the one chosen, yet it is saved too, and
        // "/srv/share" gains its trailing separator.
        form.FolderPath()->setText(QStringLiteral("/srv/share"));
        form.ApplySettings();
    }
    // The stored code differs from the box's index: ETP is entry 0 in the box and 2 in the file.
    EXPECT_EQ(Setting(account, "ClientConnectionIsFolder"), 2);
    TClientConnectionSettings stored;
    ReadClientConnectionSettings(stored, account->IniFile());
    EXPECT_EQ(stored.ETP.Port, 51502);
    EXPECT_EQ(stored.ETP.URL, "etp.example");
    EXPECT_EQ(stored.Folder.Path, "/srv/share/");

    // The first form is gone by now, so what this one shows can only come from the INI file.
    TConnectionSettingsForm form(account);
    EXPECT_EQ(form.ServiceBox()->currentIndex(), 0);
    EXPECT_EQ(form.ETPPort()->text(), "51502");
    EXPECT_EQ(form.FolderPath()->text(), "/srv/share/");
    form.ServiceBox()->setCurrentIndex(3);
    form.FolderPath()->clear();
    EXPECT_FALSE(form.OKButton()->isEnabled());
    // An empty path stays empty; a separator added to it would turn it into the root folder.
    EXPECT_EQ(form.ClientSettings(false).Folder.Path, "");
    form.ServiceBox()->setCurrentIndex(2);
    // The form is never shown, so isVisible() would be false for every panel. isVisibleTo() tells
    // whether the panel would appear if the form did.
    EXPECT_TRUE(form.ServicePanel(2)->isVisibleTo(&form));
    EXPECT_FALSE(form.ServicePanel(0)->isVisibleTo(&form));
    EXPECT_FALSE(form.OKButton()->isEnabled());
    EXPECT_FALSE(form.TestButton()->isEnabled());
    form.YDToken()->setText(QStringLiteral("token"));
    EXPECT_TRUE(form.OKButton()->isEnabled());
    EXPECT_TRUE(form.TestButton()->isEnabled());
}

TEST_F(ConnectionSettingsFormTest, TheTestOfAFolderStoreReportsItsFilesGrouped)
{
    QTemporaryDir store;
    // Creates an empty file. ASSERT_TRUE returns from this lambda only, which works because the
    // lambda returns nothing.
    auto touch = [&](const QString &AName) {
        QFile file(store.filePath(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // The counts exercise the message's wording: 3 and 1234 both take the form "файла", and 1234
    // must be printed with its thousands apart, as "1 234".
    for (int i = 0; i < 3; ++i)
        touch(QStringLiteral("t%1.dax").arg(i));
    for (int i = 0; i < 1234; ++i)
        touch(QStringLiteral("%1.ts").arg(i));
    TDataBaseAccount *account = Account(rhClient);
    TConnectionSettingsForm form(account);
    form.ServiceBox()->setCurrentIndex(3);
    form.FolderPath()->setText(store.path());
    // Has to exist before the test of the connection runs, so that it catches the message box.
    MessageBoxRecorder boxes;
    form.TestConnection();
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0].toStdString(),
              "В указанном хранилище есть 3 файла данных и 1 234 файла транзакций.");
    EXPECT_EQ(boxes.Captions[0], "Проверка подключения");
    EXPECT_FALSE(QFile::exists(store.filePath(QStringLiteral("TestConnection.tmp"))));
    // The test writes nothing.
    EXPECT_EQ(Setting(account, "ClientConnectionIsFolder"), -1);
}

TEST_F(ConnectionSettingsFormTest, ALocalAccountIsRefused)
{
    TDataBaseAccount *account = Account(rhLocal);
    // A try block rather than EXPECT_THROW, because the text of the refusal is compared too.
    // FAIL() reports a call that returns without throwing.
    try {
        ConnectionSettingsFormExecute(account);
        FAIL() << "no refusal";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "Параметры подключения можно настроить только для сетевого "
                               "ключа. Данный ключ является локальным");
    }
}

} // namespace
