// The send-task dialog's list of recipients: persons listed once, duplicates,
// the counters of a task and the write-back into the stored recipients.
#include "MessagingFixture.h"
#include "engine/fields/unTlmNumberFields.h"
#include "messaging/unRecipientsTable.h"

namespace
{

// Each test calls Make first, because the kind of contact is fixed when the table is built.
// Members are destroyed in reverse order, so the list goes before the database it was filled from.
struct RecipientsRows : ::testing::Test {
    MessagingDataBase db;
    std::unique_ptr<TRecipientsTable> rows;

    // A second call within a test replaces the table, and with it the rows and any callback set on
    // the old one.
    void Make(bool AIsEmail)
    {
        rows = std::make_unique<TRecipientsTable>(AIsEmail);
        rows->CreateIndependent({});
    }
    // Stores the client in a transaction of its own and returns the new record's ID, ready for
    // AddPerson.
    TID AddClient(const QString &AName, const QString &APhone, const QString &AEmail)
    {
        return db.InTransaction([&] {
            return AddRecord(db.clients, [&] {
                db.clients->NameField()->SetValue(AName);
                db.clients->Phone()->SetValue(APhone);
                db.clients->FullPhoneSpecified()->SetValue(true);
                db.clients->Email()->SetValue(AEmail);
            });
        });
    }
    // Returns the names in row order, so a test sees both which rows are left and that their order
    // was kept.
    QStringList Names()
    {
        QStringList names;
        TTableReadLock read(rows.get());
        for (qint32 i = 0; i < rows->RecordCount(); ++i) {
            // Field values are those of the current record, so the index has to move before each
            // read.
            rows->SetCurrentRecordIndex(i);
            names << rows->Name()->Value();
        }
        return names;
    }
};

TEST_F(RecipientsRows, AListedPersonIsNotAddedTwice)
{
    Make(true);
    const TID anna = AddClient(QStringLiteral("Анна"), QStringLiteral("+79990000001"),
                               QStringLiteral("anna@hotel.ru"));
    const TID first = rows->AddPerson(db.clients, anna);
    // The second call returns the ID of the row already there instead of an empty one, so a caller
    // can go to the person's row in either case.
    EXPECT_EQ(rows->AddPerson(db.clients, anna), first);
    EXPECT_EQ(rows->RecordCount(), 1);
    TTableReadLock read(rows.get());
    ASSERT_TRUE(rows->Locate(first));
    EXPECT_EQ(rows->Name()->Value(), QStringLiteral("Анна"));
    EXPECT_EQ(rows->Email()->Value(), QStringLiteral("anna@hotel.ru"));
    // The row remembers the client it came from, besides copying the name and the address.
    EXPECT_EQ(rows->ClientID()->Value(), anna);
}

TEST_F(RecipientsRows, DuplicatesIgnoreLetterCaseKeepTheFirstAndRowsWithoutContact)
{
    Make(true);
    // Rows one and three differ only in letter case, so the third goes. The two rows without an
    // address are equal as text but both stay, since an empty contact is no duplicate. One removal
    // leaves four of the five rows.
    rows->AddRow(mssNotDone, QStringLiteral("Первый"), QStringLiteral("Guest@Hotel.ru"));
    rows->AddRow(mssNotDone, QStringLiteral("Пустой 1"), QString());
    rows->AddRow(mssNotDone, QStringLiteral("Второй"), QStringLiteral("guest@hotel.RU"));
    rows->AddRow(mssNotDone, QStringLiteral("Пустой 2"), QString());
    rows->AddRow(mssNotDone, QStringLiteral("Другой"), QStringLiteral("other@hotel.ru"));
    EXPECT_EQ(rows->RemoveDuplicates().size(), 1);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Первый"), QStringLiteral("Пустой 1"),
                                    QStringLiteral("Пустой 2"), QStringLiteral("Другой")}));
}

TEST_F(RecipientsRows, AnImportedListTakesOnlyAddressesAndSaysWhichItLeftOut)
{
    Make(true);
    QStringList refused;
    // Of the five rows, the second and the fifth are refused for what their address contains. An
    // empty address and two addresses separated by a comma are both accepted, which leaves three;
    // the spaces around the first name are trimmed.
    const TIDs added = rows->AddImportedRows(
        {{QStringLiteral(" Анна "), QStringLiteral("anna@hotel.ru")},
         {QStringLiteral("Взлом"), QStringLiteral("x@hotel.ru>\r\nRCPT TO:<victim@evil.ru>")},
         {QStringLiteral("Без адреса"), QString()},
         {QStringLiteral("Два"), QStringLiteral("a@b.ru, c@d.ru")},
         {QStringLiteral("Скобки"), QStringLiteral("<victim@evil.ru>")}},
        refused);
    EXPECT_EQ(added.size(), 3);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Анна"), QStringLiteral("Без адреса"),
                                    QStringLiteral("Два")}));
    ASSERT_EQ(refused.size(), 2);
    // Row numbers in the messages count from 1 over the whole imported list, so the second pair is
    // named as row 2.
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("Строка 2 «Взлом»: "))) << refused[0].toStdString();
    EXPECT_TRUE(refused[1].contains(QStringLiteral("угловые скобки")));
    // Typed by hand: a row that is no address counts as one without contact.
    rows->AddRow(mssNotDone, QStringLiteral("Набрано"), QStringLiteral("guest@hotel.ru>\nBcc: x@y.ru"));
    // The two are the imported row with no address and the one just typed. The row with two
    // addresses counts as having a contact.
    EXPECT_EQ(rows->RowsWithoutContact().size(), 2);
    // A phone list takes every row.
    Make(false);
    // The list is emptied first so that the check below speaks only for the phone import.
    refused.clear();
    EXPECT_EQ(rows->AddImportedRows({{QStringLiteral("А"), QStringLiteral("<79990000001>")}}, refused)
                  .size(),
              1);
    EXPECT_TRUE(refused.isEmpty());
}

TEST_F(RecipientsRows, PhoneDuplicatesCompareTheirDigits)
{
    Make(false);
    // The first two numbers are the same once reduced to digits, with the leading 8 of the second
    // taken as 7: both give 79990000001. The third differs in its last digit and stays.
    rows->AddRow(mssNotDone, QStringLiteral("А"), QStringLiteral("+7 (999) 000-00-01"));
    rows->AddRow(mssNotDone, QStringLiteral("Б"), QStringLiteral("89990000001"));
    rows->AddRow(mssNotDone, QStringLiteral("В"), QStringLiteral("+79990000002"));
    rows->RemoveDuplicates();
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("А"), QStringLiteral("В")}));
    EXPECT_EQ(rows->RowsWithoutContact().size(), 0);
    // A text without digits leaves nothing to dial, so the row counts as one without contact
    // although its field is filled.
    rows->AddRow(mssNotDone, QStringLiteral("Г"), QStringLiteral("нет"));
    EXPECT_EQ(rows->RowsWithoutContact().size(), 1);
}

TEST_F(RecipientsRows, CountersOfTenRowsWithFourSentAndOneFailed)
{
    Make(false);
    // Rows 0 to 3 are sent, row 4 has failed and rows 5 to 9 are still waiting, each with a number
    // of its own.
    for (int i = 0; i < 10; ++i)
        rows->AddRow(i < 4 ? mssSuccess : i == 4 ? mssFailure : mssNotDone, QString::number(i),
                     QStringLiteral("7999000000") + QString::number(i));
    const TRecipientCounts counts = rows->Counts();
    EXPECT_EQ(counts.ToCount, 10);
    // A failed attempt counts as sent too: 4 successes and 1 failure make 5, while SuccessCount
    // takes only the 4.
    EXPECT_EQ(counts.SentCount, 5);
    EXPECT_EQ(counts.SuccessCount, 4);
    // "Восстановить" on the failed row lets it go out again.
    rows->RestoreRows(rows->RowsWithStatus({mssFailure, mssNotSupported}));
    EXPECT_EQ(rows->Counts().SentCount, 4);
    EXPECT_EQ(rows->RowsWithStatus({mssNotDone}).size(), 6);
}

TEST_F(RecipientsRows, SavingDeletesRemovedStoredRecipientsAndACopyMakesNewOnes)
{
    Make(false);
    const TID task = db.AddTask({QStringLiteral("79990000001"), QStringLiteral("79990000002")});
    TIDs deleted;
    // Deleting a row changes only the list. The callback collects the IDs of rows that have a
    // stored record, and SaveTask needs them to delete those records.
    rows->OnDeleteExisting = [&](const TID &AID) { deleted << AID; };
    // The last argument is false to edit the task's own recipients; the copy further down passes
    // true.
    rows->LoadTask(db.recipients, task, false);
    ASSERT_EQ(rows->RecordCount(), 2);
    {
        // The inner scope ends the update lock right after the deletion, before the next row is
        // added and the list is saved.
        TTableUpdateLock lock(rows.get(), true);
        rows->SetCurrentRecordIndex(0);
        rows->Delete();
    }
    ASSERT_EQ(deleted.size(), 1);
    rows->AddRow(mssNotDone, QStringLiteral("Новый"), QStringLiteral("+7 999 000-00-03"));
    db.BeginTransaction(etpNormal);
    rows->SaveTask(db.recipients, task, deleted);
    db.EndTransaction();
    QStringList contacts;
    // Goes through the recipients of every task, so each record is checked for the task it belongs
    // to.
    db.recipients->ForEachRead(
        [&] {
            if (db.recipients->TaskID()->Value() == task)
                contacts << db.recipients->Contact()->Value();
        },
        feoNoSetWaitCursor);
    // Sorting makes the comparison independent of the order in which the records are stored. The
    // new contact was typed with spaces and a plus but is stored as bare digits.
    contacts.sort();
    EXPECT_EQ(contacts, (QStringList{QStringLiteral("79990000002"), QStringLiteral("79990000003")}));

    // A copied task gets records of its own; the original keeps its two.
    Make(false);
    rows->LoadTask(db.recipients, task, true);
    // The target task starts without recipients, so whatever is counted for it below was written
    // by SaveTask.
    const TID copy = db.AddTask({});
    db.BeginTransaction(etpNormal);
    rows->SaveTask(db.recipients, copy, {});
    db.EndTransaction();
    int original = 0, copied = 0;
    db.recipients->ForEachRead(
        [&] {
            // Each comparison adds 0 or 1, so one pass counts both tasks.
            original += db.recipients->TaskID()->Value() == task;
            copied += db.recipients->TaskID()->Value() == copy;
        },
        feoNoSetWaitCursor);
    // The task now has one kept and one new recipient. Had the copy reused their records, this
    // count would have dropped.
    EXPECT_EQ(original, 2);
    EXPECT_EQ(copied, 2);
}

} // namespace
