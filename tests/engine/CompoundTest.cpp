/*
 * Runs compactions on folders of their own and checks what they leave: which journal files (.ts)
 * are gone, which data files (.dax) take their place, and whether the tables still read the same.
 * A test fills the fixture's database through transactions, starts the compaction, then compares
 * file lists, log text or dumps of a table taken before and after. Reopening before the second
 * dump makes it come from the files and not from memory. Compound gets its answers from a fake
 * question that a test can adjust. Table pointers belong to the open database, so they are fetched
 * again after each reopening.
 */
#include "../base/TestLog.h"
#include "CompoundTestTables.h"
#include "LogHandlersScope.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuCompoundQuestion.h"
#include "base/process/cuSystemUtils.h"
#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmCompoundLocker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

// Answers the compaction question and counts it.
class FakeQuestion : public TCompoundQuestion
{
public:
    // Set to 1, this makes Compound refuse and log Application.ModalLevel.
    int Modal = 0;
    bool Confirm = true;
    bool SetForce = false;
    int Asked = 0;
    int ModalLevel() override { return Modal; }
    void BringToFront() override {}
    // Asked rises even when the answer is no, so it counts questions and not consents. The last
    // argument has no name because the fake leaves it as the caller set it.
    bool Execute(bool AKeepLastDisabled, bool &AForce, bool &) override
    {
        EXPECT_TRUE(AKeepLastDisabled);
        ++Asked;
        if (SetForce)
            AForce = true;
        return Confirm;
    }
};

// Answers yes to every message box, so that undoing a log entry can go on without a window or a
// user.
class YesUI : public TSystemUIHandler
{
public:
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &, const QString &, int) override { return IDYES; }
};

class CompoundTest : public ::testing::Test
{
protected:
    // The machine ID belongs to the whole process, so the old one is kept for TearDown. It is set
    // before the database opens; with A1F as this workstation, a file LockerB22 counts as another
    // workstation's locker.
    void SetUp() override
    {
        SavedMachine = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("A1F"));
        SetCompoundQuestion(&Question);
        Db = OpenCompoundTestDataBase(Folder.path());
    }
    // The database closes first, while the question and the machine ID it worked with are still in
    // place. The question is then unregistered because it is a member of the fixture and is
    // destroyed with it.
    void TearDown() override
    {
        Db.reset();
        SetCompoundQuestion(nullptr);
        ApplicationSession()->SetMachineID(SavedMachine);
    }
    QString Data() const { return Folder.path() + QStringLiteral("/Data/"); }
    // The names come sorted, so whole lists can be compared and last() is the file with the latest
    // time in its name. No match gives an empty list.
    QStringList DataFiles(const QString &AMask) const
    {
        return QDir(Data()).entryList({AMask}, QDir::Files, QDir::Name);
    }
    // The old database is closed before the new one opens; a plain assignment would open the
    // second while the first still held the folder. Table pointers taken earlier are invalid
    // afterwards.
    void Reopen()
    {
        Db.reset();
        Db = OpenCompoundTestDataBase(Folder.path());
    }
    // Takes the table into use only for the dump and gives it back, so the count of its users is
    // the same before and after.
    QStringList Dump(const QString &ATable)
    {
        TTlmTable *table = Db->TableByName(ATable, false);
        UseTable(*Db, table);
        QStringList lines = DumpTable(table);
        table->DecRefCount();
        return lines;
    }

    // Folder stands before Db, so members are destroyed with the database going first and the
    // folder last.
    TestFolder Folder;
    FakeQuestion Question;
    QString SavedMachine;
    std::unique_ptr<TTlmDataBase> Db;
};

} // namespace

TEST_F(CompoundTest, AJournalOfThousandsIsMergedAndReopensTheSame)
{
    auto *guests = CompoundGuests(*Db);
    UseTable(*Db, guests);
    QList<TID> ids;
    Db->BeginTransaction(etpNormal);
    // Odd guests are dated and even ones are not: guest 3 gets 4 April 2024 and a balance of 3.
    // With i below 20 the day is at most 20, so every date is valid.
    for (int i = 0; i < 20; ++i)
        ids << AddGuest(*Db, guests, QStringLiteral("G%1").arg(i), i,
                        i % 2 ? DateFromQDate({2024, 1 + i % 12, 1 + i % 28}) : 0);
    Db->EndTransaction();
    // Every balance grows by one in a file, and by one more in each of
    // 1,998 copies of that file under later names.
    Db->BeginTransaction(etpNormal);
    for (const TID &id : ids)
        AddToBalance(*Db, guests, id, 1);
    Db->EndTransaction();
    guests->DecRefCount();
    // Each of the two transactions made one file, and the later name is the one that adds 1 to
    // every balance. The first, which creates the guests, must not be copied.
    const QString differences = DataFiles("*.ts").last();
    const QDateTime later(QDate(2999, 1, 1), QTime(0, 0));
    // Each copy gets its own millisecond: k = 1 gives 29990101_000000001 and k = 1998 gives
    // 29990101_000001998. The names never clash and sort after both real files; 2 + 1998 makes the
    // 2000 checked below.
    for (int k = 1; k <= 1998; ++k)
        ASSERT_TRUE(QFile::copy(Data() + differences,
                                Data() + later.addMSecs(k).toString("yyyyMMdd_hhmmsszzz") +
                                    QStringLiteral("{G}A1F.ts")));
    ASSERT_EQ(DataFiles("*.ts").size(), 2000);
    Reopen();
    const QStringList before = Dump(QStringLiteral("Guests"));
    // Changer is dated back to 2020 so that the later check on its year can only pass if the
    // compaction wrote or touched the file.
    QFile changer(Data() + QStringLiteral("Changer"));
    ASSERT_TRUE(changer.open(QIODevice::WriteOnly));
    changer.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
                        QFileDevice::FileModificationTime);
    changer.close();

    Question.SetForce = false;
    // A last argument of 0 asks for no particular number of transactions: 2000 are waiting here
    // and the call goes through.
    EXPECT_TRUE(Compound(Db.get(), false, false, 0));
    EXPECT_EQ(Question.Asked, 1);
    EXPECT_TRUE(DataFiles("*.ts").isEmpty());
    EXPECT_EQ(DataFiles("*.dax"), QStringList{"Guests.dax"});
    EXPECT_TRUE(DataFiles("Locker*").isEmpty());
    EXPECT_TRUE(DataFiles("*.replacex").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(CompoundCommitFileName(Data())));
    EXPECT_GT(QFileInfo(Data() + QStringLiteral("Changer")).lastModified().date().year(), 2020);
    EXPECT_EQ(Db->TransactionCount(), 0);
    // The tables in memory still hold everything.
    EXPECT_EQ(Dump(QStringLiteral("Guests")), before);
    Reopen();
    EXPECT_EQ(Dump(QStringLiteral("Guests")), before);
    auto *reopened = CompoundGuests(*Db);
    UseTable(*Db, reopened);
    ASSERT_TRUE(reopened->Locate(ids[3]));
    // Guest 3 starts at 3, gains 1 from the real file and 1998 from the copies, so 2002. One file
    // lost or merged twice would shift the sum by 1.
    EXPECT_EQ(reopened->Balance->AsVariant().ToFloat(), 3.0 + 1999);
    reopened->DecRefCount();
}

TEST_F(CompoundTest, BigTablesAreSplitIntoPeriodFiles)
{
    // At most four records per file.
    auto *visits = CompoundVisits(*Db);
    UseTable(*Db, visits);
    // The first four dates just fill one file, 11 February is left alone in the next, and the six
    // records of 1 March exceed the limit on a day that cannot be divided. 2 April goes with the
    // undated record.
    const QList<QDate> dates{{2024, 1, 5},  {2024, 1, 20}, {2024, 2, 3}, {2024, 2, 10},
                             {2024, 2, 11}, {2024, 3, 1},  {2024, 3, 1}, {2024, 3, 1},
                             {2024, 3, 1},  {2024, 3, 1},  {2024, 3, 1}, {2024, 4, 2}};
    for (int i = 0; i < dates.size(); ++i)
        AddGuest(*Db, visits, QStringLiteral("V%1").arg(i), i, DateFromQDate(dates[i]));
    AddGuest(*Db, visits, QStringLiteral("undated"), 99);
    visits->DecRefCount();
    const QStringList before = Dump(QStringLiteral("Visits"));
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    // Months first (5 January to 5 February holds 3, to 5 March 11), then
    // narrowed by days to 10 February; from 11 February a month holds 7,
    // narrowed to 29 February; 1 March alone holds six records and is one
    // file of one day; the rest (with the undated record) is open-ended.
    EXPECT_EQ(DataFiles("Visits*.dax"), (QStringList{"Visits.dax", "Visits20240211.dax",
                                                     "Visits20240301.dax", "Visits20240302.dax"}))
        << DataFiles("*.dax").join(u' ').toStdString();
    Reopen();
    EXPECT_EQ(Dump(QStringLiteral("Visits")), before);
    // A second compaction finds every file identical and replaces nothing.
    TestLog log;
    // The log is opened after the first compaction, so the lines checked below come from this
    // second one alone.
    ASSERT_TRUE(CompoundEx(Db.get(), true));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("FilesIdentical Visits20240211.dax")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("ReplaceNotIdenticalBy")));
}

// A table stays loaded while another workstation compacts the folder into
// period files and then adds a record: each reload reads the folder as it is
// then.
TEST_F(CompoundTest, EachReloadReadsTheFolderAsItIsThen)
{
    auto *visits = CompoundVisits(*Db);
    // The table stays in use until the end of the test, so both reloads have to refresh a loaded
    // table behind the same pointer.
    UseTable(*Db, visits);
    for (int i = 0; i < 6; ++i)
        AddGuest(*Db, visits, QStringLiteral("V%1").arg(i), i, DateFromQDate({2024, 1 + i, 1}));
    const QStringList before = DumpTable(visits);
    {
        // A second database object on the same folder plays the other workstation; Db is not told
        // of what it does.
        auto other = OpenCompoundTestDataBase(Folder.path());
        ASSERT_TRUE(CompoundEx(other.get(), false));
    }
    ASSERT_TRUE(DataFiles("*.ts").isEmpty());
    // Six records are more than one file may hold, so the reload has to gather them from several
    // files.
    ASSERT_GT(DataFiles("Visits*.dax").size(), 1);
    Db->Reload(true);
    EXPECT_EQ(DumpTable(visits), before);
    {
        auto other = OpenCompoundTestDataBase(Folder.path());
        auto *otherVisits = CompoundVisits(*other);
        UseTable(*other, otherVisits);
        // This record lands in a new journal file, so the second reload must read the period files
        // and the journal together.
        AddGuest(*other, otherVisits, QStringLiteral("V9"), 9, DateFromQDate({2024, 9, 1}));
        otherVisits->DecRefCount();
    }
    Db->Reload(true);
    const QStringList after = DumpTable(visits);
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(after.join(u'\n').contains(QStringLiteral("V9")));
    visits->DecRefCount();
}

// An empty journal is a success and not a refusal: the log reports OK with a count of 0, and no
// empty data file is written.
TEST_F(CompoundTest, NothingToMergeStillSucceeds)
{
    TestLog log;
    EXPECT_TRUE(CompoundEx(Db.get(), false));
    EXPECT_TRUE(DataFiles("*.dax").isEmpty());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Compound.OK")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TotalRecordCount 0")));
}

TEST_F(CompoundTest, RefusalsChangeNothing)
{
    auto *guests = CompoundGuests(*Db);
    UseTable(*Db, guests);
    const TID id = AddGuest(*Db, guests, QStringLiteral("A"), 1);
    // Each case brings about one obstacle, names the text the refusal must log, and takes the
    // obstacle away again so that the next case meets only its own.
    struct Case {
        const char *name;
        std::function<void()> prepare;
        std::function<void()> undo;
        int needed;
        const char *logged;
    };
    const Case cases[] = {
        {"a modal window", [&] { Question.Modal = 1; }, [&] { Question.Modal = 0; }, 0,
         "Application.ModalLevel"},
        {"a record being edited",
         [&] {
             guests->Locate(id);
             guests->Edit();
         },
         [&] { guests->Cancel(); }, 0, "Table.IsEditing Guests"},
        {"another transaction count", [] {}, [] {}, 5, "Compound.NeedTransactionCount 5"},
        {"not now", [&] { Question.Confirm = false; }, [&] { Question.Confirm = true; }, 0,
         "Compound.UserCancel"},
        {"another workstation's locker",
         [&] {
             // The file is made at this moment and so counts as fresh. A stale locker would be
             // removed and the compaction would go ahead.
             QFile locker(Data() + QStringLiteral("LockerB22"));
             ASSERT_TRUE(locker.open(QIODevice::WriteOnly));
         },
         [&] { QFile::remove(Data() + QStringLiteral("LockerB22")); }, 0,
         "LockExternalCompoundFailed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLog log;
        c.prepare();
        EXPECT_FALSE(Compound(Db.get(), false, false, c.needed));
        c.undo();
        EXPECT_TRUE(log.Text().contains(QLatin1String(c.logged))) << log.Text().toStdString();
        // The one journal file is the guest added at the start; it must outlast every refusal.
        EXPECT_EQ(DataFiles("*.ts").size(), 1);
        EXPECT_TRUE(DataFiles("*.dax").isEmpty());
    }
    // With LockerB22 removed by its case, anything found here would be this workstation's own
    // locker left behind by a refused attempt.
    EXPECT_EQ(DataFiles("*").filter(QStringLiteral("Locker")), QStringList());
    guests->DecRefCount();
}

TEST_F(CompoundTest, AnUnreadableTransactionIsKeptAsideNeverMerged)
{
    auto *guests = CompoundGuests(*Db);
    UseTable(*Db, guests);
    AddGuest(*Db, guests, QStringLiteral("A"), 1);
    AddGuest(*Db, guests, QStringLiteral("B"), 2);
    guests->DecRefCount();
    const QStringList files = DataFiles("*.ts");
    ASSERT_EQ(files.size(), 2);
    // Each guest was added in its own transaction, so spoiling the last file loses B and leaves A
    // readable.
    QFile broken(Data() + files.last());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a transaction");
    broken.close();
    Reopen();
    TestLog log;
    ApplicationSession()->SetSilent(true);
    // The first attempt only renames the broken file and stops: A's file stays in the journal, no
    // data file is written and the locker is given up. The merge is left to the next call.
    EXPECT_FALSE(Compound(Db.get(), false, false, 0));
    ApplicationSession()->SetSilent(false);
    EXPECT_TRUE(log.Text().contains(QStringLiteral(";E;Compound.TransactionKeptAside ")));
    EXPECT_EQ(DataFiles("*.ts"), QStringList{files.first()});
    EXPECT_EQ(DataFiles("*.corrupt"), QStringList{files.last() + ".corrupt"});
    EXPECT_TRUE(DataFiles("*.dax").isEmpty());
    EXPECT_TRUE(DataFiles("Locker*").isEmpty());
    // The next compaction merges what can be read.
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    EXPECT_TRUE(DataFiles("*.ts").isEmpty());
    EXPECT_EQ(DataFiles("*.corrupt").size(), 1);
    EXPECT_EQ(Dump(QStringLiteral("Guests")).size(), 1);
}

TEST_F(CompoundTest, WithAServerTheResultsWaitForTheSynchronisation)
{
    auto *guests = CompoundGuests(*Db);
    UseTable(*Db, guests);
    AddGuest(*Db, guests, QStringLiteral("A"), 1);
    guests->DecRefCount();
    ASSERT_TRUE(CompoundEx(Db.get(), false)); // Guests.dax now holds A
    auto *visits = CompoundVisits(*Db);
    UseTable(*Db, visits);
    AddGuest(*Db, visits, QStringLiteral("V"), 1);
    visits->DecRefCount();
    const QStringList journal = DataFiles("*.ts");
    ASSERT_EQ(journal.size(), 1);
    Db->SetServerConfigured(true);
    ASSERT_TRUE(CompoundEx(Db.get(), true));
    EXPECT_EQ(DataFiles("*.ts"), journal);
    // Cutting the last two letters turns "name.ts" into "name.delete", so the marker stands beside
    // its journal file, which is still there.
    EXPECT_EQ(DataFiles("*.delete"), QStringList{journal.first().chopped(2) + "delete"});
    // Guests did not change: no replacement for it.
    EXPECT_EQ(DataFiles("*.replacex"), QStringList{"Visits.replacex"});
    EXPECT_EQ(DataFiles("*.dax"), QStringList{"Guests.dax"});
    EXPECT_TRUE(DataFiles("Locker*").isEmpty());
}

TEST_F(CompoundTest, AfterALocalUndoTheUndoneChangeIsNotSaved)
{
    YesUI ui;
    SetSystemUIHandler(&ui);
    LogHandlersScope logHandlers;
    auto *guests = CompoundGuests(*Db);
    auto *log = static_cast<TLogTable *>(Db->TableByName(QStringLiteral("Log"), false));
    UseTable(*Db, guests);
    UseTable(*Db, log);
    const TID id = AddGuest(*Db, guests, QStringLiteral("A"), 100);
    AddToBalance(*Db, guests, id, 50);
    TID entry;
    // Adding A and changing its balance are separate log entries; the filter picks the edit, so
    // the undo takes back the 50 and leaves the guest in place.
    log->ForEachRead(
        [&] {
            if (log->UserAction()->Value() == LogActionEdited)
                entry = log->Cur();
        },
        feoNoSetWaitCursor);
    ASSERT_TRUE(log->UndoActions({entry}));
    log->DecRefCount();
    guests->DecRefCount();
    ASSERT_TRUE(CompoundEx(Db.get(), false));
    Reopen();
    auto *reopened = CompoundGuests(*Db);
    UseTable(*Db, reopened);
    ASSERT_TRUE(reopened->Locate(id));
    // Had the compaction saved the undone edit, the balance would read 150.
    EXPECT_EQ(reopened->Balance->AsVariant().ToFloat(), 100.0);
    reopened->DecRefCount();
    SetSystemUIHandler(nullptr);
}

// The batch compaction of a folder; a transaction file that changes a table
// the program does not know stops it before anything changes (merging it
// would delete that table's changes).
TEST_F(CompoundTest, BatchCompactionOfAFolder)
{
    auto *guests = CompoundGuests(*Db);
    UseTable(*Db, guests);
    const TID a = AddGuest(*Db, guests, QStringLiteral("A"), 100);
    AddToBalance(*Db, guests, a, 5);
    guests->DecRefCount();
    const QStringList before = Dump(QStringLiteral("Guests"));
    // The database is closed because CompoundFolder works from the folder path and opens what it
    // needs with the descriptors it is given.
    Db.reset();

    // The descriptors hold no table Rooms, so a single deletion in it is enough to make this file
    // foreign.
    TTlmTransaction foreign(QStringLiteral("COMPOUND"), TransactionAppName, TransactionAppVersion);
    foreign.WriteActionDelete(QStringLiteral("Rooms"), QStringLiteral("R1"));
    const QString foreignName = Data() + QStringLiteral("20000101_000000000{R}B0B.ts");
    foreign.SaveToFile(foreignName);
    EXPECT_FALSE(CompoundFolder(Folder.path(), QStringLiteral("Data"), 0, 0, false, false,
                                &CompoundDescriptors()));
    // Two files from adding and changing A, plus the foreign one: the refusal has removed none of
    // them.
    EXPECT_EQ(DataFiles(QStringLiteral("*.ts")).size(), 3);

    ASSERT_TRUE(QFile::remove(foreignName));
    EXPECT_TRUE(CompoundFolder(Folder.path(), QStringLiteral("Data"), 0, 0, false, false,
                               &CompoundDescriptors()));
    EXPECT_TRUE(DataFiles(QStringLiteral("*.ts")).isEmpty());
    Reopen();
    EXPECT_EQ(Dump(QStringLiteral("Guests")), before);
}
