#pragma once
// The regional number and date formats the system shows and reads. They follow
// a Russian computer by default (decimal comma, no-break space between
// thousands, dd.mm.yyyy, "₽"), whatever the machine's locale; start-up or a
// test may change them.
#include "base/values/cuDateTime.h"

#include <QString>

struct TFormatSettings {
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = QChar(0x00A0);
    QChar DateSeparator = u'.';
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy"); // QDate::toString form
    QString ShortTimeFormat = QStringLiteral("H:mm");       // QTime::toString form
    QString LongTimeFormat = QStringLiteral("H:mm:ss");     // QTime::toString form
    QString CurrencyString = QStringLiteral("₽");
};

// The active formats. Set once at start (or in a test) before other threads run.
const TFormatSettings &FormatSettings();
void SetFormatSettings(const TFormatSettings &ASettings);

// The date in the short date format; the date and, unless it is midnight, the
// time in the long time format.
QString DateToStr(TDateTime AValue);
QString DateTimeToStr(TDateTime AValue);
