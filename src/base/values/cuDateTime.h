#pragma once
// Date-times of the system: day numbers since 1899-12-30 held in a double, the
// fraction being the time of day. 0 is "no date". For days before 1899-12-30
// the whole part is negative and the time is the absolute value of the
// fraction (-1.25 is 1899-12-29 06:00).
class QDate;
class QDateTime;
class QTime;

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double MinsPerDay = 1440.0;

// The day number of a date (0 for an invalid date).
TDateTime DateFromQDate(QDate ADate);
// The date of a day number (its whole part).
QDate QDateFromDate(TDateTime AValue);
// The fraction of a day of a time.
TDateTime TimeFromQTime(QTime ATime);
// The time of day of a date-time, to the millisecond.
QTime QTimeFromDateTime(TDateTime AValue);

// Wall-clock fields of a QDateTime (whatever its time spec) as a day number.
TDateTime DateTimeFromQDateTime(const QDateTime &AValue);
// A day number as a local-time QDateTime.
QDateTime QDateTimeFromDateTime(TDateTime AValue);

// The whole day and the time of day of a date-time (as Delphi's Trunc/Frac).
TDateTime DateOf(TDateTime AValue);
TDateTime TimeOf(TDateTime AValue);

// The date moved by whole months, the day kept where the month allows (31
// January plus one month is the last day of February); the time is kept.
TDateTime IncMonths(TDateTime AValue, int AMonths);

TDateTime EncodeDate(int AYear, int AMonth, int ADay);
// Whether the day exists, for the years 1 to 9999 (as QDate::isValid tells).
bool IsValidDay(int AYear, int AMonth, int ADay);
TDateTime EncodeTime(int AHour, int AMinute, int ASecond = 0, int AMSec = 0);

// The computer's own clock, uncorrected: local and UTC. Most code wants the
// network-corrected clock instead (cuDateTimeObject.h).
TDateTime MachineLocalDateTime();
TDateTime MachineUTCDateTime();
// The computer's present offset from UTC in seconds (east positive).
int MachineUTCOffsetSeconds();
// The computer's offset from UTC in seconds in force at a moment, summer
// time or not as on that day: at a UTC date and time, or at a local one.
// Kept per day, with the moment of the day's change (if any) to the
// millisecond, so a grid of thousands of moments asks the zone rarely.
int MachineUTCOffsetSecondsAt(TDateTime AUTC);
int MachineUTCOffsetSecondsAtLocal(TDateTime ALocal);
// The same offsets for many UTC moments asked in turn (a column read
// whole): the span in which the last answer holds is kept, so that moments
// near each other cost a comparison each.
class TUTCOffsetsAt
{
public:
    int SecondsAt(TDateTime AUTC)
    {
        return AUTC > FFrom && AUTC < FUntil ? FSeconds : Learn(AUTC);
    }
    // The span in which the last answer holds (the moments strictly
    // between From and Until), for a loop that keeps it at hand; empty at
    // first.
    TDateTime From() const { return FFrom; }
    TDateTime Until() const { return FUntil; }

private:
    int Learn(TDateTime AUTC);
    TDateTime FFrom = 0;
    TDateTime FUntil = 0; // none kept at first
    int FSeconds = 0;
};
