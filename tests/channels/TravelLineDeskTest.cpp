// The desk goes on while the synchroniser works: a timer on the main thread
// keeps its pace while the service stalls, trickles its reply or sends 2,000
// reservations, and while they are imported.
#include "MainThreadPauses.h"
#include "TravelLineImportFixture.h"

namespace
{

// The longest pause of the main thread from the start of an import to its
// end.
qint64 TldLongestPause(TTravelLineSync &ASync, int *AResult = nullptr)
{
    MainThreadPauses pauses;
    bool done = false;
    const qint64 longest = pauses.LongestWhile(
        [&] {
            EXPECT_TRUE(ASync.StartSynchronizeOrders([&](int ACount) {
                if (AResult)
                    *AResult = ACount;
                done = true;
            }));
        },
        [&] { return done; });
    EXPECT_TRUE(done);
    return longest;
}

TEST_F(TravelLineImportTest, TheDeskKeepsTurningWhileTheServiceStallsOrTrickles)
{
    const struct {
        const char *Name;
        const char *Key;
    } cases[] = {{"stalled", "stall"}, {"trickling", "trickle"}};
    // A freeze would last the whole read time-out or deadline: 3 s.
    TWeb::SetReadTimeout(3000);
    TWeb::SetDeadline(3000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Service.SetReplies({TLConnectStandIn::Reply(
            u"HotelReadReservationRQ",
            {{QStringLiteral("ota_body"), TlReservationsBody({})},
             {QString::fromLatin1(c.Key),
              QString::fromLatin1(c.Key) == u"stall" ? QJsonValue(true) : QJsonValue(0.05)}})});
        ConnectionErrors = 0;
        int result = 0;
        const qint64 longest = TldLongestPause(Sync, &result);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(ConnectionErrors, 1);
        EXPECT_LT(longest, MainThreadPauses::Responsive)
            << "the desk stood still for " << longest << " ms";
    }
    TWeb::SetDeadline(0);
}

TEST_F(TravelLineImportTest, TheDeskKeepsTurningWhileTheServiceSendsTwoThousandReservations)
{
    QList<TlReservation> many;
    for (int i = 0; i < 2000; ++i) {
        // Three rooms: each night's three reservations fill them.
        const TDateTime from = EncodeDate(2024, 6, 1) + i / 3;
        TlReservation r = Reservation(QStringLiteral("M-%1").arg(i), {}, QStringLiteral("3000"));
        r.Stays = {{DateToServiceStr(from), DateToServiceStr(from + 1),
                    {{QString::fromLatin1(TliRoomCode), 1}}, QStringLiteral("3000"),
                    {QStringLiteral("1")}}};
        many << r;
    }
    // The reply comes in twenty pieces over three seconds, as over a slow
    // line: a wait on the main thread would stand still that long.
    const QString body = TlReservationsBody(many);
    Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), body},
                                    {QStringLiteral("trickle"), 0.15},
                                    {QStringLiteral("piece"), int(body.toUtf8().size() / 20 + 1)},
                                    {QStringLiteral("times"), 1}})});
    Service.ClearRequests();
    int result = 0;
    const qint64 longest = TldLongestPause(Sync, &result);
    ASSERT_EQ(result, 2000) << Errors.join(u'\n').toStdString();
    const QStringList delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2000);
    EXPECT_EQ(delivered.filter(u":accepted ").size(), 2000);
    // Each whole: its order, its accommodation line, its guest.
    EXPECT_EQ(Db.orders->RecordCount(), 2000);
    EXPECT_EQ(Db.living->RecordCount(), 2000);
    EXPECT_EQ(Db.clients->RecordCount(), 2000);
    EXPECT_LT(longest, MainThreadPauses::Responsive)
        << "the desk stood still for " << longest << " ms";
}

} // namespace
