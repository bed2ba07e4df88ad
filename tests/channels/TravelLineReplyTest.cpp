// What a reply of the reservations request may make the program do: only
// the reservations of its list are taken, one without its identifier is
// refused and never confirmed, and a reply is read within a memory bound of
// its size (past it refused with its reason), its log line cut.
#include "TravelLineImportFixture.h"

#include <QTemporaryDir>

#include <malloc.h>

namespace
{

// A value of /proc/self/status in bytes ("VmRSS:", "VmHWM:").
qint64 TlrStatusBytes(const char *AKey)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(AKey))
            return line.mid(qstrlen(AKey)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The growth of the process's resident memory at its peak from here on:
// what freed memory the allocator holds goes back first, and the peak starts
// at what is resident now.
class TlrPeakMemory
{
public:
    TlrPeakMemory()
    {
        malloc_trim(0);
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        FReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        FBase = TlrStatusBytes("VmRSS:");
    }
    bool Ok() const { return FReset && FBase > 0; }
    qint64 Growth() const { return TlrStatusBytes("VmHWM:") - FBase; }

private:
    bool FReset = false;
    qint64 FBase = 0;
};

QByteArray TlrReply(const QByteArray &AResponse)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<OTA_ResRetrieveRS xmlns=\"http://www.opentravel.org/OTA/2003/05\" Version=\"1.10\">" +
           AResponse + "</OTA_ResRetrieveRS></s:Body></s:Envelope>";
}

QByteArray TlrList(const QByteArray &AElements)
{
    return TlrReply("<Success/><ReservationsList>" + AElements + "</ReservationsList>");
}

} // namespace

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
    // The two without their identifier are not named in the report at all.
    ASSERT_EQ(delivered.size(), 1) << delivered.join(u'\n').toStdString();
    EXPECT_TRUE(delivered[0].startsWith(u"R-1:accepted ")) << delivered[0].toStdString();
    for (const char *id : {"F-1", "F-2", "F-3", "E-1"})
        EXPECT_TRUE(Db.OrdersOf(QString::fromLatin1(id)).isEmpty()) << id;
    EXPECT_EQ(Db.OrdersOf(QStringLiteral("R-1")).size(), 1);
    const QString log = Log.Text();
    EXPECT_EQ(log.count(u"TL.GetUndeliveredOrders.Skipped 3 "), 1) << log.toStdString();
    EXPECT_EQ(log.count(u"TL.GetUndeliveredOrders.NoID 2 "), 1);
}

TEST_F(TravelLineImportTest, RepliesAreReadWithinTheirMemoryBound)
{
    TlrPeakMemory probe;
    ASSERT_TRUE(probe.Ok()) << "no peak memory of this process to read";
    // The account's first exchange (TLS, the description) before measuring.
    TOrders orders;
    ASSERT_TRUE(Procs.GetUndeliveredOrders(orders));

    QList<TlReservation> real;
    for (int i = 0; i < 4000; ++i)
        real << Reservation(QStringLiteral("M-%1").arg(i), {Stay("2025-01-10", "2025-01-12", "6000")},
                            QStringLiteral("6000"));
    struct Case {
        const char *Name;
        QByteArray Reply;
        int Orders; // -1: refused
    } cases[] = {
        {"real reservations", TlrReply(TlReservationsBody(real).toUtf8()), 4000},
        {"elements that are no reservation", TlrList(QByteArray("<F/>").repeated(250000)), 0},
        {"reservations of nothing", TlrList(QByteArray("<HotelReservation/>").repeated(150000)), -1},
        {"a reservation of many elements",
         TlrList("<HotelReservation><UniqueID ID=\"1\"/>" + QByteArray("<X/>").repeated(700000) +
                 "</HotelReservation>"),
         -1},
        {"elements nested deep",
         TlrReply(QByteArray("<X>").repeated(200000) + QByteArray("</X>").repeated(200000)), -1},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = folder.filePath(QString::fromLatin1(c.Name));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(c.Reply) == c.Reply.size());
        }
        Service.SetReplies({TLConnectStandIn::Reply(u"HotelReadReservationRQ",
                                                    {{QStringLiteral("body_file"), file}})});
        // What the reader may make of a reply (8 times its size, at least
        // 8 MiB), the reply itself, and the buffers of the exchange.
        const qint64 size = c.Reply.size();
        const qint64 bound = qMax(8 * size, qint64(8) << 20) + 2 * size + (qint64(4) << 20);
        TlrPeakMemory peak;
        const bool read = Procs.GetUndeliveredOrders(orders);
        const qint64 growth = peak.Growth();
        EXPECT_LE(growth, bound) << "the reply: " << size / 1024 << " KB";
        if (c.Orders >= 0) {
            EXPECT_TRUE(read) << (read ? "" : OnlyError().Text.toStdString());
            EXPECT_EQ(orders.size(), c.Orders);
        } else {
            EXPECT_FALSE(read);
            const TTravelLineError error = OnlyError();
            EXPECT_EQ(error.Tag, TravelLineTransportError);
            EXPECT_TRUE(error.Text.contains(u"заняло бы более")) << error.Text.toStdString();
            EXPECT_TRUE(orders.isEmpty());
        }
        orders.clear();
    }
    // Each reply went into the log as it came, cut to a line of its limit.
    const QStringList lines = Log.Text().split(QStringLiteral("\r\n"));
    qsizetype longest = 0;
    for (const QString &line : lines)
        longest = qMax(longest, line.toUtf8().size());
    EXPECT_LE(longest, 64 * 1024 + 100);
    EXPECT_EQ(Log.Text().count(QRegularExpression(
                  QStringLiteral("TL\\.Respose for HotelReadReservationRQ:\\r\\n<s:Envelope[^\\r]*"
                                 "\\x{2026} \\(\\d+ bytes more\\)"))),
              qsizetype(std::size(cases)));
}
