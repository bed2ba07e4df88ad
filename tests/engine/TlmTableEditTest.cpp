/*
 * Drives one table through add, edit, delete, cancel and lock calls and checks what reaches an
 * in-memory database. Changes are made between BeginUpdate and EndUpdate, either directly or
 * inside AddRecord and EditRecord, and collect in one transaction. The fixture moves that
 * transaction to db.Written only when the outermost level ends and it holds actions, so checks on
 * its content come after the last EndUpdate. User actions land separately in db.Log. Tests that
 * count either list clear it after their set-up records, because those leave entries too.
 */
#include "TlmTableFixture.h"

#include "../base/TestLog.h"
#include "base/knots/cuKnot.h"

#include <gtest/gtest.h>

namespace
{

class TableEditTest : public ::testing::Test, protected ClientsDataBase
{
protected:
    // Reads the newest transaction, so at least one must have been written: back() on an empty
    // vector is undefined.
    TKnot *LastAction() const { return db.Written.back()->Data()->LastKnot(); }
};

TEST_F(TableEditTest, AppendPostWritesRequiredAndFilledFieldsWithCharNameAndLog)
{
    const TID id = AddRecord(clients, [&] {
        clients->NameField()->SetValue("Иванов");
        clients->Balance->SetValue(TMoney::FromInt(100));
    });
    ASSERT_EQ(db.Written.size(), 1u);
    // The reference points into an object owned by db.Written and would dangle if the list were
    // cleared while it is in use.
    const TTlmTransaction &t = *db.Written[0];
    EXPECT_EQ(t.CharNames(), "C");
    EXPECT_EQ(FakeDataBase::Actions(t), QStringList{"Clients.Add:" + id});
    // Name and Balance have values; Vip is a required Boolean (false).
    EXPECT_EQ(FakeDataBase::Params(LastAction()),
              QStringList({"Name=Иванов", "Balance=100", "Vip=0"}));
    ASSERT_EQ(db.Log.size(), 1);
    // An add is logged as action 2; the edit and delete tests below expect 5 and 8.
    EXPECT_EQ(db.Log[0].Action, 2);
    EXPECT_EQ(db.Log[0].Record, id);
    // The display name leads; the false Boolean is left out.
    EXPECT_TRUE(db.Log[0].Details.startsWith("Иванов, Баланс: 100"))
        << db.Log[0].Details.toStdString();
    EXPECT_FALSE(db.Log[0].Details.contains("Важный"));
}

TEST_F(TableEditTest, EditWritesOnlyModifiedFieldsAndDifferences)
{
    const TID id = AddRecord(clients, [&] {
        clients->NameField()->SetValue("Петров");
        clients->Balance->SetValue(TMoney::FromInt(100));
    });
    // The cases run in order on the same record, each starting from what the one before left.
    // Balance starts at 100, so the first case sends 150 - 100 = 50.
    const struct {
        const char *what;
        std::function<void()> set;
        QStringList params;
    } cases[] = {
        {"money 100 to 150 travels as its difference",
         [&] { clients->Balance->SetValue(TMoney::FromInt(150)); },
         {"Balance.Difference=50"}},
        {"a plain field travels whole", [&] { clients->Phone->SetValue("123"); }, {"Phone=123"}},
        {"two fields, only those two",
         [&] {
             // Visits is set before the name although the expected list has the name first; both
             // lists are sorted before they are compared, so the order of setting plays no part.
             clients->Visits->SetValue(3);
             clients->NameField()->SetValue("Петров-Водкин");
         },
         {"Name=Петров-Водкин", "Visits=3"}},
    };
    for (const auto &c : cases) {
        // Without this the size check below would also count the transactions of the set-up and of
        // earlier cases.
        db.Written.clear();
        EditRecord(clients, id, c.set);
        ASSERT_EQ(db.Written.size(), 1u) << c.what;
        EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]), QStringList{"Clients.Edit:" + id});
        QStringList params = FakeDataBase::Params(LastAction());
        params.sort();
        QStringList expected = c.params;
        expected.sort();
        EXPECT_EQ(params, expected) << c.what;
    }

    // From empty to 150 the whole value travels.
    const TID other = AddRecord(clients, [&] { clients->NameField()->SetValue("Сидоров"); });
    db.Written.clear();
    // This record's Balance was never set, so there is no old value to subtract and the param is
    // "Balance", not "Balance.Difference".
    EditRecord(clients, other, [&] { clients->Balance->SetValue(TMoney::FromInt(150)); });
    EXPECT_EQ(FakeDataBase::Params(LastAction()), QStringList{"Balance=150"});
}

TEST_F(TableEditTest, AnEditThatChangesNothingLeavesNoTrace)
{
    const TID id = AddRecord(clients, [&] { clients->NameField()->SetValue("Иванов"); });
    db.Written.clear();
    db.Log.clear();
    // Setting the value a field already holds does not count as a change. The transaction then
    // ends without actions, and the fixture drops such a transaction instead of storing it.
    EditRecord(clients, id, [&] { clients->NameField()->SetValue("Иванов"); });
    EXPECT_TRUE(db.Written.empty());
    EXPECT_TRUE(db.Log.isEmpty());
}

TEST_F(TableEditTest, EditLogsOldAndNewTexts)
{
    const TID id = AddRecord(clients, [&] {
        clients->NameField()->SetValue("Иванов");
        clients->Balance->SetValue(TMoney::FromInt(1000));
    });
    db.Log.clear();
    EditRecord(clients, id, [&] {
        // FromDouble is needed for the half: 1500.5 must come out in the log with two decimals, as
        // 1 500,50.
        clients->Balance->SetValue(TMoney::FromDouble(1500.5));
        clients->Phone->SetValue("555");
    });
    ASSERT_EQ(db.Log.size(), 1);
    EXPECT_EQ(db.Log[0].Action, 5);
    const QString details = db.Log[0].Details;
    EXPECT_TRUE(details.startsWith("Иванов, ")) << details.toStdString();
    EXPECT_TRUE(details.contains(QString("Баланс: 1\u00A0500,50 (было 1\u00A0000,00)")))
        << details.toStdString();
    EXPECT_TRUE(details.contains("Телефон: 555")) << details.toStdString();
}

TEST_F(TableEditTest, DeleteWritesTheDeleteActionAndLog)
{
    const TID id = AddRecord(clients, [&] { clients->NameField()->SetValue("Иванов"); });
    db.Written.clear();
    db.Log.clear();
    clients->BeginUpdate();
    // Delete works on the current record, so the test stops here if the cursor could not be
    // placed.
    ASSERT_TRUE(clients->Locate(id));
    clients->Delete();
    clients->EndUpdate();
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]), QStringList{"Clients.Delete:" + id});
    EXPECT_EQ(db.Written[0]->CharNames(), "C");
    ASSERT_EQ(db.Log.size(), 1);
    EXPECT_EQ(db.Log[0].Action, 8);
    // The whole text is compared: a delete logs the display name alone, without the field texts
    // that an add or edit appends.
    EXPECT_EQ(db.Log[0].Details, "Иванов");
}

TEST_F(TableEditTest, OneUpdateIsOneTransactionAndOneNotification)
{
    int notifications = 0;
    TTlmTableChanges seen;
    // The listener captures the two locals by reference, so it has to be unregistered before the
    // test body returns; the table lives longer than they do.
    const auto listener = TItfNotifyEvent::Make(
        this, 1, [&](TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt) {
            if (ANotify == TlmTableNotifyChanges) {
                ++notifications;
                // The first parameter carries the change flags. They are gathered over all
                // notifications, so the flag checks below do not depend on how many arrived.
                seen |= TTlmTableChanges::fromInt(quint32(AParam1));
            }
        });
    clients->RegisterListener(listener);
    // This outer transaction keeps the level above zero when the table's own update ends. That is
    // why db.Written is still empty after EndUpdate and gets its entry only at EndTransaction.
    db.BeginTransaction(etpNormal);
    clients->BeginUpdate();
    for (int i = 0; i < 3; ++i) {
        clients->Append();
        clients->NameField()->SetValue(QString::number(i));
        clients->Post();
    }
    clients->EndUpdate();
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(seen.testFlag(etcRecordCount));
    EXPECT_TRUE(seen.testFlag(etcState));
    EXPECT_TRUE(db.Written.empty());
    db.EndTransaction();
    ASSERT_EQ(db.Written.size(), 1u);
    // Three posts give three actions, while the table's "C" appears only once in the char names.
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]).size(), 3);
    EXPECT_EQ(db.Written[0]->CharNames(), "C");
    clients->UnregisterListener(listener);
}

TEST_F(TableEditTest, ASecondAppendOrEditWhileOneIsOpenIsRefused)
{
    const TID existing = AddRecord(clients, [&] { clients->NameField()->SetValue("Есть"); });
    db.Written.clear();

    clients->BeginUpdate();
    clients->Append();
    // The new record has its identifier before it is posted, which lets the test come back to it
    // later.
    const TID open = clients->Cur();
    clients->NameField()->SetValue("Открытая");
    // Taken with the add already open, so the comparison after the refused Append shows that it
    // left no extra row behind.
    const qint32 count = clients->RecordCount();
    EXPECT_THROW(clients->Append(), Exception);
    EXPECT_EQ(clients->RecordCount(), count);
    // Moving the cursor away does not close the open add. Edit and Delete are therefore refused on
    // this other record as well.
    ASSERT_TRUE(clients->Locate(existing));
    EXPECT_THROW(clients->Edit(), Exception);
    EXPECT_THROW(clients->Delete(), Exception);
    // Back on the open record, the add goes on and is posted.
    ASSERT_TRUE(clients->Locate(open));
    clients->Edit(); // the record being added: the add continues
    EXPECT_TRUE(clients->IsInserting());
    clients->Post();
    clients->EndUpdate();
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]), QStringList{"Clients.Add:" + open});

    // Editing the record already being edited keeps its changes.
    db.Written.clear();
    clients->BeginUpdate();
    clients->Locate(existing);
    clients->Edit();
    clients->Phone->SetValue("1");
    // The second Edit must neither throw nor go back to the stored values, or Phone=1 would be
    // missing from the transaction.
    clients->Edit();
    clients->Post();
    clients->EndUpdate();
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Params(LastAction()), QStringList{"Phone=1"});
}

TEST_F(TableEditTest, CancelRemovesAnAddAndRestoresAnEdit)
{
    const TID id = AddRecord(clients, [&] {
        clients->NameField()->SetValue("Иванов");
        clients->Phone->SetValue("1");
    });
    db.Written.clear();
    clients->BeginUpdate();
    clients->Append();
    clients->Cancel();
    EXPECT_EQ(clients->RecordCount(), 1);
    EXPECT_FALSE(clients->IsInserting());
    // The cancelled add had moved the cursor, so the record is located again rather than relying
    // on where Cancel left it.
    clients->Locate(id);
    clients->Edit();
    clients->Phone->SetValue("2");
    // Balance was empty before the edit, so the cancel has to bring back a null as well as the old
    // Phone text "1".
    clients->Balance->SetValue(TMoney::FromInt(5));
    clients->Cancel();
    EXPECT_EQ(clients->Phone->Value(), "1");
    EXPECT_TRUE(clients->Balance->IsNull());
    EXPECT_FALSE(clients->IsEditing());
    clients->EndUpdate();
    // Both cancels happened inside one update, which therefore ended with no actions to write.
    EXPECT_TRUE(db.Written.empty());
}

// Has the same fields as its base. The behaviour under test comes from the etoNoCancel option
// given to Add, not from this class.
class NoCancelTable : public ClientsTestTable
{
};

TEST_F(TableEditTest, CancelWithoutSavedValuesClearsTheFieldsButNotTheIdentifier)
{
    auto *table = db.Add<NoCancelTable>("Report", "R", etoNoCancel);
    // The fixture references only clients, so a table made by a test takes its own reference and
    // gives it back at the end.
    table->IncRefCount();
    const TID id = AddRecord(table, [&] { table->NameField()->SetValue("A"); });
    table->BeginUpdate();
    table->Locate(id);
    table->Edit();
    table->Phone->SetValue("9");
    table->Cancel();
    // The edit touched only Phone, yet the name "A" is lost too: with no saved values Cancel
    // empties the fields instead of restoring them.
    EXPECT_TRUE(table->NameField()->IsNull());
    EXPECT_TRUE(table->Phone->IsNull());
    EXPECT_EQ(table->Cur(), id);
    table->EndUpdate();
    table->DecRefCount();
}

TEST_F(TableEditTest, DeletingMovesTheCursorToThePreviousRecord)
{
    const TID a = AddRecord(clients, [&] { clients->NameField()->SetValue("A"); });
    const TID b = AddRecord(clients, [&] { clients->NameField()->SetValue("B"); });
    const TID c = AddRecord(clients, [&] { clients->NameField()->SetValue("C"); });
    clients->BeginUpdate();
    clients->Locate(a);
    clients->Delete(); // row 0 of several: the cursor stays on row 0, now B
    EXPECT_EQ(clients->CurrentRecordIndex(), 0);
    EXPECT_EQ(clients->Cur(), b);
    // B and C are now rows 0 and 1, so deleting C leaves the cursor on row 0.
    clients->Locate(c);
    clients->Delete(); // the last row: the previous one
    EXPECT_EQ(clients->Cur(), b);
    clients->Delete(); // the only record
    EXPECT_EQ(clients->CurrentRecordIndex(), -1);
    EXPECT_TRUE(clients->Bof());
    EXPECT_TRUE(clients->Eof());
    clients->EndUpdate(false);
    EXPECT_EQ(clients->RecordCount(), 0);
    // Records deleted go out of the identifier index too.
    EXPECT_FALSE(clients->Locate(a));
    EXPECT_FALSE(clients->Locate(b));
}

TEST_F(TableEditTest, LockStacksStopAt512)
{
    TestLog log;
    // Fills the read stack exactly to its limit; the next BeginRead is the first that must fail.
    for (int i = 0; i < TTlmTable::MaxLockDepth; ++i)
        clients->BeginRead();
    try {
        clients->BeginRead();
        FAIL() << "the 513th read lock must raise";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "Table read cycle error");
    }
    // The refused lock must not be counted, or the same number of EndRead calls below would not
    // bring the count back to zero.
    EXPECT_EQ(clients->ReadLockCount(), TTlmTable::MaxLockDepth);
    EXPECT_TRUE(log.Text().contains("Clients.TableReadCycleError"));
    for (int i = 0; i < TTlmTable::MaxLockDepth; ++i)
        clients->EndRead();
    EXPECT_EQ(clients->ReadLockCount(), 0);

    for (int i = 0; i < TTlmTable::MaxLockDepth; ++i)
        clients->BeginUpdate();
    EXPECT_THROW(clients->BeginUpdate(), ETableCycleError);
    EXPECT_EQ(clients->UpdateLockCount(), TTlmTable::MaxLockDepth);
    for (int i = 0; i < TTlmTable::MaxLockDepth; ++i)
        clients->EndUpdate();
    // Update locks also open database transactions. Level zero shows that the refused BeginUpdate
    // left none open.
    EXPECT_EQ(db.TransactionLevel, 0);
}

TEST_F(TableEditTest, MisuseIsLoggedAndTheWorkGoesOn)
{
    TestLog log;
    auto *unused = db.Add<ClientsTestTable>("Unused", "U");
    EXPECT_EQ(unused->RefCount(), 0);
    // The first use of a table nobody references is logged and takes a reference itself, so the
    // count goes from 0 to 1.
    EXPECT_EQ(unused->RecordCount(), 0);
    // These messages begin with the class name, while the lock error in the test above begins with
    // the table name, "Clients".
    EXPECT_TRUE(log.Text().contains("ClientsTestTable.CheckReferenced RefCount"));
    EXPECT_EQ(unused->RefCount(), 1); // stays loaded
    // No read lock is open here, so this call has nothing to release.
    clients->EndRead();
    EXPECT_TRUE(log.Text().contains("ClientsTestTable.EndRead ReadLockCount"));
    clients->BeginRead();
    // The table is empty and has no current record, so Post is logged instead of throwing.
    clients->Post();
    EXPECT_TRUE(log.Text().contains("ClientsTestTable.Post RecordIndex"));
    clients->EndRead();
}

TEST_F(TableEditTest, SubRecordsAreDeletedWithTheirOwnerAndOnlyTheOwnerIsLogged)
{
    // Orders has to exist before OrderLines, whose CreateFields looks it up by name to link to it
    // as the owner.
    auto *orders = db.Add<OrdersTestTable>("Orders", "O");
    auto *lines = db.Add<OrderLinesTestTable>("OrderLines", "O1");
    orders->IncRefCount();
    lines->IncRefCount();
    ASSERT_EQ(orders->SubTableCount(), 1);
    const TID order = AddRecord(orders, [&] { orders->Key->SetValue("1"); });
    const TID keep = AddRecord(orders, [&] { orders->Key->SetValue("2"); });
    // Two lines go to the order that is deleted and one to the order that stays.
    for (const TID &owner : {order, order, keep})
        AddRecord(lines, [&] { lines->Order->SetValue(owner); });
    db.Written.clear();
    db.Log.clear();
    orders->BeginUpdate();
    orders->Locate(order);
    orders->DeleteWithSubRecords();
    orders->EndUpdate();
    EXPECT_EQ(lines->RecordCount(), 1);
    ASSERT_EQ(db.Written.size(), 1u);
    const QStringList actions = FakeDataBase::Actions(*db.Written[0]);
    // One order and its two lines make three actions, the owner first.
    EXPECT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0], "Orders.Delete:" + order);
    EXPECT_TRUE(actions[1].startsWith("OrderLines.Delete:"));
    // The char names "O" and "O1" are joined in the order their tables first wrote.
    EXPECT_EQ(db.Written[0]->CharNames(), "OO1");
    ASSERT_EQ(db.Log.size(), 1);
    EXPECT_EQ(db.Log[0].Table, "Orders");
    lines->DecRefCount();
    orders->DecRefCount();
}

TEST_F(TableEditTest, TransactionFilesAreWrittenWithTheCharNames)
{
    TestFolder folder;
    // With a data path set, the fixture also saves each transaction that has actions as a file
    // when it ends.
    db.DataPath = folder.path();
    auto *log = db.Add<ClientsTestTable>("Log", "L");
    log->IncRefCount();
    // Without this outer transaction each AddRecord would end its own and produce a file of its
    // own.
    db.BeginTransaction(etpNormal);
    AddRecord(clients, [&] { clients->NameField()->SetValue("A"); });
    AddRecord(log, [&] { log->NameField()->SetValue("B"); });
    db.EndTransaction();
    ASSERT_EQ(db.Files.size(), 1);
    // "C" and "L" joined give the {CL} at the end of the file name.
    EXPECT_TRUE(db.Files[0].endsWith("{CL}.ts")) << db.Files[0].toStdString();
    auto loaded = LoadTransactionFile("DB", folder.file(db.Files[0]));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(FakeDataBase::Actions(*loaded).size(), 2);
    log->DecRefCount();
}

} // namespace
