/*
 * Drives the action log of a small database on disk: guest changes are written as transaction
 * files, and the log entries, files and table contents are compared before and after an undo. Most
 * tests share one fixture, which opens the database in a temporary folder, answers the message
 * boxes itself and can close and reopen the same folder to see what the files alone give. Entries
 * are found by action and target, and their identifiers go to UndoActions, which may show a
 * question, refuse by an exception, or take the whole transaction back.
 */
#include "../base/TestLog.h"
#include "DataBaseTestTables.h"
#include "LogHandlersScope.h"
#include "TestFolder.h"
#include "TlmTableFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuSystemUtils.h"
#include "engine/services/unLogTable.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldsContainer.h"

#include <gtest/gtest.h>

#include <QDir>

namespace
{

// Answers every message box and keeps the texts.
class AnsweringUI : public TSystemUIHandler
{
public:
    // Given to Yes/No boxes. It starts as IDYES, so an undo goes ahead unless a test sets IDNO
    // first.
    int Answer = IDYES;
    // Grows over the whole test and is not cleared between undos, so a test with several boxes
    // reads last().
    QStringList Texts;
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &ACaption, int AFlags) override
    {
        Texts << AText;
        // The low four bits of the flags hold the button set, the higher ones the icon and the
        // like. With the Win32 values, a question icon with Yes/No is 0x24, and 0x24 & 0x0F gives
        // 4, MB_YESNO.
        return (AFlags & 0x0F) == MB_YESNO ? Answer : IDOK;
    }
};

const TTlmTableDescriptors &LogDescriptors()
{
    static TTlmTableDescriptors descriptors;
    // Filled on the first call. Each Open gets a pointer to this same list, so it must outlive the
    // databases, and a second filling would register the tables twice.
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<TLogTable>(), LogTableOptions,
                        QStringLiteral("Log"), QStringLiteral("L"));
        descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Guests"),
                        QStringLiteral("G"));
    }
    return descriptors;
}

class LogTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before Open, so that a box shown while the database opens is answered too.
        SetSystemUIHandler(&UI);
        Open();
    }
    void TearDown() override
    {
        Close();
        // The handler points at a member of this fixture and must be taken away before the fixture
        // is destroyed.
        SetSystemUIHandler(nullptr);
        // The access rule is static in TLogTable: left set, it would carry over into the next
        // test.
        TLogTable::SetUndoAccess({});
    }
    // Builds a new database object over the same folder, so after Close it starts from the files
    // written so far. With AUseLog false, Log is set but holds no reference, and the log stays out
    // of memory.
    void Open(bool AUseLog = true)
    {
        Db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr,
                                            &LogDescriptors());
        // LoadTransactionFile is given the same identifier when the tests read a file back.
        Db->SetDataBaseID(QStringLiteral("LOGDB"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Log = TestTable<TLogTable>(*Db, QStringLiteral("Log"));
        Guests = TestTable<GuestsTestTable>(*Db, QStringLiteral("Guests"));
        UseTable(*Db, Guests);
        if (AUseLog)
            UseTable(*Db, Log);
    }
    // Gives back the references Open took, then destroys the database. Log and Guests keep their
    // old addresses until the next Open, so nothing may use them in between.
    void Close()
    {
        // Lets TearDown run after a test that closed the database itself.
        if (!Db)
            return;
        // Zero after Open(false) unless the test used the log later, and then there is no
        // reference to give back.
        if (Log->RefCount() > 0)
            Log->DecRefCount();
        Guests->DecRefCount();
        Db.reset();
    }
    // Sorted by name, and a name begins with its time, so the index follows the order of writing:
    // Files()[1] is the second transaction. Copies ending in "delete" do not match the filter.
    QStringList Files() const
    {
        return QDir(Folder.path() + QStringLiteral("/Data"))
            .entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    }
    // The entries of the log as "action:table:target:cancelled".
    QStringList Entries()
    {
        QStringList result;
        Log->ForEachRead(
            [&] {
                result << QString::number(Log->UserAction()->Value()) + u':' +
                              Log->Table()->Value() + u':' + Log->ChangedRecord()->Value() + u':' +
                              QString::number(Log->Cancelled()->Value());
            },
            feoNoSetWaitCursor);
        return result;
    }
    // Finds an entry not cancelled yet; with several matches the last one read wins, with none the
    // result is empty. A test that needs an entry after its undo must keep the identifier
    // beforehand.
    TID EntryOf(int AAction, const TID &ATarget)
    {
        TID found;
        Log->ForEachRead(
            [&] {
                if (Log->UserAction()->Value() == AAction &&
                    Log->ChangedRecord()->Value() == ATarget && !Log->Cancelled()->Value())
                    found = Log->Cur();
            },
            feoNoSetWaitCursor);
        return found;
    }
    QString PhoneOf(const TID &AGuest)
    {
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(Guests->Locate(AGuest));
        return Guests->Phone->Value();
    }

    // Declared first, so the handlers are in place before SetUp opens the database and are removed
    // after it is gone.
    LogHandlersScope LogHandlers;
    TestFolder Folder;
    AnsweringUI UI;
    std::unique_ptr<TTlmDataBase> Db;
    TLogTable *Log = nullptr;
    GuestsTestTable *Guests = nullptr;
};

} // namespace

TEST_F(LogTableTest, EntriesTravelInTheTransactionOfTheirChange)
{
    const TID guest = AddRecord(Guests, [&] { Guests->NameField()->SetValue("Анна"); });
    ASSERT_EQ(Files().size(), 1);
    // Action 2 is LogActionAdded, and the final 0 means not cancelled.
    EXPECT_EQ(Entries(), QStringList{"2:Guests:" + guest + ":0"});
    ASSERT_TRUE(Log->Locate(EntryOf(LogActionAdded, guest)));
    EXPECT_EQ(Log->Transaction()->Value(), Files().first());
    EXPECT_EQ(Log->TableDisplayName()->Value(), Guests->TableCaption());
    EXPECT_TRUE(Log->LogRecords().isEmpty());
    // The log does not log itself, and its file name is never stored.
    auto transaction =
        LoadTransactionFile(QStringLiteral("LOGDB"), Folder.path() + "/Data/" + Files().first());
    QStringList actions;
    for (TKnot *k = transaction->Data()->FirstKnot(); k; k = k->NextSiblingKnot()) {
        actions << k->Name();
        EXPECT_FALSE(k->HasParam(QStringLiteral("Transaction")));
    }
    // The change comes first and its log entry second, both in one file.
    EXPECT_EQ(actions, (QStringList{"Guests.Add", "Log.Add"}));
    // G and L are the letters LogDescriptors gives to the two tables.
    EXPECT_TRUE(Files().first().contains(QStringLiteral("{GL}")));
}

TEST_F(LogTableTest, LoginWithoutTheLogInMemory)
{
    // SetUp opened the database with the log in use; reopening without it makes the entry go to
    // its file alone.
    Close();
    Open(false);
    const TDateTime before = GMTDateTimeNow();
    Db->LogUserAction(LogActionLogin, nullptr, TID(), QString());
    ASSERT_EQ(Files().size(), 1);
    UseTable(*Db, Log);
    // A login has no table and no record, so both middle parts are empty: "1", "", "", "0".
    EXPECT_EQ(Entries(), QStringList{"1:::0"});
    Log->First();
    // The moment is the GMT time of the entry.
    EXPECT_NEAR(Log->CreateDateTime()->Value(), before, 2.0 / 86400);
    // Applied from its file, the entry knows the file.
    EXPECT_EQ(Log->Transaction()->Value(), Files().first());
    EXPECT_EQ(Log->FindEntryTransaction(Log->Cur()), Files().first());
}

// Reopened, each entry knows the file that brought it, file after file.
TEST_F(LogTableTest, ReopenedEntriesKnowEachTheirFile)
{
    const TID anna = AddRecord(Guests, [&] { Guests->NameField()->SetValue("Анна"); });
    EditRecord(Guests, anna, [&] { Guests->Phone->SetValue("222"); });
    const TID boris = AddRecord(Guests, [&] { Guests->NameField()->SetValue("Борис"); });
    ASSERT_EQ(Files().size(), 3);
    Close();
    Open();
    // Each change above ran in its own transaction, so File is simply its place in the order of
    // writing.
    const struct {
        int Action;
        TID Target;
        int File;
    } cases[] = {{LogActionAdded, anna, 0}, {LogActionEdited, anna, 1}, {LogActionAdded, boris, 2}};
    for (const auto &c : cases) {
        ASSERT_TRUE(Log->Locate(EntryOf(c.Action, c.Target))) << c.File;
        EXPECT_EQ(Log->Transaction()->Value(), Files()[c.File]);
    }
}

TEST_F(LogTableTest, UndoRemovesExactlyThatTransaction)
{
    const TID guest = AddRecord(Guests, [&] {
        Guests->NameField()->SetValue("Анна");
        Guests->Phone->SetValue("111");
    });
    EditRecord(Guests, guest, [&] { Guests->Phone->SetValue("222"); });
    const TID other = AddRecord(Guests, [&] { Guests->NameField()->SetValue("Борис"); });
    ASSERT_EQ(Files().size(), 3);
    const QString editFile = Files()[1];
    // Taken now, because EntryOf skips the entry once it is cancelled.
    const TID editEntry = EntryOf(LogActionEdited, guest);

    // Declined: nothing changes.
    UI.Answer = IDNO;
    EXPECT_FALSE(Log->UndoActions({editEntry}));
    EXPECT_EQ(Files().size(), 3);
    ASSERT_FALSE(UI.Texts.isEmpty());
    EXPECT_TRUE(UI.Texts.last().contains(QStringLiteral("Будет отменено:")));
    EXPECT_TRUE(UI.Texts.last().contains(Guests->TableCaption() + QStringLiteral(": Правка")));

    UI.Answer = IDYES;
    EXPECT_TRUE(Log->UndoActions({editEntry}));
    EXPECT_FALSE(Files().contains(editFile));
    // Memory follows at once: the edit is gone, the rest stays.
    EXPECT_EQ(PhoneOf(guest), QStringLiteral("111"));
    EXPECT_TRUE(Guests->Locate(other));
    EXPECT_TRUE(Entries().contains("5:Guests:" + guest + ":1"));
    // A second undo of the same entry is refused.
    try {
        Log->UndoActions({editEntry});
        ADD_FAILURE() << "undone twice";
    } catch (const Exception &E) {
        EXPECT_TRUE(
            E.Message().startsWith(QStringLiteral("Нельзя отменить запись об отмене действий - ")));
    }
    // After a restart the same holds.
    Close();
    Open();
    EXPECT_EQ(PhoneOf(guest), QStringLiteral("111"));
    EXPECT_TRUE(Entries().contains("5:Guests:" + guest + ":1"));
    // Two additions and the one cancelled entry: the undo took the edit's file away but kept its
    // trace in the log.
    EXPECT_EQ(Entries().filter(QStringLiteral(":Guests:")).size(), 3);
}

TEST_F(LogTableTest, UndoOfOneEntryUndoesItsWholeTransaction)
{
    // The outer transaction gathers both additions into one file, which is what makes undoing the
    // entry of one guest remove the other as well.
    Db->BeginTransaction(etpNormal);
    const TID a = AddRecord(Guests, [&] { Guests->NameField()->SetValue("A"); });
    const TID b = AddRecord(Guests, [&] { Guests->NameField()->SetValue("B"); });
    Db->EndTransaction();
    ASSERT_EQ(Files().size(), 1);
    EXPECT_TRUE(Log->UndoActions({EntryOf(LogActionAdded, a)}));
    EXPECT_TRUE(UI.Texts.first().contains(Guests->TableCaption() + ": Добавление\n" +
                                          Guests->TableCaption() + ": Добавление"));
    // The file also holds the log's own additions, but the question lists just the user's changes.
    EXPECT_FALSE(UI.Texts.first().contains(QStringLiteral("Журнал: Добавление")));
    EXPECT_FALSE(Guests->Locate(a));
    EXPECT_FALSE(Guests->Locate(b));
}

TEST_F(LogTableTest, UndoRefusals)
{
    const TID guest = AddRecord(Guests, [&] { Guests->NameField()->SetValue("A"); });
    const TID entry = EntryOf(LogActionAdded, guest);
    const QString file = Files().first();
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QString start;
    };
    const QString data = Folder.path() + QStringLiteral("/Data/");
    // The cases run in order on one database, and what they do to the folder adds up. The last
    // removes the file itself, so a case that needs the file must stand before it. chopped(2) cuts
    // "ts" and keeps the dot: "X.ts" becomes "X.delete".
    const Case cases[] = {
        // Without a session no entry is the user's own.
        {"another's entry without the right",
         [] { TLogTable::SetUndoAccess([](bool AOwn) { return AOwn; }); },
         QStringLiteral("Нельзя отменить ")},
        {"marked to be deleted",
         [&] { QFile::copy(data + file, data + file.chopped(2) + QStringLiteral("delete")); },
         QStringLiteral("Нельзя отменить действие ")},
        {"the file was compacted", [&] { QFile::remove(data + file); },
         QStringLiteral("Нельзя отменить действие ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The inner catch checks the text and throws again, so that EXPECT_THROW still sees the
        // exception; an undo that goes through fails the case.
        EXPECT_THROW(
            {
                try {
                    Log->UndoActions({entry});
                } catch (const Exception &E) {
                    EXPECT_TRUE(E.Message().startsWith(c.start)) << E.Message().toStdString();
                    // The refusal of an entry already undone begins with the same words, so the
                    // prefix alone would not tell the two apart.
                    EXPECT_FALSE(E.Message().contains(QStringLiteral("об отмене")));
                    throw;
                }
            },
            Exception);
        // Puts the default access back, or the first case's refusal would hide the reasons of the
        // next ones.
        TLogTable::SetUndoAccess({});
    }
    EXPECT_TRUE(Guests->Locate(guest)); // nothing was undone
}

TEST(LogTableNamesTest, TransactionFileTime)
{
    // 20261210_154512345 reads as 10 December 2026, 15:45:12; the expected time leaves out the
    // last three digits, 345.
    EXPECT_EQ(QDateTimeFromDateTime(TransactionFileGMTTime("20261210_154512345{OL}A1F.ts")),
              QDateTime(QDate(2026, 12, 10), QTime(15, 45, 12)));
    // A name that holds no time gives 0, not an exception.
    EXPECT_EQ(TransactionFileGMTTime("Locker"), 0);
}

TEST_F(LogTableTest, UndoOnAnAccountWithAServerLeavesDeleteCopies)
{
    // Must come before the undo: with a server the file stays and a copy marked "delete" appears
    // beside it, where without one the file itself goes.
    Db->SetServerConfigured(true);
    const TID guest = AddRecord(Guests, [&] { Guests->NameField()->SetValue("A"); });
    const TID entry = EntryOf(LogActionAdded, guest);
    const QString file = Files().first();
    EXPECT_TRUE(Log->UndoActions({entry}));
    const QString data = Folder.path() + QStringLiteral("/Data/");
    EXPECT_TRUE(QFile::exists(data + file));
    EXPECT_TRUE(QFile::exists(data + file.chopped(2) + QStringLiteral("delete")));
    EXPECT_TRUE(UI.Texts.last().startsWith(QStringLiteral("Выбранные действия будут отменены")));
    // One entry with that identifier, cancelled, added whole in a new file.
    EXPECT_EQ(Entries(), QStringList{"2:Guests:" + guest + ":1"});
    // The original and the new file; the "delete" copy is not counted. The new one has the later
    // time in its name and so comes last.
    ASSERT_EQ(Files().size(), 2);
    auto transaction = LoadTransactionFile(QStringLiteral("LOGDB"), data + Files().last());
    TKnot *add = transaction->Data()->FirstKnot();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->Name(), QStringLiteral("Log.Add"));
    EXPECT_EQ(add->ReadStr(QStringLiteral("ID")), entry);
    EXPECT_EQ(add->ReadStr(QStringLiteral("TableName")), QStringLiteral("Guests"));
}

namespace
{

// A session whose actions the database was told not to log.
class LogTableQuietSession : public ITlmUserSession
{
public:
    // Registers itself for the tables and withdraws in the destructor, so the session lasts as
    // long as the local variable in the test, which ends before TearDown.
    LogTableQuietSession() { SetTableUserSession(this); }
    ~LogTableQuietSession() override { SetTableUserSession(nullptr); }
    TID UserEmployee() const override { return QStringLiteral("E1"); }
    TID UserPartner() const override { return {}; }
    bool GodMode() const override { return false; }
    bool LogUserActions() const override { return Logged; }
    // Full access to the tables, so that logging is the one thing the session holds back.
    bool HasReadAccess(TTlmTable *) override { return true; }
    bool HasWriteAccess(TTlmTable *) override { return true; }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
    bool Logged = false;
};

} // namespace

TEST_F(LogTableTest, ASessionThatLogsNoActionsLeavesNoEntries)
{
    LogTableQuietSession session;
    AddRecord(Guests, [&] { Guests->NameField()->SetValue("Анна"); });
    Db->LogUserAction(LogActionLogin, nullptr, TID(), QString());
    EXPECT_TRUE(Entries().isEmpty());
    // Logging is asked of the session again, so the switch works in the middle of a session. The
    // addition and the first login stay unlogged: one entry is expected, not three.
    session.Logged = true;
    Db->LogUserAction(LogActionLogin, nullptr, TID(), QString());
    EXPECT_EQ(Entries(), QStringList{"1:::0"});
}
