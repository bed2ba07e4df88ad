#pragma once
// The calculated-field form and the add and edit procedures of the field
// records of views ("TunedFields"): a calculated field's name, data type,
// formula over its base table, description, footer sum, macro and who sees
// its values; editing a user-data field opens the field dialog on its cell,
// a standard field cannot be changed.
//
//   TID id;
//   if (TunedFieldFormExecuteAddEx(rooms, tfkCalculated, id)) …
#include "forms/edit/unEditForm.h"

class TTunedFieldsTable;

class TTunedFieldForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    // The rows for a field of the kind over the base table.
    void Build(TTunedFieldsTable *ATable, TTlmTable *ABase, int AKind);
    // The access row and the rows of the marks it shows while "Все
    // пользователи…" is chosen (nullptr below kind 2).
    TCustomWrap *AccessKindRow() const { return FAccessKindRow; }
    TCustomWrap *AccessWithMarkRow() const { return FAccessWithMarkRow; }

protected:
    // A new record gets its base table, kind and creator.
    void DoApplyValues() override;

private:
    TTunedFieldsTable *FTable = nullptr;
    QString FBaseName;
    int FKind = 0;
    TCustomWrap *FAccessKindRow = nullptr;
    TCustomWrap *FAccessWithMarkRow = nullptr;
};

// Adds a field of the kind to the base table in the form (modal); true with
// the new record's identifier when it was saved.
bool TunedFieldFormExecuteAddEx(TTlmTable *ABase, int AKind, TID &ANewID);
// The edit procedure of "TunedFields" (see above); false: nothing was saved
// here (a window that stays open, or a warning).
bool TunedFieldFormExecuteEdit(TEditFormParams &AParams);
// The add procedure of an ordinary grid of "TunedFields": adds nothing.
bool TunedFieldFormExecuteAdd(TAddFormParams &AParams);
// Both procedures on the "TunedFields" table of a database.
void InstallTunedFieldsProcedures(TTlmTable *ATunedFields);
