#pragma once
// The one channel through which the program talks to the TravelLine channel
// manager: one OTA 2003/05 request at a time as a SOAP 1.1 call over HTTPS,
// its reply kept as a knot tree for the operations (unTravelLineProcs) to
// read.
//
//   TTravelLineConnector connector;
//   connector.SetUserName(login);
//   connector.SetPassword(password);
//   connector.Execute(tloCancelRQ, [&](QXmlStreamWriter &w) { … });
//   const TKnot &reply = connector.ResultXML();
//
// The endpoint comes from the service description on the service's host
// (read once per connector); the envelope carries the account in its
// Security header and the account also goes as HTTP credentials. The run's
// log gets every request (its password left empty) and every reply as it
// came, each line cut at the log's length.
// Main thread only, one call at a time.
#include "base/knots/cuKnot.h"
#include "base/values/cuDateTime.h"
#include "channels/unTLConnectService.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

class QXmlStreamWriter;

// Writes the content of a request's element (its attributes and children).
using TTLBodyWriter = std::function<void(QXmlStreamWriter &)>;

// The address of the TravelLine service this build was given
// (-DTELLOMAR_TRAVELLINE_HOST=https://…), without a trailing "/"; empty when
// none was.
QString TravelLineDefaultHost();

class TTravelLineConnector
{
public:
    TTravelLineConnector();
    TTravelLineConnector(const TTravelLineConnector &) = delete;
    TTravelLineConnector &operator=(const TTravelLineConnector &) = delete;

    const QString &UserName() const { return FUserName; }
    void SetUserName(const QString &AValue) { FUserName = AValue; }
    const QString &Password() const { return FPassword; }
    void SetPassword(const QString &AValue) { FPassword = AValue; }
    // The service's address, "https://host" (TravelLineDefaultHost() at first).
    const QString &Host() const { return FHost; }
    void SetHost(const QString &AValue);

    // Sends one request of the operation, its element's content written by
    // ABody, and reads the reply into ResultXML() and ResponseErrors(), the
    // elements of AItems' list going to its taker. Raises ESoapFault for a
    // SOAP fault and another exception for every other failure: no address
    // for the service in this build, the description, the connection, TLS,
    // an HTTP error, a reply that cannot be read or would take more memory
    // than its bound. The wait cursor shows meanwhile.
    void Execute(TTLConnectOperation AOperation, const TTLBodyWriter &ABody,
                 const TTLReplyItems *AItems = nullptr);

    // The reply of the last call as a knot tree ("s:Envelope" at the root);
    // emptied at the start of every call, so empty after a call that got
    // no reply.
    TKnot &ResultXML() { return FResultXML; }
    // The error list of the last reply read.
    const TTLResponseErrors &ResponseErrors() const { return FResponseErrors; }

    // The request envelope of an operation as sent (AWithPassword) or as the
    // log shows it (the password empty).
    QByteArray RequestEnvelope(TTLConnectOperation AOperation, const TTLBodyWriter &ABody,
                               bool AWithPassword) const;

    // The longest reply or description read.
    static constexpr qint64 MaxReplySize = qint64(64) << 20;

private:
    // The endpoint, from the service description when not known yet.
    QString Endpoint();

    QString FUserName;
    QString FPassword;
    QString FHost;
    QString FEndpoint;
    TKnot FResultXML;
    TTLResponseErrors FResponseErrors;
};

// "yyyy-mm-ddThh:nn:ss" of a local date-time, without a zone.
QString DateTimeToServiceStr(TDateTime ADateTime);
// "yyyy-mm-dd".
QString DateToServiceStr(TDateTime ADate);
// The date of a text that begins with a four-digit year, a separator, a
// two-digit month, a separator and a two-digit day ("-", "." or "/"; a time
// after it is ignored); 0 for any other text or a day that does not exist.
TDateTime ServiceStrToDate(QStringView AText);
