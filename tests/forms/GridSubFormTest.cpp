// The grid's widgets: the sort click on the header, row height, the command
// bar and the in-place editor's validation; screenshots of grids on the rooms
// and the cash box of a generated database (saved to TELLOMAR_SCREENSHOT_DIR
// when set, scripts/screenshots.sh runs them under Xvfb at scale 1 and 2).
#include "../orders/BusinessFixture.h"
#include "../shell/ShellFixture.h"
#include "GridFixture.h"
#include "WidgetClicks.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baUserButtons.h"
#include "base/knots/cuKnot.h"
#include "forms/grid/unGridCellDrawing.h"
#include "forms/grid/unGridDelegates.h"
#include "forms/grid/unGridLookupList.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QToolTip>
#include "WidgetClicks.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>
#include <utility>

namespace {

TEST(GridSubForm, SortClickTogglesAndCtrlClickRemoves)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("b"), 1);
    d.AddRow(QStringLiteral("a"), 2);
    TGridSubForm form;
    form.resize(600, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    TGridHeaderView *header = form.TreeList()->Header();
    const int name = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(d.rows->Name));
    header->SortClick(name, false);
    EXPECT_EQ(GridNames(form.Core(), d.rows->Name), QStringList({"a", "b"}));
    header->SortClick(name, false);
    EXPECT_EQ(GridNames(form.Core(), d.rows->Name), QStringList({"b", "a"}));
    header->SortClick(name, true);
    EXPECT_TRUE(form.Core().Model().SortColumns().isEmpty());
    EXPECT_EQ(GridNames(form.Core(), d.rows->Name), QStringList({"b", "a"})) << "table order";
    // Clicks on a section of the grid (the name stands in the fixed band).
    form.show();
    QApplication::processEvents();
    const int number = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(d.rows->Number));
    ASSERT_FALSE(form.TreeList()->isColumnHidden(number));
    const QPoint at(header->sectionViewportPosition(number) + 10, header->height() / 2);
    for (int click = 0; click < 2; ++click)
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &event);
        }
    // Ascending, then descending numbers: 2 "a" before 1 "b".
    EXPECT_EQ(GridNames(form.Core(), d.rows->Name), QStringList({"a", "b"}));
    ASSERT_EQ(form.Core().Model().SortColumns().size(), 1);
    EXPECT_TRUE(form.Core().Model().SortColumns()[0]->SortDescending);
    form.SetFormShowing(false);
}

// A grid may show no column (every field hidden, a view without fields):
// its rows still fill and take the focus, and no cell is edited.
TEST(GridSubForm, AGridWithoutColumnsFillsAndFocusesItsRows)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"), 1);
    d.AddRow(QStringLiteral("b"), 2);
    TGridSubForm form;
    form.resize(600, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled},
                             [](TTlmField *, bool &AShow) { AShow = false; }, {}, {});
    ASSERT_EQ(form.Core().Model().ColumnCount(), 0);
    form.show();
    form.SetFormShowing(true);
    form.Core().FirstFill();
    QApplication::processEvents();
    TGridModel &model = form.Core().Model();
    ASSERT_EQ(model.NodeCount(), 2);
    TGridNode *second = model.NodesInOrder().last();
    form.Core().SetFocusedNode(second, true);
    EXPECT_EQ(form.Core().FocusedNode(), second);
    const QModelIndex index = model.IndexOf(second);
    EXPECT_TRUE(model.flags(index).testFlag(Qt::ItemIsSelectable));
    EXPECT_FALSE(model.flags(index).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(index, QStringLiteral("c"), Qt::EditRole));
    form.SetFormShowing(false);
}

TEST(GridSubForm, RowHeightAndCommandBar)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridSubForm form;
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    const int command = form.Core().AddCommand(QStringLiteral("Звонок"), {}, -1, {}, cpAfterEdit);
    form.SetFormShowing(true);
    const QModelIndex first = form.Core().Model().index(0, 0);
    EXPECT_EQ(form.TreeList()->itemDelegate()->sizeHint({}, first).height(), d.rows->GetRowHeight());
    EXPECT_NE(form.Commands(command), nullptr);
    EXPECT_NE(form.ActionButton(gaAdd), nullptr);
    EXPECT_EQ(form.ActionButton(gaDelete), nullptr) << "no delete body yet";
    EXPECT_EQ(TGridSubForm::FromSender(form.Commands(command)), &form);
    form.SetFormShowing(false);
}

TEST(GridSubForm, TheSearchBoxShowsAMagnifierUntilSomethingIsTyped)
{
    GlobalFixture global;
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridSubForm form;
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    QLineEdit *box = form.SearchBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->actions().size(), 1);
    auto shown = [&] {
        return box->actions().first()->icon().pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    auto listed = [](int AIndex) {
        return Global()->iml16()->Image(AIndex).convertToFormat(QImage::Format_ARGB32);
    };
    // The search picture of the program (the chessboard's search box shows it too).
    EXPECT_EQ(shown(), listed(35));
    box->setText(QStringLiteral("Иван"));
    EXPECT_EQ(shown(), listed(157)) << "the cross that empties the box";
}

// The info bar above the grid is as tall as its text at the grid's width:
// shown before the window had its width, it does not keep the height of a
// narrow column of text.
TEST(GridSubForm, TheInfoBarFollowsTheWidth)
{
    GlobalFixture global; // the info bar's painter
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridSubForm form;
    form.resize(120, 400);
    form.Core().InitializeEx(QStringLiteral("Цветом отмечены занятые на выбранный период позиции. "
                                            "Можно выбрать несколько позиций, удерживая Ctrl или "
                                            "Shift."),
                             d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    auto *info = form.findChild<TUserButton *>();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->isVisible());
    const int narrow = info->height();
    form.resize(1000, 400);
    QApplication::processEvents();
    EXPECT_LT(info->height(), narrow / 2) << narrow;
    EXPECT_GE(info->height(), info->fontMetrics().height());
    form.SetFormShowing(false);
}

TEST(GridSubForm, TypedTextThatIsNoNumberIsRefused)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"), 5);
    TGridSubForm form;
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled, gfoForceEditing}, {}, {}, {});
    form.SetFormShowing(true);
    QString refusal;
    TGridItemDelegate::SetRefusalHandler([&](const QString &AMessage) { refusal = AMessage; });
    TGridColumn *number = form.Core().FieldToColumn(d.rows->Number);
    const QModelIndex index = form.Core().Model().index(0, form.Core().Model().ColumnIndex(number));
    auto *delegate = static_cast<TGridItemDelegate *>(form.TreeList()->itemDelegate());
    QWidget *editor = delegate->createEditor(form.TreeList()->viewport(), {}, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("x1"));
    delegate->setModelData(editor, &form.Core().Model(), index);
    EXPECT_EQ(refusal, QStringLiteral("Не удается преобразовать текст \"x1\" в целое число"));
    EXPECT_FALSE(d.rows->IsEditing()) << "the cell keeps its old value";
    delete editor;
    TGridItemDelegate::SetRefusalHandler({});
    form.SetFormShowing(false);
}

// A grid form of 600 by 300 pixels on a table, shown with its rows.
void ShowGridSubForm(TGridSubForm &AForm, TTlmTable *ATable)
{
    AForm.resize(600, 300);
    AForm.Core().InitializeEx({}, ATable, {gfoWaitForRecordsFilled}, {}, {}, {});
    AForm.SetFormShowing(true);
    AForm.show();
    QApplication::processEvents();
}

TEST(GridSubForm, FixedColumnsStandInTheFixedBand)
{
    struct FixedTable : public TTlmTable {
        TTlmStringField *Code = nullptr;
        TTlmStringField *Note = nullptr;
        void CreateFields() override
        {
            Code = AddStringField(QStringLiteral("Code"), QStringLiteral("Код"), {foFixed});
            Note = AddStringField(QStringLiteral("Note"), QStringLiteral("Заметка"));
        }
    };
    FakeDataBase db;
    auto *t = db.Add<FixedTable>(QStringLiteral("Fixed"), QStringLiteral("F"));
    t->IncRefCount();
    AddRecord(t, [&] { t->Note->SetValue(QStringLiteral("a")); });
    {
        TGridSubForm form;
        ShowGridSubForm(form, t);
        const int code = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(t->Code));
        const int name = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(t->Note));
        TGridFixedView *fixed = form.TreeList()->FixedView();
        ASSERT_NE(fixed, nullptr);
        EXPECT_TRUE(fixed->isVisible());
        EXPECT_FALSE(fixed->isColumnHidden(code));
        EXPECT_TRUE(fixed->isColumnHidden(name));
        EXPECT_TRUE(form.TreeList()->isColumnHidden(code));
        EXPECT_FALSE(form.TreeList()->isColumnHidden(name));
        // The band shows the grid's selection on its rows.
        form.Core().SelectionModel().select(
            form.Core().Model().index(0, name),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_TRUE(fixed->selectionModel()->isSelected(fixed->indexAt(
            fixed->visualRect(form.Core().Model().index(0, code)).center())));
        // A double click on a fixed column is the grid's, as on any other.
        int opened = 0;
        QObject::connect(form.TreeList(), &QAbstractItemView::doubleClicked, &form,
                         [&opened] { ++opened; });
        const QModelIndex cell = form.Core().Model().index(0, code);
        const QPoint at = fixed->visualRect(cell).center();
        ASSERT_TRUE(fixed->visualRect(cell).isValid());
        SendDoubleClick(fixed->viewport(), at);
        EXPECT_EQ(opened, 1);
        form.SetFormShowing(false);
    }
    t->DecRefCount();
}

// A table of sums whose total is wider than its values and its caption, as
// the cash box's at a real hotel's size.
struct GridFootSumTable : public TTlmTable {
    TTlmCurrencyField *Sum = nullptr;
    void CreateFields() override
    {
        AddNameField();
        Sum = AddCurrencyField(QStringLiteral("Sum"), QStringLiteral("Сумма"),
                               {foWidthSmaller, foFooterSummary});
    }
};

struct GridFootSums {
    FakeDataBase db;
    GridFootSumTable *t = db.Add<GridFootSumTable>(QStringLiteral("Sums"), QStringLiteral("S"));
    GridFootSums()
    {
        t->IncRefCount();
        for (int i = 0; i < 120; ++i)
            AddRecord(t, [&] {
                t->NameField()->SetValue(QStringLiteral("Строка %1").arg(i));
                t->Sum->SetValue(TMoney::FromInt(9999000 + i));
            });
    }
    ~GridFootSums() { t->DecRefCount(); }
    GridFootSums(const GridFootSums &) = delete;
    GridFootSums &operator=(const GridFootSums &) = delete;
};

// The x of a column's footer cell in the footer, -1 when none shows.
int GridFootCellX(TGridFooter *AFooter, TGridColumn *AColumn)
{
    for (int x = 0; x < AFooter->width(); ++x)
        if (AFooter->ColumnAt(x) == AColumn)
            return x + 2;
    return -1;
}

// The grid shown, its records read; its footer.
TGridFooter *GridFootShow(TGridSubForm &AForm)
{
    AForm.SetFormShowing(true);
    AForm.show();
    QApplication::processEvents();
    return AForm.Footer();
}

// A column whose footer sum is wider than its values and caption is shown as
// wide as the sum needs while its width is the grid's; a width of the user's
// (dragged, or a saved view's own) is kept, the sum cut and whole in the
// hint. A saved view that kept the default width widens as a new grid does.
// The fixed band shows the grid's rows at the grid's heights, selected and
// focused as there, whatever moved them: a scroll, a branch closed or
// opened, a sort, a filter, keys or a click on either side.
TEST(GridSubForm, TheFixedBandShowsTheRowsOfTheGrid)
{
    struct BandTable : public TTlmTable {
        TTlmStringField *Code = nullptr;
        TTlmStringField *Note = nullptr;
        TTlmRefField *Parent = nullptr;
        void CreateFields() override
        {
            Code = AddStringField(QStringLiteral("Code"), QStringLiteral("Код"), {foFixed});
            Note = AddStringField(QStringLiteral("Note"), QStringLiteral("Заметка"));
            Parent = AddRefField(QStringLiteral("Parent"), QStringLiteral("Родитель"), this);
            SetTreeParentField(Parent);
        }
    };
    FakeDataBase db;
    auto *t = db.Add<BandTable>(QStringLiteral("Band"), QStringLiteral("B"));
    t->IncRefCount();
    // Sixty records; every tenth heads the nine after it.
    TID head;
    for (int i = 0; i < 60; ++i) {
        const TID id = AddRecord(t, [&] {
            t->Code->SetValue(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')));
            t->Note->SetValue(QStringLiteral("n%1").arg((i * 7) % 60, 2, 10, QLatin1Char('0')));
            if (i % 10 != 0)
                t->Parent->SetValue(head);
        });
        if (i % 10 == 0)
            head = id;
    }
    {
        TGridSubForm form;
        ShowGridSubForm(form, t);
        TGridModel &model = form.Core().Model();
        const int code = model.ColumnIndex(form.Core().FieldToColumn(t->Code));
        const int note = model.ColumnIndex(form.Core().FieldToColumn(t->Note));
        TGridTreeView *grid = form.TreeList();
        TGridFixedView *band = grid->FixedView();
        ASSERT_TRUE(band->isVisible());
        const auto gridX = [&] { return grid->header()->sectionViewportPosition(note) + 20; };
        const auto bandX = [&] { return band->header()->sectionViewportPosition(code) + 20; };
        const auto recordAt = [](QTreeView *AView, int AX, int AY) {
            const QModelIndex index = AView->indexAt(QPoint(AX, AY));
            return index.isValid() ? index.data(TGridModel::RecordIndexRole).toInt() : -1;
        };
        // Row by row down the viewport: the same record at the same height,
        // selected and focused alike on both sides.
        const auto same = [&](const char *AWhen) {
            ASSERT_EQ(grid->viewport()->height(), band->viewport()->height()) << AWhen;
            int rows = 0;
            for (int y = 1; y < grid->viewport()->height(); y += 3) {
                const QModelIndex g = grid->indexAt(QPoint(gridX(), y));
                const QModelIndex b = band->indexAt(QPoint(bandX(), y));
                ASSERT_EQ(g.isValid(), b.isValid()) << AWhen << " y " << y;
                if (!g.isValid())
                    continue;
                ++rows;
                EXPECT_EQ(g.data(TGridModel::RecordIndexRole), b.data(TGridModel::RecordIndexRole))
                    << AWhen << " y " << y;
                EXPECT_EQ(grid->visualRect(g).top(), band->visualRect(b).top()) << AWhen;
                EXPECT_EQ(grid->visualRect(g).height(), band->visualRect(b).height()) << AWhen;
                EXPECT_EQ(grid->selectionModel()->isSelected(g),
                          band->selectionModel()->isSelected(b))
                    << AWhen << " y " << y;
                EXPECT_EQ(grid->currentIndex().siblingAtColumn(0) == g.siblingAtColumn(0),
                          band->currentIndex().siblingAtColumn(0) == b.siblingAtColumn(0))
                    << AWhen << " y " << y;
            }
            EXPECT_GT(rows, 5) << AWhen;
        };
        same("shown");
        const int top = recordAt(grid, gridX(), 1);
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        EXPECT_NE(recordAt(grid, gridX(), 1), top);
        same("scrolled");
        grid->collapse(model.index(2, 0));
        QApplication::processEvents();
        same("a branch closed");
        grid->expand(model.index(2, 0));
        QApplication::processEvents();
        same("the branch opened");
        grid->Header()->SortClick(note, false);
        grid->Header()->SortClick(note, false);
        QApplication::processEvents();
        same("sorted");
        // Keys on the grid, then on the band, past the last row shown.
        const auto press = [](QWidget *AWidget, Qt::Key AKey, int ATimes) {
            for (int i = 0; i < ATimes; ++i) {
                QKeyEvent event(QEvent::KeyPress, AKey, Qt::NoModifier);
                QApplication::sendEvent(AWidget, &event);
            }
            QApplication::processEvents();
        };
        grid->setFocus();
        press(grid, Qt::Key_Home, 1);
        press(grid, Qt::Key_Down, 3);
        same("keys on the grid");
        const int homeTop = recordAt(grid, gridX(), 1);
        EXPECT_EQ(recordAt(grid, gridX(),
                           grid->visualRect(grid->currentIndex().siblingAtColumn(note)).center().y()),
                  grid->currentIndex().data(TGridModel::RecordIndexRole).toInt());
        band->setFocus();
        press(band, Qt::Key_Down, 25);
        same("keys on the band");
        EXPECT_NE(recordAt(grid, gridX(), 1), homeTop) << "the keys scrolled both";
        // A click on the band's third row focuses and selects its record;
        // one on the grid's fifth that one.
        const int third = band->visualRect(band->indexAt(QPoint(bandX(), 1))).height() * 5 / 2;
        SendClick(band->viewport(), QPoint(bandX(), third));
        QApplication::processEvents();
        EXPECT_EQ(grid->currentIndex().data(TGridModel::RecordIndexRole).toInt(),
                  recordAt(band, bandX(), third));
        same("a click on the band");
        SendClick(grid->viewport(), QPoint(gridX(), third * 2));
        QApplication::processEvents();
        EXPECT_EQ(grid->currentIndex().data(TGridModel::RecordIndexRole).toInt(),
                  recordAt(grid, gridX(), third * 2));
        same("a click on the grid");
        // Shift and a click on the band choose the rows from the last row
        // clicked there to this one, though that row is scrolled far away.
        grid->scrollToTop();
        QApplication::processEvents();
        SendClick(band->viewport(), QPoint(bandX(), third));
        const QModelIndex from = grid->currentIndex();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const int last = band->viewport()->height() - third;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(bandX(), last),
                              band->viewport()->mapToGlobal(QPointF(bandX(), last)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::ShiftModifier);
            QApplication::sendEvent(band->viewport(), &event);
        }
        QApplication::processEvents();
        int between = 1;
        for (QModelIndex i = from; i.isValid() && i.siblingAtColumn(0) !=
                                                      grid->currentIndex().siblingAtColumn(0);
             i = grid->indexBelow(i))
            ++between;
        EXPECT_GT(between, 20);
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), between);
        same("a range chosen on the band");
        // The wheel on the band scrolls both.
        const int before = grid->verticalScrollBar()->value();
        const QPointF at(bandX(), third);
        QWheelEvent wheel(at, band->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(band->viewport(), &wheel);
        QApplication::processEvents();
        EXPECT_LT(grid->verticalScrollBar()->value(), before);
        same("the wheel on the band");
        // A filter leaves some of the rows.
        auto *filter = new TStringGridFilter(gfkUser);
        filter->SetText(QStringLiteral("1"));
        filter->SetFields({t->Note});
        form.Core().GridFilters().AddFilter(filter);
        QApplication::processEvents();
        same("filtered");
        form.SetFormShowing(false);
    }
    t->DecRefCount();
}

TEST(GridSubForm, AColumnIsWideEnoughForItsFooter)
{
    GridFootSums sums;
    GridFootSumTable *t = sums.t;
    const int own = DefaultColumnWidth(t->Sum);
    const int narrow = 60;
    enum { byGrid, savedDefault, savedNarrow, dragged };
    for (int way : {byGrid, savedDefault, savedNarrow, dragged}) {
        SCOPED_TRACE(way);
        TGridSubForm form;
        form.resize(900, 300);
        TGridCore &core = form.Core();
        core.InitializeEx({}, t, {gfoWaitForRecordsFilled}, {}, {}, {});
        TGridColumn *sum = core.FieldToColumn(t->Sum);
        ASSERT_NE(sum, nullptr);
        ASSERT_EQ(sum->Width, own);
        if (way == savedDefault || way == savedNarrow) {
            TKnot settings(QStringLiteral("Settings"));
            TKnot *columns = settings.AddKnot(QStringLiteral("Columns"));
            for (int i = 0; i < core.Model().ColumnCount(); ++i)
                if (TGridColumn *c = core.Model().Columns(i); c->Visible)
                    columns->AddKnot(QStringLiteral("Column"))
                        ->WriteInt(QStringLiteral("Width"),
                                   c == sum && way == savedNarrow ? narrow : c->Width);
            core.ApplyTunedTable(settings.AsText());
        }
        TGridFooter *footer = GridFootShow(form);
        TGridTreeView *view = form.TreeList();
        ASSERT_TRUE(footer->isVisible());
        const int index = core.Model().ColumnIndex(sum);
        if (way == dragged) {
            view->header()->resizeSection(index, narrow);
            // The texts read again keep the user's width.
            view->ColumnsChanged();
        }
        // The sum is wider than the column's own width, its values and its
        // caption.
        const QString text = core.FooterText(sum);
        const QFontMetrics footerMetrics(footer->font());
        const QFontMetrics cellMetrics(view->font());
        const int need = footerMetrics.horizontalAdvance(text);
        ASSERT_GT(need + 8, own) << text.toStdString();
        EXPECT_LT(cellMetrics.horizontalAdvance(sum->Header), need);
        for (int row = 0; row < core.Model().rowCount(); ++row) {
            const QString cell = core.Model().index(row, index).data().toString();
            EXPECT_LT(cellMetrics.horizontalAdvance(cell), need) << cell.toStdString();
        }
        const int shown = view->columnWidth(index);
        if (way == byGrid || way == savedDefault) {
            EXPECT_EQ(footerMetrics.elidedText(text, Qt::ElideRight, shown - 8).toStdString(),
                      text.toStdString())
                << shown;
            EXPECT_EQ(sum->Width, own) << "the column's own width stays the default";
            EXPECT_FALSE(sum->WidthByUser);
        } else {
            EXPECT_EQ(shown, narrow);
            EXPECT_EQ(sum->Width, narrow);
            EXPECT_TRUE(sum->WidthByUser);
            const QPoint at(GridFootCellX(footer, sum), footer->height() / 2);
            ASSERT_GE(at.x(), 0);
            QHelpEvent help(QEvent::ToolTip, at, footer->mapToGlobal(at));
            QApplication::sendEvent(footer, &help);
            EXPECT_EQ(QToolTip::text().toStdString(), text.toStdString());
            QToolTip::hideText();
        }
        form.SetFormShowing(false);
    }
}

// The x-range of the dark (text) pixels in the middle rows of a footer as it
// paints itself; an empty pair when it writes nothing.
std::pair<int, int> GridFootTextSpan(TGridFooter *AFooter)
{
    const QImage image = AFooter->grab().toImage();
    int first = -1;
    int last = -1;
    const qreal ratio = image.devicePixelRatio();
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                const int at = int(x / ratio);
                first = first < 0 ? at : std::min(first, at);
                last = std::max(last, at);
            }
    return {first, last};
}

// A sum whose column is scrolled partly out of the list's view is written
// whole in the part of the column the view shows, not cut at the footer's
// edge nor under the scroll bar; scrolled back, it stands under its column.
TEST(GridSubForm, AFooterSumShowsWholeWhileItsColumnIsPartlyScrolledOut)
{
    GridFootSums sums;
    TGridSubForm form;
    form.resize(500, 300);
    TGridCore &core = form.Core();
    core.InitializeEx({}, sums.t, {gfoWaitForRecordsFilled}, {}, {}, {});
    TGridFooter *footer = GridFootShow(form);
    TGridTreeView *view = form.TreeList();
    ASSERT_TRUE(footer->isVisible());
    TGridColumn *sum = core.FieldToColumn(sums.t->Sum);
    const int index = core.Model().ColumnIndex(sum);
    const int text = QFontMetrics(footer->font()).horizontalAdvance(core.FooterText(sum));
    // The sum's column runs 40 pixels past the view's right edge; the part
    // the view shows has room for the sum.
    const int viewLeft =
        view->viewport()->mapTo(&form, QPoint()).x() - footer->mapTo(&form, QPoint()).x();
    const int viewRight = viewLeft + view->viewport()->width();
    ASSERT_GT(view->viewport()->width(), text + 40);
    view->header()->resizeSection(index, view->viewport()->width() + 40);
    QApplication::processEvents();
    ASSERT_EQ(view->horizontalScrollBar()->value(), 0);
    const int cellLeft = viewLeft + view->header()->sectionViewportPosition(index);
    ASSERT_EQ(cellLeft + view->header()->sectionSize(index), viewRight + 40);
    auto [first, last] = GridFootTextSpan(footer);
    EXPECT_GE(first, cellLeft);
    EXPECT_LT(last, viewRight) << "written under the scroll bar or past the footer";
    EXPECT_GE(last - first + 1, text - 3) << "the sum is cut";
    // Scrolled to the end, the whole column shows and the sum ends at its
    // right edge.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const int scrolledRight = viewLeft + view->header()->sectionViewportPosition(index) +
                              view->header()->sectionSize(index);
    ASSERT_LE(scrolledRight, viewRight);
    std::tie(first, last) = GridFootTextSpan(footer);
    EXPECT_GE(last - first + 1, text - 3);
    EXPECT_LT(last, scrolledRight);
    EXPECT_GT(last, scrolledRight - 12);
    form.SetFormShowing(false);
}

// ---- screenshots

QString GridShotFolder(const TestFolder &ATemp)
{
    const QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return ATemp.path();
    QDir().mkpath(folder);
    return folder;
}

void GridShotSave(const QPixmap &APixmap, const QString &AFolder, const QString &AName)
{
    ASSERT_FALSE(APixmap.isNull());
    const QPixmap &pixmap = APixmap;
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    const QString file = QDir(AFolder).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
    EXPECT_TRUE(pixmap.save(file)) << file.toStdString();
    std::printf("screenshot: %s\n", qPrintable(file));
    const QImage image = pixmap.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4) << AName.toStdString();
}

void GridShot(QWidget &AWidget, const QString &AFolder, const QString &AName)
{
    AWidget.show();
    QApplication::processEvents();
    GridShotSave(AWidget.grab(), AFolder, AName);
}

void GridShotAddRooms(BusinessDataBase &ADb)
{
    for (const char *name : {"2", "10", "1a", "Люкс 3", "101"})
        ADb.InTransaction([&] {
            return AddRecord(ADb.rooms,
                             [&] { ADb.rooms->NameField()->SetValue(QString::fromUtf8(name)); });
        });
}

TEST(GridScreenshots, RoomsAndCashbox)
{
    GlobalFixture global;
    TestFolder temp;
    BusinessDataBase db;
    GridShotAddRooms(db);
    const TID ivanov = db.AddClient(QStringLiteral("Иванов Иван"));
    const TID petrov = db.AddClient(QStringLiteral("Петров Пётр"));
    db.AddBalanceMove(ivanov, 5000);
    db.AddBalanceMove(petrov, 12500);
    db.AddBalanceMove(ivanov, -1500);
    const struct {
        TTlmTable *Table;
        const char *Name;
    } grids[] = {{db.rooms, "grid-rooms"}, {db.cashbox, "grid-cashbox"}};
    for (const auto &g : grids) {
        TGridSubForm form;
        form.resize(1000, 420);
        form.Core().Initialize(g.Table, {gfoWaitForRecordsFilled});
        form.SetFormShowing(true);
        EXPECT_GT(form.Core().Model().NodeCount(), 0) << g.Name;
        form.Core().SelectFirstRecord();
        GridShot(form, GridShotFolder(temp), QString::fromLatin1(g.Name));
        form.SetFormShowing(false);
    }
}

// The sum under a narrow money column shows whole.
TEST(GridScreenshots, FooterSum)
{
    TestFolder temp;
    GridFootSums sums;
    TGridSubForm form;
    form.resize(700, 360);
    form.Core().InitializeEx({}, sums.t, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    form.Core().SelectFirstRecord();
    GridShot(form, GridShotFolder(temp), QStringLiteral("grid-footer-sum"));
    TGridColumn *sum = form.Core().FieldToColumn(sums.t->Sum);
    const int shown = form.TreeList()->columnWidth(form.Core().Model().ColumnIndex(sum));
    EXPECT_GE(shown, form.Footer()->TextWidth(form.Core().Model().ColumnIndex(sum)));
    form.SetFormShowing(false);
}

// Whether a cell's text shows whole in its column: the room the style and
// the grid's delegate leave for the text holds it.
bool GridCellTextShowsWhole(TGridTreeView *AView, const QModelIndex &AIndex)
{
    QStyleOptionViewItem option;
    option.initFrom(AView);
    option.font = AView->font();
    option.text = AIndex.data(Qt::DisplayRole).toString();
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.rect = QRect(0, 0, AView->columnWidth(AIndex.column()), 24).adjusted(2, 0, -2, 0);
    const QRect text = AView->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, AView);
    return QFontMetrics(option.font).horizontalAdvance(option.text) + 2 * GridDelegateTextMargin <=
           text.width();
}

// A phone column of a list shows a whole phone of the usual form, in the
// list's font and after the font changes.
TEST(GridSubForm, APhoneColumnShowsAWholePhone)
{
    GlobalFixture global;
    BusinessDataBase db;
    db.InTransaction([&] {
        return AddRecord(db.clients, [&] {
            db.clients->NameField()->SetValue(QStringLiteral("Иванов Иван"));
            db.clients->Phone()->SetValue(QStringLiteral("+7 921 555-11-20"));
        });
    });
    TGridSubForm form;
    form.resize(1000, 360);
    form.Core().Initialize(db.clients, {gfoWaitForRecordsFilled});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    TGridTreeView *view = form.TreeList();
    TGridColumn *phone = form.Core().FieldToColumn(db.clients->Phone());
    ASSERT_NE(phone, nullptr);
    ASSERT_TRUE(phone->Visible);
    const QModelIndex cell = form.Core().Model().index(0, form.Core().Model().ColumnIndex(phone));
    ASSERT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("+7 921 555-11-20"));
    EXPECT_TRUE(GridCellTextShowsWhole(view, cell)) << view->columnWidth(cell.column());
    QFont larger = view->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    view->setFont(larger);
    QApplication::processEvents();
    EXPECT_TRUE(GridCellTextShowsWhole(view, cell)) << view->columnWidth(cell.column());
    form.SetFormShowing(false);
}

// A caption longer than its column's own width shows whole in the header
// while the width is the grid's; the user's width is kept.
TEST(GridSubForm, AColumnIsWideEnoughForItsCaption)
{
    GridFootSums sums;
    TGridSubForm form;
    form.resize(900, 360);
    form.Core().InitializeEx({}, sums.t, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    TGridTreeView *view = form.TreeList();
    const QFontMetrics metrics(view->header()->font());
    TGridColumn *sum = form.Core().FieldToColumn(sums.t->Sum);
    ASSERT_NE(sum, nullptr);
    const int index = form.Core().Model().ColumnIndex(sum);
    sum->Header = QStringLiteral("Сумма к оплате по всем договорам клиента");
    ASSERT_GT(metrics.horizontalAdvance(sum->Header), sum->Width);
    view->ColumnsChanged();
    QApplication::processEvents();
    EXPECT_GE(view->columnWidth(index), metrics.horizontalAdvance(sum->Header) + 8);
    view->header()->resizeSection(index, 60);
    view->ColumnsChanged();
    EXPECT_EQ(view->columnWidth(index), 60);
    form.SetFormShowing(false);
}

} // namespace

namespace {

TEST(GridScreenshots, SearchBoxAndResetBar)
{
    GlobalFixture global;
    TestFolder temp;
    BusinessDataBase db;
    GridShotAddRooms(db);
    TGridSubForm form;
    form.resize(1000, 420);
    form.Core().Initialize(db.rooms, {gfoWaitForRecordsFilled});
    form.SetFormShowing(true);
    ASSERT_NE(form.SearchBox(), nullptr);
    form.Core().SetFilterTimerInterval(1);
    form.SearchBox()->setText(QStringLiteral("люкс"));
    EXPECT_EQ(form.Core().SearchText(), QStringLiteral("люкс"));
    form.Core().FilterTimerFired();
    EXPECT_EQ(form.Core().Model().NodeCount(), 1);
    GridShot(form, GridShotFolder(temp), QStringLiteral("grid-rooms-search"));
    // Escape in the box empties it; the grid's reset empties it too.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.SearchBox(), &escape);
    EXPECT_EQ(form.SearchBox()->text(), QString());
    EXPECT_EQ(form.Core().SearchText(), QString());
    form.SearchBox()->setText(QStringLiteral("10"));
    form.Core().FilterTimerFired();
    form.Core().ResetUserFilters();
    EXPECT_EQ(form.SearchBox()->text(), QString());
    form.SetFormShowing(false);
}

} // namespace

namespace {

TEST(GridScreenshots, HeaderFiltersAndLookupList)
{
    GlobalFixture global;
    TestFolder temp;
    BusinessDataBase db;
    auto *types = static_cast<TTlmTable *>(RoomTypesTable);
    TID standard;
    for (const char *name : {"Стандарт", "Люкс", "Апартаменты"}) {
        const TID id = db.InTransaction([&] {
            return AddRecord(types, [&] { types->NameField()->SetValue(QString::fromUtf8(name)); });
        });
        if (standard.isEmpty())
            standard = id;
    }
    GridShotAddRooms(db);
    TGridSubForm form;
    form.resize(1000, 420);
    form.Core().Initialize(db.rooms, {gfoWaitForRecordsFilled});
    form.Core().SetFilterTimerInterval(1);
    form.SetFormShowing(true);
    // A filter on the names: its reset button; the mouse over the type: its
    // filter button.
    auto *filter = new TStringGridFilter(gfkUser);
    filter->SetText(QStringLiteral("1"));
    form.Core().ReplaceColumnFilter(db.rooms->NameField(), filter);
    form.Core().FilterTimerFired();
    form.show();
    QApplication::processEvents();
    TGridHeaderView *header = form.TreeList()->Header();
    TGridColumn *type = form.Core().FieldToColumn(db.rooms->RoomType()->Name());
    ASSERT_NE(type, nullptr);
    const int typeColumn = form.Core().Model().ColumnIndex(type);
    const QPoint over(header->sectionViewportPosition(typeColumn) + 20, header->height() / 2);
    QMouseEvent move(QEvent::MouseMove, over, header->viewport()->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    EXPECT_TRUE(header->HasFilterButton(typeColumn));
    GridShot(form, GridShotFolder(temp), QStringLiteral("grid-header-filters"));

    // The type of a room chosen from the list dropped from its cell.
    form.Core().ResetUserFilters();
    form.Core().FilterTimerFired();
    form.Core().SetReadOnly(false);
    form.Core().SelectFirstRecord();
    form.Core().ExecuteAction(gaEditing);
    ASSERT_TRUE(form.Core().EditingMode());
    const QModelIndex cell = form.TreeList()->currentIndex().siblingAtColumn(typeColumn);
    form.TreeList()->setCurrentIndex(cell);
    form.TreeList()->edit(cell);
    auto *editor = form.TreeList()->findChild<TGridLookupEditor *>();
    ASSERT_NE(editor, nullptr);
    editor->DropDown();
    QApplication::processEvents();
    QPixmap shot = form.grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(editor->List()->pos() - form.mapToGlobal(QPoint()),
                           editor->List()->grab());
    }
    GridShotSave(shot, GridShotFolder(temp), QStringLiteral("grid-lookup-list"));
    form.Core().Cancel();
    form.SetFormShowing(false);
}

} // namespace

namespace {

// A grid shown read-only and switched writable offers the editing command,
// edits in place and chooses a room's type from its list; switched read-only
// again it leaves the editing mode and no cell is editable.
TEST(GridSubForm, AGridSwitchedReadOnlyOffersNoEditingAndSwitchedBackDoes)
{
    GlobalFixture global;
    BusinessDataBase db;
    GridShotAddRooms(db);
    TGridSubForm form;
    form.resize(800, 300);
    TGridCore &core = form.Core();
    core.Initialize(db.rooms, {gfoWaitForRecordsFilled});
    core.SetReadOnly(true);
    core.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    core.SelectFirstRecord();
    TGridColumn *type = core.FieldToColumn(db.rooms->RoomType()->Name());
    ASSERT_NE(type, nullptr);
    const int typeColumn = core.Model().ColumnIndex(type);
    auto typeCellEditable = [&] {
        const QModelIndex cell = form.TreeList()->currentIndex().siblingAtColumn(typeColumn);
        return core.Model().flags(cell).testFlag(Qt::ItemIsEditable);
    };
    core.UpdateCommands();
    EXPECT_FALSE(core.Action(gaEditing).Enabled);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        core.SetReadOnly(false);
        EXPECT_TRUE(core.Action(gaEditing).Enabled);
        EXPECT_EQ(type->Editor, gekLookup) << "the type is chosen from its list again";
        EXPECT_FALSE(core.EditingMode());
        core.ExecuteAction(gaEditing);
        ASSERT_TRUE(core.EditingMode());
        EXPECT_TRUE(typeCellEditable());

        core.SetReadOnly(true);
        EXPECT_FALSE(core.EditingMode());
        EXPECT_FALSE(core.Action(gaEditing).Enabled);
        EXPECT_FALSE(core.Action(gaEditing).Checked);
        EXPECT_FALSE(typeCellEditable());
        EXPECT_NE(type->Editor, gekLookup) << "no list to choose from";
    }
    form.SetFormShowing(false);
}

} // namespace

namespace {

// A cell's text from the store is shown in its hint as written: markup in a
// guest's name or note is no picture and no link.
TEST(GridSubForm, ACellsHintShowsMarkupAsWritten)
{
    GridDataBase d;
    const QString hostile = QStringLiteral(
        "<img src=\"/usr/share/icons/hicolor/48x48/apps/x.png\"> <a href=\"http://example.com\">"
        "Иванов</a>: заметка длиннее колонки");
    AddRecord(d.rows, [&] {
        d.rows->Name->SetValue(QStringLiteral("a"));
        d.rows->Text->SetValue(hostile);
    });
    TGridSubForm form;
    form.resize(600, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    TGridTreeView *view = form.TreeList();
    const int column = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(d.rows->Text));
    ASSERT_GE(column, 0);
    ASSERT_FALSE(view->isColumnHidden(column));
    view->header()->resizeSection(column, 60);
    QApplication::processEvents();
    const QRect cell = view->visualRect(view->model()->index(0, column));
    ASSERT_TRUE(cell.isValid());
    QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &help);
    QLabel *tip = ShownToolTipLabel();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), hostile);
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    QToolTip::hideText();
}

} // namespace
