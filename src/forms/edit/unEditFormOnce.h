#pragma once
// Opening a record once: when the user session already holds an edit window
// of the same table and record, that window comes to the front; otherwise the
// table's edit executor opens the record. Reference edits, reference panels
// and record commands open records this way.
#include "engine/tables/unAddFormParams.h"

// True when a window came forward, or the executor ran and answered true.
bool ExecuteEditFormOnce(const TEditFormExecute &AProc, TEditFormParams AParams);

// Installs the record opening of the grids' links (at start).
void RegisterEditForms();
