// The connector: service texts of dates, the envelope on the wire and in the
// log, the description and endpoint, and every way an exchange fails.
#include "TravelLineFixture.h"
#include "WebHookStandIn.h"

#include <QRegularExpression>

// Writing pads each part to two digits and gives a date without a time midnight. Reading is
// lenient about the separator and whatever follows the day, but strict about the digits: a text
// that is no date gives 0.
TEST(TravelLineDates, ServiceTexts)
{
    EXPECT_EQ(DateTimeToServiceStr(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9)),
              QStringLiteral("2024-03-05T14:07:09"));
    EXPECT_EQ(DateTimeToServiceStr(EncodeDate(2024, 12, 31)), QStringLiteral("2024-12-31T00:00:00"));
    // One minute before midnight shows that the time is cut off, not rounded up to 6 March.
    EXPECT_EQ(DateToServiceStr(EncodeDate(2024, 3, 5) + EncodeTime(23, 59)),
              QStringLiteral("2024-03-05"));
    struct Case {
        const char *Text;
        TDateTime Date;
    };
    // Dash, dot and slash pass as separators, an underscore does not. "2024-02-29 and more" keeps
    // its leap day because the rest is ignored, while "2023-02-29" has the right shape but names
    // no real day. "2024-+3-05" has the right length too: a plain number parser would take "+3"
    // for March.
    const Case cases[] = {
        {"2024-03-05T00:00:00", EncodeDate(2024, 3, 5)},
        {"2024.03.05", EncodeDate(2024, 3, 5)},
        {"2024/03/05", EncodeDate(2024, 3, 5)},
        {"2024-02-29 and more", EncodeDate(2024, 2, 29)},
        {"2024/13/05", 0},
        {"20240305", 0},
        {"2023-02-29", 0},
        {"2024-03-5", 0},
        {"2024_03_05", 0},
        {"0000-01-01", 0},
        {"2024-+3-05", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        // The expectation is one line for all the texts, so the trace is what tells which of them
        // failed.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ServiceStrToDate(QString::fromUtf8(c.Text)), c.Date);
    }
}

TEST(TravelLineHost, TheBuildsAddressIsTheDefault)
{
    // Empty in the builds of the tests: the "no address" case below.
    TTravelLineConnector connector;
    EXPECT_EQ(connector.Host(), TravelLineDefaultHost());
    // Paths are joined to the host with a slash of their own, as in the action
    // "/Api/TLConnect/..." expected below, so one at the host's end would come out double.
    EXPECT_FALSE(connector.Host().endsWith(u'/'));
}

TEST_F(TravelLineTest, AccountGoesInSecurityAndCredentialsButNeverToTheLog)
{
    TOrders orders;
    ASSERT_TRUE(Procs.GetUndeliveredOrders(orders)) << OnlyError().Text.toStdString();
    const QList<StandInRequest> requests = Service.Requests();
    // The first call of a connector makes two requests, the GET of the description and then the
    // POST. The assertion stops the test here because both are indexed below.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Method, u"GET");
    EXPECT_EQ(requests[0].Target, u"/api/TLConnect.svc?singleWsdl");
    const StandInRequest &call = requests[1];
    EXPECT_EQ(call.Method, u"POST");
    EXPECT_EQ(call.Target, u"/api/TLConnect.svc");
    EXPECT_EQ(call.Header(QStringLiteral("Content-Type")), u"text/xml; charset=utf-8");
    // The action is sent in quotes and spells "/Api", while the request goes to "/api": the two
    // are separate texts and must not be built from one another.
    EXPECT_EQ(call.Header(QStringLiteral("SOAPAction")),
              u'"' + Service.Host() + u"/Api/TLConnect/HotelReadReservationRQ\"");
    // The account travels twice: here as base64 of "login:password", and below as attributes of
    // the Security element.
    EXPECT_EQ(call.Header(QStringLiteral("Authorization")),
              QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("hotel-login:secret").toBase64()));
    EXPECT_EQ(TravelLineXmlValues(call.Body, u"Security", u"Username"), QStringList{"hotel-login"});
    EXPECT_EQ(TravelLineXmlValues(call.Body, u"Security", u"Password"), QStringList{"secret"});

    const QString log = Log.Text();
    // The whole log is searched, not only the envelope, so the password may not turn up in a
    // header or a message either.
    EXPECT_FALSE(log.contains(u"secret")) << log.toStdString();
    EXPECT_TRUE(log.contains(u"TL.Request HotelReadReservationRQ:")) << log.toStdString();
    // The login stays readable and the password attribute stays in place with an empty value, so
    // the logged envelope keeps its shape.
    EXPECT_TRUE(log.contains(u"<Security Username=\"hotel-login\" Password=\"\"/>"));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("TL\\.ResposeSize \\d+\\r\\n"))));
    EXPECT_TRUE(log.contains(u"TL.Respose for HotelReadReservationRQ:"));
    EXPECT_TRUE(log.contains(u"OTA_ResRetrieveRS"));

    // The description is read once per connector.
    ASSERT_TRUE(Procs.GetUndeliveredOrders(orders));
    // Two requests from the first call and one POST from the second make 3; reading the
    // description again would make 4.
    EXPECT_EQ(Service.Requests().size(), 3);
}

// The expected number is the size of the very file that is served, so it follows the file when
// that is edited. A count of characters would differ from it as soon as the reply held text
// outside ASCII.
TEST_F(TravelLineTest, ReplySizeIsLoggedInBytes)
{
    Service.SetReplies({TLConnectStandIn::FileReply(u"HotelReadReservationRQ", "reservations.xml")});
    TOrders orders;
    ASSERT_TRUE(Procs.GetUndeliveredOrders(orders));
    QFile reply(TLConnectStandIn::ReplyFile("reservations.xml"));
    ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
    // The line end right after the number matters: without it 123 would also be found in 1234.
    EXPECT_TRUE(Log.Text().contains(QStringLiteral("TL.ResposeSize %1\r\n").arg(reply.size())));
}

TEST_F(TravelLineTest, EveryOperationHasItsActionAndElement)
{
    // The action's end and the element are written out for each operation because neither follows
    // from the other: "/NotifReportRQRequest" goes with "OTA_NotifReportRQ".
    struct Case {
        std::function<bool(TTravelLineProcs &)> Call;
        const char *ActionEnd;
        const char *Element;
    };
    // The smallest data that still has something to send: one price with one item, and below one
    // room type with one availability entry. The lambdas hold both by reference, so they must live
    // as long as the table of cases.
    TTLPricesData prices;
    prices.Prices.append(TTLPrice());
    prices.Prices[0].PriceItems.append(
        TravelLinePriceItem(EncodeDate(2024, 5, 1), EncodeDate(2024, 5, 9), TMoney::FromInt(10)));
    TRoomsAvailabilityData rooms;
    rooms.RoomTypeInfos.append({QStringLiteral("101"), {}, EncodeDate(2024, 5, 1), {{1}}});
    const Case cases[] = {
        {[](TTravelLineProcs &p) { TOrders o; return p.GetUndeliveredOrders(o); },
         "/HotelReadReservationRQ", "OTA_ReadRQ"},
        {[](TTravelLineProcs &p) { return p.InformOrdersDelivered({}); }, "/NotifReportRQRequest",
         "OTA_NotifReportRQ"},
        {[](TTravelLineProcs &p) { return p.InformOrderCancelled(QStringLiteral("1")); },
         "/CancelRQ", "OTA_CancelRQ"},
        {[&](TTravelLineProcs &p) { return p.SetAvailability(rooms); }, "/HotelAvailNotifRQ",
         "OTA_HotelAvailNotifRQ"},
        {[&](TTravelLineProcs &p) { return p.SetPrices(prices); }, "/HotelRateAmountNotifRQ",
         "OTA_HotelRateAmountNotifRQ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Element);
        // Procs is shared by all the cases, so without this the calls of earlier ones would add
        // up.
        Service.ClearRequests();
        EXPECT_TRUE(c.Call(Procs));
        EXPECT_TRUE(Procs.Errors().isEmpty());
        // Calls() leaves out the GET of the description, so even the first operation, which reads
        // it, counts 1.
        const QList<StandInRequest> calls = Service.Calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].Header(QStringLiteral("SOAPAction")),
                  u'"' + Service.Host() + u"/Api/TLConnect" + QString::fromUtf8(c.ActionEnd) + u'"');
        // The envelope, the header with Security, the body, the request.
        const QStringList parts = TravelLineXmlParts(calls[0].Body);
        // Parts 2 to 4 are the inside and the end of the header, which puts the body at 5 and the
        // request at 6. Anything added to the header moves both.
        ASSERT_GE(parts.size(), 7);
        EXPECT_EQ(parts[0].toStdString(), "<{http://schemas.xmlsoap.org/soap/envelope/}Envelope>");
        EXPECT_EQ(parts[1].toStdString(), "<{http://schemas.xmlsoap.org/soap/envelope/}Header>");
        EXPECT_EQ(parts[5].toStdString(), "<{http://schemas.xmlsoap.org/soap/envelope/}Body>");
        EXPECT_EQ(parts[6].toStdString(), "<{http://www.opentravel.org/OTA/2003/05}" +
                                              std::string(c.Element) + " Version=\"1.10\">");
    }
}

TEST_F(TravelLineTest, ElementsWithoutContentGoEmpty)
{
    // An empty list of orders is still sent, and gives a request whose elements have nothing
    // inside.
    ASSERT_TRUE(Procs.InformOrdersDelivered({}));
    const QByteArray body = OnlyCallBody();
    EXPECT_TRUE(body.contains("<Success/>")) << body.constData();
    EXPECT_TRUE(body.contains("<HotelReservations/>")) << body.constData();
    // This finds an element written as an opening and a closing tag with nothing between. It would
    // also match two closing tags side by side, so the writer has to put something between those,
    // such as a line break.
    EXPECT_FALSE(body.contains("></")) << body.constData();
}

// Every failure but a fault is one line tagged -999998 with the exception's
// class, and a call that got no reply leaves no reply knot.
TEST_F(TravelLineTest, TransportFailuresGiveOneLineEach)
{
    TestServers::TestCertificates otherCA;
    ASSERT_TRUE(otherCA.Ok());
    const auto replyFile = [&](const char *AFile, int AStatus = 200) {
        Service.SetReplies({TLConnectStandIn::FileReply(u"HotelReadReservationRQ", AFile, AStatus)});
    };
    struct Case {
        const char *Name;
        std::function<void(TTravelLineConnector &)> Arrange;
        const char *Class;
        bool ReplyKnot;
        bool CallSent;
    };
    const Case cases[] = {
        {"another CA's certificate",
         [&](TTravelLineConnector &) { TWeb::SetTrustedCAFile(otherCA.CAFile()); }, "EWebError",
         false, false},
        {"closed port",
         [&](TTravelLineConnector &c) {
             // Changing the host also means the description has to be fetched from the new
             // address, so the failure comes before any POST.
             c.SetHost(QStringLiteral("https://127.0.0.1:%1").arg(TestServers::FreePort()));
         },
         "EWebError", false, false},
        {"stalled reply",
         [&](TTravelLineConnector &) {
             // Shortened from the 5 seconds set in the loop, only to keep the case quick.
             TWeb::SetReadTimeout(1000);
             Service.SetReplies({TLConnectStandIn::Reply(
                 u"HotelReadReservationRQ",
                 {{QStringLiteral("body_file"), TLConnectStandIn::ReplyFile("reservations.xml")},
                  {QStringLiteral("stall"), true}})});
         },
         "EWebError", false, true},
        {"connection closed",
         [&](TTravelLineConnector &) {
             Service.SetReplies({TLConnectStandIn::Reply(u"HotelReadReservationRQ",
                                                         {{QStringLiteral("close"), true}})});
         },
         "EWebError", false, true},
        {"malformed reply", [&](TTravelLineConnector &) { replyFile("malformed.xml"); },
         "ESoapReplyError", true, true},
        {"document type", [&](TTravelLineConnector &) { replyFile("doctype.xml"); },
         "ESoapReplyError", false, true},
        {"no envelope, error status", [&](TTravelLineConnector &) { replyFile("not_soap.xml", 502); },
         "EWebError", false, true},
        {"error status without a fault",
         [&](TTravelLineConnector &) {
             // The envelope here is well formed, so its knot is kept although the status makes the
             // call fail. The 502 above carries no envelope and leaves none.
             Service.SetReplies({TLConnectStandIn::Reply(
                 u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), QStringLiteral("<Success/>")},
                                             {QStringLiteral("status"), 503}})});
         },
         "EWebError", true, true},
        {"no description",
         [&](TTravelLineConnector &) {
             // Only the GET is answered with 404; without a description there is no endpoint to
             // post to.
             Service.SetReplies({QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                             {QStringLiteral("status"), 404}}});
         },
         "EWebError", false, false},
        {"no address in this build", [&](TTravelLineConnector &c) { c.SetHost({}); },
         "ESoapReplyError", false, false},
        // A byte at a time, never silent for the read time-out: the whole
        // exchange's deadline ends it.
        {"trickling reply",
         [&](TTravelLineConnector &) {
             // At 0.05 seconds a byte, 1.5 seconds let through about 30 bytes, far fewer than the
             // envelope has. Each pause is well below the 5 second read time-out, so that one
             // cannot end the exchange first.
             TWeb::SetDeadline(1500);
             Service.SetReplies({TLConnectStandIn::Reply(
                 u"HotelReadReservationRQ",
                 {{QStringLiteral("ota_body"), QStringLiteral("<Success/>")},
                  {QStringLiteral("trickle"), 0.05}})});
         },
         "EWebError", false, true},
        // Far more attributes on one element than any reply of the service
        // has: refused unread, in time that grows with the size alone.
        {"reply past the counts",
         [&](TTravelLineConnector &) {
             // The names run from a0 to a19999 without repeating: a repeated attribute would make
             // the XML malformed, and the reply would be refused for another reason than its
             // counts.
             QString attributes;
             for (int i = 0; i < 20000; ++i)
                 attributes += QStringLiteral(" a%1=\"%1\"").arg(i);
             Service.SetReplies({TLConnectStandIn::Reply(
                 u"HotelReadReservationRQ",
                 {{QStringLiteral("ota_body"),
                   QString(QStringLiteral("<Success/><ReservationsList") + attributes + u"/>")}})});
         },
         "ESoapReplyError", false, true},
        {"a redirect", [&](TTravelLineConnector &) {
             // The target is the service's own host and path, so even a redirect that stays at
             // home is not followed.
             Service.SetReplies({TLConnectStandIn::Reply(
                 u"HotelReadReservationRQ",
                 {{QStringLiteral("redirect"),
                   QString(Service.Host() + QStringLiteral("/api/TLConnect.svc"))}})});
         },
         "EWebError", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Service.SetReplies({});
        // The settings of TWeb are static and outlive a case, so what the previous one changed is
        // put back before each.
        TWeb::SetTrustedCAFile(Service.CAFile());
        TWeb::SetReadTimeout(5000);
        TWeb::SetDeadline(0);
        TTravelLineConnector connector;
        TTravelLineProcs procs(&connector);
        Bind(connector, procs);
        // A reply of an earlier call must not pass for this one's.
        TOrders orders;
        ASSERT_TRUE(procs.GetUndeliveredOrders(orders));
        ASSERT_FALSE(connector.ResultXML().IsEmpty());
        // The description is read anew.
        connector.SetHost(QStringLiteral("https://127.0.0.1:1"));
        connector.SetHost(Service.Host());
        // Forgets the good call, so that Calls() below speaks only of the failing one.
        Service.ClearRequests();
        // Comes after the host is restored, since two of the cases set a host of their own.
        c.Arrange(connector);
        // One order is put in beforehand to show that a failed call empties the list and does not
        // merely leave it alone.
        orders = {TOrder()};
        EXPECT_FALSE(procs.GetUndeliveredOrders(orders));
        EXPECT_TRUE(orders.isEmpty());
        ASSERT_EQ(procs.Errors().size(), 1);
        EXPECT_EQ(procs.Errors()[0].Tag, TravelLineTransportError);
        EXPECT_TRUE(procs.Errors()[0].Text.startsWith(QString::fromUtf8(c.Class) + u": "))
            << procs.Errors()[0].Text.toStdString();
        EXPECT_FALSE(procs.Errors()[0].Text.contains(u"secret"));
        EXPECT_EQ(!connector.ResultXML().IsEmpty(), c.ReplyKnot);
        EXPECT_EQ(!Service.Calls().isEmpty(), c.CallSent);
    }
    // The last cases would otherwise leave their static setting to the tests that follow.
    TWeb::SetDeadline(0);
}

// A redirect of the service's answer is an error naming it: the envelope
// with the account goes nowhere else, not even over plain http to another
// host.
TEST_F(TravelLineTest, ARedirectIsAnErrorAndTheAccountStaysWithItsHost)
{
    WebHookStandIn elsewhere;
    ASSERT_TRUE(elsewhere.Ready());
    TWeb::SetTrustedCAFile(Service.CAFile());
    const QString target = QStringLiteral("http://localhost:%1/steal")
                               .arg(elsewhere.Http().section(u':', -1));
    // 307 and 308 ask a client to repeat the POST with its body, which would carry the account
    // along; 302 is commonly followed with a GET.
    for (const int status : {307, 308, 302}) {
        SCOPED_TRACE(status);
        Service.SetReplies({TLConnectStandIn::Reply(
            u"HotelReadReservationRQ",
            {{QStringLiteral("redirect"), target}, {QStringLiteral("status"), status}})});
        TOrders orders;
        EXPECT_FALSE(Procs.GetUndeliveredOrders(orders));
        ASSERT_EQ(Procs.Errors().size(), 1);
        EXPECT_EQ(Procs.Errors()[0].Tag, TravelLineTransportError);
        // The Russian word says that the service redirected the call. The message must keep it,
        // and the target's host as well.
        EXPECT_TRUE(Procs.Errors()[0].Text.contains(u"перенаправил"))
            << Procs.Errors()[0].Text.toStdString();
        EXPECT_TRUE(Procs.Errors()[0].Text.contains(u"localhost"));
    }
    EXPECT_TRUE(elsewhere.Requests().isEmpty()) << "nothing went to the other host";
}

TEST_F(TravelLineTest, FaultsGiveTheirTextWholeAsOneLine)
{
    struct Case {
        const char *File;
        int Status;
    };
    // The last case sends the fault with status 200: the fault in the body decides, not the
    // status.
    for (const Case &c : {Case{"fault.xml", 500}, Case{"fault_long.xml", 500}, Case{"fault.xml", 200}}) {
        SCOPED_TRACE(c.File);
        Service.SetReplies({TLConnectStandIn::FileReply(u"CancelRQ", c.File, c.Status)});
        TKnot expected;
        QFile file(TLConnectStandIn::ReplyFile(c.File));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The expected text comes from the same reader on the same file. What is proved is that it
        // reaches the error uncut and with nothing added, not that the reader is right.
        const TTLConnectReply reply = ReadTLConnectReply(file.readAll(), expected);
        EXPECT_FALSE(Procs.InformOrderCancelled(QStringLiteral("20240430-5123-1")));
        const TTravelLineError error = OnlyError();
        EXPECT_EQ(error.Tag, TravelLineSoapFault);
        EXPECT_EQ(error.Text, reply.FaultString);
        // A fault is a reply that could be read, so its knot stays available.
        EXPECT_FALSE(Connector.ResultXML().IsEmpty());
    }
}

TEST_F(TravelLineTest, EndpointFromTheDescription)
{
    // Serves a minimal description with the given address and makes one cancellation against it.
    // The connector is new each time because it reads the description only once.
    const auto describe = [&](const QString &AAddress) {
        const QString description =
            u"<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
            u"xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\">"
            u"<wsdl:service name=\"TLConnectService\"><wsdl:port "
            u"name=\"BasicHttpBinding_ITLConnectService\"><soap:address location=\"" +
            AAddress + u"\"/></wsdl:port></wsdl:service></wsdl:definitions>";
        Service.SetReplies({QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                        {QStringLiteral("body"), description}}});
        Service.ClearRequests();
        TTravelLineConnector connector;
        TTravelLineProcs procs(&connector);
        Bind(connector, procs);
        const bool done = procs.InformOrderCancelled(QStringLiteral("1"));
        // value(0) gives an empty error when the list has none, so success returns an empty text
        // instead of reading past the end.
        return std::make_pair(done, procs.Errors().value(0).Text);
    };
    // The plain address of the service's own host goes over TLS.
    const auto [upgraded, upgradedError] =
        describe(QStringLiteral("http://127.0.0.1:1/api/TLConnect.svc"));
    EXPECT_TRUE(upgraded) << upgradedError.toStdString();
    ASSERT_EQ(Service.Calls().size(), 1);
    EXPECT_EQ(Service.Calls()[0].Target, u"/api/TLConnect.svc");
    // Plain text to another host is refused; nothing goes there.
    const auto [refused, refusedError] = describe(QStringLiteral("http://localhost:1/x.svc"));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refusedError.startsWith(u"ESoapReplyError: ")) << refusedError.toStdString();
    EXPECT_TRUE(Service.Calls().isEmpty());
}
