#pragma once
// The section of the action log: the log table in the administration group
// beside the users, read-only except in the administrator mode; entries open
// in the log entry window (its edit procedure from here on), and a user with an undo right undoes the selected
// entries. Its rights: reading the log, undoing one's own and other users'
// actions.
//
//   RegisterLogView();   // once, at start
#include "shell/unViews.h"

class TGridCore;

class TLogView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// The undo command of the log's grid: the selected entries are undone after
// the user confirmed; a refusal is shown as an error.
void LogViewUndoSelected(TGridCore &AGrid);

void RegisterLogView();
