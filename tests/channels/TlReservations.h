#pragma once
// The reservations the stand-in of the channel's service serves, written
// from small records (the channel's tests, its benchmark and the desk's
// tests while an import runs).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

// A reservation as the service sends it, in small records.
struct TlStay {
    QString From, To;                     // "2024-05-10"
    QList<QPair<QString, int>> RoomTypes; // code, quantity
    QString Total;                        // "7000"
    QStringList Guests;                   // ResGuestRPH
    QString RatePlan = QStringLiteral("BAR");
};
struct TlGuest {
    QString RPH, GivenName, Surname;
};
struct TlService {
    QString Code, Name;
    int Count = 1;
    QString Total;
};
struct TlReservation {
    QString ID;
    // The modification stamp: the same stamp is the same reservation. Empty:
    // made from the reservation's content, as the service gives each
    // version a stamp of its own.
    QString Modified;
    QList<TlStay> Stays;
    QString Total;
    QList<TlGuest> Guests;
    QList<TlService> Services;
    bool Cancelled = false;
    // The booker, the guest of that name gets the contacts.
    QString BookerGiven, BookerSurname, BookerEmail, BookerPhone;
};

inline QString TlEscaped(const QString &AText)
{
    return AText.toHtmlEscaped();
}

// The content of the reply to the reservations request.
inline QString TlReservationsBody(const QList<TlReservation> &AReservations)
{
    QString whole = QStringLiteral("<Success/><ReservationsList>");
    for (const TlReservation &r : AReservations) {
        // What follows the reservation's own element, its stamp made of it.
        QString x = QStringLiteral("<UniqueID Type=\"14\" ID=\"%1\"/><RoomStays>")
                        .arg(TlEscaped(r.ID));
        for (const TlStay &s : r.Stays) {
            x += QStringLiteral("<RoomStay><RoomTypes>");
            for (const auto &t : s.RoomTypes)
                x += QStringLiteral("<RoomType RoomTypeCode=\"%1\" Quantity=\"%2\"/>")
                         .arg(TlEscaped(t.first), QString::number(t.second));
            x += QStringLiteral("</RoomTypes><RatePlans><RatePlan RatePlanID=\"%1\"/></RatePlans>"
                                "<GuestCounts>")
                     .arg(s.RatePlan);
            for (const QString &g : s.Guests)
                x += QStringLiteral("<GuestCount AgeQualifyingCode=\"10\" Count=\"1\" "
                                    "ResGuestRPH=\"%1\"/>")
                         .arg(g);
            x += QStringLiteral("</GuestCounts><TimeSpan Start=\"%1\" End=\"%2\"/>"
                                "<Total AmountAfterTax=\"%3\" CurrencyCode=\"RUB\"/></RoomStay>")
                     .arg(s.From, s.To, s.Total);
        }
        x += QStringLiteral("</RoomStays><ResGuests>");
        for (const TlGuest &g : r.Guests)
            x += QStringLiteral("<ResGuest ResGuestRPH=\"%1\"><Profiles><ProfileInfo><Profile>"
                                "<Customer><PersonName><GivenName>%2</GivenName><Surname>%3"
                                "</Surname></PersonName></Customer></Profile></ProfileInfo>"
                                "</Profiles></ResGuest>")
                     .arg(g.RPH, TlEscaped(g.GivenName), TlEscaped(g.Surname));
        x += QStringLiteral("</ResGuests><Services>");
        for (const TlService &s : r.Services)
            x += QStringLiteral("<Service ID=\"%1\" Quantity=\"%2\"><ServiceDetails><Comments>"
                                "<Comment Name=\"%3\"/></Comments><Total AmountAfterTax=\"%4\" "
                                "CurrencyCode=\"RUB\"/></ServiceDetails></Service>")
                     .arg(TlEscaped(s.Code), QString::number(s.Count), TlEscaped(s.Name), s.Total);
        x += QStringLiteral("</Services><ResGlobalInfo><Guarantee GuaranteeCode=\"PrePay\"/>"
                            "<Total AmountAfterTax=\"%1\" CurrencyCode=\"RUB\"/>")
                 .arg(r.Total);
        if (!r.BookerSurname.isEmpty())
            x += QStringLiteral("<Profiles><ProfileInfo><Profile><Customer><PersonName>"
                                "<GivenName>%1</GivenName><Surname>%2</Surname></PersonName>"
                                "<Telephone PhoneNumber=\"%3\"/><Email>%4</Email></Customer>"
                                "</Profile></ProfileInfo></Profiles>")
                     .arg(TlEscaped(r.BookerGiven), TlEscaped(r.BookerSurname),
                          TlEscaped(r.BookerPhone), TlEscaped(r.BookerEmail));
        x += QStringLiteral("</ResGlobalInfo></HotelReservation>");
        const QString status = r.Cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Reserved");
        QString stamp = r.Modified;
        if (stamp.isEmpty()) {
            const int seconds = int(qHash(status + x) % 86400);
            stamp = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("'2024-04-30T'HH:mm:ss"));
        }
        whole += QStringLiteral("<HotelReservation LastModifyDateTime=\"%1\" ResStatus=\"%2\">")
                     .arg(TlEscaped(stamp), status) +
                 x;
    }
    return whole + QStringLiteral("</ReservationsList>");
}
