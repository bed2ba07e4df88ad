// A table's load applies the transaction files written after its data file:
// additions of identifiers new or held already, edits and deletions of
// stored records, over stored identifiers that may repeat one another or
// leave archived records out. After the load the table holds the same
// records in the same order, the same record is current, a search by
// identifier finds the same row, and what a save writes loads back alike.
#include "DataBaseFilesFixture.h"

#include "base/knots/cuKnot.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/tables/unTlmArchive.h"

#include <gtest/gtest.h>

namespace
{

// A stored record: its identifier and name.
struct TStoredGuest {
    const char *ID;
    const char *Name;
};

// A change written to a transaction file of its own: "+" adds, "~" edits the
// name, "-" deletes.
struct TWaitingChange {
    char Kind;
    const char *ID;
    const char *Name;
};

// Every record in row order as "ID=name".
QStringList RowsInOrder(TTlmTable *ATable, TTlmField *AName)
{
    QStringList rows;
    ATable->ForEachRead([&] { rows << ATable->Cur() + u'=' + AName->AsVariant().ToText(); },
                        feoNoSetWaitCursor);
    return rows;
}

// Records with the identifiers given, one after another, with no transaction
// file: as a data file brings them (a repeated identifier included).
void StoreRecords(TTlmTable *ATable, TTlmField *AName, const std::vector<TStoredGuest> &ARecords)
{
    ATable->BeginLoading();
    ATable->BeginUpdate();
    for (const TStoredGuest &record : ARecords) {
        ATable->AppendWithID(QString::fromUtf8(record.ID));
        AName->SetAsVariant(TVariant(QString::fromUtf8(record.Name)));
        ATable->Post();
    }
    ATable->EndUpdate(false);
    ATable->EndLoading();
}

void WriteWaitingChanges(TTlmDataBase &ADb, TTlmTable *ATable, TTlmField *AName,
                         const std::vector<TWaitingChange> &AChanges)
{
    for (const TWaitingChange &change : AChanges) {
        ADb.BeginTransaction(etpNormal);
        TTlmTransaction *transaction = ADb.Transaction();
        const TID id = QString::fromUtf8(change.ID);
        TKnot *action = change.Kind == '+' ? transaction->WriteActionAdd(ATable->TableName(), id)
                        : change.Kind == '~'
                            ? transaction->WriteActionEdit(ATable->TableName(), id)
                            : transaction->WriteActionDelete(ATable->TableName(), id);
        if (change.Name)
            action->WriteStr(AName->FieldName(), QString::fromUtf8(change.Name));
        transaction->AddTableCharNameUsed(ATable->CharName());
        ADb.EndTransaction();
    }
}

struct TWaitingCase {
    const char *Title;
    std::vector<TStoredGuest> Stored;
    std::vector<TWaitingChange> Waiting;
    QStringList Rows;  // after the load, in row order
    int Current;       // the current row after the load
    QStringList Found; // "ID=row" for a search from the first row (-1: none)
};

const std::vector<TStoredGuest> FiveGuests = {
    {"g10", "Анна"}, {"g20", "Борис"}, {"g30", "Вера"}, {"g40", "Глеб"}, {"g50", "Дина"}};

const TWaitingCase WaitingCases[] = {
    {"an addition above every stored identifier",
     FiveGuests,
     {{'+', "z99", "Жанна"}},
     {"g10=Анна", "g20=Борис", "g30=Вера", "g40=Глеб", "g50=Дина", "z99=Жанна"},
     4,
     {"z99=5", "g50=4", "g10=0", "a00=-1"}},
    {"additions below and among the stored ones",
     FiveGuests,
     {{'+', "a01", "Жанна"}, {'+', "g25", "Зоя"}},
     {"g10=Анна", "g20=Борис", "g30=Вера", "g40=Глеб", "g50=Дина", "a01=Жанна", "g25=Зоя"},
     4,
     {"a01=5", "g25=6", "g30=2"}},
    {"an addition of a stored identifier changes nothing",
     FiveGuests,
     {{'+', "g30", "Двойник"}, {'+', "g50", "Двойник"}},
     {"g10=Анна", "g20=Борис", "g30=Вера", "g40=Глеб", "g50=Дина"},
     4,
     {"g30=2", "g50=4"}},
    {"an edit of a stored record",
     FiveGuests,
     {{'~', "g20", "Борис Петрович"}, {'+', "z99", "Жанна"}},
     {"g10=Анна", "g20=Борис Петрович", "g30=Вера", "g40=Глеб", "g50=Дина", "z99=Жанна"},
     4,
     {"g20=1", "z99=5"}},
    {"a deletion of a stored record moves the rows after it",
     FiveGuests,
     {{'+', "z99", "Жанна"}, {'-', "g20", nullptr}},
     {"g10=Анна", "g30=Вера", "g40=Глеб", "g50=Дина", "z99=Жанна"},
     3,
     {"g20=-1", "g50=3", "z99=4"}},
    {"a deletion of the record current after the data file",
     FiveGuests,
     {{'-', "g50", nullptr}},
     {"g10=Анна", "g20=Борис", "g30=Вера", "g40=Глеб"},
     3,
     {"g50=-1", "g40=3"}},
    {"the last stored identifier repeats an earlier one",
     {{"g10", "Анна"}, {"g20", "Борис"}, {"g30", "Вера"}, {"g20", "Второй Борис"}},
     {{'+', "z99", "Жанна"}},
     {"g10=Анна", "g20=Борис", "g30=Вера", "g20=Второй Борис", "z99=Жанна"},
     1,
     {"g20=1", "z99=4"}},
    {"an added record edited and another added and deleted",
     FiveGuests,
     {{'+', "z99", "Жанна"},
      {'~', "z99", "Жанна Ивановна"},
      {'+', "a01", "Зоя"},
      {'-', "a01", nullptr}},
     {"g10=Анна", "g20=Борис", "g30=Вера", "g40=Глеб", "g50=Дина", "z99=Жанна Ивановна"},
     4,
     {"z99=5", "a01=-1"}},
    {"an identifier of other letters",
     {{"g10", "Анна"}, {"ёж1", "Борис"}, {"g30", "Вера"}},
     {{'+', "ёж2", "Жанна"}, {'+', "ёж1", "Двойник"}, {'~', "ёж1", "Борис Ёжиков"}},
     {"g10=Анна", "ёж1=Борис Ёжиков", "g30=Вера", "ёж2=Жанна"},
     2,
     {"ёж1=1", "ёж2=3"}},
};

void SaveTable(TTlmDataBase &ADb, TTlmTable *ATable)
{
    TTlmTableStorage *storage = ADb.Storage(ATable);
    storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), TDatePeriod());
}

} // namespace

TEST(WaitingChangesAtLoad, ApplyAsEver)
{
    for (const TWaitingCase &c : WaitingCases) {
        SCOPED_TRACE(c.Title);
        TestFolder folder;
        const QString dataPath = folder.path() + QStringLiteral("/Data/");
        QDir().mkpath(dataPath);
        {
            auto db = OpenTestDataBase(folder.path());
            auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
            UseTable(*db, guests);
            StoreRecords(guests, guests->NameField(), c.Stored);
            SaveTable(*db, guests);
            guests->DecRefCount();
        }
        RemoveTransactionFiles(dataPath);
        {
            auto db = OpenTestDataBase(folder.path());
            auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
            WriteWaitingChanges(*db, guests, guests->NameField(), c.Waiting);
        }
        QStringList rows;
        {
            auto db = OpenTestDataBase(folder.path());
            auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
            UseTable(*db, guests);
            EXPECT_EQ(guests->CurrentRecordIndex(), c.Current);
            rows = RowsInOrder(guests, guests->NameField());
            EXPECT_EQ(rows, c.Rows);
            EXPECT_EQ(guests->CurrentRecordIndex(), c.Current);
            for (const QString &found : c.Found) {
                const QString id = found.section(u'=', 0, 0);
                EXPECT_EQ(guests->ID()->IndexOfID(id), found.section(u'=', 1).toInt())
                    << id.toStdString();
                qint32 row = -2;
                EXPECT_TRUE(guests->RowOfID(id, row));
                EXPECT_EQ(row, found.section(u'=', 1).toInt()) << id.toStdString();
            }
            SaveTable(*db, guests);
            guests->DecRefCount();
        }
        RemoveTransactionFiles(dataPath);
        auto db = OpenTestDataBase(folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        EXPECT_EQ(RowsInOrder(guests, guests->NameField()), rows);
        guests->DecRefCount();
    }
}

// The stored records of a table that leaves its archived records out of a
// load: a record's place is among those that load.
TEST(WaitingChangesAtLoad, ArchivedRecordsStayOutOfTheRows)
{
    TestFolder folder;
    QDir().mkpath(folder.path() + QStringLiteral("/Data"));
    {
        auto db = OpenTestDataBase(folder.path());
        auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
        UseTable(*db, stays);
        StoreRecords(stays, stays->Room,
                     {{"s1", "101"}, {"s2", "102"}, {"s3", "103"}, {"s4", "104"}});
        MarkRecordsToArchive(stays, {QStringLiteral("s2"), QStringLiteral("s4")}, 1);
        SaveTable(*db, stays);
        stays->DecRefCount();
    }
    RemoveTransactionFiles(folder.path() + QStringLiteral("/Data/"));
    {
        auto db = OpenTestDataBase(folder.path());
        auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
        WriteWaitingChanges(*db, stays, stays->Room,
                            {{'+', "s2", "202"}, {'+', "s5", "105"}, {'~', "s3", "303"}});
    }
    auto db = OpenTestDataBase(folder.path());
    auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
    UseTable(*db, stays);
    EXPECT_EQ(stays->CurrentRecordIndex(), 1);
    EXPECT_EQ(RowsInOrder(stays, stays->Room),
              QStringList({"s1=101", "s3=303", "s2=202", "s5=105"}));
    EXPECT_EQ(stays->CurrentRecordIndex(), 1);
    EXPECT_EQ(stays->ID()->IndexOfID(QStringLiteral("s2")), 2);
    EXPECT_EQ(stays->ID()->IndexOfID(QStringLiteral("s4")), -1);
    EXPECT_EQ(stays->ID()->IndexOfID(QStringLiteral("s3")), 1);
    stays->DecRefCount();
}
