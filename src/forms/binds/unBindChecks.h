#pragma once
// The checks of typed values that the binds of a record dialog run before
// writing, with their messages; each raises Exception on a failure.
#include "base/values/cuDateTime.h"

#include <QString>

#include <limits>

// The integer of AText (the integer conversion's message when it is none),
// then the range: a minimum equal to the lowest integer, or a maximum equal
// to the highest, is unset. Limits are written with their digit groups.
qint32 CheckIntegerText(const QString &ACaption, const QString &AText,
                        qint32 AMin = std::numeric_limits<qint32>::min(),
                        qint32 AMax = std::numeric_limits<qint32>::max());

// A time of day typed as "h:mm" or "h:mm:ss" (hours 0 to 23); the time
// message otherwise. The result is the fraction of a day.
TDateTime CheckTimeText(const QString &AText);

// The message of a name that is no record of a referenced table.
QString RefNotFoundMessage(const QString &ACaption, const QString &AName);
