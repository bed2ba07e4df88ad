/*
 * Translates between the program's orders, availability and prices and the service's OTA messages.
 * The methods of TTravelLineProcs share one path: IsConfigured, then Exchange with a lambda that
 * writes the request's content, then CheckResponseErrors; a false result leaves its reasons in
 * FErrors. Reservations come in while the reply is being read: TTravelLineOrdersRead::Take turns
 * each element into an order through TLReadOrder and reports the memory it keeps. A bad amount,
 * count or date does not stop the reading but becomes a line in the order's Problems. The TLWrite
 * functions do the opposite work and send their attributes through TLWriteAttr.
 */
#include "channels/unTravelLineProcs.h"

#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"

#include <QXmlStreamWriter>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{

const QString sTLNotConfigured =
    QStringLiteral("Не заданы параметры подключения к сервису TravelLine");

// One shared knot stands for any missing part. As a function-local static it outlives the callers,
// so TLSub and TLPath can return a reference to it without anyone owning it.
const TKnot &TLEmptyKnot()
{
    static const TKnot empty;
    return empty;
}

// The first child of that name, or an empty knot: a missing part of a reply
// reads as empty.
const TKnot &TLSub(const TKnot &AKnot, QStringView AName)
{
    const TKnot *found = AKnot.FindKnot(AName.toString());
    return found ? *found : TLEmptyKnot();
}

// Follows the first child of each name in turn. Once a step is missing, the later steps search the
// empty knot and find nothing, so callers can read a deep path without testing for null. A knot
// that was found is still part of the reply's tree and is valid no longer than that tree.
const TKnot &TLPath(const TKnot &AKnot, std::initializer_list<QStringView> ANames)
{
    const TKnot *k = &AKnot;
    for (QStringView name : ANames)
        k = &TLSub(*k, name);
    return *k;
}

// The children of a knot, in order.
QList<const TKnot *> TLChildren(const TKnot &AKnot)
{
    QList<const TKnot *> result;
    for (const TKnot *k = AKnot.FirstKnot(); k; k = k->NextSiblingKnot())
        result.append(k);
    return result;
}

QString TLAttr(const TKnot &AKnot, const QString &AName)
{
    return AKnot.ReadStr(AName);
}

// The most rooms of one type, or of one service, a reservation may ask.
constexpr int TLMaxCount = 1000;

// A value as a reason names it: a long one cut short.
QString TLShown(const QString &AText)
{
    // A text of 41 characters becomes its first 40 and an ellipsis, so a value from the reply,
    // however long, adds at most 41 characters to a reason.
    return AText.size() <= 40 ? AText : AText.left(40) + u'…';
}

// An amount attribute: a comma taken as the decimal separator, rounded to
// four decimals; 0 when missing. An amount that is no finite number, that
// money cannot hold or that is below zero reads as 0 and adds a reason
// naming it (AWhat: "Сумма брони") to AProblems.
TMoney TLAmount(const TKnot &AKnot, const QString &AName, const QString &AWhat,
                QStringList &AProblems)
{
    const QString text = AKnot.ReadStr(AName).trimmed();
    if (text.isEmpty())
        return {};
    // NaN as the fallback keeps unreadable text apart from a genuine 0; the isfinite test below
    // then refuses it together with infinities.
    const double value = TKnot::FloatFromText(text, std::numeric_limits<double>::quiet_NaN());
    TMoney result;
    if (!std::isfinite(value) || !TMoney::TryFromDouble(value, result)) {
        AProblems << QStringLiteral("%1 \"%2\" не является допустимой суммой")
                         .arg(AWhat, TLShown(text));
        return {};
    }
    // Tested on the converted amount, not on the text, so the sign that counts is the one left
    // after rounding to money's decimals.
    if (result < TMoney()) {
        AProblems << QStringLiteral("%1 %2 меньше нуля").arg(AWhat, TLShown(text));
        return {};
    }
    return result;
}

// A count attribute; ADefault when missing. A count that is no whole number
// from 0 to TLMaxCount reads as ADefault and adds a reason naming it.
int TLCount(const TKnot &AKnot, const QString &AName, int ADefault, const QString &AWhat,
            QStringList &AProblems)
{
    const QString text = AKnot.ReadStr(AName).trimmed();
    if (text.isEmpty())
        return ADefault;
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt also fails on fractions and on numbers too large for an int, so "2.5" and
    // "99999999999" are refused just as "-1" and "1001" are. The caller gets its own default back:
    // 0 for rooms, 1 for services.
    if (!ok || value < 0 || value > TLMaxCount) {
        AProblems << QStringLiteral("%1 \"%2\" недопустимо").arg(AWhat, TLShown(text));
        return ADefault;
    }
    return value;
}

// A date attribute of a stay; 0 with a reason naming it when it is no date.
TDateTime TLDate(const TKnot &AKnot, const QString &AName, const QString &AWhat,
                 QStringList &AProblems)
{
    const QString text = AKnot.ReadStr(AName);
    // 0 serves as "no date" from here on. Unlike a missing amount or count, a missing date is a
    // problem too: the empty text gives 0 and adds a reason.
    const TDateTime date = ServiceStrToDate(text);
    if (date == 0)
        AProblems << QStringLiteral("%1 \"%2\" не является датой").arg(AWhat, TLShown(text));
    return date;
}

// Reads one guest. TravelLineID is the guest's ResGuestRPH, the same value a room stay lists in
// ClientTravelLineIDs, and that ties guests to stays. Phone, email, city and address are not read
// here; TLGiveBookerContacts fills them for one guest.
TOrderClient TLReadClient(const TKnot &AGuest)
{
    const TKnot &customer =
        TLPath(AGuest, {u"Profiles", u"ProfileInfo", u"Profile", u"Customer"});
    const TKnot &name = TLSub(customer, u"PersonName");
    TOrderClient c;
    c.TravelLineID = TLAttr(AGuest, QStringLiteral("ResGuestRPH"));
    c.SurName = TLSub(name, u"Surname").KnotValue();
    c.GivenName = TLSub(name, u"GivenName").KnotValue();
    c.MiddleName = TLSub(name, u"MiddleName").KnotValue();
    c.Country = TLAttr(TLSub(customer, u"CitizenCountryName"), QStringLiteral("Code"));
    // Only this one two-letter code is turned into its three-letter form; any other country code
    // is kept as the service sent it.
    if (c.Country.compare(u"RU", Qt::CaseInsensitive) == 0)
        c.Country = QStringLiteral("RUS");
    return c;
}

// Reads one stay and keeps going past bad values: each is replaced by 0 and adds its reason to
// AProblems, so one pass collects every complaint about the stay.
TOrderRoomStay TLReadRoomStay(const TKnot &AStay, QStringList &AProblems)
{
    TOrderRoomStay s;
    s.IndexNumber = TLAttr(AStay, QStringLiteral("IndexNumber"));
    const TKnot &span = TLSub(AStay, u"TimeSpan");
    s.DateFrom = TLDate(span, QStringLiteral("Start"), QStringLiteral("Дата заезда"), AProblems);
    s.DateTo = TLDate(span, QStringLiteral("End"), QStringLiteral("Дата выезда"), AProblems);
    // Compared only when both dates were read, since a missing one is already reported and its 0
    // would give a false second reason. Arrival and departure on the same day pass.
    if (s.DateFrom != 0 && s.DateTo != 0 && s.DateTo < s.DateFrom)
        AProblems << QStringLiteral("Дата выезда %1 раньше даты заезда %2")
                         .arg(TLShown(TLAttr(span, QStringLiteral("End"))),
                              TLShown(TLAttr(span, QStringLiteral("Start"))));
    int rooms = 0;
    for (const TKnot *t : TLChildren(TLSub(AStay, u"RoomTypes"))) {
        const QString code = TLAttr(*t, QStringLiteral("RoomTypeCode"));
        const int count = TLCount(*t, QStringLiteral("Quantity"), 0,
                                  QStringLiteral("Количество номеров категории ") + TLShown(code),
                                  AProblems);
        // Cannot overflow: a count is at most 1000 and a reply holds at most 2,000,000 elements,
        // so the sum stays within 2,000,000,000, below the 2,147,483,647 of a 32-bit int. A
        // refused count adds 0, so a stay whose only count is bad gets the reason below as well.
        rooms += count;
        s.RoomTypes.append({code, count});
    }
    // A stay is a room or more: an order without a room is no booking.
    if (rooms == 0)
        AProblems << QStringLiteral("В проживании с %1 по %2 не заказано ни одного номера")
                         .arg(TLShown(TLAttr(span, QStringLiteral("Start"))),
                              TLShown(TLAttr(span, QStringLiteral("End"))));
    for (const TKnot *r : TLChildren(TLSub(AStay, u"RoomRates"))) {
        const TKnot *first = r->FirstKnot();
        // Each child of RoomRates gives exactly one price, taken from its first child whatever its
        // name. A rate without children adds a zero amount, so the later prices keep their
        // positions: 100, nothing, 120 reads as 100, 0, 120.
        s.PricePerDays.append(first ? TLAmount(*first, QStringLiteral("AmountAfterTax"),
                                               QStringLiteral("Цена за сутки"), AProblems)
                                    : TMoney());
    }
    for (const TKnot *g : TLChildren(TLSub(AStay, u"GuestCounts")))
        s.ClientTravelLineIDs.append(TLAttr(*g, QStringLiteral("ResGuestRPH")));
    const TKnot &plan = TLPath(AStay, {u"RatePlans", u"RatePlan"});
    s.TravelLinePriceID = TLAttr(plan, QStringLiteral("RatePlanID"));
    // The identifier is accepted under either spelling of the attribute; the first one wins when
    // both are filled.
    if (s.TravelLinePriceID.isEmpty())
        s.TravelLinePriceID = TLAttr(plan, QStringLiteral("RatePlanId"));
    const TKnot &total = TLSub(AStay, u"Total");
    s.Summ = TLAmount(total, QStringLiteral("AmountAfterTax"), QStringLiteral("Сумма проживания"),
                      AProblems);
    s.CurrencyCode = TLAttr(total, QStringLiteral("CurrencyCode"));
    return s;
}

// Compares without regard to case. Any other text, an empty one included, counts as priced per
// use.
TOrderServicePricingType TLPricingType(const QString &AText)
{
    static const std::pair<QStringView, TOrderServicePricingType> Types[] = {
        {u"Per stay", sptPerStay},
        {u"Per person", sptPerPerson},
        {u"Per night", sptPerNight},
        {u"Per person per night", sptPerPersonPerNight},
    };
    for (const auto &[text, type] : Types)
        if (AText.compare(text, Qt::CaseInsensitive) == 0)
            return type;
    return sptPerUse;
}

TOrderService TLReadService(const TKnot &AService, QStringList &AProblems)
{
    TOrderService v;
    v.TravelLineID = TLAttr(AService, QStringLiteral("ServiceRPH"));
    v.TravelLineServiceID = TLAttr(AService, QStringLiteral("ID"));
    const TKnot &details = TLSub(AService, u"ServiceDetails");
    v.Name = TLAttr(TLPath(details, {u"Comments", u"Comment"}), QStringLiteral("Name"));
    v.PricingType = TLPricingType(TLAttr(AService, QStringLiteral("ServicePricingType")));
    // The name is read before the count and the sum because the reasons for both quote it, cut to
    // length by TLShown.
    const QString named = QStringLiteral("услуги \"%1\"").arg(TLShown(v.Name));
    v.Count = TLCount(AService, QStringLiteral("Quantity"), 1, QStringLiteral("Количество ") + named,
                      AProblems);
    const TKnot &total = TLSub(details, u"Total");
    v.Summ = TLAmount(total, QStringLiteral("AmountAfterTax"), QStringLiteral("Сумма ") + named,
                      AProblems);
    v.CurrencyCode = TLAttr(total, QStringLiteral("CurrencyCode"));
    return v;
}

// The booker's contacts go to the guest of the booker's name, else the first.
void TLGiveBookerContacts(const TKnot &AGlobalInfo, QList<TOrderClient> &AClients)
{
    // first() below needs at least one guest; a reservation without guests drops the booker's
    // contacts.
    if (AClients.isEmpty())
        return;
    const TKnot &booker =
        TLPath(AGlobalInfo, {u"Profiles", u"ProfileInfo", u"Profile", u"Customer"});
    const TKnot &name = TLSub(booker, u"PersonName");
    const QString &surName = TLSub(name, u"Surname").KnotValue();
    const QString &givenName = TLSub(name, u"GivenName").KnotValue();
    const QString &middleName = TLSub(name, u"MiddleName").KnotValue();
    // The pointer goes into the list itself, so the writes below change the stored guest. It stays
    // valid because nothing is added to or removed from the list in this function.
    TOrderClient *client = &AClients.first();
    // All three name parts have to be equal, case included, and the first such guest is taken. A
    // booker "Ivanov Ivan" with no middle name does not match a guest "Ivanov Ivan Petrovich", so
    // the contacts then go to the first guest.
    for (TOrderClient &c : AClients)
        if (c.SurName == surName && c.GivenName == givenName && c.MiddleName == middleName) {
            client = &c;
            break;
        }
    client->Phone = TLAttr(TLSub(booker, u"Telephone"), QStringLiteral("PhoneNumber"));
    client->Email = TLSub(booker, u"Email").KnotValue();
    const TKnot &address = TLSub(booker, u"Address");
    client->City = TLSub(address, u"CityName").KnotValue();
    client->Address = TLSub(address, u"AddressLine").KnotValue();
}

// The bytes of memory a reservation read from a reply keeps: the record in
// a list that grows by doubling (itself, the room to grow and the old list
// while it moves), its lists and its texts (each counted even where two
// share one).
template <class T> qint64 TLListMemory(const QList<T> &AList)
{
    // Counts the capacity, not the size, because the spare room is held in memory too, plus 48
    // bytes for the allocation. A list with room for 4 elements of 8 bytes counts 4 * 8 + 48 = 80;
    // one that has allocated nothing counts 0.
    return AList.capacity() > 0 ? qint64(sizeof(T)) * AList.capacity() + 48 : 0;
}

qint64 TLTextsMemory(std::initializer_list<const QString *> ATexts)
{
    qint64 result = 0;
    for (const QString *text : ATexts)
        result += TLConnectTextMemory(*text);
    return result;
}

// Adds up the record, its lists and the texts inside their elements. The result is counted towards
// the reply's memory bound, so a text or list newly read into TOrder or its parts has to be added
// here, or the bound would count too little. LocalKey is left out because the reading does not set
// it.
qint64 TLOrderMemory(const TOrder &AOrder)
{
    qint64 result = 3 * qint64(sizeof(TOrder)) +
                    TLTextsMemory({&AOrder.TravelLineReservationID,
                                   &AOrder.TravelLineReservationExternalID,
                                   &AOrder.LastModifyDateTime, &AOrder.CurrencyCode, &AOrder.Notes,
                                   &AOrder.FailedText}) +
                    TLListMemory(AOrder.Clients) + TLListMemory(AOrder.RoomStays) +
                    TLListMemory(AOrder.DepositPayments) + TLListMemory(AOrder.Services) +
                    TLListMemory(AOrder.Problems);
    for (const QString &problem : AOrder.Problems)
        result += TLConnectTextMemory(problem);
    for (const TOrderClient &c : AOrder.Clients)
        result += TLTextsMemory({&c.TravelLineID, &c.SurName, &c.GivenName, &c.MiddleName,
                                 &c.Phone, &c.Email, &c.Country, &c.City, &c.Address});
    // A stay holds lists of its own, so it is counted on two levels: the arrays first, then the
    // texts their elements point to. PricePerDays needs the array alone, as its amounts hold no
    // text.
    for (const TOrderRoomStay &s : AOrder.RoomStays) {
        result += TLTextsMemory({&s.IndexNumber, &s.CurrencyCode, &s.TravelLinePriceID}) +
                  TLListMemory(s.RoomTypes) + TLListMemory(s.PricePerDays) +
                  TLListMemory(s.ClientTravelLineIDs);
        for (const TOrderRoomType &t : s.RoomTypes)
            result += TLConnectTextMemory(t.TravelLineRoomTypeID);
        for (const QString &id : s.ClientTravelLineIDs)
            result += TLConnectTextMemory(id);
    }
    for (const TDepositPayment &p : AOrder.DepositPayments)
        result += TLTextsMemory({&p.PaymentProvider, &p.CurrencyCode});
    for (const TOrderService &v : AOrder.Services)
        result += TLTextsMemory({&v.TravelLineID, &v.TravelLineServiceID, &v.Name, &v.CurrencyCode});
    return result;
}

// Builds an order from one HotelReservation element without raising for bad values, which end up
// in Problems. The reasons stand in reading order: stays, deposits, the total, services. The texts
// are copied into the order, so it does not depend on the element, which is freed afterwards.
TOrder TLReadOrder(const TKnot &AReservation)
{
    TOrder o;
    bool haveID = false, haveExternal = false;
    for (const TKnot *k : TLChildren(AReservation)) {
        if (k->Name() != u"UniqueID")
            continue;
        const QString context = TLAttr(*k, QStringLiteral("ID_Context"));
        // The first UniqueID with context "TL" or none gives the service's identifier, the first
        // with "External" the external one; other contexts are passed over. The flags record that
        // an element was seen, not that it had a value, so a first identifier that is empty is not
        // replaced by a later one.
        if (!haveID && (context.isEmpty() || context.compare(u"TL", Qt::CaseInsensitive) == 0)) {
            o.TravelLineReservationID = TLAttr(*k, QStringLiteral("ID"));
            haveID = true;
        } else if (!haveExternal && context.compare(u"External", Qt::CaseInsensitive) == 0) {
            o.TravelLineReservationExternalID = TLAttr(*k, QStringLiteral("ID"));
            haveExternal = true;
        }
    }
    o.LastModifyDateTime = TLAttr(AReservation, QStringLiteral("LastModifyDateTime"));
    // Only "Cancelled" means a cancellation; any other status, or none, makes the order a
    // confirmed one.
    o.ResStatus = TLAttr(AReservation, QStringLiteral("ResStatus"))
                              .compare(u"Cancelled", Qt::CaseInsensitive) == 0
                      ? orsCancelled
                      : orsConfirmed;
    for (const TKnot *g : TLChildren(TLSub(AReservation, u"ResGuests")))
        o.Clients.append(TLReadClient(*g));
    for (const TKnot *s : TLChildren(TLSub(AReservation, u"RoomStays")))
        o.RoomStays.append(TLReadRoomStay(*s, o.Problems));
    const TKnot &global = TLSub(AReservation, u"ResGlobalInfo");
    // Has to come after the ResGuests loop, as it picks one of the guests already in o.Clients.
    TLGiveBookerContacts(global, o.Clients);
    const TKnot &guarantee = TLSub(global, u"Guarantee");
    QString guaranteeType = TLAttr(guarantee, QStringLiteral("GuaranteeType"));
    // GuaranteeCode is consulted only when GuaranteeType is empty. A value that is neither of the
    // two names below leaves the order's initial Guarantee as it was.
    if (guaranteeType.isEmpty())
        guaranteeType = TLAttr(guarantee, QStringLiteral("GuaranteeCode"));
    if (guaranteeType.compare(u"PrePay", Qt::CaseInsensitive) == 0)
        o.Guarantee = ogPrePay;
    else if (guaranteeType.compare(u"CcDcVoucher", Qt::CaseInsensitive) == 0)
        o.Guarantee = ogCcDcVoucher;
    for (const TKnot *p : TLChildren(TLSub(global, u"DepositPayments"))) {
        TDepositPayment d;
        // The service spells the element so.
        d.PaymentProvider = TLPath(*p, {u"AcceptedPayments", u"AcceptedPayment",
                                        u"TPA_Extentions", u"PaymentInfo"})
                                .KnotValue();
        const TKnot &amount = TLSub(*p, u"AmountPercent");
        d.Summ = TLAmount(amount, QStringLiteral("Amount"), QStringLiteral("Сумма предоплаты"),
                          o.Problems);
        d.CurrencyCode = TLAttr(amount, QStringLiteral("CurrencyCode"));
        o.DepositPayments.append(d);
    }
    const TKnot &total = TLSub(global, u"Total");
    o.Summ = TLAmount(total, QStringLiteral("AmountAfterTax"), QStringLiteral("Сумма брони"),
                      o.Problems);
    o.CurrencyCode = TLAttr(total, QStringLiteral("CurrencyCode"));
    for (const TKnot *v : TLChildren(TLSub(AReservation, u"Services")))
        o.Services.append(TLReadService(*v, o.Problems));
    QStringList notes;
    // One entry for each comment, even without a text: comments "A", nothing and "B" join to "A",
    // a blank line and "B".
    for (const TKnot *c : TLChildren(TLSub(global, u"Comments")))
        notes.append(TLSub(*c, u"Text").KnotValue());
    o.Notes = notes.join(QStringLiteral("\r\n"));
    // Nothing can be made of it, nor told to the service as taken.
    if (o.TravelLineReservationID.isEmpty()) {
        // Only a missing identifier makes the order Failed here; reasons in Problems do not.
        // Failed later decides whether TLWriteReservation would report a denial or a confirmation.
        o.Failed = true;
        o.FailedText = TravelLineNoIDText();
    }
    return o;
}

// Gives an empty text for a type outside the table; TravelLineErrorLines then shows the error's
// text without a prefix.
QString TLErrorTypeName(const QString &AType)
{
    static const std::pair<QStringView, QStringView> Names[] = {
        {u"1", u"Unknown"},
        {u"2", u"No implementation"},
        {u"3", u"Biz rule"},
        {u"4", u"Authentication"},
        {u"6", u"Authorization"},
        {u"7", u"Protocol violation"},
        {u"10", u"Required field missing"},
        {u"12", u"Processing exception"},
        {u"13", u"Application error"},
    };
    for (const auto &[code, name] : Names)
        if (AType == code)
            return name.toString();
    return {};
}

// Writing requests: every value goes through the writer, which escapes it.
void TLWriteAttr(QXmlStreamWriter &w, const QString &AName, const QString &AValue)
{
    // Escaping alone is not enough: XML 1.0 has no way to carry most control characters, even
    // escaped, so they are dropped first. As the writer adds attributes to the tag still open,
    // this has to be called right after the element is begun and before any of its content.
    w.writeAttribute(AName, XmlCarriableText(AValue));
}

// Reports the outcome of one order. A failed one goes as "requestdenied" with its reason as a
// comment; any other goes as "Reserved" with the index number of each stay and the program's own
// key. LastModifyDateTime is sent back as the text that was received, without being parsed in
// between.
void TLWriteReservation(QXmlStreamWriter &w, const TOrder &AOrder, const QString &ACreated)
{
    w.writeStartElement(QStringLiteral("HotelReservation"));
    TLWriteAttr(w, QStringLiteral("CreateDateTime"), ACreated);
    TLWriteAttr(w, QStringLiteral("LastModifyDateTime"), AOrder.LastModifyDateTime);
    TLWriteAttr(w, QStringLiteral("ResStatus"),
                AOrder.Failed ? QStringLiteral("requestdenied") : QStringLiteral("Reserved"));
    // The two attributes below belong to UniqueID. As an empty element it needs no end call, and
    // what is begun next becomes its sibling inside HotelReservation.
    w.writeEmptyElement(QStringLiteral("UniqueID"));
    TLWriteAttr(w, QStringLiteral("Type"), QStringLiteral("14"));
    TLWriteAttr(w, QStringLiteral("ID"), AOrder.TravelLineReservationID);
    if (AOrder.Failed) {
        w.writeStartElement(QStringLiteral("ResGlobalInfo"));
        w.writeStartElement(QStringLiteral("Comments"));
        w.writeStartElement(QStringLiteral("Comment"));
        w.writeTextElement(QStringLiteral("Text"), XmlCarriableText(AOrder.FailedText));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    } else {
        w.writeStartElement(QStringLiteral("RoomStays"));
        for (const TOrderRoomStay &stay : AOrder.RoomStays) {
            w.writeEmptyElement(QStringLiteral("RoomStay"));
            TLWriteAttr(w, QStringLiteral("IndexNumber"), stay.IndexNumber);
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("ResGlobalInfo"));
        w.writeStartElement(QStringLiteral("HotelReservationIDs"));
        // Without a local key the enclosing HotelReservationIDs is still written, with nothing in
        // it.
        if (!AOrder.LocalKey.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("HotelReservationID"));
            TLWriteAttr(w, QStringLiteral("ResID_Type"), QStringLiteral("14"));
            TLWriteAttr(w, QStringLiteral("ResID_Value"), AOrder.LocalKey);
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
}

// The runs of consecutive days of equal limits of one room type.
void TLWriteAvailability(QXmlStreamWriter &w, const TRoomTypeInfo &AInfo)
{
    // The position in DayInfos is the day's distance from DateFrom, so the list must hold every
    // day without gaps. Limits 3, 3, 0, 5 give three messages: days 0 to 1 with 3, day 2 with 0
    // and day 3 with 5. An empty list writes nothing.
    const qsizetype n = AInfo.DayInfos.size();
    for (qsizetype a = 0; a < n;) {
        const int limit = AInfo.DayInfos.at(a).BookingLimit;
        qsizetype b = a;
        // Runs are compared by the limit as stored, before negatives are raised to 0 below.
        // Neighbouring days with -1 and 0 therefore go out as two messages, both with the limit 0.
        while (b + 1 < n && AInfo.DayInfos.at(b + 1).BookingLimit == limit)
            ++b;
        w.writeStartElement(QStringLiteral("AvailStatusMessage"));
        TLWriteAttr(w, QStringLiteral("BookingLimit"), QString::number(qMax(limit, 0)));
        w.writeEmptyElement(QStringLiteral("StatusApplicationControl"));
        // A TDateTime counts in days, so adding the position gives the date. End is the last day
        // of the run itself, not the day after it; a run of one day has Start equal to End.
        TLWriteAttr(w, QStringLiteral("Start"), DateToServiceStr(AInfo.DateFrom + double(a)));
        TLWriteAttr(w, QStringLiteral("End"), DateToServiceStr(AInfo.DateFrom + double(b)));
        TLWriteAttr(w, QStringLiteral("InvTypeCode"), AInfo.TravelLineRoomTypeID);
        w.writeEndElement();
        a = b + 1;
    }
}

// Writes one price period, AItem, of APrice. It relies on the caller having left out periods that
// do not end after AToday; otherwise Start, moved up to today, could fall after End.
void TLWriteRate(QXmlStreamWriter &w, const TTLPrice &APrice, const TTLPriceItem &AItem,
                 TDateTime AToday)
{
    w.writeStartElement(QStringLiteral("Rate"));
    TLWriteAttr(w, QStringLiteral("Start"), DateToServiceStr(qMax(AItem.DateFrom, AToday)));
    TLWriteAttr(w, QStringLiteral("End"), DateToServiceStr(AItem.DateTo));
    if (!AItem.FullWeek) {
        // WeekDays is read from index 1, Monday, to 7, Sunday, hence the day - 1 into this table.
        // The names are attribute names of the message and have to stay spelled this way. A period
        // valid all week carries none of them.
        static const QStringView Days[7] = {u"Mon", u"Tue", u"Weds", u"Thur",
                                            u"Fri", u"Sat", u"Sun"};
        for (int day = 1; day <= 7; ++day)
            TLWriteAttr(w, Days[day - 1].toString(),
                        AItem.WeekDays[day] ? QStringLiteral("1") : QStringLiteral("0"));
    }
    w.writeStartElement(QStringLiteral("BaseByGuestAmts"));
    if (APrice.Kind == pkService) {
        w.writeEmptyElement(QStringLiteral("BaseByGuestAmt"));
        TLWriteAttr(w, QStringLiteral("AmountAfterTax"), AItem.Value.ToString(u'.'));
    } else {
        // Guest numbers start at 1 at the least and stop at 100 at the most, whatever the price
        // says. When the minimum is above the maximum, no amount is written and BaseByGuestAmts
        // stays empty.
        const int last = qMin(APrice.MaxPlaceCount, 100);
        for (int guests = qMax(APrice.MinPlaceCount, 1); guests <= last; ++guests) {
            // Starts again from the stored amount on every turn, so the multiplication does not
            // build on the previous one. A price of 1000 for 1 to 3 guests gives 1000, 2000, 3000
            // when it is per person and 1000 three times when it is not.
            qint64 raw = AItem.Value.Raw();
            // Multiplies the raw integer, which keeps the product exact. Once it no longer fits in
            // 64 bits, a larger number of guests would not fit either, so the loop ends; the
            // amounts already written stay in the request.
            if (APrice.PricePerPerson && qMulOverflow(raw, qint64(guests), &raw))
                break; // no amount to send
            w.writeEmptyElement(QStringLiteral("BaseByGuestAmt"));
            TLWriteAttr(w, QStringLiteral("AmountAfterTax"), TMoney::FromRaw(raw).ToString(u'.'));
            TLWriteAttr(w, QStringLiteral("NumberOfGuests"), QString::number(guests));
        }
    }
    w.writeEndElement();
    w.writeEndElement();
}

// Writes one price with its periods. InvTypeCode carries the target's identifier for room types
// and services alike; the rate plan's code marks the former, IsRoom="false" the latter.
void TLWriteRateMessage(QXmlStreamWriter &w, const TTLPrice &APrice, TDateTime AToday)
{
    w.writeStartElement(QStringLiteral("RateAmountMessage"));
    w.writeEmptyElement(QStringLiteral("StatusApplicationControl"));
    TLWriteAttr(w, QStringLiteral("InvTypeCode"), APrice.TravelLineTargetID);
    if (APrice.Kind == pkRoomType)
        TLWriteAttr(w, QStringLiteral("RatePlanCode"), APrice.TravelLinePriceID);
    else
        TLWriteAttr(w, QStringLiteral("IsRoom"), QStringLiteral("false"));
    w.writeStartElement(QStringLiteral("Rates"));
    // Periods that ended before today or end today are left out. If none remains, the message
    // still goes out, with an empty Rates element.
    for (const TTLPriceItem &item : APrice.PriceItems)
        if (item.DateTo > AToday)
            TLWriteRate(w, APrice, item, AToday);
    w.writeEndElement();
    w.writeEndElement();
}

} // namespace

TTravelLineProcs::TTravelLineProcs(TTravelLineConnector *AConnector) : FConnector(AConnector) {}

// Replaces the whole list, so an error of an earlier call does not stay beside the new one.
void TTravelLineProcs::SetError(const QString &AText, int ATag)
{
    FErrors = {{AText, ATag}};
}

bool TTravelLineProcs::IsConfigured()
{
    if (!FHotelCode.isEmpty() && !FConnector->UserName().isEmpty() &&
        !FConnector->Password().isEmpty())
        return true;
    SetError(sTLNotConfigured, TravelLineNotConfigured);
    return false;
}

// Turns exceptions into a false result and one entry in FErrors, including those raised by ABody
// or by AItems' taker during the call. The SOAP fault is caught first so that it keeps its own tag
// and shows the service's words without a class name in front.
bool TTravelLineProcs::Exchange(TTLConnectOperation AOperation, const TTLBodyWriter &ABody,
                                const TTLReplyItems *AItems)
{
    try {
        FConnector->Execute(AOperation, ABody, AItems);
    } catch (const ESoapFault &e) {
        SetError(e.Message(), TravelLineSoapFault);
        return false;
    } catch (const std::exception &e) {
        SetError(ExceptionClassName(e) + QStringLiteral(": ") + ExceptionText(e),
                 TravelLineTransportError);
        return false;
    }
    return true;
}

// A call can succeed as a call and still be refused by the service, which says so in the reply's
// error list. It clears FErrors first, so it must run only after Exchange returned true: after a
// failure it would wipe out the reason.
bool TTravelLineProcs::CheckResponseErrors()
{
    FErrors.clear();
    for (const QString &line : TravelLineErrorLines(FConnector->ResponseErrors()))
        FErrors.append({line, TravelLineServiceError});
    return FErrors.isEmpty();
}

// AOrders is emptied at the start and filled only when the whole reply was read and carries no
// errors. Orders taken before a failure are dropped with the local read, so the caller gets the
// complete list or nothing.
bool TTravelLineProcs::GetUndeliveredOrders(TOrders &AOrders)
{
    LogInfo(QStringLiteral("TL.GetUndeliveredOrders.Begin"));
    AOrders.clear();
    if (!IsConfigured())
        return false;
    // The reservations are taken as the reply is read: the reply's tree
    // never holds them all.
    TTravelLineOrdersRead read;
    // The taker inside items refers to read, which therefore has to live until Exchange returns.
    const TTLReplyItems items = TravelLineOrderItems(read);
    const bool sent = Exchange(
        tloHotelReadReservationRQ,
        [&](QXmlStreamWriter &w) {
            w.writeStartElement(QStringLiteral("ReadRequests"));
            w.writeStartElement(QStringLiteral("HotelReadRequest"));
            TLWriteAttr(w, QStringLiteral("HotelCode"), FHotelCode);
            w.writeEmptyElement(QStringLiteral("SelectionCriteria"));
            TLWriteAttr(w, QStringLiteral("SelectionType"), QStringLiteral("Undelivered"));
            w.writeEndElement();
            w.writeEndElement();
        },
        &items);
    if (!sent)
        return false;
    LogInfo(QStringLiteral("TL.GetUndeliveredOrders.1"));
    if (!CheckResponseErrors())
        return false;
    if (read.Skipped > 0)
        LogWarning(QStringLiteral("TL.GetUndeliveredOrders.Skipped %1 elements of ReservationsList "
                                  "that are no HotelReservation")
                       .arg(read.Skipped));
    // These orders remain in the list handed out, marked Failed with the reason in FailedText; the
    // count serves the log alone.
    if (read.NoID > 0)
        LogWarning(QStringLiteral("TL.GetUndeliveredOrders.NoID %1 reservations without their "
                                  "identifier are refused")
                       .arg(read.NoID));
    AOrders = std::move(read.Orders);
    LogInfo(QStringLiteral("TL.GetUndeliveredOrders.End"));
    return true;
}

// Reports several orders in one request, each as confirmed or denied by its Failed flag. A list
// with no order to name is still sent, with an empty HotelReservations element.
bool TTravelLineProcs::InformOrdersDelivered(const TOrders &AOrders)
{
    LogInfo(QStringLiteral("TL.InformOrdersDelivered"));
    if (!IsConfigured())
        return false;
    // Taken once, outside the lambda, because the lambda runs for the envelope sent and again for
    // the logged one: both then show the same time, as do all the reservations.
    const QString created = DateTimeToServiceStr(LocalDateTimeNow());
    const bool sent = Exchange(tloNotifReportRQ, [&](QXmlStreamWriter &w) {
        w.writeEmptyElement(QStringLiteral("Success"));
        w.writeStartElement(QStringLiteral("NotifDetails"));
        TLWriteAttr(w, QStringLiteral("HotelCode"), FHotelCode);
        w.writeStartElement(QStringLiteral("HotelNotifReport"));
        w.writeStartElement(QStringLiteral("HotelReservations"));
        // A reservation without its identifier is never named here: the
        // service could not tell which one it is (and an empty identifier is
        // no identifier of the exchange), so it is neither confirmed nor
        // denied; the reading refused and logged it.
        for (const TOrder &order : AOrders)
            if (!order.TravelLineReservationID.isEmpty())
                TLWriteReservation(w, order, created);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
    // The order of the two matters: after a failed exchange the check is skipped, which keeps the
    // error Exchange has just set.
    return sent && CheckResponseErrors();
}

bool TTravelLineProcs::InformOrderCancelled(const QString &ATravelLineReservationID)
{
    LogInfo(QStringLiteral("TL.InformOrderCancelled"));
    if (!IsConfigured())
        return false;
    const bool sent = Exchange(tloCancelRQ, [&](QXmlStreamWriter &w) {
        w.writeEmptyElement(QStringLiteral("UniqueID"));
        TLWriteAttr(w, QStringLiteral("ID"), ATravelLineReservationID);
        TLWriteAttr(w, QStringLiteral("ID_Context"), QStringLiteral("TL"));
        TLWriteAttr(w, QStringLiteral("Reason"), QStringLiteral("Unknown"));
        w.writeStartElement(QStringLiteral("CancellationOverrides"));
        w.writeEmptyElement(QStringLiteral("CancellationOverride"));
        TLWriteAttr(w, QStringLiteral("Amount"), QStringLiteral("0"));
        w.writeEndElement();
    });
    return sent && CheckResponseErrors();
}

bool TTravelLineProcs::SetAvailability(const TRoomsAvailabilityData &AData)
{
    LogInfo(QStringLiteral("TL.SetAvailability.Begin ") +
            QString::number(AData.RoomTypeInfos.size()));
    const QString end = QStringLiteral("TL.SetAvailability.End");
    if (!IsConfigured()) {
        LogInfo(end);
        return false;
    }
    // With nothing to send, the call succeeds without spending a request, which the service limits
    // by the hour. The settings are checked before this, so an unconfigured hotel gets false even
    // for empty data.
    if (AData.RoomTypeInfos.isEmpty()) {
        LogInfo(end);
        return true;
    }
    const bool sent = Exchange(tloHotelAvailNotifRQ, [&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("AvailStatusMessages"));
        TLWriteAttr(w, QStringLiteral("HotelCode"), FHotelCode);
        for (const TRoomTypeInfo &info : AData.RoomTypeInfos)
            TLWriteAvailability(w, info);
        w.writeEndElement();
    });
    if (!sent)
        return false;
    const bool done = CheckResponseErrors();
    LogInfo(end);
    return done;
}

bool TTravelLineProcs::SetPrices(const TTLPricesData &AData)
{
    LogInfo(QStringLiteral("TL.SetPrices"));
    if (!IsConfigured())
        return false;
    if (AData.Prices.isEmpty())
        return true;
    // One date for all prices and for both runs of the writer, so a request built around midnight
    // cannot mix two days. It is the day by GMT, not by local time, and decides which periods are
    // left out and where the others begin.
    const TDateTime today = DateOf(GMTDateTimeNow());
    const bool sent = Exchange(tloHotelRateAmountNotifRQ, [&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("RateAmountMessages"));
        TLWriteAttr(w, QStringLiteral("HotelCode"), FHotelCode);
        for (const TTLPrice &price : AData.Prices)
            TLWriteRateMessage(w, price, today);
        w.writeEndElement();
    });
    return sent && CheckResponseErrors();
}

QString TravelLineNoIDText()
{
    return QStringLiteral("В брони нет идентификатора TravelLine");
}

// Receives the elements of the reservation list one by one. An element of another name is counted
// and keeps no memory, hence the 0. A reservation is always added to Orders, even without an
// identifier, and the return value tells the reader how many bytes it now holds.
qint64 TTravelLineOrdersRead::Take(const TKnot &AElement)
{
    if (AElement.Name() != u"HotelReservation") {
        ++Skipped;
        return 0;
    }
    Orders.append(TLReadOrder(AElement));
    if (Orders.last().TravelLineReservationID.isEmpty())
        ++NoID;
    return TLOrderMemory(Orders.last());
}

// The returned taker keeps a reference to ARead, not a copy: ARead must outlive every use of the
// result. The element names are literals, so the views of them remain valid.
TTLReplyItems TravelLineOrderItems(TTravelLineOrdersRead &ARead)
{
    return {u"OTA_ResRetrieveRS", u"ReservationsList",
            [&ARead](const TKnot &AElement) { return ARead.Take(AElement); }};
}

// For a tree that still holds its reservations. After a read with TravelLineOrderItems the list in
// the tree is empty and this returns no orders. A reply without that path gives an empty list too.
TOrders ReadTravelLineOrders(const TKnot &AReply)
{
    TTravelLineOrdersRead read;
    for (const TKnot *r : TLChildren(TLPath(AReply, {u"s:Body", u"OTA_ResRetrieveRS", u"ReservationsList"})))
        read.Take(*r);
    // The explicit move is needed because Orders is a member of a local object; a plain return
    // would copy the list.
    return std::move(read.Orders);
}

// Flattens the groups into one line for each error, in the order received. Type "6" with code
// "450" and text "X" gives "Authorization: X" and, after a line break, the hint about the login;
// an unlisted type gives the text alone.
QStringList TravelLineErrorLines(const TTLResponseErrors &AErrors)
{
    QStringList lines;
    for (const QList<TTLResponseError> &group : AErrors)
        for (const TTLResponseError &error : group) {
            const QString typeName = TLErrorTypeName(error.Type);
            QString line = typeName.isEmpty() ? error.Text
                                              : typeName + QStringLiteral(": ") + error.Text;
            const QString hint = GetTravelLineErrorHint(error.Type, error.Code);
            if (!hint.isEmpty())
                line += QStringLiteral("\r\n") + hint;
            lines.append(line);
        }
    return lines;
}

// Code "450" has its hint only together with type "6", whereas the negative codes are matched
// whatever the type. An empty result means there is no hint, and the caller then adds no second
// line.
QString GetTravelLineErrorHint(const QString &AType, const QString &ACode)
{
    if (AType == u"6" && ACode == u"450")
        return QStringLiteral("Возможно, неправильные имя пользователя или пароль для аккаунта "
                              "TravelLine");
    if (ACode == u"-100")
        return QStringLiteral("Слишком много обращений к TravelLine. Сервис может обрабатывать не "
                              "более 650 запросов в час от вас");
    if (ACode == u"-101")
        return QStringLiteral("Слишком много обращений к TravelLine. Допустимо не более 30 "
                              "запросов новых броней в час");
    if (ACode == u"-102" || ACode == u"-103" || ACode == u"-104" || ACode == u"-105")
        return QStringLiteral("Слишком много изменений, отправляемых к TravelLine в единицу "
                              "времени");
    return {};
}
