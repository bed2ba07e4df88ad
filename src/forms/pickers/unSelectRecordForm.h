#pragma once
// The record picker as the dialogs of this folder call it. The grid's window
// installs the real picker at start (SetSelectRecordFormExecute); until then
// none is available and the commands that would open it stay hidden.
#include "base/values/cuID.h"
#include "forms/pickers/unGridFormRules.h"

#include <QString>

#include <functional>

class TTlmTable;

// Shows ATable for picking one record, at least AMinWidth pixels wide (0 for
// the window's own width); true when the user confirmed, with the picked
// record in AID (empty when confirmed without a selection).
using TSelectRecordFormExecuteProc =
    std::function<bool(const QString &ACaption, TTlmTable *ATable, TID &AID, int AMinWidth)>;

void SetSelectRecordFormExecute(TSelectRecordFormExecuteProc AProc);
bool SelectRecordFormAvailable();
// False (and nothing shown) while no picker is installed.
bool SelectRecordFormExecute(const QString &ACaption, TTlmTable *ATable, TID &AID,
                             int AMinWidth = 0);

// Picks one record (AMultiple false) or several of ATable with the picker's
// options; AIDs comes in as the selection and goes out as the choice. True
// when the user confirmed.
using TRecordsPickerProc = std::function<bool(const QString &ACaption, TTlmTable *ATable,
                                              TIDs &AIDs, bool AMultiple,
                                              const TGridFormData &AData)>;
void SetRecordsPickerExecute(TRecordsPickerProc AProc);
// False (and nothing shown) while no picker is installed.
bool RecordsPickerExecute(const QString &ACaption, TTlmTable *ATable, TIDs &AIDs, bool AMultiple,
                          const TGridFormData &AData);
