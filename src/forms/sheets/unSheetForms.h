#pragma once
// The start-page sheets of the record forms: the sections sheet of a new
// tab, the search result sheet, the about and what's-new pages, installed
// as the main window's page makers (their commands show once they are).
//
//   RegisterSheetForms();   // once, at start
void RegisterSheetForms();
