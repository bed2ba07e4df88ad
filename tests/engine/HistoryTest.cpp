// A record's history: which log entries it lists, when it is filled again,
// and how its undo calls the window around it.
#include "DataBaseTestTables.h"
#include "LogHandlersScope.h"
#include "../model/TestUserSession.h"
#include "../orders/MessageBoxRecorder.h"
#include "TestFolder.h"
#include "TlmTableFixture.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unHistoryTable.h"
#include "engine/services/unLogTable.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

// The list is static and filled on the first call; later calls see a non-zero Count and skip the
// additions, so tables are not described twice. Databases receive a pointer to it, so it has to
// outlive them. Guests and Hosts share one table class under different names, which lets a test
// put the same identifier into two tables.
const TTlmTableDescriptors &HistoryDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<PersonsTestTable>(), {}, QStringLiteral("Persons"),
                        QStringLiteral("P"));
        descriptors.Add(nullptr, TableCreatorOf<TLogTable>(), LogTableOptions,
                        QStringLiteral("Log"), QStringLiteral("L"));
        descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Guests"),
                        QStringLiteral("G"));
        descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Hosts"),
                        QStringLiteral("H"));
    }
    return descriptors;
}

// Googletest builds a new fixture for each test, so every test starts with its own folder and
// database. The raw table pointers are obtained from Db in SetUp and must not be used after
// TearDown resets it.
class HistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr,
                                            &HistoryDescriptors());
        Db->SetDataBaseID(QStringLiteral("HISTDB"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Log = TestTable<TLogTable>(*Db, QStringLiteral("Log"));
        Guests = TestTable<GuestsTestTable>(*Db, QStringLiteral("Guests"));
        Hosts = TestTable<GuestsTestTable>(*Db, QStringLiteral("Hosts"));
        // These uses are balanced by the DecRefCount calls in TearDown. Persons is left out, so a
        // test that needs it has to take and release it itself.
        for (TTlmTable *table : {static_cast<TTlmTable *>(Log), static_cast<TTlmTable *>(Guests),
                                 static_cast<TTlmTable *>(Hosts)})
            UseTable(*Db, table);
    }
    void TearDown() override
    {
        // The tables are released in the reverse order of SetUp, while the database they came from
        // still exists.
        for (TTlmTable *table : {static_cast<TTlmTable *>(Hosts),
                                 static_cast<TTlmTable *>(Guests), static_cast<TTlmTable *>(Log)})
            table->DecRefCount();
        Db.reset();
    }
    // The history's entries as "action:details".
    static QStringList Listed(THistoryCore &AHistory)
    {
        QStringList result;
        THistoryTable *history = AHistory.History();
        history->ForEachRead(
            [&] {
                // The fields are read from the row the loop currently stands on, so an addition
                // comes out as "2:" and an edit as "5:", each followed by its details.
                result << QString::number(history->UserAction()->Value()) + u':' +
                              history->Details()->Value();
            },
            feoNoSetWaitCursor);
        return result;
    }
    // With an empty AID the table chooses the identifier itself; passing one forces it, which is
    // how a test makes records in two tables share an identifier.
    TID AddGuest(GuestsTestTable *ATable, const QString &AName, const TID &AID = {})
    {
        ATable->BeginUpdate();
        if (AID.isEmpty())
            ATable->Append();
        else
            ATable->AppendWithID(AID);
        ATable->NameField()->SetValue(AName);
        ATable->Post();
        // The identifier is taken right after Post and before EndUpdate, so the result does not
        // depend on where EndUpdate leaves the cursor.
        const TID id = ATable->Cur();
        ATable->EndUpdate(false);
        return id;
    }

    LogHandlersScope LogHandlers;
    // Declared before Db, so it is destroyed after the database that was opened in its path.
    TestFolder Folder;
    MessageBoxRecorder UI;
    std::unique_ptr<TTlmDataBase> Db;
    TLogTable *Log = nullptr;
    GuestsTestTable *Guests = nullptr;
    GuestsTestTable *Hosts = nullptr;
};

} // namespace

TEST_F(HistoryTest, ListsTheRecordsEntriesOfThisTableOnly)
{
    const TID anna = AddGuest(Guests, QStringLiteral("Анна"));
    const TID boris = AddGuest(Guests, QStringLiteral("Борис"));
    EditRecord(Guests, anna, [&] { Guests->Phone->SetValue("222"); });
    // Another table's record with the same identifier, and a login and a
    // logout that name the record: none of them is its history.
    AddGuest(Hosts, QStringLiteral("Хозяин"), anna);
    Db->LogUserAction(LogActionLogin, Guests, anna, QStringLiteral("вход"));
    Db->LogUserAction(LogActionLogout, Guests, anna, QStringLiteral("выход"));

    THistoryCore history;
    history.Initialize(Guests, {anna});
    ASSERT_TRUE(history.SetFormShowing(true));
    history.Fill();
    const QStringList anne = Listed(history);
    // The two entries are Anna's addition and the phone edit. Counting the Hosts record, the login
    // and the logout as well would give five. The assertion also protects the indexing below.
    ASSERT_EQ(anne.size(), 2) << anne.join(u'|').toStdString();
    EXPECT_TRUE(anne[0].startsWith(QStringLiteral("2:")));
    EXPECT_TRUE(anne[1].startsWith(QStringLiteral("5:")));
    // A history of several records (an order and the orders bound to it)
    // lists all of theirs.
    THistoryCore both;
    both.Initialize(Guests, {anna, boris});
    both.SetFormShowing(true);
    both.Fill();
    // Anna's addition and edit plus Boris's addition make three.
    EXPECT_EQ(Listed(both).size(), 3);
    // An entry's copy keeps its identifier, time and image.
    THistoryTable *table = history.History();
    table->First();
    // The history row and its log entry share an identifier, so locating it puts Log on the source
    // entry for the comparison of times.
    ASSERT_TRUE(Log->Locate(table->Cur()));
    EXPECT_EQ(table->DateTime()->Value(), Log->CreateDateTime()->Value());
    EXPECT_EQ(table->CurrentImageIndex(), 0);
}

TEST_F(HistoryTest, ShowingAgainRefillsOnlyAfterTheLogChanged)
{
    const TID anna = AddGuest(Guests, QStringLiteral("Анна"));
    THistoryCore history;
    history.Initialize(Guests, {anna});
    // The version is -1 until the first fill, which marks the history as never filled.
    EXPECT_EQ(history.DataVersion(), -1);
    EXPECT_FALSE(history.NeedsFill()); // hidden: nothing to do
    ASSERT_TRUE(history.SetFormShowing(true));
    history.Fill();
    const int filled = history.DataVersion();
    // SetFormShowing returns whether a fill is due, not whether the form is visible, so callers
    // follow a true result with Fill.
    EXPECT_FALSE(history.SetFormShowing(true)); // the same value again
    history.SetFormShowing(false);
    // This is a real change from hidden to shown, but nothing was logged since the fill, so no
    // refill is requested and the version stays.
    EXPECT_FALSE(history.SetFormShowing(true));
    EXPECT_EQ(history.DataVersion(), filled);

    EditRecord(Guests, anna, [&] { Guests->Phone->SetValue("333"); });
    history.SetFormShowing(false);
    EXPECT_TRUE(history.SetFormShowing(true));
    history.Fill();
    EXPECT_EQ(Listed(history).size(), 2);
    // Filling while hidden does nothing.
    EditRecord(Guests, anna, [&] { Guests->Phone->SetValue("444"); });
    history.SetFormShowing(false);
    history.Fill();
    // Anna now has three log entries, yet the list keeps the two from the last fill.
    EXPECT_EQ(Listed(history).size(), 2);
}

TEST_F(HistoryTest, UndoCallsTheWindowAroundIt)
{
    const TID anna = AddGuest(Guests, QStringLiteral("Анна"));
    EditRecord(Guests, anna, [&] { Guests->Phone->SetValue("222"); });
    THistoryCore history;
    history.Initialize(Guests, {anna});
    history.SetFormShowing(true);
    history.Fill();
    THistoryTable *table = history.History();
    table->Last();
    // Entries run from oldest to newest, so the last row is the phone edit and the first is the
    // addition.
    const TID edit = table->Cur();
    QStringList calls;
    history.OnBeforeUndo = [&] { calls << QStringLiteral("before"); };
    history.OnUndo = [&] { calls << QStringLiteral("undone"); };

    UI.Answers = {IDNO};
    EXPECT_FALSE(history.Undo({edit}));
    // OnBeforeUndo runs even when the user declines, so it must not assume that the undo will
    // follow; OnUndo is called after a completed one.
    EXPECT_EQ(calls, QStringList{"before"});

    calls.clear();
    EXPECT_TRUE(history.Undo({edit}));
    EXPECT_EQ(calls, (QStringList{"before", "undone"}));
    ASSERT_TRUE(Guests->Locate(anna));
    // Anna was added without a phone, so undoing the change to "222" brings back an empty value.
    EXPECT_TRUE(Guests->Phone->Value().isEmpty());

    // Without a window to close, the user is told to close it.
    const TID add = [&] {
        table->First();
        return table->Cur();
    }();
    history.OnUndo = nullptr;
    // Earlier messages are dropped so that the text checked below can only come from this undo.
    UI.Texts.clear();
    EXPECT_TRUE(history.Undo({add}));
    EXPECT_TRUE(UI.Texts.last().startsWith(QStringLiteral("Закройте это окно редактирования")));
    // The next showing lists the undone entries as cancelled.
    history.SetFormShowing(false);
    // The undo changed the log, so showing the window again asks for a refill; the cancelled marks
    // are read after that Fill.
    ASSERT_TRUE(history.SetFormShowing(true));
    history.Fill();
    table->First();
    EXPECT_TRUE(table->Cancelled()->Value());
    EXPECT_EQ(table->CurrentColoring(nullptr), tclDeleted);
}

TEST_F(HistoryTest, TheEntryWindowsCaption)
{
    auto *persons = TestTable<PersonsTestTable>(*Db, QStringLiteral("Persons"));
    UseTable(*Db, persons);
    const TID ivan = AddRecord(persons, [&] { persons->NameField()->SetValue("Иван Петров"); });
    TID anna;
    {
        // The session covers just the addition. It has ended by the time the caption is read, so
        // Ivan's name there has to come from the entry itself.
        TestUserSession session;
        session.Employee = ivan;
        anna = AddGuest(Guests, QStringLiteral("Анна"));
    }

    Log->Last();
    // Makes sure the last entry is Anna's addition before its caption is checked.
    ASSERT_EQ(Log->ChangedRecord()->Value(), anna);
    const QString when = Log->CreateDateTime()->Date()->AsDisplayText() + QStringLiteral(" в ") +
                         Log->CreateDateTime()->Time()->AsDisplayText();
    EXPECT_EQ(Log->CurrentItemCaption(), when + QStringLiteral(", Иван Петров, ") +
                                             Guests->TableCaption() +
                                             QStringLiteral(", Добавление"));
    // The expected caption is built from the same display texts as the fields, so it would follow
    // a change of format unnoticed. This pattern fixes the form itself, such as "05.03.2024 в
    // 09:07:01".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} в \\d\\d:\\d\\d:\\d\\d$"))
                    .match(when)
                    .hasMatch())
        << when.toStdString();
    const TID entry = Log->Cur();
    EXPECT_TRUE(Log->UndoActions({entry}));
    // Log is put back on the entry, so the caption does not depend on which record the undo left
    // current.
    ASSERT_TRUE(Log->Locate(entry));
    EXPECT_TRUE(Log->CurrentItemCaption().endsWith(QStringLiteral(", Добавление (отменено)")));
    // Balances this test's own UseTable, since TearDown does not release Persons.
    persons->DecRefCount();
}
