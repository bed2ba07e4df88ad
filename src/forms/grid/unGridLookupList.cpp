// The drop-down list of a lookup column.
#include "forms/grid/unGridLookupList.h"

#include <QKeyEvent>
#include <QMouseEvent>

TGridLookupList::TGridLookupList(QWidget *AParent)
    : QListWidget(AParent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TGridLookupList::SetItems(const QList<TGridLookupItem> &AItems, int ASelected)
{
    FItems = AItems;
    clear();
    for (const TGridLookupItem &i : AItems)
        addItem(i.Text);
    setCurrentRow(ASelected);
    if (ASelected < 0)
        clearSelection();
}

const TID *TGridLookupList::SelectedID() const
{
    const int row = currentRow();
    return row >= 0 && row < FItems.size() && currentItem() && currentItem()->isSelected()
               ? &FItems[row].ID
               : nullptr;
}

void TGridLookupList::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (QListWidgetItem *item = itemAt(AEvent->position().toPoint()))
        setCurrentItem(item);
    QListWidget::mouseMoveEvent(AEvent);
}

void TGridLookupList::mouseReleaseEvent(QMouseEvent *AEvent)
{
    QListWidget::mouseReleaseEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton && OnClose)
        OnClose(true);
}

void TGridLookupList::keyPressEvent(QKeyEvent *AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnClose)
            OnClose(true);
        return;
    case Qt::Key_Escape:
        if (OnClose)
            OnClose(false);
        return;
    default:
        QListWidget::keyPressEvent(AEvent);
    }
}
