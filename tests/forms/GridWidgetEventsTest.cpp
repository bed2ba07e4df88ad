// The grid's widgets at work: the column filter button, the lookup list
// dropped from a cell, Ctrl+C and Ctrl+F, and a price cell's tariffs.
#include "GridFixture.h"
#include "PricesTestDataBase.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "controls/widgets/baComEdit.h"
#include "forms/grid/unGridLookupList.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unFilterPopupForm.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// CreateFields takes no arguments, so the table that Room looks into is handed over through this
// variable. It has to be assigned before that method runs; the lookup test sets it ahead of adding
// the table.
TTlmFieldHostTable *GridWgtTarget = nullptr;

// A table with a name and one lookup, whose cells therefore open with the list editor.
class GridWgtStaysTable : public TTlmTable
{
public:
    TTlmLookupField *Room = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Room = AddLookupField(QStringLiteral("Room"), QStringLiteral("Номер"), {}, GridWgtTarget);
    }
};

// Delivers a left-button mouse event synchronously, so its effects can be checked as soon as the
// call returns. AAt is in the coordinates of AWidget itself, which for a header means its
// viewport.
void GridWgtMouse(QWidget *AWidget, QEvent::Type AType, const QPoint &AAt)
{
    // Qt wants the buttons held after the event in the fifth argument: a release reports none, a
    // press reports the left one.
    QMouseEvent event(AType, AAt, AWidget->mapToGlobal(AAt), Qt::LeftButton,
                      AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(AWidget, &event);
}

// Sends a key press without a release, straight to the widget whether or not it has the focus. It
// bypasses Qt's shortcut map, so the widget's own key handling or an event filter has to answer.
void GridWgtKey(QWidget *AWidget, int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, AKey, AModifiers);
    QApplication::sendEvent(AWidget, &event);
}

// Waits for the grid's filter timer.
void GridWgtWaitForFill(TGridCore &ACore)
{
    // The wait gives up silently after two seconds, so a timer that never stops shows up as a
    // failed expectation in the caller and not as a hang. With no active timer it returns at once.
    QElapsedTimer timer;
    timer.start();
    while (ACore.FilterTimerActive() && timer.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(GridWidgets, TheFilterButtonOpensThePopupWhoseChoiceFiltersTheColumn)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("ab"));
    d.AddRow(QStringLiteral("cd"));
    // The pop-up hook is shared by the whole program, so its former value is kept and put back at
    // the end of the test.
    const TGridColumnFilterPopup saved = GridColumnFilterPopup();
    GridColumnFilterPopup() = [](TGridCore &AGrid, TGridColumn *AColumn, QWidget *AOwner,
                                 const QPoint &AAt, const std::function<void()> &AOnHiding) {
        PopupColumnFilter(AGrid, AColumn, AOwner, AAt, AOnHiding);
    };
    TGridSubForm form;
    form.resize(700, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    // One millisecond keeps the waits short while a changed filter still goes through the timer,
    // which is checked below.
    form.Core().SetFilterTimerInterval(1);
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    TGridHeaderView *header = form.TreeList()->Header();
    // A field leads to its column and the column to its index in the model, the same number the
    // header uses for its section.
    const int number = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(d.rows->Number));
    ASSERT_FALSE(form.TreeList()->isColumnHidden(number));
    // The mouse over the header shows the button; a click on it opens the pop-up.
    const QPoint at(header->sectionViewportPosition(number) + header->sectionSize(number) - 11,
                    header->height() / 2);
    // The point lies 11 pixels inside the right edge of the section, at half the header's height,
    // in viewport coordinates.
    GridWgtMouse(header->viewport(), QEvent::MouseMove, at);
    ASSERT_TRUE(header->HasFilterButton(number));
    GridWgtMouse(header->viewport(), QEvent::MouseButtonPress, at);
    GridWgtMouse(header->viewport(), QEvent::MouseButtonRelease, at);
    EXPECT_EQ(header->FilterPopupSection(), number);
    // The pointer turns null by itself should the form be deleted.
    QPointer<TFilterPopupForm> popup = form.window()->findChild<TFilterPopupForm *>();
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(popup->Kind(), fkNumber);
    EXPECT_EQ(GridNames(form.Core(), d.rows->Name), QStringList({"ab", "cd"}));

    // QLineEdit emits textEdited only for the user's typing, not for setText, so the signal is
    // emitted by hand.
    popup->FromEdit()->setText(QStringLiteral("1"));
    Q_EMIT popup->FromEdit()->textEdited(QStringLiteral("1"));
    EXPECT_TRUE(form.Core().FilterTimerActive()) << "the refill waits for the timer";
    GridWgtWaitForFill(form.Core());
    EXPECT_TRUE(GridNames(form.Core(), d.rows->Name).isEmpty()) << "both numbers are 0";
    EXPECT_TRUE(header->HasResetButton(number));
    // clear() emits no textEdited either. The empty text lifts the lower bound of 1, so both rows
    // with 0 come back and the reset button goes.
    popup->FromEdit()->clear();
    Q_EMIT popup->FromEdit()->textEdited(QString());
    GridWgtWaitForFill(form.Core());
    EXPECT_EQ(GridNames(form.Core(), d.rows->Name), QStringList({"ab", "cd"}));
    EXPECT_FALSE(header->HasResetButton(number));
    popup->close();
    EXPECT_EQ(header->FilterPopupSection(), -1);
    // Carries out pending deleteLater calls now, while the grid still exists.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form.SetFormShowing(false);
    GridColumnFilterPopup() = saved;
}

TEST(GridWidgets, ALookupCellDropsItsListAndEnterWritesTheChoice)
{
    GridDataBase d;
    GridWgtTarget = d.rows;
    auto *stays = d.db.Add<GridWgtStaysTable>(QStringLiteral("Stays"), QStringLiteral("S"));
    // This reference is held beyond the form's life and released by the DecRefCount at the end.
    stays->IncRefCount();
    // "b" goes in before "a", so finding "a" first in the list proves sorting and not the order of
    // insertion.
    d.AddRow(QStringLiteral("b"));
    const TID a = d.AddRow(QStringLiteral("a"));
    AddRecord(stays, [&] { stays->NameField()->SetAsVariant(TVariant(QStringLiteral("stay"))); });
    {
        // The form lives in a block of its own, so it is gone before the table is read back and
        // released.
        TGridSubForm form;
        form.resize(600, 300);
        form.Core().InitializeEx({}, stays, {gfoWaitForRecordsFilled}, {}, {}, {});
        form.SetFormShowing(true);
        form.show();
        QApplication::processEvents();
        form.Core().SelectFirstRecord();
        form.Core().ExecuteAction(gaEditing);
        ASSERT_TRUE(form.Core().EditingMode());
        TGridColumn *room = form.Core().FieldToColumn(stays->Room->Name());
        ASSERT_NE(room, nullptr);
        ASSERT_EQ(room->Editor, gekLookup);
        const QModelIndex cell =
            form.Core().Model().IndexOf(form.Core().FocusedNode(), form.Core().Model().ColumnIndex(room));
        form.TreeList()->setCurrentIndex(cell);
        form.TreeList()->edit(cell);
        auto *editor = form.TreeList()->findChild<TGridLookupEditor *>();
        ASSERT_NE(editor, nullptr);
        // The list is looked for only after a turn of the event loop.
        QApplication::processEvents();
        ASSERT_TRUE(editor->List()->isVisible()) << "the list drops when the cell opens";
        ASSERT_EQ(editor->List()->count(), 2);
        EXPECT_EQ(editor->List()->item(0)->text(), QStringLiteral("a"));
        // The keys go to the line edit inside the editor, which is where a user would type. Room
        // starts empty, so one Down moves to the first item, "a", and Enter writes that record's
        // ID.
        auto *text = editor->findChild<QLineEdit *>();
        GridWgtKey(text, Qt::Key_Down);
        EXPECT_FALSE(stays->IsEditing()) << "moving through the list writes nothing";
        GridWgtKey(text, Qt::Key_Return);
        // A closed cell editor is removed through deleteLater, so findChild could still find it
        // until these events are delivered.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form.TreeList()->findChild<TGridLookupEditor *>(), nullptr) << "the editor closed";
        form.Core().Post();
        form.SetFormShowing(false);
    }
    // Room is read from the table itself, not from the grid, to show that Post stored the choice.
    stays->BeginRead();
    stays->First();
    EXPECT_EQ(stays->Room->ID()->Value(), a);
    stays->EndRead();
    stays->DecRefCount();
}

TEST(GridWidgets, CtrlCCopiesTheCellAndCtrlFGoesToTheSearchBox)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("first"), 1234);
    TGridSubForm form;
    form.resize(600, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    form.Core().SelectFirstRecord();
    TGridTreeView *view = form.TreeList();
    const int number = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(d.rows->Number));
    // Keeps the row and moves only the column, as Ctrl+C copies the current cell.
    view->setCurrentIndex(view->currentIndex().siblingAtColumn(number));
    // Text left from earlier would otherwise blur the check.
    QApplication::clipboard()->clear();
    GridWgtKey(view, Qt::Key_C, Qt::ControlModifier);
    // Comparing with the cell's display text keeps the test independent of how 1234 is formatted.
    EXPECT_EQ(QApplication::clipboard()->text(), view->currentIndex().data().toString());
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());

    form.SearchBox()->setText(QStringLiteral("fir"));
    GridWgtKey(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form.SearchBox()->selectedText(), QStringLiteral("fir"));
    // The grid's shortcuts work from the box; Ctrl+A stays the box's own.
    GridWgtKey(form.SearchBox(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(form.Core().EditingMode());
    // Ctrl+F left the whole text selected; without deselecting, the next check would pass even if
    // Ctrl+A did nothing.
    form.SearchBox()->deselect();
    GridWgtKey(form.SearchBox(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form.SearchBox()->selectedText(), QStringLiteral("fir"));
    form.SetFormShowing(false);
}

TEST(GridWidgets, ADoubleClickOnAPriceCellWhileEditingOpensItsTariffs)
{
    PricesTestDataBase db;
    AddRecord(db.rooms, [&] { db.rooms->NameField()->SetAsVariant(TVariant(QStringLiteral("101"))); });
    TGridCore grid;
    ShowGrid(grid, db.rooms);
    grid.SelectFirstRecord();
    TGridColumn *price = grid.FieldToColumn(db.rooms->Price);
    ASSERT_NE(price, nullptr);
    TGridNode *node = grid.FocusedNode();
    // Not while the cells are not editable.
    EXPECT_EQ(grid.CellDoubleClick(node, price, false), gdcCellDblClick);
    grid.ExecuteAction(gaEditing);
    ASSERT_TRUE(grid.EditingMode());
    QString title;
    // The tariffs window is modal and CellDoubleClick returns only after it closes, so something
    // must close it from inside its own event loop. A zero-interval timer fires there on every
    // turn.
    QTimer guard;
    guard.setInterval(0);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        // Until the window is up there is no modal widget and the tick does nothing. The title is
        // read before closing.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            title = modal->windowTitle();
            modal->close();
        }
    });
    guard.start();
    EXPECT_EQ(grid.CellDoubleClick(node, price, false), gdcPrices);
    guard.stop();
    EXPECT_EQ(title, QStringLiteral("Цена"));
    grid.SetFormShowing(false);
}

// The same cell is opened twice: closed with 5 untouched it must not start an edit cycle, closed
// with 7 in place of 5 it must.
TEST(GridWidgets, AnEditorLeftAsItWasShownWritesNothing)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"), 5);
    TGridSubForm form;
    form.resize(600, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    form.Core().SelectFirstRecord();
    form.Core().ExecuteAction(gaEditing);
    TGridTreeView *view = form.TreeList();
    const int number = form.Core().Model().ColumnIndex(form.Core().FieldToColumn(d.rows->Number));
    const QModelIndex cell = view->currentIndex().siblingAtColumn(number);
    view->setCurrentIndex(cell);
    view->edit(cell);
    view->CloseEditor();
    EXPECT_FALSE(d.rows->IsEditing()) << "no edit cycle for an unchanged value";
    view->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("7"));
    view->CloseEditor();
    EXPECT_TRUE(d.rows->IsEditing());
    // Ends the edit cycle the changed value began, before the form goes.
    form.Core().Post();
    form.SetFormShowing(false);
}

// Fitted to the grid's width, the columns keep their proportions: a name
// column stays wider than a flag column, and together they fill the width
// without a scroll bar. A wider grid widens them all.
TEST(GridWidgetEvents, FittedColumnsKeepTheirProportions)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("Неустойка за аннулирование заказа"), 1, true);
    TGridSubForm form;
    form.resize(500, 300);
    form.Core().InitializeEx({}, d.rows, {gfoWaitForRecordsFilled, gfoColumnAutoWidth}, {}, {},
                             {});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    TGridTreeView *view = form.TreeList();
    TGridCore &core = form.Core();
    const int name = core.Model().ColumnIndex(core.FieldToColumn(d.rows->Name));
    const int flag = core.Model().ColumnIndex(core.FieldToColumn(d.rows->Flag));
    ASSERT_FALSE(view->isColumnHidden(name));
    ASSERT_FALSE(view->isColumnHidden(flag));
    EXPECT_GT(view->columnWidth(name), 2 * view->columnWidth(flag));
    // Adds up the visible columns only, as hidden ones take no room. It reads the current widths
    // at each call, so it serves both before and after the resize.
    auto shown = [&] {
        int width = 0;
        for (int i = 0; i < core.Model().ColumnCount(); ++i)
            if (!view->isColumnHidden(i))
                width += view->columnWidth(i);
        return width;
    };
    // Two pixels are allowed for rounding when the width is shared out.
    EXPECT_NEAR(shown(), view->viewport()->width(), 2);
    const int before = view->columnWidth(name);
    form.resize(900, 300);
    QApplication::processEvents();
    EXPECT_GT(view->columnWidth(name), before);
    EXPECT_NEAR(shown(), view->viewport()->width(), 2);
    EXPECT_GT(view->columnWidth(name), 2 * view->columnWidth(flag));
}
