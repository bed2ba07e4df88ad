#pragma once
// The record dialogs of the cash box's two dictionaries: an operation (what
// the money is for, where it is offered, the texts of a bank register that
// assign it) and an operation subtype (the ways of payment it is offered for
// and the operations it goes with).
//
//   InstallCashboxDictionaryForms();   // the cash box section does it
#include "forms/edit/unEditForm.h"

class TCashboxOperationsTable;
class TCashboxSubtypesTable;
class TCustomWrap;
class TComboBoxFixedWrap;

class TCashboxOperationForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    // "Основное" with the name, the flags of income and expense, the flags
    // of order payments and of the budget while their modules are on, and
    // the notes; while the bank register import is on, a second group with
    // the purposes of payment that assign the operation.
    void Build(TCashboxOperationsTable *ATable);
    // The group of the import texts, nullptr without the import.
    TEditFormTabObject *ImportTab() const { return FImportTab; }

private:
    TEditFormTabObject *FImportTab = nullptr;
};

class TCashboxSubtypeForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    // "Основное" with the name, the three ways of payment, the operations
    // mode as a fixed list, the operations (shown only while the mode names
    // some) and the notes.
    void Build(TCashboxSubtypesTable *ATable);
    TComboBoxFixedWrap *ModeRow() const { return FModeRow; }
    TCustomWrap *OperationsRow() const { return FOperationsRow; }

private:
    TComboBoxFixedWrap *FModeRow = nullptr;
    TCustomWrap *FOperationsRow = nullptr;
};

bool CashboxOperationFormExecuteAdd(TAddFormParams &AParams);
bool CashboxOperationFormExecuteEdit(TEditFormParams &AParams);
bool CashboxSubtypeFormExecuteAdd(TAddFormParams &AParams);
bool CashboxSubtypeFormExecuteEdit(TEditFormParams &AParams);

// The four executors on the dictionaries of the open database (those that
// exist).
void InstallCashboxDictionaryForms();
