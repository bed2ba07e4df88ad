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
