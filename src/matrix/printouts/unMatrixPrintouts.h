#pragma once
// Two printouts of the front desk in the word processor: the services and
// goods due in every room on a date (a grid of rooms against the services
// the user ticks), and the item orders of a resource matrix that touch a
// period. The counting and the rows are plain code (TMatrixServicesCounter,
// MatrixServicesTable, ItemOrderPrintRows); the Print… functions add the
// choice dialogs, the progress window and the writer.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

class TCustomItemOrdersTable;
class TCustomServiceJobsTable;
class TOOTable;
class TOrdersTable;
class TServicesTable;
class TTlmTable;
class TWordWriter;

// The heading of the chessboard's word-processor printouts: the print font
// (when set), the text large, then the normal size for what follows.
void WriteMatrixPrintHeading(TWordWriter *AWord, const QString &AText);
// A text table's cells from texts (rows of ACols cells) and bold ranges.
void MatrixPrintSetTexts(TOOTable *ATable, const QList<QStringList> &ARows, int ACols);
void MatrixPrintBold(TOOTable *ATable, int ACol1, int ARow1, int ACol2, int ARow2);

// One stay: a booking with every order bound to it, and the lines of the
// ticked services of those orders (parallel lists).
struct TMatrixStay {
    TIDs IDs;
    TIDs Locations;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    TIDs Services;
    QList<TDateTime> ServiceDates; // 0: the line has no date of its own
    QList<double> ServiceCounts;
    QList<double> ServiceTimes;
};

class TMatrixServicesCounter
{
public:
    // The stays of the orders that are not cancelled, in table order, then
    // the lines of AServices that belong to a stay (under read locks).
    void Build(TOrdersTable *AOrders, TCustomServiceJobsTable *ALines, const TIDs &AServices);
    const std::vector<TMatrixStay> &Stays() const { return FStays; }

    // How many of a service are due in a room on a date: the count, or, when
    // the service is counted in another room of the same stay, that room.
    struct TCell {
        double Count = 0;
        TID CountedIn;
    };
    TCell Count(const TID &ARoom, const TID &AService, int ABindMode, TDateTime ADate) const;

private:
    std::vector<TMatrixStay> FStays;
    QHash<TID, QList<int>> FStaysOfRoom;
};

// A line of a stay counts on a date: a line with a date of its own on that
// date only; otherwise by the service's binding to the stay's period.
bool MatrixServiceLineCounts(int ABindMode, TDateTime AStayFrom, TDateTime AStayTo,
                             TDateTime ALineDate, double ATimes, TDateTime ADate);

// The printout's table as texts: the header row (first cell empty), a row
// per room (its name first), the totals row (first cell empty).
struct TMatrixServicesTable {
    int ColCount = 1;
    QList<QStringList> Rows; // Rows.size() = rooms + 2
    QList<int> CenteredCols; // the counting columns, from 1
};
// Every room of the rooms table in natural order of names; the ticked
// services found in the services table in that order; APing false stops
// the counting (the table is left as far as it got).
TMatrixServicesTable MatrixServicesTable(TDateTime ADate, const TIDs &ATicked,
                                         const std::function<bool()> &APing = {});
// A count as the printout shows it ("2", "1,5").
QString MatrixServicesCountText(double ACount);

// The services and goods of a date: the choice of services (remembered in
// "State.ini", section "Settings", key "PrintServices"), then the document.
void PrintMatrixServices(TDateTime ADate);
// The heading and the table into a writer.
void WriteMatrixServices(TWordWriter *AWord, TDateTime ADate, const TMatrixServicesTable &ATable);

// One item order of the printout.
struct TPrintRow {
    QString Name;
    TDateTimePeriod Period;
    QString OrderOrClient;
    QString Notes;
};
// The item orders touching the period (dates, whole days), sorted by name in
// natural order, equal names by the later start first.
QList<TPrintRow> ItemOrderPrintRows(TCustomItemOrdersTable *AItemOrders, const TDatePeriod &APeriod);
// A start or finish as printed: the date, and " hh:nn" when AWithTime.
QString ItemOrderDateText(TDateTime AValue, bool AWithTime);
// Times are printed unless both the start and the finish are at 12:00.
bool ItemOrderPrintTimes(const TDateTimePeriod &APeriod);
void WriteItemOrders(TWordWriter *AWord, const QString &ATitle, const QString &AItemCaption,
                     TCustomItemOrdersTable *AItemOrders, const TDatePeriod &APeriod,
                     bool AIsPeriod, const QList<TPrintRow> &ARows);
// Asks for a date or a period, then prints the item orders of the table.
void PrintItemOrders(const QString &ATitle, const QString &AItemCaption, TTlmTable *AItems,
                     TTlmTable *AItemOrders);
