/*
 * Checks what a table gains beyond its own CreateFields when it is added to a fake database:
 * identifier, marks, owners, archive flag and the fields invited through references. The options
 * given to Add choose these extras, so most tests register a small table with some options and
 * look at the resulting fields. Tests that write records hold a reference on the tables meanwhile.
 * The rest covers change texts for the log, template groups, rights, modules and notifications.
 * Template groups live in a registry outside the database, so the tests that fill one also clear
 * it.
 */
#include "TlmTableFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/tables/unTemplates.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmUserDataFields.h"

#include <gtest/gtest.h>

namespace
{

// Keeps the table's own field order, so callers can check positions as well as presence.
QStringList StandardFieldsFieldNames(TTlmTable *ATable)
{
    QStringList names;
    for (int i = 0; i < ATable->FieldCount(); ++i)
        names << ATable->Fields(i)->FieldName();
    return names;
}

// Declares just two fields of its own; anything else found in it comes from the base class and the
// options passed to Add.
class MarkedTable : public TTlmTable
{
public:
    TTlmStringField *Code = nullptr;

protected:
    void CreateFields() override
    {
        Code = AddStringField("Code", "Код");
        AddNameField();
    }
};

class StandardFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class is set before any table is added, because a table with etoUseMarksTable has
        // its marks table as soon as Add returns. The setting is static and would outlive the
        // test, hence the reset in TearDown.
        TTlmCustomTable::SetMarksTableClass(TableCreatorOf<MarksTestTable>());
        db.Add<PersonsTestTable>("Persons", "P");
        db.Add<PersonsTestTable>("Partners", "N");
    }
    void TearDown() override { TTlmCustomTable::SetMarksTableClass(nullptr); }

    FakeDataBase db;
};

TEST_F(StandardFieldsTest, MarksTableAndMarkFieldsComeFirstAndFollowTheName)
{
    auto *orders = db.Add<MarkedTable>("Orders", "O", etoUseMarksTable | etoUsePrevMarks);
    TTlmTable *marks = orders->MarksTable();
    ASSERT_NE(marks, nullptr);
    // The marks table takes its owner's name plus "Marks" and is registered in the same database,
    // so it can also be found by that name.
    EXPECT_EQ(marks->TableName(), "OrdersMarks");
    EXPECT_EQ(marks->CharName(), "Y");
    EXPECT_EQ(marks->Options(), etoAllowImport | etoSmallDictionary);
    EXPECT_EQ(db.TableByName("OrdersMarks"), marks);
    // Only Code and Name come from MarkedTable. The base class puts two fields before them and two
    // after, so the position of own fields depends on the options.
    EXPECT_EQ(StandardFieldsFieldNames(orders).mid(0, 6),
              QStringList({"ID", "PMRN", "Code", "Name", "MRN", "MR"}));
    // The marks are references with a macro: their names are invited.
    ASSERT_NE(orders->FieldByName("MR_Name"), nullptr);
    // The macro is joined from the reference's own macro and that of the field it reaches: "MARKS"
    // and "NAME" give "MARKS.NAME".
    EXPECT_EQ(orders->FieldByName("MR_Name")->Macro(), "MARKS.NAME");
    EXPECT_EQ(orders->Marks()->Macro(), "MARKS");
    EXPECT_EQ(orders->PrevMarks()->Macro(), "MARKS.PREV");
    EXPECT_TRUE(orders->PrevMarks()->Options().Contains(foNoStore));
    EXPECT_EQ(orders->DisplayNameField(), orders->NameField());
}

TEST_F(StandardFieldsTest, TheIdentifierAndTheArchiveFlag)
{
    auto *table = db.Add<MarkedTable>("Things", "T", etoArchiving);
    TTlmIDField *id = table->ID();
    // The identifier is the first data field, ahead of those the table declares itself.
    EXPECT_EQ(table->DataFields(0), id);
    EXPECT_EQ(id->Caption(), "Идентификатор записи");
    EXPECT_EQ(id->Macro(), "ID");
    EXPECT_TRUE(id->Options().Contains(foLowLevel));
    EXPECT_FALSE(id->Options().Contains(foHidden));
    EXPECT_TRUE(id->AllowIndexes());
    ASSERT_NE(table->InArchive(), nullptr);
    EXPECT_EQ(table->InArchive()->FieldName(), "ACH");

    // The action log is found by identifier as well: its replay looks up
    // every entry.
    auto *log = db.Add<MarkedTable>("Log", "L");
    EXPECT_TRUE(log->ID()->AllowIndexes());
    // This table belongs to no database. It gets a generated name, and its identifier is hidden
    // and not indexed, unlike that of a registered table. As a single-record table it has its one
    // record without an Append.
    auto independent = std::make_unique<MarkedTable>();
    independent->CreateIndependent(etoSingleRecordTable | etoNoDataBaseDependent);
    EXPECT_FALSE(independent->ID()->AllowIndexes());
    EXPECT_TRUE(independent->ID()->Options().Contains(foHidden));
    EXPECT_TRUE(independent->TableName().startsWith("IndpTbl"));
    EXPECT_EQ(independent->RecordCount(), 1);
}

TEST_F(StandardFieldsTest, OwnedRecordsGetCreationMomentAndOwners)
{
    auto *table = db.Add<MarkedTable>("Tasks", "U", etoRecordsOwning);
    const QStringList names = StandardFieldsFieldNames(table);
    // Looks for presence only, so the order of the owner fields may change without breaking the
    // test.
    for (const char *name : {"CRDate", "CRTime", "OWIDID", "OWID", "OWPIDID", "OWPID", "OwnerName"})
        EXPECT_TRUE(names.contains(name)) << name << " in " << names.join(',').toStdString();
    EXPECT_EQ(table->CreateDateTime()->Date()->Macro(), "CREATEDATE");
    EXPECT_EQ(table->OwnerName()->Macro(), "OWNER");
    ASSERT_NE(table->OwnerPartner()->ModuleDepending(), nullptr);

    // The reference and the update bracket must be open before Append. They are closed in reverse
    // order below, after Cancel has dropped the unfinished record.
    table->IncRefCount();
    table->BeginUpdate();
    table->Append();
    // New records take the moment of their creation from the corrected clock.
    const TDateTime today = LocalDateToday();
    // The date can be compared exactly, while the time has moved on since Append, so it is only
    // required to be set.
    EXPECT_EQ(table->CreateDateTime()->Date()->Value(), today);
    EXPECT_FALSE(table->CreateDateTime()->Time()->IsNull());
    table->Cancel();
    table->EndUpdate();
    table->DecRefCount();
}

TEST_F(StandardFieldsTest, InvitedFieldsExposeTheReferencedTable)
{
    auto *clients = db.Add<ClientsTestTable>("Clients", "C");
    auto *orders = db.Add<OrdersTestTable>("Orders", "O");
    // An invited field is named after the reference and the target: "ClientID" and "Phone" give
    // "ClientID_Phone". Its macro joins the two macros with a dot in the same way.
    TTlmField *phone = orders->FieldByName("ClientID_Phone");
    ASSERT_NE(phone, nullptr) << StandardFieldsFieldNames(orders).join(',').toStdString();
    EXPECT_EQ(phone->Macro(), "CLIENT.PHONE");
    EXPECT_TRUE(phone->Options().Contains(foReadOnly));
    // The link leads to the very field object of the Clients table, not to a copy of it.
    EXPECT_EQ(phone->InvitedExternalField(), clients->Phone);
    EXPECT_EQ(phone->InviteLevel(), 1);
    // The display-name field stays writable; a money field keeps its class.
    EXPECT_FALSE(orders->FieldByName("ClientID_Name")->Options().Contains(foReadOnly));
    // The cast succeeds only if the invited field was created as a currency field, like the one it
    // mirrors.
    EXPECT_NE(dynamic_cast<TTlmCurrencyField *>(orders->FieldByName("ClientID_Balance")), nullptr);
    // A field without a macro is not invited.
    EXPECT_EQ(orders->FieldByName("ClientID_Visits"), nullptr);
    // An owner link invites nothing.
    auto *lines = db.Add<OrderLinesTestTable>("OrderLines", "O1");
    EXPECT_EQ(lines->FieldByName("Order_Key"), nullptr);

    // The invited value follows the reference.
    clients->IncRefCount();
    orders->IncRefCount();
    // The client is stored first, because the order needs its ID. The phone is never written to
    // the order, so the value read below can only come through the reference.
    const TID client = AddRecord(clients, [&] {
        clients->NameField()->SetValue("Иванов");
        clients->Phone->SetValue("+7 900");
    });
    AddRecord(orders, [&] {
        orders->Key->SetValue("1");
        orders->Client->SetValue(client);
    });
    EXPECT_EQ(phone->AsVariant(), TVariant(QString("+7 900")));
    orders->DecRefCount();
    clients->DecRefCount();
}

class Level2Table : public TTlmTable
{
public:
    TTlmRefField *Order = nullptr;

protected:
    void CreateFields() override
    {
        // The target is looked up by name while the fields are being created, so Orders must
        // already be registered when this table is added.
        Order = AddRefField("OrderID", "Заказ", DataBase()->TableByName("Orders"));
        Order->SetMacro("ORDER");
    }
};

TEST_F(StandardFieldsTest, InvitationsReachThreeReferencesDeep)
{
    db.Add<ClientsTestTable>("Clients", "C");
    db.Add<OrdersTestTable>("Orders", "O");
    auto *level2 = db.Add<Level2Table>("Level2", "Q");
    // The name has three parts: OrderID leads to Orders, ClientID leads on to Clients, and Phone
    // is the target. InviteLevel counts the references passed, hence 2, against 1 for a field
    // reached directly from Orders.
    TTlmField *phone = level2->FieldByName("OrderID_ClientID_Phone");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->Macro(), "ORDER.CLIENT.PHONE");
    EXPECT_EQ(phone->InviteLevel(), 2);
}

TEST_F(StandardFieldsTest, ChangeTextsForTheLog)
{
    auto *clients = db.Add<ClientsTestTable>("Clients", "C");
    // The two times differ by 15 seconds and both read "10:00", so the change is not worth
    // logging. Against 11:05 the texts differ and the change is logged.
    const TDateTime t1 = EncodeTime(10, 0, 30), t2 = EncodeTime(10, 0, 45);
    // Each row gives a field, its old and new value, whether the change is logged and the texts
    // expected. Null and a false flag both give an empty text, and thousands are parted by a
    // no-break space. A null oldText stands for the shortened text built in the loop.
    const struct {
        TTlmField *field;
        TVariant oldValue, newValue;
        bool logged;
        const char16_t *oldText, *newText;
    } cases[] = {
        {clients->Balance, TVariant(), TVariant(TMoney::FromInt(1234)), true, u"",
         u"1\u00A0234,00"},
        {clients->Arrival, TVariant(t1), TVariant(t2), false, u"10:00", u"10:00"},
        {clients->Arrival, TVariant(t1), TVariant(EncodeTime(11, 5)), true, u"10:00", u"11:05"},
        {clients->Vip, TVariant(false), TVariant(true), true, u"", u"Да"},
        {clients->Birthday, TVariant(), TVariant(EncodeDate(2024, 3, 5)), true, u"", u"05.03.2024"},
        {clients->ID(), TVariant(), TVariant(QString("x")), true, u"", u"x"},
        {clients->Phone, TVariant(QString(300, 'a')), TVariant(QString("b")), true, nullptr, u"b"},
    };
    for (const auto &c : cases) {
        QString oldText, newText;
        EXPECT_EQ(clients->GetFieldChangeTexts(c.field, c.oldValue, c.newValue, oldText, newText),
                  c.logged)
            << c.field->FieldName().toStdString();
        // Texts are compared only for logged changes; for the others the return value alone is
        // checked.
        if (!c.logged)
            continue;
        // The long case starts from 300 letters: the first 255 are kept and "..." is added, so the
        // logged text has 258 characters.
        if (c.oldText)
            EXPECT_EQ(oldText, QString::fromUtf16(c.oldText));
        else
            EXPECT_EQ(oldText, QString(255, 'a') + "...");
        EXPECT_EQ(newText, QString::fromUtf16(c.newText));
    }
}

TEST_F(StandardFieldsTest, NewRecordsGetTheMarksEnabledForThem)
{
    auto *orders = db.Add<MarkedTable>("Orders", "O", etoUseMarksTable);
    auto *marks = static_cast<MarksTestTable *>(orders->MarksTable());
    marks->IncRefCount();
    orders->IncRefCount();
    const TDateTime today = LocalDateToday();
    // Three marks differ in one respect each: this one is enabled and current, "plain" is not
    // enabled, and "old" is enabled but ran out yesterday. Only the first may reach a new record.
    const TID on = AddRecord(marks, [&] {
        marks->NameField()->SetValue("new");
        marks->EnabledForNewRecords->SetValue(true);
    });
    AddRecord(marks, [&] { marks->NameField()->SetValue("plain"); });
    AddRecord(marks, [&] {
        marks->NameField()->SetValue("old");
        marks->EnabledForNewRecords->SetValue(true);
        marks->ActualTo()->SetValue(today - 1);
    });
    // The empty lambda sets nothing, so the marks found afterwards were given by the table itself.
    AddRecord(orders, [&] {});
    EXPECT_EQ(orders->Marks()->Value(), TIDs{on});
    EXPECT_EQ(orders->MarkNames()->Value(), "new");
    orders->DecRefCount();
    marks->DecRefCount();
}

TEST_F(StandardFieldsTest, TemplateGroupsRecordTheTableFiller)
{
    auto *table = db.Add<MarkedTable>("Things", "T");
    table->SetTableCaption("Вещи");
    TTemplateGroup *group = table->InitTemplateGroup("ThingsTest");
    EXPECT_EQ(table->TableTemplateGroupName(), "ThingsTest");
    EXPECT_EQ(Templates().GroupByName("thingstest"), group);
    EXPECT_EQ(group->Caption(), "Вещи");
    EXPECT_EQ(group->GetTable(), table);
    // The group is active only when a module of its template is present: with {1} it is off, with
    // {16} it comes on.
    group->AddTemplate("Things.doc")->NeedModule(16);
    Templates().ModulesDefined({1});
    EXPECT_FALSE(group->Active());
    Templates().ModulesDefined({16});
    EXPECT_TRUE(group->Active());
    // Empties the groups but keeps them registered, so a group pointer obtained earlier stays
    // valid, as the last check shows.
    Templates().ClearCreatedMacrosFillersAndTemplates();
    EXPECT_EQ(group->TemplateCount(), 0);
    EXPECT_EQ(group->MacrosFillerCount(), 0);
    EXPECT_EQ(Templates().GroupByName("ThingsTest"), group);
}

TEST_F(StandardFieldsTest, AFreedTableLeavesItsTemplateGroup)
{
    auto *table = db.Add<MarkedTable>("Things", "T");
    TTemplateGroup *group = table->InitTemplateGroup("FreedTest");
    {
        // A second database puts its table into the same group, found by name, which makes two
        // fillers. When the block ends that table is destroyed and must take its filler along, or
        // the group would keep a dangling pointer.
        FakeDataBase other;
        other.Add<MarkedTable>("Gone", "G")->InitTemplateGroup("FreedTest");
        EXPECT_EQ(group->MacrosFillerCount(), 2);
    }
    // A print after the other database went fills from the living table only.
    ASSERT_EQ(group->MacrosFillerCount(), 1);
    EXPECT_EQ(group->GetTable(), table);
    // Done while the remaining table is still alive, since the registry outlasts the fixture's
    // database.
    Templates().ClearCreatedMacrosFillersAndTemplates();
}

TEST_F(StandardFieldsTest, RightsAreRefusedWithTheTableCaption)
{
    auto *table = db.Add<MarkedTable>("Things", "T");
    table->SetTableCaption("Вещи");
    EXPECT_TRUE(table->CheckReadAccess(true));
    // The first argument chooses how a refusal is told: false returns it quietly, true throws a
    // message with the table's caption.
    EXPECT_FALSE(table->CheckWriteAccess(false, true));
    try {
        table->CheckWriteAccess(true, true);
        FAIL();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "У вас нет прав на изменение таблицы Вещи");
    }
}

TEST_F(StandardFieldsTest, ModulesSwitchTablesAndFields)
{
    auto *table = db.Add<MarkedTable>("Things", "T", etoRecordsOwning);
    table->NeedModule(16);
    table->UpdateActiveByModules();
    EXPECT_FALSE(table->Active());
    EXPECT_FALSE(table->Code->Active());
    db.Modules = {16};
    // Changing db.Modules has no effect by itself; activity is worked out anew on each of these
    // calls. Code names no module of its own and follows the table, whereas OwnerPartner also
    // waits for 32.
    table->UpdateActiveByModules();
    EXPECT_TRUE(table->Active());
    EXPECT_TRUE(table->Code->Active());
    EXPECT_FALSE(table->OwnerPartner()->Active()); // needs module 32
    db.Modules = {16, 32};
    table->UpdateActiveByModules();
    EXPECT_TRUE(table->OwnerPartner()->Active());
}

TEST_F(StandardFieldsTest, UnlockingWithoutNotifyDropsEverythingCollected)
{
    auto *table = db.Add<MarkedTable>("Things", "T");
    int notifications = 0;
    const auto listener = TItfNotifyEvent::Make(
        this, 1, [&](TItfObject *, NativeInt, NativeInt, NativeInt) { ++notifications; });
    table->RegisterListener(listener);
    // Locks nest. After two of them the first unlock still holds the change back, and the last
    // one, called with false, throws it away instead of delivering it.
    table->LockNotifies();
    table->LockNotifies();
    table->NotifyChanges(etcData);
    table->UnlockNotifies();
    table->UnlockNotifies(false);
    EXPECT_EQ(notifications, 0);
    // Read after the dropped change, so the check covers just the next one: one notification and
    // one version step.
    const int version = table->TableVersion();
    table->NotifyChanges(etcData);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(table->TableVersion(), version + 1);
    // The listener refers to the local counter, while the table lives until the fixture is
    // destroyed, so it is removed before the test returns.
    table->UnregisterListener(listener);
}

} // namespace
