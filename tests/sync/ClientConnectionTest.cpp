// The own-store connection settings and their test: what the dialog writes
// reads back; and the test run on a worker made from the settings, on a real
// store of each kind the dialog offers (a folder, FTP, ETP, Yandex.Disk).
#include "../base/TestLog.h"
#include "StoreKinds.h"

#include "base/files/cuIniFile.h"
#include "sync/unClientConnection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace StoreTest;

namespace
{

// One run of the store test. Name has to equal the name of a kind in StoreKinds(), Kind is the
// number written to the settings, and Prefix starts the names of the keys that hold the store's
// own settings.
struct CcKind {
    const char *Name;
    TClientConnectionKind Kind;
    const char *Prefix;
};

// Makes the store named by the parameter before each test and drops it afterwards.
class ClientConnectionStores : public testing::TestWithParam<CcKind>
{
protected:
    void SetUp() override
    {
        for (const StoreKind &kind : StoreKinds())
            if (std::string(kind.Name) == GetParam().Name) {
                // A kind that can't run on this machine is asked about before it is made, and its
                // test is skipped instead of failed.
                if (!kind.Available())
                    GTEST_SKIP() << kind.Name << " cannot run here";
                FStore = kind.Make();
            }
        // A name that matches no kind leaves the pointer null and fails here, so a misspelt
        // parameter can't pass as a skip.
        ASSERT_TRUE(FStore && FStore->Ready());
    }

    // Declared before the store, so it is destroyed after it and outlives the store's shutdown.
    TestLog FLog;
    std::unique_ptr<Store> FStore;
};

TEST_P(ClientConnectionStores, TheTestCountsDataAndTransactionFilesAndLeavesNothing)
{
    // Three data files, two transaction files and one that is neither, so counting every file
    // would give a wrong result.
    for (const char *name : {"a.dax", "b.dax", "c.dax", "1.ts", "2.ts", "notes.txt"})
        WriteStoreTestFile(FStore->Folder() + u'/' + QString::fromUtf8(name), "x");
    QTemporaryDir folder;
    TIniFile ini(folder.filePath(QStringLiteral("State.ini")));
    // As the settings dialog leaves them: the kind and its group.
    FStore->WriteSettings(ini, QStringLiteral("Settings"), QString::fromUtf8(GetParam().Prefix));
    // Despite its name the key holds the whole kind as a number, not a yes or no.
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionIsFolder"),
                     GetParam().Kind);
    TClientConnectionSettings settings;
    ReadClientConnectionSettings(settings, ini);
    EXPECT_EQ(settings.Kind, GetParam().Kind);
    // The worker is made from what was read back, so a key that is written and read under
    // different names would show up here too.
    std::unique_ptr<TServerWorker> worker = MakeClientConnectionWorker(settings);
    const TStoreConnectionCounts counts = TestStoreConnection(*worker);
    worker->Disconnect();
    EXPECT_EQ(counts.DataFiles, 3);
    EXPECT_EQ(counts.TransactionFiles, 2);
    EXPECT_FALSE(QFile::exists(FStore->Folder() + QStringLiteral("/TestConnection.tmp")));
}

// FTP and ETP share one prefix, so the kind number alone tells which of them is meant.
INSTANTIATE_TEST_SUITE_P(Kinds, ClientConnectionStores,
                         testing::Values(CcKind{"Folder", cckFolder, "ClientConnectionFolder"},
                                         CcKind{"PyFtpdlib", cckFTP, "ClientConnection"},
                                         CcKind{"Etp", cckETP, "ClientConnection"},
                                         CcKind{"YandexDisk", cckYandexDisk, "ClientConnectionYD"}),
                         [](const testing::TestParamInfo<CcKind> &AInfo) {
                             // The names become part of the test names, where the test library
                             // accepts only letters, digits and underscores, and they must differ.
                             return std::string(AInfo.param.Name);
                         });

TEST(ClientConnectionTest, AFailedConnectionPassesTheWorkersErrorOn)
{
    TestLog log;
    TClientConnectionSettings settings;
    settings.Kind = cckETP;
    settings.ETP.URL = QStringLiteral("127.0.0.1");
    settings.ETP.Port = FreePort();
    settings.ETP.Account = QStringLiteral("nobody");
    // Made outside the expectation: creating the worker must not throw, only the connection test
    // may.
    std::unique_ptr<TServerWorker> worker = MakeClientConnectionWorker(settings);
    EXPECT_ANY_THROW(TestStoreConnection(*worker));
}

TEST(ClientConnectionTest, SettingsReadBackAndTheReportGroupsDigits)
{
    QTemporaryDir folder;
    TIniFile ini(folder.filePath(QStringLiteral("State.ini")));
    TClientConnectionSettings missing;
    ReadClientConnectionSettings(missing, ini);
    // With no file to read, the kind comes out as FTP.
    EXPECT_EQ(missing.Kind, cckFTP);

    TClientConnectionSettings settings;
    settings.Kind = cckYandexDisk;
    settings.ETP = {QStringLiteral("etp.example"), 51600, QStringLiteral("acc"), QStringLiteral("pw")};
    settings.FTP.Host = QStringLiteral("ftp.example");
    settings.YandexDisk = {QStringLiteral("token"), QStringLiteral("Base")};
    settings.Folder.Path = QStringLiteral("/srv/share/");
    WriteClientConnectionSettings(settings, ini);
    // A fresh object, so the values compared below can only come from the file. The groups of the
    // kinds not chosen are checked as well: choosing one kind must not lose the settings of the
    // others.
    TClientConnectionSettings back;
    ReadClientConnectionSettings(back, ini);
    EXPECT_EQ(back.Kind, cckYandexDisk);
    EXPECT_EQ(back.ETP, settings.ETP);
    EXPECT_EQ(back.FTP.Host, "ftp.example");
    EXPECT_EQ(back.YandexDisk, settings.YandexDisk);
    EXPECT_EQ(back.Folder.Path, "/srv/share/");

    // The noun follows the last digits: 3 and 1234 take "файла", 1 takes "файл" and 5 takes
    // "файлов". Thousands are set apart, so 1234 reads "1 234".
    EXPECT_EQ(StoreConnectionReport({3, 1234}),
              "В указанном хранилище есть 3 файла данных и 1 234 файла транзакций");
    EXPECT_EQ(StoreConnectionReport({1, 5}), "В указанном хранилище есть 1 файл данных и 5 файлов транзакций");
    // The interval is held between 5 and 60: 3 is raised to 5, 100 is cut to 60 and 12 stays.
    EXPECT_EQ(ClampServerSyncInterval(3), 5);
    EXPECT_EQ(ClampServerSyncInterval(100), 60);
    EXPECT_EQ(ClampServerSyncInterval(12), 12);
}

} // namespace
