// Pictures of the booking chessboard over a small database: two buildings,
// a flat with places, an order of every state, a split order, an overlap, a
// service badge, a resource strip and cleanings; then the same in price
// mode. Saved as PNG to the folder named by TELLOMAR_SCREENSHOT_DIR, else to
// "tellomar-matrix" in the temporary folder; the paths are printed. Run it
// with QT_SCALE_FACTOR=2 too for the pictures at scale 2.
#include "../shell/ShellFixture.h"
#include "ChessboardTestUtil.h"

#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "matrix/chessboard/unChessboardCommands.h"
#include "matrix/chessboard/unChessboardPrintCommands.h"
#include "matrix/chessboard/unOrdersView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QString ShotFile(const QString &AName)
{
    QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
    // An unset variable and one set to nothing both read as empty here, and both lead to the
    // temporary folder.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("tellomar-matrix"));
    // The result is not looked at: if the folder can't be made, the save in Shot fails and reports
    // it.
    QDir().mkpath(folder);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    return QDir(folder).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
}

// Grabs the widget as it stands, so callers process pending events first. An ASSERT here leaves
// only this function: the test is marked failed but goes on to its next picture.
void Shot(QWidget &AWidget, const QString &AName)
{
    const QPixmap pixmap = AWidget.grab();
    ASSERT_FALSE(pixmap.isNull());
    const QString file = ShotFile(AName);
    ASSERT_TRUE(pixmap.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
}

// One long scenario whose steps build on each other: the tables are filled first, then a page is
// opened over them and taken through plain view, prices, zoom and menus, and last the orders grid
// reads the same tables.
TEST(ChessboardScreenshot, TheBookingChessboardAndItsPrices)
{
    // The program's look: its images, painters and badges.
    GlobalFixture global;
    ChessboardDataBase db;
    // The settings are shared by the whole process, so the last line of the test puts this back to
    // 0.
    GlobalSettings().MatrixHeadTotals = 1;
    const TID north = db.AddBuilding(QStringLiteral("Корпус «Север»"));
    const TID south = db.AddBuilding(QStringLiteral("Корпус «Юг»"));
    const TID std = db.AddType(QStringLiteral("Стандарт"), QStringLiteral("Двухместный номер с видом на сад"));
    const TID lux = db.AddType(QStringLiteral("Люкс"));
    const TID hostel = db.AddType(QStringLiteral("Хостел"));
    // With true the price belongs to a room type, with false, as for the family room below, to a
    // single room.
    db.SetDayPrice(true, std, 2500);
    db.SetDayPrice(true, lux, 6800);
    db.SetDayPrice(true, hostel, 900);
    QList<TID> rooms;
    // Gives rooms[0] to rooms[3], captioned 11 to 14; the family room added next is rooms[4]. The
    // flat and its places stay out of the list, so the indexes used by the orders don't shift.
    for (int i = 1; i <= 4; ++i)
        rooms << db.AddRoom({QStringLiteral("Номер 1%1").arg(i), north, std, 2});
    rooms << db.AddRoom({QStringLiteral("Люкс 201"), north, lux, 4, {}, {}, gmFamily});
    // Differs from the 6800 of the room's type on purpose: the check in price mode expects 7500,
    // which shows that the room's own price wins.
    db.SetDayPrice(false, rooms.last(), 7500);
    const TID flat = db.AddRoom({QStringLiteral("Комната 1"), south, hostel, 6});
    const TID bed1 = db.AddRoom({QStringLiteral("Место 1"), south, hostel, 1, flat, {}, gmMale});
    const TID bed2 = db.AddRoom({QStringLiteral("Место 2"), south, hostel, 1, flat, {}, gmFemale});
    const TID bed3 = db.AddRoom({QStringLiteral("Место 3"), south, hostel, 1, flat});

    const QStringList names = {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Петрова Анна"),
                               QStringLiteral("Сидоров Олег"), QStringLiteral("Кузнецова Мария"),
                               QStringLiteral("Смирнов Павел"), QStringLiteral("Волкова Елена"),
                               QStringLiteral("Фёдоров Никита"), QStringLiteral("Морозова Ольга")};
    QList<TID> guests;
    for (const QString &name : names)
        guests << db.AddClient(name);
    // Dates are counted in days from here, so t + 0.5 is the middle of today.
    const TDateTime t = ChessToday;
    db.AddOrder({{rooms[0]}, t - 6, t - 2, osDeparted, {guests[0]}, 12000, 12000, "100101"});
    const TID living = db.AddOrder({{rooms[0]}, t - 1, t + 4, osLiving, {guests[1], guests[2]},
                                    15000, 6000, "100102", 2});
    // This order and the next share a room from t + 4 to t + 6, which makes the overlap in the
    // picture.
    db.AddOrder({{rooms[1]}, t + 1, t + 6, osReserved, {guests[3]}, 10000, 0, "100103"});
    db.AddOrder({{rooms[1]}, t + 4, t + 8, osUnprocessed, {guests[4]}, 8000, 0, "100104"});
    db.AddOrder({{rooms[2]}, t - 3, t + 2, osRepair, {}, 0, 0, "100105"});
    db.AddOrder({{rooms[2]}, t + 5, t + 9, osTemporary, {guests[5]}, 9000, 0, "100106"});
    // First part of the split order, ending at t + 3. The second part starts at that moment in
    // another room, with the same key and guest, and is tied to this one by passing its id last.
    const TID first = db.AddOrder({{rooms[3]}, t - 2, t + 3, osLiving, {guests[6]}, 20000,
                                   10000, "100107", 1, {}, QStringLiteral("Поздний выезд")});
    db.AddOrder({{rooms[4]}, t + 3, t + 8, osLiving, {guests[6]}, 20000, 10000, "100107", 1, first});
    db.AddOrder({{rooms[4]}, t - 4, t + 1, osLiving, {guests[7]}, 30000, 30000, "100108", 3});
    db.AddOrder({{bed1}, t - 2, t + 5, osLiving, {guests[4]}, 5000, 2500, "100109"});
    db.AddOrder({{bed2}, t, t + 3, osReserved, {guests[5]}, 2700, 0, "100110"});
    db.AddOrder({{bed3}, t + 2, t + 6, osReserved, {guests[1]}, 3600, 0, "100111"});
    db.AddOrder({{rooms[3]}, t - 9, t - 3, osDeparted, {guests[2]}, 6000, 6000, "100112"});
    db.AddOrder({{rooms[2]}, t - 12, t - 5, osCancelled, {guests[3]}, 0, 0, "100113"});

    const TID breakfast = db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), 0x0000A5FF);
    const TID transfer = db.AddService(QStringLiteral("Трансфер"), QStringLiteral("Т"), 0x00C08000);
    db.AddOrderService(living, breakfast);
    db.AddOrderService(living, transfer);
    // Lies within the days of its order, which runs from t - 1 to t + 4.
    db.AddExecution(living, t + 0.5, t + 2.5);
    const TID daily = db.AddCleaningType(QStringLiteral("Текущая"), 1);
    const TID general = db.AddCleaningType(QStringLiteral("Генеральная"), 3);
    db.AddCleaning(rooms[1], t, daily);
    db.AddCleaning(rooms[2], t + 1, general);
    db.AddCleaning(rooms[3], t + 2, daily);

    TChessPage page(QSize(1180, 470));
    TOrderMatrixEx *m = page.Matrix();
    // The bars and row nodes must exist before an order can be selected or a room's node looked
    // up.
    m->FillMatrix();
    m->SetCenterDateTime(t + 6);
    m->SelectOrder(OrderLayerClassOf<TOrderLayer>(), first);
    // Lets queued layout and painting run, so that the grab shows the final state.
    QApplication::processEvents();
    Shot(*page.Page, QStringLiteral("chessboard"));
    // Captions in black over the bars, and the percentages in the header.
    EXPECT_FALSE(m->OccupancyText(m->PosToCol(m->DateTimeToPos(t + 0.5, false), false)).isEmpty());

    page.Page->SetPriceMode(true, 0);
    QApplication::processEvents();
    Shot(*page.Page, QStringLiteral("chessboard-prices"));
    const auto *luxRow = static_cast<TCustomMatrixNodePriced *>(m->RoomNode(rooms[4]));
    // Prices() is a pointer that may be null, so it is checked before the next line reads through
    // it.
    ASSERT_TRUE(luxRow->Prices());
    // The middle of the day falls inside a column, where midnight would sit on the border between
    // two.
    EXPECT_EQ(luxRow->Prices()->value(m->PosToCol(m->DateTimeToPos(t + 0.5, false), false)),
              QStringLiteral("7500"));

    page.Page->SetPriceMode(false);

    // A step out and two in: the bars laid out on each new axis, the split
    // order still selected.
    TOrderMatrixSubForm *form = page.Page->Form();
    const TDateMatrixScale scale = form->Scale();
    // Taken before the zoom steps: one out and two in must each be served by a range fill, hence
    // the + 3 below.
    const int ranged = m->FillRangeCount();
    form->ScaleDown();
    m->SetCenterDateTime(t + 6);
    QApplication::processEvents();
    Shot(*page.Page, QStringLiteral("chessboard-zoomed-out"));
    form->ScaleUp();
    form->ScaleUp();
    // The two parts of the split order meet at t + 3, so the closer picture is centred on their
    // joint.
    m->SetCenterDateTime(t + 3);
    QApplication::processEvents();
    Shot(*page.Page, QStringLiteral("chessboard-zoomed-in"));
    EXPECT_EQ(m->FillRangeCount(), ranged + 3);
    for (const TOrderLayer *bar : page.Bars(first))
        EXPECT_TRUE(bar->Selected());
    form->SetScale(scale);

    // The menus of a cell, a day and "more", with every installed command.
    struct Bodies {
        Bodies()
        {
            InstallChessboardCommands();
            InstallChessboardPrintCommands();
        }
        // The command bodies and the print procedure are global. Clearing them in a destructor
        // also covers an ASSERT that leaves the test early.
        ~Bodies()
        {
            ChessboardCommandBodies().fill({});
            PrintMatrixByTemplateProc() = {};
        }
    } bodies;
    // Has to follow the installation above, so that the commands are brought up to date with their
    // bodies in place.
    page.Page->UpdateCommands();
    int row = -1;
    for (int i = 0; i < m->VisibleNodeCount(); ++i)
        if (m->VisibleNodes(i)->Data() == rooms[3])
            row = i;
    ASSERT_GE(row, 0);
    // t + 1.5 is inside the first part of the split order (t - 2 to t + 3) in this row, so the
    // cell menu opens on a cell its bar covers.
    m->SetFocusedCell(m->PosToCol(m->DateTimeToPos(t + 1.5, false), false), row);
    // Selected again after the focus has moved, so the menu finds this order selected whatever the
    // move did to the selection.
    m->SelectOrder(OrderLayerClassOf<TOrderLayer>(), first);
    const auto menuShot = [&](QMenu *AMenu, const QString &AName) {
        // popup() returns at once, where exec() would block until the menu closed and leave no
        // chance to grab it.
        AMenu->popup(page.Page->mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        Shot(*AMenu, AName);
        AMenu->hide();
    };
    menuShot(page.Page->CellMenu(), QStringLiteral("chessboard-cell-menu"));
    EXPECT_TRUE(page.Page->Command(cbcSeparateOrder)->isVisible());
    EXPECT_EQ(page.Page->CellMenu()->defaultAction(), page.Page->Command(cbcEdit));
    EXPECT_EQ(page.Page->CleaningItems().size(), 2);
    menuShot(page.Page->DateMenu(), QStringLiteral("chessboard-date-menu"));
    menuShot(page.Page->MoreMenu(), QStringLiteral("chessboard-more-menu"));
    EXPECT_TRUE(page.Page->Command(cbcPrintClients)->isVisible());
    EXPECT_TRUE(page.Page->Command(cbcPrintOrders)->isVisible());

    // The orders grid with its batch commands.
    TViewDescriptors registry;
    registry.Add(10, ViewClassOf<TForms>());
    TViewsContainer container(nullptr, nullptr);
    // The views must be created before FindItem can look for the one over the orders.
    container.CreateViewsAndForms(registry);
    TViewItem *item = container.FindItem(db.orders);
    ASSERT_TRUE(item);
    // Declared after the container, so it is destroyed first, while the view item it was
    // initialized with still exists.
    TGridSubForm grid;
    grid.resize(1180, 420);
    grid.Core().Initialize(item, {}, {}, {}, {});
    QStringList commands;
    for (const TCommand &c : grid.Core().Commands())
        commands << c.Caption;
    EXPECT_TRUE(commands.contains(QStringLiteral("Завершить заказы..."))) << commands.join(u',').toStdString();
    grid.show();
    grid.SetFormShowing(true);
    // The grid fills a moment after it is shown.
    QElapsedTimer waited;
    waited.start();
    // Polls for rows for up to 3 seconds. The loop may also end by running out of time, which is
    // why the row count is checked once more after it.
    while (grid.Core().Model().rowCount() == 0 && waited.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GT(grid.Core().Model().rowCount(), 0);
    QApplication::processEvents();
    Shot(grid, QStringLiteral("orders-grid"));
    // Ends the showing state before the grid is destroyed, as TChessPage does for its page.
    grid.SetFormShowing(false);

    GlobalSettings().MatrixHeadTotals = 0;
}

} // namespace
