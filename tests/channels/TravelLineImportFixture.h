#pragma once
// The import's tests: reservations made from small records, served by the
// stand-in and imported by the synchroniser, and what became of them in the
// database and in the delivery report.
#include "TravelLineSyncFixture.h"

#include <QRegularExpression>

// The service's code for the mapped room type. The first room is also named 101, but the two are
// unrelated: all three rooms belong to this type.
inline constexpr const char *TliRoomCode = "101";

// The delivery report's answers: "id:accepted key" or "id:refused text".
inline QStringList TliDelivered(const QByteArray &ABody)
{
    QStringList result;
    QXmlStreamReader r(ABody);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Each reservation opens a new line with its status, and the elements inside it complete
        // that line: the ID goes in front, the key or the refusal text behind, giving
        // "R-1:accepted " plus the key. The isEmpty checks skip such elements met before the first
        // reservation.
        if (r.name() == u"HotelReservation")
            result << (r.attributes().value(QStringLiteral("ResStatus")) == u"requestdenied"
                           ? QStringLiteral(":refused ")
                           : QStringLiteral(":accepted "));
        else if (r.name() == u"UniqueID" && !result.isEmpty())
            result.last().prepend(r.attributes().value(QStringLiteral("ID")).toString());
        else if (r.name() == u"HotelReservationID" && !result.isEmpty())
            result.last() += r.attributes().value(QStringLiteral("ResID_Value")).toString();
        else if (r.name() == u"Text" && !result.isEmpty())
            result.last() += r.readElementText();
    }
    return result;
}

class TravelLineImportTest : public TravelLineSyncTest
{
protected:
    void SetUp() override
    {
        TravelLineSyncTest::SetUp();
        Type = Db.AddMappedType(QStringLiteral("Стандарт"), QString::fromLatin1(TliRoomCode));
        for (int i = 1; i <= 3; ++i)
            Rooms << Db.AddRoom(QString::number(100 + i), Type);
    }
    static TlReservation Reservation(const QString &AID, QList<TlStay> AStays,
                                     const QString &ATotal)
    {
        TlReservation r;
        r.ID = AID;
        r.Stays = std::move(AStays);
        r.Total = ATotal;
        r.Guests = {{QStringLiteral("1"), QStringLiteral("Анна"), QStringLiteral("Иванова")}};
        // Every stay gets the only guest, number 1, replacing any guests it came with. A test that
        // sets its own Guests must keep that number.
        for (TlStay &s : r.Stays)
            s.Guests = {QStringLiteral("1")};
        return r;
    }
    static TlStay Stay(const char *AFrom, const char *ATo, const char *ATotal, int ACount = 1)
    {
        return {QString::fromLatin1(AFrom), QString::fromLatin1(ATo),
                {{QString::fromLatin1(TliRoomCode), ACount}}, QString::fromLatin1(ATotal), {}};
    }
    // Returns what SynchronizeOrders returns: refused reservations count too, so a result of 2
    // does not mean two orders.
    int Import(const QList<TlReservation> &AReservations)
    {
        Serve(AReservations);
        return Sync.SynchronizeOrders();
    }
    // The reservations are served once, and the delivery report that
    // follows never reaches the service: they come again next time.
    int ImportLosingTheReport(const QList<TlReservation> &AReservations)
    {
        Service.SetReplies(QJsonArray{
            TLConnectStandIn::Reply(u"HotelReadReservationRQ",
                                    {{QStringLiteral("ota_body"), TlReservationsBody(AReservations)},
                                     {QStringLiteral("times"), 1}}),
            TLConnectStandIn::Reply(u"NotifReportRQ", {{QStringLiteral("close"), true}})});
        Service.ClearRequests();
        return Sync.SynchronizeOrders();
    }
    // Only the last report is read, so the answers of an earlier import in the same test do not
    // mix in. Without any report the list is empty.
    QStringList Delivered() const
    {
        const QList<QByteArray> calls = CallsOf(QStringLiteral("NotifReportRQ"));
        return calls.isEmpty() ? QStringList() : TliDelivered(calls.last());
    }
    TMoney PriceOf(const TID &AOrder)
    {
        return Db.ValueOf<TMoney>(AOrder, [&] { return Db.orders->Price()->Value(); });
    }
    TIDs RoomsOf(const TID &AOrder)
    {
        return Db.ValueOf<TIDs>(AOrder, [&] { return Db.orders->Locations()->Value(); });
    }
    int StateOf(const TID &AOrder)
    {
        return Db.ValueOf<int>(AOrder, [&] { return Db.orders->State()->Value(); });
    }
    QString KeyOf(const TID &AOrder)
    {
        return Db.ValueOf<QString>(AOrder, [&] { return Db.orders->Key()->Value(); });
    }

    TID Type;
    TIDs Rooms;
};
