/*
 * Converts between Qt's date types and TDateTime, a double whose whole part counts days from
 * 1899-12-30 and whose fraction gives the time of day. The fraction is read by its size, without
 * the sign, so -1.25 means 1899-12-29 06:00.
 */
#include "cuDateTime.h"

#include <QDateTime>
#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);

} // namespace

// An invalid date gives 0, the same value as 1899-12-30 itself.
TDateTime DateFromQDate(QDate ADate)
{
    return ADate.isValid() ? double(kEpoch.daysTo(ADate)) : 0.0;
}

QDate QDateFromDate(TDateTime AValue)
{
    return kEpoch.addDays(qint64(std::trunc(AValue)));
}

TDateTime TimeFromQTime(QTime ATime)
{
    return ATime.isValid() ? ATime.msecsSinceStartOfDay() / MSecsPerDay : 0.0;
}

QTime QTimeFromDateTime(TDateTime AValue)
{
    // Rounding can reach a full day. There is no date to carry into here, so the time stops at
    // 23:59:59.999.
    qint64 ms = qint64(std::llround(std::fabs(AValue - std::trunc(AValue)) * MSecsPerDay));
    if (ms >= qint64(MSecsPerDay))
        ms = qint64(MSecsPerDay) - 1;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

TDateTime DateTimeFromQDateTime(const QDateTime &AValue)
{
    if (!AValue.isValid())
        return 0;
    const double date = DateFromQDate(AValue.date());
    const double time = TimeFromQTime(AValue.time());
    // Before the epoch the time is subtracted: day -1 at 06:00 is -1.25. Adding would give -0.75,
    // which reads back as 1899-12-30 18:00.
    return date < 0 ? date - time : date + time;
}

QDateTime QDateTimeFromDateTime(TDateTime AValue)
{
    // Milliseconds are rounded as a whole so that 23:59:59.9996 becomes the next day.
    const double whole = std::trunc(AValue);
    qint64 ms = qint64(std::llround(std::fabs(AValue - whole) * MSecsPerDay));
    QDate date = QDateFromDate(whole);
    if (ms >= qint64(MSecsPerDay)) {
        ms -= qint64(MSecsPerDay);
        date = date.addDays(whole < 0 ? -1 : 1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime DateOf(TDateTime AValue)
{
    return std::trunc(AValue);
}

TDateTime TimeOf(TDateTime AValue)
{
    return std::fabs(AValue - std::trunc(AValue));
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay)
{
    return DateFromQDate(QDate(AYear, AMonth, ADay));
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMSec)
{
    // Ranges are not checked: 6:30 gives 23,400,000 ms, about 0.2708, and 25 hours give more than
    // 1.
    return (((AHour * 60.0 + AMinute) * 60.0 + ASecond) * 1000.0 + AMSec) / MSecsPerDay;
}

TDateTime MachineLocalDateTime()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

TDateTime MachineUTCDateTime()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTimeUtc());
}

int MachineUTCOffsetSeconds()
{
    return QDateTime::currentDateTime().offsetFromUtc();
}

TDateTime IncMonths(TDateTime AValue, int AMonths)
{
    const TDateTime day = DateOf(AValue);
    // addMonths keeps to the month's length, so 31 January plus one month is the last day of
    // February.
    return DateFromQDate(QDateFromDate(day).addMonths(AMonths)) + (AValue - day);
}
