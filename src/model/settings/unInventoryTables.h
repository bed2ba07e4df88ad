#pragma once
// The inventory of the rooms (module 64, "Инвентарь"): the categories of
// inventory ("InventoryTypes"), the kinds of inventory ("Inventory") and the
// list of what every room holds ("RoomInventory"). The free-room finder
// keeps the rooms that hold the inventory asked for; TRoomInventoryIndex
// answers that from one pass over the tables.
#include "engine/tables/unTlmPeriodTables.h"

#include <QHash>
#include <QSet>

class TTlmIntegerField;
class TTlmLookupField;
class TTlmRefField;
class TTlmStringField;

constexpr int ModuleInventory = 64;

class TInventoryTypesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TInventoryTypesTable"); }

protected:
    void Create() override;
};

class TInventoryTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TInventoryTable"); }
    // The category (the hidden reference of the lookup).
    TTlmRefField *InventoryType() const { return FInventoryType; }
    // The category's name (nullptr without the categories' table).
    TTlmField *InventoryTypeName() const { return FInventoryTypeName; }

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmRefField *FInventoryType = nullptr;
    TTlmField *FInventoryTypeName = nullptr;
};

class TItemInventoryTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemInventoryTable"); }
    TTlmRefField *Room() const { return FRoom; }
    TTlmRefField *Inventory() const { return FInventory; }
    TTlmStringField *NameField() const { return FName; }
    // The kind's category, looked up.
    TTlmStringField *InventoryType() const { return FInventoryType; }
    TTlmIntegerField *Count() const { return FCount; }
    TTlmStringField *State() const { return FState; }

    // The room, the kind of inventory and, when given, the inventory number.
    QString CurrentDisplayName() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmRefField *FRoom = nullptr;
    TTlmLookupField *FRoomLookup = nullptr;
    TTlmRefField *FInventory = nullptr;
    TTlmLookupField *FInventoryLookup = nullptr;
    TTlmStringField *FInventoryType = nullptr;
    TTlmStringField *FName = nullptr;
    TTlmIntegerField *FCount = nullptr;
    TTlmStringField *FState = nullptr;
};

extern TTlmTable *InventoryTypesTable;
extern TTlmTable *InventoryTable;
extern TTlmTable *RoomInventoryTable;

// What every room holds: its kinds of inventory and their categories, read
// in one pass over the inventory and room inventory tables (under their read
// locks). Empty without those tables.
class TRoomInventoryIndex
{
public:
    void Build(TTlmTable *AInventory, TTlmTable *ARoomInventory);
    // The room holds an item of every category of AInventoryTypes and every
    // item of AInventory.
    bool Holds(const TID &ARoom, const TIDs &AInventoryTypes, const TIDs &AInventory) const;

private:
    QHash<TID, QSet<TID>> FItems;
    QHash<TID, QSet<TID>> FTypes;
};

// Registers the three tables and module 64 (once).
void RegisterInventoryTables();
