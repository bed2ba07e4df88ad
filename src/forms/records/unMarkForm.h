#pragma once
// The window of one mark: its name, its style, for a manual mark whether new
// records get it and who may switch it, for an automatic mark its formula,
// and its priority. Saving an automatic mark recomputes the marks of every
// record of the table it marks.
//
//   marks->SetAddFormExecute(&MarkFormExecuteAdd);
//   marks->SetEditFormExecute(&MarkFormExecuteEdit);
#include "forms/edit/unEditForm.h"

class TMarksTable;

class TMarkForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    // Binds the window to the marks table for a mark of the kind (0 manual,
    // 1 automatic) and lays out its tabs.
    void Build(TMarksTable *ATable, int AKind);
    int Kind() const { return FKind; }
    // The "Доступ" tab of a manual mark, nullptr for an automatic one.
    TEditFormTabObject *AccessTab() const { return FAccessTab; }

protected:
    // A new mark gets the kind the window was opened for.
    void DoApplyValues() override;
    // An automatic mark recomputes the marks of the table it marks.
    void DoAfterApply() override;

private:
    TMarksTable *FTable = nullptr;
    int FKind = 0;
    TEditFormTabObject *FAccessTab = nullptr;
};

bool MarkFormExecuteAdd(TAddFormParams &AParams);
bool MarkFormExecuteEdit(TEditFormParams &AParams);
// The mark windows as the add and edit procedures of a marks table.
void InstallMarkFormExecutors(TTlmTable *AMarksTable);
