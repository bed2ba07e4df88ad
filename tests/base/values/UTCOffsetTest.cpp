// The machine's offset from UTC at a moment: right on both sides of a
// zone's changes, also where a zone changes at an odd second or by an odd
// amount, whatever the order of the moments asked.
#include "TimeZoneScope.h"

#include "base/values/cuDateTime.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr qint64 MsPerSecond = 1000, MsPerMinute = 60 * MsPerSecond, MsPerHour = 60 * MsPerMinute,
                 MsPerDay = 24 * MsPerHour;

TDateTime DateTimeOfUnixMSecs(qint64 AMSecs)
{
    return double(AMSecs) / MSecsPerDay + 25569.0;
}

qint64 UnixMSecsOfUTC(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond)
{
    return QDateTime(QDate(AYear, AMonth, ADay), QTime(AHour, AMinute, ASecond), Qt::UTC)
        .toMSecsSinceEpoch();
}

struct TZoneChange {
    const char *Zone;
    qint64 Change; // the first UTC millisecond of the offset After
    int Before;
    int After;
};

std::vector<TZoneChange> ZoneChanges()
{
    return {
        // Summer time on and off at a whole hour of UTC.
        {"Europe/London", UnixMSecsOfUTC(2024, 3, 31, 1, 0, 0), 0, 3600},
        {"Europe/London", UnixMSecsOfUTC(2024, 10, 27, 1, 0, 0), 3600, 0},
        // Offsets of half an hour, changing at half past.
        {"America/St_Johns", UnixMSecsOfUTC(2024, 3, 10, 5, 30, 0), -12600, -9000},
        {"America/St_Johns", UnixMSecsOfUTC(2024, 11, 3, 4, 30, 0), -9000, -12600},
        // A change of half an hour, and one of a quarter.
        {"Australia/Lord_Howe", UnixMSecsOfUTC(2024, 4, 6, 15, 0, 0), 39600, 37800},
        {"Asia/Kathmandu", UnixMSecsOfUTC(1985, 12, 31, 18, 30, 0), 19800, 20700},
        // Offsets of odd seconds, changing at an odd second.
        {"Europe/Amsterdam", UnixMSecsOfUTC(1937, 5, 22, 1, 40, 28), 1172, 4772},
        {"Europe/Amsterdam", UnixMSecsOfUTC(1937, 6, 30, 22, 40, 28), 4772, 4800},
    };
}

int OffsetAt(qint64 AMSecs)
{
    return MachineUTCOffsetSecondsAt(DateTimeOfUnixMSecs(AMSecs));
}

} // namespace

TEST(UTCOffset, IsRightOnBothSidesOfEachChange)
{
    const qint64 steps[] = {-2 * MsPerHour, -15 * MsPerMinute, -MsPerMinute, -MsPerSecond, -1,
                            0, 1, MsPerSecond, MsPerMinute, 15 * MsPerMinute, 2 * MsPerHour};
    for (const TZoneChange &change : ZoneChanges()) {
        TimeZoneScope zone(change.Zone);
        SCOPED_TRACE(::testing::Message() << change.Zone << " at " << change.Change);
        // Asked forwards, backwards, and then each moment after one far off.
        for (const qint64 step : steps)
            EXPECT_EQ(OffsetAt(change.Change + step), step < 0 ? change.Before : change.After)
                << step;
        for (auto step = std::rbegin(steps); step != std::rend(steps); ++step)
            EXPECT_EQ(OffsetAt(change.Change + *step), *step < 0 ? change.Before : change.After)
                << *step;
        for (const qint64 step : steps) {
            OffsetAt(change.Change + 400 * MsPerDay);
            EXPECT_EQ(OffsetAt(change.Change + step), step < 0 ? change.Before : change.After)
                << step;
        }
        // A local time three hours from the change, on either side.
        EXPECT_EQ(MachineUTCOffsetSecondsAtLocal(DateTimeOfUnixMSecs(
                      change.Change - 3 * MsPerHour + change.Before * MsPerSecond)),
                  change.Before);
        EXPECT_EQ(MachineUTCOffsetSecondsAtLocal(DateTimeOfUnixMSecs(
                      change.Change + 3 * MsPerHour + change.After * MsPerSecond)),
                  change.After);
    }
}

// Every few minutes (at no round step) for the two days around each change,
// the offset the system itself tells for that moment.
TEST(UTCOffset, AgreesWithTheSystemAroundEachChange)
{
    for (const TZoneChange &change : ZoneChanges()) {
        TimeZoneScope zone(change.Zone);
        SCOPED_TRACE(change.Zone);
        const qint64 step = 7 * MsPerMinute + 13 * MsPerSecond + 17;
        TUTCOffsetsAt inTurn;
        for (qint64 ms = change.Change - MsPerDay; ms < change.Change + MsPerDay; ms += step) {
            const int system = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
            ASSERT_EQ(OffsetAt(ms), system) << ms;
            ASSERT_EQ(inTurn.SecondsAt(DateTimeOfUnixMSecs(ms)), system) << ms;
        }
        // Asked in turn millisecond by millisecond over the change, and back.
        TUTCOffsetsAt fine;
        for (qint64 ms = change.Change - 3; ms <= change.Change + 2; ++ms)
            ASSERT_EQ(fine.SecondsAt(DateTimeOfUnixMSecs(ms)),
                      ms < change.Change ? change.Before : change.After)
                << ms;
        for (qint64 ms = change.Change + 2; ms >= change.Change - 3; --ms)
            ASSERT_EQ(fine.SecondsAt(DateTimeOfUnixMSecs(ms)),
                      ms < change.Change ? change.Before : change.After)
                << ms;
    }
}
