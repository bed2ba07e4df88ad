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
    cache.Seconds = QDateTime::fromMSecsSinceEpoch(AUTCMSecs).offsetFromUtc();
    cache.ValidFrom = AUTCMSecs;
    cache.ValidUntil = (AUTCMSecs / 60000 + 1) * 60000;
    cache.TZ = zone;
    cache.Marks = CurrentZoneMarks();
    cache.Known = true;
    return cache.Seconds;
}

// The offset at a UTC moment, kept per quarter of an hour in a small table
// of this thread's, dropped when the zone changes.
constexpr qint64 UTCOffsetSlotMs = 15 * 60 * 1000;

int UTCOffsetSecondsAtMSecs(qint64 AUTCMSecs)
{
    struct TSlot {
        qint64 Key = std::numeric_limits<qint64>::min();
        int Seconds = 0;
    };
    struct TSlots {
        std::array<TSlot, 256> Slots;
        quint64 Generation = 0;
        TZoneMarks Marks;
        bool Known = false;
    };
    thread_local TSlots cache;
    const quint64 generation = gZoneGeneration.load(std::memory_order_relaxed);
    const TZoneMarks marks = CurrentZoneMarks();
    if (!cache.Known || cache.Generation != generation || !(cache.Marks == marks)) {
        cache.Slots.fill(TSlot());
        cache.Generation = generation;
        cache.Marks = marks;
        cache.Known = true;
    }
    qint64 key = AUTCMSecs / UTCOffsetSlotMs;
    if (AUTCMSecs % UTCOffsetSlotMs < 0)
        --key;
    TSlot &slot = cache.Slots[size_t(key) & (cache.Slots.size() - 1)];
    if (slot.Key != key) {
        slot.Key = key;
        slot.Seconds = QDateTime::fromMSecsSinceEpoch(key * UTCOffsetSlotMs).offsetFromUtc();
    }
    return slot.Seconds;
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
