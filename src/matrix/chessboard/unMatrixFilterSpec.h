#pragma once
// The chessboard's room filter, which the free-room finder edits and the
// chessboard applies to its rows: a building, a room category, a period in
// which the room must be free, a least number of places, a gender mode and
// the inventory a room must hold. A plain value, copied with the matrix.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

struct TMatrixFilterSpec {
    TID Filial;   // the room's building; empty: any
    TID ItemType; // the room's category; empty: any
    bool NeedFree = false;
    TDateTime FreeFromDate = 0; // whole days; the default arrival and
    TDateTime FreeToDate = 0;   // departure times are added when applied
    bool Places = false;
    int MinPlaces = 3;
    int GenderMode = -1; // -1: any
    TIDs InventoryTypes; // a room holds an item of every one of these categories
    TIDs Inventory;      // and every one of these items

    // Nothing asked; the period today to tomorrow, 3 places.
    void Clear();
    // Nothing is asked (the places count and the dates do not count).
    bool IsEmpty() const;
};
