#pragma once
// The section of the action log: the log table in the administration group
// beside the users, read-only except in the administrator mode; entries open
// in the log entry window (its edit procedure from here on), and a user with an undo right undoes the selected
// entries. Its rights: reading the log, undoing one's own and other users'
// actions. A second after the start, the log's data files are read and
// checked on a thread of their own for the section's first opening (the log
// is the largest table of a working database).
//
//   RegisterLogView();   // once, at start
#include "shell/unViews.h"

class TGridCore;

class TLogView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void FirstTimer() override;
};

// The undo command of the log's grid: the selected entries are undone after
// the user confirmed; a refusal is shown as an error.
void LogViewUndoSelected(TGridCore &AGrid);

void RegisterLogView();
