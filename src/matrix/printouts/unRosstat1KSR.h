#pragma once
// The statistics form 1-KSR: the guests staying in a period, citizens of
// Russia and foreigners, counted by age, days and length of stay and written
// into fixed cells of the spreadsheet template of the group "Rosstat1KSR".
#include "base/values/cuPeriods.h"

#include <QList>
#include <QString>

#include <array>
#include <utility>

class TExcelWriter;

// The counts of one printout; the first index is 0 for Russians, 1 for
// foreigners. Age groups: 0 — 17 or less, 1 — 18 to 54, 2 — 55 or more.
// Stay classes by days: 0; 1-4; 5-7; 8-14; 15-28; 29-90; 91-182; 183 or more.
struct TRosstat1KSRCounts {
    std::array<qint64, 2> Persons{};
    std::array<std::array<qint64, 3>, 2> PersonsByAge{};
    std::array<qint64, 2> Days{};
    std::array<std::array<qint64, 3>, 2> DaysByAge{};
    std::array<std::array<qint64, 8>, 2> Stays{};
    // Countries of the foreigners' stays, letter case ignored (the first
    // spelling met is kept), sorted.
    QList<std::pair<QString, qint64>> Countries;
};

// The stay class of a number of days.
int Rosstat1KSRStayClass(int ADays);
// Counts over the orders living or checked out, with their dates set and
// guests; the night after the period's last day counts.
TRosstat1KSRCounts CountRosstat1KSR(const TDatePeriod &APeriod);
// Writes the counts into the third and fourth sheets and makes the first one
// active.
void WriteRosstat1KSR(TExcelWriter *AWriter, const TRosstat1KSRCounts &ACounts);
void DoPrintRosstat1KSR(TExcelWriter *AWriter, const TDatePeriod &APeriod);
// Asks for the group's template, then counts and writes under the progress
// window.
void PrintRosstat1KSR(const TDatePeriod &APeriod);
