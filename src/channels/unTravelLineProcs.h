#pragma once
// The five exchanges with the TravelLine channel manager: fetch the
// reservations not yet delivered, report which were taken or refused, cancel
// a reservation, send the free rooms per room type and day, and send prices.
// Each builds its OTA 2003/05 request, has the connector send it and reads
// the reply; no operation raises for a failed exchange: every failure becomes
// lines of Errors() with their tags, and the operation answers false.
//
//   TTravelLineProcs procs(&connector);
//   procs.SetHotelCode(code);
//   TOrders orders;
//   if (!procs.GetUndeliveredOrders(orders))
//       for (const TTravelLineError &e : procs.Errors()) …
//
// Main thread only, one operation at a time.
#include "channels/unTLConnectService.h"
#include "channels/unTravelLineConnector.h"
#include "channels/unTravelLineRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// The tags of the error lines.
enum : int {
    TravelLineNotConfigured = -999999, // hotel code, user name or password empty
    TravelLineTransportError = -999998, // any failure of the exchange but a fault
    TravelLineSoapFault = -999997,      // a SOAP fault returned by the service
    TravelLineServiceError = 0,         // an error of the reply's error list
};

struct TTravelLineError {
    QString Text;
    int Tag = TravelLineServiceError;
};

class TTravelLineProcs
{
public:
    // The connector is not owned.
    explicit TTravelLineProcs(TTravelLineConnector *AConnector);
    TTravelLineProcs(const TTravelLineProcs &) = delete;
    TTravelLineProcs &operator=(const TTravelLineProcs &) = delete;

    TTravelLineConnector *Connector() const { return FConnector; }
    const QString &HotelCode() const { return FHotelCode; }
    void SetHotelCode(const QString &AValue) { FHotelCode = AValue; }
    // The errors of the last operation that set or read errors.
    const QList<TTravelLineError> &Errors() const { return FErrors; }

    // The reservations the channel manager has not seen delivered yet.
    bool GetUndeliveredOrders(TOrders &AOrders);
    // Reports each reservation taken (with its LocalKey) or refused (Failed,
    // with FailedText).
    bool InformOrdersDelivered(const TOrders &AOrders);
    bool InformOrderCancelled(const QString &ATravelLineReservationID);
    // Without room types: true at once, nothing sent, Errors() unchanged.
    bool SetAvailability(const TRoomsAvailabilityData &AData);
    // Without prices: true at once, nothing sent, Errors() unchanged. Today
    // is the GMT date of the network-corrected clock: what ended by today is
    // not sent, what began earlier goes from today.
    bool SetPrices(const TTLPricesData &AData);

private:
    bool IsConfigured();
    // Sends the request; false with the error line when it failed.
    bool Exchange(TTLConnectOperation AOperation, const TTLBodyWriter &ABody,
                  const TTLReplyItems *AItems = nullptr);
    // The reply's error list as lines; false when there were any.
    bool CheckResponseErrors();
    void SetError(const QString &AText, int ATag);

    TTravelLineConnector *FConnector;
    QString FHotelCode;
    QList<TTravelLineError> FErrors;
};

// The reservations of a reply to the reservations request, taken one
// element of its ReservationsList at a time (as ReadTLConnectReply reads
// them, TravelLineOrderItems): a HotelReservation is a reservation, any
// other element is counted and skipped. Missing parts of a reservation read
// as empty texts, zero numbers and empty lists; one without its identifier
// is refused (Failed) with the reason, so it is never confirmed.
struct TTravelLineOrdersRead {
    TOrders Orders;         // in the reply's order
    qsizetype Skipped = 0;  // elements that are no reservation
    qsizetype NoID = 0;     // reservations without their identifier
    // Takes one element of the list; gives the bytes of memory its
    // reservation keeps (0 for an element skipped).
    qint64 Take(const TKnot &AElement);
};
// The list of the reply whose elements go to ARead as the reply is read.
TTLReplyItems TravelLineOrderItems(TTravelLineOrdersRead &ARead);
// The reservations of a reply read whole into its knot tree: every element
// of s:Body/OTA_ResRetrieveRS/ReservationsList taken as above, in order.
TOrders ReadTravelLineOrders(const TKnot &AReply);
// The reason a reservation without its identifier is refused with.
QString TravelLineNoIDText();
// One line per error of a reply's error list, in order: the type's name and
// ": " when the type has one, the text, and CR LF and a hint when the type
// and code have one.
QStringList TravelLineErrorLines(const TTLResponseErrors &AErrors);
// The hint to an error of the service by its type and code; empty when none.
QString GetTravelLineErrorHint(const QString &AType, const QString &ACode);
