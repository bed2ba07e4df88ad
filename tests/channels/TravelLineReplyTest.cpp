// What a reply of the reservations request may make the program do: only
// the reservations of its list are taken, and one without its identifier is
// refused and never confirmed.
#include "TravelLineImportFixture.h"

TEST_F(TravelLineImportTest, OnlyReservationsAreTakenAndNoneWithoutItsIdentifierIsConfirmed)
{
    QString body = TlReservationsBody({Reservation(
        QStringLiteral("R-1"), {Stay("2024-05-10", "2024-05-12", "3000")}, QStringLiteral("3000"))});
    const QString others = QStringLiteral(
        // Elements of other names or of another namespace, identifiers and all.
        "<Foreign><UniqueID Type=\"14\" ID=\"F-1\"/></Foreign>"
        "<x:HotelReservation xmlns:x=\"urn:other\"><x:UniqueID Type=\"14\" ID=\"F-2\"/>"
        "</x:HotelReservation>"
        "<UniqueID Type=\"14\" ID=\"F-3\"/>"
        // Reservations without their identifier: none at all, or only the
        // one of another context.
        "<HotelReservation ResStatus=\"Reserved\"><RoomStays/></HotelReservation>"
        "<HotelReservation><UniqueID Type=\"14\" ID=\"E-1\" ID_Context=\"External\"/>"
        "</HotelReservation>");
    body.replace(QStringLiteral("</ReservationsList>"), others + QStringLiteral("</ReservationsList>"));
    Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ",
        {{QStringLiteral("ota_body"), body}, {QStringLiteral("times"), 1}})});
    Service.ClearRequests();

    EXPECT_EQ(Sync.SynchronizeOrders(), 3);
    const QStringList delivered = Delivered();
    ASSERT_EQ(delivered.size(), 3) << delivered.join(u'\n').toStdString();
    EXPECT_TRUE(delivered[0].startsWith(u"R-1:accepted ")) << delivered[0].toStdString();
    for (int i : {1, 2})
        EXPECT_EQ(delivered[i], QStringLiteral(":refused В брони нет идентификатора TravelLine"));
    for (const char *id : {"F-1", "F-2", "F-3", "E-1"})
        EXPECT_TRUE(Db.OrdersOf(QString::fromLatin1(id)).isEmpty()) << id;
    EXPECT_EQ(Db.OrdersOf(QStringLiteral("R-1")).size(), 1);
    const QString log = Log.Text();
    EXPECT_EQ(log.count(u"TL.GetUndeliveredOrders.Skipped 3 "), 1) << log.toStdString();
    EXPECT_EQ(log.count(u"TL.GetUndeliveredOrders.NoID 2 "), 1);
}
