#pragma once
// The list a lookup column drops down: a frameless pop-up that does not take
// the activation from the grid. Moving the mouse over it selects the entry
// under it without writing anything; a click or Enter chooses, Escape
// cancels.
#include "forms/grid/unGridCore.h"

#include <QListWidget>

class TGridLookupList : public QListWidget
{
    Q_OBJECT
public:
    explicit TGridLookupList(QWidget *AParent = nullptr);
    // Fills the list with the entries and selects ASelected (-1: none).
    void SetItems(const QList<TGridLookupItem> &AItems, int ASelected);
    // The identifier of the selected entry; nullptr without one.
    const TID *SelectedID() const;

    // A click or Enter (true) or Escape (false).
    std::function<void(bool AChosen)> OnClose;

protected:
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    QList<TGridLookupItem> FItems;
};

class QLineEdit;
class QToolButton;

// The in-place editor of a lookup column: the cell's text with a drop-down
// button; the list drops down when the editor opens, on the button, F4 or
// Alt+Down. Up and Down move through the open list, Enter writes the chosen
// reference, Escape cancels the edit.
class TGridLookupEditor : public QWidget
{
    Q_OBJECT
public:
    TGridLookupEditor(TGridCore *ACore, const QModelIndex &AIndex, QWidget *AParent);
    ~TGridLookupEditor() override;

    void SetText(const QString &AText);
    // Fills the list with the referenced records and shows it below the cell.
    void DropDown();
    TGridLookupList *List() const { return FList; }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;

private:
    // The list closed: with a choice (AChosen) the reference is written, else
    // the edit is cancelled; the editor closes either way.
    void ListClosed(bool AChosen);

    TGridCore *FCore;
    QPersistentModelIndex FIndex;
    QLineEdit *FText = nullptr;
    QToolButton *FButton = nullptr;
    TGridLookupList *FList = nullptr;
    bool FDroppedOnce = false;
};

// The in-place editor of a price cell: its text and a button that opens the
// tariff editor of the cell's field.
class TGridPricesEditor : public QWidget
{
    Q_OBJECT
public:
    TGridPricesEditor(std::function<void()> AOnButton, QWidget *AParent);
    void SetText(const QString &AText);
    QToolButton *Button() const { return FButton; }

private:
    QLineEdit *FText = nullptr;
    QToolButton *FButton = nullptr;
};
