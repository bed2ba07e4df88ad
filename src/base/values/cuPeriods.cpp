/*
 * Computes with date and time periods, resolves period kinds relative to today, and converts dates
 * and durations to and from text. In a period, a Start or Finish of 0 means that side is open, and
 * the helpers at the top give both period types this reading. GetPeriodByKind and
 * DateToRelativeText come in pairs: the overload without AToday reads LocalDateToday() and passes
 * it on. Typed dates go through ParseDottedDate and then the regional format; TDateEntryRange adds
 * the limits of an entry field. Day and month names are loaded at first use and then kept.
 */
#include "base/values/cuPeriods.h"

#include "base/formulas/cuVariant.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"

#include <QDateTime>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Stands for an unlimited count in DayCount and MinuteCount. It is the limit of int, although both
// return qint64.
constexpr qint64 kOpenCount = INT_MAX;
// Day 0 is 1899-12-30, so earlier dates are negative numbers.
constexpr TDateTime kMinTextDate = -36522; // 1800-01-01
constexpr TDateTime kMaxTextDate = 401768; // 2999-12-31
// Half a millisecond as a fraction of a day: the tolerance for times held as floating-point days.
constexpr double kHalfMSec = 0.5 / MSecsPerDay;

// An open start gives way to the other one. A plain std::max would let 0 win over a start that
// lies before day 0.
TDateTime LaterStart(TDateTime A, TDateTime B)
{
    return A == 0 ? B : B == 0 ? A : std::max(A, B);
}

// An open finish gives way likewise. With finishes 0 and 45000 a plain std::min would return 0 and
// leave the result open instead of ending it at 45000.
TDateTime EarlierFinish(TDateTime A, TDateTime B)
{
    return A == 0 ? B : B == 0 ? A : std::min(A, B);
}

// Both bounds belong to the period. The time of day takes part in the comparison, so with a Finish
// of 45000 the value 45000.5 lies outside.
template <class Period> bool PeriodContains(const Period &P, TDateTime AValue)
{
    if (P.Start != 0 && P.Start > AValue)
        return false;
    return P.Finish == 0 || AValue <= P.Finish;
}

// Two periods are apart only when one starts after the other finishes, and an open side rules that
// out. Periods that merely touch do intersect: for {1, 5} and {5, 9} the test 5 >= 5 holds.
template <class Period> bool PeriodsIntersect(const Period &A, const Period &B)
{
    if (A.Start != 0 && B.Finish != 0 && A.Start > B.Finish)
        return false;
    return A.Finish == 0 || B.Start == 0 || A.Finish >= B.Start;
}

} // namespace

bool TDatePeriod::Contains(TDateTime ADate) const
{
    return PeriodContains(*this, ADate);
}

qint64 TDatePeriod::DayCount() const
{
    if (IsInifinity())
        return kOpenCount;
    // Counts the days between the bounds, not the days covered: 1 to 31 January gives 30, and
    // equal bounds give 0. The half millisecond keeps a difference just below a whole number from
    // losing a day.
    return qint64(std::trunc(std::fabs(Finish - Start) + kHalfMSec));
}

bool TDatePeriod::Equal(const TDatePeriod &APeriod) const
{
    // Times of day are cut off, so two periods that differ only in them are equal.
    return DateOf(Start) == DateOf(APeriod.Start) && DateOf(Finish) == DateOf(APeriod.Finish);
}

bool TDatePeriod::IntersectedNew(const TDatePeriod &APeriod) const
{
    return PeriodsIntersect(*this, APeriod);
}

// Periods that lie apart give a Start after the Finish, which IsEmpty recognises.
TDatePeriod TDatePeriod::Intersection(const TDatePeriod &APeriod) const
{
    return {LaterStart(Start, APeriod.Start), EarlierFinish(Finish, APeriod.Finish)};
}

bool TDatePeriod::IsEmpty() const
{
    // Equal bounds count as empty, and here IntersectedOld and IntersectedNew part: {1, 5} and {5,
    // 9} intersect in {5, 5}, so the old test says false and the new one true. A period with an
    // open side is not empty.
    return Start != 0 && Finish != 0 && Start >= Finish;
}

bool TDatePeriod::IntersectedOld(const TDatePeriod &APeriod) const
{
    return !Intersection(APeriod).IsEmpty();
}

// Spans from the earlier start to the later finish, so a gap between the two periods is included.
// An open side of either period stays open; 0 wins here, while in Intersection it gives way.
TDatePeriod TDatePeriod::Union(const TDatePeriod &APeriod) const
{
    const TDateTime start = Start == 0 || APeriod.Start == 0 ? 0 : std::min(Start, APeriod.Start);
    const TDateTime finish =
        Finish == 0 || APeriod.Finish == 0 ? 0 : std::max(Finish, APeriod.Finish);
    return {start, finish};
}

bool TDateTimePeriod::Contains(TDateTime ADateTime) const
{
    return PeriodContains(*this, ADateTime);
}

bool TDateTimePeriod::Equal(const TDateTimePeriod &APeriod) const
{
    // Times reached by different calculations can differ in their last bits, so an exact
    // comparison would tell equal moments apart.
    return std::fabs(Start - APeriod.Start) < kHalfMSec &&
           std::fabs(Finish - APeriod.Finish) < kHalfMSec;
}

bool TDateTimePeriod::IntersectedNew(const TDateTimePeriod &APeriod) const
{
    return PeriodsIntersect(*this, APeriod);
}

qint64 TDateTimePeriod::MinuteCount() const
{
    if (Start == 0 || Finish == 0)
        return kOpenCount;
    // The half millisecond is added before the multiplication, so 90 minutes stored slightly short
    // still count as 90. Unfinished minutes are dropped: 90 seconds give 1. Because of fabs,
    // swapped bounds give the same count.
    return qint64(std::trunc((std::fabs(Finish - Start) + kHalfMSec) * MinsPerDay));
}

TDatePeriod TDateTimePeriod::ToDatePeriod() const
{
    return {DateOf(Start), DateOf(Finish)};
}

bool TryGetPeriodHours(const TDateTimePeriod &APeriod, double &AHours)
{
    // Set first, so that a false return leaves 0 in AHours.
    AHours = 0;
    if (APeriod.Start >= APeriod.Finish)
        return false;
    // Hours are built from whole minutes: 08:00 to 09:30 gives 90 and then 1.5, while a period
    // shorter than a minute gives false.
    const qint64 minutes = APeriod.MinuteCount();
    if (minutes == 0)
        return false;
    AHours = minutes / 60.0;
    return true;
}

namespace {

struct TPeriodKindInfo {
    TPeriodKind Kind;
    TLocalizedString Caption;
};

// The numbers are the case labels of GetPeriodByKind, and the order of the rows is the order
// PeriodKinds returns. A new row needs a case there as well; without one it falls to the default
// and means today.
constexpr TPeriodKindInfo kPeriodKinds[] = {
    {0, {u"Select...", u"Выбрать..."}},
    {1, {u"All", u"Все данные"}},
    {10, {u"Last year", u"В прошлом году"}},
    {15, {u"Last month", u"В прошлом месяце"}},
    {18, {u"Last 30 days", u"Последние 30 дней"}},
    {20, {u"Last 10 days", u"Последние 10 дней"}},
    {24, {u"Last week", u"На прошлой неделе"}},
    {25, {u"Today, yesterday and the day before yesterday", u"Сегодня, вчера и позавчера"}},
    {26, {u"Today and yesterday", u"Сегодня и вчера"}},
    {27, {u"Yesterday", u"Вчера"}},
    {28, {u"The day before yesterday", u"Позавчера"}},
    {29, {u"All till today", u"Все вплоть до сегодня"}},
    {30, {u"Today", u"Сегодня"}},
    {31, {u"All from today", u"Все, начиная с сегодня"}},
    {40, {u"This week", u"На этой неделе"}},
    {50, {u"This month", u"В этом месяце"}},
    {60, {u"This year", u"В этом году"}},
    {70, {u"Tomorrow", u"Завтра"}},
    {71, {u"Today and tomorrow", u"Сегодня и завтра"}},
    {72, {u"Today, tomorrow, and the day after tomorrow", u"Сегодня, завтра и послезавтра"}},
    {73, {u"The day after tomorrow", u"Послезавтра"}},
    {74, {u"Next week", u"На следующей неделе"}},
    {78, {u"Next 10 days", u"Ближайшие 10 дней"}},
    {80, {u"Next 30 days", u"Ближайшие 30 дней"}},
    {83, {u"Next month", u"В следующем месяце"}},
    {88, {u"Next year", u"В следующем году"}},
};

TDatePeriod YearPeriod(int AYear)
{
    return {EncodeDate(AYear, 1, 1), EncodeDate(AYear, 12, 31)};
}

// AFirst must be the first day of a month. A month forward and a day back finds the last day
// whatever the length of the month: 1 February 2024 leads to 1 March and then to 29 February.
TDatePeriod MonthPeriod(QDate AFirst)
{
    return {DateFromQDate(AFirst), DateFromQDate(AFirst.addMonths(1).addDays(-1))};
}

// Names are found by their position after the split at line breaks, so both languages need the
// same number of lines in the same order, with Monday first.
constexpr TLocalizedString sLongDayNames{
    u"Monday\nTuesday\nWednesday\nThursday\nFriday\nSaturday\nSunday",
    u"Понедельник\nВторник\nСреда\nЧетверг\nПятница\nСуббота\nВоскресенье"};
constexpr TLocalizedString sShortDayNames{u"Mon\nTue\nWed\nThu\nFri\nSat\nSun",
                                          u"Пн\nВт\nСр\nЧт\nПт\nСб\nВс"};
constexpr TLocalizedString sLongMonthNames{
    u"January\nFebruary\nMarch\nApril\nMay\nJune\nJuly\nAugust\nSeptember\nOctober\nNovember\n"
    u"December",
    u"Январь\nФевраль\nМарт\nАпрель\nМай\nИюнь\nИюль\nАвгуст\nСентябрь\nОктябрь\nНоябрь\n"
    u"Декабрь"};
// The form that follows a day number, as in "5 марта"; DateToRelativeText picks it by the month
// number minus one.
constexpr TLocalizedString sGenitiveMonthNames{
    u"january\nfebruary\nmarch\napril\nmay\njune\njuly\naugust\nseptember\noctober\nnovember\n"
    u"december",
    u"января\nфевраля\nмарта\nапреля\nмая\nиюня\nиюля\nавгуста\nсентября\nоктября\nноября\n"
    u"декабря"};
constexpr TLocalizedString sNotADate{u"\"%1\" is not a date",
                                     u"Не удается преобразовать текст \"%1\" в дату"};
constexpr TLocalizedString sDateBeforeRange{
    u"The date \u00AB%1\u00BB%2 is not taken: it cannot be earlier than %3.",
    u"Дата \u00AB%1\u00BB%2 не принята: она не может быть раньше %3."};
constexpr TLocalizedString sDateAfterRange{
    u"The date \u00AB%1\u00BB%2 is not taken: it cannot be later than %3.",
    u"Дата \u00AB%1\u00BB%2 не принята: она не может быть позже %3."};
constexpr TLocalizedString sDateAfterToday{
    u"The date \u00AB%1\u00BB%2 is not taken: it cannot be later than today (%3).",
    u"Дата \u00AB%1\u00BB%2 не принята: она не может быть позже сегодняшнего дня (%3)."};
// Fills %2 of the three range messages. It brings its own leading blank, so the sentence closes up
// when no field is named.
constexpr TLocalizedString sDateOfField{u" of \u00AB%1\u00BB", u" в поле \u00AB%1\u00BB"};
constexpr TLocalizedString sDayUnit{u"d.", u"сут."};
constexpr TLocalizedString sHourUnit{u"h.", u"ч."};
constexpr TLocalizedString sMinuteUnit{u"min.", u"мин."};

QStringList Lines(const TLocalizedString &AText)
{
    return LoadLocalizedString(AText).split(u'\n');
}

} // namespace

const QList<TPeriodKind> &PeriodKinds()
{
    static const QList<TPeriodKind> kinds = [] {
        QList<TPeriodKind> list;
        for (const TPeriodKindInfo &info : kPeriodKinds)
            list.append(info.Kind);
        return list;
    }();
    return kinds;
}

// A kind that is not in the table gives an empty caption.
QString GetPeriodKindCaption(TPeriodKind AKind)
{
    for (const TPeriodKindInfo &info : kPeriodKinds)
        if (info.Kind == AKind)
            return LoadLocalizedString(info.Caption);
    return {};
}

TDatePeriod GetPeriodByKind(TPeriodKind AKind, bool AUseCustomFinish, const TDatePeriod &ACustom)
{
    return GetPeriodByKind(AKind, AUseCustomFinish, ACustom, LocalDateToday());
}

TDatePeriod GetPeriodByKind(TPeriodKind AKind, bool AUseCustomFinish, const TDatePeriod &ACustom,
                            TDateTime AToday)
{
    const TDateTime t = DateOf(AToday);
    const QDate today = QDateFromDate(t);
    // Runs from 1 for Monday to 7 for Sunday, so t - w is the Sunday before this week. On a
    // Wednesday (w = 3) last week is t - 9 to t - 3, this week t - 2 to t + 4 and next week t + 5
    // to t + 11.
    const int w = today.dayOfWeek();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (AKind) {
    // Without a custom finish the period is the single day ACustom.Start, and ACustom.Finish is
    // ignored.
    case 0:
        return {ACustom.Start, AUseCustomFinish ? ACustom.Finish : ACustom.Start};
    case 1:
        return {0, 0};
    case 10:
        return YearPeriod(today.year() - 1);
    case 15:
        return MonthPeriod(firstOfMonth.addMonths(-1));
    // Today is one of the 30 days, hence 29. The 10-day kinds and the forward-looking ones count
    // it in the same way.
    case 18:
        return {t - 29, t};
    case 20:
        return {t - 9, t};
    case 24:
        return {t - w - 6, t - w};
    case 25:
        return {t - 2, t};
    case 26:
        return {t - 1, t};
    case 27:
        return {t - 1, t - 1};
    case 28:
        return {t - 2, t - 2};
    case 29:
        return {0, t};
    case 30:
        return {t, t};
    case 31:
        return {t, 0};
    case 40:
        return {t + 1 - w, t + 7 - w};
    case 50:
        return MonthPeriod(firstOfMonth);
    case 60:
        return YearPeriod(today.year());
    case 70:
        return {t + 1, t + 1};
    case 71:
        return {t, t + 1};
    case 72:
        return {t, t + 2};
    case 73:
        return {t + 2, t + 2};
    case 74:
        return {t + 8 - w, t + 14 - w};
    case 78:
        return {t, t + 9};
    case 80:
        return {t, t + 29};
    case 83:
        return MonthPeriod(firstOfMonth.addMonths(1));
    case 88:
        return YearPeriod(today.year() + 1);
    default:
        return {t, t};
    }
}

// Split once and kept for the life of the process, so the names stay in the language in force at
// the first call. The three lists that follow work alike.
const QStringList &LongDayNames()
{
    static const QStringList names = Lines(sLongDayNames);
    return names;
}

const QStringList &ShortDayNames()
{
    static const QStringList names = Lines(sShortDayNames);
    return names;
}

const QStringList &LongMonthNames()
{
    static const QStringList names = Lines(sLongMonthNames);
    return names;
}

const QStringList &GenitiveMonthNames()
{
    static const QStringList names = Lines(sGenitiveMonthNames);
    return names;
}

QString DateToText(TDateTime ADate)
{
    const QDate date = QDateFromDate(ADate);
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // An invalid date comes back from getDate as zeros and takes this branch too, where toString
    // gives an empty text. The ten characters below have room for four-digit years only.
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    // "dd.MM.yyyy" digit by digit, as QDate::toString writes it: that call
    // reads its format anew each time, and a report names dates in every row.
    QString text(10, Qt::Uninitialized);
    QChar *out = text.data();
    // Fills ACount places from right to left, with leading zeros, and moves out past them:
    // digits(5, 2) writes "05". The three calls and the two dots together overwrite all ten
    // uninitialised characters.
    const auto digits = [&out](int AValue, int ACount) {
        for (int i = ACount - 1; i >= 0; --i, AValue /= 10)
            out[i] = QChar(u'0' + AValue % 10);
        out += ACount;
    };
    digits(day, 2);
    *out++ = u'.';
    digits(month, 2);
    *out++ = u'.';
    digits(year, 4);
    return text;
}

QString DateToRelativeText(bool AEmptyForToday, TDateTime ADate)
{
    return DateToRelativeText(AEmptyForToday, ADate, LocalDateToday());
}

QString DateToRelativeText(bool AEmptyForToday, TDateTime ADate, TDateTime AToday)
{
    // Times are cut off before the subtraction, so the result counts calendar days: 23:59
    // yesterday and 00:01 today are one day apart.
    const qint64 days = qint64(DateOf(ADate) - DateOf(AToday));
    switch (days) {
    case 0:
        return AEmptyForToday ? QString() : QStringLiteral("Сегодня");
    case 1:
        return QStringLiteral("Завтра");
    case 2:
        return QStringLiteral("Послезавтра");
    case -1:
        return QStringLiteral("Вчера");
    case -2:
        return QStringLiteral("Позавчера");
    default:
        break;
    }
    const QDate date = QDateFromDate(ADate);
    QString text =
        QString::number(date.day()) + u' ' + GenitiveMonthNames().value(date.month() - 1);
    // The year is added only when it differs from that of AToday.
    if (date.year() != QDateFromDate(AToday).year())
        text += u' ' + QString::number(date.year());
    return text;
}

namespace {

// Day, month and year read as numbers separated by "."; a two-digit year lies
// within 50 years of this year, a missing year is this year.
bool ParseDottedDate(const QString &S, QDate &ADate)
{
    const QStringList parts = S.trimmed().split(u'.');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // With at most four digits in a part toInt cannot overflow. Signs, inner blanks and empty
        // parts, as in "1..2024", are refused.
        if (part.isEmpty() || part.size() > 4 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return false;
        numbers[i] = part.toInt();
    }
    const int thisYear = QDateFromDate(LocalDateToday()).year();
    int year = thisYear;
    if (parts.size() == 3) {
        year = numbers[2];
        // The window runs from thisYear - 50 to thisYear + 49, so each two-digit ending occurs
        // once. In 2024, "73" gives 2073, while "74" gives 2074 and is moved to 1974. In 2070,
        // "10" gives 2010, which is below 2020 and becomes 2110. Years of three or four digits are
        // taken as typed.
        if (parts[2].size() <= 2) {
            year += thisYear / 100 * 100;
            if (year > thisYear + 49)
                year -= 100;
            else if (year < thisYear - 50)
                year += 100;
        }
    }
    ADate = QDate(year, numbers[1], numbers[0]);
    // Rejects days the calendar does not have; "29.02" without a year therefore passes only in a
    // leap year.
    return ADate.isValid();
}

} // namespace

bool TryTextToAnyDate(const QString &S, QDate &ADate)
{
    // The dotted form is tried first whatever the regional format is. When both attempts fail,
    // ADate holds an invalid date, not its former value.
    if (ParseDottedDate(S, ADate))
        return true;
    ADate = QDate::fromString(S.trimmed(), FormatSettings().ShortDateFormat);
    return ADate.isValid();
}

bool TryTextToDate(const QString &S, TDateTime &ADate)
{
    QDate date;
    if (!TryTextToAnyDate(S, date))
        return false;
    const TDateTime value = DateFromQDate(date);
    // A readable date outside these limits still returns true but leaves ADate as the caller set
    // it; TextToDate then returns its starting value 0.
    if (value >= kMinTextDate && value <= kMaxTextDate)
        ADate = value;
    return true;
}

TDateTime TextToDate(const QString &S)
{
    return TextToDate(S, S);
}

// S is parsed while AShown is quoted in the message, so a caller can pass a prepared text and
// still show what the user typed.
TDateTime TextToDate(const QString &S, const QString &AShown)
{
    TDateTime date = 0;
    if (!TryTextToDate(S, date))
        throw EConvertError(FormatLocalizedString(sNotADate, {AShown}));
    return date;
}

TDateTime TextToDateDef(const QString &S, TDateTime ADefault)
{
    TDateTime date = 0;
    if (S.isEmpty() || !TryTextToDate(S, date))
        return ADefault;
    return date;
}

TDateTime TDateEntryRange::LastDate() const
{
    // Today is read at each call, so a range kept past midnight moves on with the date.
    return UpToToday ? LocalDateToday() : Last;
}

bool TDateEntryRange::Contains(QDate ADate) const
{
    const TDateTime date = DateFromQDate(ADate);
    // The limits of 1800 and 2999 can only narrow the range. A 0 in First or Last is an ordinary
    // date here, not an open side as in the periods.
    return date >= std::max(First, kMinTextDate) && date <= std::min(LastDate(), kMaxTextDate);
}

QString DateEntryFault(QDate ADate, const TDateEntryRange &ARange, const QString &AShown,
                       const QString &ACaption)
{
    if (ARange.Contains(ADate))
        return {};
    const QString of =
        ACaption.isEmpty() ? QString() : FormatLocalizedString(sDateOfField, {ACaption});
    const TDateTime first = std::max(ARange.First, kMinTextDate);
    // Uses the same lower limit as Contains. A refused date that is not before it is reported as
    // too late, with today named as the limit when UpToToday is set.
    if (DateFromQDate(ADate) < first)
        return FormatLocalizedString(sDateBeforeRange, {AShown, of, DateToText(first)});
    return FormatLocalizedString(ARange.UpToToday ? sDateAfterToday : sDateAfterRange,
                                 {AShown, of, DateToText(std::min(ARange.LastDate(), kMaxTextDate))});
}

// Parses with TryTextToAnyDate instead of TryTextToDate, so that a date beyond the limits reaches
// DateEntryFault and is refused with the limit named. Unreadable text gets a different message
// from a date out of range.
TDateTime TextToEnteredDate(const QString &AText, const QString &AShown,
                            const TDateEntryRange &ARange, const QString &ACaption)
{
    QDate date;
    if (!TryTextToAnyDate(AText, date))
        throw EConvertError(FormatLocalizedString(sNotADate, {AShown}));
    if (const QString fault = DateEntryFault(date, ARange, AShown, ACaption); !fault.isEmpty())
        throw EConvertError(fault);
    return DateFromQDate(date);
}

QString MinutesToText(const QString &ADefault, qint64 AMinutes)
{
    const qint64 d = AMinutes / 1440;
    qint64 h = AMinutes % 1440 / 60;
    qint64 m = AMinutes % 1440 % 60;
    const QChar separator = FormatSettings().DecimalSeparator;
    QString text;
    if (d > 0) {
        // Exactly half a day joins the days as a decimal and uses up the hours: 2160 minutes give
        // d = 1, h = 12, m = 0 and the text "1,5 сут.". At 12 hours 30 minutes the days stay
        // whole.
        if (h == 12 && m == 0) {
            text = FloatToGeneralText((d * 24 + 12) / 24.0, separator);
            h = 0;
        } else {
            text = QString::number(d);
        }
        text += u' ' + LoadLocalizedString(sDayUnit);
    }
    if (h > 0) {
        if (!text.isEmpty())
            text += u' ';
        // Half an hour joins the hours in the same way: 90 minutes give "1,5 ч.". With 30 minutes
        // alone h is 0, so this branch is skipped and the text is "30 мин.".
        if (m == 30) {
            text += FloatToGeneralText((h * 60 + 30) / 60.0, separator);
            m = 0;
        } else {
            text += QString::number(h);
        }
        text += u' ' + LoadLocalizedString(sHourUnit);
    }
    if (m > 0) {
        if (!text.isEmpty())
            text += u' ';
        text += QString::number(m) + u' ' + LoadLocalizedString(sMinuteUnit);
    }
    // Zero and negative counts enter none of the branches above and give ADefault.
    return text.isEmpty() ? ADefault : text;
}

QString HoursToText(double AHours)
{
    // Rounded to the nearest minute, because the cast alone would cut 89.9999 to 89. A value that
    // rounds to 0 minutes gives an empty text.
    return MinutesToText(QString(), qint64(std::nearbyint(AHours * 60)));
}
