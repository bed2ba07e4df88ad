#pragma once
// Reading the replies of the Yandex.Disk REST interface: a resource (its
// type, name, size and times), the items of a folder, and the address of an
// upload or a download. Replies come from outside: anything that is not what
// is expected reads as "not there" rather than failing.
#include "base/values/cuDateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct TYandexDiskResource {
    QString Name;
    QString Type; // "file", "dir" or empty
    qint64 Size = 0;   // 0 when the reply gives no whole number
    TDateTime Time = 0; // "overwrite_modified" when it reads as a time, else "modified", else 0
};

// A time text read by position: year in characters 1–4, month 6–7, day 9–10,
// hour 12–13, minute 15–16, second 18–19; what stands between them and after
// them does not matter. False for a text that gives no valid date and time.
bool ReadYandexDiskTime(const QString &AText, TDateTime &ATime);
// "yyyy-mm-dd hh:nn:ss".
QString FormatYandexDiskTime(TDateTime ATime);

// False when the reply is not a JSON object.
bool ReadYandexDiskResource(const QByteArray &AReply, TYandexDiskResource &AResource);
// The elements of "_embedded"/"items"; false when the reply is not a JSON
// object. Elements that are not objects are left out.
bool ReadYandexDiskItems(const QByteArray &AReply, QList<TYandexDiskResource> &AItems);
// "href" of an upload or download reply; false when the reply is not a JSON
// object (AHref is then empty).
bool ReadYandexDiskHref(const QByteArray &AReply, QString &AHref);
