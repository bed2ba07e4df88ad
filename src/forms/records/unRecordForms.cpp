#include "forms/records/unRecordForms.h"

#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unMarksTable.h"
#include "forms/edit/unEditForm.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridCore.h"
#include "forms/records/unHistorySubForm.h"
#include "forms/records/unLogView.h"
#include "forms/records/unMarkForm.h"
#include "forms/records/unTunedFieldForm.h"
#include "forms/records/unTunedFieldsForm.h"
#include "forms/records/unTunedTableForm.h"
#include "forms/records/unUniForm.h"
#include "model/settings/unTunedTables.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QPointer>

namespace
{

// The grid's "Метки".
void RecordFormsMarksTable(TGridCore &AGrid)
{
    AGrid.Post();
    OpenMarksTable(MarksTableOf(AGrid.Table()));
}

} // namespace

// The marks table opens in a new tab, its records in the mark window; a
// section made for it offers a new automatic mark as well.
void OpenMarksTable(TMarksTable *marks)
{
    TMainForm *main = MainForm();
    if (!marks || !main || !main->ViewsContainer())
        return;
    InstallMarkFormExecutors(marks);
    TViewsContainer *views = main->ViewsContainer();
    if (!views->FindItem(marks)) {
        TViewColumn *column = views->Columns(0);
        TViewCell *cell = column->CellCount() > 0 ? column->Cells(0) : column->AddCell();
        TViewItem *item = cell->Add(marks, {}, TViewItemOptions(vioHideInView) |
                                                   vioHideInFacadeSearch);
        item->AddCommand(
            QStringLiteral("Автоматическая"),
            QStringLiteral("Добавить метку, которая включается автоматически..."), -1,
            [marks](QObject *) {
                try {
                    TAddFormParams params(marks);
                    params.AddInitialValue(marks->Kind(), TVariant(int(TMarksTable::mkAutomatic)));
                    MarkFormExecuteAdd(params);
                } catch (...) {
                    ApplicationHandleException();
                }
            },
            cpAfterAdd);
    }
    main->ShowTable(marks, {});
}


void RegisterRecordForms()
{
    RegisterLogView();
    RegisterTunedTablesView();
    // Small tables without a window of their own.
    TTlmCustomTable::SetUniFormExecutors(&UniFormExecuteAdd, &UniFormExecuteEdit);
    // The history tab of record windows: an undo stores pending changes
    // first and closes the window after it.
    EditFormHooks().BindedOrders = &HistoryBindedOrders;
    EditFormHooks().HistoryPanel = [](TEditForm *AForm, QWidget *AParent, TTlmTable *ATable,
                                      const TIDs &AIDs) -> QWidget * {
        auto *history = new THistorySubForm(AParent);
        history->Initialize(ATable, AIDs);
        QPointer<TEditForm> form(AForm);
        history->OnBeforeUndo = [form] {
            if (form)
                form->NeedChangesApplied();
        };
        history->OnUndo = [form] {
            if (form)
                form->ForceClose();
        };
        return history;
    };
    TunedFieldFormProcs() = {&TunedFieldFormExecuteAddEx, &TunedFieldFormExecuteEdit};
    GridCommandBodies()[gaFieldList] = [](TGridCore &AGrid) {
        if (AGrid.Table())
            TunedFieldsFormExecute(QStringLiteral("Реестр полей"), QString(), AGrid.Table());
    };
    GridCommandBodies()[gaMarksTable] = &RecordFormsMarksTable;
    // The grid's own views: a new view of its table (a copy of the view it
    // shows) and the settings of the view it shows, its layout saved first.
    GridCommandBodies()[gaCreateTunedTable] = [](TGridCore &AGrid) {
        AGrid.Post();
        AddTunedTableBasedOn(AGrid.Table(), AGrid.TunedTable(), true, false);
    };
    GridCommandBodies()[gaEditTuned] = [](TGridCore &AGrid) {
        AGrid.SaveTunedTableLayout();
        if (TunedTablesTable)
            ExecuteEditFormOnce(&TunedTableFormExecuteEdit,
                                TEditFormParams(TunedTablesTable, AGrid.TunedTable()));
    };
    // "Изменить поле..." of a view's column header.
    GridMoreHooks().EditTunedField = [](const TID &ATunedField) {
        if (TunedFieldsTable)
            ExecuteEditFormOnce(&TunedFieldFormExecuteEdit,
                                TEditFormParams(TunedFieldsTable, ATunedField));
    };
}
