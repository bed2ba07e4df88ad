#pragma once
// The start-page sheets of the record forms: the sections sheet of a new
// tab and the search result sheet, installed as the main window's page
// makers (the new-tab command shows once they are).
//
//   RegisterSheetForms();   // once, at start
void RegisterSheetForms();
