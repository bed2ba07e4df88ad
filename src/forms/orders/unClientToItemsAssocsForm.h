#pragma once
// The guests-to-places dialog: the places of the order's items on the left,
// the guests on the right; dragging one onto the other pairs them, and
// lines between the lists show the pairs. The guests' assignments are the
// caller's and change in place.
#include "forms/pickers/unGridForm.h"
#include "orders/tables/unClientToItemsAssocsTables.h"

class QLabel;
class QMenu;
class QPushButton;
class TGridSubForm;

class TClientToItemsAssocsForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TClientToItemsAssocsForm(QWidget *AParent = nullptr);
    ~TClientToItemsAssocsForm() override;

    void Fill(const TIDs &AItems, const QList<TAssocsClient> &AClients);
    TClientToItemsAssocsModel &Model() { return FModel; }
    TGridSubForm *LeftGrid() const { return FLeftGrid; }
    TGridSubForm *RightGrid() const { return FRightGrid; }
    QWidget *PaintBox() const { return FPaintBox; }
    QPushButton *AutoAssocButton() const { return FAutoAssoc; }
    bool Changed() const { return FModel.Changed(); }

    // A dropped row: the left row pairs with the guest of the right row.
    void AssignRows(const TID &ALeftRow, const TID &ARightRow);
    // "Удалить соответствие" on the grid last focused.
    void UnassignActive();
    void AutoAssign();
    // The lines between the lists in the paint box's coordinates.
    QList<QLine> LinePositions();

protected:
    void showEvent(QShowEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void SetupGrid(TGridSubForm *AGrid, TTlmTable *ATable);
    // The rows of a grid in the order shown, with each row's middle in the
    // paint box's coordinates.
    TIDs ShownRows(TGridSubForm *AGrid, QList<int> *AMiddles);
    TID RowAt(TGridSubForm *AGrid, const QPoint &AViewportPos);
    TID CurrentRow(TGridSubForm *AGrid);
    void GridsChanged();
    void Popup(TGridSubForm *AGrid, const QPoint &AGlobal);

    TClientToItemsAssocsModel FModel;
    QLabel *FInfo = nullptr;
    TGridSubForm *FLeftGrid = nullptr;
    TGridSubForm *FRightGrid = nullptr;
    QWidget *FPaintBox = nullptr;
    QPushButton *FAutoAssoc = nullptr;
    QPushButton *FClose = nullptr;
    TGridSubForm *FActive = nullptr;
    TGridSubForm *FDragSource = nullptr;
    QPoint FPressPos;
};

// Shows the dialog for the items and the guests; true when a pair was added
// or removed.
bool ClientToItemsAssocsFormExecute(const QString &ACaption, const TIDs &AItems,
                                    const QList<TAssocsClient> &AClients);
