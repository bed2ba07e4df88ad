// Several workstations on one database folder, as real processes
// (helpers/DataBaseChild.cpp): writers, a compacting workstation and
// workstations that open the folder while the others work. Whatever a writer
// reported as saved must be in a fresh open exactly once, and no open may see
// a state that no sequence of commits gives.
#include "DataBaseTestTables.h"
#include "TestPaths.h"

#include "../common/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// The process is held by pointer because a QProcess can be neither copied nor moved, while a Child
// is returned by value and kept in a vector. The other fields mean nothing until Wait has filled
// them.
struct Child {
    std::unique_ptr<QProcess> Process = std::make_unique<QProcess>();
    QStringList Lines;
    QString Errors;
    int ExitCode = -1;
};

// Returns as soon as the process runs, so several children work at once. What they print is held
// by their QProcess until Wait reads it.
Child Start(const QStringList &AArgs)
{
    Child child;
    child.Process->start(BuiltFile(TELLOMAR_DB_CHILD), AArgs);
    EXPECT_TRUE(child.Process->waitForStarted());
    return child;
}

// Reads the output only after the process has ended, so the lines are complete. A crash leaves the
// exit code at -1, which fails the callers' checks for 0 just as an error code does.
void Wait(Child &AChild)
{
    EXPECT_TRUE(AChild.Process->waitForFinished(120000));
    AChild.ExitCode = AChild.Process->exitStatus() == QProcess::NormalExit
                          ? AChild.Process->exitCode()
                          : -1;
    AChild.Lines = QString::fromUtf8(AChild.Process->readAllStandardOutput())
                       .split(u'\n', Qt::SkipEmptyParts);
    AChild.Errors = QString::fromUtf8(AChild.Process->readAllStandardError());
}

// The space after the word is part of the match, so a longer word with the same beginning is not
// counted.
int SharedFolderReported(const Child &AChild, const QString &AWord)
{
    int n = 0;
    for (const QString &line : AChild.Lines)
        n += line.startsWith(AWord + u' ');
    return n;
}

// Takes the number from the first line with the word. Without such a line it gives -1, and a
// number that can't be read gives 0, so a check for more than 0 fails in both cases.
int FinalNumber(const Child &AChild, const QString &AWord)
{
    for (const QString &line : AChild.Lines)
        if (line.startsWith(AWord + u' '))
            return line.mid(AWord.size() + 1).toInt();
    return -1;
}

// A fresh open holds the writer's guests "<prefix>-1" … "<prefix>-count",
// each once, and the balance count.
void ExpectWriterComplete(GuestsTestTable *AGuests, const QString &APrefix, int ACount)
{
    // The balance is read from the record found here, so it must be checked before the loop moves
    // to other guests. A failed assertion leaves only this function, and the caller goes on with
    // the next writer.
    ASSERT_TRUE(AGuests->Locate(APrefix)) << APrefix.toStdString();
    EXPECT_EQ(AGuests->Balance->AsVariant().ToFloat(), double(ACount)) << APrefix.toStdString();
    for (int k = 1; k <= ACount; ++k)
        EXPECT_TRUE(AGuests->Locate(APrefix + u'-' + QString::number(k))) << k;
}

// Gives the whole lines rather than their count, so a failed comparison with an empty list prints
// what the child saw.
QStringList TornLines(const Child &AChild)
{
    QStringList torn;
    for (const QString &line : AChild.Lines)
        if (line.startsWith(QStringLiteral("torn ")))
            torn << line;
    return torn;
}

} // namespace

TEST(SharedFolderTest, WritersCompactionAndOpeningsLoseNothing)
{
    constexpr int Count = 100;
    TestFolder folder;
    QDir().mkpath(folder.path() + QStringLiteral("/Data"));
    const QString path = folder.path();
    // The places matter below: 0 compacts, 1 and 2 open the folder, 3 and 4 write. The writers
    // start last, so the others are already running when the first records come.
    std::vector<Child> children;
    children.push_back(Start({QStringLiteral("compact"), path, QStringLiteral("C01")}));
    children.push_back(Start({QStringLiteral("open"), path, QStringLiteral("D01")}));
    children.push_back(Start({QStringLiteral("open"), path, QStringLiteral("D02")}));
    children.push_back(Start({QStringLiteral("swrite"), path, QStringLiteral("A01"),
                              QString::number(Count), QStringLiteral("A")}));
    children.push_back(Start({QStringLiteral("swrite"), path, QStringLiteral("B01"),
                              QString::number(Count), QStringLiteral("B")}));
    // The writers are waited for first. The stop file is made only after both have ended and
    // before the other three are waited for, so compaction and openings can overlap all of the
    // writing.
    Wait(children[3]);
    Wait(children[4]);
    {
        QFile stop(path + QStringLiteral("/stop"));
        ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    }
    for (int i = 0; i < 3; ++i)
        Wait(children[size_t(i)]);
    // Checked before the reports are read, as the output of a child that failed proves nothing.
    // Its error text goes into the message.
    for (const Child &child : children)
        ASSERT_EQ(child.ExitCode, 0) << child.Errors.toStdString();
    EXPECT_EQ(SharedFolderReported(children[3], QStringLiteral("done")), Count);
    EXPECT_EQ(SharedFolderReported(children[4], QStringLiteral("done")), Count);
    // At least one compaction must have been reported, and below at least one opening by each
    // opener; otherwise the test would pass without the overlap it is about.
    EXPECT_GT(FinalNumber(children[0], QStringLiteral("compacted")), 0);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_GT(FinalNumber(children[size_t(i)], QStringLiteral("opened")), 0);
        EXPECT_EQ(TornLines(children[size_t(i)]), QStringList());
    }

    auto db = OpenTestDataBase(path);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    // Each writer leaves its own guest, named by the prefix, and Count numbered ones: 2 * (100 +
    // 1) = 202. Locate only shows that a record is there, so it is this total that catches one
    // loaded twice.
    EXPECT_EQ(guests->DataTable()->RecordCount(), 2 * (Count + 1));
    ExpectWriterComplete(guests, QStringLiteral("A"), Count);
    ExpectWriterComplete(guests, QStringLiteral("B"), Count);
}

// Two writers with the same machine identifier (a copied settings file): the
// names of their files clash, but neither file replaces the other.
TEST(SharedFolderTest, WritersWithTheSameIdentifierKeepEveryFile)
{
    constexpr int Count = 60;
    TestFolder folder;
    QDir().mkpath(folder.path() + QStringLiteral("/Data"));
    const QString path = folder.path();
    // Only the identifier S01 is shared. The prefixes differ, so the records of the two writers
    // can be told apart afterwards.
    Child a = Start({QStringLiteral("swrite"), path, QStringLiteral("S01"), QString::number(Count),
                     QStringLiteral("A")});
    Child b = Start({QStringLiteral("swrite"), path, QStringLiteral("S01"), QString::number(Count),
                     QStringLiteral("B")});
    Wait(a);
    Wait(b);
    ASSERT_EQ(a.ExitCode, 0) << a.Errors.toStdString();
    ASSERT_EQ(b.ExitCode, 0) << b.Errors.toStdString();
    // Each writer must leave 60 transaction files, 120 together. A file replaced by the other
    // writer's would make the number smaller, even before the records are looked at.
    EXPECT_EQ(QDir(path + QStringLiteral("/Data"))
                  .entryList({QStringLiteral("*.ts")}, QDir::Files)
                  .size(),
              2 * Count);
    auto db = OpenTestDataBase(path);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    ExpectWriterComplete(guests, QStringLiteral("A"), Count);
    ExpectWriterComplete(guests, QStringLiteral("B"), Count);
}
