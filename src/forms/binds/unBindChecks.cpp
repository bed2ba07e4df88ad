/*
 * Turns typed text into integers and times of day, raising a message for the user when the text or
 * its range does not fit.
 */
#include "forms/binds/unBindChecks.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"

#include <QRegularExpression>

qint32 CheckIntegerText(const QString &ACaption, const QString &AText, qint32 AMin, qint32 AMax)
{
    const qint32 value = TextToInt(AText);
    // With the default limits neither range check applies, so any converted value passes.
    if (AMin != std::numeric_limits<qint32>::min() && value < AMin)
        throw Exception(QStringLiteral("Значение \"%1\" должно быть не меньше %2")
                            .arg(ACaption, IntToGroupedStr(AMin)));
    if (AMax != std::numeric_limits<qint32>::max() && value > AMax)
        throw Exception(QStringLiteral("Значение \"%1\" должно быть не больше %2")
                            .arg(ACaption, IntToGroupedStr(AMax)));
    return value;
}

TDateTime CheckTimeText(const QString &AText)
{
    // Seconds are optional; a missing third group counts as 0.
    static const QRegularExpression BindChecksTime(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch m = BindChecksTime.match(AText);
    if (m.hasMatch()) {
        const int h = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        // The pattern admits "24:00" and "7:60", and this check sends them on to the message.
        // "7:30" gives 27000 seconds, so 0.3125.
        if (h < 24 && n < 60 && s < 60)
            return (h * 3600 + n * 60 + s) / 86400.0;
    }
    throw Exception(QStringLiteral("Некорректный ввод времени: \"%1\"").arg(AText));
}

QString RefNotFoundMessage(const QString &ACaption, const QString &AName)
{
    return QStringLiteral("Значение для %1 не найдено: %2").arg(ACaption, AName);
}
