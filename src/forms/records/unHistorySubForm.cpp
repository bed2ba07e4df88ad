/*
 * Joins a history core, which supplies the log entries and says whether they may be undone, to a
 * grid made on the first showing. Initialize has to run before the first SetFormShowing, because
 * MakeGrid takes the table, the log and the undo right from the core. Showing queues Fill through
 * PostProc, and the undo command hands the selected ids back to the core. The showing state lives
 * in FCore, where both SetFormShowing and Fill look it up.
 */
#include "forms/records/unHistorySubForm.h"

#include "base/values/cuLocalization.h"
#include "controls/widgets/baPlatform.h"
#include "engine/services/unLogTable.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridSubForm.h"
#include "model/persons/unOrderInterfaces.h"
#include "shell/unPostProc.h"

#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sHistoryUndo{u"Undo", u"&Отменить"};
constexpr TLocalizedString sHistoryUndoHint{u"Undo selected actions...",
                                            u"Отменить выбранные действия..."};
constexpr int HistoryUndoImage = 51;
constexpr int HistoryFillDelay = 55;

} // namespace

THistorySubForm::THistorySubForm(QWidget *AParent) : QWidget(AParent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

THistorySubForm::~THistorySubForm()
{
    // The grid goes before the history table it shows.
    if (FGridSubForm)
        FGridSubForm->SetFormShowing(false);
    delete FGridSubForm;
}

void THistorySubForm::Initialize(TTlmTable *ATable, const TIDs &ARecords)
{
    FCore.Initialize(ATable, ARecords);
    // The callback looks at OnBeforeUndo when it runs, so a handler assigned after Initialize is
    // still called.
    FCore.OnBeforeUndo = [this] {
        if (OnBeforeUndo)
            OnBeforeUndo();
    };
}

void THistorySubForm::MakeGrid()
{
    FGridSubForm = new TGridSubForm(this);
    layout()->addWidget(FGridSubForm);
    TGridCore &grid = FGridSubForm->Core();
    // An entry opens in the log's window when there is one; nothing is
    // edited here.
    TLogTable *log = FCore.Log();
    const bool entryWindow = log && log->EditFormExecute();
    TGridFormOptions options{gfoHideAddButton, gfoHideDeleteButton, gfoHideImportButton};
    if (!entryWindow)
        options.Include(gfoHideEditButton);
    grid.Initialize(FCore.History(), options);
    if (FCore.CanUndo())
        FUndoCommand = grid.AddCommand(
            LoadLocalizedString(sHistoryUndo), LoadLocalizedString(sHistoryUndoHint),
            HistoryUndoImage, [this](QObject *) { UndoClick(); }, cpAfterMore, coNeedAnySelected);
    grid.SetReadOnly(true);
    // Once: an open one comes forward.
    if (entryWindow)
        grid.OnEditing = [this, log](QObject *, bool &AHandled) {
            // Set before the selection is checked, so the request counts as handled even when
            // nothing is selected and no window opens.
            AHandled = true;
            const TIDs ids = FGridSubForm->Core().SelectedIDs();
            if (!ids.isEmpty())
                ExecuteEditFormOnce(log->EditFormExecute(), TEditFormParams(log, ids.first()));
        };
}

void THistorySubForm::SetFormShowing(bool AValue)
{
    // A repeated call with the same value ends here, so it can't queue a second fill.
    if (AValue == FCore.FormShowing())
        return;
    // Without a history table no grid is made; the core still records the new state below, and a
    // later showing tries again.
    if (AValue && !FGridSubForm && FCore.History())
        MakeGrid();
    const bool fill = FCore.SetFormShowing(AValue);
    if (!FGridSubForm)
        return;
    FGridSubForm->setVisible(AValue);
    FGridSubForm->SetFormShowing(AValue);
    if (fill)
        PostProc(this, HistoryFillDelay, this, &THistorySubForm::Fill);
}

void THistorySubForm::FillNow()
{
    if (FCore.NeedsFill())
        Fill(this);
}

void THistorySubForm::Fill(QObject *)
{
    // The tab may have been hidden during the delay after SetFormShowing queued this call, so the
    // state is checked again.
    if (!FCore.FormShowing())
        return;
    FCore.Fill();
    if (FGridSubForm)
        FGridSubForm->Core().SelectLastRecord();
}

void THistorySubForm::UndoClick()
{
    try {
        // The window's own reaction (closing it) stands in for the core's
        // advice to close it; the advice stays for a tab without one.
        FCore.OnUndo = OnUndo;
        FCore.Undo(FGridSubForm->Core().SelectedIDs());
    } catch (...) {
        // The error is reported here and doesn't leave the grid's command callback.
        ApplicationHandleException();
    }
}

TIDs HistoryBindedOrders(TTlmTable *ATable)
{
    auto *orders = dynamic_cast<IBindedOrdersTable *>(ATable);
    if (!orders)
        return {};
    TIDs ids = orders->GetCurrentAndBindedOrders();
    // The caller adds the current order itself, as in HistoryBindedOrders(orders) << order, so
    // leaving it in would list it twice.
    ids.removeAll(ATable->Cur());
    return ids;
}
