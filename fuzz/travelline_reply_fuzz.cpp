// The replies and the service description of the channel manager come from
// outside: any bytes are read as a reply (the knot, the fault, the error
// list, the reservations of it, also taken one by one as the reply is read)
// and as a description without a crash; a reply either is read or raises
// the reader's own error, every error of its list makes one line, every
// date of a reservation is a real date or 0, and a reservation without its
// identifier is refused.
#include "base/knots/cuKnot.h"
#include "channels/unTLConnectService.h"
#include "channels/unTravelLineProcs.h"

#include <QDate>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    TKnot knot;
    try {
        const TTLConnectReply reply = ReadTLConnectReply(bytes, knot);
        if (reply.Fault && !reply.ResponseName.isEmpty())
            std::abort();
        qsizetype errors = 0;
        for (const auto &group : reply.Errors)
            errors += group.size();
        if (TravelLineErrorLines(reply.Errors).size() != errors)
            std::abort();
        for (const TOrder &order : ReadTravelLineOrders(knot)) {
            if (order.TravelLineReservationID.isEmpty() && !order.Failed)
                std::abort();
            for (const TOrderRoomStay &stay : order.RoomStays)
                for (TDateTime date : {stay.DateFrom, stay.DateTo})
                    if (date != 0 && !QDateFromDate(date).isValid())
                        std::abort();
        }
    } catch (const ESoapReplyError &) {
    }
    // What was read up to a fault reads as reservations too.
    ReadTravelLineOrders(knot);
    // The reservations taken as the reply is read.
    TTravelLineOrdersRead read;
    const TTLReplyItems items = TravelLineOrderItems(read);
    try {
        ReadTLConnectReply(bytes, knot, &items);
    } catch (const ESoapReplyError &) {
    }
    for (const TOrder &order : read.Orders)
        if (order.TravelLineReservationID.isEmpty() && !order.Failed)
            std::abort();
    try {
        const QString endpoint = ReadTLConnectEndpoint(bytes);
        TLConnectEndpointToUse(QStringLiteral("https://tl.example/api/TLConnect.svc?singleWsdl"),
                               endpoint);
    } catch (const ESoapReplyError &) {
    }
    return 0;
}
