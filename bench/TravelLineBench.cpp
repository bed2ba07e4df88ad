// The channel manager's synchroniser over a large database: 50 mapped room
// types of ten rooms each and 100,000 orders. The free rooms of every room
// type over the whole horizon (what the full resynchronisation and the first
// sync after a start send), and one fetch of 50 new reservations from the
// stand-in of the service into orders (the import, the delivery report and
// the push of the free rooms they changed). The reading of replies: one of
// 2,000 reservations, and a hostile one of 50,000 attributes on one element,
// which is refused in a time like that of reading a reply of its size.
// Large imports: 2,000 and 10,000 reservations spread over the rooms and the
// year after the orders, each its own room and nights, so the record of
// changed rooms grows with them; the time per reservation at the start and
// at the end of the import (the goal: the same within 1.5 times) and the
// longest pause of the main thread meanwhile (the goal: under 250 ms).
#include "../tests/channels/TLConnectStandIn.h"
#include "../tests/channels/TravelLineDataBase.h"
#include "BenchTiming.h"
#include "MainThreadPauses.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuLogObserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace
{

constexpr int TlbTypes = 50;
constexpr int TlbRoomsPerType = 10;
constexpr int TlbOrders = 100000;
constexpr int TlbReservations = 50;

struct TlbData {
    TravelLineDataBase db;
    QList<TIDs> rooms; // per room type
    TDateTime today = TDateTimeObject::Instance().LocalDate();

    TlbData()
    {
        db.orders->SetWatchLastCancelledOrders(false);
        db.orders->SetWatchLastChangedLocationsAndPeriod(false);
        for (int t = 0; t < TlbTypes; ++t) {
            const TID type = db.AddMappedType(QStringLiteral("Тип %1").arg(t), QString::number(100 + t));
            TIDs list;
            for (int r = 0; r < TlbRoomsPerType; ++r)
                list << db.AddRoom(QStringLiteral("%1-%2").arg(t).arg(r), type);
            rooms << list;
        }
        // Orders of one to four nights from two years ago to 300 days ahead,
        // a room's orders one after another.
        QList<TDateTime> next(TlbTypes * TlbRoomsPerType, today - 730);
        for (int done = 0; done < TlbOrders;) {
            db.BeginTransaction(etpNormal);
            db.orders->BeginUpdate();
            for (int i = 0; i < 1000; ++i, ++done) {
                const int room = done % int(next.size());
                const TDateTime from = next[room];
                const TDateTime to = from + 1 + done % 4;
                next[room] = to;
                if (to > today + 300)
                    next[room] = today - 730;
                db.orders->Append();
                db.orders->State()->SetValue(done % 10 == 0 ? osCancelled : osReserved);
                db.orders->DateFrom()->SetValue(from);
                db.orders->DateTo()->SetValue(to);
                db.orders->Locations()->SetValue({rooms[room / TlbRoomsPerType][room % TlbRoomsPerType]});
                db.orders->Post();
            }
            db.orders->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
        db.orders->SetWatchLastCancelledOrders(true);
        db.orders->SetWatchLastChangedLocationsAndPeriod(true);
    }

    // 50 reservations of one room each, a week after the orders end.
    QString Reservations() const
    {
        QList<TlReservation> list;
        for (int i = 0; i < TlbReservations; ++i) {
            TlReservation r;
            r.ID = QStringLiteral("B-%1").arg(i);
            const TDateTime from = today + 310 + i % 20;
            r.Stays = {{DateToServiceStr(from), DateToServiceStr(from + 2),
                        {{QString::number(100 + i % TlbTypes), 1}}, QStringLiteral("6000"),
                        {QStringLiteral("1")}}};
            r.Total = QStringLiteral("6000");
            r.Guests = {{QStringLiteral("1"), QStringLiteral("Гость"), QStringLiteral("Номер %1").arg(i)}};
            list << r;
        }
        return TlReservationsBody(list);
    }
};

// When each reservation's import began, by the run log's lines.
QElapsedTimer TlbClock;
std::vector<qint64> TlbBegins; // nanoseconds

void TlbLogLine(char, const QString &AText)
{
    if (AText.startsWith(QLatin1String("AddOrder.Begin ")))
        TlbBegins.push_back(TlbClock.nsecsElapsed());
}

// The mean time per reservation of AFirst and the ACount after it.
double TlbMeanMs(qsizetype AFirst, qsizetype ACount)
{
    if (AFirst < 0 || AFirst + ACount >= qsizetype(TlbBegins.size()) || ACount <= 0)
        return 0;
    return double(TlbBegins[size_t(AFirst + ACount)] - TlbBegins[size_t(AFirst)]) / 1e6 /
           double(ACount);
}

// AReservations reservations of one room and one night each, those of a
// room type four nights apart, after the orders.
QString TlbSpreadReservations(const QString &APrefix, int ACount, TDateTime AFrom)
{
    QList<TlReservation> list;
    for (int i = 0; i < ACount; ++i) {
        TlReservation r;
        r.ID = APrefix + QString::number(i);
        const TDateTime from = AFrom + 4 * (i / (TlbTypes * TlbRoomsPerType)) + i % 4;
        r.Stays = {{DateToServiceStr(from), DateToServiceStr(from + 1),
                    {{QString::number(100 + i % TlbTypes), 1}}, QStringLiteral("3000"),
                    {QStringLiteral("1")}}};
        r.Total = QStringLiteral("3000");
        r.Guests = {{QStringLiteral("1"), QStringLiteral("Гость"), QStringLiteral("Номер %1").arg(i)}};
        r.BookerGiven = QStringLiteral("Гость");
        r.BookerSurname = QStringLiteral("Номер %1").arg(i);
        r.BookerEmail = QStringLiteral("guest%1@example.com").arg(i);
        r.BookerPhone = QStringLiteral("+7900%1").arg(i, 7, 10, QLatin1Char('0'));
        list << r;
    }
    return TlReservationsBody(list);
}

// One fetch of ACount reservations into a database of the bench's size.
void TlbLargeImport(TLConnectStandIn &AService, int ACount)
{
    TlbData data;
    TTravelLineSync sync;
    sync.Connector()->SetHost(AService.Host());
    sync.SetUserName(QStringLiteral("hotel-login"));
    sync.SetPassword(QStringLiteral("secret"));
    sync.SetHotelCode(QStringLiteral("H-1"));
    sync.SetRandomSeed(11);
    AService.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ",
        {{QStringLiteral("ota_body"),
          TlbSpreadReservations(QStringLiteral("L-"), ACount, data.today + 310)},
         {QStringLiteral("times"), 1}})});
    TlbBegins.clear();
    TlbBegins.reserve(size_t(ACount) + 1);
    TlbClock.start();
    SetLogLineObserver(&TlbLogLine);
    MainThreadPauses pauses;
    int fetched = -1;
    bool done = false;
    QElapsedTimer whole;
    whole.start();
    const qint64 longest = pauses.LongestWhile(
        [&] {
            sync.StartSynchronizeOrders([&](int AFetched) {
                fetched = AFetched;
                done = true;
            });
        },
        [&] { return done; }, 30 * 60 * 1000);
    const qint64 wholeMs = whole.elapsed();
    SetLogLineObserver(nullptr);
    const qsizetype began = qsizetype(TlbBegins.size());
    const qsizetype window = std::min<qsizetype>(100, began / 4);
    const double first = TlbMeanMs(0, window);
    const double last = TlbMeanMs(began - 1 - window, window);
    std::printf("an import of %d reservations (%lld imported) into %d orders: %.2f ms per "
                "reservation at the start, %.2f ms at the end (ratio %.2f, goal 1.5), the longest "
                "main-thread pause %lld ms (goal 250 ms), %lld ms in all\n",
                fetched, qint64(began), data.db.orders->RecordCount(), first, last,
                first > 0 ? last / first : 0.0, longest, wholeMs);
    std::fflush(stdout);
}

} // namespace

// A reply of the reservations request holding AReservations of them.
QByteArray TlbReply(int AReservations)
{
    QList<TlReservation> list;
    for (int i = 0; i < AReservations; ++i) {
        TlReservation r;
        r.ID = QStringLiteral("M-%1").arg(i);
        r.Stays = {{QStringLiteral("2025-01-10"), QStringLiteral("2025-01-12"),
                    {{QStringLiteral("101"), 1}}, QStringLiteral("6000"), {QStringLiteral("1")}}};
        r.Total = QStringLiteral("6000");
        r.Guests = {{QStringLiteral("1"), QStringLiteral("Гость"), QStringLiteral("Номер %1").arg(i)}};
        list << r;
    }
    return (QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                           "<OTA_ResRetrieveRS xmlns=\"http://www.opentravel.org/OTA/2003/05\">") +
            TlReservationsBody(list) + QStringLiteral("</OTA_ResRetrieveRS></s:Body></s:Envelope>"))
        .toUtf8();
}

void TlbReplies()
{
    const QByteArray many = TlbReply(2000);
    TKnot knot;
    qsizetype read = 0;
    // Read as the program reads the reservations' reply: one reservation of
    // the list at a time (the whole reply in one knot tree would pass the
    // memory a reply may take).
    const auto readAsTheProgram = [&](const QByteArray &AReply) {
        TTravelLineOrdersRead orders;
        const TTLReplyItems items = TravelLineOrderItems(orders);
        ReadTLConnectReply(AReply, knot, &items);
        return orders.Orders.size();
    };
    const double reading = BenchBestMs(3, [&] { read = readAsTheProgram(many); });
    std::printf("reading a reply of %lld reservations (%lld KB): %.1f ms\n", qint64(read),
                qint64(many.size() / 1024), reading);
    QByteArray hostile = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                         "<OTA_ResRetrieveRS xmlns=\"http://www.opentravel.org/OTA/2003/05\"><ReservationsList";
    for (int i = 0; i < 50000; ++i)
        hostile += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
    hostile += "/></OTA_ResRetrieveRS></s:Body></s:Envelope>";
    QString refusal;
    const double refusing = BenchBestMs(3, [&] {
        try {
            readAsTheProgram(hostile);
        } catch (const ESoapReplyError &e) {
            refusal = e.Message();
        }
    });
    // A reply of the same size that is read: the reservations' reply cut.
    const QByteArray same = TlbReply(int(2000 * hostile.size() / many.size()) + 1);
    const double sameSize = BenchBestMs(3, [&] { readAsTheProgram(same); });
    std::printf("a reply of 50,000 attributes on one element (%lld KB) refused in %.1f ms, a reply "
                "of %lld KB read in %.1f ms (ratio %.2f): %s\n",
                qint64(hostile.size() / 1024), refusing, qint64(same.size() / 1024), sameSize,
                sameSize > 0 ? refusing / sameSize : 0.0, refusal.toUtf8().constData());
}

// The free rooms over the horizon and a fetch of 50 reservations.
void TlbSmallFetch(TLConnectStandIn &AService)
{
    std::printf("filling %d room types, %d rooms, %d orders...\n", TlbTypes,
                TlbTypes * TlbRoomsPerType, TlbOrders);
    TlbData data;
    TTravelLineSync sync;

    const double availability = BenchBestMs(
        5, [&] { (void)sync.AvailabilityData(); },
        [&] { data.db.orders->OrdersAllLocationsAndAllPeriodChanged(); });
    const TRoomsAvailabilityData sent = sync.AvailabilityData();
    std::printf("availability of %d room types over the horizon: %.1f ms (goal 200 ms), %lld days\n",
                int(sent.RoomTypeInfos.size()), availability,
                sent.RoomTypeInfos.isEmpty() ? 0LL : qint64(sent.RoomTypeInfos[0].DayInfos.size()));

    sync.Connector()->SetHost(AService.Host());
    sync.SetUserName(QStringLiteral("hotel-login"));
    sync.SetPassword(QStringLiteral("secret"));
    sync.SetHotelCode(QStringLiteral("H-1"));
    int fetched = 0;
    const double fetch = BenchBestMs(
        3, [&] { fetched = sync.SynchronizeOrders(); },
        [&] {
            data.db.orders->ResetLastChangedLocationsAndPeriod();
            AService.SetReplies(QJsonArray{TLConnectStandIn::Reply(
                u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), data.Reservations()}})});
        });
    std::printf("a fetch of %d reservations into %d rooms and %d orders: %.1f ms (goal 1000 ms)\n",
                fetched, TlbTypes * TlbRoomsPerType, data.db.orders->RecordCount(), fetch);
}

// Arguments: the sizes of the large imports alone (as "2000 10000"); without
// them everything runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> imports;
    for (int i = 1; i < argc; ++i)
        imports << QByteArray(argv[i]).toInt();
    TLConnectStandIn service(QStringLiteral("hotel-login"), QStringLiteral("secret"));
    if (!service.Ready()) {
        std::printf("the stand-in of the service did not start\n");
        return 1;
    }
    if (imports.isEmpty()) {
        TlbReplies();
        TlbSmallFetch(service);
        imports = {2000, 10000};
    }
    // The run log, as the program keeps it.
    QTemporaryDir logFolder;
    std::unique_ptr<TLog> log(TLog::CreateMajor(logFolder.filePath(QStringLiteral("log.txt")), 0, 0));
    for (const int count : std::as_const(imports))
        TlbLargeImport(service, count);
    return 0;
}
