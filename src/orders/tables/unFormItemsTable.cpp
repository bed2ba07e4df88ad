/*
 * Fills the item picker with a snapshot of the rooms for one order's period. The orders are first
 * entered into a tree of items, then each room that is actual and readable becomes a row with its
 * price, its effective gender mode and a free flag taken from that tree. The row colours, the
 * gender check and the barcode search work on the filled rows, so they tell nothing useful before
 * Fill has run.
 */
#include "orders/tables/unFormItemsTable.h"

#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unItemsTree.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unOrderPricing.h"
#include "orders/tables/unOrdersTable.h"

#include <limits>
#include <optional>

namespace
{

constexpr TLocalizedString kFitName{u"Name", u"Наименование"};
constexpr int kFitModuleBuildings = 128;
constexpr int kFitModuleBarcodeScanner = 19;

} // namespace

// Days have no case of their own and take the default, as does any unknown mode. Fill chooses the
// price by the same split, so a new time unit has to be added in both places.
QString FormItemsPriceCaption(int ATimeMode)
{
    switch (ATimeMode) {
    case otmHours:
        return QStringLiteral("Цена за час");
    case otmMonths:
        return QStringLiteral("Цена за месяц");
    default:
        return QStringLiteral("Цена за сутки");
    }
}

// Captions come from the Rooms table where there is one, so that the picker names its columns as
// that table does; the literals serve only when it is absent.
void TFormItemsTable::CreateFields()
{
    TTlmTable::CreateFields();
    TRoomsTable *rooms = Rooms();
    constexpr qint32 lo = std::numeric_limits<qint32>::min();
    constexpr qint32 hi = std::numeric_limits<qint32>::max();
    FImage24Index = AddIntegerField(QStringLiteral("Image24Index"), QString(), {foHidden}, lo, hi);
    FLocation = AddLookupField(QStringLiteral("Location"), LoadLocalizedString(kFitName),
                               {foRequired, foWidthLongest, foShowInSelectForm}, rooms);
    // FMarks stays null when the rooms have no marks, which is why Fill tests it before writing.
    if (rooms && rooms->Marks() && rooms->MarksTable())
        FMarks = AddLookupArrField(QStringLiteral("Marks"), rooms->Marks()->Caption(),
                                   {foHideByDefault, foFilter}, rooms->MarksTable());
    FRoomType = AddLookupField(QStringLiteral("RoomType"),
                               rooms ? rooms->RoomType()->ID()->Caption() : QStringLiteral("Тип"),
                               {foFilter, foShowInSelectForm}, RoomTypes());
    FFilial = AddLookupField(QStringLiteral("Filial"),
                             rooms ? rooms->Filial()->Caption() : QStringLiteral("Зона"),
                             {foFilter, foShowInSelectForm}, Buildings());
    FFilial->NeedModule(kFitModuleBuildings);
    // A starting caption only; Fill replaces it according to the order's time unit.
    FPricePerTime = AddCurrencyField(QStringLiteral("PricePerTime"),
                                     FormItemsPriceCaption(otmDays), {foShowInSelectForm});
    FPlaces = AddIntegerField(QStringLiteral("Places"),
                              rooms ? rooms->Places()->Caption() : QStringLiteral("Мест"),
                              {foShowInSelectForm}, 0, hi);
    FGenderMode = AddEnumField(QStringLiteral("GenderMode"),
                               rooms ? rooms->GenderMode()->Caption() : QStringLiteral("Пол"),
                               {foRequired, foFilter, foShowInSelectForm});
    // Fill writes the rooms' gender values into this field as they are, so both fields need the
    // same enumeration.
    if (rooms)
        FGenderMode->Enum().Assign(rooms->GenderMode()->Enum());
    FBarcode = AddStringField(QStringLiteral("Barcode"),
                              rooms ? rooms->Barcode()->Caption() : QStringLiteral("Штрихкод"),
                              {foShowInSelectForm});
    FBarcode->NeedModule(kFitModuleBarcodeScanner);
    FIsFree = AddBooleanField(QStringLiteral("IsFree"), QStringLiteral("Свободно"),
                              {foHidden, foFilter});
    AddNotesField();
    AddSortWeightField();
    SetDisplayNameField(FLocation->Name());
    // Rows are grouped by type, then ordered by weight, and by name where the weights are equal.
    SetSortFieldsByDefault({FRoomType->Name(), SortWeight(), FLocation->Name()});
    if (rooms)
        SetImageIndex(rooms->ImageIndex());
}

int TFormItemsTable::CurrentImageIndex()
{
    return FImage24Index->IsNull() ? 0 : FImage24Index->Value();
}

TTlmTableColoring TFormItemsTable::CurrentColoring(TTlmField *AField)
{
    return FIsFree->Value() ? TTlmTable::CurrentColoring(AField) : tclImportant;
}

// The tree must have its occupancy before the rooms are walked, since the gender mode and the free
// flag of each row are read from its nodes. Without a Rooms table nothing is changed, not even the
// caption.
void TFormItemsTable::Fill(const TFormItemsParams &AParams)
{
    TRoomsTable *rooms = Rooms();
    if (!rooms)
        return;
    FPricePerTime->SetCaption(FormItemsPriceCaption(AParams.TimeMode));
    TWaitCursor wait;
    TItemsTree tree(rooms);
    tree.Build(0, TID(), false);
    TOrdersTable *orders = Orders();
    // Without an Orders table no occupancy is entered into the tree, and TakenItems is still
    // applied below.
    if (orders) {
        TTableReadLock ordersLock(orders);
        tree.FillState(itfoStartedIsOccupied | itfoFinishedIsOccupied | itfoCalcActualGenderMode,
                       AParams.Period, [&] {
                           // Decides for the current order whether it counts. Cancelled and
                           // departed orders do not, nor does the order being edited; an empty
                           // EditedOrder, as for a new order, excludes none.
                           const int state = orders->State()->Value();
                           return state != osCancelled && state != osDeparted &&
                                  (AParams.EditedOrder.isEmpty() ||
                                   orders->Cur() != AParams.EditedOrder);
                       });
    }
    const TDateTime onDate = DateOf(AParams.Period.Start);
    const TDateTime from = DateOf(AParams.Period.Start);
    const TDateTime to = AParams.Period.Finish - 1;
    TTableReadLock roomsLock(rooms);
    std::optional<TTableReadLock> typesLock;
    // The lock is optional because the types table may be absent; declared outside the loop, it is
    // held for the whole pass.
    if (RoomTypes())
        typesLock.emplace(RoomTypes());
    TTableUpdateLock update(this, false);
    for (rooms->First(); !rooms->Eof(); rooms->Next()) {
        // Judged on the day the period starts, not on its whole length: an item that stops being
        // actual later in the period still gets a row.
        if (!rooms->CurrentIsActualOnDate(false, onDate) || !CurrentCheckReadAccess(rooms, false))
            continue;
        const TID room = rooms->Cur();
        // The row takes the room's own identifier, so a row picked or found here can be used
        // directly as the item.
        AppendWithID(room);
        FImage24Index->SetAsVariant(rooms->Image24Index()->AsVariant());
        FLocation->ID()->SetValue(room);
        if (FMarks)
            FMarks->IDs()->SetAsVariant(rooms->Marks()->AsVariant());
        FRoomType->ID()->SetValue(rooms->RoomType()->ID()->Value());
        FFilial->ID()->SetValue(rooms->Filial()->Value());
        FPlaces->SetAsVariant(rooms->Places()->AsVariant());
        FBarcode->SetAsVariant(rooms->Barcode()->AsVariant());
        Notes()->SetAsVariant(rooms->Notes() ? rooms->Notes()->AsVariant() : TVariant());
        if (rooms->SortWeight())
            SortWeight()->SetAsVariant(rooms->SortWeight()->AsVariant());
        TVariant price;
        // Hours are priced from the exact start and period, while days and months use the start's
        // date without its time.
        switch (AParams.TimeMode) {
        case otmHours:
            price = rooms->ActualPricePerHourForCurrentRoom(AParams.PriceNumber,
                                                            AParams.Period.Start, AParams.Period);
            break;
        case otmMonths:
            price = rooms->ActualPricePerMonthForCurrentRoom(AParams.PriceNumber, onDate, from, to);
            break;
        default:
            price = rooms->ActualPricePerDayForCurrentRoom(AParams.PriceNumber, onDate, from, to);
            break;
        }
        // An item without a price keeps an empty cell, which stays distinct from a price of zero.
        if (!price.IsNull())
            FPricePerTime->SetValue(TMoney::FromDouble(VarToFloatOrZero(price)));
        // A room with no node in the tree falls back to its own gender mode and counts as free.
        TItemNode *node = tree.FindNode(room);
        FGenderMode->SetValue(node ? node->ActualGenderMode() : rooms->GenderMode()->Value());
        const bool free =
            !node || node->AlwaysFree() || node->OccupiedOrderCount(true, true) == 0;
        // TakenItems has the last word: a room with no occupying orders, or even one that is
        // always free, shows as busy when the order already takes it.
        FIsFree->SetValue(free && !AParams.TakenItems.contains(room));
        Post();
    }
}

// Stops at the first row that is not mixed; an empty table gives false.
bool TFormItemsTable::GenderModeUsed()
{
    TTableReadLock lock(this);
    for (First(); !Eof(); Next())
        if (FGenderMode->Value() != gmMixed)
            return true;
    return false;
}

// The identifier returned is the item's own, because Fill gives each row its room's identifier.
TID TFormItemsTable::FindBarcode(const QString &ACode)
{
    TTableReadLock lock(this);
    return Locate1(FBarcode, TVariant(ACode)) ? Cur() : TID();
}
