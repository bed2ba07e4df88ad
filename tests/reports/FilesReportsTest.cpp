// The files reports on a folder store with planted files: the states of
// records and files, whether their owning record exists, the three repairs
// ("Удалить файлы" only inside one folder of attached files), and the file
// records counted by week.
#include "ReportsFixture.h"
#include "TestFolder.h"
#include "TestServers.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unFilesReports.h"
#include "sync/workers/unFolderServerWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// The store whose folder of the clients' files the swapping child swaps.
constexpr char kSwapStore[] = "TELLOMAR_FILES_SWAP_STORE";

// Exchanges the folder of the clients' files and the link "Elsewhere" of a
// store, in one step.
bool SwapClientsFiles(const QString &AStore)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(AStore + QStringLiteral("/ClientsFiles")).constData(),
                       AT_FDCWD, QFile::encodeName(AStore + QStringLiteral("/Elsewhere")).constData(),
                       RENAME_EXCHANGE) == 0;
}

// A folder worker on the test's store, connected.
class FolderStore : public IFilesStore
{
public:
    explicit FolderStore(const QString &ARoot) : FWorker(TFolderServerConnectionParams{ARoot})
    {
        FWorker.Connect();
    }
    ~FolderStore() override { FWorker.Disconnect(); }
    TServerWorker *Worker() override { return &FWorker; }

private:
    TFolderServerWorker FWorker;
};

class FilesTestPage : public ReportsTestPage, public IFilesReportPage
{
public:
    QString Root;
    std::unique_ptr<IFilesStore> OpenFilesStore() override
    {
        return std::make_unique<FolderStore>(Root);
    }
};

class FilesReportsTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    TestFolder store;
    FilesTestPage page;
    TFileServerFilesTable *files = FileServerFiles();

    void SetUp() override { page.Root = store.path(); }
    void Plant(const QString &AFolder, const QString &AName, const QByteArray &AData = "data")
    {
        QDir(store.path()).mkpath(AFolder);
        QFile file(store.path() + u'/' + AFolder + u'/' + AName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AData);
    }
    TID Record(const QString &APath, const QString &AName, int AState = FileServerStateAvailable,
               bool ADirectory = false)
    {
        return db.In(files, [&] {
            files->Path->SetValue(APath);
            files->RealName->SetValue(AName);
            files->State->SetValue(AState);
            files->IsDirectory->SetValue(ADirectory);
            files->FileSize->SetValue(4);
        });
    }
    std::unique_ptr<TFilesReportTable> Build()
    {
        return BuildReport<TFilesReportTable>(0, {}, &page);
    }
    // Name → state and whether the owning record exists.
    static QMap<QString, QPair<int, bool>> States(TFilesReportTable *ATable)
    {
        QMap<QString, QPair<int, bool>> result;
        TTableReadLock lock(ATable);
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            result.insert(ATable->Path()->Value() + ATable->RealName()->Value(),
                          {ATable->State()->Value(), ATable->TableRecordExist()->Value()});
        }
        return result;
    }
};

TEST_F(FilesReportsTest, RecordsAndFilesMeetOnTheStore)
{
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    const QString clientsFolder = ClientsTable->TableName() + QStringLiteral("Files");
    const QString annaFile = QString(anna) + QStringLiteral("-passport.pdf");
    const QString lostFile = QStringLiteral("0123456789abcdef0123456789abcdef-lost.pdf");
    Plant(clientsFolder, annaFile);                       // record and file: 0
    Record(clientsFolder + u'\\', lostFile);              // a record without its file: 1
    Plant(clientsFolder, QStringLiteral("notes.txt"));    // a file without a record: 2
    Plant(QStringLiteral("NobodyFiles"), QString(anna) + QStringLiteral("-x.txt"));
    Plant(QStringLiteral("Other"), QStringLiteral("skipped.txt"));
    Record(clientsFolder + u'\\', annaFile);
    Record(QStringLiteral("Templates\\"), QStringLiteral("t.doc"));               // not listed
    Record(clientsFolder + u'\\', QStringLiteral("gone.pdf"), FileServerStateDeleted); // not listed
    Record(clientsFolder + u'\\', QStringLiteral("sub"), FileServerStateAvailable, true);

    auto table = Build();
    const QString prefix = clientsFolder + u'\\';
    EXPECT_EQ(States(table.get()),
              (QMap<QString, QPair<int, bool>>{
                  {prefix + annaFile, {frsNormal, true}},
                  {prefix + lostFile, {frsNoFile, false}},
                  {prefix + QStringLiteral("notes.txt"), {frsNoRecord, false}},
                  {QStringLiteral("NobodyFiles\\") + QString(anna) + QStringLiteral("-x.txt"),
                   {frsNoRecord, false}}}));

    // Creating records for state-1 rows only logs that they exist.
    TIDs noFile;
    {
        TTableReadLock lock(table.get());
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            if (table->State()->Value() == frsNoFile)
                noFile << table->Cur();
        }
    }
    const qint32 before = files->RecordCount();
    EXPECT_EQ(table->CreateRecords(noFile), 0);
    EXPECT_EQ(files->RecordCount(), before);

    // A record for the file without one, then no row of state 2 in its folder.
    TIDs notes;
    {
        TTableReadLock lock(table.get());
        ASSERT_TRUE(table->Locate1(table->RealName(), TVariant(QStringLiteral("notes.txt"))));
        notes << table->Cur();
    }
    EXPECT_EQ(table->CreateRecords(notes), 1);
    EXPECT_EQ(States(Build().get()).value(prefix + QStringLiteral("notes.txt")).first, frsNormal);
    table->DeleteRecords(notes);
    EXPECT_EQ(States(Build().get()).value(prefix + QStringLiteral("notes.txt")).first, frsNoRecord);
}

TEST_F(FilesReportsTest, DeletingFilesStaysInsideOneFolderOfAttachedFiles)
{
    Plant(QStringLiteral("ClientsFiles"), QStringLiteral("a.txt"));
    Plant(QStringLiteral("ClientsFiles"), QStringLiteral("b.txt"));
    Plant(QStringLiteral("Secret"), QStringLiteral("keep.txt"));
    auto table = Build();
    // Rows whose names reach outside: a record's "..\" and a nested path.
    const TID escape = Record(QStringLiteral("ClientsFiles\\"), QStringLiteral("..\\Secret\\keep.txt"));
    const TID nested = Record(QStringLiteral("Secret\\ClientsFiles\\"), QStringLiteral("keep.txt"));
    auto withRecords = Build();
    TIDs rows;
    {
        TTableReadLock lock(withRecords.get());
        for (qint32 row = 0; row < withRecords->RecordCount(); ++row) {
            withRecords->SetCurrentRecordIndex(row);
            if (withRecords->RealName()->Value() != QStringLiteral("b.txt"))
                rows << withRecords->Cur();
        }
    }
    const QStringList refused = withRecords->DeleteFiles(rows);
    EXPECT_EQ(refused, (QStringList{QStringLiteral("ClientsFiles\\..\\Secret\\keep.txt"),
                                    QStringLiteral("Secret\\ClientsFiles\\keep.txt")}));
    EXPECT_FALSE(QFile::exists(store.path() + QStringLiteral("/ClientsFiles/a.txt")));
    EXPECT_TRUE(QFile::exists(store.path() + QStringLiteral("/ClientsFiles/b.txt")));
    EXPECT_TRUE(QFile::exists(store.path() + QStringLiteral("/Secret/keep.txt")));
    EXPECT_FALSE(TFilesReportTable::SafeStoreName(QStringLiteral("Secret\\ClientsFiles\\"),
                                                  QStringLiteral("keep.txt")));
    EXPECT_TRUE(TFilesReportTable::SafeStoreName(QStringLiteral("ClientsFiles\\"),
                                                 QStringLiteral("a.txt")));
    Q_UNUSED(escape);
    Q_UNUSED(nested);
}

TEST_F(FilesReportsTest, DeletingFilesNeverFollowsALinkOutOfTheStoreAndGoesOnPastARefusedRow)
{
    // Anyone who may write the shared folder may make its folder of the
    // clients' files a link to a folder elsewhere.
    TestFolder outside;
    QFile elsewhere(outside.file(QStringLiteral("x-passport.pdf")));
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.close();
    ASSERT_TRUE(QFile::link(outside.path(), store.path() + QStringLiteral("/ClientsFiles")));
    Plant(QStringLiteral("AgentsFiles"), QStringLiteral("go.txt"));
    Plant(QStringLiteral("AgentsFiles"), QStringLiteral("keep.txt"));
    Record(QStringLiteral("ClientsFiles\\"), QStringLiteral("x-passport.pdf"));
    Record(QStringLiteral("C:Files\\"), QStringLiteral("a.txt"));
    Record(QStringLiteral("AgentsFiles\\"), QStringLiteral("go.txt"));
    auto table = Build();
    TIDs rows;
    {
        TTableReadLock lock(table.get());
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            if (table->RealName()->Value() != QStringLiteral("keep.txt"))
                rows << table->Cur();
        }
    }
    ASSERT_EQ(rows.size(), 3);
    const QStringList refused = table->DeleteFiles(rows);
    // The link and the path of another system are refused and listed with
    // the store's reason; the rest of the selection is deleted.
    ASSERT_EQ(refused.size(), 2) << refused.join(u'\n').toStdString();
    EXPECT_TRUE(refused.filter(QStringLiteral("C:Files\\a.txt (")).size() == 1)
        << refused.join(u'\n').toStdString();
    EXPECT_TRUE(refused.filter(QStringLiteral("ClientsFiles\\x-passport.pdf (")).size() == 1)
        << refused.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(outside.file(QStringLiteral("x-passport.pdf"))));
    EXPECT_FALSE(QFile::exists(store.path() + QStringLiteral("/AgentsFiles/go.txt")));
    EXPECT_TRUE(QFile::exists(store.path() + QStringLiteral("/AgentsFiles/keep.txt")));
}

// Someone who may write the shared folder (the child process of the test
// below): swaps the folder of the clients' files and a link out of the
// store as fast as it can, until stopped, its parent is gone or a minute
// has passed.
TEST(FilesReportsSwapperChild, SwapsTheFolderOfTheClientsFilesAndALinkOut)
{
    const QString store = qEnvironmentVariable(kSwapStore);
    if (store.isEmpty())
        GTEST_SKIP() << "run by FilesReportsTest";
    const pid_t parent = ::getppid();
    const QDeadlineTimer deadline(60000);
    for (unsigned n = 0;; ++n) {
        ASSERT_TRUE(SwapClientsFiles(store));
        if ((n & 1023) == 0 && (::getppid() != parent || deadline.hasExpired()))
            return;
    }
}

// The folder of the clients' files swapped for a link out of the store and
// back all along a deletion of 3,000 files: not one file outside is deleted,
// a row caught by the swap is listed with the store's reason, and once the
// folder stays put the rows are deleted as ever.
TEST_F(FilesReportsTest, AFolderSwappedForALinkDuringTheDeletionLeavesEverythingOutside)
{
    constexpr int kFiles = 3000;
    TestFolder outside;
    const QString folder = store.path() + QStringLiteral("/ClientsFiles");
    const QStringList pattern{QStringLiteral("*-passport.pdf")};
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("%1-passport.pdf").arg(i, 4, 10, QLatin1Char('0'));
        Plant(QStringLiteral("ClientsFiles"), name);
        QFile file(outside.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(outside.path(), store.path() + QStringLiteral("/Elsewhere")));
    auto table = Build();
    TIDs rows;
    {
        TTableReadLock lock(table.get());
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            rows << table->Cur();
        }
    }
    ASSERT_EQ(rows.size(), kFiles);

    QStringList refused;
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSwapStore), store.path());
        TestServers::ServerProcess swapper;
        ASSERT_TRUE(swapper.Start(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--gtest_filter=FilesReportsSwapperChild.*")},
                                  environment));
        ASSERT_TRUE(TestServers::WaitFor([&] { return QFileInfo(folder).isSymLink(); }))
            << "the swapping never began";
        refused = table->DeleteFiles(rows);
        swapper.Stop();
    }
    if (QFileInfo(folder).isSymLink()) {
        ASSERT_TRUE(SwapClientsFiles(store.path()));
    }
    ASSERT_TRUE(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());

    EXPECT_EQ(QDir(outside.path()).entryList(pattern, QDir::Files).size(), kFiles)
        << "files outside the store were deleted";
    const QStringList left = QDir(folder).entryList(pattern, QDir::Files);
    EXPECT_EQ(refused.size(), left.size());
    for (const QString &row : std::as_const(refused))
        EXPECT_TRUE(row.startsWith(QStringLiteral("ClientsFiles\\")) &&
                    row.contains(QStringLiteral("ссылка за пределы папки хранилища")))
            << row.toStdString();

    EXPECT_TRUE(table->DeleteFiles(rows).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(pattern, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(outside.path()).entryList(pattern, QDir::Files).size(), kFiles);
}

TEST_F(FilesReportsTest, WeeksWithoutNewFilesKeepTheirRows)
{
    const auto recordOn = [&](TDateTime ADay) {
        const TID id = Record(QStringLiteral("ClientsFiles\\"), QStringLiteral("f.txt"));
        db.BeginTransaction(etpNormal);
        EditRecord(files, id, [&] { files->CreateDateTime()->SetValueLocal(ADay + 0.5); });
        db.EndTransaction();
    };
    const TDateTime monday = EncodeDate(2026, 2, 2);
    recordOn(monday + 1);
    recordOn(monday + 2);
    recordOn(monday + 22);
    auto table = BuildReport<TFileCountsReportTable>(0, {EncodeDate(2026, 1, 1), EncodeDate(2026, 3, 31)},
                                                     nullptr, rpsWeek);
    QMap<TDateTime, int> counts;
    TTableReadLock lock(table.get());
    for (qint32 row = 0; row < table->RecordCount(); ++row) {
        table->SetCurrentRecordIndex(row);
        counts.insert(table->Date()->Value(), table->Count()->IsNull() ? 0 : table->Count()->Value());
    }
    EXPECT_EQ(counts, (QMap<TDateTime, int>{{monday, 2}, {monday + 7, 0}, {monday + 14, 0}, {monday + 21, 1}}));
}

} // namespace
