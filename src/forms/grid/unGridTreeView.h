#pragma once
// The grid's widgets over TGridCore: the tree view (uniform rows, row or
// cell focus, expand state kept in the nodes), its header (the button strip
// of filters, the hot section, the marks of a sort by several columns, the
// sort click) and the footer that follows the header's sections and the
// horizontal scrolling.
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridHitTest.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <vector>

class QMenu;
class TGridTreeView;

// Opens the column filter pop-up of a column at a screen point; AOnHiding
// runs when it closes. The pop-up's unit installs it; without one the filter
// buttons open nothing.
using TGridColumnFilterPopup =
    std::function<void(TGridCore &AGrid, TGridColumn *AColumn, QWidget *AOwner,
                       const QPoint &AGlobal, const std::function<void()> &AOnHiding)>;
TGridColumnFilterPopup &GridColumnFilterPopup();

class TGridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit TGridHeaderView(TGridCore *ACore, QWidget *AParent = nullptr);

    // The width of a header's button strip (22 pixels per button).
    static constexpr int ButtonWidth = GridHeaderButtonWidth;
    // Whether the section's field has a user filter, and whether the filter
    // button is shown.
    bool HasResetButton(int ALogicalIndex) const;
    bool HasFilterButton(int ALogicalIndex) const;
    int HotSection() const { return FHotSection; }
    // The sort click on a section: without Ctrl none and descending become
    // ascending, ascending descending; with Ctrl the column leaves the sort.
    void SortClick(int ALogicalIndex, bool ACtrl);
    // The reset button: the user filter of the section's field goes.
    void ResetClick(int ALogicalIndex);
    // The filter button: the column filter pop-up opens below the header at
    // the button's left edge.
    void FilterClick(int ALogicalIndex);
    // The section whose filter pop-up is open, -1 for none.
    int FilterPopupSection() const { return FFilterPopupSection; }
    // The column header menu of a section, made anew for the caller (who
    // frees it): copy the macro, edit or hide the view's field, fill by
    // value and show in the referenced table, as the grid allows them.
    QMenu *CreateColumnHeaderMenu(int ALogicalIndex);

protected:
    // The right button pops the column header menu up at the mouse.
    void contextMenuEvent(QContextMenuEvent *AEvent) override;
    void paintSection(QPainter *APainter, const QRect &ARect, int ALogicalIndex) const override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    QSize sectionSizeFromContents(int ALogicalIndex) const override;
    bool viewportEvent(QEvent *AEvent) override;

private:
    TGridCore *FCore;
    int FHotSection = -1;
    int FPressedSection = -1;
    int FPressedResetSection = -1;
    int FPressedFilterSection = -1;
    int FFilterPopupSection = -1;
    bool FResized = false;
};

class TGridFooter : public QWidget
{
    Q_OBJECT
public:
    TGridFooter(TGridCore *ACore, TGridTreeView *AView, QWidget *AParent = nullptr);
    // The footer texts are read again; the columns whose widths are the
    // grid's take the widths the texts need.
    void Refresh();
    // The column whose footer lies under AX, nullptr for none.
    TGridColumn *ColumnAt(int AX) const;
    // The width the column's footer text needs to show whole, 0 without one.
    int TextWidth(int AColumn) const;
    // The text the footer shows under a column (as last read).
    QString Text(int AColumn) const { return FTexts.value(AColumn); }

protected:
    // A text cut by its column shows whole in the hint.
    bool event(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    // A click shows the column's summary.
    void mousePressEvent(QMouseEvent *AEvent) override;

private:
    // Each shown column with the left edge and width of the part of it its
    // view shows, in the footer, in the fixed band and in the grid, while
    // AProc answers true.
    void ForEachCell(const std::function<bool(int AColumn, int ALeft, int AWidth)> &AProc) const;

    TGridCore *FCore;
    TGridTreeView *FView;
    QList<QString> FTexts;
    QList<int> FTextWidths;
};

// The rows the fixed band shows: the grid view's rows around those it shows
// (a page above and a page below them), in the view's order, each one the
// grid model's row; the cells are the grid model's own. The band lays out
// only these, not every row of the grid again.
class TGridBandModel : public QAbstractItemModel
{
public:
    TGridBandModel(TGridModel *ASource, QObject *AParent);
    // The rows anew (the grid model's cells of column 0); an index held on
    // a row that stays in the band moves with the row.
    void SetRows(const std::vector<QModelIndex> &ARows);
    // Whether the band holds these rows, in this order.
    bool HasRows(const std::vector<QModelIndex> &ARows) const;
    // The grid model's cell of a band cell, and the band's cell of a grid
    // model's cell (invalid when its row is not in the band).
    QModelIndex SourceIndex(const QModelIndex &AIndex) const;
    QModelIndex BandIndex(const QModelIndex &ASource) const;
    TGridModel *Source() const { return FSource; }

    QModelIndex index(int ARow, int AColumn, const QModelIndex &AParent = {}) const override;
    QModelIndex parent(const QModelIndex &AChild) const override;
    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    bool hasChildren(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;

private:
    TGridModel *FSource;
    std::vector<QPersistentModelIndex> FRows;
};

// The band's selection: what the band chooses, the grid's selection model
// chooses (in the grid model's cells); the band shows the grid's choice and
// current cell on its own rows (Mirror).
class TGridBandSelection : public QItemSelectionModel
{
public:
    TGridBandSelection(TGridBandModel *ABand, QItemSelectionModel *AGrid, QObject *AParent);
    using QItemSelectionModel::select;
    void select(const QItemSelection &ASelection, SelectionFlags ACommand) override;
    void setCurrentIndex(const QModelIndex &AIndex, SelectionFlags ACommand) override;
    // The band's own state goes and the grid's is shown again: the grid's
    // selection model clears itself with its model.
    void clear() override;
    void reset() override;
    void clearCurrentIndex() override;
    // The grid's selection and current cell put on the band's rows.
    void Mirror();

private:
    TGridBandModel *FBand;
    QItemSelectionModel *FGrid;
    bool FMirroring = false;
};

// The grid model's cell of a cell the fixed band shows; any other as it is.
QModelIndex GridSourceIndex(const QModelIndex &AIndex);
// The view whose rows a view shows: the grid view for its fixed band, any
// other view itself.
const QTreeView *GridRowsView(const QTreeView *AView);

// The fixed band: the columns of fields marked fixed, at the left edge, in a
// second view beside the grid view. It shows the grid view's rows at the same
// heights (a window of them, TGridBandModel) with the grid's selection and
// current row; its scrolling, keys and clicks move and choose on the grid.
class TGridFixedView : public QTreeView
{
    Q_OBJECT
public:
    TGridFixedView(TGridCore *ACore, TGridTreeView *AMain, QWidget *AParent = nullptr);
    // Shows the band's columns; hidden when the band has none.
    void ApplyColumns();
    // Lays the rows out at the table's row height (TGridRowsMeasured).
    void doItemsLayout() override;
    // The band's rows anew from the grid view's: the rows it shows, and a
    // page above and below them. RequestSync takes them once the events of
    // a change are handled (at the latest when the band paints), after the
    // grid view has laid its rows out.
    void SyncRows();
    void RequestSync();
    // The grid model's cell of a band cell (a grid model's cell as it is).
    QModelIndex SourceIndex(const QModelIndex &AIndex) const;
    TGridTreeView *Main() const { return FMain; }
    // A grid model's cell stands where the band shows its row.
    QRect visualRect(const QModelIndex &AIndex) const override;
    // All the grid's rows, as the grid view chooses them; typed text is
    // looked for as on the grid view.
    void selectAll() override;
    void keyboardSearch(const QString &ASearch) override;

protected:
    // A double click on the band opens the record as on the main view.
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    // Up, down, a page and the ends move as on the grid view.
    QModelIndex moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers) override;
    // The rows between two heights are chosen on the grid view (a range
    // from its anchor row, wherever the grid shows it).
    void setSelection(const QRect &ARect, QItemSelectionModel::SelectionFlags ACommand) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &AIndex,
                                                         const QEvent *AEvent) const override;

private:
    void MirrorSelection();
    void SyncWhenStale();

    TGridCore *FCore;
    TGridTreeView *FMain;
    TGridBandModel *FRows;
    TGridBandSelection *FSelection;
    // Where a range chosen on the band starts (the grid model's cell): the
    // row of the last press or move that began one.
    QPersistentModelIndex FAnchor;
    // The grid's current cell before a key moved it, while the key is handled.
    QPersistentModelIndex FKeyFrom;
    mutable QItemSelectionModel::SelectionFlags FKeyCommand;
    mutable bool FKeyCommanded = false;
    int FShownScroll = 0; // the band's scroll that shows the grid view's top row at its top
    bool FSyncing = false;
    bool FRowsStale = true;
    bool FSyncQueued = false;
};

class TGridTreeView : public QTreeView, public IGridView
{
    Q_OBJECT
public:
    TGridTreeView(TGridCore *ACore, QWidget *AParent = nullptr);
    ~TGridTreeView() override;

    TGridHeaderView *Header() const { return FHeader; }
    TGridFooter *Footer() const { return FFooter; }
    // Lays the rows out at the table's row height (TGridRowsMeasured).
    void doItemsLayout() override;
    void SetFooter(TGridFooter *AFooter) { FFooter = AFooter; }
    TGridFixedView *FixedView() const { return FFixedView; }
    void SetFixedView(TGridFixedView *AView) { FFixedView = AView; }
    // The row height of the table.
    int RowHeight() const;
    // Puts the column set-up (visibility, widths, editing mode) on the view.
    void ApplyColumns();
    // Puts the columns' widths on the view and its fixed band: a column's
    // own, widened where its dates or (unless the width is the user's) its
    // footer's text need more.
    void ApplyColumnWidths();
    // The width a column is shown with at least while the width is the
    // grid's: its caption whole, a phone whole in a phone column.
    int ColumnLeastWidth(int ALogical);

    // IGridView
    QModelIndex TopIndex() override;
    void SetTopIndex(const QModelIndex &AIndex) override;
    void ScrollTo(const QModelIndex &AIndex) override;
    void ApplyExpanded() override;
    void CloseEditor() override;
    void ColumnsChanged() override;
    void CommandsChanged() override;
    void SetResetFilterVisible(bool AVisible) override;
    void SetLoading(bool ALoading) override;
    void FocusGrid() override;
    void ShowEditor() override;
    void SetEditorText(const QString &AText) override;
    // The focus rests in the grid form holding the view (or in the view).
    bool FocusInGrid() const override;
    void InfoChanged() override;

    // Ctrl+C: the focused cell's text goes to the clipboard; a password cell
    // only beeps. False without a focused cell.
    bool CopyFocusedCell();
    // A double click on AView, this view or its fixed band: the grid core
    // opens the cell's link or the record, or, when the grid has no use for
    // it, this view tells its listeners (doubleClicked). False when the click
    // is the view's own (another button, no cell, an editor open).
    bool GridDoubleClick(QTreeView *AView, QMouseEvent *AEvent);

    // For the fixed band. The logical column of the first section shown, -1
    // for none; the row at the top (a cell of that column, or of column 0
    // without one); the view's own cursor move, its choice of the rows of a
    // rectangle of its viewport, and its layout done now when one waits.
    int ShownColumn() const;
    QModelIndex TopRow();
    QModelIndex BandMoveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers)
    {
        return moveCursor(AAction, AModifiers);
    }
    void BandSelect(const QRect &ARect, QItemSelectionModel::SelectionFlags ACommand)
    {
        setSelection(ARect, ACommand);
    }
    void LayOutNow() { executeDelayedItemsLayout(); }

    std::function<void()> OnCommandsChanged;
    std::function<void(bool AVisible)> OnResetFilterVisible;
    std::function<void()> OnInfoChanged;
    // Ctrl+F: the search box takes the focus; false when it is hidden.
    std::function<bool()> OnFindKey;

protected:
    void drawRow(QPainter *APainter, const QStyleOptionViewItem &AOption,
                 const QModelIndex &AIndex) const override;
    bool viewportEvent(QEvent *AEvent) override;
    // Double clicks and keys go to the grid core.
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    // A new font or style measures the columns again.
    void changeEvent(QEvent *AEvent) override;
    // A new width of the rows refits the fitted columns.
    void updateGeometries() override;

private:
    // With the columns fitted to the width: each visible column takes its
    // share of the rows' width in proportion to its own width, and no less
    // than its least width where the width holds them all.
    void FitColumns();
    // The footer read again once the events of a change are handled (rows
    // inserted or removed one by one read it once).
    void ScheduleFooterRefresh();

    TGridCore *FCore;
    TGridHeaderView *FHeader;
    TGridFooter *FFooter = nullptr;
    QWidget *FLoadingLabel = nullptr;
    TGridFixedView *FFixedView = nullptr;
    bool FApplying = false;
    bool FFooterRefreshScheduled = false;
    int FFittedWidth = -1; // the rows' width the columns were last fitted to
};
