/*
 * Builds the addresses and action names for calls to the TravelLine SOAP service and reads what
 * comes back. The description found at TLConnectDescriptionURL goes through ReadTLConnectEndpoint,
 * and the address it gives should pass TLConnectEndpointToUse before a call. ReadTLConnectReply
 * turns a reply into a tree of knots and a summary of its fault, response name and errors, handing
 * the elements of one chosen list to the caller as they are read. Both readers first count
 * elements and attributes in the raw bytes, then walk the XML once, and report refusals as
 * ESoapReplyError. No state is kept between calls.
 */
#include "channels/unTLConnectService.h"

#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"

#include <QBuffer>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <array>
#include <cstring>
#include <vector>

namespace
{

constexpr TLocalizedString sTLReplyUnreadable{
    u"The reply of the TravelLine service cannot be read (line %1): %2",
    u"Ответ сервиса TravelLine не читается (строка %1): %2"};
constexpr TLocalizedString sTLReplyNoEnvelope{
    u"The reply of the TravelLine service is no SOAP envelope with a body",
    u"Ответ сервиса TravelLine не является конвертом SOAP с телом"};
// Stands as %2 in the two "cannot be read" messages, where other failures put the XML reader's own
// error text.
constexpr TLocalizedString sTLDocumentType{u"a document type declaration",
                                           u"объявление типа документа"};
constexpr TLocalizedString sTLDescriptionUnreadable{
    u"The description of the TravelLine service cannot be read (line %1): %2",
    u"Описание сервиса TravelLine не читается (строка %1): %2"};
constexpr TLocalizedString sTLDescriptionNoPort{
    u"The description of the TravelLine service gives no address of port %1 of service %2",
    u"В описании сервиса TravelLine нет адреса порта %1 службы %2"};
constexpr TLocalizedString sTLEndpointRefused{
    u"The address \"%1\" from the description of the TravelLine service cannot be used",
    u"Адрес \"%1\" из описания сервиса TravelLine не подходит"};

constexpr TLocalizedString sTLReplyTooManyElements{
    u"The reply of the TravelLine service holds more than %1 elements",
    u"Ответ сервиса TravelLine содержит более %1 элементов"};
constexpr TLocalizedString sTLReplyTooManyAttributes{
    u"The reply of the TravelLine service holds more than %1 attributes",
    u"Ответ сервиса TravelLine содержит более %1 атрибутов"};
constexpr TLocalizedString sTLReplyElementAttributes{
    u"The reply of the TravelLine service holds an element of more than %1 attributes",
    u"Ответ сервиса TravelLine содержит элемент с более чем %1 атрибутами"};
// Both sizes are whole kilobytes by integer division, so a reply of 1500 bytes is shown as 1 KB.
constexpr TLocalizedString sTLReplyTooLarge{
    u"Reading the reply of the TravelLine service (%1 KB) would take more than %2 KB of memory",
    u"Чтение ответа сервиса TravelLine (%1 КБ) заняло бы более %2 КБ памяти"};

// The end of the first AText at or after AFrom, nullptr when none.
const char *TLFindAfter(const char *AFrom, const char *AEnd, QByteArrayView AText)
{
    // AFrom may equal AEnd, which gives an empty rest, but must not lie past it; callers step over
    // a prefix they have already matched.
    const QByteArrayView rest(AFrom, AEnd - AFrom);
    const qsizetype at = rest.indexOf(AText);
    return at < 0 ? nullptr : AFrom + at + AText.size();
}

// What a reply holds past the counts it may hold, empty when nothing: one
// pass over its bytes before the XML reader sees them (that reader checks an
// element's attributes against each other, in time that grows with the
// square of their count). Start tags are told from comments, character
// data, processing instructions, declarations and end tags; an attribute is
// an "=" outside quotes in a start tag.
QString TLReplyPastLimits(QByteArrayView AReply)
{
    const char *p = AReply.data();
    const char *const end = p + AReply.size();
    qint64 elements = 0;
    qint64 attributes = 0;
    while (p < end) {
        const char *open = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        // A "<" as the last byte has nothing after it to tell its kind, so the scan ends and the
        // XML reader reports the broken text.
        if (!open || open + 1 >= end)
            break;
        p = open + 1;
        const QByteArrayView rest(p, end - p);
        const char *next = nullptr;
        // The search starts behind the opening mark, so its own characters cannot be taken for the
        // closing one. Markup inside a comment or CDATA counts for nothing: "<!-- <a b='1'> -->"
        // adds no element and no attribute.
        if (rest.startsWith("!--"))
            next = TLFindAfter(p + 3, end, "-->");
        else if (rest.startsWith("![CDATA["))
            next = TLFindAfter(p + 8, end, "]]>");
        else if (*p == '?')
            next = TLFindAfter(p + 1, end, "?>");
        else if (*p == '!' || *p == '/')
            next = TLFindAfter(p, end, ">");
        // A start tag gets past this test. Of the other kinds, one that is never closed ends the
        // scan with no limit reported, leaving the syntax error to the XML reader.
        if (next || *p == '!' || *p == '?' || *p == '/') {
            if (!next)
                break;
            p = next;
            continue;
        }
        // Counting before comparing lets a reply hold exactly the maximum; the next element is
        // refused.
        if (++elements > TLConnectReplyMaxElements)
            return FormatLocalizedString(sTLReplyTooManyElements,
                                         {QString::number(TLConnectReplyMaxElements)});
        qint64 own = 0;
        char quote = 0;
        // Quotes are followed so that "=" and ">" inside a value have no effect: <a b="x=y" c='>'>
        // counts two attributes and ends at the last ">". Namespace declarations count as well,
        // being written the same way. The loop leaves p on the closing ">" or at the end, and the
        // outer search goes on from there.
        for (; p < end; ++p) {
            const char c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++own;
            } else if (c == '>') {
                break;
            }
        }
        if (own > TLConnectReplyMaxElementAttributes)
            return FormatLocalizedString(sTLReplyElementAttributes,
                                         {QString::number(TLConnectReplyMaxElementAttributes)});
        attributes += own;
        if (attributes > TLConnectReplyMaxAttributes)
            return FormatLocalizedString(sTLReplyTooManyAttributes,
                                         {QString::number(TLConnectReplyMaxAttributes)});
    }
    return {};
}

// Indexed by the numeric value of TTLConnectOperation, so rows must stay in the order of that
// enumeration. The names are written out because they do not follow one pattern:
// HotelReadReservationRQ sends OTA_ReadRQ, and the action of NotifReportRQ ends in "RQRequest".
constexpr std::array<TTLConnectOperationInfo, 9> TLConnectOperations{{
    {u"HotelAvailNotifRQ", u"OTA_HotelAvailNotifRQ", u"OTA_HotelAvailNotifRS", u"/HotelAvailNotifRQ"},
    {u"HotelAvailRQ", u"OTA_HotelAvailRQ", u"OTA_HotelAvailRS", u"/HotelAvailRQ"},
    {u"HotelRatePlanNotifRQ", u"OTA_HotelRatePlanNotifRQ", u"OTA_HotelRatePlanNotifRS",
     u"/HotelRatePlanNotifRQ"},
    {u"HotelRateAmountNotifRQ", u"OTA_HotelRateAmountNotifRQ", u"OTA_HotelRateAmountNotifRS",
     u"/HotelRateAmountNotifRQ"},
    {u"HotelReadReservationRQ", u"OTA_ReadRQ", u"OTA_ResRetrieveRS", u"/HotelReadReservationRQ"},
    {u"NotifReportRQ", u"OTA_NotifReportRQ", u"OTA_NotifReportRS", u"/NotifReportRQRequest"},
    {u"HotelInvNotifRQ", u"OTA_HotelInvNotifRQ", u"OTA_HotelInvNotifRS", u"/HotelInvNotifRQ"},
    {u"CancelRQ", u"OTA_CancelRQ", u"OTA_CancelRS", u"/CancelRQ"},
    {u"HotelDescriptiveInfoRQ", u"OTA_HotelDescriptiveInfoRQ", u"OTA_HotelDescriptiveInfoRS",
     u"/HotelDescriptiveInfoRQ"},
}};

constexpr QStringView TLWsdlNamespace = u"http://schemas.xmlsoap.org/wsdl/";
constexpr QStringView TLWsdlSoapNamespace = u"http://schemas.xmlsoap.org/wsdl/soap/";

// What an open element of a reply is to the reader.
enum TTLReplyRole : quint8 {
    // Also the role of everything below an element of no interest, since TLReplyRoleOf gives
    // children of such an element this role again.
    trrOther,
    trrEnvelope,
    trrBody,
    trrFault,
    trrFaultCode,
    trrFaultString,
    trrResponse,
    trrErrors,
    trrError,
    // This role and trrItem depend on the caller's AItems, so ReadTLConnectReply assigns them
    // itself; TLReplyRoleOf never returns them.
    trrList, // the list whose elements go to the caller
    trrItem, // one of them
};

// One entry of the stack of open elements. Knot is not owned here: it points to the caller's root
// knot or to a knot added below it.
struct TTLReplyLevel {
    TKnot *Knot = nullptr;
    TTLReplyRole Role = trrOther;
    bool HasChildren = false;
    QString Text;
    qint64 TextMemory = 0; // counted for Text
};

// The bytes of memory the bound counts for what the reader makes, each a
// little above what the allocator takes for it.
constexpr qint64 TLKnotMemory = qint64(sizeof(TKnot)) + 16;
constexpr qint64 TLParamMemory = qint64(sizeof(TKnotParam)) + 16;
// An open element: its level here and the XML reader's record of it.
constexpr qint64 TLOpenElementMemory = 2 * qint64(sizeof(TTLReplyLevel)) + 256;
constexpr qint64 TLErrorMemory = 2 * qint64(sizeof(TTLResponseError)) + 32;
// A name kept once for the whole reply, in the set of names.
constexpr qint64 TLNameMemory = 64;

// Makes names independent of the prefixes a server chooses: "soap:Body" and "env:Body" in the
// envelope namespace both become "s:Body", and OTA elements lose their prefix. Other elements keep
// the name as sent. Role tests and the list names in AItems compare against this form.
QString TLReplyKnotName(const QXmlStreamReader &AReader)
{
    const QStringView ns = AReader.namespaceUri();
    if (ns == SoapEnvelopeNamespace)
        return QStringLiteral("s:") + AReader.name();
    if (ns == OTANamespace)
        return AReader.name().toString();
    return AReader.qualifiedName().toString();
}

bool TLReplyLocalNameIs(const QString &AKnotName, QStringView ALocalName)
{
    // Equality is tested first, so the second part meets only longer names and its index cannot be
    // negative. In "s:faultcode" (11 characters against 9) it looks at index 1, the colon;
    // "xfaultcode" has "x" there and fails.
    return AKnotName == ALocalName ||
           (AKnotName.endsWith(ALocalName) &&
            AKnotName.at(AKnotName.size() - ALocalName.size() - 1) == u':');
}

// The role of a new element under a parent of role AParent; AFirstChild: the
// parent has had no element child before.
TTLReplyRole TLReplyRoleOf(TTLReplyRole AParent, bool AFirstChild, const QString &AKnotName)
{
    // The role follows from the parent's role as well as the name, so an "Errors" element deeper
    // inside a response is ordinary content and adds nothing to the result's errors.
    switch (AParent) {
    case trrEnvelope:
        return AKnotName == u"s:Body" ? trrBody : trrOther;
    case trrBody:
        // The first element of the body decides between fault and response; later siblings still
        // enter the tree but do not change the result.
        if (!AFirstChild)
            return trrOther;
        return AKnotName == u"s:Fault" ? trrFault : trrResponse;
    case trrFault:
        // SOAP 1.1 leaves the fault's parts unqualified.
        if (TLReplyLocalNameIs(AKnotName, u"faultstring"))
            return trrFaultString;
        return TLReplyLocalNameIs(AKnotName, u"faultcode") ? trrFaultCode : trrOther;
    case trrResponse:
        return AKnotName == u"Errors" ? trrErrors : trrOther;
    case trrErrors:
        return AKnotName == u"Error" ? trrError : trrOther;
    default:
        return trrOther;
    }
}

} // namespace

const TTLConnectOperationInfo &TLConnectOperationInfo(TTLConnectOperation AOperation)
{
    // A value outside the table makes at() throw std::out_of_range instead of reading past the
    // array.
    return TLConnectOperations.at(size_t(AOperation));
}

QString TLConnectApiNamespace(const QString &AHost)
{
    // AHost is joined as it stands; a slash at its end would be doubled. Namespace names are
    // compared exactly, so the capital "A" here matters although the description's path is written
    // with a small one.
    return AHost + QStringLiteral("/Api/TLConnect");
}

QString TLConnectSoapAction(const QString &AHost, TTLConnectOperation AOperation)
{
    return TLConnectApiNamespace(AHost) + TLConnectOperationInfo(AOperation).ActionPath;
}

QString TLConnectDescriptionURL(const QString &AHost)
{
    return AHost + QStringLiteral("/api/TLConnect.svc?singleWsdl");
}

// Returns the address of the first matching port and stops there, leaving the rest of the
// description unread. A port address without a location gives an empty text, which
// TLConnectEndpointToUse refuses.
QString ReadTLConnectEndpoint(const QByteArray &ADescription)
{
    if (const QString past = TLReplyPastLimits(ADescription); !past.isEmpty())
        throw ESoapReplyError(past);
    QXmlStreamReader reader(ADescription);
    // The open elements: 1 inside the service, 2 inside its port.
    int depth = 0;
    // Each is -1 while no matching element is open, otherwise the depth at which it opened. For
    // definitions, service, port and address the depth runs 1, 2, 3, 4, so these become 2 and 3
    // and the address is accepted at 4.
    int serviceDepth = -1;
    int portDepth = -1;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            throw ESoapReplyError(FormatLocalizedString(
                sTLDescriptionUnreadable,
                {QString::number(reader.lineNumber()), LoadLocalizedString(sTLDocumentType)}));
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView ns = reader.namespaceUri();
            const QStringView name = reader.name();
            const QStringView nameAttribute = reader.attributes().value(QLatin1StringView("name"));
            if (serviceDepth < 0 && depth == 2 && ns == TLWsdlNamespace && name == u"service" &&
                nameAttribute == TLConnectServiceName) {
                serviceDepth = depth;
            } else if (serviceDepth > 0 && portDepth < 0 && depth == serviceDepth + 1 &&
                       ns == TLWsdlNamespace && name == u"port" &&
                       nameAttribute == TLConnectPortName) {
                portDepth = depth;
            } else if (portDepth > 0 && depth == portDepth + 1 && ns == TLWsdlSoapNamespace &&
                       name == u"address") {
                return reader.attributes().value(QLatin1StringView("location")).toString().trimmed();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // Compared before depth goes down, while it still counts the element being closed.
            // Resetting both marks keeps an address in a later service or port from passing for
            // the wanted one.
            if (depth == portDepth)
                portDepth = -1;
            if (depth == serviceDepth)
                serviceDepth = -1;
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw ESoapReplyError(FormatLocalizedString(
            sTLDescriptionUnreadable, {QString::number(reader.lineNumber()), reader.errorString()}));
    // Reached when the description is well-formed XML but holds no matching service, port and
    // address.
    throw ESoapReplyError(FormatLocalizedString(
        sTLDescriptionNoPort,
        {TLConnectPortName.toString(), TLConnectServiceName.toString()}));
}

// Decides whether calls may go to the address the description names. An http or https address with
// a host passes, except that a description fetched over https cannot send calls to plain http on
// another host; on the same host the address is raised to https.
QString TLConnectEndpointToUse(const QString &ADescriptionURL, const QString &AEndpoint)
{
    const auto refuse = [&] {
        return ESoapReplyError(FormatLocalizedString(sTLEndpointRefused, {AEndpoint}));
    };
    // Strict mode makes a malformed address invalid; the default mode would try to repair it.
    QUrl endpoint(AEndpoint, QUrl::StrictMode);
    const QString scheme = endpoint.scheme().toLower();
    if (!endpoint.isValid() || endpoint.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https"))
        throw refuse();
    const QUrl description(ADescriptionURL);
    if (scheme == u"http" && description.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
        if (endpoint.host().compare(description.host(), Qt::CaseInsensitive) != 0)
            throw refuse();
        // A service behind a TLS front often names its plain address: the
        // account goes over TLS to where the description came from.
        endpoint.setScheme(QStringLiteral("https"));
        // The plain port would not answer TLS, so the description's port replaces it. When that
        // address names none, port() is -1, which removes the endpoint's port, and the https
        // default applies even if the endpoint said 80.
        endpoint.setPort(description.port());
    }
    // A user name, password or fragment in the address is dropped; path and query stay.
    endpoint.setUserInfo({});
    endpoint.setFragment({});
    return endpoint.toString(QUrl::FullyEncoded);
}

// Fills AKnot with the reply's tree and returns its summary. A SOAP fault or reported errors do
// not throw; the caller must look at Fault and Errors. With AItems null the whole reply stays in
// the tree. After a syntax error AKnot may hold the part read so far, while a refusal for memory
// clears it.
TTLConnectReply ReadTLConnectReply(const QByteArray &AReply, TKnot &AKnot,
                                   const TTLReplyItems *AItems)
{
    AKnot.Clear();
    if (const QString past = TLReplyPastLimits(AReply); !past.isEmpty())
        throw ESoapReplyError(past);
    TTLConnectReply result;
    bool haveBody = false;
    // Read through a device a block at a time, so that the reader never
    // holds the whole reply decoded.
    QBuffer device;
    // The buffer must be filled and open before the reader pulls from it, and is declared first so
    // that it outlives the reader.
    device.setData(AReply);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    std::vector<TTLReplyLevel> levels;
    const auto unreadable = [&](const QString &AReason) {
        return ESoapReplyError(FormatLocalizedString(
            sTLReplyUnreadable, {QString::number(reader.lineNumber()), AReason}));
    };
    // What the reply has made in memory so far, against its bound.
    const qint64 limit =
        qMax(TLConnectReplyMemoryFactor * qint64(AReply.size()), TLConnectReplyMemoryFloor);
    qint64 used = 0;
    const auto charge = [&](qint64 ABytes) {
        used += ABytes;
        if (used <= limit)
            return;
        // Nothing of a reply refused so is kept.
        AKnot.Clear();
        throw ESoapReplyError(FormatLocalizedString(
            sTLReplyTooLarge,
            {QString::number(AReply.size() / 1024), QString::number(limit / 1024)}));
    };
    // Every knot and parameter of one name shares one text of it.
    QSet<QString> names;
    const auto named = [&](const QString &AName) {
        // A name is charged once, when first met; later uses share the string's data through Qt's
        // implicit sharing.
        const auto found = names.constFind(AName);
        if (found != names.cend())
            return *found;
        charge(TLConnectTextMemory(AName) + TLNameMemory);
        return *names.insert(AName);
    };
    bool listMet = false;
    // One variable is enough because items cannot nest: an element inside an item gets the role
    // trrOther.
    qint64 usedBeforeItem = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Refused at the declaration itself, before element content could use entities
            // declared in it.
            throw unreadable(LoadLocalizedString(sTLDocumentType));
        case QXmlStreamReader::StartElement: {
            const QString name = named(TLReplyKnotName(reader));
            TTLReplyLevel level;
            if (levels.empty()) {
                if (name != u"s:Envelope")
                    throw ESoapReplyError(LoadLocalizedString(sTLReplyNoEnvelope));
                AKnot.SetName(name);
                level.Knot = &AKnot;
                level.Role = trrEnvelope;
            } else {
                TTLReplyLevel &parent = levels.back();
                // Must come before HasChildren is set, or the first element of the body would not
                // be recognised as first.
                level.Role = TLReplyRoleOf(parent.Role, !parent.HasChildren, name);
                parent.HasChildren = true;
                if (parent.Role == trrList) {
                    level.Role = trrItem;
                    usedBeforeItem = used;
                } else if (AItems && !listMet && parent.Role == trrResponse &&
                           level.Role == trrOther && name == AItems->List &&
                           result.ResponseName == AItems->Response) {
                    level.Role = trrList;
                    listMet = true;
                }
                charge(TLKnotMemory);
                level.Knot = parent.Knot->AddKnot(name);
            }
            charge(TLOpenElementMemory);
            // Attributes are written to the knot before the switch below, which reads an error's
            // Type and Code back from there.
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const QString value = attribute.value().toString();
                charge(TLParamMemory + TLConnectTextMemory(value));
                level.Knot->WriteStr(named(attribute.qualifiedName().toString()), value);
            }
            switch (level.Role) {
            case trrBody:
                haveBody = true;
                break;
            case trrFault:
                result.Fault = true;
                break;
            case trrResponse:
                result.ResponseName = name;
                break;
            case trrErrors:
                charge(TLErrorMemory);
                // Each Errors element opens a list of its own, and the Error elements inside it go
                // to the last list.
                result.Errors.append(QList<TTLResponseError>());
                break;
            case trrError: {
                charge(TLErrorMemory);
                TTLResponseError error;
                error.Type = level.Knot->ReadStr(QStringLiteral("Type"));
                error.Code = level.Knot->ReadStr(QStringLiteral("Code"));
                result.Errors.last().append(error);
                break;
            }
            default:
                break;
            }
            levels.push_back(std::move(level));
            break;
        }
        case QXmlStreamReader::Characters:
            if (!levels.empty()) {
                TTLReplyLevel &level = levels.back();
                // Text may arrive in several pieces, for instance around CDATA or at a block's
                // end, so it is gathered in the level until the end tag. A further piece of 10
                // units is charged 40 bytes, twice its UTF-16 size, which leaves room for spare
                // capacity.
                const QStringView text = reader.text();
                // One piece is taken as it is; further pieces grow the text.
                const qint64 memory = level.Text.isEmpty() ? TLConnectTextMemory(text.size())
                                                           : 4 * qint64(text.size());
                charge(memory);
                level.TextMemory += memory;
                if (level.Text.isEmpty())
                    level.Text = text.toString();
                else
                    level.Text += text;
            }
            break;
        case QXmlStreamReader::EndElement: {
            TTLReplyLevel &level = levels.back();
            // Blank text around child elements is mere indentation and is dropped, with its charge
            // returned. An element without children keeps its blanks, as they may be its value.
            if (level.HasChildren && QStringView(level.Text).trimmed().isEmpty()) {
                level.Text.clear();
                used -= level.TextMemory;
            }
            level.Knot->SetKnotValue(level.Text);
            switch (level.Role) {
            case trrFaultCode:
                result.FaultCode = level.Text.trimmed();
                break;
            case trrFaultString:
                result.FaultString = level.Text.trimmed();
                break;
            case trrError:
                // The last error of the last list is the one now closing, since errors do not
                // nest.
                result.Errors.last().last().Text = level.Text;
                break;
            case trrItem: {
                // Handed over whole, then gone: only what the taker keeps
                // stays counted.
                const qint64 kept = AItems->Take(*level.Knot);
                // Take must have copied what it needs, for the knot and everything below it ends
                // here.
                delete level.Knot;
                levels.pop_back();
                // Drops all charges of the item at once, including those for its open level, so
                // the subtraction after the switch is skipped by continue. With 1000 bytes counted
                // before the item and 200 kept by Take, the count goes on from 1200 however large
                // the item was.
                used = usedBeforeItem;
                charge(kept);
                continue;
            }
            default:
                break;
            }
            levels.pop_back();
            // Closing an element returns just the charge for its open level; its knot, attributes
            // and text stay in the tree and stay counted.
            used -= TLOpenElementMemory;
            break;
        }
        default:
            break;
        }
    }
    // The loop also ends on an error, including a reply cut off in the middle, so this test comes
    // before the result is judged.
    if (reader.hasError())
        throw unreadable(reader.errorString());
    // An empty body passes: the result then has no fault and an empty ResponseName.
    if (!haveBody)
        throw ESoapReplyError(LoadLocalizedString(sTLReplyNoEnvelope));
    return result;
}

// Drops the characters XML 1.0 cannot hold even as character references: control characters below
// U+0020 other than tab, line feed and carriage return, lone halves of surrogate pairs, U+FFFE and
// U+FFFF. "a", U+0001, "b" becomes "ab".
QString XmlCarriableText(const QString &AText)
{
    QString result;
    result.reserve(AText.size());
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText.at(i);
        const char16_t u = c.unicode();
        // Whole pairs are taken first, as the test below drops any surrogate it meets. The inner
        // ++i steps over the low half; a high half at the very end falls through and is dropped.
        if (c.isHighSurrogate() && i + 1 < n && AText.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(AText.at(++i));
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
            (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r'))
            continue;
        result.append(c);
    }
    return result;
}
