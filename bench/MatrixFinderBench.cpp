// The free-room finder and the services printout at full size. The rows of
// 500 rooms are made by the chessboard with and without an inventory filter
// over 10,000 records of what the rooms hold (the filter's test is built
// once per build of the rows), and the ratio printed; the goal is at most
// 1.2. Then the counts of the services printout for 500 rooms, 20 services
// and 50,000 orders (one fifth with a service line, a tenth second parts of
// split orders), without the writer; the goal is at most 300 ms. Between
// them, the page's answer to a change of one of those orders, with and
// without rooms asked free (the rows then follow the orders).
// Run it on one core: taskset -c 2 bench_MatrixFinderBench.
#include "BenchTiming.h"
#include "../tests/matrix/ChessboardFixture.h"

#include "engine/tables/unTlmTableLocks.h"
#include "matrix/chessboard/unMatrixFilterForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/printouts/unMatrixPrintouts.h"
#include "shell/unPostProc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int MfRooms = 500;
constexpr int MfHeld = 10000;
constexpr int MfServices = 20;
constexpr int MfOrders = 50000;
constexpr TDateTime MfYear = 46023; // 2026-01-01

// The page's answer to a change of one order (posted as the table tells
// it, timed to the end of the refill), on the chessboard as it mostly is and
// with rooms asked free for ADay: a change that books no room of the period
// (the rows stand), and one that books a room of it and frees it again (the
// rows follow).
void MfOrderChanges(ChessboardDataBase &ADb, const TIDs &AOrders, TDateTime ADay)
{
    TOrdersTable *o = ADb.orders;
    auto page = std::make_unique<TMatrixSubForm>();
    page->resize(1200, 800);
    page->show();
    QApplication::processEvents();
    page->SetFormShowing(true);
    QApplication::processEvents();
    TOrderMatrixEx *m = page->Matrix();
    const TID order = AOrders[MfOrders / 2];
    int round = 0;
    const auto edit = [&](const std::function<void()> &AChange) {
        ADb.BeginTransaction(etpNormal);
        {
            TTableUpdateLock lock(o, true);
            o->Locate(order);
            o->Edit();
            AChange();
            o->Post();
        }
        ADb.EndTransaction();
        ADb.Written.clear();
        ADb.Log.clear();
        // The refill the change asked for, at once rather than after its
        // timer's interval.
        for (TPostProcTimer *timer : page->findChildren<TPostProcTimer *>())
            if (timer->isActive() && timer->Key().startsWith("Chessboard.")) {
                timer->stop();
                if (timer->Proc)
                    timer->Proc(timer);
            }
    };
    const auto notes = [&] {
        edit([&] { o->Notes()->SetValue(QStringLiteral("Заметка %1").arg(++round)); });
    };
    const double plain = BenchMedianMs(15, notes);
    TMatrixFilterSpec &filter = m->Filter();
    filter.NeedFree = true;
    filter.FreeFromDate = ADay;
    filter.FreeToDate = ADay + 1;
    page->FilterApplied();
    const int freeRows = m->RoomRowCount();
    const double kept = BenchMedianMs(15, notes);
    TDateTime from = 0, to = 0;
    {
        TTableReadLock lock(o);
        o->Locate(order);
        from = o->DateFrom()->Value();
        to = o->DateTo()->Value();
    }
    bool booked = false;
    const double moved = BenchMedianMs(16, [&] {
        booked = !booked;
        edit([&] {
            o->DateFrom()->SetValue(booked ? ADay - 1 : from);
            o->DateTo()->SetValue(booked ? ADay + 2 : to);
        });
    });
    std::printf("an order's change on the page over %d orders: %.2f ms; with rooms asked free "
                "(%d rooms listed): %.2f ms, one booking a room of the period and freeing it "
                "in turn: %.2f ms\n",
                MfOrders, plain, freeRows, kept, moved);
    page->SetFormShowing(false);
}

void MfRun()
{
    QRandomGenerator random(11);
    ChessboardDataBase db;
    RegisterMatrixFilterForm();
    TIDs rooms;
    for (int r = 0; r < MfRooms; ++r)
        rooms << db.AddRoom({QStringLiteral("Номер %1").arg(r + 1), {}, {}, 1 + r % 4});
    TIDs types, kinds;
    for (int t = 0; t < 10; ++t)
        types << db.AddInventoryType(QStringLiteral("Категория %1").arg(t));
    for (int k = 0; k < 50; ++k)
        kinds << db.AddInventory(QStringLiteral("Вид %1").arg(k), types[k % 10]);
    auto *held = static_cast<TItemInventoryTable *>(RoomInventoryTable);
    db.BeginTransaction(etpNormal);
    // Every room holds kind 0; the rest at random.
    for (int i = 0; i < MfHeld; ++i)
        AddRecord(held, [&] {
            held->Room()->SetValue(rooms[i % MfRooms]);
            held->Inventory()->SetValue(i < MfRooms ? kinds[0] : kinds[1 + random.bounded(49)]);
        });
    db.EndTransaction();
    db.Written.clear();
    db.Log.clear();

    auto page = std::make_unique<TMatrixSubForm>();
    page->resize(1200, 800);
    page->show();
    QApplication::processEvents();
    page->SetFormShowing(true);
    TOrderMatrixEx *m = page->Matrix();
    m->SetFillFromDataBase(false);
    TMatrixFilterSpec &filter = m->Filter();
    const double plain = BenchMedianMs(15, [&] { m->FillNodes(); });
    const int plainRows = m->RoomRowCount();
    // A filter every room passes: the same rows, plus the test.
    filter.InventoryTypes = {types[0]};
    filter.Inventory = {kinds[0]};
    const double allKept = BenchMedianMs(15, [&] { m->FillNodes(); });
    const int allKeptRows = m->RoomRowCount();
    filter.InventoryTypes = {types[1], types[2]};
    filter.Inventory = {kinds[3]};
    const double byInventory = BenchMedianMs(15, [&] { m->FillNodes(); });
    const int filteredRows = m->RoomRowCount();
    std::printf("rows of %d rooms: %.2f ms; by inventory over %d records, all %d rooms kept: %.2f ms,"
                " ratio %.2f (goal <= 1.2); %d rooms kept: %.2f ms, ratio %.2f\n",
                plainRows, plain, MfHeld, allKeptRows, allKept, allKept / plain, filteredRows,
                byInventory, byInventory / plain);
    page->SetFormShowing(false);
    page.reset();

    // The services printout's counts.
    TIDs services;
    for (int s = 0; s < MfServices; ++s)
        services << db.In(db.services, [&] {
            db.services->NameField()->SetValue(QStringLiteral("Услуга %1").arg(s + 1));
            db.services->BindMode()->SetValue(s % 7);
        });
    TOrdersTable *o = db.orders;
    TIDs orders;
    orders.reserve(MfOrders);
    for (int done = 0; done < MfOrders; done += 1000) {
        db.BeginTransaction(etpNormal);
        o->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            const int room = i % MfRooms;
            const TDateTime from = MfYear + (i / MfRooms) * 3.6 + (room % 3) * 0.4;
            o->Append();
            o->State()->SetValue(i % 31 == 0 ? osCancelled : osLiving);
            o->DateFrom()->SetValue(std::floor(from));
            o->DateTo()->SetValue(std::floor(from) + 1 + random.bounded(3));
            o->Locations()->SetValue({rooms[room]});
            if (i % 10 == 9)
                o->BindFromOrderID()->SetValue(orders.last());
            o->Post();
            orders << o->Cur();
        }
        o->EndUpdate(false);
        db.EndTransaction();
        db.Written.clear();
        db.Log.clear();
    }
    db.BeginTransaction(etpNormal);
    for (int i = 0; i < MfOrders / 5; ++i)
        AddRecord(db.orderServices, [&] {
            db.orderServices->Order()->SetValue(orders[random.bounded(MfOrders)]);
            db.orderServices->Service()->SetValue(services[i % MfServices]);
            db.orderServices->Count()->SetValue(1 + i % 2);
            db.orderServices->Times()->SetValue(1 + i % 3);
        });
    db.EndTransaction();
    const TDateTime day = MfYear + 180;
    MfOrderChanges(db, orders, day);
    TMatrixServicesTable table;
    const double counts = BenchMedianMs(5, [&] { table = MatrixServicesTable(day, services); });
    std::printf("services counts: %d rooms x %d services over %d orders: %.1f ms (goal <= 300)\n",
                int(table.Rows.size()) - 2, table.ColCount - 1, MfOrders, counts);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MfRun();
    return 0;
}
