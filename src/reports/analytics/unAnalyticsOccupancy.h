#pragma once
// The occupancy tables of the analytics section (Qt Core; their page, view
// and charts are in src/forms/reports/analytics), each filled by one routine
// from the orders and rooms of the open database:
// - TTotalsByDateTable ("За период"): one row per date of the period with
//   the items, places and guests occupied, the orders started and finished
//   and every order's money spread evenly over its days;
// - TPeriodsReportTable ("По месяцам"): one row per month an order starts
//   in, each order counted whole in its first month;
// - TItemsStateTable and TItemsStateTotalsTable ("Статус позиций"): every
//   node of the items tree on a date with whether an order starts, runs or
//   finishes on it, and the totals of items occupied and free.
// The classes live in the namespace Analytics: other report units have
// classes of the same names and other shapes.
//
//   Analytics::TTotalsByDateTable table;
//   table.CreateIndependentEx(nullptr, etoNoCancel);
//   const Analytics::TTotalsByDateFill fill = Analytics::FillTotalsByDate(&table, {from, to});
#include "reports/unReportTables.h"

class TTlmDateField;
class TTlmPercentField;

namespace Analytics
{

class TTotalsByDateTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByDateTable"); }

    TTlmDateField *Date() const { return FDate; }
    TTlmIntegerField *LocationCount() const { return FLocationCount; }
    TTlmIntegerField *OccupiedPlaces() const { return FOccupiedPlaces; }
    TTlmIntegerField *ClientCount() const { return FClientCount; }
    TTlmPercentField *Percent() const { return FPercent; }
    TTlmIntegerField *StartCount() const { return FStartCount; }
    TTlmIntegerField *EndCount() const { return FEndCount; }
    TTlmCurrencyField *Money() const { return FMoney; }
    TTlmCurrencyField *MoneyReceived() const { return FMoneyReceived; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmDateField *FDate = nullptr;
    TTlmIntegerField *FLocationCount = nullptr;
    TTlmIntegerField *FOccupiedPlaces = nullptr;
    TTlmIntegerField *FClientCount = nullptr;
    TTlmPercentField *FPercent = nullptr;
    TTlmIntegerField *FStartCount = nullptr;
    TTlmIntegerField *FEndCount = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
    TTlmCurrencyField *FMoneyReceived = nullptr;
};

// What a fill of the per-day table found: the earliest and latest dates an
// order touched (0 when none), and whether the progress was cancelled.
struct TTotalsByDateFill {
    TDateTime First = 0;
    TDateTime Last = 0;
    bool Cancelled = false;
};

// Clears and fills the per-day table over the period (both ends included,
// an open end unbounded) from the orders counted with bookings and
// continuation parts: every day of an order before its departure date adds
// its items, their places, its guests and its money per day (Price and
// PriceReceived over Days); a first part adds a start on its arrival date,
// a last part an end on its departure date. Missing dates between the first
// and the last get empty rows; the percent is the items occupied over the
// rooms actual in the period.
TTotalsByDateFill FillTotalsByDate(TTotalsByDateTable *ATable, const TDatePeriod &APeriod);

class TPeriodsReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPeriodsReportTable"); }

    TTlmDateField *PeriodFrom() const { return FPeriodFrom; }
    TTlmStringField *PeriodName() const { return FPeriodName; }
    TTlmIntegerField *StartedOrders() const { return FStartedOrders; }
    TTlmIntegerField *OrderDays() const { return FOrderDays; }
    TTlmIntegerField *LocationCount() const { return FLocationCount; }
    TTlmIntegerField *OccupiedPlaces() const { return FOccupiedPlaces; }
    TTlmPercentField *Percent() const { return FPercent; }
    TTlmIntegerField *ClientCount() const { return FClientCount; }
    TTlmCurrencyField *Money() const { return FMoney; }
    TTlmCurrencyField *MoneyReceived() const { return FMoneyReceived; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmDateField *FPeriodFrom = nullptr;
    TTlmStringField *FPeriodName = nullptr;
    TTlmIntegerField *FStartedOrders = nullptr;
    TTlmIntegerField *FOrderDays = nullptr;
    TTlmIntegerField *FLocationCount = nullptr;
    TTlmIntegerField *FOccupiedPlaces = nullptr;
    TTlmPercentField *FPercent = nullptr;
    TTlmIntegerField *FClientCount = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
    TTlmCurrencyField *FMoneyReceived = nullptr;
};

// The name of a month row: "Март 2024".
QString PeriodsReportMonthName(TDateTime AMonthStart);

// Clears and fills the per-month table (a year other than 0 takes only the
// orders starting in it) from the orders counted without bookings, with
// continuation parts: an order counts whole in the month it starts in; its
// days and item-days always, its start, places, guests and money only as a
// first part. The percent takes every month as 30 days over all rooms.
// False when the progress was cancelled.
bool FillPeriodsReport(TPeriodsReportTable *ATable, int AYear);

class TItemsStateTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemsStateTable"); }

    const TLookupOrRef &Item() const { return FItem; }
    const TLookupOrRef &ItemType() const { return FItemType; }
    TTlmBooleanField *OrdersStarted() const { return FOrdersStarted; }
    TTlmBooleanField *Occupied() const { return FOccupied; }
    TTlmBooleanField *OrdersFinished() const { return FOrdersFinished; }
    TTlmBooleanField *Activity() const { return FActivity; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TLookupOrRef FItem;
    TLookupOrRef FItemType;
    TTlmBooleanField *FOrdersStarted = nullptr;
    TTlmBooleanField *FOccupied = nullptr;
    TTlmBooleanField *FOrdersFinished = nullptr;
    TTlmBooleanField *FActivity = nullptr;
};

class TItemsStateTotalsTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemsStateTotalsTable"); }

    TTlmStringField *ItemsText() const { return FItemsText; }
    TTlmStringField *OccupiedCount() const { return FOccupiedCount; }
    TTlmStringField *FreeCount() const { return FFreeCount; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmStringField *FItemsText = nullptr;
    TTlmStringField *FOccupiedCount = nullptr;
    TTlmStringField *FFreeCount = nullptr;
};

// Clears and fills the state of every node of the items tree actual on the
// date (an item holding others included) with the orders, repairs and
// cancelled ones aside, overlapping the day: whether one starts, occupies
// or finishes on the node, its owners or its children. The totals get one
// row: the number of items, of items with an order and of the others.
void FillItemsState(TItemsStateTable *ATable, TItemsStateTotalsTable *ATotals, TDateTime ADate);

} // namespace Analytics
