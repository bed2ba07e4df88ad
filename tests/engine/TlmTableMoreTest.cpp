// The rest of the table behaviour: bulk deletes, the editors list, user-defined
// fields, colouring, marks collections and the trigger hand-over.
#include "TlmTableFixture.h"

#include "engine/tables/unAddFormParams.h"
#include "engine/tables/unMacros.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmUserSession.h"

#include <gtest/gtest.h>

namespace
{

class TableMoreTest : public ::testing::Test, protected ClientsDataBase
{
protected:
    // Each call writes a transaction of its own, so a test that counts them clears db.Written
    // after its calls.
    TID Client(const QString &AName)
    {
        return AddRecord(clients, [&] { clients->NameField()->SetValue(AName); });
    }
};

TEST_F(TableMoreTest, ClearAndDeleteRecordsWriteADeleteForEachRecord)
{
    // A braced list is evaluated from left to right, so the records are added in the order A, B,
    // C, D.
    const TIDs ids{Client("A"), Client("B"), Client("C"), Client("D")};
    db.Written.clear();
    // The unknown identifier is passed over without an error or an action, and the others are
    // deleted in the order given.
    clients->DeleteRecords({ids[1], "gone", ids[3]}, feoNoSetWaitCursor);
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]),
              QStringList({"Clients.Delete:" + ids[1], "Clients.Delete:" + ids[3]}));
    db.Written.clear();
    clients->Clear();
    EXPECT_EQ(clients->RecordCount(), 0);
    ASSERT_EQ(db.Written.size(), 1u);
    // A and C are left, and Clear goes from the last row to the first, so C is deleted before A.
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]),
              QStringList({"Clients.Delete:" + ids[2], "Clients.Delete:" + ids[0]}));
    // Indexes on the identifier must be allowed again after the bulk delete, or lookups by
    // identifier could not use them.
    EXPECT_TRUE(clients->ID()->AllowIndexes());
    // The identifier index works again afterwards.
    const TID e = Client("E");
    EXPECT_TRUE(clients->Locate(e));
}

TEST_F(TableMoreTest, ForEachOverIdentifiersReportsTheMissing)
{
    const TID a = Client("A");
    const TID b = Client("B");
    QStringList seen, missing;
    clients->ForEach(
        {b, "gone", a}, [&] { seen << clients->NameField()->Value(); }, {},
        [&](const TID &AID) { missing << AID; });
    // Records are visited in the order of the list, not of the rows: B comes before A.
    EXPECT_EQ(seen, QStringList({"B", "A"}));
    EXPECT_EQ(missing, QStringList{"gone"});
    bool stop = false;
    seen.clear();
    clients->ForEachRead(
        {a, b},
        [&] {
            seen << clients->NameField()->Value();
            // The flag is looked at between records, so the callback finishes for A and B is never
            // reached.
            stop = true;
        },
        stop);
    EXPECT_EQ(seen, QStringList{"A"});
}

// A session whose answers a test sets through its fields. Read access is granted for every table;
// only write access can be switched off.
class Session : public ITlmUserSession
{
public:
    TID Employee;
    bool God = false;
    bool Write = true;
    TID UserEmployee() const override { return Employee; }
    TID UserPartner() const override { return {}; }
    bool GodMode() const override { return God; }
    bool HasReadAccess(TTlmTable *) override { return true; }
    bool HasWriteAccess(TTlmTable *) override { return Write; }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
};

class EditedTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddNameField();
        AddEditorsField();
    }
};

TEST_F(TableMoreTest, EditsAppendTheSessionEmployeeToTheEditorsOnce)
{
    Session session;
    // The session is set for all tables and points to a local object, so it must be reset to null
    // before this test returns.
    SetTableUserSession(&session);
    auto *table = db.Add<EditedTable>("Docs", "D");
    table->IncRefCount();
    persons->IncRefCount();
    const TID ann = AddRecord(persons, [&] { persons->NameField()->SetValue("Анна"); });
    const TID bob = AddRecord(persons, [&] { persons->NameField()->SetValue("Борис"); });
    const TID doc = AddRecord(table, [&] { table->NameField()->SetValue("Договор"); });
    table->Locate(doc);
    EXPECT_TRUE(table->Editors()->IDs()->Value().isEmpty()); // adding does not count
    // Each case edits the same document, so its list builds on the one before. An employee is
    // appended only when not already the last entry: Anna twice gives one entry, but Anna after
    // Boris is added again. God mode and an empty employee add nothing.
    const struct {
        TID employee;
        bool god;
        TIDs editors;
    } cases[] = {
        {ann, false, {ann}},     {ann, false, {ann}},        {bob, false, {ann, bob}},
        {ann, true, {ann, bob}}, {TID(), false, {ann, bob}}, {ann, false, {ann, bob, ann}},
    };
    int n = 0;
    for (const auto &c : cases) {
        session.Employee = c.employee;
        session.God = c.god;
        // The name gets a new number each time because an edit that changes nothing would not
        // reach the editors list.
        EditRecord(table, doc, [&] { table->NameField()->SetValue(QString::number(++n)); });
        table->Locate(doc);
        EXPECT_EQ(table->Editors()->IDs()->Value(), c.editors) << n;
    }
    EXPECT_EQ(table->LastEditor()->AsVariant(), TVariant(ann));
    SetTableUserSession(nullptr);
    persons->DecRefCount();
    table->DecRefCount();
}

TEST_F(TableMoreTest, RightsComeFromTheSession)
{
    Session session;
    session.Write = false;
    SetTableUserSession(&session);
    // Makes the table take its rights from the session just set.
    clients->UpdateAccessByUser();
    EXPECT_TRUE(clients->CheckReadAccess(false));
    EXPECT_FALSE(clients->CheckWriteAccess(false));
    SetTableUserSession(nullptr);
}

// Each record describes one extra field for the table named in BasedOnTable. The test below
// follows its type, macro, summary option and formula into the field that is made from it.
class TunedFieldsTable : public TTlmTable
{
public:
    TTlmIntegerField *Kind = nullptr, *DataType = nullptr;
    TTlmStringField *BasedOnTable = nullptr, *Macro = nullptr, *Formula = nullptr;
    TTlmBooleanField *Summary = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Kind = AddIntegerField("Kind", "Тип", {}, 0, 2);
        BasedOnTable = AddStringField("BasedOnTable", "Базовая таблица");
        DataType = AddIntegerField("DataType", "Тип данных", {}, 0, 8);
        Summary = AddBooleanField("Summary", "Сумма");
        Macro = AddStringField("Macro", "Макрос");
        Formula = AddStringField("Formula", "Формула");
        AddNotesField();
    }
};

// Adds nothing to its base; the extra fields are allowed by the etoAllowTune option given to Add.
class TunableTable : public ClientsTestTable
{
};

// Filled by CreateTable through the registered descriptor. The fixture's destructor sets it back
// to null when it frees the table.
TTlmTable *gTunedFields = nullptr;

TEST_F(TableMoreTest, UserDefinedFieldsFollowTheirRecords)
{
    // The tuned-fields table is registered after the tables that use it and
    // made on demand.
    static const bool registered = [] {
        // The static initialiser runs once per process, so repeating the test does not register
        // the table twice.
        TableDescriptors().Add(&gTunedFields, TableCreatorOf<TunedFieldsTable>(), {}, "TunedFields",
                               "T8");
        return true;
    }();
    ASSERT_TRUE(registered);
    // CheckTableCreated does nothing while the variable is set, so it must be null for the table
    // to be made in this test's database.
    gTunedFields = nullptr;
    // Has to be in place before the tunable table is added, since creating that table is what runs
    // the check.
    TTlmCustomTable::SetTunedTablesCheck(
        [](TTlmCustomDataBase *ADataBase) { ADataBase->CheckTableCreated(&gTunedFields); });
    auto *table = db.Add<TunableTable>("Tunable", "Q", etoAllowTune);
    auto *tuned = static_cast<TunedFieldsTable *>(gTunedFields);
    ASSERT_NE(tuned, nullptr);
    // Gives Visits the name by which the formula below refers to it.
    table->Visits->SetMacro("VISITS");
    tuned->IncRefCount();
    table->IncRefCount();

    int rebuilds = 0;
    const auto listener =
        TItfNotifyEvent::Make(this, 1, [&](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
            // The comparison adds 1 for the wanted notification and 0 for others.
            rebuilds += ANotify == TlmTableNotifyFieldsChanged;
        });
    table->RegisterListener(listener);
    auto add = [&](int AKind, const QString &ATable, int AType, const QString &AFormula) {
        return AddRecord(tuned, [&] {
            tuned->NameField()->SetValue("Поле");
            tuned->Kind->SetValue(AKind);
            tuned->BasedOnTable->SetValue(ATable);
            tuned->DataType->SetValue(AType);
            tuned->Summary->SetValue(true);
            tuned->Macro->SetValue("DOUBLE");
            tuned->Formula->SetValue(AFormula);
        });
    };
    const TID doubled = add(2, "Tunable", 1, "{VISITS}*2");
    add(2, "Other", 1, "1");
    add(1, "Tunable", 0, "");
    // Each of the three posts causes a rebuild, even the one whose record is meant for another
    // table.
    EXPECT_EQ(rebuilds, 3);
    // The field is named after the identifier of its record, and data type 1 makes it an integer
    // field.
    auto *field = dynamic_cast<TTlmIntegerField *>(table->FieldByName("Field" + doubled));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->Options().Contains(foTuned));
    EXPECT_TRUE(field->Options().Contains(foFooterSummary));
    EXPECT_EQ(field->Macro(), "DOUBLE");
    EXPECT_EQ(field->TunedField(), doubled);
    // AddRecord leaves the cursor on the new record, so the field is calculated from its 21
    // visits: 21 * 2 = 42.
    AddRecord(table, [&] { table->Visits->SetValue(21); });
    EXPECT_EQ(field->AsVariant(), TVariant(42));

    // A deleted record takes its field away at the next rebuild.
    tuned->BeginUpdate();
    tuned->Locate(doubled);
    tuned->Delete();
    tuned->EndUpdate();
    // The table no longer has the field, so the pointer taken above must not be used from here on.
    EXPECT_EQ(table->FieldByName("Field" + doubled), nullptr);
    table->UnregisterListener(listener);
    // The check is static and would otherwise stay in force for the tables of later tests.
    TTlmCustomTable::SetTunedTablesCheck({});
    table->DecRefCount();
    tuned->DecRefCount();
}

TEST_F(TableMoreTest, PositiveAndNegativeValuesAreColoured)
{
    clients->Balance->SetOptions(clients->Balance->Options() + foPositiveNegativeColoring);
    clients->BeginUpdate();
    // The values are tried on an added record that is never posted; the Cancel at the end discards
    // it.
    clients->Append();
    const struct {
        TVariant value;
        bool inverted;
        qint32 color;
    } cases[] = {
        {TVariant(TMoney::FromInt(5)), false, 0x008000},
        {TVariant(TMoney::FromInt(-5)), false, 0x0000FF},
        {TVariant(TMoney::FromInt(5)), true, 0x0000FF},
        {TVariant(), false, -1},
    };
    for (const auto &c : cases) {
        // The inversion is removed first and added only where a case asks for it, so it does not
        // carry over. With it, +5 gets the colour that -5 has without it.
        TTlmFieldOptions options = clients->Balance->Options() - foColoringValueInverted;
        if (c.inverted)
            options = options + foColoringValueInverted;
        clients->Balance->SetOptions(options);
        clients->Balance->SetAsVariant(c.value);
        TTlmTableColoringAttribs attribs;
        clients->CurrentColoringAttribs(clients->Balance, attribs);
        EXPECT_EQ(attribs.FontColor, c.color);
    }
    // Phone lacks the colouring option, so the font colour stays at -1, the same as for an empty
    // value. A null field is accepted and changes nothing either.
    TTlmTableColoringAttribs plain;
    clients->CurrentColoringAttribs(clients->Phone, plain);
    EXPECT_EQ(plain.FontColor, -1);
    clients->CurrentColoringAttribs(nullptr, plain);
    EXPECT_EQ(plain.FontColor, -1);
    clients->Cancel();
    clients->EndUpdate();
}

TEST_F(TableMoreTest, TriggersAreHandedTheCurrentRecord)
{
    const TID a = Client("A");
    // Adding B moves the cursor off A, so the call below has to find A by itself for the macros to
    // show its name.
    Client("B");
    QList<QPair<int, TID>> calls;
    // The processor is static and captures a local list, so it is cleared before the list goes out
    // of scope.
    TTlmTable::SetTriggerProcessor(
        [&](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind) {
            calls.append({AEvent, AParams.FSourceRecord});
            EXPECT_EQ(AParams.MacrosFilled()->Find("NAME")->Value(), "A");
            EXPECT_EQ(AParams.FEmails, QStringList{"a@b"});
        });
    // The callback runs before the processor, which therefore already sees the address added here.
    clients->CallTriggerFor(a, 7, [](TTriggerEventParams &AParams) { AParams.FEmails << "a@b"; });
    // An identifier that is not in the table calls no processor, which leaves a single entry in
    // the list.
    clients->CallTriggerFor("gone", 8);
    TTlmTable::SetTriggerProcessor({});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].first, 7);
    EXPECT_EQ(calls[0].second, a);
}

TEST_F(TableMoreTest, EditParametersOfTheCurrentRecord)
{
    const TID a = Client("A");
    // CreateCur takes the record under the cursor, so the cursor is placed first.
    clients->Locate(a);
    const TEditFormParams params = TEditFormParams::CreateCur(clients);
    EXPECT_EQ(params.Table, clients);
    EXPECT_EQ(params.RecordID, a);
}

TEST_F(TableMoreTest, ImagesAndLocateFirst)
{
    auto *orders = db.Add<OrdersTestTable>("Orders", "O");
    orders->IncRefCount();
    const TID a = Client("A"), b = Client("B");
    // The references are crossed on purpose: order "1" points to client B and order "2" to client
    // A.
    AddRecord(orders, [&] {
        orders->Key->SetValue("1");
        orders->Client->SetValue(b);
    });
    const TID second = AddRecord(orders, [&] {
        orders->Key->SetValue("2");
        orders->Client->SetValue(a);
    });
    EXPECT_TRUE(orders->LocateFirst(orders->Client, {a}));
    EXPECT_EQ(orders->Cur(), second);
    // Rows decide, not the order of the list: A is named first, but order "1", which refers to B,
    // is the earlier row that matches.
    EXPECT_TRUE(orders->LocateFirst(orders->Client, {a, b}));
    EXPECT_EQ(orders->Key->Value(), "1");
    EXPECT_FALSE(orders->LocateFirst(orders->Client, {"x", "y"}));
    orders->SetImageIndex(12);
    // The table's image index is returned for an empty identifier as well as for an existing
    // record.
    EXPECT_EQ(orders->ImageIndexByID(""), 12);
    EXPECT_EQ(orders->ImageIndexByID(second), 12);
    orders->DecRefCount();
}

} // namespace
