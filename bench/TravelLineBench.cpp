// The channel manager's synchroniser over a large database: 50 mapped room
// types of ten rooms each and 100,000 orders. The free rooms of every room
// type over the whole horizon (what the full resynchronisation and the first
// sync after a start send), and one fetch of 50 new reservations from the
// stand-in of the service into orders (the import, the delivery report and
// the push of the free rooms they changed). The reading of replies: one of
// 2,000 reservations, and a hostile one of 50,000 attributes on one element,
// which is refused in a time like that of reading a reply of its size.
#include "../tests/channels/TLConnectStandIn.h"
#include "../tests/channels/TravelLineDataBase.h"
#include "BenchTiming.h"

#include "base/net/cuDateTimeObject.h"

#include <QCoreApplication>

#include <cstdio>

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
    const double reading = BenchBestMs(3, [&] {
        ReadTLConnectReply(many, knot);
        read = ReadTravelLineOrders(knot).size();
    });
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
            ReadTLConnectReply(hostile, knot);
        } catch (const ESoapReplyError &e) {
            refusal = e.Message();
        }
    });
    // A reply of the same size that is read: the reservations' reply cut.
    const QByteArray same = TlbReply(int(2000 * hostile.size() / many.size()) + 1);
    const double sameSize = BenchBestMs(3, [&] { ReadTLConnectReply(same, knot); });
    std::printf("a reply of 50,000 attributes on one element (%lld KB) refused in %.1f ms, a reply "
                "of %lld KB read in %.1f ms (ratio %.2f): %s\n",
                qint64(hostile.size() / 1024), refusing, qint64(same.size() / 1024), sameSize,
                sameSize > 0 ? refusing / sameSize : 0.0, refusal.toUtf8().constData());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TlbReplies();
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

    TLConnectStandIn service(QStringLiteral("hotel-login"), QStringLiteral("secret"));
    if (!service.Ready()) {
        std::printf("the stand-in of the service did not start\n");
        return 1;
    }
    sync.Connector()->SetHost(service.Host());
    sync.SetUserName(QStringLiteral("hotel-login"));
    sync.SetPassword(QStringLiteral("secret"));
    sync.SetHotelCode(QStringLiteral("H-1"));
    int fetched = 0;
    const double fetch = BenchBestMs(
        3, [&] { fetched = sync.SynchronizeOrders(); },
        [&] {
            data.db.orders->ResetLastChangedLocationsAndPeriod();
            service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
                u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), data.Reservations()}})});
        });
    std::printf("a fetch of %d reservations into %d rooms and %d orders: %.1f ms (goal 1000 ms)\n",
                fetched, TlbTypes * TlbRoomsPerType, data.db.orders->RecordCount(), fetch);
    return 0;
}
