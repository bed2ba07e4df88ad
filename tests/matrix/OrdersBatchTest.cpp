// The orders grid's batch commands and the job cancelling temporary orders,
// and the orders view's sections and rights.
#include "ChessboardFixture.h"

#include "../model/TriggerRecorder.h"
#include "../orders/MessageBoxRecorder.h"

#include "base/process/cuExceptions.h"
#include "engine/tables/unTlmTableLocks.h"
#include "matrix/chessboard/unOrdersBatch.h"
#include "matrix/chessboard/unOrdersView.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/rights/unAccessItems.h"
#include "shell/unNotifyItems.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A database with one room, 101, made anew for each test. ChessToday is 10.03.2026, as the dates
// in the prolonging test show, and the orders are placed relative to it.
struct OrdersBatchTest : ::testing::Test {
    ChessboardDataBase db;
    TID room;
    void SetUp() override { room = db.AddRoom({QStringLiteral("101")}); }
    // Changes the general settings record in a transaction of its own, adding the record under its
    // fixed ID if it does not exist yet. ASet runs while the record is being edited, so it has
    // just to set fields; posting and closing the update follow here.
    template <class F> void EditGen(F &&ASet)
    {
        TGenTable *gen = Gen();
        db.BeginTransaction(etpNormal);
        gen->BeginUpdate();
        if (gen->Locate(GenRecordID))
            gen->Edit();
        else
            gen->AppendWithID(GenRecordID);
        ASet(gen);
        gen->Post();
        gen->EndUpdate(false);
        db.EndTransaction();
    }
    // Gives -1 for an order that is no longer there, which lets a test tell a deleted order from a
    // cancelled one. The read lock is held until the value has been taken.
    int State(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        return db.orders->Locate(AOrder) ? db.orders->State()->Value() : -1;
    }
    // Drops the time of day, so the result can be compared with whole days such as ChessToday + 2.
    TDateTime DateTo(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        return db.orders->Locate(AOrder) ? DateOf(db.orders->DateTo()->Value()) : -1;
    }
};

TEST_F(OrdersBatchTest, FinishingSkipsRepairAndCheckedOutOrders)
{
    // The four orders lie on separate days, so they do not meet in their common room and differ
    // for the command just by state.
    const TID living = db.AddOrder({{room}, ChessToday - 2, ChessToday});
    const TID reserved = db.AddOrder({{room}, ChessToday + 1, ChessToday + 2, osReserved});
    const TID repair = db.AddOrder({{room}, ChessToday + 3, ChessToday + 4, osRepair});
    const TID departed = db.AddOrder({{room}, ChessToday - 5, ChessToday - 3, osDeparted});
    const TIDs all{living, reserved, repair, departed};
    MessageBoxRecorder boxes;
    TriggerRecorder triggers;
    boxes.Answers = {IDNO};
    EXPECT_EQ(OrdersBatch::FinishOrders(db.orders, all), 0);
    // The question counts the four selected orders, including the two that will be skipped.
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Действительно завершить выбранные заказы (4)?")});
    EXPECT_EQ(State(living), osLiving);
    // After No, not even a trigger may fire, as no order was touched.
    EXPECT_TRUE(triggers.Fired.isEmpty());

    // Two of the four are finished: the living and the reserved order. The repair keeps its state,
    // and the departed order is not counted again.
    EXPECT_EQ(OrdersBatch::FinishOrders(db.orders, all), 2);
    EXPECT_EQ(State(living), osDeparted);
    EXPECT_EQ(State(reserved), osDeparted);
    EXPECT_EQ(State(repair), osRepair);
    EXPECT_EQ(State(departed), osDeparted);
    // Besides the events of a changed state, "order finished" for the two.
    TIDs finished;
    for (const FiredTrigger &f : triggers.Fired)
        if (f.Event == 407) {
            EXPECT_EQ(f.Kind, tepkAutomatic);
            finished.append(f.Record);
        }
    // Both lists are sorted because the order in which the events fire is not part of the
    // expectation.
    std::sort(finished.begin(), finished.end());
    TIDs expected{living, reserved};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(finished, expected);
}

TEST_F(OrdersBatchTest, AnEarlierPartOfASplitOrderIsNotProlonged)
{
    const TID first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 0, 0,
                                   QStringLiteral("A-1")});
    // Carries the same number as the first order and is bound to it, which makes the first one an
    // earlier part of a split stay.
    const TID second = db.AddOrder({{room}, ChessToday + 2, ChessToday + 4, osLiving, {}, 0, 0,
                                    QStringLiteral("A-1"), 1, first});
    bool asked = false;
    // Notes that the date was asked for and would accept it, so only the refusal can stop the
    // command.
    const auto ask = [&](TDateTime &) { return asked = true; };
    try {
        // The later part could be prolonged and comes first in the list, but one order that cannot
        // be is enough to refuse the whole batch.
        OrdersBatch::ProlongOrders(db.orders, {second, first}, ask);
        ADD_FAILURE() << "prolonged";
    } catch (const Exception &e) {
        // Just the beginning and the end are compared; how the order is named between them is left
        // open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Заказ \""))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\" нельзя продлить")));
    }
    // The refusal comes before the date question, so the user is not asked for a date that cannot
    // be used, and both orders keep their ends.
    EXPECT_FALSE(asked);
    EXPECT_EQ(DateTo(first), ChessToday + 2);
    EXPECT_EQ(DateTo(second), ChessToday + 4);
}

TEST_F(OrdersBatchTest, ProlongingOffersTheLatestEndAndRefusesAnEarlierDate)
{
    const TID a = db.AddOrder({{room}, ChessToday, ChessToday + 2});
    const TID other = db.AddRoom({QStringLiteral("102")});
    const TID b = db.AddOrder({{other}, ChessToday, ChessToday + 5});
    TDateTime offered = 0;
    // The callback stands in for the date dialog: it receives the proposed date, may change it,
    // and returns whether to go on.
    EXPECT_FALSE(OrdersBatch::ProlongOrders(db.orders, {a, b}, [&](TDateTime &ADate) {
        offered = ADate;
        return false;
    }));
    // The later of the two ends, day 2 and day 5, is offered, since an earlier date would shorten
    // one of the orders.
    EXPECT_EQ(offered, ChessToday + 5);
    try {
        OrdersBatch::ProlongOrders(db.orders, {a, b}, [&](TDateTime &ADate) {
            // Day 4 would prolong the first order, which ends on day 2, but shorten the second,
            // which ends on day 5. The batch is refused, and the message names 14.03 as the date
            // chosen and 15.03 as the earliest one allowed.
            ADate = ChessToday + 4;
            return true;
        });
        ADD_FAILURE() << "prolonged to an earlier date";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Невозможно установить дату завершения 14.03.2026. Для "
                                              "выбранных заказов допустимо продление до 15.03.2026 "
                                              "или позднее"));
    }
    EXPECT_TRUE(OrdersBatch::ProlongOrders(db.orders, {a, b}, [&](TDateTime &ADate) {
        ADate = ChessToday + 7;
        return true;
    }));
    // Both orders get the same new end, the first moving by five days and the second by two.
    EXPECT_EQ(DateTo(a), ChessToday + 7);
    EXPECT_EQ(DateTo(b), ChessToday + 7);
}

// Prolonging into the next guest of the room lists the orders that would
// meet another one and asks, No preselected; No changes nothing.
TEST_F(OrdersBatchTest, ProlongingOverAnotherBookingOfTheRoomAsksFirst)
{
    const TID other = db.AddRoom({QStringLiteral("102")});
    const TID stay = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 0, 0,
                                  QStringLiteral("000501")});
    const TID free = db.AddOrder({{other}, ChessToday, ChessToday + 2, osLiving, {}, 0, 0,
                                  QStringLiteral("000502")});
    // The next guest of room 101 comes on the fourth day; a cancelled
    // booking of room 102 never counts.
    db.AddOrder({{room}, ChessToday + 4, ChessToday + 6, osReserved});
    // Shares day 3 to 4 with the first prolongation of the order in room 102, so already that run
    // would ask if cancelled bookings counted.
    db.AddOrder({{other}, ChessToday + 3, ChessToday + 6, osCancelled});
    // Builds a callback that picks a given day. The day is captured by value because the callback
    // outlives the call that made it.
    const auto toDay = [](TDateTime ADay) {
        return [ADay](TDateTime &ADate) {
            ADate = ADay;
            return true;
        };
    };
    MessageBoxRecorder boxes;
    // Up to the arrival: the ends only touch, nothing to ask.
    EXPECT_TRUE(OrdersBatch::ProlongOrders(db.orders, {stay, free}, toDay(ChessToday + 4)));
    EXPECT_TRUE(boxes.Texts.isEmpty());
    EXPECT_EQ(DateTo(stay), ChessToday + 4);

    // Over it: asked, declined, nothing changed.
    boxes.Answers = {IDNO};
    // One day further, the order in room 101 would meet the guest arriving on day 4. No makes the
    // command return false.
    EXPECT_FALSE(OrdersBatch::ProlongOrders(db.orders, {stay, free}, toDay(ChessToday + 5)));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(
        QStringLiteral("Продленные заказы пересекутся с другими заказами.\r\n")));
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("000501")));
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral(": 101")));
    // The order in room 102 meets no one, so it is left out of the list.
    EXPECT_FALSE(boxes.Texts[0].contains(QStringLiteral("000502")));
    EXPECT_TRUE(boxes.Texts[0].endsWith(QStringLiteral("\r\n\r\nПродолжить?")));
    // The second button is the default one, so pressing Enter without reading declines.
    EXPECT_TRUE(boxes.Flags[0] & MB_DEFBUTTON2);
    EXPECT_EQ(DateTo(stay), ChessToday + 4);
    // Declining holds for the whole batch: the order without a conflict is not prolonged either.
    EXPECT_EQ(DateTo(free), ChessToday + 4);

    // Yes: prolonged as asked.
    boxes.Clear();
    boxes.Answers = {IDYES};
    EXPECT_TRUE(OrdersBatch::ProlongOrders(db.orders, {stay, free}, toDay(ChessToday + 5)));
    EXPECT_EQ(boxes.Texts.size(), 1);
    // Confirmed, the order is prolonged although it now overlaps the next booking; the question is
    // a warning, not a ban.
    EXPECT_EQ(DateTo(stay), ChessToday + 5);
    EXPECT_EQ(DateTo(free), ChessToday + 5);
}

TEST_F(OrdersBatchTest, TemporaryOrdersAreCancelledAfterTheirMinutes)
{
    // The list of workstations needs a name to match, so a made-up one is used where the session
    // has none.
    const QString machine = ApplicationSession()->MachineID().isEmpty()
                                ? QStringLiteral("WS-1")
                                : ApplicationSession()->MachineID();
    // Without a setting no workstation cancels temporary orders.
    EXPECT_FALSE(OrdersBatch::CancelsTemporaryOrders(db.orders, machine));
    EditGen([&](TGenTable *AGen) {
        // The name comes second in a comma-separated list, so the match has to go by entry and not
        // by the whole text.
        AGen->AutoCancelTemporaryOrders()->SetValue(QStringLiteral("OTHER,") + machine);
    });
    EXPECT_TRUE(OrdersBatch::CancelsTemporaryOrders(db.orders, machine));
    // A workstation not listed never cancels.
    EXPECT_FALSE(OrdersBatch::CancelsTemporaryOrders(db.orders, QStringLiteral("WS-9")));

    const TID temporary = db.AddOrder({{room}, ChessToday + 1, ChessToday + 2, osTemporary});
    const TID reserved = db.AddOrder({{room}, ChessToday + 3, ChessToday + 4, osReserved});
    TDateTime created;
    {
        TTableReadLock lock(db.orders);
        ASSERT_TRUE(db.orders->Locate(temporary));
        // The limit is measured from the moment the order was created, so the test reads it back,
        // in local time, and derives the moments it passes in from it.
        created = db.orders->CreateDateTime()->ValueLocal();
    }
    ASSERT_GT(created, 0);
    // Dates count in days, so a minute is a fraction of one.
    const TDateTime minute = 1 / MinsPerDay;
    // With no minutes set, the order survives 179 minutes and is cancelled by 181, which puts the
    // default limit around three hours. The reserved order is left alone, as its state is not
    // temporary.
    EXPECT_EQ(OrdersBatch::CancelTemporaryOrders(db.orders, created + 179 * minute), 0);
    EXPECT_EQ(State(temporary), osTemporary);
    EXPECT_EQ(OrdersBatch::CancelTemporaryOrders(db.orders, created + 181 * minute), 1);
    EXPECT_EQ(State(temporary), osCancelled);
    EXPECT_EQ(State(reserved), osReserved);

    // Deleting method, own minutes.
    const TID next = db.AddOrder({{room}, ChessToday + 5, ChessToday + 6, osTemporary});
    EditGen([&](TGenTable *AGen) {
        // Method 1 deletes the order instead of setting it to cancelled.
        AGen->CancelTemporaryOrdersMethod()->SetValue(1);
        AGen->CancelTemporaryOrdersMinutes()->SetValue(30);
    });
    // The moments are still counted from the first order's creation. The second was made shortly
    // after, and the minute left on either side of the limit of 30 takes up that gap.
    EXPECT_EQ(OrdersBatch::CancelTemporaryOrders(db.orders, created + 29 * minute), 0);
    EXPECT_EQ(OrdersBatch::CancelTemporaryOrders(db.orders, created + 31 * minute), 1);
    EXPECT_EQ(State(next), -1);
    // Already cancelled and so no longer temporary, the first order is not deleted by the new
    // method.
    EXPECT_EQ(State(temporary), osCancelled);
}

// An order split in three (first, middle, last) of 300, the middle one with
// an accommodation line of 100, a named charge of 50 and a service line, the
// others with an accommodation line of 75 each.
struct SplitOrderDeletionTest : OrdersBatchTest {
    TID first, middle, last, named, service;
    // Set when the fixture is constructed, after the base part, so the database already exists by
    // then.
    TOrderLivingTable *lines = static_cast<TOrderLivingTable *>(OrderLivingTable);
    void SetUp() override
    {
        OrdersBatchTest::SetUp();
        // The parts follow each other without a gap, and each later one is bound to the one before
        // it. Each carries the price of the whole stay, 300.
        first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 300});
        middle = db.AddOrder({{room}, ChessToday + 2, ChessToday + 4, osLiving, {}, 300, 0, {}, 1,
                              first});
        last = db.AddOrder({{room}, ChessToday + 4, ChessToday + 6, osLiving, {}, 300, 0, {}, 1,
                            middle});
        // Adds a line to an order and returns its ID. Count and times are 1, so the sum of the
        // line equals its price. An empty name makes it an accommodation line, a name makes it a
        // separate charge.
        const auto line = [&](const QString &AName, double ASumm, const TID &AOrder) {
            return db.In(lines, [&] {
                lines->OrderID()->SetValue(AOrder);
                lines->CustomName()->SetValue(AName);
                lines->Price()->SetValue(TMoney::FromDouble(ASumm));
                lines->Count()->SetValue(1);
                lines->Times()->SetValue(1);
            });
        };
        line({}, 100, middle);
        named = line(QStringLiteral("Трансфер"), 50, middle);
        line({}, 75, first);
        line({}, 75, last);
        service = db.AddOrderService(middle, db.AddService(QStringLiteral("Завтрак"), {}, TColor(0)));
    }
    // What a deletion changes in a part: its links to the neighbours and its price. Comparing the
    // prices exactly works because the tests use whole amounts.
    struct Part {
        TID From, To;
        double Price;
        bool operator==(const Part &) const = default;
    };
    // A deleted part gives "-" for both links and a price of -1. An empty link could not serve for
    // that, as the first and the last part of a stay have one too.
    Part PartOf(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        if (!db.orders->Locate(AOrder))
            return {QStringLiteral("-"), QStringLiteral("-"), -1};
        return {db.orders->BindFromOrderID()->Value(), db.orders->BindToOrderID()->Value(),
                db.orders->Price()->Value().ToDouble()};
    }
    // Reads which order a line belongs to, for the charges and the services alike, as each table
    // passes its own reference field.
    TID OrderOfLine(TTlmTable *ATable, TTlmRefField *AField, const TID &ALine)
    {
        TTableReadLock lock(ATable);
        return ATable->Locate(ALine) ? AField->Value() : TID();
    }
    // Deletes the middle part with the given answer to the question about the split order. AAlso
    // runs after the record is deleted but still inside the command, so an exception from it tests
    // whether a finished deletion is taken back; the checks below are then skipped.
    void Delete(int AAnswer, const std::function<void()> &AAlso = {})
    {
        MessageBoxRecorder boxes;
        boxes.Answers = {AAnswer};
        OrdersBatch::DeleteOrders(db.orders, middle, [&] {
            // The callback deletes just the middle record. When the answer is to delete all parts,
            // the others are removed by DeleteOrders itself.
            db.orders->DeleteRecords({middle});
            if (AAlso)
                AAlso();
        });
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_TRUE(boxes.Texts[0].startsWith(
            QStringLiteral("Удаляемый заказ состоит из нескольких частей")));
        EXPECT_EQ(boxes.Flags[0], MB_YESNOCANCEL | MB_ICONWARNING);
    }
};

TEST_F(SplitOrderDeletionTest, DeletingTheMiddlePartAloneClosesTheChainOverIt)
{
    // No means this part alone, not that nothing is deleted; Cancel is the answer for that.
    Delete(IDNO);
    EXPECT_EQ(PartOf(middle).Price, -1);
    // The first and the last part link to each other; the accommodation of
    // the middle part leaves the price of the stay.
    EXPECT_EQ(PartOf(first), (Part{{}, last, 200}));
    // The accommodation line of 100 goes with its part, so 300 becomes 200 on both remaining
    // parts. The charge of 50 is not taken off, since it moves to the first part.
    EXPECT_EQ(PartOf(last), (Part{first, {}, 200}));
    // The named charge and the service line stay with the stay's first part.
    EXPECT_EQ(OrderOfLine(lines, lines->OrderID(), named), first);
    EXPECT_EQ(OrderOfLine(db.orderServices, db.orderServices->Order(), service), first);
}

TEST_F(SplitOrderDeletionTest, TheOrdersGridDeletesAPartAsTheUserChose)
{
    TViewDescriptors registry;
    registry.Add(10, ViewClassOf<TForms>());
    TViewsContainer container(nullptr, nullptr);
    container.CreateViewsAndForms(registry);
    TViewItem *item = container.FindItem(db.orders);
    ASSERT_TRUE(item);
    TGridSubForm grid;
    grid.Core().Initialize(item, {}, {}, TGridFormOptions(gfoWaitForRecordsFilled), {});
    grid.SetFormShowing(true);
    grid.Core().SetSelectedIDs({middle});
    // Makes sure the selection has reached the grid, as otherwise the deletion below would not
    // concern the middle part.
    ASSERT_EQ(grid.Core().SelectedIDs(), TIDs{middle});
    MessageBoxRecorder boxes;
    // The deletion confirmed, then this part alone.
    boxes.Answers = {IDOK, IDNO};
    grid.Core().DeleteRecords();
    ASSERT_EQ(boxes.Texts.size(), 2);
    EXPECT_EQ(PartOf(middle).Price, -1);
    // The same links and prices as when DeleteOrders is called directly, which shows that the grid
    // goes through it rather than just deleting the record.
    EXPECT_EQ(PartOf(first), (Part{{}, last, 200}));
    EXPECT_EQ(PartOf(last), (Part{first, {}, 200}));
}

TEST_F(SplitOrderDeletionTest, AllPartsGoOrNothingHappens)
{
    // A failing deletion takes every step back.
    EXPECT_THROW(Delete(IDNO, [] { throw Exception(QStringLiteral("сбой")); }), Exception);
    // The exception came after the record was deleted and the links, prices and lines had to
    // follow, so the links, prices and both lines must be back as they were.
    EXPECT_EQ(PartOf(first), (Part{{}, middle, 300}));
    EXPECT_EQ(PartOf(middle), (Part{first, last, 300}));
    EXPECT_EQ(PartOf(last), (Part{middle, {}, 300}));
    EXPECT_EQ(OrderOfLine(lines, lines->OrderID(), named), middle);
    EXPECT_EQ(OrderOfLine(db.orderServices, db.orderServices->Order(), service), middle);

    // Cancel: nothing deleted.
    {
        MessageBoxRecorder boxes;
        boxes.Answers = {IDCANCEL};
        bool deleted = false;
        // On Cancel the callback does not run at all, and the false result tells the caller so.
        EXPECT_FALSE(OrdersBatch::DeleteOrders(db.orders, middle, [&] { deleted = true; }));
        EXPECT_FALSE(deleted);
    }
    // Works on the same stay, which is still whole after the failure and the cancelled attempt.
    // Yes takes the neighbours along, although the callback names just the middle part.
    Delete(IDYES);
    for (const TID &part : {first, middle, last})
        EXPECT_EQ(PartOf(part).Price, -1);
}

TEST(OrdersBatchText, CountsHaveTheirDigitGroupsSetApart)
{
    EXPECT_EQ(OrdersBatch::GroupedCount(7), QStringLiteral("7"));
    EXPECT_EQ(OrdersBatch::GroupedCount(999), QStringLiteral("999"));
    EXPECT_EQ(OrdersBatch::GroupedCount(1000), QStringLiteral("1 000"));
    // Groups of three are counted from the right, so the first may be shorter: 1, 234 and 567. Up
    // to 999 there is nothing to separate.
    EXPECT_EQ(OrdersBatch::GroupedCount(1234567), QStringLiteral("1 234 567"));
}

TEST_F(OrdersBatchTest, TheOrdersViewHoldsTheOrdersAndRoomsGrids)
{
    TViewDescriptors registry;
    registry.Add(10, ViewClassOf<TForms>());
    TViewsContainer container(nullptr, nullptr);
    container.CreateViewsAndForms(registry);
    TViewItem *orders = container.FindItem(db.orders);
    ASSERT_TRUE(orders);
    QStringList commands;
    for (const TCommand &c : orders->Commands())
        commands << c.Caption;
    // Checks that the batch commands are offered by the orders grid, whatever other commands stand
    // beside them.
    for (const QString &c : {QStringLiteral("Продлить заказы..."), QStringLiteral("Обновить расчет..."),
                             QStringLiteral("Завершить заказы...")})
        EXPECT_TRUE(commands.contains(c)) << c.toStdString();
    EXPECT_TRUE(container.FindItem(db.rooms));
    EXPECT_TRUE(container.FindItem(db.types));
    TAccessItems rights;
    container.FillAccessItems(rights);
    // The names are looked up one by one, so further rights may be added without breaking the
    // test.
    for (const char *name : {"Orders.ExtMultiPay", "Orders.DeleteFinished", "Items.Prices"})
        EXPECT_TRUE(rights.Find(QString::fromLatin1(name))) << name;
}

TEST(OrdersViewNotice, TheUnprocessedOrdersNoticeFollowsTheirCount)
{
    TIntegerDynArray modules = ChessModules();
    // The two extra modules go in before the database and the views are created, since both are
    // set up from what is there at that time.
    modules.append({1, 19});
    ChessboardDataBase db(modules);
    const TID room = db.AddRoom({QStringLiteral("101")});
    // Declared before the container, which is given its address, so it is destroyed after it.
    TNotifyItems bar;
    TViewDescriptors registry;
    registry.Add(10, ViewClassOf<TForms>());
    TViewsContainer container(nullptr, &bar);
    container.CreateViewsAndForms(registry);
    ASSERT_EQ(bar.ItemCount(), 1);
    TNotifyItem *notice = bar.Items(0);
    EXPECT_EQ(notice->Hint(), QStringLiteral("Есть необработанные заказы"));
    EXPECT_TRUE(notice->Blink());
    // The notice exists from the start but stays hidden while there is no unprocessed order.
    EXPECT_FALSE(notice->Visible());

    const TID web = db.AddOrder({{room}, ChessToday + 1, ChessToday + 2, osUnprocessed, {}, 0, 0,
                                 QStringLiteral("W-1")});
    // No refresh is called: adding the order is enough to show the notice with a count of 1.
    EXPECT_TRUE(notice->Visible());
    EXPECT_EQ(notice->Count(), 1);
    db.BeginTransaction(etpNormal);
    EditRecord(db.orders, web, [&] { db.orders->State()->SetValue(osReserved); });
    db.EndTransaction();
    // Once the order is reserved the count falls to zero, and the notice hides by itself as well.
    EXPECT_FALSE(notice->Visible());

    // The barcode scanner brings its right on the rooms.
    TAccessItems rights;
    container.FillAccessItems(rights);
    EXPECT_TRUE(rights.Find(QStringLiteral("Items.Barcode")));
}

} // namespace
