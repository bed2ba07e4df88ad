#pragma once
// The clients and partners tables of the analytics section:
// - TTotalsByClientsTable: per client the orders, the days stayed and the
//   accommodation before and after discounts (an order's amounts shared
//   evenly by its guests); TTotalsByClientsSummTable: the clients with no,
//   one, two and three or more orders; and the counts of the gender pie;
// - TCalcPartnersTable: per partner the orders brought as agent in a
//   period, their days and their price.
//
//   Analytics::TClientsGenders genders = Analytics::FillTotalsByClients(&clients, &summ, true);
#include "reports/unReportTables.h"

class TTlmFloatField;
class TTlmPercentField;

namespace Analytics
{

class TTotalsByClientsTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByClientsTable"); }

    const TLookupOrRef &Client() const { return FClient; }
    TTlmBooleanField *IsCompany() const { return FIsCompany; }
    TTlmBooleanField *BlackList() const { return FBlackList; }
    TTlmIntegerField *Orders() const { return FOrders; }
    TTlmFloatField *Days() const { return FDays; }
    TTlmCurrencyField *PriceWithoutDiscount() const { return FPriceWithoutDiscount; }
    TTlmCurrencyField *PriceDiscount() const { return FPriceDiscount; }
    TTlmCurrencyField *PriceWithDiscount() const { return FPriceWithDiscount; }

    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TLookupOrRef FClient;
    TTlmBooleanField *FIsCompany = nullptr;
    TTlmBooleanField *FBlackList = nullptr;
    TTlmIntegerField *FOrders = nullptr;
    TTlmFloatField *FDays = nullptr;
    TTlmCurrencyField *FPriceWithoutDiscount = nullptr;
    TTlmCurrencyField *FPriceDiscount = nullptr;
    TTlmCurrencyField *FPriceWithDiscount = nullptr;
};

class TTotalsByClientsSummTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalsByClientsSummTable"); }

    TTlmStringField *Text() const { return FText; }
    TTlmIntegerField *Count() const { return FCount; }
    TTlmPercentField *Percent() const { return FPercent; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmStringField *FText = nullptr;
    TTlmIntegerField *FCount = nullptr;
    TTlmPercentField *FPercent = nullptr;
};

// The clients counted by gender for the pie.
struct TClientsGenders {
    int Men = 0;
    int Women = 0;
    int NoData = 0;
    int Companies = 0;
    // Companies count apart only while the companies field is on.
    bool WithCompanies = false;
    bool Cancelled = false;
    int Total() const { return Men + Women + NoData + Companies; }
};

// Clears and fills both client tables from the clients the user may read
// and the orders counted (with bookings as asked, continuation parts aside)
// that have guests; the accommodation of every order of the same number is
// taken together and shared by the order's guests.
TClientsGenders FillTotalsByClients(TTotalsByClientsTable *ATable,
                                    TTotalsByClientsSummTable *ASumm, bool AWithBookings);

class TCalcPartnersTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCalcPartnersTable"); }

    const TLookupOrRef &Partner() const { return FPartner; }
    TTlmIntegerField *Orders() const { return FOrders; }
    TTlmFloatField *Days() const { return FDays; }
    TTlmCurrencyField *Money() const { return FMoney; }

    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TLookupOrRef FPartner;
    TTlmIntegerField *FOrders = nullptr;
    TTlmFloatField *FDays = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
};

// Clears and fills a row per partner (in name order) with the orders they
// brought overlapping the period: all days of such an order, and its count
// and price once for a stay of several parts. False when cancelled.
bool FillCalcPartners(TCalcPartnersTable *ATable, const TDatePeriod &APeriod, bool AWithBookings);

} // namespace Analytics
