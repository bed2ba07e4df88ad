/*
 * Turns the bytes of a JSON reply into plain values, and a time into the text the service stores.
 * The three readers of whole replies first go through YandexDiskObject, whose parse check alone
 * decides between false and true. A field that is absent or of another type then falls back to an
 * empty string or 0. Single and listed resources are both built by YandexDiskResourceOf, and no
 * state is kept between calls.
 */
#include "sync/workers/unYandexDiskReplies.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

namespace
{

// The caller makes sure that AFrom + ACount stays within AText; no length is checked here. Only
// ASCII digits pass, so a sign or a blank gives false.
bool YandexDiskNumberAt(const QString &AText, qsizetype AFrom, qsizetype ACount, int &AValue)
{
    AValue = 0;
    for (qsizetype i = AFrom; i < AFrom + ACount; ++i) {
        const QChar c = AText[i];
        if (c < u'0' || c > u'9')
            return false;
        AValue = AValue * 10 + (c.unicode() - u'0');
    }
    return true;
}

bool YandexDiskObject(const QByteArray &AReply, QJsonObject &AObject)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(AReply, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    AObject = document.object();
    return true;
}

TYandexDiskResource YandexDiskResourceOf(const QJsonObject &AObject)
{
    TYandexDiskResource resource;
    resource.Name = AObject.value(QLatin1String("name")).toString();
    resource.Type = AObject.value(QLatin1String("type")).toString();
    const QJsonValue size = AObject.value(QLatin1String("size"));
    // toInteger gives its default for a number with a fraction: 1.5 reads as 0.
    resource.Size = size.isDouble() ? size.toInteger(0) : 0;
    const QJsonValue properties = AObject.value(QLatin1String("custom_properties"));
    TDateTime time = 0;
    if (properties.isObject() &&
        ReadYandexDiskTime(properties.toObject().value(QLatin1String("overwrite_modified")).toString(),
                           time)) {
        resource.Time = time;
    } else if (ReadYandexDiskTime(AObject.value(QLatin1String("modified")).toString(), time)) {
        resource.Time = time;
    }
    return resource;
}

} // namespace

bool ReadYandexDiskTime(const QString &AText, TDateTime &ATime)
{
    ATime = 0;
    // "2026-01-15T10:20:30" has 19 characters, and the reads below reach index 18.
    if (AText.size() < 19)
        return false;
    int year, month, day, hour, minute, second;
    if (!YandexDiskNumberAt(AText, 0, 4, year) || !YandexDiskNumberAt(AText, 5, 2, month) ||
        !YandexDiskNumberAt(AText, 8, 2, day) || !YandexDiskNumberAt(AText, 11, 2, hour) ||
        !YandexDiskNumberAt(AText, 14, 2, minute) || !YandexDiskNumberAt(AText, 17, 2, second))
        return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid() || year < 1)
        return false;
    // Days before 1899-12-30 count their time of day backwards.
    ATime = DateTimeFromQDateTime(QDateTime(date, time, Qt::UTC));
    return true;
}

QString FormatYandexDiskTime(TDateTime ATime)
{
    return QDateTimeFromDateTime(ATime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool ReadYandexDiskResource(const QByteArray &AReply, TYandexDiskResource &AResource)
{
    QJsonObject object;
    if (!YandexDiskObject(AReply, object))
        return false;
    AResource = YandexDiskResourceOf(object);
    return true;
}

bool ReadYandexDiskItems(const QByteArray &AReply, QList<TYandexDiskResource> &AItems)
{
    QJsonObject object;
    if (!YandexDiskObject(AReply, object))
        return false;
    // A missing link in this chain gives an empty array, so such a reply returns true and adds
    // nothing. AItems is appended to, not cleared.
    const QJsonArray items =
        object.value(QLatin1String("_embedded")).toObject().value(QLatin1String("items")).toArray();
    for (const QJsonValue &item : items) {
        if (item.isObject())
            AItems.append(YandexDiskResourceOf(item.toObject()));
    }
    return true;
}

bool ReadYandexDiskHref(const QByteArray &AReply, QString &AHref)
{
    // An object without "href" returns true with AHref empty, so callers test for that separately.
    AHref.clear();
    QJsonObject object;
    if (!YandexDiskObject(AReply, object))
        return false;
    AHref = object.value(QLatin1String("href")).toString();
    return true;
}
