#pragma once
// The window of one action-log entry: its details, read-only, captioned with
// when, who, which table and what was done ("(отменено)" after an undo).
//
//   log->SetEditFormExecute(&LogItemFormExecuteEdit);
#include "forms/edit/unEditForm.h"

class TLogTable;

class TLogItemForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    // The details on one tab, the tab strip hidden, nothing editable; the
    // window's icon is the image of the entry's action.
    void Build(TLogTable *ATable, int AAction);
};

// Opens the entry (a missing one raises the table's not-found error); the
// window is modeless, so the answer is false.
bool LogItemFormExecuteEdit(TEditFormParams &AParams);
