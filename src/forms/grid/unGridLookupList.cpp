// The drop-down list of a lookup column.
#include "forms/grid/unGridLookupList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

// An entry: its text 4 pixels from the left, vertically centred.
class GridLkpItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style draws the entry's background and selection with the text removed, then the text is
    // drawn by hand so that its indent does not depend on the style.
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        QStyleOptionViewItem opt = AOption;
        initStyleOption(&opt, AIndex);
        const QString text = opt.text;
        // The copy in text is taken first; left in opt, the text would be drawn twice.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, APainter, widget);
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        APainter->save();
        APainter->setFont(opt.font);
        APainter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The elision width of 6 less than the entry is the sum of the 4 pixels cut on the left
        // and the 2 on the right.
        APainter->drawText(opt.rect.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           opt.fontMetrics.elidedText(text, Qt::ElideRight, opt.rect.width() - 6));
        APainter->restore();
    }
};

} // namespace

TGridLookupList::TGridLookupList(QWidget *AParent)
    : QListWidget(AParent)
{
    // The view does not own its delegate; the parent given here frees it.
    setItemDelegate(new GridLkpItemDelegate(this));
    // The list is a window of its own that refuses focus, so keys keep going to the editor's text,
    // whose event filter drives the list.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is held and the entry under the
    // pointer would not follow it.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TGridLookupList::SetItems(const QList<TGridLookupItem> &AItems, int ASelected)
{
    // Kept in the order of the rows, so that a row number indexes FItems directly in SelectedID.
    FItems = AItems;
    clear();
    for (const TGridLookupItem &i : AItems)
        addItem(i.Text);
    setCurrentRow(ASelected);
    if (ASelected < 0)
        clearSelection();
}

// The current row alone is not enough, since a row can be current without being selected. The
// pointer leads into FItems and holds only until the next SetItems.
const TID *TGridLookupList::SelectedID() const
{
    const int row = currentRow();
    return row >= 0 && row < FItems.size() && currentItem() && currentItem()->isSelected()
               ? &FItems[row].ID
               : nullptr;
}

void TGridLookupList::mouseMoveEvent(QMouseEvent *AEvent)
{
    // Over empty space the last selection stays.
    if (QListWidgetItem *item = itemAt(AEvent->position().toPoint()))
        setCurrentItem(item);
    QListWidget::mouseMoveEvent(AEvent);
}

void TGridLookupList::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // The base class handles the release first, because OnClose can end the editing this list
    // belongs to.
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

// ---- the lookup column's editor

namespace {

// The cell's text and a button at its right edge.
void GridLkpLayout(QWidget *AEditor, QLineEdit *AText, QToolButton *AButton)
{
    auto *layout = new QHBoxLayout(AEditor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AText->setFrame(false);
    AText->setReadOnly(true);
    layout->addWidget(AText, 1);
    AButton->setFocusPolicy(Qt::NoFocus);
    AButton->setAutoRaise(true);
    layout->addWidget(AButton);
    // Focus given to the editor lands in its text, where the event filter sees the keys; the
    // button takes none, so a click on it does not move the focus away.
    AEditor->setFocusProxy(AText);
    AEditor->setAutoFillBackground(true);
}

constexpr int GridLkpListWidth = 257;
constexpr int GridLkpListHeight = 233;
constexpr int GridLkpItemHeight = 22;

} // namespace

TGridLookupEditor::TGridLookupEditor(TGridCore *ACore, const QModelIndex &AIndex,
                                     QWidget *AParent)
    : QWidget(AParent), FCore(ACore), FIndex(AIndex)
{
    FText = new QLineEdit(this);
    FButton = new QToolButton(this);
    FButton->setArrowType(Qt::DownArrow);
    GridLkpLayout(this, FText, FButton);
    FText->installEventFilter(this);
    connect(FButton, &QToolButton::clicked, this, [this] { DropDown(); });
    // As a child the list is destroyed with the editor, though it shows as a separate window.
    FList = new TGridLookupList(this);
    FList->setUniformItemSizes(true);
    QFont font = FList->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    FList->setFont(font);
    FList->OnClose = [this](bool AChosen) { ListClosed(AChosen); };
}

TGridLookupEditor::~TGridLookupEditor() = default;

void TGridLookupEditor::SetText(const QString &AText)
{
    FText->setText(AText);
}

// Node and column are looked up afresh from the persistent index and the entries are fetched again
// at each opening, so nothing is kept from an earlier one. LookupListItems sets selected, which
// stays -1 when no entry matches.
void TGridLookupEditor::DropDown()
{
    TGridNode *node = FCore->Model().NodeOf(FIndex);
    auto *column = static_cast<TGridColumn *>(FIndex.data(TGridModel::ColumnRole).value<void *>());
    int selected = -1;
    const QList<TGridLookupItem> items = FCore->LookupListItems(node, column, selected);
    FList->SetItems(items, selected);
    for (int i = 0; i < FList->count(); ++i)
        FList->item(i)->setSizeHint(QSize(0, GridLkpItemHeight));
    // The list is as wide as the cell but at least 257: a cell of 120 gets 257, one of 400 gets
    // 400.
    FList->resize(qMax(width(), GridLkpListWidth), GridLkpListHeight);
    // A window is placed in screen coordinates, hence the mapping of the editor's lower left
    // corner.
    FList->move(mapToGlobal(QPoint(0, height())));
    FList->show();
    if (selected >= 0)
        FList->scrollToItem(FList->item(selected));
}

void TGridLookupEditor::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    if (FDroppedOnce)
        return;
    // Set before the timer starts, so showing the editor again does not drop the list a second
    // time.
    FDroppedOnce = true;
    QPointer<TGridLookupEditor> self(this);
    // Dropping down waits for the event loop, since the list takes its place and width from the
    // editor's geometry, which may not be final during the show event. The editor may be hidden or
    // gone by then, hence the checks.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->DropDown();
    });
}

// Returning true keeps a key from the text field; false lets it go on as usual. While the list is
// closed, plain arrows, Enter and Escape are therefore not handled here.
bool TGridLookupEditor::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched != FText || AEvent->type() != QEvent::KeyPress)
        return QWidget::eventFilter(AWatched, AEvent);
    auto *key = static_cast<QKeyEvent *>(AEvent);
    const bool open = FList->isVisible();
    switch (key->key()) {
    case Qt::Key_F4:
        DropDown();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!open && key->modifiers().testFlag(Qt::AltModifier)) {
            DropDown();
            return true;
        }
        if (!open)
            return false;
        // The row stops at both ends instead of wrapping. With no current row (-1), Down gives 0,
        // and Up gives -2, which is bounded to 0.
        FList->setCurrentRow(qBound(0, FList->currentRow() + (key->key() == Qt::Key_Down ? 1 : -1),
                                    FList->count() - 1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (!open)
            return false;
        ListClosed(key->key() != Qt::Key_Escape);
        return true;
    default:
        return false;
    }
}

// Escape and a choice with no entry selected both reach ApplyLookupChoice as a null identifier.
// Closing the editor comes last, because it may destroy this object and nothing here may touch
// members afterwards.
void TGridLookupEditor::ListClosed(bool AChosen)
{
    FList->hide();
    TGridNode *node = FCore->Model().NodeOf(FIndex);
    auto *column = static_cast<TGridColumn *>(FIndex.data(TGridModel::ColumnRole).value<void *>());
    FCore->ApplyLookupChoice(node, column, AChosen ? FList->SelectedID() : nullptr);
    if (IGridView *view = FCore->View())
        view->CloseEditor();
}

// ---- the price cell's editor

TGridPricesEditor::TGridPricesEditor(std::function<void()> AOnButton, QWidget *AParent)
    : QWidget(AParent)
{
    FText = new QLineEdit(this);
    FButton = new QToolButton(this);
    FButton->setText(QStringLiteral("…"));
    GridLkpLayout(this, FText, FButton);
    // The callback is captured by value, so it lives as long as the connection; an empty one makes
    // the button do nothing.
    connect(FButton, &QToolButton::clicked, this, [AOnButton] {
        if (AOnButton)
            AOnButton();
    });
}

void TGridPricesEditor::SetText(const QString &AText)
{
    FText->setText(AText);
}
