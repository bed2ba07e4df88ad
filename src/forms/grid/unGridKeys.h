#pragma once
// The grid's Ctrl shortcuts as a plain table: which standard command or
// which command of the command bar a key runs.
#include <Qt>

// What a shortcut runs: a standard action (its TGridAction) or the command
// bar's command by its position; both -1 for a key the grid does not take.
struct TGridShortcut {
    int Action = -1;
    int BarCommand = -1;
};

// Ctrl+N add, Ctrl+E editing mode, Ctrl+M minor fields, Ctrl+A select all;
// without AHideMoreCommands also Ctrl+D delete, Ctrl+U add copy, Ctrl+P print,
// Ctrl+Q send to chat; Ctrl+G, H, J, K and L the first to fifth command of the
// command bar. Only Ctrl, without Shift, Alt or Meta.
TGridShortcut GridShortcut(int AKey, Qt::KeyboardModifiers AModifiers, bool AHideMoreCommands);
