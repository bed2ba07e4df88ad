#pragma once
// The items and services tables of the analytics section, over a period cut
// at today:
// - per item and per category ("Позиции"): the orders that lived there,
//   their guests, the days used and under repair, and the received money of
//   those days;
// - per service, item and category ("Услуги и товары"): the amounts and
//   counts of the orders' services and goods spread over the order's days
//   that fall in the period.
// Only living and departed orders count; repairs are orders in repair.
//
//   Analytics::TTotalsByItemFill fill = Analytics::FillTotalsByItem(&items, &types, period);
#include "reports/unReportTables.h"

class TTlmFloatField;

namespace Analytics
{

class TCustomTotalsByItemTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomTotalsByItemTable"); }

    TTlmIntegerField *Orders() const { return FOrders; }
    TTlmIntegerField *WorkDays() const { return FWorkDays; }
    TTlmIntegerField *RepairDays() const { return FRepairDays; }
    TTlmIntegerField *Clients() const { return FClients; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }

protected:
    void CreateFields() override;
    virtual void CreateKeyFields() {}

private:
    TTlmIntegerField *FOrders = nullptr;
    TTlmIntegerField *FWorkDays = nullptr;
    TTlmIntegerField *FRepairDays = nullptr;
    TTlmIntegerField *FClients = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
};

class TTotalsByItemTable : public TCustomTotalsByItemTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByItemTable"); }
    const TLookupOrRef &Room() const { return FRoom; }
    const TLookupOrRef &RoomType() const { return FRoomType; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FRoom;
    TLookupOrRef FRoomType;
};

class TTotalsByItemTypeTable : public TCustomTotalsByItemTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByItemTypeTable"); }
    const TLookupOrRef &RoomType() const { return FRoomType; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FRoomType;
};

// The period of both pages: an open or future end becomes today.
TDatePeriod ItemsAnalyticsPeriod(const TDatePeriod &APeriod);

// What the items fill found for the occupancy chart.
struct TTotalsByItemFill {
    TDatePeriod Period;        // as cut at today
    TDateTime EarliestStart = 0; // of the orders starting in the period
    bool Cancelled = false;
    // The days from the earliest start to the period end, both included.
    qint64 DayCount() const { return qint64(Period.Finish) - qint64(EarliestStart) + 1; }
};

// Clears and fills a row per room actual in the period the user may read
// and per category.
TTotalsByItemFill FillTotalsByItem(TTotalsByItemTable *AItems, TTotalsByItemTypeTable *ATypes,
                                   const TDatePeriod &APeriod);

class TCustomTotalsByServiceTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomTotalsByServiceTable"); }
    TTlmFloatField *Count() const { return FCount; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }

protected:
    void CreateFields() override;
    virtual void CreateKeyFields() {}

private:
    TTlmFloatField *FCount = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
};

class TTotalsByServiceTable : public TCustomTotalsByServiceTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByServiceTable"); }
    const TLookupOrRef &Service() const { return FService; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FService;
};

class TTotalsByServiceInRoomTable : public TCustomTotalsByServiceTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByServiceInRoomTable"); }
    const TLookupOrRef &Room() const { return FRoom; }
    const TLookupOrRef &RoomType() const { return FRoomType; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FRoom;
    TLookupOrRef FRoomType;
};

class TTotalsByServiceInRoomTypeTable : public TCustomTotalsByServiceTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByServiceInRoomTypeTable"); }
    const TLookupOrRef &RoomType() const { return FRoomType; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FRoomType;
};

// Clears and fills a row per service, per room actual in the period and per
// category (each in name order) with the services of the orders spread over
// the order's days in the period and shared by its rooms. False when
// cancelled.
bool FillTotalsByService(TTotalsByServiceTable *AServices, TTotalsByServiceInRoomTable *ARooms,
                         TTotalsByServiceInRoomTypeTable *ATypes, const TDatePeriod &APeriod);

} // namespace Analytics
