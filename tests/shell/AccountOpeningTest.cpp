// Opening an account without the window: a new local database gets its
// initial records, the first transaction of an added database applies on top
// of them, the user is found by login and password, and a shared account that
// cannot reach its store fails with a connection error. On a real folder
// store: the first account creates the shared database, later ones join it
// and write nothing, a second creator finds the store taken, and a creation
// cut short is finished.
#include "MainFormFixture.h"
#include "base/process/cuApplicationSession.h"
#include "base/files/cuIniFile.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuPasswords.h"
#include "base/values/cuTextUtils.h"
#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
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
#include "shell/unDBServerView.h"
#include "sync/unClientConnection.h"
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
        {4, nullptr, false},          {4, "ClientConnectionHTTPPHPCommandsLink", true},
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

// A shared database on a real folder store, with the synchronisation's
// calls installed as the program installs them. Every account here is a
// workstation of its own (its own data folder and machine identifier).
class SharedOpeningTest : public AccountOpeningTest
{
protected:
    SharedOpeningTest()
    {
        InstallSharedDataBaseCalls();
        Settings.Kind = cckFolder;
        Settings.Folder.Path = Store.path() + u'/';
        Values.DataBaseCaption = QStringLiteral("Гостиница у моря");
        Values.EmployeeName = QStringLiteral("Петров Пётр");
        Values.Login = QStringLiteral("admin");
        Values.Password = QStringLiteral("секрет");
    }
    ~SharedOpeningTest() override
    {
        Db.reset();
        SetCreateSharedDataBase({});
        global().DataBaseAccounts().SetActiveAccount(nullptr);
    }
    TDataBaseAccount *Add(bool ACreate)
    {
        return AddOwnStoreDataBaseAccount(global().DataBaseAccounts(),
                                          global().DataBasesPath(), Settings, ACreate);
    }
    // The account's database opened as the login opens it.
    void OpenAs(TDataBaseAccount *AAccount, const char *AMachine)
    {
        Db.reset();
        Downloaded = false;
        ApplicationSession()->SetMachineID(QString::fromLatin1(AMachine));
        global().DataBaseAccounts().SetActiveAccount(AAccount);
        Open(AAccount);
    }
    QString OpenError(TDataBaseAccount *AAccount, const char *AMachine)
    {
        try {
            OpenAs(AAccount, AMachine);
        } catch (const Exception &e) {
            Db.reset();
            return e.Message();
        }
        return {};
    }
    QStringList StoreFiles(const QString &AMask) const
    {
        return QDir(Store.path()).entryList({AMask}, QDir::Files);
    }
    static QStringList DataFiles(TDataBaseAccount *AAccount)
    {
        return QDir(AAccount->Path() + QStringLiteral("Data")).entryList(QDir::Files);
    }
    QString EmployeeName()
    {
        TTableReference persons(PersonsTable);
        return PersonsTable->Locate(Values.EmployeeID) ? PersonsTable->NameField()->Value()
                                                        : QString();
    }

    TestFolder Store;
    TClientConnectionSettings Settings;
    TTlmTableInitialValues Values;
};

TEST_F(SharedOpeningTest, TheFirstAccountCreatesTheDataBaseOnTheStoreAndOthersJoinIt)
{
    TDataBaseAccount *first = Add(true);
    EXPECT_TRUE(AccountCreatesDataBase(first));
    ApplicationSession()->SetMachineID(QStringLiteral("A01"));
    StartNewDataBase(global().DataBaseAccounts(), first, Values);
    EXPECT_EQ(first->DisplayName(), Values.DataBaseCaption);
    OpenAs(first, "A01");
    EXPECT_FALSE(AccountCreatesDataBase(first));
    EXPECT_FALSE(Downloaded);
    EXPECT_EQ(LocateError(first, "admin", "секрет"), QString());
    // The store holds a whole database: the data files and the first
    // transaction, and nothing of the upload on its way.
    EXPECT_EQ(StoreFiles("*{GPU}A01.ts").size(), 1);
    EXPECT_FALSE(StoreFiles("*.dax").isEmpty());
    for (const char *left : {"*.replacex", "CompoundCommit", "Locker*"})
        EXPECT_TRUE(StoreFiles(QString::fromLatin1(left)).isEmpty()) << left;
    EXPECT_TRUE(DataFiles(first).filter(QStringLiteral(".upload")).isEmpty());

    // A workstation that joins writes nothing before its login, downloads
    // the database and logs in with the creator's login and password.
    for (const char *machine : {"B02", "C03"}) {
        TDataBaseAccount *joined = Add(false);
        EXPECT_EQ(joined->DisplayName(), "Общая база данных");
        EXPECT_TRUE(DataFiles(joined).isEmpty()) << machine;
        OpenAs(joined, machine);
        EXPECT_TRUE(Downloaded);
        EXPECT_EQ(LocateError(joined, "admin", "секрет"), QString()) << machine;
        EXPECT_EQ(LocateError(joined, "1", "1").left(10), "Exception:");
        EXPECT_EQ(EmployeeName(), Values.EmployeeName);
        {
            TTableReference gen(GenTable);
            EXPECT_EQ(Gen()->DataBaseCaption()->Value(), Values.DataBaseCaption);
        }
        EXPECT_TRUE(StoreFiles(QStringLiteral("*") + QString::fromLatin1(machine) + "*").isEmpty());
    }
    EXPECT_EQ(StoreFiles("*{GPU}*.ts").size(), 1);
}

TEST_F(SharedOpeningTest, ASecondCreatorFindsTheStoreTakenAndJoinsAtItsNextLogin)
{
    TDataBaseAccount *first = Add(true);
    StartNewDataBase(global().DataBaseAccounts(), first, Values);
    OpenAs(first, "A01");
    TDataBaseAccount *late = Add(true);
    TTlmTableInitialValues other = Values;
    other.Login = QStringLiteral("boss");
    other.Password = QStringLiteral("другой");
    other.EmployeeName = QStringLiteral("Сидоров Сидор");
    StartNewDataBase(global().DataBaseAccounts(), late, other);
    EXPECT_EQ(OpenError(late, "B02"),
              "На этом сервере уже создана база данных другим рабочим местом. Это рабочее место "
              "подключится к ней: войдите с логином и паролем пользователя этой базы данных.");
    // Nothing of its own database is left to go up.
    EXPECT_FALSE(AccountCreatesDataBase(late));
    EXPECT_TRUE(DataFiles(late).isEmpty()) << DataFiles(late).join(u' ').toStdString();
    EXPECT_TRUE(StoreFiles("*B02*").isEmpty());
    EXPECT_EQ(StoreFiles("*{GPU}*.ts").size(), 1);

    OpenAs(late, "B02");
    EXPECT_TRUE(Downloaded);
    EXPECT_EQ(LocateError(late, "admin", "секрет"), QString());
    EXPECT_TRUE(LocateError(late, "boss", "другой").startsWith("Exception: Неправильный логин"));
    EXPECT_EQ(EmployeeName(), Values.EmployeeName);
}

TEST_F(SharedOpeningTest, ACreationCutShortIsFinishedAsThisWorkstationsOwn)
{
    TDataBaseAccount *first = Add(true);
    StartNewDataBase(global().DataBaseAccounts(), first, Values);
    // A run that sent the first transaction and stopped before the data
    // files went up.
    const QStringList uploads = DataFiles(first).filter(QStringLiteral(".upload"));
    ASSERT_EQ(uploads.size(), 1);
    const QString ts = uploads[0].chopped(7) + QStringLiteral(".ts");
    ASSERT_TRUE(QFile::copy(first->Path() + "Data/" + ts, Store.file(ts)));
    ASSERT_TRUE(QFile::remove(first->Path() + "Data/" + uploads[0]));
    OpenAs(first, "A01");
    EXPECT_FALSE(AccountCreatesDataBase(first));
    EXPECT_FALSE(StoreFiles("*.dax").isEmpty());
    EXPECT_EQ(LocateError(first, "admin", "секрет"), QString());

    // A run killed after the upload, before it noted the database done:
    // the next login takes the database there for its own and goes on.
    const QStringList before = StoreFiles("*.*");
    SetAccountCreatesDataBase(first, true);
    EXPECT_EQ(OpenError(first, "A01"), QString());
    EXPECT_FALSE(AccountCreatesDataBase(first));
    EXPECT_EQ(StoreFiles("*.*"), before);
    EXPECT_EQ(LocateError(first, "admin", "секрет"), QString());
}

TEST_F(SharedOpeningTest, AnAccountThatJoinsAStoreWithoutADataBaseIsToldSo)
{
    TDataBaseAccount *joined = Add(false);
    EXPECT_EQ(OpenError(joined, "B02"),
              "В хранилище пока нет полной базы данных. Возможно, ее как раз создает другое "
              "рабочее место: повторите вход через минуту или проверьте параметры подключения "
              "базы данных.");
    EXPECT_TRUE(DataFiles(joined).filter(QStringLiteral(".ts")).isEmpty());
    EXPECT_TRUE(StoreFiles("*").filter(QStringLiteral(".ts")).isEmpty());
}

} // namespace
