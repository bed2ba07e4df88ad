// The database folder against what can go wrong around it: transactions
// that wait to be written while the folder is compacted or reloaded, a run
// log that cannot be written, links and commit files planted in the folder,
// and transaction files that inflate far beyond their size.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/knots/cuTreeFile.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/storage/unTlmTransaction.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

namespace
{

QByteArray FolderSafetyReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FolderSafetyWriteAll(const QString &AFileName, const QByteArray &AData)
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AData);
}

struct FolderFixture : ::testing::Test {
    TestFolder Folder;
    std::unique_ptr<TTlmDataBase> Db;
    GuestsTestTable *Guests = nullptr;
    QString SavedMachineID;
    TID Guest;

    QString DataPath() const { return Folder.path() + QStringLiteral("/Data/"); }

    void SetUp() override
    {
        SavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("F0E"));
        Open();
    }
    void TearDown() override
    {
        Guests = nullptr;
        Db.reset();
        ApplicationSession()->SetMachineID(SavedMachineID);
    }
    void Open()
    {
        Guests = nullptr;
        Db.reset();
        Db = OpenTestDataBase(Folder.path());
        Guests = TestTable<GuestsTestTable>(*Db, QStringLiteral("Guests"));
        UseTable(*Db, Guests);
    }
    double Balance()
    {
        EXPECT_TRUE(Guests->Locate(Guest));
        return Guests->Balance->AsVariant().ToFloat();
    }
    // The data folder stops taking files (also for root): a file stands in
    // its place; the returned function gives the folder back.
    std::function<void()> BlockDataFolder()
    {
        const QString away = Folder.path() + QStringLiteral("/DataAway");
        EXPECT_TRUE(QDir().rename(DataPath(), away));
        QFile blocker(Folder.path() + QStringLiteral("/Data"));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return [this, away] {
            EXPECT_TRUE(QFile::remove(Folder.path() + QStringLiteral("/Data")));
            EXPECT_TRUE(QDir().rename(away, DataPath()));
        };
    }
};

// Files written by this process stop at a few bytes: writes fail with EFBIG
// (also for root) while every file can still be read.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit small = FSaved;
        small.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FSaved); }

private:
    rlimit FSaved{};
};

} // namespace

// A guest's balance of 1000 and a refused +150: the compaction writes the
// waiting transaction first, so the change counts once; while it still
// cannot be written nothing is compacted.
TEST_F(FolderFixture, CompactionWritesWaitingTransactionsFirst)
{
    Guest = AddGuest(*Db, Guests, QStringLiteral("g"), 1000);
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    auto restore = BlockDataFolder();
    EXPECT_THROW(AddToBalance(*Db, Guests, Guest, 150), EFileError);
    EXPECT_EQ(Db->PendingTransactionCount(), 1);
    EXPECT_THROW(CompoundEx(Db.get(), false), EFileError);
    restore();
    EXPECT_EQ(Db->PendingTransactionCount(), 1);
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    EXPECT_EQ(Db->PendingTransactionCount(), 0);
    EXPECT_EQ(Balance(), 1150.0);
    Open();
    EXPECT_EQ(Balance(), 1150.0);
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    Open();
    EXPECT_EQ(Balance(), 1150.0);
}

// A reload while the transaction still waits keeps it in the tables, and it
// is written once the folder takes files again.
TEST_F(FolderFixture, ReloadKeepsWaitingTransactions)
{
    Guest = AddGuest(*Db, Guests, QStringLiteral("g"), 1000);
    {
        FileSizeLimit limit;
        EXPECT_THROW(AddToBalance(*Db, Guests, Guest, 150), EFileError);
        ASSERT_EQ(Db->PendingTransactionCount(), 1);
        Db->Reload(true);
        EXPECT_EQ(Balance(), 1150.0);
        EXPECT_EQ(Db->PendingTransactionCount(), 1);
    }
    Db->Reload(true);
    EXPECT_EQ(Db->PendingTransactionCount(), 0);
    EXPECT_EQ(Balance(), 1150.0);
    AddToBalance(*Db, Guests, Guest, 1);
    Open();
    EXPECT_EQ(Balance(), 1151.0);
}

// A run log that cannot be written (a full disk) never stops a transaction
// from being saved.
TEST_F(FolderFixture, UnwritableLogNeverStopsTheWork)
{
    std::unique_ptr<TLog> log(TLog::CreateMajor(QStringLiteral("/dev/full"), 0, 0));
    EXPECT_NO_THROW(Guest = AddGuest(*Db, Guests, QStringLiteral("g"), 10));
    EXPECT_NO_THROW(LogErrorEx(QStringLiteral("x"), EFileError(QStringLiteral("y"))));
    EXPECT_EQ(Db->PendingTransactionCount(), 0);
    log.reset();
    Open();
    EXPECT_EQ(Balance(), 10.0);
}

// Links planted under the names the program writes are replaced, never
// written through, and never given new permissions.
TEST_F(FolderFixture, PlantedLinksAreReplacedNotFollowed)
{
    const QString victim = Folder.file(QStringLiteral("victim.txt"));
    FolderSafetyWriteAll(victim, "keep");
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    const QString replacex = DataPath() + QStringLiteral("Guests.replacex");
    ASSERT_TRUE(QFile::link(victim, replacex));
    ReplaceFileAtomically(replacex, QByteArray("new"));
    EXPECT_EQ(FolderSafetyReadAll(victim), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(replacex).isSymLink());
    EXPECT_EQ(FolderSafetyReadAll(replacex), QByteArray("new"));

    // The dated backups of data files have predictable names.
    Db->SetBackupDataFiles(true);
    const QDateTime now = QDateTimeFromDateTime(GMTDateTimeNow());
    QStringList links;
    for (int minute = 0; minute < 2; ++minute) {
        const QString name = Db->NeedBackupsPath() + QStringLiteral("Guests_") +
                             now.addSecs(60 * minute).toString(QStringLiteral("yyyyMMdd_HHmm")) +
                             QStringLiteral(".dax");
        ASSERT_TRUE(QFile::link(victim, name));
        links << name;
    }
    Guest = AddGuest(*Db, Guests, QStringLiteral("g"), 5);
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    EXPECT_EQ(FolderSafetyReadAll(victim), QByteArray("keep"));

    const QString link = DataPath() + QStringLiteral("Link.dat");
    ASSERT_TRUE(QFile::link(victim, link));
    GrantEveryoneFileAccess(link);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// New files take 0660 in a group-shared folder (set-group-ID bit), folders
// made in it 2770; elsewhere 0666 less the umask.
TEST_F(FolderFixture, FileModesFollowTheFolder)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString plain = Folder.file(QStringLiteral("plain.txt"));
    ReplaceFileAtomically(plain, QByteArray("x"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(plain).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);

    const QString shared = Folder.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    ReplaceFileAtomically(shared + QStringLiteral("/a.txt"), QByteArray("x"));
    ASSERT_EQ(::stat(QFile::encodeName(shared + QStringLiteral("/a.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    ASSERT_TRUE(MakeSharedPath(shared + QStringLiteral("/sub/deeper")));
    ASSERT_EQ(::stat(QFile::encodeName(shared + QStringLiteral("/sub/deeper")).constData(), &st),
              0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
}

// A commit file whose names leave the folder, or are not of their kind, is
// set aside untouched: opening the folder deletes and replaces nothing.
TEST_F(FolderFixture, PlantedCommitFileTouchesNothingOutside)
{
    Guest = AddGuest(*Db, Guests, QStringLiteral("g"), 7);
    Db.reset();
    const QString outside = Folder.file(QStringLiteral("outside.ts"));
    const QString target = Folder.file(QStringLiteral("target.dax"));
    FolderSafetyWriteAll(outside, "outside");
    FolderSafetyWriteAll(target, "target");
    FolderSafetyWriteAll(DataPath() + QStringLiteral("Guests.replacex"), "planted");
    const QStringList commits = {
        QStringLiteral("D\t../outside.ts\n"),
        QStringLiteral("D\t") + outside + u'\n',
        QStringLiteral("R\tGuests.replacex\t../target.dax\n"),
        QStringLiteral("R\tGuests.replacex\tStays.dax\n"),
        QStringLiteral("R\t../Data/Guests.replacex\tGuests.dax\n"),
        QStringLiteral("X\tGuests.dax\n"),
    };
    for (const QString &line : commits) {
        SCOPED_TRACE(line.toStdString());
        FolderSafetyWriteAll(CompoundCommitFileName(DataPath()), line.toUtf8());
        Open();
        EXPECT_EQ(FolderSafetyReadAll(outside), QByteArray("outside"));
        EXPECT_EQ(FolderSafetyReadAll(target), QByteArray("target"));
        EXPECT_FALSE(QFileInfo::exists(CompoundCommitFileName(DataPath())));
        EXPECT_TRUE(QFileInfo::exists(CompoundCommitFileName(DataPath()) +
                                      QStringLiteral(".corrupt")));
        EXPECT_EQ(Balance(), 7.0);
        Db.reset();
        QFile::remove(CompoundCommitFileName(DataPath()) + QStringLiteral(".corrupt"));
    }
}

// A table with values that could not be decoded refuses to save over the
// file that still holds them.
TEST_F(FolderFixture, UndecodableValuesAreNeverSavedAsEmpties)
{
    class Broken : public TTlmDeferredFieldsFormat
    {
    public:
        void ExtractFieldValues(const QByteArray &,
                                const TTlmDeferredFieldsTableSaveFormatMetadata *, QByteArray &,
                                QStringList &) const override
        {
            throw EDataError(QStringLiteral("Invalid file structure"));
        }
    } broken;
    Guest = AddGuest(*Db, Guests, QStringLiteral("g"), 3);
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    Open();
    const QByteArray saved = FolderSafetyReadAll(DataPath() + QStringLiteral("Guests.dax"));
    ASSERT_FALSE(saved.isEmpty());
    const QByteArray junk("xx");
    ByteReader reader(junk);
    Guests->Phone->DeferColumnValues(&broken, reader, nullptr, {}, junk.size());
    TTlmTableStorage *storage = Db->Storage(Guests);
    EXPECT_THROW(storage->SaveToBytes(), EDataError);
    EXPECT_THROW(storage->SaveToFile(DataPath() + QStringLiteral("Guests.dax"), {}), EDataError);
    EXPECT_EQ(FolderSafetyReadAll(DataPath() + QStringLiteral("Guests.dax")), saved);
    Open();
    EXPECT_EQ(Balance(), 3.0);
}

// A small transaction file that would inflate to hundreds of megabytes is
// refused as soon as it outgrows what a transaction file can hold.
TEST(TransactionFileLimitsTest, CompressionBombIsRefused)
{
    TestFolder folder;
    // 96 MiB of spaces inside a knot text, compressed to about a hundred KB.
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(1000000000, data.data());
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    const QByteArray head = "\xEF\xBB\xBF<Transaction A=\"";
    QByteArray spaces(1 << 20, ' ');
    QByteArray out(1 << 20, Qt::Uninitialized);
    auto pump = [&](const QByteArray &AIn, int AFlush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AIn.constData()));
        z.avail_in = uInt(AIn.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, AFlush);
            data.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    };
    pump(head, Z_NO_FLUSH);
    for (int i = 0; i < 96; ++i)
        pump(spaces, Z_NO_FLUSH);
    pump("\"/>", Z_FINISH);
    deflateEnd(&z);
    ASSERT_LT(data.size(), 1 << 20);
    const QString name = folder.file(QStringLiteral("20260101_000000000{G}B0B.ts"));
    FolderSafetyWriteAll(name, data);
    EXPECT_THROW(LoadTransactionFile(TID(), name), EReadProtectedFile);
}

// The temporary files a kill leaves behind (of atomic writes and of the
// compaction locker) are removed by the next compaction once they are an
// hour old; younger ones may belong to a live run and stay.
TEST_F(FolderFixture, CompactionRemovesOldTemporaryFilesOfKilledRuns)
{
    Guest = AddGuest(*Db, Guests, QStringLiteral("g"), 1);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-7200);
    const QStringList stale = {QStringLiteral("~lck0badf00d.tmp"),
                               QStringLiteral(".~Guests.dax.0123456789ab.tmp")};
    const QString fresh = QStringLiteral("~lck1234abcd.tmp");
    for (const QString &name : stale + QStringList{fresh}) {
        QFile file(DataPath() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        if (name != fresh) {
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    for (const QString &name : stale)
        EXPECT_FALSE(QFileInfo::exists(DataPath() + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(DataPath() + fresh));
}
