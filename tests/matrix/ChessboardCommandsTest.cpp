// The chessboard's own commands: splitting an order on a day, toggling a
// cleaning on a cell, the orders of a day, the modes and copying the period
// as a picture.
#include "ChessboardTestUtil.h"

#include "../orders/MessageBoxRecorder.h"

#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTableLocks.h"
#include "matrix/chessboard/unChessboardCommands.h"

#include <QAction>
#include "shell/unPopupForms.h"
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test gets its own database with two rooms and no orders or cleanings. The tests call a
// command, then compare record counts and read the fields back under a read lock, so a count that
// stays the same shows that the command neither added nor removed a record.
struct ChessboardCommands : ::testing::Test {
    ChessboardDataBase db;
    TID room, other;
    void SetUp() override
    {
        room = db.AddRoom({QStringLiteral("101")});
        other = db.AddRoom({QStringLiteral("102")});
    }
    int OrderCount()
    {
        TTableReadLock lock(db.orders);
        return db.orders->RecordCount();
    }
    int CleaningCount()
    {
        TTableReadLock lock(db.cleaning);
        return db.cleaning->RecordCount();
    }
};

TEST_F(ChessboardCommands, AnOrderIsSplitOnlyStrictlyInsideItsPeriod)
{
    const TID order = db.AddOrder({{room}, ChessToday, ChessToday + 4});
    MessageBoxRecorder boxes;
    // Offsets 0, 4 and 6 are the first day, the last day and a day past the end of a four-day
    // order. Each call has to throw; a plain return reaches ADD_FAILURE.
    for (const TDateTime day : {ChessToday, ChessToday + 4, ChessToday + 6}) {
        try {
            Chessboard::SplitOrder(db.orders, order, day);
            ADD_FAILURE() << "split on day " << day - ChessToday;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Нельзя разделить заказ в день его начала или окончания"));
        }
    }
    // A refused day must fail before the question is asked, so no message box may have been
    // recorded by now.
    EXPECT_TRUE(boxes.Texts.isEmpty());
    EXPECT_EQ(OrderCount(), 1);

    // Inside the period it asks first; No changes nothing.
    boxes.Answers = {IDNO};
    // An empty ID is how a declined split is told from a done one.
    EXPECT_TRUE(Chessboard::SplitOrder(db.orders, order, ChessToday + 2).isEmpty());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Действительно разделить заказ 12.03.2026?")));
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Подтверждение"));
    EXPECT_EQ(boxes.Flags[0], MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(OrderCount(), 1);

    // Answers is not filled again: the one IDNO served the call above, and this call has to go
    // through.
    const TID part = Chessboard::SplitOrder(db.orders, order, ChessToday + 2);
    ASSERT_FALSE(part.isEmpty());
    // Held to the end of the test because every field read below belongs to the record that Locate
    // last moved to. The old order keeps its ID and now runs from 10 to 12 March, the new one
    // takes 12 to 14 March in the same room, and the old one points to it through BindToOrderID.
    // DateOf drops the time of day before comparing.
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(order));
    EXPECT_EQ(DateOf(db.orders->DateTo()->Value()), ChessToday + 2);
    EXPECT_EQ(db.orders->BindToOrderID()->Value(), part);
    ASSERT_TRUE(db.orders->Locate(part));
    EXPECT_EQ(DateOf(db.orders->DateFrom()->Value()), ChessToday + 2);
    EXPECT_EQ(DateOf(db.orders->DateTo()->Value()), ChessToday + 4);
    EXPECT_EQ(db.orders->Locations()->Value(), TIDs({room}));
}

TEST_F(ChessboardCommands, ACleaningToggledTwiceIsAssignedThenWithdrawn)
{
    const TID type = db.AddCleaningType(QStringLiteral("Текущая"), 0);
    using Chessboard::TCleaningToggle;
    // The moment passed is 46091.7, but the record must hold the whole day 46091, as the check of
    // Date below shows. Otherwise the second toggle, called with the bare day, would not meet the
    // same record.
    EXPECT_EQ(Chessboard::ToggleCleaning(db.cleaning, ChessToday + 0.7, false, room, type),
              TCleaningToggle::Appended);
    {
        // The inner block gives the read lock back before the next toggle changes the table.
        TTableReadLock lock(db.cleaning);
        ASSERT_TRUE(db.cleaning->LocateNonReady(ChessToday, {}, room, type));
        // A cleaning made by the toggle has Kind 0, which is what lets the second toggle delete
        // it. The next test sets Kind to 1 and gets another outcome.
        EXPECT_EQ(db.cleaning->Kind()->Value(), 0);
        EXPECT_EQ(db.cleaning->Date()->Value(), ChessToday);
    }
    EXPECT_EQ(CleaningCount(), 1);
    EXPECT_EQ(Chessboard::ToggleCleaning(db.cleaning, ChessToday, false, room, type),
              TCleaningToggle::Deleted);
    EXPECT_EQ(CleaningCount(), 0);
}

TEST_F(ChessboardCommands, ACleaningOfTheRulesIsMarkedDoneInsteadOfDeleted)
{
    const TID type = db.AddCleaningType(QStringLiteral("Генеральная"), 1);
    const TID planned = db.AddCleaning(room, ChessToday, type);
    db.BeginTransaction(etpNormal);
    // AddCleaning leaves Kind alone, so it is set here. With Kind 1 the toggle must keep the
    // record and only set Ready.
    EditRecord(db.cleaning, planned, [&] { db.cleaning->Kind()->SetValue(1); });
    db.EndTransaction();
    // Another room's and another day's cleanings are not this cell's.
    db.AddCleaning(other, ChessToday, type);
    EXPECT_EQ(Chessboard::ToggleCleaning(db.cleaning, ChessToday, false, room, type),
              Chessboard::TCleaningToggle::MarkedReady);
    // The planned cleaning and the other room's one: nothing was deleted and nothing was appended
    // in its place.
    EXPECT_EQ(CleaningCount(), 2);
    TTableReadLock lock(db.cleaning);
    ASSERT_TRUE(db.cleaning->Locate(planned));
    EXPECT_TRUE(db.cleaning->Ready()->Value());
    EXPECT_EQ(db.cleaning->Kind()->Value(), 1);
}

TEST_F(ChessboardCommands, TheOrdersOfADayAreThoseStartingFinishingOrRunningOverIt)
{
    // The day is 15 March. The orders run 15 to 17 (starts), 12 to 15 (ends), 14 to 16 (over), 11
    // to 13 (before) and 17 to 19 (after). Each kind must accept exactly one of the first three,
    // so an order that starts or ends on the day does not count as running over it.
    const TDateTime day = ChessToday + 5;
    const TID starts = db.AddOrder({{room}, day, day + 2});
    const TID ends = db.AddOrder({{room}, day - 3, day});
    const TID over = db.AddOrder({{other}, day - 1, day + 1});
    const TID before = db.AddOrder({{other}, day - 4, day - 2});
    const TID after = db.AddOrder({{other}, day + 2, day + 4});
    using Chessboard::TDayOrders;
    const struct {
        TDayOrders Kind;
        QString Caption;
        TIDs Listed;
    } cases[] = {
        {TDayOrders::Started, QStringLiteral("Начинаются 15.03.2026"), {starts}},
        {TDayOrders::Finished, QStringLiteral("Завершаются 15.03.2026"), {ends}},
        {TDayOrders::Working, QStringLiteral("Выполняются 15.03.2026"), {over}},
    };
    for (const auto &c : cases) {
        // The added 0.3 checks that a time of day does not change the caption.
        EXPECT_EQ(Chessboard::DayOrdersCaption(c.Kind, day + 0.3), c.Caption);
        TGridFilters filters;
        filters.SetTable(db.orders);
        Chessboard::FilterDayOrders(filters, db.orders, c.Kind, day);
        TIDs listed;
        TTableReadLock lock(db.orders);
        for (const TID &id : {starts, ends, over, before, after}) {
            ASSERT_TRUE(db.orders->Locate(id));
            // CurrentAccepted judges the record the table stands on, which is why Locate comes
            // first for each order.
            if (filters.CurrentAccepted())
                listed.append(id);
        }
        EXPECT_EQ(listed, c.Listed) << c.Caption.toStdString();
    }
}

// The command bodies installed while it lives.
struct CommandBodies {
    // The bodies live in a table shared by the whole process, so the destructor empties it again
    // and later tests do not inherit them. Declare this before the page: locals are destroyed in
    // reverse order, and the bodies then outlast the page whose commands use them.
    CommandBodies() { InstallChessboardCommands(); }
    ~CommandBodies() { ChessboardCommandBodies().fill({}); }
};

TEST_F(ChessboardCommands, TheModesFollowTheirItems)
{
    CommandBodies bodies;
    TChessPage page;
    page.Page->UpdateCommands();
    QAction *price3 = page.Page->Command(cbcPrice3);
    price3->trigger();
    EXPECT_TRUE(page.Matrix()->ShowPrices());
    EXPECT_EQ(page.Matrix()->PriceNumber(), 3);
    // isVisibleTo asks whether the notice would show if the page were shown, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(page.Page->PriceModeNotice()->isVisibleTo(page.Page.get()));
    page.Page->Command(cbcPriceWeb)->trigger();
    EXPECT_EQ(page.Matrix()->PriceNumber(), 10);
    // The price modes exclude one another: choosing the web price moves the number from 3 to 10
    // and takes the mark off the earlier item.
    EXPECT_FALSE(price3->isChecked());
    // The item in force leaves the mode.
    page.Page->Command(cbcPriceWeb)->trigger();
    EXPECT_FALSE(page.Matrix()->ShowPrices());
    EXPECT_FALSE(page.Page->PriceModeNotice()->isVisibleTo(page.Page.get()));
    // Walks the enum values between the two ends, so a price command declared outside that span
    // would not be checked here.
    for (int c = cbcPriceDef; c <= cbcPriceWeb; ++c)
        EXPECT_FALSE(page.Page->Command(TChessboardCommand(c))->isChecked());

    page.Page->Command(cbcCleaningMode)->trigger();
    EXPECT_TRUE(page.Matrix()->ShowCleaning());
    page.Page->Command(cbcCleaningMode)->trigger();
    EXPECT_FALSE(page.Matrix()->ShowCleaning());
    // The starting state is read first, so the test holds whichever way the setting stands by
    // default.
    const bool keys = page.Matrix()->ShowOrderKeys();
    page.Page->Command(cbcShowOrderKeys)->trigger();
    EXPECT_EQ(page.Matrix()->ShowOrderKeys(), !keys);
    const bool clients = page.Matrix()->ShowOrderClients();
    page.Page->Command(cbcShowOrderClients)->trigger();
    EXPECT_EQ(page.Matrix()->ShowOrderClients(), !clients);
}

TEST_F(ChessboardCommands, AMonthPictureIsTheRoomColumnAndTheWholeMonth)
{
    db.AddOrder({{room}, ChessToday - 2, ChessToday + 3});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // The size expected below is made of the room column, the top header and the cells only, so a
    // visible date picker is ruled out first.
    ASSERT_FALSE(page.Page->Form()->DatePicker()->isVisible());
    const TDateTime first = EncodeDate(2026, 3, 1);
    // The width of March is the distance between the positions of 1 March and 1 April, which keeps
    // the test free of any fixed day width.
    const int month = m->DateTimeToPos(EncodeDate(2026, 4, 1), true) - m->DateTimeToPos(first, true);
    ASSERT_GT(month, 0);
    const int left = m->LeftFixedControl()->width();
    const int height = m->TopFixedControl()->height() + m->ClientControl()->height();
    // Both centres lie in March, the 10th and the 28th, so both pictures must have the same size:
    // the month counts, not the days in view around the centre.
    for (const TDateTime centre : {ChessToday, EncodeDate(2026, 3, 28)}) {
        m->SetCenterDateTime(centre);
        const QImage image = Chessboard::PeriodImage(page.Page.get());
        EXPECT_EQ(image.width(), left + month);
        EXPECT_EQ(image.height(), height);
    }
}

TEST_F(ChessboardCommands, TheCellMenuOffersTheCleaningTypesOfTheDayAndMarksThePendingOnes)
{
    const TID current = db.AddCleaningType(QStringLiteral("Текущая"), 1);
    const TID later = db.AddCleaningType(QStringLiteral("Сезонная"), 2);
    db.BeginTransaction(etpNormal);
    EditRecord(db.cleaningTypes, later, [&] {
        db.cleaningTypes->FieldByName(QStringLiteral("ActualFrom"))
            ->SetAsVariant(TVariant(ChessToday + 10));
    });
    db.EndTransaction();
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // The row is looked up by the room's ID because its place among the visible nodes is not
    // assumed; -1 stays when no node holds the room and stops the test.
    int row = -1;
    for (int i = 0; i < m->VisibleNodeCount(); ++i)
        if (m->VisibleNodes(i)->Data() == room)
            row = i;
    ASSERT_GE(row, 0);
    // Noon is used so that cutting the quotient to an integer lands inside the day and not on its
    // edge. With Step 1 and a range starting ten days before today, 10.5 gives column 10. The
    // later col + 10 counts on one column being one day.
    const int col = int((ChessToday + 0.5 - m->MinDateTime()) / m->Step());
    m->SetFocusedCell(col, row);
    ASSERT_EQ(DateOf(m->ColLeftDateTime(col)), ChessToday);

    // Gives the texts in menu order, with a star after each checked item, so one comparison covers
    // presence, order and marks.
    const auto names = [&] {
        QStringList result;
        for (QAction *a : page.Page->CleaningItems())
            result << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        return result;
    };
    page.Page->PrepareCellMenu();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Текущая")});
    const QList<QAction *> first = page.Page->CleaningItems();
    // A pending cleaning marks its type; the items are not made again.
    db.AddCleaning(room, ChessToday, current);
    page.Page->PrepareCellMenu();
    // The lists hold pointers, so this compares the action objects themselves and not their texts.
    EXPECT_EQ(page.Page->CleaningItems(), first);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Текущая*")});
    // A new type makes them again.
    db.AddCleaningType(QStringLiteral("Генеральная"), 3);
    page.Page->PrepareCellMenu();
    // The type made last comes first: the items are ordered by name, not by when they were added.
    EXPECT_EQ(names(), QStringList({QStringLiteral("Генеральная"), QStringLiteral("Текущая*")}));
    // On the day the seasonal type starts it is offered.
    m->SetFocusedCell(col + 10, row);
    page.Page->PrepareCellMenu();
    // The star is gone because the pending cleaning belongs to 10 March and the focused cell is
    // now 20 March.
    EXPECT_EQ(names(), QStringList({QStringLiteral("Генеральная"), QStringLiteral("Сезонная"),
                                    QStringLiteral("Текущая")}));
}

TEST_F(ChessboardCommands, TheMatrixTemplatesJoinTheMoreMenuAndPrintTheChosenDate)
{
    QTemporaryDir folder;
    // The folder ends with a slash because the paths below are joined to it by plain
    // concatenation.
    db.Folder = folder.path() + QLatin1Char('/');
    QDir().mkpath(db.Folder + QStringLiteral("Templates/Matrix"));
    QFile file(db.Folder + QStringLiteral("Templates/Matrix/Сводка.odt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The template stays empty, since only its name and path matter: the name without the
    // extension becomes the item's text.
    file.close();
    QString printed;
    TDateTime printedOn = 0;
    // The print procedure is replaced by one that only notes its arguments. It holds references to
    // the two locals above and must not outlive them.
    PrintMatrixByTemplateProc() = [&](const QString &AFile, TDateTime ADate) {
        printed = AFile;
        printedOn = ADate;
    };
    // Declared after those locals, so it is destroyed before them, also when a failed ASSERT
    // leaves the test early.
    struct Reset {
        ~Reset() { PrintMatrixByTemplateProc() = {}; }
    } reset;
    TChessPage page;
    // The signal is emitted by hand, so the menu's preparation runs without opening the menu.
    Q_EMIT page.Page->MoreMenu()->aboutToShow();
    ASSERT_EQ(page.Page->TemplateItems().size(), 1);
    QAction *item = page.Page->TemplateItems().first();
    EXPECT_EQ(item->text(), QStringLiteral("Сводка"));
    const QList<QAction *> items = page.Page->MoreMenu()->actions();
    EXPECT_EQ(items.indexOf(item), items.indexOf(page.Page->Command(cbcPrintClients)) + 1);

    // The trigger below waits in a modal dialog, so the click on OK has to be queued beforehand
    // and runs from the dialog's own event loop. Queued after the trigger, it would come too late
    // and the test would hang.
    QTimer::singleShot(0, [] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Печать Сводки на дату"));
        for (auto *button : modal->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("OK"))
                button->click();
    });
    item->trigger();
    EXPECT_EQ(printed, file.fileName());
    // OK was pressed without touching the date, so the dialog must have offered today.
    EXPECT_EQ(printedOn, ChessToday);
}

TEST_F(ChessboardCommands, ADoubleClickOnABarRunsTheCellMenusDefaultItem)
{
    const TID order = db.AddOrder({{room}, ChessToday + 1, ChessToday + 3});
    QList<TID> opened;
    // The table's own edit handler is put aside and given back at the end; the one set here only
    // notes which record was to be opened.
    const TEditFormExecute saved = db.orders->EditFormExecute();
    db.orders->SetEditFormExecute([&](TEditFormParams &AParams) {
        opened << AParams.RecordID;
        return false;
    });
    CommandBodies bodies;
    TChessPage page;
    {
        // Locate and ShowCurrentOrder share one lock, so the order found is still the current
        // record when the page goes to it.
        TTableReadLock lock(db.orders);
        ASSERT_TRUE(db.orders->Locate(order));
        page.Page->ShowCurrentOrder({});
    }
    // Lets posted events run before the bar is looked up.
    QApplication::processEvents();
    TOrderLayer *bar = page.Bar(order);
    ASSERT_TRUE(bar);
    auto *box = static_cast<TMatrixRangeBox *>(page.Matrix()->ClientControl());
    // The bar's bounds are in page coordinates, while the mouse events need a point of the
    // viewport.
    const QPoint at = box->PageToScreen(bar->BoundsRect().center());
    const auto send = [&](QEvent::Type AType) {
        // Qt reports the buttons still held after the event, so a release of the left button
        // carries NoButton.
        QMouseEvent event(AType, at, box->viewport()->mapToGlobal(at), Qt::LeftButton,
                          AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(box->viewport(), &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    // A single click must not open the order.
    EXPECT_TRUE(opened.isEmpty());
    // The menu of the bar: "Открыть..." is its default item.
    Q_EMIT page.Page->CellMenu()->aboutToShow();
    EXPECT_EQ(page.Page->CellMenu()->defaultAction(), page.Page->Command(cbcEdit));
    // Qt delivers a double click in place of the second press, so the full sequence is press,
    // release, double click, release.
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(opened, QList<TID>{order});
    db.orders->SetEditFormExecute(saved);
}

} // namespace
