#include "base/values/cuDateTime.h"

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>

namespace {

// Constant-initialised (Julian day of 1899-12-30), so that day numbers are
// right also in other units' static initialisers.
constexpr QDate kEpoch = QDate::fromJulianDay(2415019);
// The day number of 1970-01-01.
constexpr qint64 UnixEpochDay = 25569;

} // namespace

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

bool IsValidDay(int AYear, int AMonth, int ADay)
{
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1)
        return false;
    const bool leap = AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
    static constexpr int DaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return ADay <= DaysIn[AMonth - 1] + (AMonth == 2 && leap ? 1 : 0);
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay)
{
    // Counted here for the years 1 to 9999 (transaction files read dates by
    // the hundred thousand), as QDate counts them in its calendar.
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > 31)
        return DateFromQDate(QDate(AYear, AMonth, ADay));
    if (!IsValidDay(AYear, AMonth, ADay))
        return 0; // no such day
    // Days from 0000-03-01, the year starting in March so that the leap day
    // comes last.
    const int year = AYear - (AMonth <= 2 ? 1 : 0);
    const int dayOfYear = (153 * (AMonth > 2 ? AMonth - 3 : AMonth + 9) + 2) / 5 + ADay - 1;
    const qint64 days =
        qint64(year) * 365 + year / 4 - year / 100 + year / 400 + dayOfYear;
    // 1899-12-30 is day 693899 of that count.
    return double(days - 693899);
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMSec)
{
    return (((AHour * 60.0 + AMinute) * 60.0 + ASecond) * 1000.0 + AMSec) / MSecsPerDay;
}

namespace {

// The machine's offset from UTC, asked of the system (which reads the time
// zone again on every ask) only when the cached one may no longer hold: at
// the next whole minute, when zone transitions happen, or when the zone
// changed. Records posted by the thousand then cost no zone read each, nor
// does a grid sorting them by their local dates and times. A new zone is
// seen at once when tzset() announced it (the C library's names and offset
// of the zone change), and within UTCZoneRereadMs when only the TZ
// variable changed.
constexpr qint64 UTCZoneRereadMs = 100;

// What tzset() leaves for the zone it read.
struct TZoneMarks {
    const char *StandardName = nullptr;
    const char *DaylightName = nullptr;
    long Offset = 0;
    int Daylight = 0;
    bool operator==(const TZoneMarks &) const = default;
};

TZoneMarks CurrentZoneMarks()
{
    return {tzname[0], tzname[1], timezone, daylight};
}

// The offset at a UTC moment as the system tells it, asked anew.
int SystemUTCOffsetSecondsAt(qint64 AUTCMSecs)
{
    return QDateTime::fromMSecsSinceEpoch(AUTCMSecs).offsetFromUtc();
}

struct TCachedUTCOffset {
    std::mutex Lock;
    qint64 ValidFrom = 0;
    qint64 ValidUntil = 0; // milliseconds since the Unix epoch, UTC
    int Seconds = 0;
    QByteArray TZ;
    qint64 TZReadAt = 0; // when TZ was last compared
    TZoneMarks Marks;
    bool Known = false;
};

// Raised whenever the cache of the present offset finds the zone changed,
// so that the offsets kept per moment are asked again.
std::atomic<quint64> gZoneGeneration{0};

int CachedUTCOffsetSeconds(qint64 AUTCMSecs)
{
    static TCachedUTCOffset cache;
    std::lock_guard<std::mutex> guard(cache.Lock);
    const bool holds =
        cache.Known && AUTCMSecs >= cache.ValidFrom && AUTCMSecs < cache.ValidUntil &&
        CurrentZoneMarks() == cache.Marks;
    if (holds && AUTCMSecs >= cache.TZReadAt && AUTCMSecs - cache.TZReadAt < UTCZoneRereadMs)
        return cache.Seconds;
    const char *tz = std::getenv("TZ");
    const QByteArray zone = tz ? QByteArray(tz) : QByteArray();
    cache.TZReadAt = AUTCMSecs;
    if (holds && zone == cache.TZ && (tz != nullptr) == !cache.TZ.isNull())
        return cache.Seconds;
    if (cache.Known && (zone != cache.TZ || !(CurrentZoneMarks() == cache.Marks)))
        gZoneGeneration.fetch_add(1, std::memory_order_relaxed);
    cache.Seconds = SystemUTCOffsetSecondsAt(AUTCMSecs);
    cache.ValidFrom = AUTCMSecs;
    cache.ValidUntil = (AUTCMSecs / 60000 + 1) * 60000;
    cache.TZ = zone;
    cache.Marks = CurrentZoneMarks();
    cache.Known = true;
    return cache.Seconds;
}

constexpr qint64 UTCOffsetDayMs = 86400000;
// Beyond some hundred thousand years from 1970 no day is kept.
constexpr qint64 UTCOffsetFarMs = qint64(1) << 62 >> 10;

// The offsets of one UTC day, learnt from the system at its first and last
// millisecond: where they differ, the moment of the change is searched for
// to the millisecond, so a zone that changes at an odd second is right on
// both sides of it. A zone changes its offset at most once a day.
struct TUTCOffsetDay {
    qint64 Day = std::numeric_limits<qint64>::min();
    qint64 Change = 0; // the first millisecond of the offset After
    int Before = 0;
    int After = 0;
};

TUTCOffsetDay LearnUTCOffsetDay(qint64 ADay)
{
    TUTCOffsetDay day;
    day.Day = ADay;
    const qint64 first = ADay * UTCOffsetDayMs, last = first + UTCOffsetDayMs - 1;
    day.Before = SystemUTCOffsetSecondsAt(first);
    day.After = SystemUTCOffsetSecondsAt(last);
    day.Change = last + 1;
    if (day.After == day.Before)
        return day;
    // The offset at `low` is Before, at `high` After.
    qint64 low = first, high = last;
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        (SystemUTCOffsetSecondsAt(middle) == day.Before ? low : high) = middle;
    }
    day.Change = high;
    return day;
}

// The span of one offset in the day of a moment, from the days kept (the
// day learnt when not kept).
void LearnUTCOffsetSpan(std::array<TUTCOffsetDay, 256> &ADays, qint64 AUTCMSecs, qint64 &AFrom,
                        qint64 &AUntil, int &ASeconds)
{
    qint64 key = AUTCMSecs / UTCOffsetDayMs;
    if (AUTCMSecs % UTCOffsetDayMs < 0)
        --key;
    TUTCOffsetDay &day = ADays[size_t(key) & (ADays.size() - 1)];
    if (day.Day != key)
        day = LearnUTCOffsetDay(key);
    const qint64 first = key * UTCOffsetDayMs;
    if (AUTCMSecs < day.Change) {
        AFrom = first;
        AUntil = day.Change;
        ASeconds = day.Before;
    } else {
        AFrom = day.Change;
        AUntil = first + UTCOffsetDayMs;
        ASeconds = day.After;
    }
}

// The offset at a UTC moment, from a table of this thread's of the days
// asked lately, dropped when the zone changes; the span of the last answer
// is tried first, so moments in order cost a comparison or two each.
// The span [AFrom, AUntil) that answer holds in is also told (empty far
// from any calendar's days).
int UTCOffsetSpanAtMSecs(qint64 AUTCMSecs, qint64 &AFrom, qint64 &AUntil)
{
    struct TDays {
        std::array<TUTCOffsetDay, 256> Days;
        qint64 SpanFrom = 0;
        qint64 SpanUntil = 0; // the last answer's offset holds in [SpanFrom, SpanUntil)
        int SpanSeconds = 0;
        quint64 Generation = 0;
        TZoneMarks Marks;
        bool Known = false;
    };
    thread_local TDays cache;
    const quint64 generation = gZoneGeneration.load(std::memory_order_relaxed);
    const TZoneMarks marks = CurrentZoneMarks();
    if (!cache.Known || cache.Generation != generation || !(cache.Marks == marks)) {
        cache.Days.fill(TUTCOffsetDay());
        cache.SpanFrom = cache.SpanUntil = 0;
        cache.Generation = generation;
        cache.Marks = marks;
        cache.Known = true;
    }
    if (AUTCMSecs < cache.SpanFrom || AUTCMSecs >= cache.SpanUntil) {
        if (AUTCMSecs <= -UTCOffsetFarMs || AUTCMSecs >= UTCOffsetFarMs) {
            AFrom = AUntil = AUTCMSecs; // no calendar's moment
            return SystemUTCOffsetSecondsAt(AUTCMSecs);
        }
        LearnUTCOffsetSpan(cache.Days, AUTCMSecs, cache.SpanFrom, cache.SpanUntil,
                           cache.SpanSeconds);
    }
    AFrom = cache.SpanFrom;
    AUntil = cache.SpanUntil;
    return cache.SpanSeconds;
}

int UTCOffsetSecondsAtMSecs(qint64 AUTCMSecs)
{
    qint64 from = 0, until = 0;
    return UTCOffsetSpanAtMSecs(AUTCMSecs, from, until);
}

qint64 DateTimeToUnixMSecs(TDateTime AValue)
{
    return std::llround((AValue - double(UnixEpochDay)) * MSecsPerDay);
}

} // namespace

int MachineUTCOffsetSecondsAt(TDateTime AUTC)
{
    return UTCOffsetSecondsAtMSecs(DateTimeToUnixMSecs(AUTC));
}

int TUTCOffsetsAt::Learn(TDateTime AUTC)
{
    qint64 from = 0, until = 0;
    FSeconds = UTCOffsetSpanAtMSecs(DateTimeToUnixMSecs(AUTC), from, until);
    // Kept a little inside the span (a millisecond is 1.2e-8 of a day, a
    // day number's rounding some 1e-11): every moment strictly inside
    // rounds to a millisecond of the span, as the single ask rounds it.
    constexpr double margin = 1e-8;
    FFrom = double(from) / MSecsPerDay + double(UnixEpochDay) + margin;
    FUntil = double(until) / MSecsPerDay + double(UnixEpochDay) - margin;
    return FSeconds;
}

int MachineUTCOffsetSecondsAtLocal(TDateTime ALocal)
{
    // The offset of the UTC moment the local time would be with the offset
    // of a moment near it; where the two differ (around a change), asked
    // once more with the second.
    const qint64 local = DateTimeToUnixMSecs(ALocal);
    const int first = UTCOffsetSecondsAtMSecs(local);
    const int second = UTCOffsetSecondsAtMSecs(local - qint64(first) * 1000);
    if (second == first)
        return first;
    return UTCOffsetSecondsAtMSecs(local - qint64(second) * 1000);
}

TDateTime MachineLocalDateTime()
{
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    const qint64 ms = utc + qint64(CachedUTCOffsetSeconds(utc)) * 1000;
    // As DateTimeFromQDateTime gives it: the day number, then the time.
    const qint64 msPerDay = qint64(MSecsPerDay);
    qint64 days = ms / msPerDay, msOfDay = ms % msPerDay;
    if (msOfDay < 0) {
        --days;
        msOfDay += msPerDay;
    }
    const double date = double(days + UnixEpochDay);
    const double time = double(msOfDay) / MSecsPerDay;
    return date < 0 ? date - time : date + time;
}

TDateTime MachineUTCDateTime()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTimeUtc());
}

int MachineUTCOffsetSeconds()
{
    return CachedUTCOffsetSeconds(QDateTime::currentMSecsSinceEpoch());
}

TDateTime IncMonths(TDateTime AValue, int AMonths)
{
    const TDateTime day = DateOf(AValue);
    return DateFromQDate(QDateFromDate(day).addMonths(AMonths)) + (AValue - day);
}
