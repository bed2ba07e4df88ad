#pragma once
// What the program and its start benchmark share.

// What the program registers before any database opens: every business
// table, the sections, forms and documents of each subsystem, and the start
// of the office suite with the work. main() calls it after the system UI is
// installed; the start benchmark calls it to start as the program does.
void RegisterProgramParts();

// Leaves every modal window, innermost first (a dialog is rejected, another
// window closed); stops at one that refuses to go.
void CloseModalWindows();
