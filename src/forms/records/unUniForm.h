#pragma once
// The generic record window: small tables without a window of their own
// (etoEditByUniForm) add and edit their records in a window built from their
// fields, one row per field in field order, with the user-data tabs after
// them.
//
//   TTlmCustomTable::SetUniFormExecutors(&UniFormExecuteAdd, &UniFormExecuteEdit);
#include "forms/edit/unEditForm.h"

class TUniForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    // Binds the window to the table: its fields' rows on the tab "Основное",
    // in the small height when the table asks for it or has fewer than three
    // fields to show.
    void Build(TTlmTable *ATable);
};

// "Добавление записи" / "Редактирование записи"; whether a record was saved
// (a modeless window answers false at once). A window that fails to build
// or open is freed and the error passes on.
bool UniFormExecuteAdd(TAddFormParams &AParams);
bool UniFormExecuteEdit(TEditFormParams &AParams);
