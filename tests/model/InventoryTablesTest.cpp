// A room's inventory record: its category comes through the kind, and its
// display name is the room, the kind and, when given, the number.
#include "SettingsFixture.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unRoomsTables.h"

#include <gtest/gtest.h>

TEST(InventoryTables, TheCategoryComesThroughTheKindAndTheNumberEndsTheName)
{
    // Both registrations come before Make, which takes the addresses of the table variables.
    RegisterRoomsTables();
    RegisterInventoryTables();
    ModelDataBase db;
    db.Make({&RoomTypesTable, &RoomsTable, &InventoryTypesTable, &InventoryTable, &RoomInventoryTable},
            {ModuleInventory});
    // The global variables have a more general type, so the casts are needed to reach Room,
    // Inventory and InventoryType. They are done after Make, once the variables point to tables.
    auto *kinds = static_cast<TInventoryTable *>(InventoryTable);
    auto *held = static_cast<TItemInventoryTable *>(RoomInventoryTable);
    ASSERT_TRUE(held->Active());
    ASSERT_NE(held->InventoryType(), nullptr);
    db.BeginTransaction(etpNormal);
    const TID room = AddRecord(RoomsTable, [&] { RoomsTable->NameField()->SetValue(QStringLiteral("101")); });
    const TID type =
        AddRecord(InventoryTypesTable, [&] { InventoryTypesTable->NameField()->SetValue(QStringLiteral("Мебель")); });
    // The category is set on the kind alone; the two records held by the room never receive it.
    const TID kind = AddRecord(kinds, [&] {
        kinds->NameField()->SetValue(QStringLiteral("Шкаф"));
        kinds->InventoryType()->SetValue(type);
    });
    const TID plain = AddRecord(held, [&] {
        held->Room()->SetValue(room);
        held->Inventory()->SetValue(kind);
    });
    // In this table NameField holds the number and not the full name, which is put together from
    // the references.
    const TID numbered = AddRecord(held, [&] {
        held->Room()->SetValue(room);
        held->Inventory()->SetValue(kind);
        held->NameField()->SetValue(QStringLiteral("М-0001"));
    });
    db.EndTransaction();
    // Locate moves the table's current record, and the checks after it read that record, so the
    // lock is held over both lookups.
    TTableReadLock lock(held);
    ASSERT_TRUE(held->Locate(plain));
    EXPECT_EQ(held->CurrentDisplayName(), QStringLiteral("101 Шкаф"));
    // The field gives the category's name as text, reached from the held record through its kind.
    EXPECT_EQ(held->InventoryType()->Value(), QStringLiteral("Мебель"));
    ASSERT_TRUE(held->Locate(numbered));
    EXPECT_EQ(held->CurrentDisplayName(), QStringLiteral("101 Шкаф М-0001"));
}
