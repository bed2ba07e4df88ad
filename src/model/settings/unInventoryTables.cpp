/*
 * Defines the inventory tables and an index that tells whether a room holds everything asked for.
 * Categories classify kinds of inventory, and each inventory record ties one kind to one room, so
 * a room's categories are reached through its kinds. Build copies these relations from the tables
 * into sets of identifiers; Holds then answers from the sets alone, so later table changes show
 * only after another Build. Registration adds the module and the table descriptors, passing the
 * addresses of the global table pointers.
 */
#include "model/settings/unInventoryTables.h"

#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unModuleDescriptors.h"

#include <limits>

TTlmTable *InventoryTypesTable = nullptr;
TTlmTable *InventoryTable = nullptr;
TTlmTable *RoomInventoryTable = nullptr;

namespace
{

// Shared by the three tables, so they fall under one access item.
const QString kInventoryAccessItem = QStringLiteral("RoomInventory");

// Common setup of the three tables; each Create calls it before the inherited Create.
void SetUpInventoryTable(TTlmTable *ATable, int AImage, const QString &ACaption,
                         const QString &ADescription)
{
    ATable->NeedModule(ModuleInventory);
    ATable->SetImageIndex(AImage);
    ATable->SetTableCaption(ACaption);
    ATable->SetTableDescription(ADescription);
    ATable->SetTableUserAccessItemName(kInventoryAccessItem);
}

// Gives an empty string for a null lookup, so callers can join names without checking.
QString InventoryLookupName(const TTlmLookupField *ALookup)
{
    return ALookup ? ALookup->Name()->Value() : QString();
}

} // namespace

void TInventoryTypesTable::Create()
{
    SetUpInventoryTable(this, 43, QStringLiteral("Категории инвентаря"),
                        QStringLiteral("Таблица-справочник категорий инвентаря."));
    SetViewNodeCaption(QStringLiteral("Категории"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TInventoryTable::Create()
{
    SetUpInventoryTable(this, 43, QStringLiteral("Виды инвентаря"),
                        QStringLiteral("Таблица содержит список всего возможного инвентаря "
                                       "(имущества организации)."));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TInventoryTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    const TLookupOrRef type =
        AddLookupOrRef(this, QStringLiteral("InventoryType"), QStringLiteral("Категория"),
                       {foFilter, foWidthLongest}, LinkedTable(this, QStringLiteral("InventoryTypes")));
    FInventoryType = type.ID;
    // Null when no lookup was made; TItemInventoryTable tests for this before it builds its own
    // category field.
    FInventoryTypeName = type.Lookup ? type.Lookup->Name() : nullptr;
}

void TItemInventoryTable::Create()
{
    SetUpInventoryTable(this, 44, QStringLiteral("Инвентарь"),
                        QStringLiteral("Таблица содержит опись инвентаря в апартаментах."));
    SetImageIndex40(53);
    TTlmTable::Create();
}

void TItemInventoryTable::CreateFields()
{
    TTlmTable::CreateFields();
    const TLookupOrRef room =
        AddLookupOrRef(this, QStringLiteral("Room"), QStringLiteral("Апартаменты"),
                       {foRequired, foLinkToOwnerTable, foFilter, foWidthLongest},
                       LinkedTable(this, QStringLiteral("Rooms")));
    FRoom = room.ID;
    FRoomLookup = room.Lookup;
    const TLookupOrRef inventory =
        AddLookupOrRef(this, QStringLiteral("Inventory"), QStringLiteral("Инвентарь"),
                       {foRequired, foFilter, foWidthLongest},
                       LinkedTable(this, QStringLiteral("Inventory")));
    FInventory = inventory.ID;
    FInventoryLookup = inventory.Lookup;
    // The category of the kind, looked up through the kind.
    auto *kinds = dynamic_cast<TInventoryTable *>(FInventory->RefTo());
    // Needs FInventory to be set already. The category field is added only if the reference leads
    // to a TInventoryTable that has a category name field to look up through.
    if (kinds && kinds->InventoryTypeName()) {
        FInventoryType = AddStringField(QStringLiteral("InventoryType"), QStringLiteral("Категория"),
                                        {foReadOnly, foFilter});
        // Chains two steps: the record's kind selects a row in the kinds table, and the category
        // name is taken from that row. The field is read-only because the category belongs to the
        // kind.
        FInventoryType->InitLookup(FInventory, kinds->InventoryTypeName());
    }
    FName = AddStringField(QStringLiteral("Name"), QStringLiteral("Инвентарный номер"));
    FCount = AddIntegerField(QStringLiteral("Count"), QStringLiteral("Количество"),
                             {foFooterSummary}, 0, std::numeric_limits<qint32>::max());
    // A new record stands for one piece until another count is entered.
    FCount->SetNewRecordDefaultValue(TVariant(1));
    FState = AddStringField(QStringLiteral("State"), QStringLiteral("Состояние"), {foWidthLong});
    AddUserDataFields(QStringLiteral("101"));
    // Sorting goes by the room's name, not its identifier, and so needs the lookup; without one no
    // default order is set here.
    if (FRoomLookup)
        SetSortFieldsByDefault({FRoomLookup->Name()});
}

QString TItemInventoryTable::CurrentDisplayName()
{
    // Joins room, kind and, if present, inventory number: room "12", kind "Стул" and number "A-7"
    // give "12 Стул A-7", and without the number "12 Стул".
    QString name = InventoryLookupName(FRoomLookup) + QLatin1Char(' ') +
                   InventoryLookupName(FInventoryLookup);
    if (!FName->Value().isEmpty())
        name += QLatin1Char(' ') + FName->Value();
    return name;
}

// ---------------------------------------------------------------- the index

void TRoomInventoryIndex::Build(TTlmTable *AInventory, TTlmTable *ARoomInventory)
{
    // Cleared before the checks, so a missing or inactive inventory table leaves an empty index
    // and not the contents of an earlier build.
    FItems.clear();
    FTypes.clear();
    auto *inventory = dynamic_cast<TInventoryTable *>(AInventory);
    auto *held = dynamic_cast<TItemInventoryTable *>(ARoomInventory);
    if (!held || !held->Active())
        return;
    // Collected in one pass over the kinds, so each inventory record below costs a hash lookup and
    // not a search in the table. If the kinds table is missing or inactive, the map stays empty
    // and only FItems gets filled.
    QHash<TID, TID> typeOfItem;
    if (inventory && inventory->Active()) {
        // The lock ends with this block, before the inventory records are locked, so Build never
        // holds its two locks together.
        TTableReadLock lock(inventory);
        const qint32 count = inventory->RecordCount();
        typeOfItem.reserve(count);
        for (qint32 row = 0; row < count; ++row) {
            // The fields and Cur() read the current record, so the row must be selected before
            // they are used.
            inventory->SetCurrentRecordIndex(row);
            const TID type = inventory->InventoryType()->Value();
            if (!type.isEmpty())
                typeOfItem.insert(inventory->Cur(), type);
        }
    }
    TTableReadLock lock(held);
    const qint32 count = held->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        held->SetCurrentRecordIndex(row);
        const TID room = held->Room()->Value();
        const TID item = held->Inventory()->Value();
        // A record lacking its room or its kind says nothing about what a room holds.
        if (room.isEmpty() || item.isEmpty())
            continue;
        // Sets make duplicates harmless: two records of the same kind in one room leave a single
        // entry.
        FItems[room].insert(item);
        const auto type = typeOfItem.constFind(item);
        // A kind without a category still counts as an item of the room but adds nothing to its
        // categories.
        if (type != typeOfItem.cend())
            FTypes[room].insert(type.value());
    }
}

// Every listed category and every listed kind must be present. For a room with kinds A and B, both
// of category T, asking for T with A and B gives true, while T with A and C gives false. Two empty
// lists give true even for a room the index does not know.
bool TRoomInventoryIndex::Holds(const TID &ARoom, const TIDs &AInventoryTypes,
                                const TIDs &AInventory) const
{
    // Stands in for a room with no entry. Being static, it lets the references below bind to a
    // lasting object, with no set copied.
    static const QSet<TID> none;
    const auto items = FItems.constFind(ARoom);
    const QSet<TID> &roomItems = items == FItems.cend() ? none : items.value();
    const auto types = FTypes.constFind(ARoom);
    const QSet<TID> &roomTypes = types == FTypes.cend() ? none : types.value();
    for (const TID &type : AInventoryTypes)
        if (!roomTypes.contains(type))
            return false;
    for (const TID &item : AInventory)
        if (!roomItems.contains(item))
            return false;
    return true;
}

void RegisterInventoryTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Guards against adding the module and the descriptors twice when called again.
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleInventory, 530, 44, QStringLiteral("Инвентарь"),
        QStringLiteral("Учет имущества (мебель, бытовая техника и другое) в позициях, оценка "
                       "состояния инвентаря, подбор позиций по наличию инвентаря."),
        QString(), {}, &RoomInventoryTable);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // Categories and kinds are both reference lists and share one set of options; the inventory
    // records get their own set below.
    const TTlmTableOptions dictionary =
        TTlmTableOptions(etoAllowImport) | etoSmallDictionary | etoEditByUniForm;
    descriptors.Add(&InventoryTypesTable, TableCreatorOf<TInventoryTypesTable>(), dictionary,
                    QStringLiteral("InventoryTypes"), QStringLiteral("I3"));
    descriptors.Add(&InventoryTable, TableCreatorOf<TInventoryTable>(), dictionary,
                    QStringLiteral("Inventory"), QStringLiteral("I2"));
    descriptors.Add(&RoomInventoryTable, TableCreatorOf<TItemInventoryTable>(),
                    TTlmTableOptions(etoAllowTune) | etoAllowImport | etoEditByUniForm,
                    QStringLiteral("RoomInventory"), QStringLiteral("I"));
}
