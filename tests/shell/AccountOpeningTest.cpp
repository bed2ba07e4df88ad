// Opening an account without the window: a new local database gets its
// initial records, the first transaction of an added database applies on top
// of them, the user is found by login and password, and a shared account that
// cannot reach its store fails with a connection error.
#include "MainFormFixture.h"
#include "base/cuApplicationSession.h"
#include "base/cuIniFile.h"
#include "base/cuKnot.h"
#include "base/cuPasswords.h"
#include "base/cuTextUtils.h"
#include "base/cuDateTime.h"
#include "base/cuDateTimeObject.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unAccountOpening.h"
#include "sync/workers/unYandexDiskServerWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

class AccountOpeningTest : public ::testing::Test, public MainFormFixture
{
protected:
    ~AccountOpeningTest() override
    {
        Db.reset();
        SetDownloadDataBaseUpdates({});
    }
    // Creates the database of the account and readies it.
    void Open(TDataBaseAccount *AAccount)
    {
        Db = std::make_unique<TTlmDataBase>(AAccount->Path(), QStringLiteral("Data"),
                                            &AAccount->IniFile());
        Db->SetServerConfigured(AAccount->KeyInfo().Server.Host != rhLocal);
        CheckDataBaseInited(Db.get(), AAccount, Downloaded);
    }
    QString LocateError(TDataBaseAccount *AAccount, const QString &ALogin,
                        const QString &APassword)
    {
        bool god = false, godRights = false;
        try {
            LocateUser(Db.get(), AAccount, ALogin, APassword, {}, Downloaded, god, godRights);
        } catch (const Exception &e) {
            return e.ClassName() + QStringLiteral(": ") + e.Message();
        }
        return {};
    }
    std::unique_ptr<TTlmDataBase> Db;
    bool Downloaded = false;
};

TEST_F(AccountOpeningTest, ANewLocalDataBaseGetsItsFirstUserAndFindsItByLoginAndPassword)
{
    TDataBaseAccount *account = AddLocalAccount(QStringLiteral("Local"));
    Open(account);
    EXPECT_FALSE(Db->DataBaseID().isEmpty());
    EXPECT_EQ(Db->Storage(UsersTable)->DataFiles()->Count(), 1);
    EXPECT_FALSE(Downloaded);

    const struct {
        QString Login, Password, Error;
    } cases[] = {
        {"1", "1", {}},
        {"2", "1",
         "Exception: Неправильный логин. Пользователь с таким логином не существует в базе "
         "данных"},
        {"1", "2",
         "Exception: Неверный пароль. Пользователь с таким логином существует, но пароль "
         "введен неверно"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocateError(account, c.Login, c.Password), c.Error) << c.Login.toStdString();
    // The logins are remembered for the login sheet.
    EXPECT_EQ(account->IniFile().ReadString("Settings", "Users", {}), "1");

    // A second opening finds the same database ready.
    Db.reset();
    Open(account);
    EXPECT_EQ(LocateError(account, "1", "1"), QString());
}

// The service codes and the logging of user actions come from the
// database's own settings file; a database without them opens no service
// mode, whatever another database configured.
TEST_F(AccountOpeningTest, ServiceCodesAndActionLoggingComeFromTheDataBaseSettings)
{
    TDataBaseAccount *account = AddLocalAccount(QStringLiteral("Service"));
    Open(account);
    EXPECT_TRUE(DataBaseLogsUserActions(Db.get()));
    account->IniFile().WriteString("Settings", "ServiceAccessCode",
                                   ScrambleSettingValue(QStringLiteral("svc"), 40361));
    account->IniFile().WriteBool("Settings", "LogUserActions", false);
    EXPECT_FALSE(DataBaseLogsUserActions(Db.get()));
    const QString code = QStringLiteral("svc") +
                         QString::number(QDateFromDate(LocalDateTimeNow()).day()) +
                         QString::number(QTimeFromDateTime(LocalDateTimeNow()).hour());
    bool god = false, godRights = false;
    LocateUser(Db.get(), account, QStringLiteral("1"), code, {}, Downloaded, god, godRights);
    EXPECT_TRUE(god);
    EXPECT_FALSE(godRights);

    account->IniFile().WriteString("Settings", "ServiceAccessCode", QString());
    EXPECT_NE(LocateError(account, QStringLiteral("1"), code), QString());
}

TEST_F(AccountOpeningTest, TheFirstTransactionOfAnAddedDataBaseAppliesItsFourValues)
{
    TDataBaseAccount *account = AddLocalAccount(QStringLiteral("Added"));
    TTlmTableInitialValues values;
    values.DataBaseCaption = QStringLiteral("Гостиница у моря");
    values.Modules = QStringLiteral("16,15");
    values.EmployeeName = QStringLiteral("Петров Пётр");
    values.Login = QStringLiteral("admin");
    values.Password = QStringLiteral("секрет");
    const TDateTime gmt = EncodeDate(2025, 3, 4) + EncodeTime(5, 6, 7, 89);
    const QString fileName = WriteFirstTransaction(account->Path(), values, gmt, "A1F");

    EXPECT_EQ(QFileInfo(fileName).fileName(), "20250304_050607089{GPU}A1F.ts");
    EXPECT_EQ(QFileInfo(fileName).absolutePath(), QDir(account->Path() + "Data").absolutePath());
    EXPECT_TRUE(QFile::exists(account->Path() + "Data/20250304_050607089{GPU}A1F.upload"));
    // The file goes to the store: the password only in its stored form.
    TTlmTransaction stored;
    stored.LoadFromFile(fileName);
    const QString text = stored.Data()->AsText();
    EXPECT_FALSE(text.contains("секрет"));
    int length = 0;
    const TKnot *user = stored.Data()->FindKnot(QStringLiteral("Users.Edit"));
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(IsEncodedPassword(user->ReadStr("Password"), length));

    Open(account);
    TTableReference gen(GenTable), general(GeneralValuesTable), persons(PersonsTable),
        users(UsersTable);
    EXPECT_EQ(Gen()->DataBaseCaption()->Value(), values.DataBaseCaption);
    EXPECT_EQ(GeneralValues()->GetValues(GeneralValueModules), "16,15");
    ASSERT_TRUE(PersonsTable->Locate(values.EmployeeID));
    EXPECT_EQ(PersonsTable->NameField()->Value(), values.EmployeeName);
    EXPECT_EQ(LocateError(account, "admin", "секрет"), QString());
    EXPECT_EQ(LocateError(account, "1", "1").left(10), "Exception:");
}

TEST_F(AccountOpeningTest, ASharedAccountThatCannotReachItsStoreFailsWithAConnectionError)
{
    // A shared database with users already: a login that is not found asks
    // the store once; a failed download is a connection error, not a wrong login.
    TDataBaseAccount *shared = AddLocalAccount(QStringLiteral("Shared"), rhClient);
    {
        TDataBaseAccount *local = AddLocalAccount(QStringLiteral("Shared"));
        Open(local);
        Db.reset();
    }
    int downloads = 0;
    SetDownloadDataBaseUpdates([&](TTlmDataBase *) {
        ++downloads;
        return false;
    });
    Open(shared);
    EXPECT_EQ(downloads, 0);
    const QString error = LocateError(shared, "nobody", "1");
    EXPECT_TRUE(error.startsWith("EConnectionError: ")) << error.toStdString();
    EXPECT_EQ(downloads, 1);
    // The right login needs no store.
    EXPECT_EQ(LocateError(shared, "1", "1"), QString());

    // A new shared database without any synchronisation cannot be opened.
    SetDownloadDataBaseUpdates({});
    Db.reset();
    TDataBaseAccount *fresh = AddLocalAccount(QStringLiteral("Fresh"), rhBrinmoor);
    EXPECT_THROW(Open(fresh), EConnectionError);
}

TEST_F(AccountOpeningTest, OwnStoreConnectionIsConfiguredByItsKind)
{
    const struct {
        int Kind;
        const char *Key;
        bool Configured;
    } cases[] = {
        {0, nullptr, false},          {0, "ClientConnectionHost", true},
        {1, nullptr, false},          {1, "ClientConnectionFolderPath", true},
        {2, nullptr, false},          {2, "ClientConnectionETPURL", true},
        {3, nullptr, false},          {3, "ClientConnectionYDToken", true},
        {3, "ClientConnectionHost", false}, // Yandex.Disk needs its token
        {3, "ClientConnectionToken", false}, // under the Yandex.Disk prefix
        {7, nullptr, true},
    };
    for (const auto &c : cases) {
        TestFolder folder;
        TIniFile ini(folder.file("State.ini"));
        ini.WriteInteger("Settings", "ClientConnectionIsFolder", c.Kind);
        if (c.Key)
            ini.WriteString("Settings", c.Key, "x");
        EXPECT_EQ(ClientConnectionConfigured(ini), c.Configured) << c.Kind << (c.Key ? c.Key : "");
    }
    // The settings as the connection dialog writes them: scrambled.
    {
        TestFolder folder;
        TIniFile ini(folder.file("State.ini"));
        ini.WriteInteger("Settings", "ClientConnectionIsFolder", 3);
        WriteYandexDiskConnectionParams({QStringLiteral("token"), QStringLiteral("Tellomar")}, ini,
                                        QStringLiteral("Settings"), QStringLiteral("ClientConnectionYD"));
        EXPECT_TRUE(ClientConnectionConfigured(ini));
        WriteYandexDiskConnectionParams({QStringLiteral(" "), QStringLiteral("Tellomar")}, ini,
                                        QStringLiteral("Settings"), QStringLiteral("ClientConnectionYD"));
        EXPECT_FALSE(ClientConnectionConfigured(ini));
    }
    // Without its settings dialog (another test may have installed it) an
    // unconfigured own store cannot be opened.
    SetConnectionSettingsFormExecute({});
    TDataBaseAccount *own = AddLocalAccount(QStringLiteral("Own"), rhClient);
    EXPECT_THROW(CheckAccountConnection(own), EConnectionError);
    SetConnectionSettingsFormExecute([](TDataBaseAccount *) { return false; });
    EXPECT_THROW(CheckAccountConnection(own), EAbort);
    SetConnectionSettingsFormExecute({});
}

} // namespace
