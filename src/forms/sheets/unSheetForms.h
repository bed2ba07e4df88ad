#pragma once
// The start-page sheets of the record forms: the sections sheet of a new
// tab, the search result sheet, the about, what's-new, macro list and
// self-check pages, installed as the main window's page makers (their
// commands show once they are).
//
//   RegisterSheetForms();   // once, at start
void RegisterSheetForms();
