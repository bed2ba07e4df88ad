/*
 * Shows the records of a TGridCore in a Qt tree view with its own header, a footer of summary
 * texts and an optional band of fixed columns. The views draw from the core's model and selection,
 * and hand clicks, sorting, filters and keys back to the core. A model reset sets column widths
 * first, then opens the branches, then reads the footer, whose texts can widen the columns again.
 * The fixed band is a second view over a flat model that holds just the rows around the main
 * view's top row; its scrolling and selection are passed to the main view and copied back. Flags
 * such as FApplying, FSyncing and FMirroring keep the program's own changes from being taken for
 * the user's.
 */
#include "forms/grid/unGridTreeView.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuHeapPages.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baColors.h"
#include "controls/paint/baPainterStyles.h"
#include "controls/paint/baStylers.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unGridCellDrawing.h"
#include "forms/grid/unGridDelegates.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>
#include <QtMath>

#include <bit>
#include <optional>
#include <vector>

namespace {

constexpr TLocalizedString sGridViewLoading{u"Loading records...", u"Загрузка записей..."};

// A layout makes the view's list of its rows anew, forty bytes a row (Qt's
// own item), in a block grown as lists grow (to a power of two): its room
// is readied first, or the list of a log of 300,000 records comes in
// thousands of page faults.
void ReadyLayoutRoom(const QTreeView *AView)
{
    // A view with no model has nothing to lay out, so no room is readied.
    const QAbstractItemModel *model = AView->model();
    if (!model)
        return;
    constexpr size_t rowBytes = 40, headerBytes = 16;
    // Only the rows directly under the root index are counted, not those of open branches. For
    // 300,000 rows this gives 300,000 * 40 + 16 = 12,000,016 bytes.
    const size_t written = size_t(qMax(0, model->rowCount(AView->rootIndex()))) * rowBytes +
                           headerBytes;
    // The first size is the block after growth to a power of two, the second the part of it that
    // will be written: 12,000,016 written bytes lie in a block of 16,777,216.
    ReadyHeapFor(std::bit_ceil(written), written);
}

// The width a date column needs to show its date and weekday whole: the text
// starts where the style puts it, after the record's picture in the first
// column, and the weekday follows the widest date.
int GridViewDateColumnWidth(const QWidget *AView, QStyleOptionViewItem AOption, bool APicture)
{
    const QString sample = QStringLiteral("30.10.2000");
    // Only the left edge of the text is read from this rectangle, so its 1000 pixels are just
    // ample room for the style to place the text in.
    AOption.rect = QRect(0, 0, 1000, 32);
    AOption.text = sample;
    AOption.features |= QStyleOptionViewItem::HasDisplay;
    // The style moves the text to the right of a decoration, so the picture has to be announced
    // here or the weekday would be cut by the picture's width.
    if (APicture)
        AOption.features |= QStyleOptionViewItem::HasDecoration;
    const int textLeft =
        AView->style()->subElementRect(QStyle::SE_ItemViewItemText, &AOption, AView).left() +
        GridDelegateTextMargin;
    const QFontMetrics fm(AOption.font);
    int weekday = 0;
    // The widest of the short day names is taken, so the column keeps one width whichever weekdays
    // its rows show.
    for (const QString &name : ShortDayNames())
        weekday = qMax(weekday, fm.horizontalAdvance(name));
    // The weekday keeps a text margin on either side from the next column.
    return GridWeekdayLeft(textLeft, fm.horizontalAdvance(sample)) + weekday +
           2 * GridDelegateTextMargin;
}

// The room between a footer's text and its column's edges.
constexpr int GridFooterTextMargin = 4;

// The room the header gives a caption: 4 pixels either side, and the
// divider drawn at the section's right.
constexpr int GridHeaderTextMargin = 4;

// The width a column's caption needs in its header: the text between the
// section's margins, beside the sort mark when the column sorts (with its
// place when several do); 0 without a header or a caption.
int GridHeaderCaptionWidth(TGridCore *ACore, const TGridColumn *AColumn, const QWidget *AView)
{
    // A widget that is not a tree view has no header here and takes the same way out as a hidden
    // header: a needed width of 0.
    const auto *tree = qobject_cast<const QTreeView *>(AView);
    const QHeaderView *header = tree ? tree->header() : nullptr;
    if (!header || header->isHidden() || AColumn->Header.isEmpty())
        return 0;
    const QList<TGridColumn *> sorted = ACore->Model().SortColumns();
    // These widths, 12 for a lone arrow and 22 for an arrow with its place number, must stay equal
    // to markWidth in paintSection, or a caption given its least width would still be cut when its
    // column sorts.
    const int mark = sorted.contains(AColumn) ? (sorted.size() > 1 ? 22 : 12) : 0;
    // The strip is asked for without buttons, so a filter button that comes and goes with the
    // pointer does not change the column's width. A caption of 60 pixels in the only sorted column
    // needs 60 + 8 + 12 = 80 pixels plus the bare strip.
    return QFontMetrics(header->font()).horizontalAdvance(AColumn->Header) +
           2 * GridHeaderTextMargin + mark + GridHeaderStripWidth(false, false);
}

// The width a phone column needs to show a whole phone of the usual form:
// the text starts where the style puts it, with the delegate's margins.
int GridViewPhoneColumnWidth(const QWidget *AView, QStyleOptionViewItem AOption)
{
    const QString sample = QStringLiteral("+7 999 999-99-99");
    AOption.rect = QRect(0, 0, 1000, 32);
    AOption.text = sample;
    AOption.features |= QStyleOptionViewItem::HasDisplay;
    const QRect text = AView->style()->subElementRect(QStyle::SE_ItemViewItemText, &AOption, AView);
    // What the style takes from a 1000-pixel cell is what it takes from a cell of any width: a
    // text rectangle 994 wide means 6 pixels to add to the text.
    const int margins = 1000 - text.width();
    return QFontMetrics(AOption.font).horizontalAdvance(sample) + margins +
           4 * GridDelegateTextMargin;
}

// The least width a column is shown with while the width is the grid's: its
// caption whole in the header, a phone whole in a phone column.
int GridViewLeastWidth(TGridCore *ACore, int ALogical, const QWidget *AView,
                       const QStyleOptionViewItem &AOption)
{
    const TGridColumn *c = ACore->Model().Columns(ALogical);
    int width = GridHeaderCaptionWidth(ACore, c, AView);
    // The field's class decides, not its name or contents, so a column of phones kept in another
    // kind of field gets only its caption's width.
    if (dynamic_cast<TTlmPhoneField *>(c->Data.Field))
        width = qMax(width, GridViewPhoneColumnWidth(AView, AOption));
    return width;
}

// The width a column is shown with: its own, widened where a date column
// that shows weekdays would cut them, and, unless the width is the user's,
// where the footer's text, the header's caption or a phone would be cut.
int GridViewColumnWidth(TGridCore *ACore, int ALogical, const QWidget *AView,
                        const QStyleOptionViewItem &AOption, const TGridFooter *AFooter)
{
    // Each rule can only widen the column. With an own width of 80, a footer text of 95 and a
    // caption of 110 the column is shown 110 wide; once the user has set 80, the footer and the
    // caption no longer count and it stays 80.
    const TGridColumn *c = ACore->Model().Columns(ALogical);
    int width = c->Width;
    if (AFooter && !c->WidthByUser)
        width = qMax(width, AFooter->TextWidth(ALogical));
    if (!c->WidthByUser)
        width = qMax(width, GridViewLeastWidth(ACore, ALogical, AView, AOption));
    // The date rule comes after the user's width and is not switched off by it: while weekdays are
    // shown, a date column is never narrower than its date and weekday.
    if (!GlobalSettings().SettingsGridDateWeeks || !dynamic_cast<TTlmDateField *>(c->Data.Field))
        return width;
    // The record's picture stands only in the model's column 0, so only a date column in that
    // place needs room for it.
    const bool picture = ALogical == 0 && ACore->Model().OnNodeImage;
    return qMax(width, GridViewDateColumnWidth(AView, AOption, picture));
}

// The button-face colour darkened by 15 per channel.
QColor GridViewDarkFace(const QPalette &APalette)
{
    // Each channel stops at 0, so a very dark face stays a valid colour: 240 becomes 225, and 10
    // becomes 0 rather than -5.
    const QColor face = APalette.color(QPalette::Button);
    return QColor(qMax(0, face.red() - 15), qMax(0, face.green() - 15), qMax(0, face.blue() - 15));
}

// Draws a small image in the middle of the rectangle. Without the global object, with a negative
// index or with an empty image it draws nothing, so callers need not check first.
void GridViewDrawImage16(QPainter &APainter, const QRect &ARect, int AImageIndex)
{
    TGlobal *global = Global();
    if (!global || AImageIndex < 0)
        return;
    TImageList *list = global->iml16();
    const QImage image = list->Image(AImageIndex);
    if (image.isNull())
        return;
    const QSize size(list->Width(), list->Height());
    // The spare room is halved on each side: an image 16 wide in a box 20 wide starts 2 pixels in.
    // The size is the list's, so an image of another size is scaled to it.
    const QPoint at(ARect.x() + (ARect.width() - size.width()) / 2,
                    ARect.y() + (ARect.height() - size.height()) / 2);
    APainter.drawImage(QRect(at, size), image);
}

// The fill and edge colours of the program's orange bar (the reset bar).
void GridViewOrangeBarColors(QColor &AFill, QColor &AEdge)
{
    // These two colours stand when there is no global object or no styler, so the reset button can
    // be painted without them.
    AFill = QColor(0xFF, 0xE9, 0xBB);
    AEdge = QColor(0xE8, 0x8A, 0x00);
    TGlobal *global = Global();
    if (!global || !global->OrangeBarStyler)
        return;
    const TPainterStyle &style = global->OrangeBarStyler->Styles().Adapt();
    AFill = ToQColor(style.FillColor());
    // A style whose edge colour is not valid leaves the edge set above, while the fill is taken
    // from the style in either case.
    const QColor edge = ToQColor(style.EdgeColor());
    if (edge.isValid())
        AEdge = edge;
}

// Turns a header section into its column, or null when the index is outside the model's columns.
// Qt's logicalIndexAt gives -1 beside the sections, so the mouse and menu handlers rely on this
// check.
TGridColumn *GridViewColumn(TGridCore *ACore, int ALogicalIndex)
{
    if (ALogicalIndex < 0 || ALogicalIndex >= ACore->Model().ColumnCount())
        return nullptr;
    return ACore->Model().Columns(ALogicalIndex);
}

} // namespace

// One hook for the whole process, returned by reference so that code elsewhere can assign the
// pop-up. While it is empty, FilterClick does nothing.
TGridColumnFilterPopup &GridColumnFilterPopup()
{
    static TGridColumnFilterPopup popup;
    return popup;
}

// ---- header

TGridHeaderView::TGridHeaderView(TGridCore *ACore, QWidget *AParent)
    : QHeaderView(Qt::Horizontal, AParent), FCore(ACore)
{
    setSectionsClickable(true);
    // paintSection draws the sort mark itself, with a place number that Qt's own indicator does
    // not have, so Qt's indicator stays off.
    setSortIndicatorShown(false);
    setHighlightSections(false);
    setMouseTracking(true);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QHeaderView::sectionResized, this, [this] {
        // Only a resize during a press on a caption counts. Widths set by the program while no
        // button is held must not stop the next click from sorting.
        if (FPressedSection >= 0)
            FResized = true;
    });
}

bool TGridHeaderView::HasResetButton(int ALogicalIndex) const
{
    TGridColumn *c = GridViewColumn(FCore, ALogicalIndex);
    // The button follows the filters themselves: it is there exactly while the core holds a user
    // filter on the column's data field, so nothing has to be switched when a filter comes or
    // goes.
    return c && FCore->GridFilters().Find(TGridCore::ColumnDataField(c), {gfkUser});
}

bool TGridHeaderView::HasFilterButton(int ALogicalIndex) const
{
    TGridColumn *c = GridViewColumn(FCore, ALogicalIndex);
    // The button shows on the section under the pointer and also on the one whose pop-up is open;
    // without the second test it would vanish as soon as the pointer moved into the pop-up. The
    // column must have a field, since its options are read.
    return c && !FCore->Options().Contains(gfoHideHeaderFilters) &&
           !c->Data.Field->Options().Contains(foNoColumnHeaderFilter) &&
           (ALogicalIndex == FHotSection || ALogicalIndex == FFilterPopupSection);
}

QSize TGridHeaderView::sectionSizeFromContents(int ALogicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(ALogicalIndex);
    // At least 24 pixels high, whatever the font, which leaves room for the 16-pixel button
    // images.
    size.setHeight(qMax(size.height(), 24));
    return size;
}

// Paints a section in layers: the background, the sort mark, the caption in the room left, then
// the buttons from the right edge inwards. The button widths must be known before the mark and the
// caption are placed, so that neither runs under a button.
void TGridHeaderView::paintSection(QPainter *APainter, const QRect &ARect, int ALogicalIndex) const
{
    TGridColumn *column = GridViewColumn(FCore, ALogicalIndex);
    if (!column || !ARect.isValid())
        return;
    APainter->save();
    QStyleOptionHeader opt;
    // initStyleOption fills the option with the header's general state; the section's rectangle,
    // number and states are then set by hand, as the base class's own painting is not called.
    initStyleOption(&opt);
    opt.rect = ARect;
    opt.section = ALogicalIndex;
    opt.state |= QStyle::State_Enabled;
    if (ALogicalIndex == FHotSection)
        opt.state |= QStyle::State_MouseOver;
    opt.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, APainter, this);

    const bool reset = HasResetButton(ALogicalIndex);
    const bool filter = HasFilterButton(ALogicalIndex);
    const int strip = GridHeaderStripWidth(reset, filter);
    // The sort mark (with its place when several columns sort).
    const QList<TGridColumn *> sorted = FCore->Model().SortColumns();
    // The place is -1 for a column that does not sort, and otherwise counts from 0 in the order of
    // sorting.
    const int sortPlace = int(sorted.indexOf(column));
    int markWidth = 0;
    if (sortPlace >= 0) {
        markWidth = sorted.size() > 1 ? 22 : 12;
        // The arrow ends 3 pixels left of the button strip. With right = 100 and cy = 12 a
        // descending column gets the points (92,10), (100,10), (96,15), pointing down, and an
        // ascending one (92,15), (100,15), (96,10), pointing up.
        const int right = ARect.right() - strip - 3;
        const int cy = ARect.center().y();
        QPolygon arrow;
        if (column->SortDescending)
            arrow << QPoint(right - 8, cy - 2) << QPoint(right, cy - 2) << QPoint(right - 4, cy + 3);
        else
            arrow << QPoint(right - 8, cy + 3) << QPoint(right, cy + 3) << QPoint(right - 4, cy - 2);
        APainter->setRenderHint(QPainter::Antialiasing, true);
        APainter->setPen(Qt::NoPen);
        APainter->setBrush(palette().color(QPalette::Dark));
        APainter->drawPolygon(arrow);
        APainter->setRenderHint(QPainter::Antialiasing, false);
        if (sorted.size() > 1) {
            QFont f = APainter->font();
            f.setPointSizeF(f.pointSizeF() * 0.8);
            APainter->setFont(f);
            APainter->setPen(palette().color(QPalette::Dark));
            // The number's box covers the 12 pixels from right - 22, so it ends just before the
            // arrow, which starts at right - 8. Places are shown from 1: the second sorting column
            // shows 2.
            APainter->drawText(QRect(right - 22, ARect.top(), 12, ARect.height()),
                               Qt::AlignVCenter | Qt::AlignRight,
                               QString::number(sortPlace + 1));
            // The smaller font was for the place number only; the caption drawn next needs the
            // header's own font back.
            APainter->setFont(font());
        }
    }
    // The caption gives up the strip, the mark and a margin on its right. With a strip of 18, say,
    // and a lone arrow the right edge moves in by 18 + 12 + 4 = 34 pixels.
    opt.rect =
        ARect.adjusted(GridHeaderTextMargin, 0, -strip - markWidth - GridHeaderTextMargin, 0);
    opt.text = column->Header;
    opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.icon = model()->headerData(ALogicalIndex, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
    style()->drawControl(QStyle::CE_HeaderLabel, &opt, APainter, this);

    const QColor dark = GridViewDarkFace(palette());
    // QRect::right() is the last pixel inside the rectangle, so the walk leftwards starts one past
    // it; each button drawn moves x by its width.
    int x = ARect.right() + 1;
    if (reset) {
        x -= ButtonWidth;
        const QRect box(x, ARect.top(), ButtonWidth, ARect.height());
        QColor fill, edge;
        GridViewOrangeBarColors(fill, edge);
        APainter->fillRect(box, fill);
        // Only the edge: the sort mark left its brush on the painter.
        APainter->setPen(edge);
        APainter->setBrush(Qt::NoBrush);
        APainter->drawRect(box.adjusted(0, 0, -1, -1));
        GridViewDrawImage16(*APainter, box, 157);
    } else {
        // Without a reset button the section ends in a plain divider; with one, the button's
        // framed box marks the edge instead.
        APainter->setPen(dark);
        APainter->drawLine(ARect.right() - 2, ARect.top() + 3, ARect.right() - 2,
                           ARect.bottom() - 3);
    }
    // With both buttons, x already stands at the reset button's left edge, so the filter button
    // lands beside it. FilterClick opens the pop-up at the edge this order gives.
    if (filter) {
        x -= ButtonWidth;
        const QRect box(x, ARect.top(), ButtonWidth, ARect.height());
        GridViewDrawImage16(*APainter, box, 174);
        APainter->setPen(dark);
        APainter->drawLine(box.left(), box.top() + 3, box.left(), box.bottom() - 3);
    }
    APainter->restore();
}

void TGridHeaderView::ResetClick(int ALogicalIndex)
{
    TGridColumn *column = GridViewColumn(FCore, ALogicalIndex);
    if (!column)
        return;
    // Post runs before the filter goes, because the removal refills the grid.
    FCore->Post();
    // The collection reports the removal and the grid refills.
    delete FCore->GridFilters().Find(TGridCore::ColumnDataField(column), {gfkUser});
    // The column pointer must not be used after the deletion above, since a refill can replace the
    // columns. If no such filter was left, the deletion did nothing and this is just a repaint.
    viewport()->update();
}

// Opens the column's filter pop-up under its header button and marks the section as in use until
// the pop-up reports that it has closed.
void TGridHeaderView::FilterClick(int ALogicalIndex)
{
    TGridColumn *column = GridViewColumn(FCore, ALogicalIndex);
    const TGridColumnFilterPopup &popup = GridColumnFilterPopup();
    if (!column || !popup)
        return;
    // This is the left edge of the button strip: section position 200, width 150 and a strip of
    // 36, say, give 200 + 150 - 36 = 314. The strip is counted with the filter button even if the
    // pointer has already left the section.
    const int left = sectionViewportPosition(ALogicalIndex) + sectionSize(ALogicalIndex) -
                     GridHeaderStripWidth(HasResetButton(ALogicalIndex), true);
    // Set before the pop-up is called: if the closing callback runs before the call returns, its
    // -1 is the last value written and the section is not left marked.
    FFilterPopupSection = ALogicalIndex;
    // The pop-up can outlive the header, so the callback holds a guarded pointer and does nothing
    // once the header is destroyed.
    QPointer<TGridHeaderView> self(this);
    popup(*FCore, column, this, viewport()->mapToGlobal(QPoint(left, height())), [self] {
        if (!self)
            return;
        self->FFilterPopupSection = -1;
        self->viewport()->update();
    });
    viewport()->update();
}

bool TGridHeaderView::viewportEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        // The column's hint only over its caption and while no pop-up is open.
        const QPoint at = static_cast<QHelpEvent *>(AEvent)->pos();
        const int logical = logicalIndexAt(at);
        // The index is tested first, so the position and size below are asked only for a real
        // section. Over a button the hit test gives another answer than ghhSort, and the caption's
        // hint stays away.
        if (logical < 0 || FFilterPopupSection >= 0 ||
            GridHeaderHitTest(sectionViewportPosition(logical), sectionSize(logical), at.x(),
                              HasResetButton(logical), HasFilterButton(logical)) != ghhSort) {
            QToolTip::hideText();
            AEvent->ignore();
            return true;
        }
    }
    return QHeaderView::viewportEvent(AEvent);
}

// Turns a click into a sort order. Ctrl takes this column out of the sort and keeps the others;
// without Ctrl an unsorted column becomes ascending, an ascending one descending, and a descending
// one ascending again.
void TGridHeaderView::SortClick(int ALogicalIndex, bool ACtrl)
{
    TGridColumn *column = GridViewColumn(FCore, ALogicalIndex);
    if (!column)
        return;
    if (ACtrl) {
        FCore->Model().SetColumnSort(column, gsoNone, true);
        return;
    }
    const TGridSortOrder order =
        column->Sorted() && !column->SortDescending ? gsoDescending : gsoAscending;
    // Shift adds the column to the sort; a plain click sorts by it alone.
    FCore->Model().SetColumnSort(column, order,
                                 QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
}

// Builds the menu for one column, or returns null outside the columns. The menu is a child of the
// header, but the caller should delete it after use, or each right click would leave one more
// behind.
QMenu *TGridHeaderView::CreateColumnHeaderMenu(int ALogicalIndex)
{
    TGridColumn *column = GridViewColumn(FCore, ALogicalIndex);
    if (!column)
        return nullptr;
    // Read once here: the commands keep the visible and enabled states of the moment the menu was
    // built, even if the grid changes while it is open.
    const TGridHeaderMenuState state = FCore->HeaderMenuState(column);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmColumnHeader"));
    TImageList *images = Global() ? Global()->iml16() : nullptr;
    TGridCore *core = FCore;
    // This helper captures by reference and lives only during this call. The handler it connects
    // outlives the call, so it holds its own copy of the command and a guarded pointer to the
    // core.
    auto add = [&](const QString &ACaption, int AImage, const TGridActionState &AState,
                   const QString &AName, std::function<void()> AProc) {
        QAction *a = menu->addAction(ACaption);
        a->setObjectName(AName);
        // An image index of -1 means a command without an icon.
        if (images && AImage >= 0) {
            const QImage image = images->Image(AImage);
            if (!image.isNull())
                a->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        a->setVisible(AState.Visible);
        a->setEnabled(AState.Enabled);
        // The column may go with a refill while the menu is open.
        QPointer<QObject> alive(core);
        QObject::connect(a, &QAction::triggered, menu, [alive, AProc = std::move(AProc)] {
            if (alive)
                AProc();
        });
    };
    TTlmField *field = column->Data.Field;
    // The column is found again by its field when the command runs.
    auto columnNow = [core, field]() { return core->FieldToColumn(field); };
    add(QStringLiteral("Копировать макрос"), 141, state.CopyFieldMacro,
        QStringLiteral("miCopyFieldMacro"), [core, columnNow] { core->CopyFieldMacro(columnNow()); });
    menu->addSeparator();
    add(QStringLiteral("Изменить поле..."), -1, state.EditTunedField,
        QStringLiteral("miEditTunedField"), [core, columnNow] { core->EditTunedField(columnNow()); });
    menu->addSeparator();
    add(QStringLiteral("Скрыть поле"), -1, state.HideTunedField,
        QStringLiteral("miHideTunedField"), [core, columnNow] { core->HideTunedField(columnNow()); });
    menu->addSeparator();
    add(QStringLiteral("Заполнить столбец значением..."), -1, state.FillByValue,
        QStringLiteral("miFillByValue"), [core, columnNow] { core->FillByValue(columnNow()); });
    add(QStringLiteral("Показать в таблице"), 35, state.ShowInTable,
        QStringLiteral("miShowInTable"), [core, columnNow] { core->ShowInTable(columnNow()); });
    return menu;
}

void TGridHeaderView::contextMenuEvent(QContextMenuEvent *AEvent)
{
    const int logical = logicalIndexAt(AEvent->pos());
    TGridColumn *column = GridViewColumn(FCore, logical);
    // Beside the columns the base class gets the event.
    if (!column) {
        QHeaderView::contextMenuEvent(AEvent);
        return;
    }
    LogInfo(QStringLiteral("GridSubForm.ColumnHeaderPopup ") + column->Data.Field->FieldName());
    QMenu *menu = CreateColumnHeaderMenu(logical);
    // The deletion waits for the event loop: Qt may hide a menu before it triggers the chosen
    // action, and deleting it at once would lose the command.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(AEvent->globalPos());
    AEvent->accept();
}

// Records what was pressed: the caption, the reset button or the filter button of one section, at
// most one of the three. Nothing is carried out until the button is released over the same
// section.
void TGridHeaderView::mousePressEvent(QMouseEvent *AEvent)
{
    FPressedSection = -1;
    FPressedResetSection = -1;
    FPressedFilterSection = -1;
    FResized = false;
    if (AEvent->button() == Qt::LeftButton) {
        const int logical = logicalIndexAt(AEvent->position().toPoint());
        if (logical >= 0) {
            switch (GridHeaderHitTest(sectionViewportPosition(logical), sectionSize(logical),
                                      AEvent->position().toPoint().x(), HasResetButton(logical),
                                      HasFilterButton(logical))) {
            case ghhSort:
                FPressedSection = logical;
                break;
            case ghhResetButton:
                FPressedResetSection = logical;
                break;
            case ghhFilterButton:
                FPressedFilterSection = logical;
                break;
            default:
                break;
            }
        }
    }
    // The base class still gets every press, since it starts the dragging of a section's edge.
    QHeaderView::mousePressEvent(AEvent);
}

// Carries out what the press recorded, if the left button is released over the same section. For
// the two buttons the section alone is compared, so a release elsewhere in that section still
// counts.
void TGridHeaderView::mouseReleaseEvent(QMouseEvent *AEvent)
{
    const int pressed = FPressedSection;
    const int pressedReset = FPressedResetSection;
    const int pressedFilter = FPressedFilterSection;
    // The marks are copied and cleared before anything runs: the actions below can open a pop-up
    // or refill the grid, and a section resized by that must not look like the user's drag.
    FPressedSection = -1;
    FPressedResetSection = -1;
    FPressedFilterSection = -1;
    QHeaderView::mouseReleaseEvent(AEvent);
    if (pressedFilter >= 0 && AEvent->button() == Qt::LeftButton &&
        logicalIndexAt(AEvent->position().toPoint()) == pressedFilter) {
        // Posted before the pop-up opens, since choosing a filter changes which rows are shown.
        FCore->Post();
        FilterClick(pressedFilter);
        return;
    }
    if (pressedReset >= 0 && AEvent->button() == Qt::LeftButton &&
        logicalIndexAt(AEvent->position().toPoint()) == pressedReset) {
        ResetClick(pressedReset);
        return;
    }
    // A press that resized a section sorts nothing.
    if (pressed >= 0 && !FResized && AEvent->button() == Qt::LeftButton &&
        logicalIndexAt(AEvent->position().toPoint()) == pressed) {
        // Posted before the sort for the same reason as before a filter: the rows are about to
        // change their places.
        FCore->Post();
        SortClick(pressed, AEvent->modifiers().testFlag(Qt::ControlModifier));
        viewport()->update();
    }
}

// Keeps track of the section under the pointer, -1 beside them all. HasFilterButton reads it, so a
// change needs a repaint to move the button; moves within one section repaint nothing here.
void TGridHeaderView::mouseMoveEvent(QMouseEvent *AEvent)
{
    const int hot = logicalIndexAt(AEvent->position().toPoint());
    if (hot != FHotSection) {
        FHotSection = hot;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(AEvent);
}

void TGridHeaderView::leaveEvent(QEvent *AEvent)
{
    // Without this the filter button would stay on the last section after the pointer has left the
    // header.
    if (FHotSection >= 0) {
        FHotSection = -1;
        viewport()->update();
    }
    QHeaderView::leaveEvent(AEvent);
}

// ---- footer

TGridFooter::TGridFooter(TGridCore *ACore, TGridTreeView *AView, QWidget *AParent)
    : QWidget(AParent), FCore(ACore), FView(AView)
{
    // Five pixels above and below the text: a font 15 pixels high makes a footer of 25.
    setFixedHeight(QFontMetrics(font()).height() + 10);
    // The footer has no columns of its own and places its texts by the header's sections, so a
    // section's change of size or place needs a repaint.
    QHeaderView *header = AView->header();
    connect(header, &QHeaderView::sectionResized, this, [this] { update(); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { update(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { update(); });
}

// Reads the footer text of each column anew, measures it, and has the view fit its columns when
// the widths needed have changed.
void TGridFooter::Refresh()
{
    const QList<int> widths = FTextWidths;
    FTexts.clear();
    FTextWidths.clear();
    // The exact advance rounded up: a text a fraction of a pixel wider than
    // its room is cut.
    const QFontMetricsF fm(font());
    // The shown records' rows, walked once for all the columns (a footer
    // of five sums over 150,000 orders walked the nodes five times).
    std::optional<TGridFooterRows> rows;
    for (int i = 0; i < FCore->Model().ColumnCount(); ++i) {
        TGridColumn *c = FCore->Model().Columns(i);
        QString text;
        if (c->Visible && c->Data.SummaryItem) {
            // The rows are walked only when the first summary that needs them turns up, and then
            // kept for the columns after it. A summary of kind gskNone does not start the walk by
            // itself.
            if (!rows && c->Data.SummaryItem->Kind != gskNone)
                rows = FCore->FooterRows();
            text = rows ? FCore->FooterText(c, *rows) : FCore->FooterText(c);
        }
        // Hidden columns and those without a summary get an empty text, so that the position in
        // both lists stays equal to the column's number; TextWidth and paintEvent depend on it.
        FTexts.append(text);
        // An advance of 61.2 becomes 62 + 2 * 4 = 70 pixels, and an empty text asks for no room at
        // all.
        FTextWidths.append(text.isEmpty() ? 0
                                          : qCeil(fm.horizontalAdvance(text)) +
                                                2 * GridFooterTextMargin);
    }
    // The columns widen (or narrow back) to the texts.
    if (FTextWidths != widths)
        FView->ApplyColumnWidths();
    update();
}

int TGridFooter::TextWidth(int AColumn) const
{
    // value() gives 0 for a column the lists do not reach, as before the first Refresh, so the
    // footer then widens nothing.
    return FTextWidths.value(AColumn);
}

bool TGridFooter::event(QEvent *AEvent)
{
    if (AEvent->type() != QEvent::ToolTip)
        return QWidget::event(AEvent);
    // A text cut by a narrow column shows whole in the hint.
    auto *help = static_cast<QHelpEvent *>(AEvent);
    QString text;
    ForEachCell([&](int AColumn, int ALeft, int AWidth) {
        // Returning true goes on to the next cell and false ends the walk, so only the cell under
        // the pointer is judged.
        if (help->pos().x() < ALeft || help->pos().x() >= ALeft + AWidth)
            return true;
        // TextWidth includes both margins, so it compares directly with the cell's width: a text
        // needing 70 shows its hint in a cell of 69 but not in one of 70.
        if (TextWidth(AColumn) > AWidth)
            text = FTexts.value(AColumn);
        return false;
    });
    if (text.isEmpty()) {
        QToolTip::hideText();
        AEvent->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

// Calls AProc with column, left edge and width for each column part on show, in the footer's own
// coordinates, until AProc returns false. Painting, hints and clicks all go through here, so they
// agree on where a cell is.
void TGridFooter::ForEachCell(const std::function<bool(int, int, int)> &AProc) const
{
    // Each column under the part of its section the view shows, in the fixed
    // band or in the grid: a column scrolled partly out of the view has its
    // text in the part left in it, not under the scroll bar or the band.
    const QList<QTreeView *> views = {FView->FixedView(), FView};
    for (QTreeView *view : views) {
        if (!view || view->isHidden())
            continue;
        QHeaderView *header = view->header();
        // Both widgets are measured from their common window, which gives the view's left edge as
        // seen from the footer. The footer must be in the same window as the views.
        const int offset = view->viewport()->mapTo(window(), QPoint()).x() -
                           mapTo(window(), QPoint()).x();
        const int shownRight = offset + view->viewport()->width();
        for (int i = 0; i < FCore->Model().ColumnCount(); ++i) {
            // The two views have the same columns and each hides the other's, so a column comes up
            // in one of them at most.
            if (header->isSectionHidden(i))
                continue;
            const int left = offset + header->sectionViewportPosition(i);
            // With offset 100 and a viewport 400 wide, a section 80 wide at position -30 has left
            // = 70. It is clipped to shownLeft = 100, and its width is min(150, 500) - 100 = 50.
            const int shownLeft = std::max(left, offset);
            const int shownWidth = std::min(left + header->sectionSize(i), shownRight) - shownLeft;
            // A column scrolled right out of view gives a width of 0 or less and is skipped. A
            // false from AProc ends the walk over both views, not just this one.
            if (shownWidth > 0 && !AProc(i, shownLeft, shownWidth))
                return;
        }
    }
}

// Returns null where no column is shown, such as right of the last one; the walk stops at the
// first hit.
TGridColumn *TGridFooter::ColumnAt(int AX) const
{
    TGridColumn *result = nullptr;
    ForEachCell([&](int AColumn, int ALeft, int AWidth) {
        if (AX >= ALeft && AX < ALeft + AWidth)
            result = FCore->Model().Columns(AColumn);
        return !result;
    });
    return result;
}

void TGridFooter::mousePressEvent(QMouseEvent *AEvent)
{
    QWidget::mousePressEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton)
        if (TGridColumn *column = ColumnAt(AEvent->position().toPoint().x()))
            FCore->FooterClick(column);
}

void TGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(GridViewDarkFace(palette()));
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::ButtonText));
    ForEachCell([&](int AColumn, int ALeft, int AWidth) {
        // A column added since the last Refresh has no text yet, and this test keeps the list from
        // being read past its end.
        if (AColumn >= FTexts.size() || FTexts[AColumn].isEmpty())
            return true;
        TGridColumn *c = FCore->Model().Columns(AColumn);
        const QRect r(ALeft + GridFooterTextMargin, 1, AWidth - 2 * GridFooterTextMargin,
                      height() - 2);
        int align = Qt::AlignVCenter;
        // With no summary the value is -1, which matches neither alignment and falls to the left.
        const int a = c->Data.SummaryItem ? c->Data.SummaryItem->Alignment : -1;
        align |= a == taRightJustify ? Qt::AlignRight
                 : a == taCenter     ? Qt::AlignHCenter
                                     : Qt::AlignLeft;
        p.drawText(r, align, p.fontMetrics().elidedText(FTexts[AColumn], Qt::ElideRight, r.width()));
        return true;
    });
}

// ---- fixed band

TGridBandModel::TGridBandModel(TGridModel *ASource, QObject *AParent)
    : QAbstractItemModel(AParent), FSource(ASource)
{
    // The columns are the grid model's.
    connect(ASource, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex &AParent, int AFirst, int ALast) {
                // The band is flat, so only changes of the top-level columns are passed on. Each
                // begin must be matched by its end, which is why the paired handlers test the same
                // condition.
                if (!AParent.isValid())
                    beginInsertColumns({}, AFirst, ALast);
            });
    connect(ASource, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex &AParent) {
        if (!AParent.isValid())
            endInsertColumns();
    });
    connect(ASource, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex &AParent, int AFirst, int ALast) {
                if (!AParent.isValid())
                    beginRemoveColumns({}, AFirst, ALast);
            });
    connect(ASource, &QAbstractItemModel::columnsRemoved, this, [this](const QModelIndex &AParent) {
        if (!AParent.isValid())
            endRemoveColumns();
    });
    connect(ASource, &QAbstractItemModel::columnsAboutToBeMoved, this,
            [this](const QModelIndex &AFrom, int AFirst, int ALast, const QModelIndex &ATo,
                   int AColumn) {
                // A move is passed on only if both its ends are at the top level; the matching end
                // handler tests the same.
                if (!AFrom.isValid() && !ATo.isValid())
                    beginMoveColumns({}, AFirst, ALast, {}, AColumn);
            });
    connect(ASource, &QAbstractItemModel::columnsMoved, this,
            [this](const QModelIndex &AFrom, int, int, const QModelIndex &ATo) {
                if (!AFrom.isValid() && !ATo.isValid())
                    endMoveColumns();
            });
    connect(ASource, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    // A refill of the grid model empties the band until its rows are taken
    // again.
    connect(ASource, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The reset is announced before the rows are dropped, as Qt requires. Until SyncRows fills
        // it again, the band reports no rows.
        beginResetModel();
        FRows.clear();
    });
    connect(ASource, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(ASource, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &ATopLeft, const QModelIndex &ABottomRight,
                   const QList<int> &ARoles) {
                // The changed range is in the grid model's rows, which may lie anywhere in the
                // band. If rows 2 to 4 of one parent changed and the band holds row 2, a child of
                // it and row 3, then first = 0 and last = 2; the child between is merely redrawn.
                int first = -1;
                int last = -1;
                const QModelIndex parent = ATopLeft.parent();
                for (int i = 0; i < int(FRows.size()); ++i) {
                    const QPersistentModelIndex &row = FRows[size_t(i)];
                    if (row.isValid() && row.row() >= ATopLeft.row() &&
                        row.row() <= ABottomRight.row() && row.parent() == parent) {
                        if (first < 0)
                            first = i;
                        last = i;
                    }
                }
                if (first >= 0)
                    Q_EMIT dataChanged(index(first, ATopLeft.column()),
                                       index(last, ABottomRight.column()), ARoles);
            });
}

// Replaces the band's rows as a change of layout rather than a reset, so that indexes held by the
// view and the selection move to the new places of their records.
void TGridBandModel::SetRows(const std::vector<QModelIndex> &ARows)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList held = persistentIndexList();
    // The held indexes are turned into grid indexes while FRows still has the old rows; after the
    // assignment the old row numbers would point at other records.
    QModelIndexList sources;
    for (const QModelIndex &i : held)
        sources.append(SourceIndex(i));
    FRows.assign(ARows.begin(), ARows.end());
    QModelIndexList moved;
    // A record no longer in the band gives an invalid index here, which drops the persistent index
    // that pointed at it.
    for (const QModelIndex &i : std::as_const(sources))
        moved.append(BandIndex(i));
    changePersistentIndexList(held, moved);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The order counts as well as the set of rows. A row removed from the grid leaves an invalid
// persistent index in FRows, which equals no valid row, so the band is then filled again.
bool TGridBandModel::HasRows(const std::vector<QModelIndex> &ARows) const
{
    if (ARows.size() != FRows.size())
        return false;
    for (size_t i = 0; i < ARows.size(); ++i)
        if (FRows[i] != ARows[i])
            return false;
    return true;
}

QModelIndex TGridBandModel::SourceIndex(const QModelIndex &AIndex) const
{
    // Indexes of other models and rows beyond the list give an invalid index, so callers can pass
    // on what a view gives them.
    if (!AIndex.isValid() || AIndex.model() != this || AIndex.row() >= int(FRows.size()))
        return {};
    const QModelIndex row = FRows[size_t(AIndex.row())];
    // FRows keeps one persistent index a row, in column 0, and the asked column is reached from
    // there. A record that has left the grid gives an invalid index.
    return row.isValid() ? row.siblingAtColumn(AIndex.column()) : QModelIndex();
}

// The way back from a grid index, by a linear search. That is cheap because SyncRows keeps only
// about three pages of rows here; a record outside them gives an invalid index.
QModelIndex TGridBandModel::BandIndex(const QModelIndex &ASource) const
{
    if (!ASource.isValid() || ASource.model() != FSource)
        return {};
    const QModelIndex row = ASource.siblingAtColumn(0);
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i] == row)
            return index(int(i), ASource.column());
    return {};
}

QModelIndex TGridBandModel::index(int ARow, int AColumn, const QModelIndex &AParent) const
{
    // No item has children here, so any valid parent is refused, even where the record has
    // children in the grid.
    if (AParent.isValid() || ARow < 0 || ARow >= int(FRows.size()) || AColumn < 0 ||
        AColumn >= columnCount())
        return {};
    return createIndex(ARow, AColumn);
}

QModelIndex TGridBandModel::parent(const QModelIndex &) const
{
    return {};
}

int TGridBandModel::rowCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : int(FRows.size());
}

int TGridBandModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : FSource->columnCount();
}

bool TGridBandModel::hasChildren(const QModelIndex &AParent) const
{
    return !AParent.isValid() && !FRows.empty();
}

QVariant TGridBandModel::data(const QModelIndex &AIndex, int ARole) const
{
    const QModelIndex source = SourceIndex(AIndex);
    return source.isValid() ? FSource->data(source, ARole) : QVariant();
}

Qt::ItemFlags TGridBandModel::flags(const QModelIndex &AIndex) const
{
    const QModelIndex source = SourceIndex(AIndex);
    if (!source.isValid())
        return Qt::NoItemFlags;
    // The record may have children in the grid; the flag tells the view not to look for them in
    // this flat model.
    return FSource->flags(source) | Qt::ItemNeverHasChildren;
}

QVariant TGridBandModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    return FSource->headerData(ASection, AOrientation, ARole);
}

// The selection of the band's view is a copy. Choices made in the band are sent to the grid's
// selection model, and its signals bring them back through Mirror, so the grid's model alone
// decides what is selected.
TGridBandSelection::TGridBandSelection(TGridBandModel *ABand, QItemSelectionModel *AGrid,
                                       QObject *AParent)
    : QItemSelectionModel(ABand, AParent), FBand(ABand), FGrid(AGrid)
{
}

void TGridBandSelection::select(const QItemSelection &ASelection, SelectionFlags ACommand)
{
    // While Mirror runs, calls that come here are for the copy itself; sent on to the grid they
    // would go round in a circle.
    if (FMirroring) {
        QItemSelectionModel::select(ASelection, ACommand);
        return;
    }
    QItemSelection chosen;
    for (const QItemSelectionRange &range : ASelection) {
        if (!range.isValid())
            continue;
        // Translated row by row, because neighbouring rows of the band can have different parents
        // in the grid, and a selection range must lie under one parent.
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QModelIndex left = FBand->SourceIndex(FBand->index(row, range.left()));
            if (left.isValid())
                chosen.append(QItemSelectionRange(left, left.siblingAtColumn(range.right())));
        }
    }
    // Passed on even when nothing was chosen, since a command such as Clear works with an empty
    // selection.
    FGrid->select(chosen, ACommand);
}

void TGridBandSelection::setCurrentIndex(const QModelIndex &AIndex, SelectionFlags ACommand)
{
    if (FMirroring)
        QItemSelectionModel::setCurrentIndex(AIndex, ACommand);
    else
        FGrid->setCurrentIndex(FBand->SourceIndex(AIndex), ACommand);
}

// After the base call Mirror sets the copy by the grid again, as reset and clearCurrentIndex also
// do, so the band does not stay out of step with the grid's selection.
void TGridBandSelection::clear()
{
    QItemSelectionModel::clear();
    Mirror();
}

void TGridBandSelection::reset()
{
    QItemSelectionModel::reset();
    Mirror();
}

void TGridBandSelection::clearCurrentIndex()
{
    QItemSelectionModel::clearCurrentIndex();
    Mirror();
}

// Copies the grid's selection and current index onto the band's rows. It needs FRows up to date,
// so SyncRows calls it last.
void TGridBandSelection::Mirror()
{
    if (FMirroring)
        return;
    FMirroring = true;
    QItemSelection shown;
    const int columns = FBand->columnCount();
    for (int row = 0; row < FBand->rowCount() && columns > 0; ++row) {
        const QModelIndex source = FBand->SourceIndex(FBand->index(row, 0));
        if (!source.isValid())
            continue;
        // A wholly selected row becomes one range; otherwise the cells are tried one by one, which
        // is needed where the grid selects cells.
        if (FGrid->isRowSelected(source.row(), source.parent())) {
            shown.append(QItemSelectionRange(FBand->index(row, 0), FBand->index(row, columns - 1)));
            continue;
        }
        for (int c = 0; c < columns; ++c)
            if (FGrid->isSelected(source.siblingAtColumn(c)))
                shown.append(QItemSelectionRange(FBand->index(row, c)));
    }
    // The base class's methods are named outright, here and below, so the copy is written directly
    // and not sent to the grid.
    QItemSelectionModel::select(shown, ClearAndSelect);
    const QModelIndex current = FBand->BandIndex(FGrid->currentIndex());
    // NoUpdate leaves the selection just copied as it is and moves only the current index.
    if (current != currentIndex())
        QItemSelectionModel::setCurrentIndex(current, NoUpdate);
    FMirroring = false;
}

// Lets code shared by both views work with the grid model's indexes only: a band index is
// translated, any other is returned as given.
QModelIndex GridSourceIndex(const QModelIndex &AIndex)
{
    if (const auto *band = dynamic_cast<const TGridBandModel *>(AIndex.model()))
        return band->SourceIndex(AIndex);
    return AIndex;
}

// Gives the view that holds all the rows: for the band the main view, since the band itself holds
// only the rows near the top one.
const QTreeView *GridRowsView(const QTreeView *AView)
{
    if (const auto *band = qobject_cast<const TGridFixedView *>(AView))
        return band->Main();
    return AView;
}

// Builds the band over the main view's model, selection, delegate and scroll mode, and ties it to
// the main view's scrolling and changes. The main view must already have its delegate and modes,
// as they are read here once.
TGridFixedView::TGridFixedView(TGridCore *ACore, TGridTreeView *AMain, QWidget *AParent)
    : QTreeView(AParent), FCore(ACore), FMain(AMain)
{
    FRows = new TGridBandModel(&ACore->Model(), this);
    FSelection = new TGridBandSelection(FRows, &ACore->SelectionModel(), this);
    setHeader(new TGridHeaderView(ACore, this));
    setModel(FRows);
    // This has to follow setModel, which gives the view a plain selection model of its own.
    setSelectionModel(FSelection);
    setItemDelegate(AMain->itemDelegate());
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setSelectionMode(AMain->selectionMode());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(AMain->verticalScrollMode());
    // The band's vertical scroll bar is never shown, but its range and value are still used to
    // place the rows.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The band shows the grid view's rows: taken again when the grid view
    // scrolls, opens or closes a branch or lays its rows out (its geometry);
    // the band's own scrolling (the wheel, a drag past an edge) scrolls the
    // grid view.
    connect(AMain->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { SyncRows(); });
    connect(AMain, &QTreeView::expanded, this, [this] { RequestSync(); });
    connect(AMain, &QTreeView::collapsed, this, [this] { RequestSync(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int AValue) {
        // Only a move the user makes in the band goes further. If the band was left at 12 and the
        // wheel takes it to 15, the main view moves on by 3, and SyncRows then sets the band anew
        // from there.
        if (FSyncing || AValue == FShownScroll)
            return;
        QScrollBar *bar = FMain->verticalScrollBar();
        bar->setValue(bar->value() + AValue - FShownScroll);
        SyncRows();
    });
    // A change of the grid's rows is shown once the grid view has laid them
    // out (at the latest when the band paints).
    TGridModel *model = &ACore->Model();
    const auto stale = [this] { RequestSync(); };
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, stale);
    connect(model, &QAbstractItemModel::rowsMoved, this, stale);
    connect(model, &QAbstractItemModel::modelReset, this, stale);
    connect(model, &QAbstractItemModel::layoutChanged, this, stale);
    QItemSelectionModel *grid = &ACore->SelectionModel();
    connect(grid, &QItemSelectionModel::selectionChanged, this, [this] { MirrorSelection(); });
    connect(grid, &QItemSelectionModel::currentChanged, this, [this] { MirrorSelection(); });
    // The band keeps the main view's height for rows: where the main view
    // shows its horizontal scroll bar the band leaves the same room (an empty
    // bar), or the two would scroll to different last rows.
    connect(AMain->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int AMinimum, int AMaximum) {
                setHorizontalScrollBarPolicy(AMaximum > AMinimum ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
            });
    connect(&ACore->Model(), &QAbstractItemModel::modelReset, this, [this] { ApplyColumns(); });
    // Hidden until ApplyColumns finds a visible column for the band.
    setVisible(false);
}

QModelIndex TGridFixedView::SourceIndex(const QModelIndex &AIndex) const
{
    return AIndex.model() == FRows ? FRows->SourceIndex(AIndex) : AIndex;
}

QRect TGridFixedView::visualRect(const QModelIndex &AIndex) const
{
    // Accepts the grid's indexes as well as the band's own, so a delegate or an editor can ask for
    // a cell by either. A record outside the band's rows gives an empty rectangle.
    return QTreeView::visualRect(AIndex.model() == FRows->Source() ? FRows->BandIndex(AIndex)
                                                                    : AIndex);
}

void TGridFixedView::MirrorSelection()
{
    // Showing the grid's current row scrolls nothing: the grid view scrolls.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    FSelection->Mirror();
    setAutoScroll(scrolls);
}

// Marks the rows as out of date and queues one update, however many signals arrive before it runs.
// A hidden band only keeps the mark; showEvent asks again.
void TGridFixedView::RequestSync()
{
    FRowsStale = true;
    if (!isVisible() || FSyncQueued)
        return;
    FSyncQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that a change arriving during the update can queue
            // another one.
            FSyncQueued = false;
            SyncWhenStale();
        },
        Qt::QueuedConnection);
}

void TGridFixedView::SyncWhenStale()
{
    if (!FRowsStale || !isVisible())
        return;
    // The grid's rows changed: the grid view lays them out first.
    FMain->LayOutNow();
    // If the main view's layout has just run, its doItemsLayout has already called SyncRows and
    // cleared the mark; a second pass is then needless.
    if (FRowsStale)
        SyncRows();
}

// Fills the band with the rows around the main view's top row, in their order on the screen, and
// scrolls it so that both views show the same row at the top.
void TGridFixedView::SyncRows()
{
    // The layout and scrolling below set off signals that lead back here; the flag ends such a
    // nested call at once.
    if (FSyncing)
        return;
    if (!isVisible()) {
        FRowsStale = true;
        return;
    }
    FSyncing = true;
    FRowsStale = false;
    std::vector<QModelIndex> rows;
    int scroll = 0;
    const QModelIndex top = FMain->TopRow();
    if (top.isValid()) {
        const QRect topRect = FMain->visualRect(top);
        const int rowHeight = topRect.height() > 0 ? topRect.height() : FMain->RowHeight();
        // The rows that fit, plus one for a part row: a viewport of 320 with rows of 32 gives 11.
        // The division is kept from 0 when a row has no height.
        const int page = viewport()->height() / std::max(rowHeight, 1) + 1;
        std::vector<QModelIndex> above;
        // Up to a page of rows above the top one is taken as well, so that the band has something
        // to scroll up into before the main view follows.
        for (QModelIndex i = FMain->indexAbove(top); i.isValid() && int(above.size()) < page;
             i = FMain->indexAbove(i))
            above.push_back(i.siblingAtColumn(0));
        // They were gathered from the top row upwards, so they are put in reversed. The loop after
        // it adds up to two pages from the top row on: with a page of 11 the band holds at most 11
        // + 22 = 33 rows.
        rows.assign(above.rbegin(), above.rend());
        for (QModelIndex i = top; i.isValid() && int(rows.size()) < int(above.size()) + 2 * page;
             i = FMain->indexBelow(i))
            rows.push_back(i.siblingAtColumn(0));
        // Scrolling by rows, the value is the number of rows above. Scrolling by pixels, 11 rows
        // of 32 above and a top row that starts at -10 give 352 + 10 = 362, so a half-scrolled row
        // lines up in both views.
        scroll = verticalScrollMode() == QAbstractItemView::ScrollPerItem
                     ? int(above.size())
                     : int(above.size()) * rowHeight - std::min(topRect.top(), 0);
    }
    // The same rows keep the band as it is (nothing laid out or drawn anew).
    if (!FRows->HasRows(rows))
        FRows->SetRows(rows);
    // The band's own few rows laid out now, so that its scroll range holds
    // the grid's top row.
    executeDelayedItemsLayout();
    // Remembered as the point from which the band's next own scroll is measured.
    FShownScroll = scroll;
    {
        // Not scrolled as a move: the band's layout draws it anew.
        const QSignalBlocker quiet(verticalScrollBar());
        if (verticalScrollBar()->value() != scroll) {
            verticalScrollBar()->setValue(scroll);
            viewport()->update();
        }
    }
    // Rows new to the band carry no selection yet, so it is copied once the rows are in place.
    MirrorSelection();
    FSyncing = false;
}

void TGridFixedView::paintEvent(QPaintEvent *AEvent)
{
    // The last moment to catch up: a paint that comes before the queued update would otherwise
    // show old rows beside the main view's new ones.
    SyncWhenStale();
    QTreeView::paintEvent(AEvent);
}

void TGridFixedView::resizeEvent(QResizeEvent *AEvent)
{
    QTreeView::resizeEvent(AEvent);
    // Another height means another number of rows to a page.
    RequestSync();
}

void TGridFixedView::showEvent(QShowEvent *AEvent)
{
    QTreeView::showEvent(AEvent);
    RequestSync();
}

void TGridFixedView::selectAll()
{
    // The band knows only the rows near the top, so selecting all, like the keyboard search below,
    // is left to the main view with its full set.
    FMain->selectAll();
}

void TGridFixedView::keyboardSearch(const QString &ASearch)
{
    FMain->keyboardSearch(ASearch);
}

QItemSelectionModel::SelectionFlags TGridFixedView::selectionCommand(const QModelIndex &AIndex,
                                                                     const QEvent *AEvent) const
{
    const QItemSelectionModel::SelectionFlags command = QTreeView::selectionCommand(AIndex, AEvent);
    // The command Qt works out for a key is kept for keyPressEvent, which needs it after the base
    // class has finished to tell a range from a new start.
    if (AEvent && AEvent->type() == QEvent::KeyPress) {
        FKeyCommand = command;
        FKeyCommanded = true;
    }
    return command;
}

void TGridFixedView::mousePressEvent(QMouseEvent *AEvent)
{
    // A press that does not extend a range starts the next one at its row;
    // a range with no start yet starts at the current row.
    const QModelIndex index = indexAt(AEvent->position().toPoint());
    const QItemSelectionModel::SelectionFlags command = selectionCommand(index, AEvent);
    // The Current flag marks a command that extends a range. FAnchor holds a grid index, so it
    // stays with its record when the band's rows are replaced. It is set before the base call,
    // which leads to setSelection, where it is read.
    if (!(command & QItemSelectionModel::Current))
        FAnchor = SourceIndex(index);
    else if (!FAnchor.isValid())
        FAnchor = FCore->SelectionModel().currentIndex();
    QTreeView::mousePressEvent(AEvent);
}

// Remembers where the current row was, lets Qt handle the key, and then sets the range's start: at
// the new row for a plain move, or at the old one when a range begins with no start yet.
void TGridFixedView::keyPressEvent(QKeyEvent *AEvent)
{
    FKeyFrom = FCore->SelectionModel().currentIndex();
    FKeyCommanded = false;
    QTreeView::keyPressEvent(AEvent);
    const QModelIndex current = FCore->SelectionModel().currentIndex();
    // A key that moved nothing, or for which Qt asked no selection command, leaves the range's
    // start alone.
    if (FKeyCommanded && current != QModelIndex(FKeyFrom)) {
        if (!(FKeyCommand & QItemSelectionModel::Current))
            FAnchor = current;
        else if (!FAnchor.isValid())
            FAnchor = FKeyFrom;
    }
    // Cleared because setSelection falls back on it, and a later drag with the mouse must not
    // start from an old key press.
    FKeyFrom = QPersistentModelIndex();
    FKeyCommanded = false;
}

// Moves up and down are worked out by the main view, since the band has no rows beyond its few
// pages; the other moves stay within the band.
QModelIndex TGridFixedView::moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers)
{
    switch (AAction) {
    case MoveUp:
    case MoveDown:
    case MovePageUp:
    case MovePageDown:
    case MoveHome:
    case MoveEnd: {
        const QModelIndex current = FCore->SelectionModel().currentIndex();
        QModelIndex target = FMain->BandMoveCursor(AAction, AModifiers);
        if (!current.isValid() && target.isValid()) {
            // The first row, at the band's first column.
            for (int v = 0; v < header()->count(); ++v)
                if (const int logical = header()->logicalIndex(v); !isColumnHidden(logical)) {
                    target = target.siblingAtColumn(logical);
                    break;
                }
        }
        // With nowhere to go, the band's current index is returned and the key changes nothing.
        if (!target.isValid() || target == current)
            return currentIndex();
        // The grid view scrolls to the row as it does to its current row.
        FMain->scrollTo(target);
        // Scrolling may have changed the band's rows, so they are brought up to date before the
        // target is looked up. Without this, a Page Down could land on a record the band does not
        // hold yet.
        SyncWhenStale();
        const QModelIndex shown = FRows->BandIndex(target);
        return shown.isValid() ? shown : currentIndex();
    }
    default:
        return QTreeView::moveCursor(AAction, AModifiers);
    }
}

// Carries a drag or range selection over to the main view, which can select rows the band does not
// hold. Only the heights matter; the sideways place is that of a column shown there.
void TGridFixedView::setSelection(const QRect &ARect, QItemSelectionModel::SelectionFlags ACommand)
{
    const int column = FMain->ShownColumn();
    // With all its columns hidden the main view offers no place to select by, so the band selects
    // among its own rows.
    if (column < 0) {
        QTreeView::setSelection(ARect, ACommand);
        return;
    }
    // Rows only (the band chooses rows): heights in the band are heights in
    // the grid view.
    const int x = FMain->columnViewportPosition(column);
    int from = ARect.top();
    if (ACommand & QItemSelectionModel::Current) {
        const QModelIndex anchor = FAnchor.isValid() ? QModelIndex(FAnchor) : QModelIndex(FKeyFrom);
        // A range starts at the middle of its first row as the main view places it, even when that
        // row is scrolled off the screen, so a range can be longer than the band.
        if (anchor.isValid())
            from = FMain->visualRect(anchor.siblingAtColumn(column)).center().y();
    }
    FMain->BandSelect(QRect(QPoint(x, from), QPoint(x, ARect.bottom())), ACommand);
}

void TGridFixedView::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // False means the grid had no use for the double click, and Qt's own handling follows.
    if (!FMain->GridDoubleClick(this, AEvent))
        QTreeView::mouseDoubleClickEvent(AEvent);
}

void TGridFixedView::doItemsLayout()
{
    const TGridRowsMeasured measured(itemDelegate());
    ReadyLayoutRoom(this);
    QTreeView::doItemsLayout();
}

// Shows the visible columns of band 1, hides the rest, and makes the widget exactly as wide as
// they need.
void TGridFixedView::ApplyColumns()
{
    TGridModel &m = FCore->Model();
    int width = 0;
    for (int i = 0; i < m.ColumnCount(); ++i) {
        TGridColumn *c = m.Columns(i);
        const bool shown = c->Visible && c->Band == 1;
        setColumnHidden(i, !shown);
        if (shown) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const int shownWidth = GridViewColumnWidth(FCore, i, this, option, FMain->Footer());
            setColumnWidth(i, shownWidth);
            width += shownWidth;
        }
    }
    header()->setVisible(!FCore->Options().Contains(gfoHideHeader));
    setSelectionMode(FMain->selectionMode());
    // Columns of 120 and 80 with a frame of 1 give 200 + 2 = 202 pixels. With no column for the
    // band the sum is 0 and the band is hidden.
    setFixedWidth(width + 2 * frameWidth());
    setVisible(width > 0);
}

// ---- view

TGridTreeView::TGridTreeView(TGridCore *ACore, QWidget *AParent)
    : QTreeView(AParent), FCore(ACore)
{
    FHeader = new TGridHeaderView(ACore, this);
    setHeader(FHeader);
    // The core's own model and selection are set here, so other parts that use the core see the
    // same rows and choices as this view.
    setModel(&ACore->Model());
    setSelectionModel(&ACore->SelectionModel());
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Double clicks go through GridDoubleClick, so Qt must not open or close branches by itself.
    setExpandsOnDoubleClick(false);
    setSortingEnabled(false);
    setRootIsDecorated(false);
    setItemsExpandable(true);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &AIndex) {
        // The node remembers whether it is open, because a reset makes the view forget it and
        // ApplyExpanded reads it back. While FApplying is set, the view is only repeating what the
        // node already says.
        if (TGridNode *n = FCore->Model().NodeOf(AIndex); n && !FApplying)
            n->Expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &AIndex) {
        if (TGridNode *n = FCore->Model().NodeOf(AIndex); n && !FApplying)
            n->Expanded = false;
    });
    // A width the user gives a column stays with the column (fitted columns
    // take no widths from the user).
    connect(FHeader, &QHeaderView::sectionResized, this, [this](int ALogical, int, int ASize) {
        // Only a drag by the user should fix a column's width. FApplying leaves out the program's
        // own changes, and the hidden and zero-size tests leave out the resize that comes with
        // hiding a section.
        if (!FApplying && !FCore->ColumnAutoWidth() && ALogical < FCore->Model().ColumnCount() &&
            ASize > 0 && !isColumnHidden(ALogical)) {
            TGridColumn *c = FCore->Model().Columns(ALogical);
            c->Width = ASize;
            c->WidthByUser = true;
        }
    });
    connect(&ACore->Model(), &QAbstractItemModel::modelReset, this, [this] {
        // The order matters: the footer is read last, when the columns are set up, since its texts
        // may widen them.
        ApplyColumns();
        ApplyExpanded();
        if (FFooter)
            FFooter->Refresh();
    });
    // The footer sums the rows shown: a refill by the table's changes
    // inserts and removes rows one by one without a reset, so the footer is
    // read again once they are in (once for all of them).
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&ACore->Model(), signal, this, [this] { ScheduleFooterRefresh(); });
    connect(&ACore->Model(), &QAbstractItemModel::layoutChanged, this,
            [this] { ScheduleFooterRefresh(); });
    connect(&ACore->Model(), &QAbstractItemModel::dataChanged, this, [this] {
        if (FFooter)
            FFooter->Refresh();
    });
    ACore->SetView(this);
}

TGridTreeView::~TGridTreeView()
{
    // Another view may have taken this one's place in the core since then; only the view still
    // registered may clear the pointer.
    if (FCore->View() == this)
        FCore->SetView(nullptr);
}

void TGridTreeView::doItemsLayout()
{
    {
        const TGridRowsMeasured measured(itemDelegate());
        ReadyLayoutRoom(this);
        // The block ends here so that the measuring object is gone before the band starts a layout
        // of its own with the same delegate.
        QTreeView::doItemsLayout();
    }
    // The fixed band takes its rows from the rows just laid out.
    if (FFixedView)
        FFixedView->SyncRows();
}

int TGridTreeView::RowHeight() const
{
    TTlmTable *table = FCore->Table();
    return table ? table->GetRowHeight() : 32;
}

// Sets the view up anew from the core's options and columns: header, tree lines, hidden columns,
// widths and ways of selecting and editing. It is run after every reset and whenever the columns
// change.
void TGridTreeView::ApplyColumns()
{
    TGridModel &m = FCore->Model();
    const TGridFormOptions o = FCore->Options();
    header()->setVisible(!o.Contains(gfoHideHeader));
    const TTlmTable *table = FCore->Table();
    // Room for the branch buttons is given if the options ask for them, if the table has an active
    // parent field, or if one of two table options is set; a plain list gets no indentation.
    const bool rootLines =
        o.Contains(gfoExpandButtons) ||
        (table && table->TreeParentField() && table->TreeParentField()->Active()) ||
        (table && (table->HasOption(etoSmallDictionary) || table->HasOption(etoForceTreeDotLines)));
    setRootIsDecorated(rootLines);
    setIndentation(rootLines ? 16 : 0);
    // Hiding and showing sections sends resize signals, which must not be stored as widths chosen
    // by the user.
    FApplying = true;
    for (int i = 0; i < m.ColumnCount(); ++i) {
        TGridColumn *c = m.Columns(i);
        // Columns of band 1 are left to the fixed band; they stay in this view's model but hidden.
        setColumnHidden(i, !c->Visible || c->Band == 1);
    }
    FApplying = false;
    ApplyColumnWidths();
    const bool autoWidth = FCore->ColumnAutoWidth();
    header()->setStretchLastSection(autoWidth);
    // Fitted columns share the whole width, so their edges cannot be dragged.
    header()->setSectionResizeMode(autoWidth ? QHeaderView::Fixed : QHeaderView::Interactive);
    // Forgetting the last fitted width makes FitColumns work again though the viewport is as wide
    // as before: the columns themselves may have changed.
    FFittedWidth = -1;
    FitColumns();
    setSelectionMode(o.Contains(gfoNoMultiSelect) ? QAbstractItemView::SingleSelection
                                                  : QAbstractItemView::ExtendedSelection);
    const bool cells = FCore->EditingMode() || o.Contains(gfoCellSelect);
    // Single cells can be chosen only by the option and outside the editing mode; while editing,
    // whole rows are selected.
    setSelectionBehavior(cells && !FCore->EditingMode() ? QAbstractItemView::SelectItems
                                                        : QAbstractItemView::SelectRows);
    setEditTriggers(FCore->EditingMode() ? QAbstractItemView::AllEditTriggers
                                         : QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(FCore->EditingMode());
    if (FFooter)
        FFooter->setVisible(FCore->ColumnsHaveFooter() && !o.Contains(gfoHideFooter));
}

// Gives each visible column the width GridViewColumnWidth works out, then lets the fixed band do
// the same. The footer calls this whenever its texts need other widths.
void TGridTreeView::ApplyColumnWidths()
{
    // Fitted columns share the width; a kept width would push the last one
    // past the edge.
    if (!FCore->Options().Contains(gfoColumnAutoWidth)) {
        TGridModel &m = FCore->Model();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        FApplying = true;
        for (int i = 0; i < m.ColumnCount(); ++i) {
            const int width = GridViewColumnWidth(FCore, i, this, option, FFooter);
            // Setting only widths that differ saves the resize signals, and the repaints they
            // cause, when nothing has changed.
            if (m.Columns(i)->Visible && columnWidth(i) != width)
                setColumnWidth(i, width);
        }
        FApplying = false;
    }
    if (FFixedView)
        FFixedView->ApplyColumns();
}

int TGridTreeView::ColumnLeastWidth(int ALogical)
{
    if (ALogical < 0 || ALogical >= FCore->Model().ColumnCount())
        return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return GridViewLeastWidth(FCore, ALogical, this, option);
}

void TGridTreeView::changeEvent(QEvent *AEvent)
{
    QTreeView::changeEvent(AEvent);
    // The least widths are measured in the current font and style, so a change of either makes
    // them out of date, the fitted ones included.
    if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::StyleChange) {
        ApplyColumnWidths();
        FFittedWidth = -1;
        FitColumns();
    }
}

// Shares the viewport's width among the shown columns in proportion to their own widths, while a
// column that would fall below its least width is held at that width.
void TGridTreeView::FitColumns()
{
    const int width = viewport()->width();
    // The width check also ends a loop: setting column widths can lead back here through
    // updateGeometries, which finds the width already noted and stops.
    if (!FCore->ColumnAutoWidth() || width <= 0 || width == FFittedWidth)
        return;
    TGridModel &m = FCore->Model();
    QList<int> shown;
    for (int i = 0; i < m.ColumnCount(); ++i)
        if (!isColumnHidden(i))
            shown << i;
    if (shown.isEmpty())
        return;
    FFittedWidth = width;
    // The columns share the width by their own widths; where the room lets
    // every column show its caption (a phone column a whole phone), one
    // whose share would cut it keeps that least width and the others share
    // the rest.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QList<int> least;
    int leastTotal = 0;
    for (const int i : std::as_const(shown)) {
        least << GridViewLeastWidth(FCore, i, this, option);
        leastTotal += least.last();
    }
    // If even the least widths do not fit together, none is kept and the columns simply shrink in
    // proportion.
    const bool keepLeast = leastTotal <= width;
    QList<bool> held(shown.size(), false);
    int room = width;
    qint64 total = 0;
    // Each pass shares the room left by the held columns, and holding one more can push another
    // below its least, so it repeats. With width 200, own widths 50, 150, 200 and leasts 40, 30,
    // 30, the first share of 25 is held at 40; the others then share 160. Every further pass holds
    // at least one more column, so it ends.
    for (bool again = true; again;) {
        again = false;
        room = width;
        total = 0;
        for (qsizetype k = 0; k < shown.size(); ++k)
            if (held[k])
                room -= least[k];
            else
                total += std::max(m.Columns(shown[k])->Width, 1);
        for (qsizetype k = 0; keepLeast && total > 0 && k < shown.size(); ++k)
            if (!held[k] &&
                std::max(m.Columns(shown[k])->Width, 1) * qint64(room) / total < least[k]) {
                held[k] = true;
                again = true;
            }
    }
    qsizetype lastShared = -1;
    for (qsizetype k = 0; k < shown.size(); ++k)
        if (!held[k])
            lastShared = k;
    FApplying = true;
    // The last column that shares takes what the rounding leaves.
    int left = room;
    for (qsizetype k = 0; k < shown.size(); ++k) {
        const int i = shown[k];
        int share = least[k];
        if (!held[k])
            share = k == lastShared ? left
                                    : int(std::max(m.Columns(i)->Width, 1) * qint64(room) / total);
        setColumnWidth(i, std::max(share, 1));
        if (!held[k])
            left -= share;
    }
    FApplying = false;
}

void TGridTreeView::updateGeometries()
{
    // The base call comes first because it may show or hide a scroll bar, which changes the
    // viewport's width that FitColumns reads.
    QTreeView::updateGeometries();
    FitColumns();
    if (FFixedView)
        FFixedView->RequestSync();
}

// Goes through the sections as they stand on the screen and returns the first one with a width as
// a logical index, or -1 when this view shows no column, as when they are all in the fixed band.
int TGridTreeView::ShownColumn() const
{
    const QHeaderView *h = header();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical) && h->sectionSize(logical) > 0)
            return logical;
    }
    return -1;
}

// Finds the row at the top edge of the viewport, from which the fixed band builds its rows.
// indexAt needs a point inside a column, so a shown one is looked for first.
QModelIndex TGridTreeView::TopRow()
{
    const int column = ShownColumn();
    if (column >= 0)
        return indexAt(QPoint(columnViewportPosition(column), 0));
    // Without a shown column: the row the scroll stands at, counted from the
    // first.
    const int height = std::max(RowHeight(), 1);
    // By pixels the value is divided by the row height: 100 pixels with rows of 32 are 3 steps
    // down from the first row. By rows the value is the number of steps already.
    int steps = verticalScrollBar()->value();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        steps /= height;
    QModelIndex row = model()->index(0, 0);
    for (int i = 0; i < steps && row.isValid(); ++i) {
        const QModelIndex below = indexBelow(row);
        if (!below.isValid())
            break;
        row = below;
    }
    return row;
}

QModelIndex TGridTreeView::TopIndex()
{
    return indexAt(QPoint(1, 1));
}

void TGridTreeView::SetTopIndex(const QModelIndex &AIndex)
{
    if (AIndex.isValid())
        scrollTo(AIndex, QAbstractItemView::PositionAtTop);
}

void TGridTreeView::ScrollTo(const QModelIndex &AIndex)
{
    if (AIndex.isValid())
        scrollTo(AIndex, QAbstractItemView::EnsureVisible);
}

// Opens and closes the branches as the nodes remember them, after a reset has made the view
// forget.
void TGridTreeView::ApplyExpanded()
{
    // Only the nodes with children, parents first (a flat grid has none:
    // its rows are not walked).
    if (FCore->Model().FlatRows())
        return;
    // The expanded and collapsed signals sent during this walk must not be written back to the
    // nodes being read.
    FApplying = true;
    const std::function<void(const TGridNode *)> apply = [&](const TGridNode *AParent) {
        for (const auto &n : AParent->Children())
            if (n->HasChildren()) {
                setExpanded(FCore->Model().IndexOf(n.get()), n->Expanded);
                apply(n.get());
            }
    };
    apply(FCore->Model().Root());
    FApplying = false;
}

// Stores what was typed and closes the open editor; outside editing it does nothing. The value is
// committed first, as closing alone would drop it.
void TGridTreeView::CloseEditor()
{
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
            return;
        }
        // An editor not found as the cell's widget is taken to be the focused widget inside this
        // view. The viewport is left out, since it has the place of the rows and is no editor.
        QWidget *focused = QApplication::focusWidget();
        if (focused && isAncestorOf(focused) && focused != viewport()) {
            commitData(focused);
            closeEditor(focused, QAbstractItemDelegate::NoHint);
        }
    }
}

void TGridTreeView::ScheduleFooterRefresh()
{
    if (!FFooter || FFooterRefreshScheduled)
        return;
    FFooterRefreshScheduled = true;
    // Runs when control returns to the event loop, so a hundred inserted rows cost one reading of
    // the footer. The timer is tied to this view and does not fire once the view is destroyed; the
    // footer is tested again because it may have gone in between.
    QTimer::singleShot(0, this, [this] {
        FFooterRefreshScheduled = false;
        if (FFooter)
            FFooter->Refresh();
    });
}

void TGridTreeView::ColumnsChanged()
{
    ApplyColumns();
    if (FFooter)
        FFooter->Refresh();
}

void TGridTreeView::CommandsChanged()
{
    if (OnCommandsChanged)
        OnCommandsChanged();
}

bool TGridTreeView::FocusInGrid() const
{
    const QWidget *focused = QApplication::focusWidget();
    // The parent's other widgets, such as a footer or a band placed beside the view, count as the
    // grid too.
    const QWidget *grid = parentWidget() ? parentWidget() : this;
    return focused && (focused == grid || grid->isAncestorOf(focused));
}

void TGridTreeView::InfoChanged()
{
    if (OnInfoChanged)
        OnInfoChanged();
}

void TGridTreeView::SetResetFilterVisible(bool AVisible)
{
    if (OnResetFilterVisible)
        OnResetFilterVisible(AVisible);
}

void TGridTreeView::SetLoading(bool ALoading)
{
    // Taking the label away is harmless when none is shown: the pointer is then null, and it is
    // set to null after each deletion.
    if (!ALoading) {
        delete FLoadingLabel;
        FLoadingLabel = nullptr;
        return;
    }
    if (!FLoadingLabel) {
        auto *label = new QLabel(LoadLocalizedString(sGridViewLoading), viewport());
        label->setFont(QApplication::font());
        label->adjustSize();
        FLoadingLabel = label;
    }
    // Centred, its top at a third of the free height; drawn at once.
    const QRect free = viewport()->rect();
    // In a viewport of 600 by 300 a label 120 wide is placed at (240, 100). The place is worked
    // out on each call, so a repeated call follows a resized view.
    FLoadingLabel->move((free.width() - FLoadingLabel->width()) / 2, free.height() / 3);
    FLoadingLabel->show();
    FLoadingLabel->repaint();
}

void TGridTreeView::drawRow(QPainter *APainter, const QStyleOptionViewItem &AOption,
                            const QModelIndex &AIndex) const
{
    QTreeView::drawRow(APainter, AOption, AIndex);
    // A thin line under every row, unless a grouped sort separates the
    // groups by its own lines.
    TGridColumn *first = FCore->Model().SortColumns().value(0);
    if (first && GridGroupedLinesApply(!FCore->Options().Contains(gfoNoHorzLinesForGroupedSort),
                                       GlobalSettings().GridHorzGroupedLines, first->Data.Field))
        return;
    APainter->save();
    APainter->setPen(palette().color(QPalette::Midlight));
    // Drawn after the row, on its lowest pixel line, or the cells' backgrounds would cover it.
    APainter->drawLine(AOption.rect.left(), AOption.rect.bottom(), AOption.rect.right(),
                       AOption.rect.bottom());
    APainter->restore();
}

bool TGridTreeView::viewportEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        // A hint only for a cell whose text is cut.
        auto *help = static_cast<QHelpEvent *>(AEvent);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect rect = visualRect(index);
        if (!index.isValid() || text.isEmpty() ||
            fontMetrics().horizontalAdvance(text) + 8 <= rect.width()) {
            QToolTip::hideText();
            AEvent->ignore();
            return true;
        }
        // The text shown comes from the tooltip role, while the display text only decides whether
        // a hint is due. Giving the cell's rectangle makes Qt hide the hint when the pointer
        // leaves it.
        QToolTip::showText(help->globalPos(), index.data(Qt::ToolTipRole).toString(), this, rect);
        return true;
    }
    return QTreeView::viewportEvent(AEvent);
}

// Handles a double click for this view and the fixed band alike: places are measured in AView,
// where the click fell, while the record and column are looked up by the grid's own index. True
// means the click is used up.
bool TGridTreeView::GridDoubleClick(QTreeView *AView, QMouseEvent *AEvent)
{
    const QModelIndex shown = AView->indexAt(AEvent->position().toPoint());
    const QModelIndex index = GridSourceIndex(shown);
    TGridNode *node = FCore->Model().NodeOf(index);
    // An invalid index gives no data and thus a null column, so a click below the last row is
    // turned away by the test that follows.
    auto *column = static_cast<TGridColumn *>(index.data(TGridModel::ColumnRole).value<void *>());
    // A cell being edited keeps the double click for its editor.
    if (AEvent->button() != Qt::LeftButton || !node || !column ||
        state() == QAbstractItemView::EditingState)
        return false;
    // A double click the grid itself has no use for is the view's own: a
    // picker takes the record, a results list opens it.
    if (FCore->CellDoubleClick(node, column,
                               GridInLinkArea(AView->visualRect(shown).left(),
                                              AEvent->position().toPoint().x())) == gdcCellDblClick)
        Q_EMIT doubleClicked(index);
    return true;
}

void TGridTreeView::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    if (!GridDoubleClick(this, AEvent))
        QTreeView::mouseDoubleClickEvent(AEvent);
}

void TGridTreeView::mousePressEvent(QMouseEvent *AEvent)
{
    const QModelIndex index = indexAt(AEvent->position().toPoint());
    if (AEvent->button() == Qt::LeftButton && index.isValid()) {
        // The pending edit is posted; the editing mode stays on.
        FCore->PostPending();
        // A plain click starts a new selection, so selected rows that are hidden are dropped; with
        // Shift or Ctrl the selection is being extended and they are kept.
        if (!(AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            FCore->ClearHiddenSelected();
    }
    QTreeView::mousePressEvent(AEvent);
}

void TGridTreeView::FocusGrid()
{
    // A window not yet shown is left alone, so filling a grid in the background does not set the
    // focus.
    if (window()->isVisible())
        setFocus();
}

// Opens the editor on the current cell, or on the first visible column of the same row if the
// current cell is hidden or cannot be edited. Without a current row it does nothing.
void TGridTreeView::ShowEditor()
{
    QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    if (isColumnHidden(index.column()) || !(model()->flags(index) & Qt::ItemIsEditable)) {
        const int first = FCore->Model().ColumnIndex(FCore->FirstVisibleColumn());
        if (first >= 0)
            index = index.siblingAtColumn(first);
        setCurrentIndex(index);
    }
    edit(index);
}

// Puts text into the open editor, whether it is a line edit itself or a larger widget with a line
// edit inside; any other kind of editor is left as it is.
void TGridTreeView::SetEditorText(const QString &AText)
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = indexWidget(currentIndex());
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(AText);
    else if (editor)
        if (auto *line = editor->findChild<QLineEdit *>())
            line->setText(AText);
}

bool TGridTreeView::CopyFocusedCell()
{
    const QModelIndex index = currentIndex();
    auto *column = static_cast<TGridColumn *>(index.data(TGridModel::ColumnRole).value<void *>());
    if (!index.isValid() || !column)
        return false;
    // Returning true uses up the key. With false it would go on to the base view, whose own
    // copying puts the cell's display text on the clipboard.
    if (column->PasswordEcho) {
        QApplication::beep();
        return true;
    }
    QApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
    return true;
}

// Offers the key to the core, the copy and find commands, the core's shortcuts and the edit action
// in that order; the first that takes it ends the handling, and the tree view gets only what is
// left.
void TGridTreeView::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && FCore->EscapeKey())
        return;
    // Other modifiers, such as the keypad's, are masked out so that the comparisons with plain
    // Ctrl below still hold.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & (Qt::ShiftModifier |
                                                               Qt::ControlModifier |
                                                               Qt::AltModifier);
    if ((AEvent->key() == Qt::Key_Up || AEvent->key() == Qt::Key_Down) &&
        !(mods & (Qt::ShiftModifier | Qt::ControlModifier)))
        FCore->ClearHiddenSelected();
    if (mods == Qt::ControlModifier && AEvent->key() == Qt::Key_C && CopyFocusedCell())
        return;
    if (mods == Qt::ControlModifier && AEvent->key() == Qt::Key_F && OnFindKey && OnFindKey())
        return;
    if (AEvent->modifiers().testFlag(Qt::ControlModifier) &&
        FCore->ShortcutKey(AEvent->key(), AEvent->modifiers()))
        return;
    // While a cell is being edited, Enter belongs to its editor and must not start the edit
    // action.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState && FCore->EditByDoubleClick()) {
        FCore->ExecuteAction(gaEdit);
        return;
    }
    QTreeView::keyPressEvent(AEvent);
}

void TGridTreeView::scrollContentsBy(int ADx, int ADy)
{
    QTreeView::scrollContentsBy(ADx, ADy);
    // The footer's texts stand under the columns, so only sideways scrolling moves them; scrolling
    // up or down needs no repaint here.
    if (ADx != 0 && FFooter)
        FFooter->update();
}
