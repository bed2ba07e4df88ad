// Naming transaction files: after every name the workstation knows, a note
// beside the copy of one a clock not yet checked named, the renaming by the
// corrected time of its making, and a renaming a stopped program left,
// finished before anything reads the folder.
#include "../common/TestFolder.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/storage/unTlmTransactionNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

QByteArray NamingRead(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void NamingWrite(const QString &AFileName, const QByteArray &ABytes)
{
    ReplaceFileAtomically(AFileName, ABytes);
}

QStringList NamingFiles(const QString &AFolder)
{
    return QDir(AFolder).entryList(QDir::Files, QDir::Name);
}

qint64 NamingMSecs(const QString &AName)
{
    qint64 msecs = 0;
    EXPECT_TRUE(TransactionNameMSecs(AName, msecs)) << AName.toStdString();
    return msecs;
}

} // namespace

TEST(TransactionNaming, ANewNameFollowsTheNewestNameKnownWhateverTheClockSays)
{
    const TDateTime now = EncodeDate(2026, 3, 12) + EncodeTime(14, 5, 0, 0);
    const struct {
        const char *After;
        const char *Expected;
    } cases[] = {
        {"", "20260312_140500000{G}A01.ts"},
        {"20260312_135900000{G}B02.ts", "20260312_140500000{G}A01.ts"},
        // Another workstation's clock ran ahead: just after its change.
        {"20260312_141200000{G}B02.ts", "20260312_141200001{G}A01.ts"},
        {"20260312_140500000{G}B02.ts", "20260312_140500001{G}A01.ts"},
        // The same millisecond, another machine sorting after ours.
        {"20260312_140500000{G}A00.ts", "20260312_140500000{G}A01.ts"},
        {"20261231_235959999{G}B02.ts", "20270101_000000000{G}A01.ts"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NewTransactionName(now, QString::fromLatin1(c.After), QStringLiteral("G"),
                                     QStringLiteral("A01")),
                  QString::fromLatin1(c.Expected))
            << c.After;
    EXPECT_EQ(TransactionNameWithMSecs(QStringLiteral("20260312_140500000{G}A01.ts"),
                                       NamingMSecs(QStringLiteral("20260312_140500000{G}A01.ts")) -
                                           2 * 3600 * 1000),
              QStringLiteral("20260312_120500000{G}A01.ts"));
    qint64 msecs = 0;
    for (const char *bad : {"", "Changer", "2026031_140500000{G}A01.ts", "20261312_140500000{}A.ts",
                            "20260312-140500000{}A.ts", "20260312_246000000{}A.ts"})
        EXPECT_FALSE(TransactionNameMSecs(QString::fromLatin1(bad), msecs)) << bad;
}

namespace
{

class UncheckedTransactions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSavedMachine = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("A01"));
        Data = Folder.path() + QStringLiteral("/");
    }
    void TearDown() override { ApplicationSession()->SetMachineID(FSavedMachine); }

    // A transaction as the database writes it while the clock is not
    // checked: its note, its copy and its file.
    QString Write(const QString &AName, qint64 AMadeMSecs, const QString &AAfter,
                  const QByteArray &ABytes)
    {
        const QString stem = AName.chopped(3);
        NamingWrite(Data + stem + QStringLiteral(".clock"),
                    TransactionClockNoteText({AMadeMSecs, AAfter}));
        NamingWrite(Data + stem + QStringLiteral(".upload"), ABytes);
        NamingWrite(Data + AName, ABytes);
        return AName;
    }

    TestFolder Folder;
    QString Data;

private:
    QString FSavedMachine;
};

} // namespace

TEST_F(UncheckedTransactions, SavingWhileTheClockIsNotCheckedLeavesANoteBesideTheCopy)
{
    TTlmTransaction transaction(QStringLiteral("DB1"), TransactionAppName, TransactionAppVersion);
    transaction.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g1"));
    transaction.AddTableCharNameUsed(QStringLiteral("G"));
    TTransactionNaming naming;
    // Far ahead of any clock: the name follows it.
    naming.After = QStringLiteral("20990101_000000000{G}B02.ts");
    naming.Unchecked = true;
    naming.CheckedAfter = QStringLiteral("20240101_000000000{G}B02.ts");
    const TDateTime before = TDateTimeObject::Instance().MachineGMTDateTime();
    const QString name = SaveTransactionFiles(transaction, {Data, true, {}}, naming);
    const TDateTime after = TDateTimeObject::Instance().MachineGMTDateTime();
    EXPECT_EQ(name, QStringLiteral("20990101_000000001{G}A01.ts"));
    EXPECT_TRUE(TransactionUnchecked(Data, name));
    TTransactionClockNote note;
    ASSERT_TRUE(ParseTransactionClockNote(NamingRead(Data + TransactionClockNoteName(name)), note));
    EXPECT_GE(note.MadeMSecs, TransactionMSecsOf(before) - 1);
    EXPECT_LE(note.MadeMSecs, TransactionMSecsOf(after) + 1);
    EXPECT_EQ(note.After, naming.CheckedAfter);
    EXPECT_EQ(NamingRead(Data + name.chopped(3) + QStringLiteral(".upload")), NamingRead(Data + name));

    // A checked clock (or no copy) leaves no note.
    TTlmTransaction second(QStringLiteral("DB1"), TransactionAppName, TransactionAppVersion);
    second.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g2"));
    const QString checked = SaveTransactionFiles(second, {Data, true, {}}, {name, false, {}});
    EXPECT_GT(checked, name);
    EXPECT_FALSE(TransactionUnchecked(Data, checked));
}

TEST_F(UncheckedTransactions, RenamingGivesTheCorrectedTimeOfMakingAndKeepsTheOrder)
{
    // The computer's clock ran two hours fast at the making: 12:00:00.000
    // and 12:00:05.000 by it, 10:00… in truth.
    const qint64 noon = NamingMSecs(QStringLiteral("20260312_120000000{}A01.ts"));
    const QString first =
        Write(QStringLiteral("20260312_120000000{G}A01.ts"), noon, {}, "first");
    // Made five seconds later, it followed the first by name.
    const QString second =
        Write(QStringLiteral("20260312_120005000{G}A01.ts"), noon + 5000, {}, "second");
    // Made a moment later, after seeing another workstation's change of
    // 10:00:07: it stays after that change.
    const QString third = Write(QStringLiteral("20260312_120006000{G}A01.ts"), noon + 6000,
                                QStringLiteral("20260312_100007000{G}B02.ts"), "third");
    // Its upload was begun: it may be on the store already; its name stays.
    const QString begun =
        Write(QStringLiteral("20260312_120010000{G}A01.ts"), noon + 10000, {}, "begun");
    NamingWrite(Data + begun.chopped(3) + QStringLiteral(".sending"), {});
    // A name the renaming would take is held by another file.
    NamingWrite(Data + QStringLiteral("20260312_100005000{G}A01.ts"), "other");

    const QList<TTransactionRename> renamed = RenameUncheckedTransactions(Data, -2.0 / 24);
    ASSERT_EQ(renamed.size(), 3);
    EXPECT_EQ(renamed[0].OldName, first);
    EXPECT_EQ(renamed[0].NewName, QStringLiteral("20260312_100000000{G}A01.ts"));
    EXPECT_EQ(renamed[1].NewName, QStringLiteral("20260312_100005001{G}A01.ts"));
    EXPECT_EQ(renamed[2].NewName, QStringLiteral("20260312_100007001{G}A01.ts"));
    EXPECT_EQ(NamingFiles(Folder.path()),
              (QStringList{"20260312_100000000{G}A01.ts", "20260312_100000000{G}A01.upload",
                           "20260312_100005000{G}A01.ts", "20260312_100005001{G}A01.ts",
                           "20260312_100005001{G}A01.upload", "20260312_100007001{G}A01.ts",
                           "20260312_100007001{G}A01.upload", begun.chopped(3) + ".sending", begun,
                           begun.chopped(3) + ".upload"}));
    EXPECT_EQ(NamingRead(Data + renamed[0].NewName), "first");
    EXPECT_EQ(NamingRead(Data + renamed[1].NewName.chopped(3) + QStringLiteral(".upload")),
              "second");
    EXPECT_EQ(NamingRead(Data + renamed[2].NewName), "third");
    EXPECT_EQ(NamingRead(Data + begun), "begun");
    // Nothing is left to rename.
    EXPECT_TRUE(RenameUncheckedTransactions(Data, -2.0 / 24).isEmpty());
}

// A renaming stopped after each of its steps: the journal, the new copy, the
// new file, the old copy removed, the old file removed, the note removed.
// Finished, exactly the new file and its copy are there, with the bytes.
TEST_F(UncheckedTransactions, ARenamingCutShortIsFinishedWithNeitherLossNorDouble)
{
    const QString oldName = QStringLiteral("20260312_120000000{G}A01.ts");
    const QString newName = QStringLiteral("20260312_100000000{G}A01.ts");
    const QString oldStem = oldName.chopped(3), newStem = newName.chopped(3);
    for (int steps = 0; steps <= 6; ++steps) {
        for (const QString &file : NamingFiles(Folder.path()))
            QFile::remove(Data + file);
        Write(oldName, 1, {}, "bytes");
        NamingWrite(Data + oldStem + QStringLiteral(".rename"), newName.toUtf8());
        if (steps >= 1)
            NamingWrite(Data + newStem + QStringLiteral(".upload"), "bytes");
        if (steps >= 2)
            NamingWrite(Data + newName, "bytes");
        if (steps >= 3)
            QFile::remove(Data + oldStem + QStringLiteral(".upload"));
        if (steps >= 4)
            QFile::remove(Data + oldName);
        if (steps >= 5)
            QFile::remove(Data + oldStem + QStringLiteral(".clock"));
        if (steps >= 6)
            QFile::remove(Data + oldStem + QStringLiteral(".rename"));
        EXPECT_EQ(FinishTransactionRenames(Data), steps < 6 ? 1 : 0) << steps;
        if (steps == 6)
            continue; // done before the stop: nothing of the old name left
        EXPECT_EQ(NamingFiles(Folder.path()),
                  (QStringList{newName, newStem + QStringLiteral(".upload")}))
            << steps;
        EXPECT_EQ(NamingRead(Data + newName), "bytes") << steps;
        EXPECT_EQ(NamingRead(Data + newStem + QStringLiteral(".upload")), "bytes") << steps;
    }
    // A journal this program never wrote names nothing outside the folder.
    Write(oldName, 1, {}, "bytes");
    NamingWrite(Data + oldStem + QStringLiteral(".rename"), "../elsewhere.ts");
    EXPECT_EQ(FinishTransactionRenames(Data), 0);
    EXPECT_TRUE(QFileInfo::exists(Data + oldName));
    EXPECT_FALSE(QFileInfo::exists(Data + oldStem + QStringLiteral(".rename")));
}
