#pragma once
// The windows of print templates: the picker of one of several template
// files, and the dialog of one file of the file store, which for a template
// also sets who sees it when printing.
//
//   RegisterDocumentForms();                       // once, at start
//   server->SetEditFormExecute(&FileFormExecuteEdit); // the file-server view
#include "forms/edit/unEditForm.h"

class TFileServerFilesTable;

class TFileForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    // Binds the window to the table: "Основное" with the name and the marks,
    // and for a template "Доступ при печати".
    void Build(TFileServerFilesTable *ATable, bool AIsTemplate);
    bool IsTemplate() const { return FIsTemplate; }
    // The access tab of a template, nullptr for another file.
    TEditFormTabObject *AccessTab() const { return FAccessTab; }

private:
    bool FIsTemplate = false;
    TEditFormTabObject *FAccessTab = nullptr;
};

// A stored path is a template's when it starts with "Templates" and a
// separator (exact case) and is more than that folder.
bool FileFormIsTemplatePath(const QString &APath);
// The edit executor of the file-server files table ("Файл").
bool FileFormExecuteEdit(TEditFormParams &AParams);
// Files are added by the files panel: this only logs.
bool FileFormExecuteAdd(TAddFormParams &AParams);

// Installs the template picker, the files' icons and the Shift key of the
// writers.
void RegisterDocumentForms();
