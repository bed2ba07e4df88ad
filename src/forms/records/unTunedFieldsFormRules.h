#pragma once
// What the field registry keeps across a rebuild of its list (after a field
// was added, a scheme stored or a calculated field changed): the rows the
// user had selected, the top row, and where the focus goes when the selected
// rows are gone.
//
//   TTunedFieldsGridState before = …;              // taken before the rebuild
//   TTunedFieldsReselection after = TunedFieldsReselect(before, rowsNow);
#include "base/values/cuID.h"

struct TTunedFieldsGridState {
    TIDs AllIDs;   // every row, in the order shown
    TIDs Selected; // the selection
    TID Focused;
    TID FocusedNext; // the rows around the focused one ("" at an end)
    TID FocusedPrevious;
    TID Top;
};

struct TTunedFieldsReselection {
    TIDs Selected;
    TID Focused;
    TID Top; // "" when the former top row is gone
};

// The rows new since the rebuild are selected when there are any (the first
// of them focused); otherwise the former selection as far as it remains
// (the former focus when it remains, else the first kept); when nothing of
// it remains, the row that followed the focused one, else the one before it,
// else the last row.
TTunedFieldsReselection TunedFieldsReselect(const TTunedFieldsGridState &ABefore,
                                            const TIDs &AAfter);
