/*
 * Checks date periods, relative period kinds, date texts and duration texts against fixed expected
 * values. Tests that depend on today hold a ClockAtMay8 object, which switches the clock of the
 * shared TDateTimeObject instance to a fixed noon and sets the machine clock when it goes out of
 * scope. The cases sit mostly in local tables walked by a loop, and a date of 0 in them stands for
 * an open bound or for no date.
 */
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuPeriods.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

// A whole number is a day and the fraction is the time within it, so D(2024, 5, 1) + 0.5 is noon
// of 1 May.
TDateTime D(int AYear, int AMonth, int ADay)
{
    return EncodeDate(AYear, AMonth, ADay);
}

// Noon rather than midnight, so the tests also see that the time of day is dropped: kind 30 must
// start at D(2024, 5, 8), not half a day later.
TDateTime May8Noon()
{
    return EncodeDate(2024, 5, 8) + 0.5;
}

// The corrected clock of the run shows 8 May 2024 (a Wednesday) at noon.
struct ClockAtMay8 {
    // The instance is shared by the whole process, so from here on other code that asks it for the
    // time gets the fixed noon too.
    ClockAtMay8() { TDateTimeObject::Instance().SetMachineClock(&May8Noon); }
    // Also runs when a test is left early by a return or an exception; otherwise later tests in
    // the same process would still live on 8 May 2024. It sets the machine clock, not whatever
    // clock was set before, so two nested objects would end the fixed time with the inner one.
    ~ClockAtMay8() { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }
};

} // namespace

TEST(Periods, ContainsAndCounts)
{
    // A bound of 0 is open, so a period with two zeros holds even a date in 1900.
    EXPECT_TRUE(MakeDatePeriod(0, 0).Contains(D(1900, 1, 1)));
    EXPECT_FALSE(MakeDatePeriod(D(2024, 5, 10), 0).Contains(D(2024, 5, 9)));
    // Both bounds belong to the period: 10 May is inside whether it is the start or the finish.
    EXPECT_TRUE(MakeDatePeriod(D(2024, 5, 10), 0).Contains(D(2024, 5, 10)));
    EXPECT_TRUE(MakeDatePeriod(0, D(2024, 5, 10)).Contains(D(2024, 5, 10)));
    EXPECT_FALSE(MakeDatePeriod(0, D(2024, 5, 10)).Contains(D(2024, 5, 11)));
    // The count is the distance between the bounds, not the number of days touched: 1 to 3 May
    // gives 2. Swapped bounds give the same positive number.
    EXPECT_EQ(MakeDatePeriod(D(2024, 5, 1), D(2024, 5, 3)).DayCount(), 2);
    EXPECT_EQ(MakeDatePeriod(D(2024, 5, 3), D(2024, 5, 1)).DayCount(), 2);
    // With an open bound the count is the largest 32-bit signed integer, not a distance from day
    // 0.
    EXPECT_EQ(MakeDatePeriod(0, D(2024, 5, 3)).DayCount(), 2147483647);
    const TDateTime t = D(2024, 5, 1);
    EXPECT_EQ(MakeDateTimePeriod(t + 0.5, t).MinuteCount(), 720);
    // Whole minutes only: 1:00:59 gives 60 and the 59 seconds are dropped.
    EXPECT_EQ(MakeDateTimePeriod(t, t + EncodeTime(1, 0, 59)).MinuteCount(), 60);
    EXPECT_EQ(MakeDateTimePeriod(t, 0).MinuteCount(), 2147483647);
    // Date periods cut off the time instead of rounding it: 2.7 becomes 2, where rounding would
    // give 3. Date-time periods keep it, so 0.3 of a day makes the next pair differ.
    EXPECT_TRUE(MakeDatePeriod(t + 0.3, t + 2.7).Equal(MakeDatePeriod(t, t + 2)));
    EXPECT_FALSE(MakeDateTimePeriod(t + 0.3, t).Equal(MakeDateTimePeriod(t, t)));

    double hours = -1;
    EXPECT_TRUE(TryGetPeriodHours(MakeDateTimePeriod(t, t + EncodeTime(1, 30)), hours));
    EXPECT_DOUBLE_EQ(hours, 1.5);
    // Less than one whole minute counts as no hours: the call fails and also writes 0 over the 1.5
    // left by the call before.
    EXPECT_FALSE(TryGetPeriodHours(MakeDateTimePeriod(t, t + EncodeTime(0, 0, 59)), hours));
    EXPECT_EQ(hours, 0);
    // Reversed bounds are refused here, although MinuteCount takes them as a positive length.
    EXPECT_FALSE(TryGetPeriodHours(MakeDateTimePeriod(t + 1, t), hours));
    EXPECT_EQ(MakeDateTimePeriod(t + 0.7, t + 1.2).ToDatePeriod().Finish, t + 1);
}

TEST(Periods, IntersectionsAndUnions)
{
    // Takes days of May 2024. The 0 has to bypass D, because it means an open bound and not a day
    // of the month.
    const auto P = [](int a, int b) {
        return MakeDatePeriod(a ? D(2024, 5, a) : 0, b ? D(2024, 5, b) : 0);
    };
    struct Case {
        TDatePeriod a, b;
        // The results expected from IntersectedNew and IntersectedOld, in that order.
        bool newer, older;
    };
    // The two forms differ on a shared edge day: 1 to 3 May and 3 to 5 May meet on the 3rd, which
    // only the new form counts. With 1 to 4 and 3 to 5 both say yes. An open side reaches as far
    // as needed, yet "from the 4th" and "up to the 3rd" still have nothing in common.
    const Case cases[] = {
        {P(1, 3), P(3, 5), true, false},  {P(1, 3), P(4, 5), false, false},
        {P(1, 4), P(3, 5), true, true},   {P(0, 3), P(2, 0), true, true},
        {P(4, 0), P(0, 3), false, false}, {P(0, 0), P(1, 2), true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a.IntersectedNew(c.b), c.newer);
        // The new form must not depend on which period is asked.
        EXPECT_EQ(c.b.IntersectedNew(c.a), c.newer);
        EXPECT_EQ(c.a.IntersectedOld(c.b), c.older);
    }
    // Equal bounds count as empty, but a period open at its start does not.
    EXPECT_TRUE(P(3, 3).IsEmpty());
    EXPECT_FALSE(P(3, 4).IsEmpty());
    EXPECT_FALSE(P(0, 4).IsEmpty());
    // The union takes the wider bound on each side: the open start wins over 1 May, and 3 May over
    // 2 May. A plain maximum of the two starts or minimum of the finishes would narrow it.
    const TDatePeriod u = P(1, 3).Union(P(0, 2));
    EXPECT_EQ(u.Start, 0);
    EXPECT_EQ(u.Finish, D(2024, 5, 3));
    // The intersection takes the tighter bound, and an open one gives way to a real date. Taking
    // the smaller finish as a plain number would pick the 0 and leave the end open.
    const TDatePeriod i = P(0, 3).Intersection(P(2, 0));
    EXPECT_EQ(i.Start, D(2024, 5, 2));
    EXPECT_EQ(i.Finish, D(2024, 5, 3));
    EXPECT_TRUE(P(0, 0).Intersection(P(0, 0)).IsFullInifinity());
    // One open bound is enough for this answer.
    EXPECT_TRUE(P(0, 3).IsInifinity());
    EXPECT_FALSE(P(1, 3).IsInifinity());
}

TEST(Periods, RelativeKindsFromTheCorrectedToday)
{
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement and set
    // the machine clock before the first check.
    ClockAtMay8 clock;
    struct Case {
        int kind;
        TDateTime start, finish;
    };
    // All worked out from Wednesday 8 May 2024. Kinds 18 and 80 span 30 days with today counted
    // in: 9 to 30 April is 22 days and 1 to 8 May is 8 more. Kinds 24, 40 and 74 are the weeks
    // before, of and after today, Monday to Sunday. Kinds 29 and 31 are open on one side, and 99,
    // which has no caption, gives today.
    const Case cases[] = {
        {1, 0, 0},
        {10, D(2023, 1, 1), D(2023, 12, 31)},
        {15, D(2024, 4, 1), D(2024, 4, 30)},
        {18, D(2024, 4, 9), D(2024, 5, 8)},
        {24, D(2024, 4, 29), D(2024, 5, 5)},
        {27, D(2024, 5, 7), D(2024, 5, 7)},
        {29, 0, D(2024, 5, 8)},
        {30, D(2024, 5, 8), D(2024, 5, 8)},
        {31, D(2024, 5, 8), 0},
        {40, D(2024, 5, 6), D(2024, 5, 12)},
        {50, D(2024, 5, 1), D(2024, 5, 31)},
        {72, D(2024, 5, 8), D(2024, 5, 10)},
        {74, D(2024, 5, 13), D(2024, 5, 19)},
        {80, D(2024, 5, 8), D(2024, 6, 6)},
        {83, D(2024, 6, 1), D(2024, 6, 30)},
        {88, D(2025, 1, 1), D(2025, 12, 31)},
        {99, D(2024, 5, 8), D(2024, 5, 8)},
    };
    for (const Case &c : cases) {
        const TDatePeriod p = GetPeriodByKind(TPeriodKind(c.kind), false, {});
        // The kind is added to the message because the values alone would not tell which row
        // failed.
        EXPECT_EQ(p.Start, c.start) << c.kind;
        EXPECT_EQ(p.Finish, c.finish) << c.kind;
    }
    const TDatePeriod custom = MakeDatePeriod(D(2020, 1, 1), D(2020, 2, 1));
    // The flag decides how much of the custom period is used: with true it keeps its finish, with
    // false it shrinks to its first day, so the finish becomes 1 January.
    EXPECT_EQ(GetPeriodByKind(0, true, custom).Finish, D(2020, 2, 1));
    EXPECT_EQ(GetPeriodByKind(0, false, custom).Finish, D(2020, 1, 1));
    // A Sunday and a Monday: the week still runs Monday to Sunday.
    EXPECT_EQ(GetPeriodByKind(40, false, {}, D(2024, 5, 12)).Start, D(2024, 5, 6));
    // The date passed in takes the place of today. From Monday 6 May the week before ends just one
    // day earlier.
    EXPECT_EQ(GetPeriodByKind(24, false, {}, D(2024, 5, 6)).Finish, D(2024, 5, 5));
    // Last month of January is December of the year before.
    EXPECT_EQ(GetPeriodByKind(15, false, {}, D(2024, 1, 15)).Start, D(2023, 12, 1));

    EXPECT_EQ(GetPeriodKindCaption(25), "Сегодня, вчера и позавчера");
    EXPECT_EQ(GetPeriodKindCaption(99), "");
    // Has to change together with the list whenever a kind is added or removed.
    EXPECT_EQ(PeriodKinds().size(), 26);
}

TEST(Periods, DateTexts)
{
    ClockAtMay8 clock;
    EXPECT_EQ(DateToText(D(2024, 5, 8)), "08.05.2024");
    // As Qt writes "dd.MM.yyyy": every day of years at the ends of four
    // digits and of the years around today, days before the first year and
    // after the last, and day numbers no date has.
    QStringList differ;
    for (int year : {1, 2, 99, 100, 999, 1000, 1899, 1900, 2024, 2100, 9998, 9999, 10000, -1, -100}) {
        // Adding 1 moves to the next day, and the comparison includes 31 December.
        for (TDateTime day = EncodeDate(year, 1, 1); day <= EncodeDate(year, 12, 31); ++day) {
            const QString text = DateToText(day);
            const QString qt = QDateFromDate(day).toString(QStringLiteral("dd.MM.yyyy"));
            // Differences are collected instead of checked one by one: a single fault could
            // otherwise print thousands of failures. The check after the loops shows the first
            // five.
            if (text != qt)
                differ << text + QStringLiteral(" / ") + qt;
        }
    }
    for (TDateTime day : {-1e12, 1e12})
        if (DateToText(day) != QDateFromDate(day).toString(QStringLiteral("dd.MM.yyyy")))
            differ << DateToText(day);
    EXPECT_TRUE(differ.isEmpty()) << differ.mid(0, 5).join(u',').toStdString();
    struct Case {
        TDateTime date;
        const char *text;
    };
    // Words reach two days each way. 11 May is three days ahead and gets day and month, and 31
    // December 2023 also gets its year because it is not the current one.
    const Case cases[] = {
        {D(2024, 5, 8), "Сегодня"},           {D(2024, 5, 9), "Завтра"},
        {D(2024, 5, 10), "Послезавтра"},      {D(2024, 5, 7), "Вчера"},
        {D(2024, 5, 6), "Позавчера"},         {D(2024, 5, 11), "11 мая"},
        {D(2023, 12, 31), "31 декабря 2023"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateToRelativeText(false, c.date), QString::fromUtf8(c.text));
    // With true as the first argument, today gives an empty text instead of the word.
    EXPECT_EQ(DateToRelativeText(true, D(2024, 5, 8)), "");
    EXPECT_EQ(LongDayNames().size(), 7);
    EXPECT_EQ(ShortDayNames().last(), "Вс");
    EXPECT_EQ(LongMonthNames().first(), "Январь");
}

TEST(Periods, DatesFromText)
{
    // "8.5" has no year and takes it from this clock, so without it the row would fail in other
    // years.
    ClockAtMay8 clock;
    struct Case {
        const char *text;
        bool ok;
        TDateTime date;
    };
    // Spaces around the text and missing leading zeros are accepted. Two-digit years fall into two
    // centuries: 24 is 2024 and 80 is 1980. The first and last rows of the range, 1800 and 2999,
    // are still inside it.
    const Case cases[] = {
        {"08.05.2024", true, D(2024, 5, 8)},
        {" 8.5.2024 ", true, D(2024, 5, 8)},
        {"8.5.24", true, D(2024, 5, 8)},
        {"8.5.80", true, D(1980, 5, 8)},
        {"8.5", true, D(2024, 5, 8)},
        {"31.02.2024", false, 0},
        {"2024-05-08", false, 0},
        {"", false, 0},
        {"1.1.1800", true, D(1800, 1, 1)},
        {"31.12.2999", true, D(2999, 12, 31)},
    };
    for (const Case &c : cases) {
        // A marker that no row expects: after a failed call it must still be there, which shows
        // that the variable was left alone.
        TDateTime date = -5;
        EXPECT_EQ(TryTextToDate(QString::fromUtf8(c.text), date), c.ok) << c.text;
        EXPECT_EQ(date, c.ok ? c.date : -5) << c.text;
    }
    // Out of range: read, but the date stays as it was; the converters give 0.
    TDateTime date = 7;
    EXPECT_TRUE(TryTextToDate("31.12.1799", date));
    EXPECT_EQ(date, 7);
    // The default of 5 is not used, since the text was read as a date; it serves only text that
    // cannot be read, as in the two checks with "" and "abc".
    EXPECT_EQ(TextToDateDef("31.12.1799", 5), 0);
    EXPECT_EQ(TextToDate("01.01.3000"), 0);
    EXPECT_EQ(TextToDateDef("", 5), 5);
    EXPECT_EQ(TextToDateDef("abc", 5), 5);
    try {
        TextToDate("abc");
        // Reached only if nothing was thrown. It returns from the test, so a missing exception
        // cannot pass unnoticed.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Не удается преобразовать текст \"abc\" в дату");
    }
}

// A date a user enters is taken only within its range, and a date out of it
// is refused with the reason, never dropped: by default the dates a text
// names, for a birth date 1900 to today.
TEST(Periods, EnteredDatesKeepToTheirRange)
{
    ClockAtMay8 clock;
    TDateEntryRange birth;
    birth.First = D(1900, 1, 1);
    // The upper limit follows the clock: 08.05.2024 is accepted and 09.05.2024 refused.
    birth.UpToToday = true;
    const TDateEntryRange any;
    const QString caption = QStringLiteral("Дата рождения");
    const QString before = QStringLiteral("Дата «%1» в поле «Дата рождения» не принята: она не может быть раньше %2.");
    const QString after = QStringLiteral("Дата «%1» не принята: она не может быть позже %2.");
    // When the limit is today, the message says so and gives the date in brackets, unlike the
    // plain limit in the text above.
    const QString afterToday =
        QStringLiteral("Дата «%1» в поле «Дата рождения» не принята: она не может быть позже сегодняшнего дня (08.05.2024).");
    const struct {
        const char *Text;
        const TDateEntryRange *Range;
        const char *Caption;
        TDateTime Date; // 0: refused
        QString Refusal;
    } cases[] = {
        {"31.12.0015", &birth, "Дата рождения", 0, before.arg(QStringLiteral("31.12.0015"), QStringLiteral("01.01.1900"))},
        {"31.12.1899", &birth, "Дата рождения", 0, before.arg(QStringLiteral("31.12.1899"), QStringLiteral("01.01.1900"))},
        {"01.01.1900", &birth, "Дата рождения", D(1900, 1, 1), {}},
        {"31.12.1975", &birth, "Дата рождения", D(1975, 12, 31), {}},
        {"08.05.2024", &birth, "Дата рождения", D(2024, 5, 8), {}},
        {"09.05.2024", &birth, "Дата рождения", 0, afterToday.arg(QStringLiteral("09.05.2024"))},
        {"31.12.2999", &birth, "Дата рождения", 0, afterToday.arg(QStringLiteral("31.12.2999"))},
        {"31.12.0015", &any, "", 0,
         QStringLiteral("Дата «31.12.0015» не принята: она не может быть раньше 01.01.1800.")},
        {"01.01.1800", &any, "", D(1800, 1, 1), {}},
        {"31.12.2999", &any, "", D(2999, 12, 31), {}},
        {"01.01.3000", &any, "", 0, after.arg(QStringLiteral("01.01.3000"), QStringLiteral("31.12.2999"))},
        {"31.02.2024", &birth, "Дата рождения", 0,
         QStringLiteral("Не удается преобразовать текст \"31.02.2024\" в дату")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromUtf8(c.Text);
        QDate date;
        // Reads a date without regard to the range, so that the range check can be tested alone.
        // 31.02.2024 is no date at all and gets its refusal from TextToEnteredDate below.
        if (TryTextToAnyDate(text, date)) {
            EXPECT_EQ(DateEntryFault(date, *c.Range, text, QString::fromUtf8(c.Caption)).toStdString(),
                      c.Refusal.toStdString());
        }
        try {
            EXPECT_EQ(TextToEnteredDate(text, text, *c.Range, QString::fromUtf8(c.Caption)), c.Date);
            // Catches a refused row that was let through: its refusal text is not empty. In the
            // other direction, an accepted row that throws fails in the handler, where the message
            // is compared with an empty text.
            EXPECT_TRUE(c.Refusal.isEmpty());
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message().toStdString(), c.Refusal.toStdString());
        }
    }
}

TEST(Periods, Durations)
{
    struct Case {
        qint64 minutes;
        const char *text;
    };
    // A half is written as a decimal only when nothing is left over: 750 minutes are 12,5 hours
    // and 2160 are 1,5 days, but 2880 + 725 is spelled out as 2 days, 12 hours and 5 minutes. 2190
    // is 1440 + 750, so the half moves to the hours. Zero gives the text passed as the first
    // argument.
    const Case cases[] = {
        {90, "1,5 ч."},           {1500, "1 сут. 1 ч."},
        {2160, "1,5 сут."},       {750, "12,5 ч."},
        {2190, "1 сут. 12,5 ч."}, {0, "—"},
        {45, "45 мин."},          {1441, "1 сут. 1 мин."},
        {2880, "2 сут."},         {2880 + 12 * 60 + 5, "2 сут. 12 ч. 5 мин."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MinutesToText("—", c.minutes), QString::fromUtf8(c.text)) << c.minutes;
    EXPECT_EQ(HoursToText(1.5), "1,5 ч.");
    // No text for zero can be passed here, so the result is empty.
    EXPECT_EQ(HoursToText(0), "");
    EXPECT_EQ(HoursToText(0.0125), "1 мин.");   // 0.75 minutes round to 1
    EXPECT_EQ(HoursToText(2.5 / 60), "2 мин."); // 2.5 minutes: half to even
}
