#include "forms/records/unRecordForms.h"

#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/records/unHistorySubForm.h"
#include "forms/records/unLogView.h"
#include "forms/records/unTunedFieldsForm.h"

#include <QPointer>

void RegisterRecordForms()
{
    RegisterLogView();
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
    GridCommandBodies()[gaFieldList] = [](TGridCore &AGrid) {
        if (AGrid.Table())
            TunedFieldsFormExecute(QStringLiteral("Реестр полей"), QString(), AGrid.Table());
    };
}
