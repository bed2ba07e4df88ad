// Crash and two-process tests of the database folder, with real child
// processes (helpers/DataBaseChild.cpp). As in SQLite's crash tests, a run
// first counts the child's write points (writes, flushes, renames and removals
// of files in the database folder) and then the child is killed just before
// each of them in turn: whatever it reported as written must be there after
// the crash, nothing may count twice, and the database must open.
#include "DataBaseTestTables.h"
#include "TestPaths.h"

#include "../common/TestFolder.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

struct DataBaseCrashChildRun {
    bool Killed = false;
    int ExitCode = 0;
    QStringList Lines;
    QString Errors;
};

QProcessEnvironment ChildEnvironment(const QString &ACrashDir, long ACrashAt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ACrashAt >= 0) {
        env.insert(QStringLiteral("LD_PRELOAD"), BuiltFile(TELLOMAR_CRASH_SHIM));
        env.insert(QStringLiteral("TELLOMAR_CRASH_DIR"), ACrashDir);
        env.insert(QStringLiteral("TELLOMAR_CRASH_AT"), QString::number(ACrashAt));
    }
    return env;
}

DataBaseCrashChildRun Finish(QProcess &AProcess)
{
    EXPECT_TRUE(AProcess.waitForFinished(60000));
    DataBaseCrashChildRun run;
    run.Killed = AProcess.exitStatus() == QProcess::CrashExit;
    run.ExitCode = AProcess.exitCode();
    run.Lines =
        QString::fromUtf8(AProcess.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.Errors = QString::fromUtf8(AProcess.readAllStandardError());
    return run;
}

DataBaseCrashChildRun DataBaseCrashRunChild(const QStringList &AArgs, const QString &ACrashDir = {}, long ACrashAt = -1)
{
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment(ACrashDir, ACrashAt));
    process.start(BuiltFile(TELLOMAR_DB_CHILD), AArgs);
    EXPECT_TRUE(process.waitForStarted());
    return Finish(process);
}

// The number of write points of an undisturbed run.
long CountWritePoints(const QString &AMode, int ACount)
{
    TestFolder folder;
    const DataBaseCrashChildRun run = DataBaseCrashRunChild(
        {AMode, folder.path(), QStringLiteral("C1"), QString::number(ACount)}, folder.path(), 0);
    EXPECT_FALSE(run.Killed) << run.Errors.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("crashpoints (\\d+)")).match(run.Errors);
    EXPECT_TRUE(m.hasMatch()) << run.Errors.toStdString();
    return m.captured(1).toLong();
}

int DataBaseCrashReported(const DataBaseCrashChildRun &ARun, const QString &AWord)
{
    int n = 0;
    for (const QString &line : ARun.Lines)
        n += line.startsWith(AWord + u' ');
    return n;
}

int TransactionFileCount(const QString &AFolder)
{
    return QDir(AFolder + QStringLiteral("/Data"))
        .entryList({QStringLiteral("*.ts")}, QDir::Files)
        .size();
}

// What the first F transactions of the "write" child leave behind.
struct WriterState {
    int Guests = 0;
    double Balance = 0;
};
WriterState AfterTransactions(int F)
{
    WriterState s;
    for (int k = 1; k <= F; ++k) {
        if (k == 1) {
            s.Guests = 1;
            continue;
        }
        s.Balance += k;
        s.Guests += k % 3 == 0;
    }
    return s;
}

// Checks a folder the writer left: the files are the reported transactions
// (and perhaps the one being written), each applied once.
void CheckWriterFolder(const QString &AFolder, int AReported)
{
    const int files = TransactionFileCount(AFolder);
    EXPECT_GE(files, AReported);
    EXPECT_LE(files, AReported + 1);
    auto db = OpenTestDataBase(AFolder);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    ASSERT_NO_THROW(UseTable(*db, guests));
    const WriterState expected = AfterTransactions(files);
    EXPECT_EQ(guests->DataTable()->RecordCount(), expected.Guests);
    if (files > 0) {
        ASSERT_TRUE(guests->Locate(QStringLiteral("g1")));
        EXPECT_EQ(guests->Balance->AsVariant().ToFloat(), expected.Balance);
    }
}

// Runs the child in AMode once per write point, killed just before it, and
// hands the folder and the run to ACheck.
template <class Check> void ForEachCrashPoint(const QString &AMode, int ACount, Check ACheck)
{
    const long points = CountWritePoints(AMode, ACount);
    ASSERT_GE(points, ACount * 2);
    for (long at = 1; at <= points; ++at) {
        SCOPED_TRACE(at);
        TestFolder folder;
        const DataBaseCrashChildRun run =
            DataBaseCrashRunChild({AMode, folder.path(), QStringLiteral("C1"), QString::number(ACount)},
                     folder.path(), at);
        ASSERT_TRUE(run.Killed) << run.Errors.toStdString();
        ACheck(folder.path(), run);
    }
}

TEST(DataBaseCrashTest, TransactionsSurviveACrashAtEveryWritePoint)
{
    ForEachCrashPoint(QStringLiteral("write"), 3, [](const QString &AFolder, const DataBaseCrashChildRun &ARun) {
        CheckWriterFolder(AFolder, DataBaseCrashReported(ARun, QStringLiteral("done")));
    });
}

TEST(DataBaseCrashTest, DataFileSurvivesACrashAtEveryWritePoint)
{
    ForEachCrashPoint(QStringLiteral("save"), 2, [](const QString &AFolder, const DataBaseCrashChildRun &ARun) {
        const int reported = DataBaseCrashReported(ARun, QStringLiteral("saved"));
        auto db = OpenTestDataBase(AFolder);
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        ASSERT_NO_THROW(UseTable(*db, guests));
        // The file is the last one saved or the one being saved, never part
        // of one.
        const int records = guests->DataTable()->RecordCount();
        EXPECT_GE(records, reported);
        EXPECT_LE(records, reported + 1);
        for (int k = 1; k <= records; ++k)
            EXPECT_TRUE(guests->Locate(QStringLiteral("s%1").arg(k))) << k;
    });
}

// Killed from outside at some moment of its work, the writer loses nothing
// it reported.
TEST(DataBaseCrashTest, KilledWriterLosesNothingReported)
{
    TestFolder folder;
    QProcess process;
    process.start(
        BuiltFile(TELLOMAR_DB_CHILD),
        {QStringLiteral("write"), folder.path(), QStringLiteral("C1"), QStringLiteral("100000")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    while (!out.contains("done 5\n") && process.waitForReadyRead(30000))
        out += process.readAllStandardOutput();
    process.kill();
    DataBaseCrashChildRun run = Finish(process);
    run.Lines =
        QString::fromUtf8(out + process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(run.Killed);
    CheckWriterFolder(folder.path(), DataBaseCrashReported(run, QStringLiteral("done")));
}

// Two processes on one folder: the second applies the first one's
// transaction files as they come, in GMT order, and ends with the same
// records as a fresh load of the folder.
TEST(DataBaseCrashTest, SecondProcessFollowsTheFirst)
{
    constexpr int Count = 30;
    TestFolder folder;
    QDir().mkpath(folder.path() + QStringLiteral("/Data"));
    QProcess follower, writer;
    follower.start(BuiltFile(TELLOMAR_DB_CHILD),
                   {QStringLiteral("follow"), folder.path(), QStringLiteral("F1"),
                    QStringLiteral("W1"), QString::number(Count)});
    writer.start(BuiltFile(TELLOMAR_DB_CHILD), {QStringLiteral("write"), folder.path(),
                                                     QStringLiteral("W1"), QString::number(Count)});
    ASSERT_TRUE(follower.waitForStarted());
    ASSERT_TRUE(writer.waitForStarted());
    const DataBaseCrashChildRun written = Finish(writer);
    const DataBaseCrashChildRun followed = Finish(follower);
    ASSERT_EQ(written.ExitCode, 0) << written.Errors.toStdString();
    ASSERT_EQ(followed.ExitCode, 0) << followed.Errors.toStdString();
    ASSERT_EQ(DataBaseCrashReported(written, QStringLiteral("done")), Count);
    ASSERT_FALSE(followed.Lines.isEmpty());
    ASSERT_EQ(followed.Lines.last(), QStringLiteral("end"));
    const QStringList followerRecords = followed.Lines.mid(0, followed.Lines.size() - 1);

    auto db = OpenTestDataBase(folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    EXPECT_EQ(followerRecords, DumpTable(guests));
    ASSERT_TRUE(guests->Locate(QStringLiteral("g1")));
    EXPECT_EQ(guests->Balance->AsVariant().ToFloat(), AfterTransactions(Count).Balance);
    EXPECT_EQ(guests->DataTable()->RecordCount(), AfterTransactions(Count).Guests);
}

} // namespace
