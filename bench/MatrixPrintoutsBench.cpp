// The chessboard's printouts at full size, without the writers: the macros of
// the day summary for 500 rooms on ten floors and 50,000 orders (a tenth the
// second parts of moves, some cancelled or in repair) with 20,000 guests, then
// the rows of the floors and of every room's persons read as a template
// would (goal: at most 300 ms); the counts of form 1-KSR for a month over the
// same orders (goal: at most 200 ms).
// Run it on one core: taskset -c 2 bench_MatrixPrintoutsBench.
#include "BenchTiming.h"
#include "../tests/matrix/ChessboardFixture.h"

#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "matrix/printouts/unMatrixDayPrint.h"
#include "matrix/printouts/unRosstat1KSR.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Fills a test database with rooms, then clients, then orders, and times two readers of that data,
// printing one line of figures for each. The order of the fill matters, because orders pick their
// rooms and guests from the ID lists gathered before them. Neither timed call is handed the
// database, so it has to stay alive while they run. Sizes, dates and the random seed are fixed,
// which keeps the figures of one run comparable with those of the next.
constexpr int MpbRooms = 500;
constexpr int MpbClients = 20000;
constexpr int MpbOrders = 50000;
constexpr TDateTime MpbYear = 46023; // 2026-01-01

// Reads every row of a block through the given fields.
int MpbReadRows(TMacros &AMacros, const char *AName, const QStringList &AFields)
{
    // A name that is missing, or a macro that holds no rows, gives 0 and not a failure, so a 0 in
    // the printed line may mean that the block was not found.
    TMacro *macro = AMacros.Find(QString::fromLatin1(AName));
    auto *rows = macro ? dynamic_cast<TMacroRows *>(macro->ValueObject()) : nullptr;
    if (!rows)
        return 0;
    int count = 0;
    TMacroRowsReadLock lock(rows);
    for (rows->First(); !rows->Eof(); rows->Next(), ++count)
        for (const QString &field : AFields)
            rows->GetValue(field);
    return count;
}

void MpbRun()
{
    // The draws are taken in sequence from a fixed seed, so one more draw anywhere shifts the
    // guests and lengths of the orders after it.
    QRandomGenerator random(7);
    ChessboardDataBase db;
    TIDs rooms;
    // Fifty rooms to a floor: r = 0 is room 100 on floor 1, r = 499 is room 1049 on floor 10.
    for (int r = 0; r < MpbRooms; ++r)
        rooms << db.AddRoom({QStringLiteral("%1").arg(100 * (1 + r / 50) + r % 50), {}, {}, 2, {},
                             QString::number(1 + r / 50)});
    const QStringList countries{"Германия", "Франция", "Китай", "Казахстан", "Италия", "Турция"};
    TIDs clients;
    clients.reserve(MpbClients);
    // The inner loop adds a full thousand each time, so MpbClients has to stay a multiple of 1000.
    // The same holds for MpbOrders below.
    for (int done = 0; done < MpbClients; done += 1000) {
        db.BeginTransaction(etpNormal);
        db.clients->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            db.clients->Append();
            db.clients->NameField()->SetValue(QStringLiteral("Гость %1").arg(i));
            db.clients->IsForeign()->SetValue(i % 7 == 0);
            db.clients->IsCompany()->SetValue(i % 97 == 0);
            // Every third client has no birthday. The others are 5 to 74 years old at the start of
            // the year.
            if (i % 3 != 0)
                db.clients->Birthday()->SetValue(MpbYear - 365.25 * (5 + i % 70));
            if (i % 7 == 0)
                db.clients->YAddr()->Country()->SetValue(countries[i % countries.size()]);
            db.clients->Post();
            clients << db.clients->Cur();
        }
        db.clients->EndUpdate(false);
        db.EndTransaction();
        db.Written.clear();
        db.Log.clear();
    }
    TOrdersTable *o = db.orders;
    TIDs orders;
    orders.reserve(MpbOrders);
    for (int done = 0; done < MpbOrders; done += 1000) {
        db.BeginTransaction(etpNormal);
        o->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            const int room = i % MpbRooms;
            // The rounds of orders start 3.6 days apart, cut to whole days: i = 25001 is room 1 in
            // round 50, so it starts on 46023 + 180 + 1 = 46204. Starts in one main room are thus
            // 3 or 4 days apart, and as a stay lasts 1 to 3 days, it ends no later than the next
            // one begins.
            const TDateTime from = std::floor(MpbYear + (i / MpbRooms) * 3.6 + (room % 3));
            o->Append();
            // Cancelled is tested first, so i = 1643, a multiple of both 31 and 53, is cancelled
            // and not a repair.
            o->State()->SetValue(i % 31 == 0 ? osCancelled : (i % 53 == 0 ? osRepair : osLiving));
            o->DateFrom()->SetValue(from);
            o->DateTo()->SetValue(from + 1 + random.bounded(3));
            o->Locations()->SetValue(i % 20 == 0 ? TIDs{rooms[room], rooms[(room + 1) % MpbRooms]}
                                                 : TIDs{rooms[room]});
            TIDs guests{clients[random.bounded(MpbClients)]};
            if (i % 2 == 0)
                guests << clients[random.bounded(MpbClients)];
            o->Clients()->SetValue(guests);
            // The ID of this order joins the list only after Post, so last() is still the order
            // before it, which lies in the previous room of the same round.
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
    // Day 180 after 1 January is 30 June 2026, so the month counted below runs from 1 to 30 June.
    const TDateTime day = MpbYear + 180;
    int leaves = 0, persons = 0, floors = 0;
    // Each pass builds a new macro set, so the time covers the fill, both reads and the release of
    // the set.
    const double macros = BenchMedianMs(5, [&] {
        TMacros set(mtGeneral, mfmAll);
        FillMatrixMacros(&set, day);
        leaves = set.Find(QStringLiteral("ITEMSLEAFCOUNT"))->Value().toInt();
        floors = MpbReadRows(set, "FLOOR",
                             {QStringLiteral("NAME"), QStringLiteral("ITEMS.OCCUPYCOUNT"),
                              QStringLiteral("ITEMS.FREEPERCENT")});
        persons = MpbReadRows(set, "COPALL", {QStringLiteral("CLIENTNAME"), QStringLiteral("STATE")});
    });
    std::printf("day summary macros: %d rooms, %d floors, %d place rows over %d orders: %.1f ms"
                " (goal <= 300)\n",
                leaves, floors, persons, MpbOrders, macros);
    TRosstat1KSRCounts counts;
    const QDate month = QDateFromDate(day);
    const TDatePeriod period{EncodeDate(month.year(), month.month(), 1),
                             EncodeDate(month.year(), month.month(), month.daysInMonth())};
    const double ksr = BenchMedianMs(5, [&] { counts = CountRosstat1KSR(period); });
    std::printf("1-KSR counts for a month: %lld stays, %lld nights, %d countries over %d orders:"
                " %.1f ms (goal <= 200)\n",
                counts.Persons[0] + counts.Persons[1], counts.Days[0] + counts.Days[1],
                int(counts.Countries.size()), MpbOrders, ksr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MpbRun();
    return 0;
}
