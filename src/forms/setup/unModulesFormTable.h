#pragma once
// The module check list as a table outside any database: one record per
// registered module (the identifier is the module's code), shown as a tree
// under the owner modules, with a check mark per module. Checking a module
// checks its owners up to the root; unchecking it unchecks everything under
// it. The rules work on the table alone, without a window.
#include "base/values/cuArrays.h"
#include "engine/tables/unTlmTable.h"

class TModuleDescriptor;
class TTlmBooleanField;
class TTlmIntegerField;
class TTlmMemoField;
class TTlmRefField;

class TModulesFormTable : public TTlmTable
{
public:
    TModulesFormTable();
    ~TModulesFormTable() override;
    QString ClassName() const override { return QStringLiteral("TModulesFormTable"); }

    TTlmRefField *ParentModule() const { return FParentModule; }
    TTlmIntegerField *Module() const { return FModule; }
    TTlmBooleanField *Checked() const { return FChecked; }
    TTlmMemoField *ModuleNotes() const { return FNotes; }

    // One record per descriptor in registry order (in service mode the name
    // carries the sort weight in brackets); AModules are checked.
    void Initialize(const TIntegerDynArray &AModules, bool AGodMode);
    // The codes of the checked records, in table order.
    TIntegerDynArray SelectedModules();
    // The click on a record's check mark: see the unit's comment.
    void ToggleModule(const TID &ACode);
    // "Включить все" and "Отключить все": every record, owners and
    // descendants not involved.
    void SetAllChecked(bool AValue);
    // "Включено: %1 из %2".
    QString CountText();
    int CheckedCount();

    // The descriptor of the current record.
    TModuleDescriptor *CurrentDescriptor();
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    void SetChecked(const TID &ACode, bool AValue);

    TTlmRefField *FParentModule = nullptr;
    TTlmIntegerField *FModule = nullptr;
    TTlmBooleanField *FChecked = nullptr;
    TTlmMemoField *FNotes = nullptr;
    bool FReferenced = false;
};

// What the description label shows for a module: its description; for a
// deprecated module two line breaks and the deprecation warning; with needed
// modules two line breaks, "Требуемые модули:" and their captions, one a line
// (codes not registered are skipped).
QString ModuleDescriptionText(const TModuleDescriptor *ADescriptor);
