/*
 * Checks the functions that turn dates into day numbers (a double counted from 1899-12-30, with
 * the time of day as its fraction) and the clock object that adds a learnt correction to the
 * machine clock. The correction comes from a time server, played here by SntpResponder, or from
 * the shared store's clock. Tests of a server's answer set the server and the online check, call
 * Actualize, and read the correction after WaitForTask. TestLog gathers the log lines by which
 * failed requests are recognised.
 */
#include "../SntpResponder.h"
#include "../TestLog.h"
#include "TimeZoneScope.h"
#include "base/net/cuDateTimeObject.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// The day number 45420.75: 45420 for the date and 0.75 for 18:00. As a plain function it can be
// given to SetMachineClock, which makes a clock that stands still.
TDateTime SixPm()
{
    return EncodeDate(2024, 5, 8) + EncodeTime(18, 0);
}

// Made while the program's statics are made, in whatever order.
const TDateTime DtoStaticDate = EncodeDate(2026, 1, 1);

} // namespace

TEST(DateTimeObject, DayNumbersAreRightInStaticInitialisers)
{
    // The constant is made before main, and the order of such initialisers across source files is
    // not fixed. EncodeDate must therefore not need data that another file's initialiser fills.
    EXPECT_EQ(DtoStaticDate, 46023);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(QDateFromDate(46023), QDate(2026, 1, 1));
}

TEST(DateTimeObject, DayNumbersCountAsTheCalendarDoes)
{
    const QDate epoch(1899, 12, 30);
    // 1900 and 2100 have no 29 February, being divisible by 100 but not by 400, while 2000 has
    // one. Days before the epoch come out negative: 1899-12-29 is -1.
    for (int year : {1, 4, 100, 1600, 1899, 1900, 2000, 2024, 2100, 9999})
        for (QDate day(year, 1, 1); day.isValid() && day.year() == year; day = day.addDays(1))
            ASSERT_EQ(EncodeDate(year, day.month(), day.day()), double(epoch.daysTo(day)))
                << day.toString(Qt::ISODate).toStdString();
    // An impossible date gives 0 and raises nothing. 0 is also the number of 1899-12-30, so the
    // result alone does not tell the two apart.
    for (const auto &[year, month, day] :
         {std::tuple{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {0, 1, 1}})
        EXPECT_EQ(EncodeDate(year, month, day), 0) << year << '-' << month << '-' << day;
}

TEST(DateTimeObject, InaccuracyIsAddedToTheMachineClock)
{
    TDateTimeObject clock;
    clock.SetMachineClock(&SixPm);
    clock.SetInaccuracy(0.5);
    // 45420.75 + 0.5 is 45421.25: the correction carries the clock past midnight, so the date is 9
    // May and the remaining 0.25 is 06:00.
    EXPECT_DOUBLE_EQ(clock.LocalDate(), EncodeDate(2024, 5, 9));
    EXPECT_NEAR(clock.LocalTime(), EncodeTime(6, 0), 1e-9);
    EXPECT_NEAR(clock.GMTDateTime(), TDateTimeObject::LocalToGMT(SixPm() + 0.5), 1e-9);
}

TEST(DateTimeObject, GmtConversionsAreInverse)
{
    for (TDateTime value : {0.0, 45420.75, -700.5, 2958465.25}) {
        EXPECT_NEAR(TDateTimeObject::LocalToGMT(TDateTimeObject::GMTToLocal(value)), value, 1e-9);
        // The offset in force now is added whatever date the value holds, so conversion is plain
        // addition and can be undone exactly, for negative values too.
        EXPECT_NEAR(TDateTimeObject::GMTToLocal(value) - value, MachineUTCOffsetSeconds() / 86400.0,
                    1e-9);
    }
}

TEST(DateTimeObject, UncorrectedClockFollowsTheMachine)
{
    TDateTimeObject clock;
    EXPECT_NEAR(clock.LocalDateTime(), MachineLocalDateTime(), 1.0 / 86400);
    EXPECT_NEAR(clock.GMTDateTime(), MachineUTCDateTime(), 1.0 / 86400);
}

TEST(DateTimeObject, ActualizeTakesTheOffsetOfALocalServer)
{
    TestLog log;
    // The server is 18007 s ahead: five hours, which a mistaken zone could also produce, and 7 s,
    // which it could not.
    SntpResponder server(SntpResponder::Mode::Answer, 3600 * 5 + 7);
    TDateTimeObject clock;
    clock.SetServer(server.Server());
    clock.SetOnlineCheck([] { return true; });
    clock.Actualize();
    ASSERT_TRUE(clock.WaitForTask());
    EXPECT_NEAR(clock.Inaccuracy() * 86400, 3600 * 5 + 7, 2.0);
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral(";I;DateTime.Actualize UTC+") +
                              QString::number(MachineUTCOffsetSeconds() / 3600) + "\r\n"));
    EXPECT_EQ(text.count(QStringLiteral(";I;DateTime.Actualize ")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("GetGlobalDateTime")));
}

TEST(DateTimeObject, FailedAnswerLeavesTheClockAsItWas)
{
    struct Case {
        SntpResponder::Mode mode;
        const char *error;
    };
    // A reply that does not match the request is passed over and the wait goes on, so it ends in
    // the same timeout as silence. A stratum of zero ends the request as a refusal.
    const Case cases[] = {
        {SntpResponder::Mode::Silent, "GetGlobalDateTime, EOSError: Read timed out."},
        {SntpResponder::Mode::WrongOriginate, "GetGlobalDateTime, EOSError: Read timed out."},
        {SntpResponder::Mode::StratumZero, "GetGlobalDateTime, EOSError: The time server refused"},
    };
    for (const Case &c : cases) {
        TestLog log;
        SntpResponder server(c.mode, 1000);
        TDateTimeObject clock;
        clock.SetServer(server.Server());
        clock.SetTimeout(300);
        clock.SetOnlineCheck([] { return true; });
        // Not zero, so that a failure which cleared the correction would show.
        clock.SetInaccuracy(0.25);
        clock.Actualize();
        ASSERT_TRUE(clock.WaitForTask());
        EXPECT_EQ(clock.Inaccuracy(), 0.25);
        EXPECT_TRUE(log.Text().contains(QStringLiteral(";E;") + QString::fromUtf8(c.error)))
            << log.Text().toStdString();
        // One Actualize sends one request; a failure is not followed by another try.
        EXPECT_EQ(server.Requests(), 1);
    }
}

TEST(DateTimeObject, OfflineStartsNothing)
{
    TestLog log;
    SntpResponder server(SntpResponder::Mode::Answer, 1000);
    TDateTimeObject clock;
    clock.SetServer(server.Server());
    clock.SetOnlineCheck([] { return false; });
    clock.SetInaccuracy(0.125);
    clock.Actualize();
    EXPECT_FALSE(clock.TaskRunning());
    EXPECT_EQ(clock.Inaccuracy(), 0.125);
    EXPECT_EQ(server.Requests(), 0);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("DateTime")));
}

TEST(DateTimeObject, FreeingTheClockCancelsItsTask)
{
    TestLog log;
    SntpResponder server(SntpResponder::Mode::Silent);
    {
        // The block destroys the clock while the log and the server still exist, since freeing it
        // writes the cancel line checked below.
        TDateTimeObject clock;
        clock.SetServer(server.Server());
        // Long enough that the task does not end by itself before the clock is freed.
        clock.SetTimeout(600000);
        clock.SetOnlineCheck([] { return true; });
        clock.Actualize();
        clock.Actualize(); // an earlier task still running is cut off too
        EXPECT_TRUE(clock.TaskRunning());
    }
    EXPECT_EQ(log.Text().count(QStringLiteral(";I;DateTime.Cancel\r\n")), 1);
}

TEST(DateTimeObject, SynchronousRequestReportsFailureAsZero)
{
    TestLog log;
    SntpResponder server(SntpResponder::Mode::Silent);
    TDateTimeObject clock;
    clock.SetServer(server.Server());
    clock.SetTimeout(200);
    // This call waits for the answer itself and gives 0 on failure; the reason goes to the log.
    EXPECT_EQ(clock.GetGlobalDateTime(), 0);
    EXPECT_TRUE(log.Text().contains(QStringLiteral(";E;GetGlobalDateTime, EOSError: ")));
}

TEST(DateTime, DayNumbersRoundTrip)
{
    struct Case {
        QDateTime value;
        double day;
    };
    // Before the epoch the whole part counts days back, but the fraction still runs forward from
    // midnight: 1899-12-29 06:00 is -1.25, not -0.75. Both conversions must keep to this.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2024, 5, 8), QTime(18, 0)), 45420.75},
        {QDateTime(QDate(1800, 1, 1), QTime(0, 0)), -36522},
        {QDateTime(QDate(2999, 12, 31), QTime(0, 0)), 401768},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(c.value), c.day);
        EXPECT_EQ(QDateTimeFromDateTime(c.day), c.value);
    }
    // 23:59:59.9996 rounds into the next day rather than to an invalid time.
    EXPECT_EQ(QDateTimeFromDateTime(45420 + 0.9999999999),
              QDateTime(QDate(2024, 5, 9), QTime(0, 0)));
}

// While the time server cannot be reached (offline, or it failed), the clock
// takes the shared store's time; once it answered, the store's clock is not
// taken. Differences within two seconds move nothing.
TEST(DateTimeObject, TheStoresClockServesOnlyWhileTheTimeServerCannotBeReached)
{
    struct Case {
        const char *Name;
        bool Online;
        SntpResponder::Mode Mode;
        double OffsetSeconds;
        bool Moves;
    };
    // A positive offset moves the clock forward, a negative one back. In the last row 420 s is far
    // beyond the two seconds and is left out only because the server answered.
    const Case cases[] = {
        {"offline", false, SntpResponder::Mode::Answer, 420, true},
        {"offline, behind", false, SntpResponder::Mode::Answer, -180, true},
        {"offline, within two seconds", false, SntpResponder::Mode::Answer, 1.5, false},
        {"server silent", true, SntpResponder::Mode::Silent, 420, true},
        {"server answered", true, SntpResponder::Mode::Answer, 420, false},
    };
    for (const Case &c : cases) {
        TestLog log;
        SntpResponder server(c.Mode, 1000);
        TDateTimeObject clock;
        clock.SetServer(server.Server());
        clock.SetTimeout(300);
        clock.SetOnlineCheck([&] { return c.Online; });
        clock.Actualize();
        // True also when no task was started, as in the offline rows.
        ASSERT_TRUE(clock.WaitForTask());
        EXPECT_EQ(clock.NetworkTimeKnown(), c.Mode == SntpResponder::Mode::Answer && c.Online)
            << c.Name;
        // Read after the task: in the last row the server's 1000 s are already part of the
        // correction.
        const double before = clock.Inaccuracy();
        // Takes days and returns the change made in days, 0 when nothing moved.
        const double moved = clock.CorrectByStore(c.OffsetSeconds / 86400.0);
        EXPECT_NEAR((clock.Inaccuracy() - before) * 86400, c.Moves ? c.OffsetSeconds : 0, 1e-6)
            << c.Name;
        EXPECT_NEAR(moved * 86400, c.Moves ? c.OffsetSeconds : 0, 1e-6) << c.Name;
        EXPECT_EQ(log.Text().contains(QStringLiteral(";I;DateTime.CorrectedByStore ") +
                                      QString::number(c.OffsetSeconds, 'f', 1)),
                  c.Moves)
            << c.Name << log.Text().toStdString();
    }
}

namespace {

// The computer's clock, set forward by a test.
double gDtoSetSeconds = 0;

// Real time plus the shift: the clock runs on, and changing gDtoSetSeconds looks like somebody
// setting it.
TDateTime DtoSetMachineClock()
{
    return MachineLocalDateTime() + gDtoSetSeconds / 86400.0;
}

} // namespace

// The clock counts as checked once the store's clock was measured (or the
// time server answered) in this run, and no longer once the computer's clock
// was set: the correction learnt before does not hold then, and the store's
// next measurement serves even where the time server had answered.
TEST(DateTimeObject, TheClockIsCheckedUntilTheComputersClockIsSet)
{
    // The shift is global and outlives the test, so it is cleared here and again at the end.
    gDtoSetSeconds = 0;
    TDateTimeObject clock;
    clock.SetMachineClock(&DtoSetMachineClock);
    int told = 0;
    clock.SetOnChecked([&] { ++told; });
    EXPECT_FALSE(clock.ClockChecked());
    // Half a second is within the two seconds, so nothing moves, yet the clock has been measured
    // and counts as checked.
    EXPECT_EQ(clock.CorrectByStore(0.5 / 86400), 0);
    EXPECT_TRUE(clock.ClockChecked());
    EXPECT_EQ(told, 1);
    // Set a minute forward: the correction of 0 no longer holds.
    gDtoSetSeconds = 60;
    EXPECT_FALSE(clock.ClockChecked());
    EXPECT_NEAR(clock.CorrectByStore(-60 / 86400.0) * 86400, -60, 1e-6);
    EXPECT_TRUE(clock.ClockChecked());
    EXPECT_EQ(told, 2);
    // A second more is no setting of the clock.
    gDtoSetSeconds = 61;
    EXPECT_TRUE(clock.ClockChecked());
    gDtoSetSeconds = 0;
}

// A zone set and announced by tzset() is used by the next conversion, however
// soon; leaving it gives the offset before back.
TEST(DateTimeObject, AZoneSetAndAnnouncedIsUsedAtOnce)
{
    const int before = MachineUTCOffsetSeconds();
    const TDateTime gmt = SixPm();
    for (int round = 0; round < 2; ++round) {
        // POSIX zone strings count westward: UTC-3 lies three hours east of Greenwich, UTC+5 five
        // hours west.
        TimeZoneScope east("UTC-3");
        EXPECT_EQ(MachineUTCOffsetSeconds(), 3 * 3600);
        EXPECT_NEAR(TDateTimeObject::GMTToLocal(gmt), gmt + 3 / 24.0, 1e-9);
        {
            TimeZoneScope west("UTC+5");
            EXPECT_EQ(MachineUTCOffsetSeconds(), -5 * 3600);
            EXPECT_NEAR(TDateTimeObject::LocalToGMT(gmt), gmt + 5 / 24.0, 1e-9);
        }
        EXPECT_EQ(MachineUTCOffsetSeconds(), 3 * 3600);
    }
    EXPECT_EQ(MachineUTCOffsetSeconds(), before);
}
