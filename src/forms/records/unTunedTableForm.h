#pragma once
// User-defined views ("представления") in the shell: making a new view of a
// table or a copy of a view and opening it, the settings dialog of a view
// ("Настройка представления": name, colour, description, fields, quick
// filters, place in the section list and access), and the section view that
// wires the views' tables into the shell.
//
//   AddTunedTableBasedOn(rooms, {}, true, false);   // a new view in a new tab
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

class TItfObject;
class TRefsSubFormWrap;
class TTunedTablesTable;

class TTunedTableForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    // Holds the field records referenced and listens to them while it lives.
    explicit TTunedTableForm(QWidget *AParent = nullptr);
    ~TTunedTableForm() override;

    // The two tabs for a view of ABasedOnTable.
    void Build(TTunedTablesTable *ATable, TTlmTable *ABasedOnTable);
    TRefsSubFormWrap *FieldList() const { return FFieldList; }
    TRefsSubFormWrap *FastFilters() const { return FFastFilters; }
    // Drops from both lists every field record that no longer exists.
    void DropMissingFields();

protected:
    // A closed dialog no longer holds the field records (its deletion may
    // come after the session's end).
    void closeEvent(QCloseEvent *AEvent) override;

private:
    void ReleaseTunedFields();
    void TunedFieldsNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                           NativeInt AParam2);
    void SelectFields(TIDs &AIDs, bool &AHandled);

    TTlmTable *FBasedOnTable = nullptr;
    TRefsSubFormWrap *FFieldList = nullptr;
    TRefsSubFormWrap *FFastFilters = nullptr;
    TTlmTable *TunedFields() const { return FTunedFieldsListening.ObjectAs<TTlmTable>(); }
    // The user-field table, held in use while both it and the window live.
    TItfListening FTunedFieldsListening;
};

// Creates a view of ABaseTable (a copy of ASourceID when given), opens it in
// a tab (a new one with ANewTab, in the background with ABackgroundTab) and
// opens its settings dialog. Raises without the write right on the views or
// when the view to copy is gone.
void AddTunedTableBasedOn(TTlmTable *ABaseTable, const TID &ASourceID, bool ANewTab,
                          bool ABackgroundTab);
// The edit executor of the views: the settings dialog of the record (nothing
// when its base table is not in the database); false, the dialog stays open.
bool TunedTableFormExecuteEdit(TEditFormParams &AParams);

// The section view of the user-defined views (order 9000): installs the
// executors of the views and of their fields, and in service mode lists both
// tables in the administration cell.
class TTunedTablesView : public TView
{
public:
    void CreateNodes() override;
};
void RegisterTunedTablesView();
