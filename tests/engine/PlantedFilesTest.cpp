// Files planted in the data folder by someone who can write to it: a named
// pipe, links to endless devices and huge sparse files under the names the
// database reads. Each opening runs in a child process of its own: it must
// end within seconds, with its memory far below the planted sizes, and a
// refused file is set aside or named in the error with its real size.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "TestPaths.h"
#include "base/files/cuGuardedFile.h"
#include "engine/storage/unTlmCompound.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct PlantedOpening {
    bool Finished = false;
    int ExitCode = -1;
    QStringList Lines;
    QString Errors;
    qint64 MaxRssKiB = -1;
    qint64 MSecs = 0;
};

// Opens the database of the folder in the child program ("once").
PlantedOpening PlantedOpen(const QString &AFolder)
{
    PlantedOpening run;
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(BuiltFile(TELLOMAR_DB_CHILD),
                {QStringLiteral("once"), AFolder, QStringLiteral("P1A")});
    run.Finished = child.waitForFinished(30000);
    run.MSecs = timer.elapsed();
    if (!run.Finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.ExitCode = child.exitCode();
    run.Errors = QString::fromUtf8(child.readAllStandardError());
    for (const QString &line :
         QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("maxrss ")))
            run.MaxRssKiB = line.mid(7).toLongLong();
        else
            run.Lines << line;
    }
    return run;
}

void PlantedMakeSparse(const QString &AFileName, qint64 ASize)
{
    const int fd = ::open(QFile::encodeName(AFileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, off_t(ASize)), 0);
    ::close(fd);
}

bool PlantedExists(const QString &AFileName)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(AFileName).constData(), &st) == 0;
}

using PlantAt = std::function<void(const QString &AFileName)>;

struct PlantedCase {
    const char *Label;
    PlantAt Plant;
    // What the error must say besides the name (the size).
    QString Detail;
    // Taken for a file of its kind: then it must be refused.
    bool Listed;
};

struct PlantedFixture : ::testing::Test {
    TestFolder Folder;
    QStringList Guests;
    QString DataPath() const { return Folder.path() + QStringLiteral("/Data/"); }

    // A guest in a transaction file, or in the data file after a compaction.
    void MakeDataBase(bool ACompact)
    {
        const QString machine = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("P0A"));
        {
            auto db = OpenTestDataBase(Folder.path());
            auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
            UseTable(*db, guests);
            AddGuest(*db, guests, QStringLiteral("Анна"), 120);
            if (ACompact) {
                EXPECT_TRUE(CompoundEx(db.get(), false));
            }
            Guests = DumpTable(guests);
            guests->DecRefCount();
        }
        ApplicationSession()->SetMachineID(machine);
        ASSERT_EQ(Guests.size(), 1);
    }
    // The opening ended at once, small, and said what it was asked to.
    PlantedOpening Open()
    {
        const PlantedOpening run = PlantedOpen(Folder.path());
        EXPECT_TRUE(run.Finished) << "the opening hangs";
        EXPECT_LT(run.MSecs, 20000);
        EXPECT_GT(run.MaxRssKiB, 0) << run.Errors.toStdString();
        EXPECT_LT(run.MaxRssKiB, 400 * 1024) << "the opening took the memory of a planted file";
        return run;
    }
    // Each case planted in turn under the name in the data folder: the
    // opening refuses a listed one naming the file; one passed over leaves
    // the guests AUnlisted.
    void CheckRefused(const QString &AName, const std::vector<PlantedCase> &ACases,
                      const QStringList &AUnlisted);
};

const PlantAt PlantPipe = [](const QString &AFileName) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(AFileName).constData(), 0666), 0);
};
const PlantAt PlantZeroLink = [](const QString &AFileName) {
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), AFileName));
};
const PlantAt PlantRandomLink = [](const QString &AFileName) {
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), AFileName));
};

void PlantedFixture::CheckRefused(const QString &AName, const std::vector<PlantedCase> &ACases,
                                  const QStringList &AUnlisted)
{
    for (const PlantedCase &c : ACases) {
        SCOPED_TRACE(c.Label);
        c.Plant(DataPath() + AName);
        const PlantedOpening run = Open();
        if (c.Listed) {
            EXPECT_EQ(run.ExitCode, 1);
        }
        if (run.ExitCode == 0) {
            EXPECT_EQ(run.Lines, AUnlisted + QStringList{QStringLiteral("end")});
        } else {
            EXPECT_TRUE(run.Errors.contains(AName)) << run.Errors.toStdString();
            EXPECT_TRUE(run.Errors.contains(c.Detail)) << run.Errors.toStdString();
        }
        QFile::remove(DataPath() + AName);
    }
}

} // namespace

// A commit file planted as a pipe or as a link to /dev/zero once blocked
// the opening for ever or grew without end: now it is set aside, untouched,
// and the database opens with its data.
TEST_F(PlantedFixture, CommitFileThatIsNoFileIsSetAside)
{
    MakeDataBase(false);
    const QString commit = CompoundCommitFileName(DataPath());
    for (const auto &[label, plant] : {std::pair{"pipe", PlantPipe},
                                       std::pair{"/dev/zero", PlantZeroLink}}) {
        SCOPED_TRACE(label);
        plant(commit);
        const PlantedOpening run = Open();
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        EXPECT_EQ(run.Lines, Guests + QStringList{QStringLiteral("end")});
        EXPECT_FALSE(PlantedExists(commit));
        EXPECT_TRUE(PlantedExists(commit + QStringLiteral(".corrupt")));
        QFile::remove(commit + QStringLiteral(".corrupt"));
    }
}

// A transaction file that is a link to an endless device, a pipe, or a huge
// sparse file is refused before it is read: the opening fails at once with
// an error naming the file (and the size it has), and a file the listing
// passes over (a pipe) changes nothing.
TEST_F(PlantedFixture, TransactionFilesThatAreNoFilesAreRefused)
{
    MakeDataBase(false);
    const qint64 sparseSize = qint64(1200) << 20;
    CheckRefused(QStringLiteral("29991231_235959999{G}P2B.ts"),
                 {
                     {"/dev/zero", PlantZeroLink, QString(), true},
                     {"/dev/urandom", PlantRandomLink, QString(), true},
                     {"pipe", PlantPipe, QString(), false},
                     {"1.2 GB sparse",
                      [&](const QString &AFileName) { PlantedMakeSparse(AFileName, sparseSize); },
                      QString::number(sparseSize), true},
                 },
                 Guests);
}

// A table's data file replaced by a link to /dev/zero or a sparse file
// beyond what a data file may be is refused before it is read (a pipe is not
// even taken for a data file: the table is then empty).
TEST_F(PlantedFixture, DataFilesThatAreNoFilesAreRefused)
{
    MakeDataBase(true);
    const QString dataFile = DataPath() + QStringLiteral("Guests.dax");
    ASSERT_TRUE(PlantedExists(dataFile));
    const QString kept = Folder.file(QStringLiteral("Guests.dax"));
    ASSERT_TRUE(QFile::rename(dataFile, kept));
    const qint64 sparseSize = qint64(5) << 30;
    CheckRefused(QStringLiteral("Guests.dax"),
                 {
                     {"pipe", PlantPipe, QString(), false},
                     {"/dev/zero", PlantZeroLink, QString(), true},
                     {"5 GiB sparse",
                      [&](const QString &AFileName) { PlantedMakeSparse(AFileName, sparseSize); },
                      QString::number(sparseSize), true},
                 },
                 {});
    ASSERT_TRUE(QFile::rename(kept, dataFile));
    const PlantedOpening run = Open();
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Lines, Guests + QStringList{QStringLiteral("end")});
}

// The guarded reader itself: what it refuses and the size it reports.
TEST(GuardedFile, RefusesWhatIsNoRegularFileAndWhatIsTooLarge)
{
    TestFolder folder;
    const QString plain = folder.file(QStringLiteral("plain"));
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
    }
    EXPECT_EQ(ReadGuardedFile(plain, 10), QByteArray("0123456789"));
    try {
        ReadGuardedFile(plain, 9);
        ADD_FAILURE() << "a file above its limit was read";
    } catch (const EFileRefused &E) {
        EXPECT_EQ(E.Size(), 10);
        EXPECT_TRUE(E.Message().contains(QStringLiteral("10"))) << E.what();
    }
    const QString link = folder.file(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(plain, link));
    EXPECT_THROW(ReadGuardedFile(link, 100), EFileRefused);
    const QString pipe = folder.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_THROW(ReadGuardedFile(pipe, 100), EFileRefused);
    EXPECT_THROW(ReadGuardedFile(folder.path(), 100), EFileRefused);
    EXPECT_THROW(ReadGuardedFile(folder.file(QStringLiteral("missing")), 100), EFileError);
    EXPECT_EQ(TGuardedFile(plain, 100).ReadHead(4), QByteArray("0123"));
}
