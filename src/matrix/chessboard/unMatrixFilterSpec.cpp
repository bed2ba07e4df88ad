/*
 * Resets the room filter and tells whether it asks for anything; both must agree on the unasked
 * state, so a new criterion belongs in both.
 */
#include "unMatrixFilterSpec.h"

#include "base/net/cuDateTimeObject.h"

void TMatrixFilterSpec::Clear()
{
    Filial.clear();
    ItemType.clear();
    NeedFree = false;
    FreeFromDate = LocalDateToday();
    FreeToDate = FreeFromDate + 1;
    Places = false;
    MinPlaces = 3;
    GenderMode = -1;
    InventoryTypes.clear();
    Inventory.clear();
}

bool TMatrixFilterSpec::IsEmpty() const
{
    return Filial.isEmpty() && ItemType.isEmpty() && GenderMode == -1 && !NeedFree && !Places &&
           InventoryTypes.isEmpty() && Inventory.isEmpty();
}
