#pragma once
// Periods and dates. Dates are day numbers (cuDateTime.h) and 0 is "no date";
// in a period 0 at either end is an open end. Also the relative period kinds
// offered by date filters ("today", "last week", …) computed from today, and
// the texts of dates and durations. "Today" is always the local date of the
// network-corrected clock.
#include "base/values/cuDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Seven flags of the days of the week, indexed 1 = Monday to 7 = Sunday.
class TWeekDays
{
public:
    bool operator[](int ADay) const { return FDays[size_t(ADay - 1)]; }
    bool &operator[](int ADay) { return FDays[size_t(ADay - 1)]; }
    bool operator==(const TWeekDays &) const = default;

private:
    std::array<bool, 7> FDays{};
};

struct TDatePeriod {
    TDateTime Start = 0;
    TDateTime Finish = 0;

    // Both ends inclusive; open ends unbounded.
    bool Contains(TDateTime ADate) const;
    // Whole days between the ends (whatever their order); 2147483647 when open.
    qint64 DayCount() const;
    // The same start date and the same finish date.
    bool Equal(const TDatePeriod &APeriod) const;
    // Periods that touch on one day intersect.
    bool IntersectedNew(const TDatePeriod &APeriod) const;
    TDatePeriod Intersection(const TDatePeriod &APeriod) const;
    // Both ends set and Start not before Finish (a one-day period is empty here).
    bool IsEmpty() const;
    // The half-open reading (a finish day is a leaving day): periods that only
    // touch do not intersect.
    bool IntersectedOld(const TDatePeriod &APeriod) const;
    bool IsFullInifinity() const { return Start == 0 && Finish == 0; }
    bool IsInifinity() const { return Start == 0 || Finish == 0; }
    TDatePeriod Union(const TDatePeriod &APeriod) const;
};

struct TDateTimePeriod {
    TDateTime Start = 0;
    TDateTime Finish = 0;

    bool Contains(TDateTime ADateTime) const;
    // The same date-times (to the millisecond).
    bool Equal(const TDateTimePeriod &APeriod) const;
    bool IntersectedNew(const TDateTimePeriod &APeriod) const;
    // Whole minutes between the ends (whatever their order); 2147483647 when open.
    qint64 MinuteCount() const;
    // Both ends truncated to their dates.
    TDatePeriod ToDatePeriod() const;
};

inline TDatePeriod MakeDatePeriod(TDateTime AStart, TDateTime AFinish)
{
    return {AStart, AFinish};
}
inline TDateTimePeriod MakeDateTimePeriod(TDateTime AStart, TDateTime AFinish)
{
    return {AStart, AFinish};
}
// False (and 0) unless Start is before Finish by at least a whole minute;
// otherwise the minutes / 60.
bool TryGetPeriodHours(const TDateTimePeriod &APeriod, double &AHours);

// Relative period kinds: 0 "Выбрать..." (the caller's period), 1 "Все данные",
// 10 last year … 88 next year.
using TPeriodKind = quint8;
// Every kind in the order filters offer them.
const QList<TPeriodKind> &PeriodKinds();
// The localised caption; empty for an unknown code.
QString GetPeriodKindCaption(TPeriodKind AKind);
// The period of a kind from today (the corrected clock's date, or AToday):
// kind 0 gives ACustom's start and, with AUseCustomFinish, its finish (else
// its start again); an unknown kind gives today to today.
TDatePeriod GetPeriodByKind(TPeriodKind AKind, bool AUseCustomFinish, const TDatePeriod &ACustom);
TDatePeriod GetPeriodByKind(TPeriodKind AKind, bool AUseCustomFinish, const TDatePeriod &ACustom,
                            TDateTime AToday);

// The localised name tables (Monday first; months January first), taken in
// the language active at their first use.
const QStringList &LongDayNames();       // "Понедельник" …
const QStringList &ShortDayNames();      // "Пн" …
const QStringList &LongMonthNames();     // "Январь" …
const QStringList &GenitiveMonthNames(); // "января" …

// "dd.mm.yyyy".
QString DateToText(TDateTime ADate);
// Relative to today: "Сегодня" (empty with AEmptyForToday), "Завтра",
// "Послезавтра", "Вчера", "Позавчера"; else "8 мая", with " 2023" when the
// year is not this year's.
QString DateToRelativeText(bool AEmptyForToday, TDateTime ADate);
QString DateToRelativeText(bool AEmptyForToday, TDateTime ADate, TDateTime AToday);
// "dd.mm.yyyy" (one- or two-digit day and month, two- or four-digit year),
// else the regional short date format. ADate gets the date only when it lies
// in 1800-01-01 … 2999-12-31, otherwise it keeps its value; True when the text
// reads as a date either way.
bool TryTextToDate(const QString &S, TDateTime &ADate);
// The date (0 when out of range); EConvertError ""%1" is not a date" otherwise.
TDateTime TextToDate(const QString &S);
// The same, the error quoting AShown (the text as the user typed it into a
// masked edit) in place of S.
TDateTime TextToDate(const QString &S, const QString &AShown);
// ADefault for an empty text or one that is not a date.
TDateTime TextToDateDef(const QString &S, TDateTime ADefault);
// The date a text names as TryTextToDate reads it, whatever its year (one
// before 1800 too: "31.12.0015"); false when the text names no date.
bool TryTextToAnyDate(const QString &S, QDate &ADate);

// The dates a user may enter for a value (typed, picked, pasted, imported
// from a file): from First to Last, or to today (LocalDateToday) with
// UpToToday. By default the dates a text may name, 1800-01-01 …
// 2999-12-31; a birth date takes 1900-01-01 to today. Values stored or
// read from a store are kept as they are: the range is asked of what a
// user enters.
struct TDateEntryRange {
    TDateTime First = -36522; // 1800-01-01
    TDateTime Last = 401768;  // 2999-12-31
    bool UpToToday = false;
    // Last, or today's date with UpToToday.
    TDateTime LastDate() const;
    // Whether the day lies in the range (and among those a text may name).
    bool Contains(QDate ADate) const;
    bool operator==(const TDateEntryRange &) const = default;
};
// Why a date entered (AShown as it showed; of the value captioned ACaption
// when given) is refused: before the range's first date, after its last or
// after today; empty when it is taken ("Дата «31.12.0015» в поле «Дата
// рождения» не принята: она не может быть раньше 01.01.1900.").
QString DateEntryFault(QDate ADate, const TDateEntryRange &ARange, const QString &AShown,
                       const QString &ACaption = {});
// The date a user typed (AText; AShown as it showed, which messages quote)
// within the range; EConvertError with the reason for a text that is no
// date or a date out of the range (never a date dropped in silence).
TDateTime TextToEnteredDate(const QString &AText, const QString &AShown,
                            const TDateEntryRange &ARange, const QString &ACaption = {});

// "1 сут. 12,5 ч." and the like; ADefault for nothing.
QString MinutesToText(const QString &ADefault, qint64 AMinutes);
// MinutesToText of the hours in whole minutes (halves to even), empty default.
QString HoursToText(double AHours);
