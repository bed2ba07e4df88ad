// Reading the replies and the description of the TLConnect service, without a
// server: the reply files are those of the fuzz seeds.
#include "TLConnectStandIn.h"
#include "base/knots/cuKnot.h"
#include "channels/unTLConnectService.h"

#include <gtest/gtest.h>

namespace
{

// Returns the bytes of a reply file that lies beside the test program. The function returns a
// value, so gtest's ASSERT macros cannot be used in it: a file that does not open is recorded as a
// failure under its name, and the caller goes on with whatever the read still gives.
QByteArray TLServiceReplyBytes(const char *AName)
{
    QFile file(TLConnectStandIn::ReplyFile(AName));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName;
    return file.readAll();
}

} // namespace

// Each row is checked whichever way the reading ends: a reply that returns must be marked
// readable, and one that throws ESoapReplyError must be marked unreadable. The Fault, Response and
// count columns are therefore compared only when the reading returns.
TEST(TLConnectReply, EachKindReadsIntoKnotFaultAndErrors)
{
    struct Case {
        const char *File;
        bool Readable;
        bool Fault;
        const char *Response;
        // Groups is the size of the outer error list, Errors the sum over the inner lists. In
        // errors.xml both are 2, as there are two groups of one error each.
        int Groups;
        int Errors;
    };
    const Case cases[] = {
        {"reservations.xml", true, false, "OTA_ResRetrieveRS", 0, 0},
        {"no_reservations.xml", true, false, "OTA_ResRetrieveRS", 0, 0},
        {"empty_list.xml", true, false, "OTA_ResRetrieveRS", 0, 0},
        {"success.xml", true, false, "OTA_NotifReportRS", 0, 0},
        {"errors.xml", true, false, "OTA_ResRetrieveRS", 2, 2},
        {"fault.xml", true, true, "", 0, 0},
        {"fault_long.xml", true, true, "", 0, 0},
        {"malformed.xml", false, false, "", 0, 0},
        {"doctype.xml", false, false, "", 0, 0},
        {"not_soap.xml", false, false, "", 0, 0},
        {"description.wsdl", false, false, "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File);
        // A fresh knot for each row, so that a tree left by the row before cannot satisfy the
        // checks on the envelope and body.
        TKnot knot;
        try {
            const TTLConnectReply reply = ReadTLConnectReply(TLServiceReplyBytes(c.File), knot);
            EXPECT_TRUE(c.Readable);
            EXPECT_EQ(reply.Fault, c.Fault);
            EXPECT_EQ(reply.ResponseName, QString::fromUtf8(c.Response));
            EXPECT_EQ(reply.Errors.size(), c.Groups);
            qsizetype errors = 0;
            for (const auto &group : reply.Errors)
                errors += group.size();
            EXPECT_EQ(errors, c.Errors);
            // A fault has no response name but must still leave the whole envelope in the knot, so
            // these two checks hold for the fault rows too.
            EXPECT_EQ(knot.Name(), u"s:Envelope");
            EXPECT_NE(knot.FindKnot(QStringLiteral("s:Body")), nullptr);
        } catch (const ESoapReplyError &e) {
            // Only this exception counts as a refusal. An exception of another type leaves the
            // loop and fails the test, even for an unreadable row.
            EXPECT_FALSE(c.Readable) << e.Message().toStdString();
        }
    }
}

TEST(TLConnectReply, ErrorsFaultsAndPartsReadBack)
{
    TKnot knot;
    const TTLConnectReply errors = ReadTLConnectReply(TLServiceReplyBytes("errors.xml"), knot);
    // The outer braces list the groups, the inner ones the errors of a group. The code is compared
    // as text, so "-101" must keep its sign.
    const TTLResponseErrors expected{
        {{QStringLiteral("6"), QStringLiteral("450"), QStringLiteral("Пользователь не авторизован")}},
        {{QStringLiteral("5"), QStringLiteral("-101"), QStringLiteral("Превышен лимит запросов")}}};
    EXPECT_EQ(errors.Errors, expected);

    const TTLConnectReply fault = ReadTLConnectReply(TLServiceReplyBytes("fault.xml"), knot);
    EXPECT_EQ(fault.FaultString, QStringLiteral("Объект не найден: гостиница 1234"));
    EXPECT_EQ(fault.FaultCode, QStringLiteral("a:InternalServiceFault"));
    const TTLConnectReply longFault = ReadTLConnectReply(TLServiceReplyBytes("fault_long.xml"), knot);
    // The size is counted in UTF-8 bytes, where a Cyrillic letter takes two. The length together
    // with the ending checked next shows that a long fault text is not cut off.
    EXPECT_GT(longFault.FaultString.toUtf8().size(), 4096);
    EXPECT_TRUE(longFault.FaultString.endsWith(u"Конец.")) << longFault.FaultString.right(40).toStdString();

    // Mixed content that is only white space goes; texts and attributes stay
    // as written, entities decoded.
    ReadTLConnectReply(TLServiceReplyBytes("reservations.xml"), knot);
    const TKnot *list = knot.FindKnot(QStringLiteral("s:Body"))
                            ->FindKnot(QStringLiteral("OTA_ResRetrieveRS"))
                            ->FindKnot(QStringLiteral("ReservationsList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->KnotValue().isEmpty());
    const TKnot *reservation = list->FirstKnot();
    ASSERT_NE(reservation, nullptr);
    EXPECT_EQ(reservation->ReadStr(QStringLiteral("LastModifyDateTime")),
              QStringLiteral("2024-04-30T10:15:27.123"));
}

TEST(TLConnectReply, NamesDoNotDependOnPrefixes)
{
    // Another writer's prefixes: the envelope's elements still read as
    // "s:…", the OTA elements by their local names.
    const QByteArray reply =
        "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<env:Header/><env:Body><ota:OTA_CancelRS xmlns:ota=\"http://www.opentravel.org/OTA/2003/05\">"
        "<ota:Errors><ota:Error Type=\"3\" Code=\"7\">Нет брони</ota:Error></ota:Errors>"
        "<x:Extra xmlns:x=\"urn:x\" x:a=\"1\"/></ota:OTA_CancelRS></env:Body></env:Envelope>";
    TKnot knot;
    const TTLConnectReply read = ReadTLConnectReply(reply, knot);
    EXPECT_EQ(read.ResponseName, u"OTA_CancelRS");
    ASSERT_EQ(read.Errors.size(), 1);
    // The size asserted above makes index 0 valid for the group; value(0) gives an empty error if
    // the group itself is empty, so the comparison fails without reading out of range.
    EXPECT_EQ(read.Errors[0].value(0).Text, u"Нет брони");
    const TKnot *response = knot.FindKnot(QStringLiteral("s:Body"))->FindKnot(QStringLiteral("OTA_CancelRS"));
    ASSERT_NE(response, nullptr);
    // An element outside the envelope and OTA namespaces keeps its prefix as written, and so does
    // its attribute.
    const TKnot *extra = response->FindKnot(QStringLiteral("x:Extra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->ReadStr(QStringLiteral("x:a")), u"1");
    // Only the body's first element is the response; errors deeper down or
    // in a fault are no error list.
    const QByteArray nested =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<A xmlns=\"http://www.opentravel.org/OTA/2003/05\"><B><Errors><Error/></Errors></B></A>"
        "<C xmlns=\"http://www.opentravel.org/OTA/2003/05\"><Errors><Error/></Errors></C>"
        "</s:Body></s:Envelope>";
    // The Errors in A sits one level too deep, under B; the one in C has the right depth, but C is
    // the second element of the body.
    EXPECT_TRUE(ReadTLConnectReply(nested, knot).Errors.isEmpty());
}

TEST(TLConnectDescription, EndpointOfThePort)
{
    EXPECT_EQ(ReadTLConnectEndpoint(TLServiceReplyBytes("description.wsdl")),
              QStringLiteral("https://tl.example/api/TLConnect.svc"));
    const auto description = [](const char *AService, const char *APort) -> QByteArray {
        return QByteArray("<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\">"
                          "<wsdl:service name=\"") + AService +
               "\"><wsdl:port name=\"" + APort +
               "\"><soap:address location=\" https://h/x.svc \"/></wsdl:port></wsdl:service>"
               "</wsdl:definitions>";
    };
    EXPECT_EQ(ReadTLConnectEndpoint(description("TLConnectService",
                                                "BasicHttpBinding_ITLConnectService")),
              QStringLiteral("https://h/x.svc"));
    // The first two differ from the accepted description in one name each, so both names have to
    // match. Every input here must throw, the empty one included, so a caller never gets an empty
    // address back.
    for (const QByteArray &wrong :
         {description("OtherService", "BasicHttpBinding_ITLConnectService"),
          description("TLConnectService", "WSHttpBinding_ITLConnectService"),
          TLServiceReplyBytes("doctype.xml"), TLServiceReplyBytes("malformed.xml"), QByteArray()}) {
        SCOPED_TRACE(wrong.left(80).toStdString());
        EXPECT_THROW(ReadTLConnectEndpoint(wrong), ESoapReplyError);
    }
}

TEST(TLConnectDescription, EndpointNeverLeavesTls)
{
    // The description's own address carries a port and a query: the port must reappear in an
    // upgraded endpoint, the query must not.
    const QString description = QStringLiteral("https://tl.example:8443/api/TLConnect.svc?singleWsdl");
    struct Case {
        const char *Endpoint;
        const char *Used; // nullptr: refused
    };
    const Case cases[] = {
        {"https://tl.example:8443/api/TLConnect.svc", "https://tl.example:8443/api/TLConnect.svc"},
        {"https://other.example/api/TLConnect.svc", "https://other.example/api/TLConnect.svc"},
        // The plain address of the same host goes over TLS where the
        // description came from.
        {"http://TL.example/api/TLConnect.svc", "https://tl.example:8443/api/TLConnect.svc"},
        {"http://tl.example:8080/api/TLConnect.svc", "https://tl.example:8443/api/TLConnect.svc"},
        {"https://user:pw@tl.example/a#f", "https://tl.example/a"},
        {"http://other.example/api/TLConnect.svc", nullptr},
        {"ftp://tl.example/x", nullptr},
        {"file:///etc/passwd", nullptr},
        {"/api/TLConnect.svc", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Endpoint);
        if (c.Used)
            EXPECT_EQ(TLConnectEndpointToUse(description, QString::fromUtf8(c.Endpoint)),
                      QString::fromUtf8(c.Used));
        else
            EXPECT_THROW(TLConnectEndpointToUse(description, QString::fromUtf8(c.Endpoint)),
                         ESoapReplyError);
    }
}

TEST(TLConnectService, OperationsAndActions)
{
    const QString host = QStringLiteral("https://tl.example");
    EXPECT_EQ(TLConnectDescriptionURL(host),
              QStringLiteral("https://tl.example/api/TLConnect.svc?singleWsdl"));
    // The namespace has "Api" where the description's address has "api". Namespaces are compared
    // letter by letter, so the two spellings must not be made alike.
    EXPECT_EQ(TLConnectApiNamespace(host), QStringLiteral("https://tl.example/Api/TLConnect"));
    // Counts through the enumerators as integers, so it relies on their values running without
    // gaps between these two. An operation added outside this range would not be tested.
    for (int op = tloHotelAvailNotifRQ; op <= tloHotelDescriptiveInfoRQ; ++op) {
        const auto operation = TTLConnectOperation(op);
        const TTLConnectOperationInfo &info = TLConnectOperationInfo(operation);
        SCOPED_TRACE(info.Name.toString().toStdString());
        const QString expectedEnd = operation == tloNotifReportRQ
                                        ? QStringLiteral("/NotifReportRQRequest")
                                        : u'/' + info.Name.toString();
        EXPECT_EQ(TLConnectSoapAction(host, operation),
                  TLConnectApiNamespace(host) + expectedEnd);
        EXPECT_TRUE(info.RequestElement.startsWith(u"OTA_"));
        EXPECT_TRUE(info.ResponseElement.endsWith(u"RS"));
    }
}

TEST(TLConnectService, TextsLoseWhatXmlCannotCarry)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x99\x82");
    // Tab, line feed and carriage return are the only control characters below U+0020 that XML 1.0
    // allows, so U+0001 and U+001F go, as do U+FFFE and U+FFFF. The emoji is a surrogate pair in
    // UTF-16 and must stay whole, while the 0xD800 before "g" has no partner and is dropped.
    EXPECT_EQ(XmlCarriableText(u"a\u0001b\tc\nd\re\u001Ff" + emoji + QChar(0xD800) + u"g\uFFFE\uFFFF"),
              u"ab\tc\nd\ref" + emoji + u"g");
}
