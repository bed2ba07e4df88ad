#pragma once
// The history tab of a record window: the action-log entries of the record
// (and, for an order, of the orders bound to it) in a read-only grid, filled a
// moment after the tab shows whenever the log has changed; entries open in
// their log window, and a user with the undo rights undoes selected ones.
//
//   auto *history = new THistorySubForm(tabPanel);
//   history->Initialize(orders, HistoryBindedOrders(orders) << order);
//   history->OnUndo = [window] { window->close(); };
//   history->SetFormShowing(true);
#include "engine/services/unHistoryTable.h"
#include "shell/unTabFormInterfaces.h"

#include <QWidget>

#include <functional>

class TGridSubForm;

class THistorySubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit THistorySubForm(QWidget *AParent = nullptr);
    ~THistorySubForm() override;

    void Initialize(TTlmTable *ATable, const TIDs &ARecords);
    bool FormShowing() const { return FCore.FormShowing(); }
    // ITabForm: showing makes the grid the first time and fills the history
    // 55 ms later when it was never filled or the log changed; hiding hides
    // the grid.
    bool GetFormShowing() override { return FCore.FormShowing(); }
    void SetFormShowing(bool AValue) override;

    THistoryCore &Core() { return FCore; }
    // nullptr before the first showing.
    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    // The index of the undo command in the grid, -1 without one.
    int UndoCommand() const { return FUndoCommand; }
    // Fills at once a fill that is waiting (tests, and a window that must
    // show the history now).
    void FillNow();

    std::function<void()> OnBeforeUndo;
    // After an undo; without it the tab advises closing the window.
    std::function<void()> OnUndo;

private:
    void MakeGrid();
    void Fill(QObject *);
    void UndoClick();

    THistoryCore FCore;
    TGridSubForm *FGridSubForm = nullptr;
    int FUndoCommand = -1;
};

// The orders bound to the current order (not the order itself), whose
// entries an order's history lists as well; none for other tables.
TIDs HistoryBindedOrders(TTlmTable *ATable);
