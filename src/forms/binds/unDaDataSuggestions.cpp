/*
 * Fetches input suggestions from the DaData web service for addresses, companies, e-mails and
 * names. Each Do method builds a JSON body, with bounds and location filters for addresses, and
 * passes it to PostJSON together with a function that turns one reply element into a TSuggestion.
 * PostJSON sends the request, parses the reply and appends the results to the caller's list. Reply
 * fields are read by dotted path, and absent ones become empty text that the joining helpers leave
 * out. The host is shared by all objects and guarded by a mutex.
 */
#include "forms/binds/unDaDataSuggestions.h"

#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmAddressFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#ifndef TELLOMAR_DADATA_HOST
// A definition given by the build takes precedence. It has to be a string literal, because
// QStringLiteral is applied to it; the same goes for the token.
#define TELLOMAR_DADATA_HOST ""
#endif
#ifndef TELLOMAR_DADATA_TOKEN
#define TELLOMAR_DADATA_TOKEN ""
#endif

namespace
{

// Guards DaDataHostValue, which is to be reached through DaDataHost and SetDaDataHost only.
QMutex DaDataHostLock;
QString DaDataHostValue = QStringLiteral(TELLOMAR_DADATA_HOST);

// The value at a dotted path as text; missing, null or not a scalar: empty.
QString DaDataPath(const QJsonObject &AObject, const QString &APath)
{
    const QStringList names = APath.split(u'.');
    QJsonValue value = AObject;
    // Goes one level down per name: data.country first takes the object data, then its member
    // country. A step into something that is not an object ends the search, so callers need not
    // check the levels between.
    for (const QString &name : names) {
        if (!value.isObject())
            return {};
        value = value.toObject().value(name);
    }
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString DaDataJoin(const QStringList &AValues, const QString &ASeparator)
{
    // Dropping empty parts avoids stray separators: an empty type and the house 5 give 5, not a
    // space and 5.
    QStringList parts;
    for (const QString &value : AValues)
        if (!value.isEmpty())
            parts.append(value);
    return parts.join(ASeparator);
}

QString DaDataStreet(const QJsonObject &AObject, const QString &APrefix)
{
    // The prefix has to end with a dot, as the name is simply added to it. The same code thus
    // serves addresses under data. and company addresses under data.address.data.
    auto at = [&](const char *AName) {
        return DaDataPath(AObject, APrefix + QString::fromLatin1(AName));
    };
    const QString space = QStringLiteral(" ");
    TAddressParts parts;
    parts.Street = at("street_with_type");
    // The inner joins pair a type with its number and the outer one puts house and block together:
    // д, 5, к and 2 become "д 5 к 2".
    parts.House = DaDataJoin({DaDataJoin({at("house_type"), at("house")}, space),
                              DaDataJoin({at("block_type"), at("block")}, space)},
                             space);
    parts.Flat = DaDataJoin({at("flat_type"), at("flat")}, space);
    return parts.GetStreetAddress();
}

QString DaDataRegion(const QJsonObject &AObject, const QString &APrefix)
{
    // The comma matters to PrepareRegion, which cuts there to get the region back without the
    // area.
    return DaDataJoin({DaDataPath(AObject, APrefix + QStringLiteral("region_with_type")),
                       DaDataPath(AObject, APrefix + QStringLiteral("area_with_type"))},
                      QStringLiteral(", "));
}

QString DaDataCity(const QJsonObject &AObject, const QString &APrefix, const QString &ASeparator)
{
    // Both parts appear when a settlement belongs to a city; the caller chooses whether a space or
    // a comma parts them.
    return DaDataJoin({DaDataPath(AObject, APrefix + QStringLiteral("city_with_type")),
                       DaDataPath(AObject, APrefix + QStringLiteral("settlement_with_type"))},
                      ASeparator);
}

QString DaDataBody(const QString &AQuery, const QString &AMembers, int ACount)
{
    // The query is escaped here, but AMembers is inserted as it stands and must be finished JSON
    // without a leading comma. With no members, the query Тв and a count of 10 the body is
    // {"query": "Тв", "count": 10}.
    QString body = QStringLiteral("{\"query\": ") + DaDataJsonString(AQuery);
    if (!AMembers.isEmpty())
        body += QStringLiteral(", ") + AMembers;
    return body + QStringLiteral(", \"count\": ") + QString::number(ACount) + u'}';
}

QString DaDataBounds(const char *AFrom, const char *ATo)
{
    // The bounds are inserted without escaping, so pass plain constant names. A null ATo leaves
    // the upper bound out.
    QString text =
        QStringLiteral("\"from_bound\": { \"value\": \"%1\" }").arg(QLatin1String(AFrom));
    if (ATo)
        text += QStringLiteral(", \"to_bound\": { \"value\": \"%1\" }").arg(QLatin1String(ATo));
    return text;
}

QString DaDataMember(const char *AName, const QString &AValue)
{
    return u'"' + QLatin1String(AName) + QStringLiteral("\": ") + DaDataJsonString(AValue);
}

// The locations member for the given (name, value) pairs, each only when it
// has a value; empty when none has.
QString DaDataLocations(const QList<std::pair<const char *, QString>> &AValues)
{
    // The pairs go into one object, so they narrow the search together: country Россия, an empty
    // region and city Тверь give [{"country": "Россия", "city": "Тверь"}]. The result brings its
    // own leading comma and can only follow another member.
    QStringList members;
    for (const auto &[name, value] : AValues)
        if (!value.isEmpty())
            members.append(DaDataMember(name, value));
    if (members.isEmpty())
        return {};
    return QStringLiteral(", \"locations\": [{") + members.join(QStringLiteral(", ")) +
           QStringLiteral("}]");
}

// Begins with a comma like the locations, so it has to come after the bounds.
const QString DaDataRestrict = QStringLiteral(", \"restrict_value\": true");

} // namespace

QString DaDataHost()
{
    // The caller gets its own copy, which stays valid if another thread sets a new host. PostJSON
    // asks anew for each request, so a change takes effect with the next one.
    QMutexLocker lock(&DaDataHostLock);
    return DaDataHostValue;
}

void SetDaDataHost(const QString &AHost)
{
    QMutexLocker lock(&DaDataHostLock);
    DaDataHostValue = AHost;
}

QString DaDataBuiltInToken()
{
    return QStringLiteral(TELLOMAR_DADATA_TOKEN);
}

QString DaDataJsonString(const QString &AText)
{
    QString result;
    // Room for the text and its two quotes; escapes may make the string grow beyond that.
    result.reserve(AText.size() + 2);
    result += u'"';
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'"':
            result += QStringLiteral("\\\"");
            break;
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'\b':
            result += QStringLiteral("\\b");
            break;
        case u'\f':
            result += QStringLiteral("\\f");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += u'"';
    return result;
}

bool TDaDataSuggestions::PostJSON(const QString &AKind, const QString &ABody,
                                  TSuggestionList &AItems,
                                  const std::function<TSuggestion(const QJsonObject &)> &AMake)
{
    // Returns false when the post fails, throws a standard exception or brings something other
    // than a JSON object; AItems is then untouched. On success the items are added behind those
    // already in the list, which is not cleared.
    LogInfo(QStringLiteral("DaDataSuggestions.PostJSON"));
    const QString url = QStringLiteral("https://") + DaDataHost() +
                        QStringLiteral("/suggestions/api/4_1/rs/suggest/") + AKind;
    QString reply;
    try {
        if (!TWeb::Post(url, QStringLiteral("application/json"), ABody, reply,
                        {QStringLiteral("Accept: application/json"),
                         QStringLiteral("Authorization: Token ") + FAPIKey}))
            return false;
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("DaDataSuggestions.PostJSON"), E);
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    if (!document.isObject())
        return false;
    // A missing or wrongly typed member gives an empty array, so such a reply counts as success
    // with no suggestions.
    const QJsonArray list = document.object().value(QStringLiteral("suggestions")).toArray();
    for (const QJsonValue &element : list)
        AItems.append(AMake(element.toObject()));
    return true;
}

QString TDaDataSuggestions::PrepareRegion(const QString &ARegion)
{
    // Reduces a displayed region to its bare name. The area after the comma goes first, otherwise
    // the endings would not be found: "Тверская обл, Кашинский р-н" becomes "Тверская обл" and
    // then "Тверская".
    const int comma = ARegion.indexOf(u',');
    QString region = comma < 0 ? ARegion : ARegion.left(comma);
    for (const QString &suffix :
         {QStringLiteral(" обл"), QStringLiteral(" область"), QStringLiteral(" край")})
        if (region.endsWith(suffix))
            return region.chopped(suffix.size());
    // Reached only when no ending was removed, so at most one word is taken off. "Республика
    // Карелия" gives "Карелия". The comparison is case-sensitive, and the space in each prefix
    // keeps names that merely begin with the same letters whole.
    for (const QString &prefix :
         {QStringLiteral("г "), QStringLiteral("Республика "), QStringLiteral("респ ")})
        if (region.startsWith(prefix))
            return region.mid(prefix.size());
    return region;
}

QString TDaDataSuggestions::PrepareCity(const QString &ACity)
{
    // Cuts at the comma that DoStreetAddress puts between city and settlement, then removes one
    // leading type: "г Тверь" gives "Тверь". A type that is not listed stays in the name.
    const int comma = ACity.indexOf(u',');
    QString city = comma < 0 ? ACity : ACity.left(comma);
    for (const QString &prefix : {QStringLiteral("г "), QStringLiteral("село "),
                                  QStringLiteral("хутор "), QStringLiteral("поселок ")})
        if (city.startsWith(prefix))
            return city.mid(prefix.size());
    return city;
}

bool TDaDataSuggestions::DoCountry(const QString &AQuery, TSuggestionList &AItems)
{
    // Equal bounds limit the answers to countries. There is nothing to tell beyond the text, so
    // the suggestion carries no item.
    return PostJSON(QStringLiteral("address"),
                    DaDataBody(AQuery, DaDataBounds("country", "country"), FMaxCount), AItems,
                    [](const QJsonObject &E) {
                        return TSuggestion{DaDataPath(E, QStringLiteral("value")), nullptr};
                    });
}

bool TDaDataSuggestions::DoRegion(const QString &ACountry, const QString &AQuery,
                                  TSuggestionList &AItems)
{
    // Regions and their areas are offered, within the country if one is given; an empty country
    // drops the filter.
    const QString members =
        DaDataBounds("region", "area") + DaDataLocations({{"country", ACountry}});
    return PostJSON(QStringLiteral("address"),
                    DaDataBody(AQuery, members + DaDataRestrict, FMaxCount), AItems,
                    [](const QJsonObject &E) {
                        auto item = std::make_shared<TRegionSuggestionItem>();
                        item->Country = DaDataPath(E, QStringLiteral("data.country"));
                        item->SubText = DaDataPath(E, QStringLiteral("value"));
                        return TSuggestion{item->SubText, item};
                    });
}

bool TDaDataSuggestions::DoCity(const QString &ACountry, const QString &ARegion,
                                TSuggestionList &AItems, const QString &AQuery)
{
    const QString members = DaDataBounds("city", "settlement") +
                            DaDataLocations({ARegion.isEmpty() ? std::pair{"country", ACountry}
                                                               : std::pair{"region", ARegion}});
    return PostJSON(QStringLiteral("address"),
                    DaDataBody(AQuery, members + DaDataRestrict, FMaxCount), AItems,
                    [](const QJsonObject &E) {
                        const QString data = QStringLiteral("data.");
                        auto item = std::make_shared<TCitySuggestionItem>();
                        item->Country = DaDataPath(E, QStringLiteral("data.country"));
                        item->Region = DaDataRegion(E, data);
                        item->SubText = DaDataPath(E, QStringLiteral("unrestricted_value"));
                        // The suggestion's text is just the city, while the full address goes to
                        // SubText, so that places of the same name can be told apart.
                        return TSuggestion{DaDataCity(E, data, QStringLiteral(" ")), item};
                    });
}

bool TDaDataSuggestions::DoStreetAddress(const QString &ACountry, const QString &ARegion,
                                         TSuggestionList &AItems, const QString &AQuery,
                                         const QString &ACity)
{
    const QString members =
        DaDataBounds("street", nullptr) +
        DaDataLocations({{"country", ACountry}, {"region", ARegion}, {"city", ACity}});
    return PostJSON(QStringLiteral("address"),
                    DaDataBody(AQuery, members + DaDataRestrict, FMaxCount), AItems,
                    [](const QJsonObject &E) {
                        const QString data = QStringLiteral("data.");
                        auto item = std::make_shared<TStreetAddressSuggestionItem>();
                        item->Country = DaDataPath(E, QStringLiteral("data.country"));
                        item->Region = DaDataRegion(E, data);
                        item->City = DaDataCity(E, data, QStringLiteral(", "));
                        item->SubText = DaDataPath(E, QStringLiteral("unrestricted_value"));
                        return TSuggestion{DaDataStreet(E, data), item};
                    });
}

bool TDaDataSuggestions::DoCompany(const QString &AQuery, TSuggestionList &AItems)
{
    return PostJSON(
        QStringLiteral("party"), DaDataBody(AQuery, {}, FMaxCount), AItems,
        [](const QJsonObject &E) {
            auto at = [&](const char *APath) { return DaDataPath(E, QString::fromLatin1(APath)); };
            const QString address = QStringLiteral("data.address.data.");
            auto item = std::make_shared<TCompanySuggestionItem>();
            // A missing status reads as empty text, so such a company counts as not active.
            item->Active = at("data.state.status").compare(u"ACTIVE", Qt::CaseInsensitive) == 0;
            item->Director = at("data.management.name");
            item->DirectorPost = at("data.management.post");
            item->INN = at("data.inn");
            item->OGRN = at("data.ogrn");
            item->KPP = at("data.kpp");
            item->OKPO = at("data.okpo");
            item->Country = at("data.address.data.country");
            item->Region = DaDataRegion(E, address);
            item->City = DaDataCity(E, address, QStringLiteral(" "));
            item->StreetAddress = DaDataStreet(E, address);
            // Two spaces part the INN from the address; they remain even when one of the two is
            // empty.
            item->SubText = item->INN + QStringLiteral("  ") + at("data.address.value");
            return TSuggestion{at("value"), item};
        });
}

bool TDaDataSuggestions::DoEmail(const QString &AQuery, TSuggestionList &AItems)
{
    return PostJSON(QStringLiteral("email"), DaDataBody(AQuery, {}, FMaxCount), AItems,
                    [](const QJsonObject &E) {
                        return TSuggestion{DaDataPath(E, QStringLiteral("value")), nullptr};
                    });
}

bool TDaDataSuggestions::DoName(const QString &AQuery, TSuggestionList &AItems)
{
    return PostJSON(QStringLiteral("fio"), DaDataBody(AQuery, {}, FMaxCount), AItems,
                    [](const QJsonObject &E) {
                        const QString gender = DaDataPath(E, QStringLiteral("data.gender"));
                        auto item = std::make_shared<TNameSuggestionItem>();
                        // 1 stands for male, 2 for female and 0 for any other or missing value.
                        // The comparison is exact, unlike that of the company status.
                        item->Gender = gender == u"MALE" ? 1 : gender == u"FEMALE" ? 2 : 0;
                        item->SubText = DaDataPath(E, QStringLiteral("value"));
                        return TSuggestion{item->SubText, item};
                    });
}
