/*
 * Builds the SOAP envelope of a request, sends it and turns the answer into the connector's knot
 * tree and error list. Execute drives the rest: it empties the last results, takes the endpoint
 * (reading the service description when none is held), has RequestEnvelope write the envelope once
 * to send and once for the log, and passes the reply to ReadTLConnectReply. The endpoint is kept
 * from call to call until the host changes or an exchange raises. The date functions at the end
 * use no state of the connector.
 */
#include "channels/unTravelLineConnector.h"

#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"

#include <QDate>
#include <QTime>
#include <QXmlStreamWriter>

#ifndef TELLOMAR_TRAVELLINE_HOST
#define TELLOMAR_TRAVELLINE_HOST ""
#endif

namespace
{

constexpr TLocalizedString sTLNoHost{
    u"This build of the program has no address of the TravelLine service",
    u"В этой сборке программы не задан адрес сервиса TravelLine"};
constexpr TLocalizedString sTLHttpError{u"The TravelLine service answered %1 with HTTP error %2",
                                        u"Сервис TravelLine ответил на запрос %1 ошибкой HTTP %2"};

// The reply's body goes along with the error, so a handler can still see what the server sent
// beside the status.
EWebError TLConnectorHttpError(const QString &AURL, const TWebReply &AReply)
{
    EWebError error(FormatLocalizedString(sTLHttpError, {AURL, QString::number(AReply.StatusCode)}),
                    wekHTTPStatus, AReply.StatusCode);
    error.SetReplyBody(AReply.Body);
    return error;
}

} // namespace

QString TravelLineDefaultHost()
{
    QString host = QStringLiteral(TELLOMAR_TRAVELLINE_HOST);
    while (host.endsWith(u'/'))
        host.chop(1);
    return host;
}

TTravelLineConnector::TTravelLineConnector() : FHost(TravelLineDefaultHost()) {}

void TTravelLineConnector::SetHost(const QString &AValue)
{
    // Setting the same host again keeps the endpoint already learnt. A different one must drop it,
    // or requests would still go to the old host's endpoint.
    if (AValue == FHost)
        return;
    FHost = AValue;
    FEndpoint.clear();
}

// ABody runs each time an envelope is built, so twice within one Execute. It has to write the same
// content both times and leave nothing changed outside, or the log would show another request than
// the one sent.
QByteArray TTravelLineConnector::RequestEnvelope(TTLConnectOperation AOperation,
                                                 const TTLBodyWriter &ABody,
                                                 bool AWithPassword) const
{
    const TTLConnectOperationInfo &info = TLConnectOperationInfo(AOperation);
    const QString soap = SoapEnvelopeNamespace.toString();
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1);
    w.writeStartDocument();
    w.writeNamespace(soap, QStringLiteral("soap"));
    w.writeStartElement(soap, QStringLiteral("Envelope"));
    w.writeStartElement(soap, QStringLiteral("Header"));
    // Written while the Header tag is still open, so the API namespace becomes Header's default
    // and the unprefixed Security inherits it. The request element below sets the OTA namespace as
    // its own default in the same way.
    w.writeDefaultNamespace(TLConnectApiNamespace(FHost));
    w.writeEmptyElement(QStringLiteral("Security"));
    w.writeAttribute(QStringLiteral("Username"), XmlCarriableText(FUserName));
    w.writeAttribute(QStringLiteral("Password"),
                     AWithPassword ? XmlCarriableText(FPassword) : QString());
    // Closes Header: Security was begun with writeEmptyElement and takes no end call of its own.
    w.writeEndElement();
    w.writeStartElement(soap, QStringLiteral("Body"));
    w.writeStartElement(info.RequestElement.toString());
    w.writeDefaultNamespace(OTANamespace.toString());
    w.writeAttribute(QStringLiteral("Version"), OTAMessageVersion.toString());
    if (ABody)
        ABody(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

QString TTravelLineConnector::Endpoint()
{
    if (FEndpoint.isEmpty()) {
        const QString url = TLConnectDescriptionURL(FHost);
        TWebReply reply;
        TWeb::Exchange(url, {}, {}, {}, {FUserName, FPassword}, MaxReplySize, reply);
        if (reply.StatusCode >= 400)
            throw TLConnectorHttpError(url, reply);
        // Assigned last, so a description that is refused or cannot be read leaves the endpoint
        // empty.
        FEndpoint = TLConnectEndpointToUse(url, ReadTLConnectEndpoint(reply.Body));
    }
    return FEndpoint;
}

void TTravelLineConnector::Execute(TTLConnectOperation AOperation, const TTLBodyWriter &ABody,
                                   const TTLReplyItems *AItems)
{
    const QString name = TLConnectOperationInfo(AOperation).Name.toString();
    // Emptied before anything can raise, so a failed call cannot leave the previous reply's tree
    // or errors to be taken for its own.
    FResultXML.Clear();
    FResponseErrors.clear();
    TWaitCursor wait;
    if (FHost.isEmpty())
        throw ESoapReplyError(LoadLocalizedString(sTLNoHost));
    TWebReply reply;
    QString endpoint;
    try {
        endpoint = Endpoint();
        const QByteArray envelope = RequestEnvelope(AOperation, ABody, true);
        LogInfo(QStringLiteral("TL.Request ") + name + QStringLiteral(":\r\n"),
                RequestEnvelope(AOperation, ABody, false));
        TWeb::Exchange(endpoint, QStringLiteral("text/xml; charset=utf-8"), envelope,
                       {QStringLiteral("SOAPAction: \"") + TLConnectSoapAction(FHost, AOperation) +
                        u'"'},
                       {FUserName, FPassword}, MaxReplySize, reply);
    } catch (...) {
        // The description is read anew the next time: the service may have
        // moved.
        FEndpoint.clear();
        throw;
    }
    LogInfo(QStringLiteral("TL.ResposeSize ") + QString::number(reply.Body.size()));
    LogInfo(QStringLiteral("TL.Respose for ") + name + QStringLiteral(":\r\n"), reply.Body);
    TTLConnectReply read;
    try {
        // AItems' taker may already have been given elements when this raises; the caller has to
        // discard them.
        read = ReadTLConnectReply(reply.Body, FResultXML, AItems);
    } catch (const ESoapReplyError &) {
        // An error page says more as its status.
        if (reply.StatusCode >= 400)
            throw TLConnectorHttpError(endpoint, reply);
        throw;
    }
    // Tested before the status because SOAP 1.1 sends a fault with HTTP 500: the other way round
    // the fault's text would be lost behind a bare status error.
    if (read.Fault)
        throw ESoapFault(read.FaultString.isEmpty() ? read.FaultCode : read.FaultString);
    if (reply.StatusCode >= 400)
        throw TLConnectorHttpError(endpoint, reply);
    FResponseErrors = read.Errors;
}

QString DateTimeToServiceStr(TDateTime ADateTime)
{
    return DateToServiceStr(ADateTime) + u'T' +
           QTimeFromDateTime(ADateTime).toString(QStringLiteral("HH:mm:ss"));
}

QString DateToServiceStr(TDateTime ADate)
{
    return QDateFromDate(ADate).toString(QStringLiteral("yyyy-MM-dd"));
}

// Only the first ten characters count, and the two separators need not be the same:
// "2024-05/03T10:00" gives 3 May 2024, while "2023-02-29" gives 0 because that day does not exist.
TDateTime ServiceStrToDate(QStringView AText)
{
    const auto separator = [](QChar c) { return c == u'-' || c == u'.' || c == u'/'; };
    if (AText.size() < 10 || !separator(AText.at(4)) || !separator(AText.at(7)))
        return 0;
    // Checks each character because toInt alone would accept a sign, as in "+5". A part with a
    // non-digit becomes 0, which is no valid month or day.
    const auto number = [](QStringView APart) {
        for (QChar c : APart)
            if (c < u'0' || c > u'9')
                return 0;
        return APart.toInt();
    };
    const int year = number(AText.mid(0, 4));
    const int month = number(AText.mid(5, 2));
    const int day = number(AText.mid(8, 2));
    return IsValidDay(year, month, day) ? EncodeDate(year, month, day) : 0;
}
