// Row sources over table records: the rows' field names and values are the
// records' own macros; the records of an owner are asked for once, and never
// while the set only declares its macros.
#include "TlmTableFixture.h"

#include "engine/tables/unTableMacroRows.h"

#include <gtest/gtest.h>

namespace
{

// Three clients in a fake database, set up anew for each test. The constructor takes a reference
// on the table and the destructor gives it back; a copy would give it back twice, so copying is
// deleted.
struct RowsDataBase {
    FakeDataBase db;
    PersonsTestTable *persons = db.Add<PersonsTestTable>("Persons", "P");
    ClientsTestTable *clients = db.Add<ClientsTestTable>("Clients", "C");
    TID a, b, c;
    RowsDataBase()
    {
        clients->IncRefCount();
        a = AddRecord(clients, [&] { clients->NameField()->SetValue("Иванов"); });
        b = AddRecord(clients, [&] { clients->NameField()->SetValue("Петров"); });
        c = AddRecord(clients, [&] { clients->NameField()->SetValue("Сидоров"); });
    }
    ~RowsDataBase() { clients->DecRefCount(); }
    RowsDataBase(const RowsDataBase &) = delete;
    RowsDataBase &operator=(const RowsDataBase &) = delete;
};

// "#" and NAME of every row.
QStringList Read(TMacroRows *ARows)
{
    QStringList result;
    // Each call walks from First again, so a second Read of the same source can be compared with
    // the first.
    ARows->BeginRead();
    for (ARows->First(); !ARows->Eof(); ARows->Next())
        result << ARows->GetValue("#") + ":" + ARows->GetValue("NAME");
    ARows->EndRead();
    return result;
}

// Rows follow the order of the IDs given, c, b, a, not the order the records were added in.
// Deleting b leaves its row in place with an empty NAME, "2:", so a keeps number 3.
TEST(TableMacroRowsTest, RowsOfGivenRecordsKeepTheirNumbersWhenARecordIsGone)
{
    RowsDataBase d;
    TMacros macros(mtGeneral, mfmAll);
    TMacro *macro = macros.AddRows("ROWS", std::make_unique<TTableMacroRows>(
                                               d.clients, TIDs{d.c, d.b, d.a}, false));
    auto *rows = static_cast<TTableMacroRows *>(macro->ValueObject());
    EditRecord(d.clients, d.b, [] {}); // a change does not drop the source's rows
    d.clients->BeginUpdate();
    ASSERT_TRUE(d.clients->Locate(d.b));
    d.clients->Delete();
    d.clients->EndUpdate();
    EXPECT_EQ(Read(rows), (QStringList{"1:Сидоров", "2:", "3:Иванов"}));
    EXPECT_EQ(rows->GetRowCount(), 3);
    QStringList names, captions;
    rows->GetFieldNames(names, &captions);
    // Only the two row number fields are checked by position; the record's own macros just have to
    // be present.
    EXPECT_EQ(names.mid(0, 2), (QStringList{"#", "#+1"}));
    EXPECT_EQ(captions.first(), "Номер строки");
    EXPECT_TRUE(names.contains("NAME"));
    EXPECT_TRUE(names.contains("PHONE"));
}

TEST(TableMacroRowsTest, RecordsOfTheOwnerAreAskedOnceAndNeverWhileDeclaring)
{
    RowsDataBase d;
    for (TMacrosFillMode mode : {mfmDefine, mfmAll}) {
        // The lambda holds this counter by reference, so it is declared before the macros and
        // outlives them.
        int calls = 0;
        TMacros macros(mtGeneral, mode);
        TMacro *macro = macros.AddRows(
            "ROWS", TTableMacroRows::CreateCur(d.clients, d.a,
                                               [&](const TID &AOwner) {
                                                   ++calls;
                                                   EXPECT_EQ(AOwner, d.a);
                                                   return TIDs{d.a, d.c};
                                               },
                                               false));
        auto *rows = static_cast<TMacroRows *>(macro->ValueObject());
        QStringList names;
        rows->GetFieldNames(names);
        // With mfmAll the IDs from one call must serve both reads, as the counter is still 1 after
        // them.
        const QStringList first = Read(rows);
        EXPECT_EQ(Read(rows), first);
        if (mode == mfmDefine) {
            EXPECT_EQ(calls, 0);
            EXPECT_TRUE(first.isEmpty());
        } else {
            EXPECT_EQ(calls, 1);
            // b is not among the IDs returned, so c becomes row 2: the numbers count rows, not the
            // table's records.
            EXPECT_EQ(first, (QStringList{"1:Иванов", "2:Сидоров"}));
        }
    }
}

} // namespace
