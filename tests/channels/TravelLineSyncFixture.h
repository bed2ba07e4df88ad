#pragma once
// The synchroniser's tests: the database of TravelLineDataBase.h, the
// stand-in of the service and the synchroniser bound to both.
#include "TravelLineDataBase.h"
#include "TravelLineFixture.h"

// The synchroniser on the stand-in, over the database, the clock at 1 May
// 2024 12:00, the room choice seeded.
class TravelLineSyncTest : public TravelLineTest
{
protected:
    void SetUp() override
    {
        TravelLineTest::SetUp();
        Sync.Connector()->SetHost(Service.Host());
        Sync.SetUserName(QStringLiteral("hotel-login"));
        Sync.SetPassword(QStringLiteral("secret"));
        Sync.SetHotelCode(QStringLiteral("H-1"));
        Sync.SetRandomSeed(7);
        Sync.SetPricePauseMs(10);
        Sync.OnErrors = [this](TTravelLineSync *, const QStringList &AErrors, bool AConnection) {
            Errors << AErrors;
            ConnectionErrors += AConnection ? 1 : 0;
        };
    }
    // The stand-in serves these reservations (once) and confirms whatever
    // comes back.
    void Serve(const QList<TlReservation> &AReservations)
    {
        Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
            u"HotelReadReservationRQ",
            {{QStringLiteral("ota_body"), TlReservationsBody(AReservations)},
             {QStringLiteral("times"), 1}})});
        Service.ClearRequests();
    }
    // The bodies of the calls of an operation ("NotifReportRQ", …).
    QList<QByteArray> CallsOf(const QString &AOperation) const
    {
        QList<QByteArray> bodies;
        for (const StandInRequest &r : Service.Calls())
            if (r.Target.contains(AOperation) || r.Header(QStringLiteral("SOAPAction")).contains(AOperation))
                bodies << r.Body;
        return bodies;
    }

    TravelLineDataBase Db;
    TTravelLineSync Sync;
    QStringList Errors;
    int ConnectionErrors = 0;
};
