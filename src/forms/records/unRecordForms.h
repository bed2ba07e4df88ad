#pragma once
// The record dialogs of the engine, installed where the engine, the grids and
// the views reach them: the log's section, the section of the user-defined
// views with their settings dialog, the field registry of the grids'
// command, and (once the record window exists) the generic record window,
// the mark window, the log entry window and the calculated-field form.
//
//   RegisterRecordForms();   // once, at start, after RegisterGridForms()
void RegisterRecordForms();

class TMarksTable;
// Opens the marks table in a new tab of the main window (its section is
// made, hidden, when the views have none).
void OpenMarksTable(TMarksTable *AMarks);
