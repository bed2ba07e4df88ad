// A kill at any write point of a local compaction loses nothing and counts
// nothing twice. As in the database's crash tests, the compaction runs in a
// child process (the child program's mode "compound") with the crash library
// preloaded: a first run counts its write points in the database folder,
// then one run per point is killed just before it.
// Every folder must then open (finishing a committed compaction) with the
// same records, and a later compaction must keep them.
#include "CompoundTestTables.h"
#include "TestPaths.h"
#include "base/process/cuApplicationSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

namespace
{

struct Expected {
    TID A, B, C;
};

// A = 100 + 10, B = 200 + 5 (dated), both in a data file already; C new in
// the journal, in a table without data files yet.
Expected Prepare(const QString &AFolder)
{
    Expected e;
    auto db = OpenCompoundTestDataBase(AFolder);
    auto *guests = CompoundGuests(*db);
    UseTable(*db, guests);
    e.A = AddGuest(*db, guests, QStringLiteral("A"), 100);
    e.B = AddGuest(*db, guests, QStringLiteral("B"), 200, DateFromQDate({2024, 3, 5}));
    guests->DecRefCount();
    EXPECT_TRUE(CompoundEx(db.get(), false));
    UseTable(*db, guests);
    AddToBalance(*db, guests, e.A, 10);
    AddToBalance(*db, guests, e.B, 5);
    guests->DecRefCount();
    auto *visits = CompoundVisits(*db);
    UseTable(*db, visits);
    e.C = AddGuest(*db, visits, QStringLiteral("C"), 300);
    visits->DecRefCount();
    return e;
}

void Check(const QString &AFolder, const Expected &AExpected)
{
    auto db = OpenCompoundTestDataBase(AFolder);
    auto *guests = CompoundGuests(*db);
    auto *visits = CompoundVisits(*db);
    ASSERT_NO_THROW(UseTable(*db, guests));
    ASSERT_NO_THROW(UseTable(*db, visits));
    EXPECT_EQ(guests->RecordCount(), 2);
    ASSERT_TRUE(guests->Locate(AExpected.A));
    EXPECT_EQ(guests->Balance->AsVariant().ToFloat(), 110.0);
    ASSERT_TRUE(guests->Locate(AExpected.B));
    EXPECT_EQ(guests->Balance->AsVariant().ToFloat(), 205.0);
    EXPECT_EQ(visits->RecordCount(), 1);
    EXPECT_TRUE(visits->Locate(AExpected.C));
    guests->DecRefCount();
    visits->DecRefCount();
}

void CopyFolder(const QString &AFrom, const QString &ATo)
{
    QDirIterator it(AFrom, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = ATo + source.mid(AFrom.size());
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    }
}

struct CompoundCrashChildRun {
    bool Killed = false;
    int ExitCode = -1;
    QString Errors;
};

CompoundCrashChildRun CompoundCrashRunChild(const QString &AFolder, long ACrashAt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), BuiltFile(TELLOMAR_CRASH_SHIM));
    env.insert(QStringLiteral("TELLOMAR_CRASH_DIR"), AFolder);
    env.insert(QStringLiteral("TELLOMAR_CRASH_AT"), QString::number(ACrashAt));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(BuiltFile(TELLOMAR_DB_CHILD),
                  {QStringLiteral("compound"), AFolder, QStringLiteral("A1F")});
    EXPECT_TRUE(process.waitForStarted());
    EXPECT_TRUE(process.waitForFinished(60000));
    CompoundCrashChildRun run;
    run.Killed = process.exitStatus() == QProcess::CrashExit;
    run.ExitCode = process.exitCode();
    run.Errors =
        QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    return run;
}

} // namespace

TEST(CompoundCrashTest, AKillAtAnyWritePointLosesNothing)
{
    const QString saved = ApplicationSession()->MachineID();
    ApplicationSession()->SetMachineID(QStringLiteral("A1F"));
    TestFolder prepared;
    const Expected expected = Prepare(prepared.path());
    ASSERT_EQ(QDir(prepared.path() + QStringLiteral("/Data"))
                  .entryList({QStringLiteral("*.ts")}, QDir::Files)
                  .size(),
              3);

    long points = 0;
    {
        TestFolder folder;
        CopyFolder(prepared.path(), folder.path());
        const CompoundCrashChildRun run = CompoundCrashRunChild(folder.path(), 0);
        ASSERT_FALSE(run.Killed) << run.Errors.toStdString();
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(QStringLiteral("compounded"))) << run.Errors.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("crashpoints (\\d+)")).match(run.Errors);
        ASSERT_TRUE(m.hasMatch()) << run.Errors.toStdString();
        points = m.captured(1).toLong();
        Check(folder.path(), expected);
    }
    ASSERT_GE(points, 6);
    for (long at = 1; at <= points; ++at) {
        SCOPED_TRACE(at);
        TestFolder folder;
        CopyFolder(prepared.path(), folder.path());
        const CompoundCrashChildRun run = CompoundCrashRunChild(folder.path(), at);
        ASSERT_TRUE(run.Killed) << run.Errors.toStdString();
        Check(folder.path(), expected);
        // The next compaction keeps the same records.
        {
            auto db = OpenCompoundTestDataBase(folder.path());
            EXPECT_TRUE(CompoundEx(db.get(), false));
        }
        Check(folder.path(), expected);
        EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/Data"))
                        .entryList({QStringLiteral("*.ts"), QStringLiteral("Locker*")}, QDir::Files)
                        .isEmpty());
    }
    ApplicationSession()->SetMachineID(saved);
}
