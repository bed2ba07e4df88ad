#pragma once
// The files panel as the body of the files sheet: the panel goes to the
// sheet's folders (the sheet writes paths with "/", the panel with "\"),
// tells the sheet about its status, its own folder changes and changed
// folders, names the folders of the sheet's tree and lists their
// sub-folders. Installing it offers the sheet to the main window and the
// grids ("Файлы").

// Installs the panel maker and the folder lister of the files sheet; once at
// start (RegisterFilesView does).
void RegisterFilesSheetPanel();
