// The free-room finder and the services printout at full size. The rows of
// 500 rooms are made by the chessboard with and without an inventory filter
// over 10,000 records of what the rooms hold (the filter's test is built
// once per build of the rows), and the ratio printed; the goal is at most
// 1.2. Then the counts of the services printout for 500 rooms, 20 services
// and 50,000 orders (one fifth with a service line, a tenth second parts of
// split orders), without the writer; the goal is at most 300 ms.
// Run it on one core: taskset -c 2 bench_MatrixFinderBench.
#include "BenchTiming.h"
#include "../tests/matrix/ChessboardFixture.h"

#include "matrix/chessboard/unMatrixFilterForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/printouts/unMatrixPrintouts.h"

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
