/*
 * Pairs rows of two grids by drag and drop or by an automatic assignment, and removes pairs
 * through a context menu; the pairing itself is kept in FModel. An event filter on both grids
 * turns mouse moves into a drag and a drop into AssignRows, which positions the model's two tables
 * and lets it pair their current records. Changes in a grid and its vertical scrolling end in
 * GridsChanged, which repaints the strip between the lists. The strip asks the form for line
 * positions at each paint, so no geometry is stored.
 */
#include "forms/orders/unClientToItemsAssocsForm.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace
{

const QString kCtaMime = QStringLiteral("application/x-tellomar-assocs-row");

class TCtaPaintBox : public QWidget
{
public:
    TCtaPaintBox(TClientToItemsAssocsForm *AForm, QWidget *AParent)
        : QWidget(AParent), FForm(AForm)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(191, 212, 255), 2));
        for (const QLine &line : FForm->LinePositions()) {
            // A pair is drawn as a level stub of 6 pixels, a slanted part and a level stub of 8
            // pixels. With the strip 137 wide, the slant runs from x = 6 to x = 129.
            const QPoint points[] = {QPoint(0, line.y1()), QPoint(6, line.y1()),
                                     QPoint(width() - 8, line.y2()), QPoint(width(), line.y2())};
            painter.drawPolyline(points, 4);
        }
    }

private:
    TClientToItemsAssocsForm *FForm;
};

} // namespace

TClientToItemsAssocsForm::TClientToItemsAssocsForm(QWidget *AParent) : TBaseForm(AParent)
{
    setFixedSize(633, 593);
    FInfo = new QLabel(QStringLiteral("Чтобы выставить соответствия, перетащите мышью клиентов на "
                                      "нужные позиции или позиции на клиентов."),
                       this);
    FInfo->setWordWrap(true);
    FInfo->setMargin(8);
    FInfo->setAutoFillBackground(true);
    QPalette info = FInfo->palette();
    info.setColor(QPalette::Window, QColor(255, 250, 221));
    info.setColor(QPalette::WindowText, QColor(64, 64, 64));
    FInfo->setPalette(info);
    FInfo->setGeometry(8, 8, width() - 16, 44);

    FLeftGrid = new TGridSubForm(this);
    FRightGrid = new TGridSubForm(this);
    FPaintBox = new TCtaPaintBox(this, this);
    // The fixed window size lets positions be set once. Here bottom is 593 - 48 = 545, so the
    // lists are 485 high; across, 8 + 241 = 249 and 249 + 137 = 386, which makes the strip touch
    // both lists and the lines reach them.
    const int top = 60, bottom = height() - 48;
    FLeftGrid->setGeometry(8, top, 241, bottom - top);
    FPaintBox->setGeometry(249, top, 137, bottom - top);
    FRightGrid->setGeometry(386, top, 241, bottom - top);
    // The signals connected in SetupGrid repaint FPaintBox, so the strip has to exist by now.
    SetupGrid(FLeftGrid, FModel.Left());
    SetupGrid(FRightGrid, FModel.Right());

    FAutoAssoc = new QPushButton(QStringLiteral("Задать автоматически"), this);
    FAutoAssoc->adjustSize();
    FAutoAssoc->setGeometry(8, height() - 40, std::max(FAutoAssoc->width(), 170), 30);
    connect(FAutoAssoc, &QPushButton::clicked, this, [this] { AutoAssign(); });
    FClose = new QPushButton(QStringLiteral("Закрыть"), this);
    FClose->setGeometry(width() - 8 - 110, height() - 40, 110, 30);
    // Closing counts as reject, yet nothing is undone: pairs are made as the user drops rows, and
    // the caller asks Changed instead of the dialog's result.
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    // UnassignActive and CurrentRow need a grid even before one has had the focus.
    FActive = FLeftGrid;
}

TClientToItemsAssocsForm::~TClientToItemsAssocsForm()
{
    // The grids go before the tables they show; their views stop reporting
    // here first.
    for (TGridSubForm *grid : {FLeftGrid, FRightGrid}) {
        grid->TreeList()->removeEventFilter(this);
        grid->TreeList()->viewport()->removeEventFilter(this);
        grid->SetFormShowing(false);
    }
    TGridSubForm *left = FLeftGrid, *right = FRightGrid;
    // With the members cleared before the deletes, an event that still reaches eventFilter matches
    // no grid and goes to the base class.
    FLeftGrid = FRightGrid = nullptr;
    delete left;
    delete right;
}

void TClientToItemsAssocsForm::SetupGrid(TGridSubForm *AGrid, TTlmTable *ATable)
{
    AGrid->Core().Initialize(
        ATable, {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                 gfoHideMoreCommandsButton, gfoHideShowMinorFieldsButton, gfoHideLoadArchivesButton,
                 gfoHideFastFilters, gfoHideHeader, gfoHideFooter, gfoColumnAutoWidth,
                 gfoNoHorzLinesForGroupedSort, gfoNoMultiSelect, gfoHideSearchBox,
                 gfoHideAddCopyButton, gfoHideImportButton});
    QTreeView *view = AGrid->TreeList();
    // Mouse and drop events arrive at the viewport and focus events at the view, so both are
    // watched. Qt runs the filter installed last first, which lets the form take a drop before the
    // view handles it.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    view->viewport()->setAcceptDrops(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, hence the mapping through the
    // viewport and not the view.
    connect(view, &QWidget::customContextMenuRequested, this, [this, AGrid, view](const QPoint &P) {
        Popup(AGrid, view->viewport()->mapToGlobal(P));
    });
    // Scrolling moves the rows without any notice from the model, so the lines need this signal of
    // their own.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { GridsChanged(); });
    QAbstractItemModel *model = &AGrid->Core().Model();
    connect(model, &QAbstractItemModel::modelReset, this, [this] { GridsChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { GridsChanged(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { GridsChanged(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { GridsChanged(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { GridsChanged(); });
}

void TClientToItemsAssocsForm::Fill(const TIDs &AItems, const QList<TAssocsClient> &AClients)
{
    FModel.Fill(AItems, AClients);
}

void TClientToItemsAssocsForm::showEvent(QShowEvent *AEvent)
{
    TBaseForm::showEvent(AEvent);
    FLeftGrid->SetFormShowing(true);
    FRightGrid->SetFormShowing(true);
    GridsChanged();
}

void TClientToItemsAssocsForm::GridsChanged()
{
    FPaintBox->update();
}

// Walks the nodes in display order and moves the table's current record to read each identifier,
// which is why the table is locked. Rows and middles are appended together, so one index means the
// same row in both lists.
TIDs TClientToItemsAssocsForm::ShownRows(TGridSubForm *AGrid, QList<int> *AMiddles)
{
    TIDs rows;
    TGridModel &model = AGrid->Core().Model();
    TTlmTable *table = AGrid->Core().Table();
    QTreeView *view = AGrid->TreeList();
    TTableReadLock lock(table);
    for (TGridNode *node : model.NodesInOrder()) {
        table->SetCurrentRecordIndex(node->RecordIndex);
        rows << table->Cur();
        if (AMiddles) {
            const QRect r = view->visualRect(model.IndexOf(node));
            // The strip is no ancestor of the viewport, so the point goes up to the form, their
            // common parent, and from there down to the strip.
            const QPoint middle = view->viewport()->mapTo(this, r.center());
            AMiddles->append(FPaintBox->mapFrom(this, middle).y());
        }
    }
    return rows;
}

QList<QLine> TClientToItemsAssocsForm::LinePositions()
{
    QList<int> left, right;
    const TIDs leftRows = ShownRows(FLeftGrid, &left);
    const TIDs rightRows = ShownRows(FRightGrid, &right);
    QList<QLine> lines;
    // The model answers with pairs of indexes into the two row lists, and the same indexes pick
    // the middles: the pair 0 and 2 joins the first left row with the third right one.
    for (const auto &[l, r] : FModel.Lines(leftRows, rightRows))
        lines << QLine(0, left.value(l), FPaintBox->width(), right.value(r));
    return lines;
}

// Gives an empty identifier for a point where no row lies, such as below the last one; the callers
// take that as nothing to drag or no target.
TID TClientToItemsAssocsForm::RowAt(TGridSubForm *AGrid, const QPoint &AViewportPos)
{
    const QModelIndex index = AGrid->TreeList()->indexAt(AViewportPos);
    TGridNode *node = AGrid->Core().Model().NodeOf(index);
    if (!index.isValid() || !node)
        return {};
    TTlmTable *table = AGrid->Core().Table();
    TTableReadLock lock(table);
    table->SetCurrentRecordIndex(node->RecordIndex);
    return table->Cur();
}

TID TClientToItemsAssocsForm::CurrentRow(TGridSubForm *AGrid)
{
    TGridNode *node = AGrid->Core().FocusedNode();
    if (!node)
        return {};
    TTlmTable *table = AGrid->Core().Table();
    TTableReadLock lock(table);
    table->SetCurrentRecordIndex(node->RecordIndex);
    return table->Cur();
}

void TClientToItemsAssocsForm::AssignRows(const TID &ALeftRow, const TID &ARightRow)
{
    if (ALeftRow.isEmpty() || ARightRow.isEmpty())
        return;
    // AssignCurrent takes no rows and pairs the records the two tables stand on, so both must be
    // found first. A row that is missing on either side leaves the pairs unchanged.
    if (!FModel.Left()->Locate(ALeftRow) || !FModel.Right()->Locate(ARightRow))
        return;
    FModel.AssignCurrent();
    GridsChanged();
}

void TClientToItemsAssocsForm::UnassignActive()
{
    const TID row = CurrentRow(FActive);
    if (row.isEmpty())
        return;
    // The side decides what is removed: the model has one call for the current left record and
    // another for the current right one, and each needs its table positioned first.
    if (FActive == FLeftGrid) {
        FModel.Left()->Locate(row);
        FModel.UnassignLeftCurrent();
    } else {
        FModel.Right()->Locate(row);
        FModel.UnassignRightCurrent();
    }
    GridsChanged();
}

void TClientToItemsAssocsForm::AutoAssign()
{
    FModel.AutoAssign();
    FLeftGrid->Core().SelectFirstRecord();
    FRightGrid->Core().SelectFirstRecord();
    GridsChanged();
}

void TClientToItemsAssocsForm::Popup(TGridSubForm *AGrid, const QPoint &AGlobal)
{
    // Set before the menu opens, because UnassignActive works on FActive and a right click need
    // not have moved the focus.
    FActive = AGrid;
    QMenu menu(this);
    QAction *unassoc = menu.addAction(QStringLiteral("Удалить соответствие"));
    unassoc->setEnabled(!CurrentRow(AGrid).isEmpty());
    if (menu.exec(AGlobal) == unassoc)
        UnassignActive();
}

// Returning true keeps the event from the view, while a break lets the view handle it as well.
// FActive, FPressPos and FDragSource carry the state from one event to the next.
bool TClientToItemsAssocsForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    TGridSubForm *grid = nullptr;
    for (TGridSubForm *g : {FLeftGrid, FRightGrid})
        if (g && (AWatched == g->TreeList() || AWatched == g->TreeList()->viewport()))
            grid = g;
    if (!grid)
        return TBaseForm::eventFilter(AWatched, AEvent);
    TGridSubForm *other = grid == FLeftGrid ? FRightGrid : FLeftGrid;
    switch (AEvent->type()) {
    case QEvent::FocusIn:
        FActive = grid;
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        FActive = grid;
        if (mouse->button() == Qt::LeftButton)
            FPressPos = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        // A drag starts once the left button is held and the pointer has moved the platform's drag
        // distance. FDragSource stops a second drag from starting inside the first.
        if (!(mouse->buttons() & Qt::LeftButton) || FDragSource ||
            (mouse->position().toPoint() - FPressPos).manhattanLength() <
                QApplication::startDragDistance())
            break;
        // The row is taken where the button went down, since the pointer may already be over a
        // neighbouring row when the distance is reached.
        const TID row = RowAt(grid, FPressPos);
        if (row.isEmpty())
            break;
        auto *data = new QMimeData;
        data->setData(kCtaMime, row.toUtf8());
        auto *drag = new QDrag(grid->TreeList());
        drag->setMimeData(data);
        FDragSource = grid;
        // The call returns only when the drag is over. The enter, move and drop events arrive
        // during it and read FDragSource, which is why it is set before and cleared after.
        drag->exec(Qt::LinkAction);
        FDragSource = nullptr;
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(AEvent);
        // Rows are accepted only from the opposite list; a drag within one list or from elsewhere
        // is refused.
        if (FDragSource == other && drag->mimeData()->hasFormat(kCtaMime)) {
            drag->setDropAction(Qt::LinkAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(AEvent);
        if (FDragSource != other || !drop->mimeData()->hasFormat(kCtaMime))
            return true;
        const TID source = QString::fromUtf8(drop->mimeData()->data(kCtaMime));
        const TID target = RowAt(grid, drop->position().toPoint());
        if (target.isEmpty())
            return true;
        drop->acceptProposedAction();
        // AssignRows expects the left row first, so the order depends on which list received the
        // drop.
        if (grid == FLeftGrid)
            AssignRows(target, source);
        else
            AssignRows(source, target);
        return true;
    }
    default:
        break;
    }
    return TBaseForm::eventFilter(AWatched, AEvent);
}

bool ClientToItemsAssocsFormExecute(const QString &ACaption, const TIDs &AItems,
                                    const QList<TAssocsClient> &AClients)
{
    LogInfo(QStringLiteral("ClientToItemsAssocsForm.Execute"));
    TClientToItemsAssocsForm form(QApplication::activeWindow());
    form.setWindowTitle(ACaption);
    form.Fill(AItems, AClients);
    form.exec();
    return form.Changed();
}
