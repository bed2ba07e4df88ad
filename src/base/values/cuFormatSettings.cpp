/*
 * Keeps one process-wide set of regional formats, built with its defaults on first use and
 * replaced whole by SetFormatSettings, and writes day numbers as text by converting them to
 * QDateTime and applying the formats active at that moment.
 */
#include "base/values/cuFormatSettings.h"

#include <QDateTime>

namespace {

TFormatSettings &Settings()
{
    static TFormatSettings settings;
    return settings;
}

} // namespace

const TFormatSettings &FormatSettings()
{
    return Settings();
}

void SetFormatSettings(const TFormatSettings &ASettings)
{
    // Assigns into the shared object, so references obtained earlier from FormatSettings show the
    // new formats too.
    Settings() = ASettings;
}

QString DateToStr(TDateTime AValue)
{
    return QDateTimeFromDateTime(AValue).date().toString(FormatSettings().ShortDateFormat);
}

QString DateTimeToStr(TDateTime AValue)
{
    const QDateTime dt = QDateTimeFromDateTime(AValue);
    QString result = dt.date().toString(FormatSettings().ShortDateFormat);
    if (dt.time().msecsSinceStartOfDay() != 0)
        result += u' ' + dt.time().toString(FormatSettings().LongTimeFormat);
    return result;
}
