// The field registry of a table without its window: the rows it lists, what
// it refuses to delete, deleting user-data cells and calculated fields, and
// the field records a selection stands for.
#include "../orders/MessageBoxRecorder.h"
#include "SettingsFixture.h"
#include "TestUserSession.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unUserDataScheme.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedFieldsTableEx.h"
#include "model/settings/unTunedTables.h"

#include <gtest/gtest.h>

namespace
{

// The rooms with two sources of user-defined fields: the scheme of user-data cells, changed
// through Store, and the records of the fields table, where AddCalculated puts calculated fields.
struct RegistryDataBase : ModelDataBase {
    TTunedFieldsTable *fields = nullptr;
    RegistryDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterTunedTables();
        RegisterRoomsTables();
        Make({&GeneralValuesTable, &RoomsTable}, {});
        fields = static_cast<TTunedFieldsTable *>(TunedFieldsTable);
    }
    TID AddCalculated(const QString &AName, const QString &AFormula)
    {
        // The record gets a transaction of its own, so it is complete before a registry is filled
        // from the table.
        BeginTransaction(etpNormal);
        const TID id = AddRecord(fields, [&] {
            fields->NameField()->SetValue(AName);
            fields->BasedOnTable()->SetValue(QStringLiteral("Rooms"));
            fields->Kind()->SetValue(tfkCalculated);
            fields->DataType()->SetValue(1);
            fields->Formula()->SetValue(AFormula);
        });
        EndTransaction();
        return id;
    }
    // Stores the scheme and applies it as the database does after a change
    // of the general values.
    void Store(const TTlmUserDataFieldsMeta &AMeta)
    {
        // Storing alone does not change the fields of the open table. The second call reads the
        // scheme back and turns the cells on or off to match, so it has to come after.
        StoreUserDataScheme(Rooms(), AMeta);
        Rooms()->UpdateUserDataFieldsMeta();
    }
};

// The registry of the rooms, filled.
struct RoomsRegistry : TTunedFieldsTableEx {
    // Takes its rows from the live rooms table, so a RegistryDataBase must exist first. The rows
    // are a snapshot made by Fill: scheme changes and calculated fields have to be in place before
    // the registry is constructed.
    RoomsRegistry() : TTunedFieldsTableEx(Rooms())
    {
        CreateIndependent(etoSmallDictionary);
        Fill(false);
    }
};

// The registry's rows as "id:kind:name".
QStringList RegistryRows(TTunedFieldsTableEx &ARegistry)
{
    QStringList rows;
    ARegistry.ForEachRead(
        [&] {
            // Cur() is the key of the row. For a user-data cell it is the index of the field in
            // the rooms table, for a calculated field the id of its record.
            rows << ARegistry.Cur() + u':' + QString::number(ARegistry.Kind()->Value()) + u':' +
                        ARegistry.Name()->Value();
        },
        feoNoSetWaitCursor);
    return rows;
}

TID RegistryRowOf(TTunedFieldsTableEx &ARegistry, const QString &AName)
{
    // Stays empty if no row has the name. The scan is not cut short, so among rows with equal
    // names the last one wins.
    TID id;
    ARegistry.ForEachRead(
        [&] {
            if (ARegistry.Name()->Value() == AName)
                id = ARegistry.Cur();
        },
        feoNoSetWaitCursor);
    return id;
}

} // namespace

TEST(TunedFieldsRegistry, ListsStandardFieldsThenUserDefinedOnes)
{
    RegistryDataBase db;
    TTlmUserDataFieldsMeta meta;
    // The 2 is the number of the cell the new field takes; the checks below look for the same
    // number in Fields(2).
    UserDataFieldApply(meta, -1, {2, QStringLiteral("Вид из окна"), udkText, {}});
    db.Store(meta);
    const TID doubled = db.AddCalculated(QStringLiteral("Удвоенное"), QStringLiteral("1+1"));

    RoomsRegistry registry;
    const QStringList rows = RegistryRows(registry);
    // The calculated field comes last and is its record; the cell in use is
    // there, the unused cells and hidden or low-level fields are not.
    EXPECT_EQ(rows.last(), doubled + QStringLiteral(":2:Удвоенное"));
    // Kind 1 is a user-data cell. One cell was given a field, so one such row is expected, however
    // many cells the table has.
    EXPECT_EQ(rows.filter(QStringLiteral(":1:")).size(), 1);
    EXPECT_TRUE(rows.filter(QStringLiteral("Идентификатор записи")).isEmpty());
    ASSERT_TRUE(registry.Locate(RegistryRowOf(registry, QStringLiteral("Вид из окна"))));
    EXPECT_EQ(registry.UserDataFieldIndex()->Value(), 2);
    EXPECT_EQ(registry.BasedOnField()->Value(), Rooms()->UserDataFields()->Fields(2)->FieldName());
    // The key is the field's index written as a string, which is how a row without a record of its
    // own can still be located.
    EXPECT_EQ(registry.Cur(),
              QString::number(Rooms()->FieldIndex(Rooms()->UserDataFields()->Fields(2))));
    ASSERT_TRUE(registry.Locate(doubled));
    EXPECT_EQ(registry.Formula()->Value(), QStringLiteral("1+1"));
    ASSERT_TRUE(registry.Locate(RegistryRowOf(registry, Rooms()->NameField()->Caption())));
    EXPECT_EQ(registry.Kind()->Value(), tfkStandard);
    // The registry shows the macro in braces, while the field itself returns it bare.
    EXPECT_EQ(registry.Macro()->Value(), QStringLiteral("{") + Rooms()->NameField()->Macro() +
                                             QStringLiteral("}"));

    // Only the fields with a macro.
    registry.Fill(true);
    registry.ForEachRead([&] { EXPECT_FALSE(registry.Macro()->Value().isEmpty()); },
                         feoNoSetWaitCursor);
}

TEST(TunedFieldsRegistry, DeletingKeepsTheCellsValuesAndRefusesBaseFields)
{
    RegistryDataBase db;
    TestUserSession session;
    MessageBoxRecorder boxes;
    TTlmUserDataFieldsMeta meta;
    UserDataFieldApply(meta, -1, {0, QStringLiteral("Цвет стен"), udkInteger, {}});
    db.Store(meta);
    const TID doubled = db.AddCalculated(QStringLiteral("Удвоенное"), QStringLiteral("2"));
    // The field object of a cell outlives changes of the scheme, so this pointer can be used after
    // the deletion and after the cell is given out again.
    TTlmStringField *cell = Rooms()->UserDataFields()->Fields(0);
    db.BeginTransaction(etpNormal);
    const TID room = AddRecord(Rooms(), [&] {
        Rooms()->NameField()->SetValue(QStringLiteral("101"));
        // The user's field is an integer, but cells are string fields, so the value is written and
        // later read as text.
        cell->SetValue(QStringLiteral("3"));
    });
    db.EndTransaction();

    RoomsRegistry registry;
    const TID floor = RegistryRowOf(registry, QStringLiteral("Цвет стен"));
    const TID name = RegistryRowOf(registry, Rooms()->NameField()->Caption());
    const TID notes = RegistryRowOf(registry, Rooms()->Notes()->Caption());
    const TIDs deletable = TunedFieldsDeletableRows(&registry, {name, floor, notes, doubled});
    // Of the four rows, name and notes are fields of the table itself and are dropped; the cell
    // and the calculated field remain, in the order they were passed.
    EXPECT_EQ(deletable, (TIDs{floor, doubled}));
    ASSERT_EQ(boxes.Texts.size(), 1); // one warning for all
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Базовые поля нельзя удалить")));

    TunedFieldsDeleteRows(&registry, deletable);
    // The deletion changes the stored scheme. The live table has to take it over before the cell
    // is seen as inactive.
    Rooms()->UpdateUserDataFieldsMeta();
    const TTlmUserDataFieldsMeta stored = ReadUserDataScheme(Rooms());
    // The item keeps its place in the scheme and just becomes unused, while the calculated field
    // loses its record altogether.
    EXPECT_EQ(stored.Items[0].Kind, udkNotUsed);
    EXPECT_FALSE(cell->Active());
    EXPECT_FALSE(db.fields->Locate(doubled));
    // The value stays in its cell: a new field given the cell shows it.
    TTlmUserDataFieldsMeta again = stored;
    UserDataFieldApply(again, -1, {0, QStringLiteral("Цвет стен"), udkInteger, {}});
    // Turns cell 0 on again under the same name. Nothing has written to the room since, so the 3
    // read below is the old value.
    db.Store(again);
    ASSERT_TRUE(Rooms()->Locate(room));
    EXPECT_EQ(cell->Value(), QStringLiteral("3"));
}

TEST(TunedFieldsRegistry, ASelectionStandsForFieldRecords)
{
    RegistryDataBase db;
    TTlmUserDataFieldsMeta meta;
    UserDataFieldApply(meta, -1, {4, QStringLiteral("Вид из окна"), udkText, {}});
    db.Store(meta);
    const TID doubled = db.AddCalculated(QStringLiteral("Удвоенное"), QStringLiteral("2"));
    RoomsRegistry registry;
    const TID name = RegistryRowOf(registry, Rooms()->NameField()->Caption());
    const TID view = RegistryRowOf(registry, QStringLiteral("Вид из окна"));

    // Turns the selected rows into ids of records in the fields table, in the order of the
    // selection. The calculated row already is such a record; the name field and the cell have
    // none of their own in this test until the call supplies them.
    const TIDs records = TunedFieldsSelectedRecords(&registry, {name, doubled, view});
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1], doubled);
    // Counted after the call, so the check at the end shows that nothing was left to be written
    // later.
    const int written = int(db.Written.size());
    ASSERT_TRUE(db.fields->Locate(records[0]));
    EXPECT_EQ(db.fields->Kind()->Value(), tfkStandard);
    EXPECT_EQ(db.fields->BasedOnTable()->Value(), QStringLiteral("Rooms"));
    // The record leads back to the rooms' field through its field name, which is compared here and
    // for the cell below.
    EXPECT_EQ(db.fields->CurrentFieldName(), Rooms()->NameField()->FieldName());
    ASSERT_TRUE(db.fields->Locate(records[2]));
    EXPECT_EQ(db.fields->Kind()->Value(), tfkUserData);
    EXPECT_EQ(db.fields->CurrentFieldName(), Rooms()->UserDataFields()->Fields(4)->FieldName());
    EXPECT_EQ(written, int(db.Written.size())); // both in one transaction, already written
}
