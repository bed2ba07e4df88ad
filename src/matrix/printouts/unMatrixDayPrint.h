#pragma once
// The chessboard's day summary ("Сводка") into a user template of the group
// "Matrix": occupancy counts, the guests staying, arriving and leaving, the
// guests by place, the floors, and the report tables the reports register.
// FillMatrixMacros fills any macro set for a date; the Print… functions add
// the progress window and the writers.
//
//   TMacros macros(mtGeneral, mfmAll);
//   FillMatrixMacros(&macros, date);
//   macros.Find("ITEMSFREECOUNT")->Value();
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unTableMacroRows.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TExcelWriter;
class TMacros;
class TOrdersTable;
class TTlmTable;

// Rows over person records; adds "CLIENTNAME" (the record's Name).
class TPersonMacroRows : public TTableMacroRows
{
public:
    TPersonMacroRows(TTlmTable *ATable, const TIDs &AIDs);
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions = nullptr) override;
    bool GetMacroValue(const QString &AFieldName, QString &AValue) override;

protected:
    // The value of a macro of another table's record (ORDER.…, ITEM.…):
    // false when the record or the macro is not there.
    bool RecordMacroValue(TTlmTable *ATable, const TID &ARecord, const QString &AName,
                          QString &AValue);

private:
    struct TRecordMacros {
        TTlmTable *Table = nullptr;
        TID Record;
        std::unique_ptr<TMacros> Macros;
    };
    std::vector<TRecordMacros> FRecordMacros;
};

// Persons with the order of each row ("ORDER." + the orders' macros).
class TClientOrdersMacroRows : public TPersonMacroRows
{
public:
    TClientOrdersMacroRows(TTlmTable *ATable, const TIDs &AIDs, const TIDs &AOrders);
    const TIDs &Orders() const { return FOrders; }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions = nullptr) override;
    QString GetValue(const QString &AFieldName) override;

protected:
    TIDs FOrders;
};

enum TPersonOnPlaceState { ppsStart, ppsLiving, ppsChange, ppsFinish };
// A set of TPersonOnPlaceState (bit 1 << state).
using TPersonOnPlaceStates = int;
constexpr TPersonOnPlaceStates PersonOnPlaceState(TPersonOnPlaceState AState)
{
    return 1 << AState;
}
// The captions of the states in their order, joined by ", ".
QString PersonOnPlaceStatesText(TPersonOnPlaceStates AStates);

// One person on a place per row: the client (empty for an empty place), the
// order, the room and the states; adds "ORDER.", "ITEM." (the room's macros),
// "ITEM.OWNERITEM.NAME" and "STATE".
class TPersonOnPlaceMacroRows : public TPersonMacroRows
{
public:
    explicit TPersonOnPlaceMacroRows(TTlmTable *ATable);
    void Add(const TID &AClient, const TID &AOrder, const TID &AItem, TPersonOnPlaceStates AStates);
    int Count() const { return int(FItems.size()); }
    const TIDs &Clients() const { return FClients; }
    const TIDs &Orders() const { return FOrders; }
    const TIDs &Items() const { return FItems; }
    const QList<TPersonOnPlaceStates> &States() const { return FStates; }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions = nullptr) override;
    QString GetValue(const QString &AFieldName) override;
    void First() override;

private:
    TIDs FClients;
    TIDs FOrders;
    TIDs FItems;
    QList<TPersonOnPlaceStates> FStates;
};

// One row per floor of the rooms actual on the date. A room counts as
// occupied when an order (not cancelled) runs over the date on it; overlapping
// orders on one room count it once.
class TFloorMacroRows : public TMacroRows
{
public:
    TFloorMacroRows(TDateTime ADate, const QStringList &AFloors);
    bool Eof() override { return FIndex >= FFloors.size(); }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions = nullptr) override;
    QString GetValue(const QString &AFieldName) override;

    const QStringList &Floors() const { return FFloors; }
    const QList<TIDs> &FloorItems() const { return FFloorItems; }
    // An order once for each of its rooms on the floor.
    const QList<TIDs> &FloorOrders() const { return FFloorOrders; }
    int OccupiedCount(int AFloor) const { return FFloorOccupied[AFloor]; }
    TMoney CalcOrdersDayPrice(int AFloor) const;
    TMoney CalcOrdersPromoSalary(int AFloor) const;

private:
    TDateTime FDate;
    QStringList FFloors;
    QList<TIDs> FFloorItems;
    QList<TIDs> FFloorOrders;
    QList<int> FFloorOccupied;
};

// A report table as rows of the summary, registered by the reports: the
// macro name, its description and the table's maker (built for the date and
// its month when a template reads it).
struct TMatrixReportRows {
    QString Name;
    QString Description;
    TTlmTableCreator Creator;
};
QList<TMatrixReportRows> &MatrixReportRows();

// One room category on a date for the horizontal table of a spreadsheet
// template ("ITEMTYPESHORZREPORT").
struct TItemTypeOnDate {
    QString RoomType;
    int ItemCount = 0;
    int OccupiedItems = 0;
    TMoney AveMoney;
};
// The categories on a date, installed by the reports; without it the
// horizontal table is not written.
using TItemTypesOnDateProc = std::function<QList<TItemTypeOnDate>(TDateTime ADate)>;
TItemTypesOnDateProc &ItemTypesOnDateHook();

// The macros of the day: dates, the eight client lists, the six lists of
// persons by place, the occupancy counts, the floors and the report tables.
// Rows are added only when the set's fill mode is not mfmPlainValues.
void FillMatrixMacros(TMacros *AMacros, TDateTime ADate);
// The horizontal category table at the macro's cell (row r, column c).
void WriteItemsTypesHorzReport(TExcelWriter *AWriter, int ACol, int ARow,
                               const QList<TItemTypeOnDate> &ATypes);

// ".xls" and ".xlsx" (any case) go to the spreadsheet writer, any other file
// to the word processor; each prints the local copy of the stored template.
void PrintMatrixByTemplate(const QString &ATemplateFileName, TDateTime ADate);
void PrintMatrixExcel(const QString &ATemplateFileName, TDateTime ADate);
void PrintMatrixWord(const QString &ATemplateFileName, TDateTime ADate);
// Which writer PrintMatrixByTemplate takes for a file.
bool MatrixTemplateIsSpreadsheet(const QString &AFileName);
