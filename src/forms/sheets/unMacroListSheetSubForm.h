#pragma once
// The macro list sheet: every macro a template group offers, as a tree by
// the groups of their descriptions, with the descriptions; the user copies a
// macro (or the whole list) to paste into a template, and fills the example
// column from a record of the group's table.
#include "engine/tables/unTlmTable.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/unTabFormInterfaces.h"

#include <QWidget>

#include <memory>

class TGridSubForm;
class TMacros;
class TTemplateGroup;
class TTlmBooleanField;
class TTlmIntegerField;
class TTlmMemoField;
class TTlmRefField;
class TTlmStringField;

class TMacrosFormTable : public TTlmTable
{
public:
    TMacrosFormTable();
    ~TMacrosFormTable() override;
    QString ClassName() const override { return QStringLiteral("TMacrosFormTable"); }

    TTlmIntegerField *No() const { return FNo; }
    TTlmRefField *ParentID() const { return FParentID; }
    TTlmBooleanField *IsGroup() const { return FIsGroup; }
    TTlmBooleanField *IsMacroRows() const { return FIsMacroRows; }
    TTlmBooleanField *IsPicture() const { return FIsPicture; }
    TTlmStringField *Example() const { return FExample; }
    TTlmMemoField *Description() const { return FDescription; }

    // The list of a macro set (emptied first): deprecated macros, "ID" and
    // names ending ".ID" left out; row blocks give their rows, count and sums.
    void FillFromMacros(TMacros *AMacros);
    // The example column from a set of plain values: a macro's value, "(пример
    // недоступен)" for an object, empty without such a macro.
    void FillExample(TMacros *AMacros);
    // Every record in list order as name + " - " + description + CR LF.
    QString AllMacrosText();

    int CurrentImageIndex() override;
    void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs) override;

protected:
    void CreateFields() override;

private:
    TID GroupOf(const QString &ADescriptionsPath);
    void AddRecord(const QString &AName, const QString &ADescription, const TID &AParent,
                   bool AIsGroup, bool AIsRows, bool AIsPicture);

    TTlmIntegerField *FNo = nullptr;
    TTlmRefField *FParentID = nullptr;
    TTlmBooleanField *FIsGroup = nullptr;
    TTlmBooleanField *FIsMacroRows = nullptr;
    TTlmBooleanField *FIsPicture = nullptr;
    TTlmStringField *FExample = nullptr;
    TTlmMemoField *FDescription = nullptr;
    bool FReferenced = false;
    // During a fill: the group records by parent and caption.
    QHash<QString, TID> FGroups;
};

class TMacroListSheetSubForm : public QWidget, public ITabForm, public IMacroListPage
{
    Q_OBJECT
public:
    explicit TMacroListSheetSubForm(QWidget *AParent = nullptr);
    ~TMacroListSheetSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    void InitializeMacroList(TTemplateGroup *ATemplateGroup) override { Initialize(ATemplateGroup); }

    // Builds the table, the grid and its commands, fills the list.
    void Initialize(TTemplateGroup *ATemplateGroup);
    void Fill();
    // "Показать пример" for a picked record of the group's table.
    void ShowExample(const TID &ARecord);
    // The selected macro, the whole list to the clipboard.
    void CopySelected();
    void CopyAll();
    void ToggleExpanded();

    TMacrosFormTable *Table() const { return FTable.get(); }
    TGridSubForm *Grid() const { return FGridSubForm; }

private:
    TTemplateGroup *FTemplateGroup = nullptr;
    std::unique_ptr<TMacrosFormTable> FTable;
    TGridSubForm *FGridSubForm = nullptr;
    bool FFormShowing = false;
};
