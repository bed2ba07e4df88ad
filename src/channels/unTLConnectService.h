#pragma once
// The TravelLine TLConnect service as this program knows it: its nine
// operations with their request and response elements and SOAP actions, its
// namespaces, the reading of its service description (the endpoint) and of
// its replies. A reply is read in one pass into a knot tree, which the
// operations read by literal element names ("s:Body", "OTA_ResRetrieveRS",
// …), while the SOAP fault and the OTA error list of the reply are taken on
// the way; the elements of a long list (the reservations) may be taken one
// by one as they are read. Nothing else of the service's message types is
// read.
#include "base/process/cuExceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

class TKnot;

// The operations of the service, in the order of its interface.
enum TTLConnectOperation : quint8 {
    tloHotelAvailNotifRQ,
    tloHotelAvailRQ,
    tloHotelRatePlanNotifRQ,
    tloHotelRateAmountNotifRQ,
    tloHotelReadReservationRQ,
    tloNotifReportRQ,
    tloHotelInvNotifRQ,
    tloCancelRQ,
    tloHotelDescriptiveInfoRQ,
};

struct TTLConnectOperationInfo {
    QStringView Name;            // "HotelReadReservationRQ"
    QStringView RequestElement;  // "OTA_ReadRQ"
    QStringView ResponseElement; // "OTA_ResRetrieveRS"
    QStringView ActionPath;      // after the API namespace: "/HotelReadReservationRQ"
};
const TTLConnectOperationInfo &TLConnectOperationInfo(TTLConnectOperation AOperation);

// The SOAP 1.1 envelope and the OTA 2003/05 message namespaces.
inline constexpr QStringView SoapEnvelopeNamespace = u"http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr QStringView OTANamespace = u"http://www.opentravel.org/OTA/2003/05";
// The version every request declares.
inline constexpr QStringView OTAMessageVersion = u"1.10";
// The service and the port of the description whose address is the endpoint.
inline constexpr QStringView TLConnectServiceName = u"TLConnectService";
inline constexpr QStringView TLConnectPortName = u"BasicHttpBinding_ITLConnectService";

// AHost is the service's address, "https://host" without a trailing "/".
// The API namespace of the service (also that of the Security header).
QString TLConnectApiNamespace(const QString &AHost);
// The SOAP action of an operation: the API namespace and the action path.
QString TLConnectSoapAction(const QString &AHost, TTLConnectOperation AOperation);
// Where the service description lies.
QString TLConnectDescriptionURL(const QString &AHost);

// The address given for the port of the service in a service description
// (WSDL 1.1, SOAP 1.1 binding): "soap:address" of port
// "BasicHttpBinding_ITLConnectService" of service "TLConnectService". Raises
// ESoapReplyError when the description holds more than a reply may, cannot
// be read or has no such port.
QString ReadTLConnectEndpoint(const QByteArray &ADescription);
// The endpoint to send to, given the description's own address: an http or
// https address with a host. An endpoint on the description's host never
// goes in plain text when the description came over TLS: it is taken over
// TLS on the description's port. Plain http to another host after a TLS
// description, and anything else, raises ESoapReplyError.
QString TLConnectEndpointToUse(const QString &ADescriptionURL, const QString &AEndpoint);

// One error of a reply's error list.
struct TTLResponseError {
    QString Type; // the OTA error type code ("6")
    QString Code; // the service's code ("450")
    QString Text;
    bool operator==(const TTLResponseError &) const = default;
};
// The error list of a reply: groups ("Errors" elements) of errors.
using TTLResponseErrors = QList<QList<TTLResponseError>>;

// What one pass over a reply found besides the knot tree.
struct TTLConnectReply {
    bool Fault = false;        // the body holds a SOAP fault
    QString FaultCode;         // its "faultcode"
    QString FaultString;       // its "faultstring": the fault's message
    QString ResponseName;      // the name of the body's element (not a fault)
    TTLResponseErrors Errors;  // of the body's element
};

// The most a reply (or a service description) may hold: elements, attributes
// in all, and attributes of one element. Past any of them it is refused
// unread.
inline constexpr qint64 TLConnectReplyMaxElements = 2000000;
inline constexpr qint64 TLConnectReplyMaxAttributes = 4000000;
inline constexpr qint64 TLConnectReplyMaxElementAttributes = 64;
// What reading a reply may make of it in memory (its knots, the open
// elements, the errors, and what the taker of its list keeps): this many
// times its size, and at least TLConnectReplyMemoryFloor. Past that it is
// refused. With the reply's own bytes and the reader's buffers a read stays
// within TLConnectReplyMemoryFactor + 2 times the reply's size.
inline constexpr qint64 TLConnectReplyMemoryFactor = 8;
inline constexpr qint64 TLConnectReplyMemoryFloor = qint64(8) << 20;
// The bytes of memory the bound counts for a text of ALength UTF-16 units
// (a little above what the allocator takes), and for a text held.
inline constexpr qint64 TLConnectTextMemory(qsizetype ALength)
{
    return 2 * qint64(ALength) + 48;
}
inline qint64 TLConnectTextMemory(const QString &AText)
{
    return AText.isNull() ? 0 : TLConnectTextMemory(AText.capacity());
}

// A list of the response whose elements the caller takes one at a time as
// the reply is read, so that the tree never holds them all: every element
// of the first List child of the response element, when that is named
// Response, is handed to Take whole and then freed; the tree keeps the list
// without its elements. Take gives the bytes of memory it keeps of the
// element, counted towards the reply's bound.
struct TTLReplyItems {
    QStringView Response; // "OTA_ResRetrieveRS"
    QStringView List;     // "ReservationsList"
    std::function<qint64(const TKnot &AElement)> Take;
};

// Reads a reply into AKnot (cleared first). The knot's names are the
// elements' names as the operations read them: an element of the SOAP
// envelope namespace is "s:" and its local name, one of the OTA namespace
// its local name, any other its name as written; attributes keep their
// names as written. Text of mixed content that is only white space is
// dropped. The elements of AItems' list go to its taker. Raises
// ESoapReplyError when the reply holds more than the counts above, would
// take more memory than its bound, is not well-formed XML, holds a document
// type declaration or is no SOAP 1.1 envelope with a body; AKnot then holds
// what was read up to that point (nothing after a reply past its memory
// bound). The time it takes grows with the reply's size alone.
TTLConnectReply ReadTLConnectReply(const QByteArray &AReply, TKnot &AKnot,
                                   const TTLReplyItems *AItems = nullptr);

// The text with the characters XML 1.0 cannot carry (control characters
// other than tab, line feed and carriage return; lone surrogates; U+FFFE and
// U+FFFF) left out, for values written into a request.
QString XmlCarriableText(const QString &AText);

// A SOAP fault returned by the service; the message is the fault's text.
class ESoapFault : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ESoapFault"); }
};

// A reply or service description that cannot be read, an endpoint refused,
// or a service this build has no address for.
class ESoapReplyError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ESoapReplyError"); }
};
