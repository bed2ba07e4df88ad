#pragma once
// The occupancy reports of a day and of a period, shown on the report pages
// "Сегодня" and "Общее по дням" and read by the day summary's templates
// through their row blocks ("ITEMTYPESONDATEREPORT", "CASHBOXONDATEREPORT",
// "DAYREPORT", "MONTHDAYSREPORT"), so their field names and macros are a
// template interface:
// - TItemTypesOnDateReportTable: the room categories on FOnDate (items,
//   occupied, free, started, finished, repairs, percent, money per day);
// - TCashboxOnDateReportTable: the cash box on FOnDate by way of payment;
// - TDayReportTable: per step of FOnPeriod (FPeriodStep) the occupancy, the
//   orders started and finished, the money spread over the days of orders,
//   the payments for orders by way of payment, the expenses by type and the
//   profit;
// - TMonthDaysReportTable: the month of FOnPeriod's start as a grid of days:
//   free items per category, the free and occupied totals and the percent.
// The day report and the month grid take the branch from a page offering
// IDayReportPage; without a page, all branches.
//
//   TDayReportTable day;
//   day.CreateIndependentEx(nullptr, etoNoCancel);
//   day.FOnPeriod = {from, to};
//   day.Build();
#include "reports/unReportTables.h"

#include <QList>

#include <vector>

class TTlmLookupField;
class TTlmPercentField;
class TExpenseReportFields;

// A page with the branch row of the day report ("Общее по дням").
class IDayReportPage
{
public:
    virtual ~IDayReportPage() = default;
    // The chosen branch; empty for all.
    virtual TID ReportFilial() const = 0;
};

// The number of rentable items (rooms holding no others) actual on a date,
// of a branch or of all, that the user may read: what an items tree of the
// date counts as leaves, from one read of the rooms. With ABooked a room
// also counts on the days its bookings widen its actual period to.
class TItemCountOnDates
{
public:
    explicit TItemCountOnDates(const TID &AFilial, const TRoomBookedDays *ABooked = nullptr);
    int Count(TDateTime ADate) const;

private:
    struct TRoom {
        int Owner = -1; // index of the owner; -1 top level, -2 an owner not read
        TDateTime From = 0;
        TDateTime To = 0;
        bool Taken = false; // of the branch and readable
    };
    std::vector<TRoom> FRooms;
};

class TItemTypesOnDateReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemTypesOnDateReportTable"); }

    const TLookupOrRef &RoomType() const { return FRoomType; }
    TTlmIntegerField *ItemCount() const { return FItemCount; }
    TTlmIntegerField *OccupiedItems() const { return FOccupiedItems; }
    TTlmIntegerField *FreeItems() const { return FFreeItems; }
    TTlmIntegerField *OrdersStart() const { return FOrdersStart; }
    TTlmIntegerField *OrdersFinish() const { return FOrdersFinish; }
    TTlmIntegerField *OrdersRepair() const { return FOrdersRepair; }
    TTlmPercentField *Percent() const { return FPercent; }
    TTlmCurrencyField *AveMoney() const { return FAveMoney; }

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    TLookupOrRef FRoomType;
    TTlmIntegerField *FItemCount = nullptr;
    TTlmIntegerField *FOccupiedItems = nullptr;
    TTlmIntegerField *FFreeItems = nullptr;
    TTlmIntegerField *FOrdersStart = nullptr;
    TTlmIntegerField *FOrdersFinish = nullptr;
    TTlmIntegerField *FOrdersRepair = nullptr;
    TTlmPercentField *FPercent = nullptr;
    TTlmCurrencyField *FAveMoney = nullptr;
};

// One category of a built TItemTypesOnDateReportTable (the day summary's
// horizontal table of a spreadsheet).
struct TItemTypeOnDateRow {
    QString RoomType;
    int ItemCount = 0;
    int OccupiedItems = 0;
    TMoney AveMoney;
};
// The categories on the date in the table's order of names.
QList<TItemTypeOnDateRow> ItemTypesOnDateRows(TDateTime ADate);

class TCashboxOnDateReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxOnDateReportTable"); }

    TTlmIntegerField *Sort() const { return FSort; }
    TTlmStringField *Name() const { return FName; }
    TTlmCurrencyField *OrdersMoney() const { return FOrdersMoney; }
    TTlmCurrencyField *Money() const { return FMoney; }
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    TTlmIntegerField *FSort = nullptr;
    TTlmStringField *FName = nullptr;
    TTlmCurrencyField *FOrdersMoney = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
};

class TDayReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TDayReportTable"); }

    TTlmDateField *Date() const { return FDate; }
    TTlmIntegerField *ItemCount() const { return FItemCount; }
    TTlmIntegerField *OccupiedItems() const { return FOccupiedItems; }
    TTlmIntegerField *OccupiedPlaces() const { return FOccupiedPlaces; }
    TTlmIntegerField *ClientCount() const { return FClientCount; }
    TTlmPercentField *Percent() const { return FPercent; }
    TTlmPercentField *PercentFromStart() const { return FPercentFromStart; }
    TTlmIntegerField *OrdersStart() const { return FOrdersStart; }
    TTlmIntegerField *OrdersFinish() const { return FOrdersFinish; }
    TTlmCurrencyField *AveMoney() const { return FAveMoney; }
    TTlmCurrencyField *AveMoneyReceived() const { return FAveMoneyReceived; }
    TTlmCurrencyField *OrdersPromoSalary() const { return FOrdersPromoSalary; }
    TTlmCurrencyField *OrdersCash() const { return FOrdersCash; }
    TTlmCurrencyField *OrdersCard() const { return FOrdersCard; }
    TTlmCurrencyField *OrdersCashCard() const { return FOrdersCashCard; }
    TTlmCurrencyField *OrdersInvoice() const { return FOrdersInvoice; }
    TTlmCurrencyField *OrdersMoney() const { return FOrdersMoney; }
    TExpenseReportFields *Expense() const { return FExpense; }
    TTlmCurrencyField *Profit() const { return FProfit; }
    // The first and last date that received data in the last build.
    const TDatePeriod &ProcessedPeriod() const { return FProcessedPeriod; }

    // Today's row has the background colouring.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    struct TDayRow;
    // The row of a date's step in ARows (made when missing), widening the
    // processed period.
    TDayRow &RowOf(std::vector<TDayRow> &ARows, QHash<TDateTime, int> &AIndex, TDateTime ADate,
                   bool AWiden = true);
    void WriteRows(const std::vector<TDayRow> &ARows);

    TDatePeriod FProcessedPeriod;
    TTlmDateField *FDate = nullptr;
    TTlmIntegerField *FItemCount = nullptr;
    TTlmIntegerField *FOccupiedItems = nullptr;
    TTlmIntegerField *FOccupiedPlaces = nullptr;
    TTlmIntegerField *FClientCount = nullptr;
    TTlmPercentField *FPercent = nullptr;
    TTlmPercentField *FPercentFromStart = nullptr;
    TTlmIntegerField *FOrdersStart = nullptr;
    TTlmIntegerField *FOrdersFinish = nullptr;
    TTlmCurrencyField *FAveMoney = nullptr;
    TTlmCurrencyField *FAveMoneyReceived = nullptr;
    TTlmCurrencyField *FOrdersPromoSalary = nullptr;
    TTlmCurrencyField *FOrdersCash = nullptr;
    TTlmCurrencyField *FOrdersCard = nullptr;
    TTlmCurrencyField *FOrdersCashCard = nullptr;
    TTlmCurrencyField *FOrdersInvoice = nullptr;
    TTlmCurrencyField *FOrdersMoney = nullptr;
    TExpenseReportFields *FExpense = nullptr;
    TTlmCurrencyField *FProfit = nullptr;
};

class TMonthDaysReportTable : public TTlmReportTable
{
public:
    static constexpr int MaxDays = 31;
    // The values of Sort.
    enum : int { mdsCategory = 0, mdsFree = 1, mdsOccupied = 2, mdsPercent = 3 };

    QString ClassName() const override { return QStringLiteral("TMonthDaysReportTable"); }

    TTlmIntegerField *Sort() const { return FSort; }
    const TLookupOrRef &RoomType() const { return FRoomType; }
    TTlmStringField *Name() const { return FName; }
    // Day 1 to 31.
    TTlmStringField *CellValue(int ADay) const { return FCellValues[ADay - 1]; }
    TTlmIntegerField *TotalCount(int ADay) const { return FTotalCounts[ADay - 1]; }
    TTlmPercentField *Percent() const { return FPercent; }

    int CurrentImageIndex() override;
    // A negative free count of a category is important.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    TTlmIntegerField *FSort = nullptr;
    TLookupOrRef FRoomType;
    TTlmStringField *FName = nullptr;
    TTlmStringField *FCellValues[MaxDays] = {};
    TTlmIntegerField *FTotalCounts[MaxDays] = {};
    TTlmPercentField *FPercent = nullptr;
};
