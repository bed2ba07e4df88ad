#include "TestFolder.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"
#include "engine/storage/unTlmCompoundLocker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace
{

void WriteLocker(const QString &AFileName, int AAgeSeconds)
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("X\r\n");
    file.flush();
    const QDateTime now = QDateTimeFromDateTime(GMTDateTimeNow());
    file.setFileTime(QDateTime(now.date(), now.time(), Qt::UTC).addSecs(-AAgeSeconds),
                     QFileDevice::FileModificationTime);
}

QStringList Lockers(const TestFolder &AFolder)
{
    return QDir(AFolder.path()).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
}

} // namespace

TEST(CompoundLockerTest, NameIsTheDataFolderLockerAndMachine)
{
    EXPECT_EQ(CompoundLockerFileName(QStringLiteral("/db/Data/"), QStringLiteral("A1F")),
              QStringLiteral("/db/Data/LockerA1F"));
    EXPECT_EQ(CompoundLockerFileName(QStringLiteral("/db/Data"), QStringLiteral("A1F")),
              QStringLiteral("/db/Data/LockerA1F"));
}

TEST(CompoundLockerTest, TakesAFreeFolderAndLeavesNothingWhenDone)
{
    TestFolder data;
    ASSERT_TRUE(CheckCompoundLockers(data.path(), QStringLiteral("A1F")));
    EXPECT_EQ(Lockers(data), QStringList{QStringLiteral("LockerA1F")});
    QFile file(data.file(QStringLiteral("LockerA1F")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed(), QByteArray("A1F"));
    file.close();
    // Its own locker (left by a run of this workstation) does not block it.
    EXPECT_TRUE(CheckCompoundLockers(data.path(), QStringLiteral("A1F")));
    DeleteCompoundLocker(data.path(), QStringLiteral("A1F"));
    EXPECT_TRUE(Lockers(data).isEmpty());
}

TEST(CompoundLockerTest, OtherLockers)
{
    struct Case {
        const char *name;
        QStringList present; // lockers before the attempt, with their age
        int ageSeconds;
        bool expected;
        QStringList after;
    };
    const Case cases[] = {
        {"fresh other blocks",
         {QStringLiteral("LockerB22")},
         60,
         false,
         {QStringLiteral("LockerB22")}},
        {"stale other is removed",
         {QStringLiteral("LockerB22")},
         CompoundLockerStaleSeconds + 60,
         true,
         {QStringLiteral("LockerA1F")}},
        // Both wrote at once: this workstation gives up and takes its own away,
        // so that the other one is not blocked for good.
        {"collision",
         {QStringLiteral("LockerA1F"), QStringLiteral("LockerB22")},
         0,
         false,
         {QStringLiteral("LockerB22")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder data;
        for (const QString &name : c.present)
            WriteLocker(data.file(name), c.ageSeconds);
        EXPECT_EQ(CheckCompoundLockers(data.path(), QStringLiteral("A1F")), c.expected);
        EXPECT_EQ(Lockers(data), c.after);
    }
}

TEST(CompoundLockerTest, ACollisionDoesNotBlockTheNextAttempt)
{
    TestFolder data;
    // Both workstations wrote their lockers, both looked and both gave up.
    WriteLocker(data.file(QStringLiteral("LockerA1F")), 0);
    WriteLocker(data.file(QStringLiteral("LockerB22")), 0);
    EXPECT_FALSE(CheckCompoundLockers(data.path(), QStringLiteral("A1F")));
    DeleteCompoundLocker(data.path(), QStringLiteral("B22")); // B22 gives up the same way
    EXPECT_TRUE(Lockers(data).isEmpty());
    // The next attempt of either succeeds.
    EXPECT_TRUE(CheckCompoundLockers(data.path(), QStringLiteral("B22")));
    EXPECT_FALSE(CheckCompoundLockers(data.path(), QStringLiteral("A1F")));
    EXPECT_EQ(Lockers(data), QStringList{QStringLiteral("LockerB22")});
}

TEST(CompoundLockerTest, TouchKeepsALongCompactionFresh)
{
    TestFolder data;
    WriteLocker(data.file(QStringLiteral("LockerB22")), CompoundLockerStaleSeconds + 60);
    TouchCompoundLocker(data.path(), QStringLiteral("B22"));
    EXPECT_FALSE(CheckCompoundLockers(data.path(), QStringLiteral("A1F")));
    // A locker that is not there is not made by touching it.
    TouchCompoundLocker(data.path(), QStringLiteral("C33"));
    EXPECT_EQ(Lockers(data), QStringList{QStringLiteral("LockerB22")});
}
