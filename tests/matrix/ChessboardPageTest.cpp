// The chessboard page: showing an order, a burst of table changes, the
// user's building, the commands that wait for their bodies and a new order
// from a selected period.
#include "ChessboardTestUtil.h"

#include "controls/widgets/baComEdit.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "matrix/chessboard/unOrdersView.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "orders/form/unOrderFormHooks.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Opens the chessboard page over a small test database and reads back its rows, bars, focus,
// selection and fill counts. The fixture gives the tests two buildings, with rooms 101 and 102 in
// the first and 201 in the second; a test adds its orders, then acts through the page's own calls,
// its actions or synthetic mouse events. Refills after table changes are deferred, so a test runs
// the event loop for a while before it counts them. The dialog hooks and command bodies outlive a
// single test, so a test that sets them empties them before it ends.
void PumpEvents(int AMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // One processEvents call returns as soon as nothing is pending, so the loop keeps calling it
    // until the time is up. That lets timers that fall due within the span fire as well.
    while (timer.elapsed() < AMilliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct ChessboardPage : ::testing::Test {
    // A test's page is a local of its body, so it is destroyed before this database, whose tables
    // it shows.
    ChessboardDataBase db;
    TID a, b, roomA1, roomA2, roomB1;
    void SetUp() override
    {
        a = db.AddBuilding(QStringLiteral("А"));
        b = db.AddBuilding(QStringLiteral("Б"));
        roomA1 = db.AddRoom({QStringLiteral("101"), a});
        roomA2 = db.AddRoom({QStringLiteral("102"), a});
        roomB1 = db.AddRoom({QStringLiteral("201"), b});
    }
};

TEST_F(ChessboardPage, ShowRecordScrollsToTheOrderSelectsItAndFocusesItsRoom)
{
    // One order over two rooms gives two bars, one in each room's row; both must end up selected
    // below.
    const TID order = db.AddOrder({{roomA1, roomA2}, ChessToday + 20, ChessToday + 23});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // With the building collapsed the row of the wanted room is not among the visible ones, so
    // ShowRecord has to open the building before it can focus the room.
    m->FindNode(MatrixNodeClassOf<TMatrixNodeFilial>(), a, {})->SetExpanded(false);
    ASSERT_TRUE(db.orders->Locate(order));
    EXPECT_TRUE(page.Page->ShowRecord(db.orders, roomA2));
    // The order starts at today + 20, so the centre is expected near noon of its first day, give
    // or take a day.
    EXPECT_NEAR(m->CenterDateTime(), ChessToday + 20.5, 1);
    EXPECT_EQ(m->VisibleNodes(m->FocusedRow())->Data(), roomA2);
    EXPECT_EQ(page.Bars(order).size(), 2u);
    for (TOrderLayer *bar : page.Bars(order))
        EXPECT_TRUE(bar->Selected());
    // Only the outcome for a table other than the orders is checked here: a record of the rooms is
    // refused even when the room itself has a row.
    EXPECT_FALSE(page.Page->ShowRecord(db.rooms, roomA2));
    EXPECT_TRUE(page.Page->FocusItem(roomB1));
    EXPECT_EQ(m->VisibleNodes(m->FocusedRow())->Data(), roomB1);
}

TEST_F(ChessboardPage, ShowRecordOfAFilteredOutOrderFailsAfterScrolling)
{
    // The order lies in the second building's room, and the filter below lets through only the
    // rooms of the first, so it has no row to be shown in.
    const TID order = db.AddOrder({{roomB1}, ChessToday + 40, ChessToday + 43});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    auto *onlyA = new TRefGridFilter(gfkInternal);
    onlyA->SetIDs({roomA1, roomA2});
    page.Page->QuickFilters()->Item->ApplyFilter(onlyA);
    m->FocusedRow();
    const int focused = m->FocusedRow();
    ASSERT_TRUE(db.orders->Locate(order));
    // The result is false, yet the time axis has already moved to the order's first day. The
    // focused row and the empty selection must stay as they were.
    EXPECT_FALSE(page.Page->ShowRecord(db.orders, TID()));
    EXPECT_NEAR(m->CenterDateTime(), ChessToday + 40.5, 1);
    EXPECT_EQ(m->FocusedRow(), focused);
    EXPECT_FALSE(m->Layers()->Selected());
}

TEST_F(ChessboardPage, OpeningThePageFillsItOnce)
{
    db.AddOrder({{roomA1}, ChessToday + 2, ChessToday + 5});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // The counters are read straight after opening, so a second fill made during construction
    // would show as 2.
    EXPECT_EQ(m->FillNodesCount(), 1);
    EXPECT_EQ(m->FillLayersCount(), 1);
    // Moved to a tab of its own at start: hidden and shown again over the
    // same tables, it keeps what it holds.
    page.Page->SetFormShowing(false);
    page.Page->SetFormShowing(true);
    EXPECT_EQ(m->FillNodesCount(), 1);
    EXPECT_EQ(m->FillLayersCount(), 1);
    // An order added while it was hidden is there when it shows again.
    page.Page->SetFormShowing(false);
    const TID order = db.AddOrder({{roomA2}, ChessToday + 3, ChessToday + 4});
    page.Page->SetFormShowing(true);
    // Showing the page again costs one more fill of the bars, from 1 to 2, and that fill already
    // holds the order added meanwhile.
    EXPECT_EQ(m->FillLayersCount(), 2);
    EXPECT_NE(page.Bar(order), nullptr);
}

TEST_F(ChessboardPage, ABurstOfChangesRefillsOnce)
{
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // Opening the page has already counted its own fills, so the checks below compare with these
    // starting values rather than with fixed numbers.
    const int rows = m->FillNodesCount(), bars = m->FillLayersCount();
    for (int i = 0; i < 50; ++i)
        db.rooms->NotifyChanges(TTlmTableChanges(etcData));
    // The refill runs from the event loop some time after the notifications; without this wait the
    // counters would still show the old values.
    PumpEvents(150);
    EXPECT_EQ(m->FillNodesCount(), rows + 1);
    // A data change of the rooms renews both rows and bars, and the 50 notifications add one fill
    // to each counter, not 50.
    EXPECT_EQ(m->FillLayersCount(), bars + 1);
    // The orders change only the bars.
    for (int i = 0; i < 50; ++i)
        db.orders->NotifyChanges(TTlmTableChanges(etcRecordCount));
    PumpEvents(150);
    EXPECT_EQ(m->FillNodesCount(), rows + 1);
    // The second burst brings the bars to two fills above the start, while the rows stay at the
    // one fill the rooms caused.
    EXPECT_EQ(m->FillLayersCount(), bars + 2);
    // Hidden, the page listens no more.
    page.Page->SetFormShowing(false);
    db.rooms->NotifyChanges(TTlmTableChanges(etcData));
    PumpEvents(100);
    EXPECT_EQ(m->FillNodesCount(), rows + 1);
}

TEST_F(ChessboardPage, TheUsersBuildingFilterAppliesOnce)
{
    db.Modules.append(129);
    TUserSession session;
    session.InitByCurrentUser(nullptr, true, false);
    // The building has to be set before the page is made, because the page takes the user's filter
    // over while it opens.
    session.SetUserFilial(b);
    TChessPage page;
    EXPECT_EQ(page.Rows(), (QStringList{"Б", "  201"}));
    EXPECT_TRUE(page.Page->QuickFilters()->Filial->FilterActive());
    // The kind marks the filter as coming from the user's building, not from a choice made in the
    // filter box.
    EXPECT_EQ(page.Page->QuickFilters()->Filial->GridFilter()->Kind(), gfkUser);
    page.Page->ResetFilterClick();
    // After the reset the rooms of both buildings are back: 101, 102 and 201.
    EXPECT_EQ(page.Matrix()->RoomRowCount(), 3);
    page.Page->SetFormShowing(false);
    // Showing the page again must not bring the user's filter back once it has been reset, or the
    // reset would last only until the next change of tab.
    page.Page->SetFormShowing(true);
    EXPECT_EQ(page.Matrix()->RoomRowCount(), 3);
    EXPECT_FALSE(page.Page->QuickFilters()->Filial->FilterActive());
}

TEST_F(ChessboardPage, CommandsWaitForTheirBodies)
{
    TChessPage page;
    // Walks the whole command range, so a command added to the enumeration is covered without a
    // change here.
    for (int c = 0; c < ChessboardCommandCount; ++c)
        EXPECT_FALSE(page.Page->Command(TChessboardCommand(c))->isVisible()) << c;
    EXPECT_FALSE(page.Page->FilterAction()->isVisible());
    for (QMenu *menu : {page.Page->CellMenu(), page.Page->DateMenu(), page.Page->MoreMenu()})
        EXPECT_TRUE(menu->isEmpty());
    // Without the order dialog no period can be selected.
    EXPECT_FALSE(page.Matrix()->SelectionOptions() & soAllowSelect);

    int added = 0;
    ChessboardCommandBodies()[cbcAddOrder] = [&](TMatrixSubForm *) { ++added; };
    // Stands in for the filter dialog: it fills in the conditions and returns true, as if the user
    // had accepted them.
    MatrixFilterFormExecuteHook() = [](TMatrixFilterSpec &ASpec) {
        ASpec.Places = true;
        ASpec.MinPlaces = 1;
        return true;
    };
    // The bodies were set after the page was made, so the commands' visibility has to be brought
    // up to date before it is checked.
    page.Page->UpdateCommands();
    EXPECT_TRUE(page.Page->Command(cbcAddOrder)->isVisible());
    // A command whose body is still not set stays hidden when another one gets its body.
    EXPECT_FALSE(page.Page->Command(cbcChannelManagerSync)->isVisible());
    page.Page->Command(cbcAddOrder)->trigger();
    EXPECT_EQ(added, 1);
    page.Page->FilterAction()->trigger();
    // isVisibleTo asks whether the notice would show if the page were shown, so the check does not
    // depend on the page being on screen.
    EXPECT_TRUE(page.Page->FilterNotice()->isVisibleTo(page.Page.get()));
    // The body holds a reference to the local counter, so it must be gone before the test returns;
    // later tests also expect commands without bodies to be hidden.
    ChessboardCommandBodies()[cbcAddOrder] = {};
    MatrixFilterFormExecuteHook() = {};
}

TEST_F(ChessboardPage, ASelectedPeriodOpensTheOrderDialogForTheRoom)
{
    TID room;
    TDateTimePeriod period;
    // Set before the page is made, since the page allows selecting a period only when there is an
    // order dialog to open. The hook notes the room and the period and returns false, as a dialog
    // closed without an order.
    OrderFormExecuteAddExHook() = [&](TAddFormParams &AParams, int AKind, const TID &ARoom,
                                      bool ATimes, const TDateTimePeriod &APeriod) {
        EXPECT_EQ(AParams.Table, OrdersTable);
        EXPECT_TRUE(AParams.ModalMode);
        EXPECT_EQ(AKind, 0);
        EXPECT_FALSE(ATimes);
        room = ARoom;
        period = APeriod;
        return false;
    };
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    EXPECT_TRUE(m->SelectionOptions() & soAllowSelect);
    const int row = m->RoomNode(roomA2)->RowIndex();
    m->SetFocusedRow(row);
    // The selection runs from noon to noon, three nights in the row of room 102, and must reach
    // the dialog with exactly these bounds.
    m->SetSelection({ChessToday + 0.5, ChessToday + 3.5}, row);
    m->SelectionDone();
    // The hook is called within SelectionDone, so it can be emptied before the results are
    // checked. It refers to locals of this test and must not outlive them.
    OrderFormExecuteAddExHook() = {};
    EXPECT_EQ(room, roomA2);
    EXPECT_DOUBLE_EQ(period.Start, ChessToday + 0.5);
    EXPECT_DOUBLE_EQ(period.Finish, ChessToday + 3.5);
    // The selection is dropped even though the dialog returned false.
    EXPECT_FALSE(m->HasSelection());
}

TEST_F(ChessboardPage, TheSearchListsOrdersOfFoundClientsAndOfTheirKeys)
{
    const TID petrova = db.AddClient(QStringLiteral("Петрова Анна"));
    // This order can be found by its client, the next one by its key alone, since it has no
    // client. Each search below must therefore return exactly one of them.
    const TID order = db.AddOrder({{roomA1}, ChessToday, ChessToday + 2, osLiving, {petrova}, 0, 0,
                                   QStringLiteral("777001")});
    const TID other = db.AddOrder({{roomA2}, ChessToday, ChessToday + 2, osLiving, {}, 0, 0,
                                   QStringLiteral("123456")});
    TChessPage page;
    TComEdit *box = page.Page->SearchBox();
    // Lower case and the surname alone: the client is stored as a capitalised full name and must
    // still be found.
    box->setText(QStringLiteral("петрова"));
    page.Page->Search();
    ASSERT_TRUE(page.Page->SearchList());
    EXPECT_EQ(page.Page->SearchResult(), TIDs{order});
    // Its second column is sorted descending.
    {
        TGridModel &model = page.Page->SearchList()->Core().Model();
        // Hidden columns are left out, so shown[1] is the second column the user sees, whatever
        // its index in the model.
        QList<TGridColumn *> shown;
        for (int i = 0; i < model.ColumnCount(); ++i)
            if (model.Columns(i)->Visible)
                shown << model.Columns(i);
        ASSERT_GE(shown.size(), 2);
        EXPECT_EQ(model.SortColumns(), QList<TGridColumn *>{shown[1]});
        EXPECT_TRUE(shown[1]->SortDescending);
    }
    box->setText(QStringLiteral("123456"));
    page.Page->Search();
    EXPECT_EQ(page.Page->SearchResult(), TIDs{other});
    // Nothing found: the list stays open and empty.
    box->setText(QStringLiteral("нет такого"));
    page.Page->Search();
    ASSERT_TRUE(page.Page->SearchList());
    EXPECT_TRUE(page.Page->SearchResult().isEmpty());
    // Clearing the text closes it.
    box->clear();
    // The list is checked only after the pending events have run, as its closing may wait for
    // them.
    QApplication::processEvents();
    EXPECT_FALSE(page.Page->SearchList());
}

// Any cell of a result row shows its order on a click and opens it on a
// double click (the order number's too); a click on the chessboard closes
// the list.
TEST_F(ChessboardPage, EveryCellOfASearchResultShowsAndOpensItsOrder)
{
    const TID order = db.AddOrder({{roomB1}, ChessToday + 30, ChessToday + 32, osReserved, {}, 0,
                                   0, QStringLiteral("777001")});
    QList<TID> opened;
    const TEditFormExecute saved = db.orders->EditFormExecute();
    // Replaces the order's edit form by a record of the IDs it is asked to open, so no dialog
    // blocks the test.
    db.orders->SetEditFormExecute([&](TEditFormParams &AParams) {
        opened << AParams.RecordID;
        return true;
    });
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    auto search = [&] {
        page.Page->SearchBox()->setText(QStringLiteral("777001"));
        page.Page->Search();
        // The list needs its layout before the cells' rectangles and column widths are read below.
        PumpEvents(30);
    };
    search();
    ASSERT_TRUE(page.Page->SearchList());
    ASSERT_EQ(page.Page->SearchResult(), TIDs{order});
    TGridTreeView *view = page.Page->SearchList()->TreeList();
    TGridModel &model = page.Page->SearchList()->Core().Model();
    QList<int> columns;
    // A hidden or zero-width column has no cell to click.
    for (int i = 0; i < model.ColumnCount(); ++i)
        if (!view->isColumnHidden(i) && view->columnWidth(i) > 0)
            columns << i;
    ASSERT_GE(columns.size(), 2);
    // Sends the event straight to the viewport, in whose coordinates visualRect gives the cells. A
    // release reports no button as held, as Qt does for a real one.
    auto mouse = [&](QEvent::Type AType, const QPoint &AAt) {
        QMouseEvent event(AType, AAt, view->viewport()->mapToGlobal(AAt), Qt::LeftButton,
                          AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    for (int column : columns) {
        const QModelIndex index = model.index(0, column);
        const QRect cell = view->visualRect(index);
        ASSERT_TRUE(cell.isValid()) << column;
        const QPoint at = cell.center();
        // A click: the chessboard goes to the order and selects it.
        m->SetCenterDateTime(ChessToday - 20);
        // Scrolling away and clearing the selection undo what the previous column did, so every
        // column has to bring the order back by itself.
        for (TOrderLayer *bar : page.Bars(order))
            bar->SetSelected(false);
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        PumpEvents(30);
        EXPECT_NEAR(m->CenterDateTime(), ChessToday + 30.5, 2) << "column " << column;
        ASSERT_FALSE(page.Bars(order).empty());
        EXPECT_TRUE(page.Bars(order).front()->Selected()) << "column " << column;
        // A double click opens it, once.
        opened.clear();
        // Qt delivers a double click as press, release, double click, release. The first pair is a
        // plain click too, so the list must survive it and the order must still be opened only
        // once.
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at);
        PumpEvents(30);
        EXPECT_EQ(opened, QList<TID>{order}) << "column " << column;
        ASSERT_TRUE(page.Page->SearchList());
    }
    // A click on the chessboard closes the list.
    QWidget *board = m->PanelControl();
    // sendEvent does no hit testing, so the widget under the board's centre is looked up here;
    // childAt gives null when no child lies there, and then the board itself takes the click.
    QWidget *target = board->childAt(board->rect().center());
    if (!target)
        target = board;
    const QPoint at = target->mapFrom(board, board->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    PumpEvents(30);
    EXPECT_FALSE(page.Page->SearchList());
    // The replacement refers to the local list of opened orders, so the saved handler goes back
    // before that list is destroyed.
    db.orders->SetEditFormExecute(saved);
}

TEST_F(ChessboardPage, TheOrdersViewOffersTheChessboardSection)
{
    TViewDescriptors registry;
    registry.Add(10, ViewClassOf<TForms>());
    TViewsContainer container(nullptr, nullptr);
    container.CreateViewsAndForms(registry);
    // The section is looked up by its caption among the views the container built from the
    // registered class.
    TViewItem *item = container.FindItem(QStringLiteral("Сводка"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->HasReadAccess());
    EXPECT_EQ(item->ImageIndex40(), 68);
    // The form class is called to make the widget, which the test then owns.
    std::unique_ptr<QWidget> form(item->FormClass()());
    EXPECT_TRUE(TabFormInterface<ITabFormMatrix>(form.get()));
    TAccessItems rights;
    container.FillAccessItems(rights);
    // The section must also register its access item under this key, so that rights can be given
    // to it.
    EXPECT_TRUE(rights.Find(QStringLiteral("All.Matrix")));
}

} // namespace
