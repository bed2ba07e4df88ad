#pragma once
// Reports that total orders by a key: promo codes ("Промокоды"), agents
// ("Агенты"), and every client ("Клиенты") with the five sector
// calculators of its charts.
//
// A page offers its own rows through small interfaces: whether cancelled
// orders count (IIncludeCancelledReportPage) and which clients to keep
// (IClientsReportPage). Without a page a table counts no cancelled order
// and keeps every client.
#include "reports/unReportTables.h"

#include <functional>

class TClientsTable;

class IIncludeCancelledReportPage
{
public:
    virtual ~IIncludeCancelledReportPage() = default;
    // "Включая также аннулированные заказы".
    virtual bool IncludeCancelled() const = 0;
};

// The report table of a page's first grid item (nullptr without a page);
// the page's class offers it.
class IReportPageItems
{
public:
    virtual ~IReportPageItems() = default;
    virtual TTlmReportTable *FirstItemTable() const = 0;
};

// Which clients the clients report keeps.
enum TClientsReportMode { crmAll = 0, crmInOrders = 1 };

class IClientsReportPage
{
public:
    virtual ~IClientsReportPage() = default;
    virtual int ClientsMode() const = 0;
};

// One row per promo code used on a line of an order created in the creation
// period and staying in the execution period (its last day dropped), with
// the discount the code gave and the code's owners and notes.
class TPromoCodeReportTable : public TCustomOrdersTotalReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPromoCodeReportTable"); }
    const TLookupOrRef &PromoCode() const { return FPromoCode; }
    TTlmCurrencyField *PromoDiscount() const { return FPromoDiscount; }
    const TLookupOrRef &OwnerClient() const { return FOwnerClient; }
    const TLookupOrRef &OwnerPartner() const { return FOwnerPartner; }

protected:
    void Create() override;
    void CreateFields() override;
    void CreateKeyFields() override;
    void DoBuild() override;

private:
    TLookupOrRef FPromoCode;
    TTlmCurrencyField *FPromoDiscount = nullptr;
    TLookupOrRef FOwnerClient;
    TLookupOrRef FOwnerPartner;
};

// One row per combination of an order's four agent references (employee,
// partner, client, campaign), named after the first one set; the orders
// staying in the report period. The orders naming no agent make one row
// named PromouterReportNoAgentName ("Без агента").
QString PromouterReportNoAgentName();

class TPromouterReportTable : public TCustomOrdersTotalReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPromouterReportTable"); }
    TTlmRefField *PromoEmployeeID() const { return FPromoEmployeeID; }
    TTlmRefField *PromoPartnerID() const { return FPromoPartnerID; }
    TTlmRefField *PromoClientID() const { return FPromoClientID; }
    TTlmRefField *PromoAdvertisingCampaignID() const { return FPromoAdvertisingCampaignID; }
    TTlmStringField *Name() const { return FName; }

protected:
    void Create() override;
    void CreateFields() override;
    void CreateKeyFields() override;
    void DoBuild() override;

private:
    TTlmRefField *FPromoEmployeeID = nullptr;
    TTlmRefField *FPromoPartnerID = nullptr;
    TTlmRefField *FPromoClientID = nullptr;
    TTlmRefField *FPromoAdvertisingCampaignID = nullptr;
    TTlmStringField *FName = nullptr;
};

// One sector per row of the page's first grid (an agents table): its name
// and its number of orders, or the cost of its orders.
class TOrderCountSectorCalculator : public TSectorCalculator
{
public:
    using TSectorCalculator::TSectorCalculator;
    void Build() override;
};

class TOrdersPriceSectorCalculator : public TSectorCalculator
{
public:
    using TSectorCalculator::TSectorCalculator;
    void Build() override;
};

// One row per readable client whose ActualFrom lies in the report period
// (every readable client for an open period) with its orders: each order
// not continuing another adds 1 and its price and payment shared equally
// among its clients (to 1/10,000).
class TClientReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TClientReportTable"); }
    const TLookupOrRef &Client() const { return FClient; }
    TTlmIntegerField *ClientImageIndex() const { return FClientImageIndex; }
    const TLookupArrOrRefs &ClientMarks() const { return FClientMarks; }
    TTlmBooleanField *IsCompany() const { return FIsCompany; }
    TTlmBooleanField *BlackList() const { return FBlackList; }
    // The field "Orders".
    TTlmIntegerField *OrdersCount() const { return FOrders; }
    TTlmCurrencyField *OrdersPrice() const { return FOrdersPrice; }
    TTlmCurrencyField *OrdersPriceReceived() const { return FOrdersPriceReceived; }

    int CurrentImageIndex() override;
    // The inherited attributes, then the style of the client's marks.
    void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs) override;

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    TLookupOrRef FClient;
    TTlmIntegerField *FClientImageIndex = nullptr;
    TLookupArrOrRefs FClientMarks;
    TTlmBooleanField *FIsCompany = nullptr;
    TTlmBooleanField *FBlackList = nullptr;
    TTlmIntegerField *FOrders = nullptr;
    TTlmCurrencyField *FOrdersPrice = nullptr;
    TTlmCurrencyField *FOrdersPriceReceived = nullptr;
};

// The sectors of the clients report's charts, over the rows of the page's
// first grid (a clients table). Gender, age and foreigners skip companies.
class TCustomClientsSectorCalculator : public TSectorCalculator
{
public:
    using TSectorCalculator::TSectorCalculator;

protected:
    // The clients report of the page; nullptr without one.
    TClientReportTable *ClientsReport() const;
    // Calls AProc with the clients table on each row's client (located;
    // rows whose client is gone are skipped), companies skipped unless
    // AWithCompanies.
    void ForEachClient(bool AWithCompanies, const std::function<void(TClientsTable *)> &AProc);
    // Two sectors: the clients without and with a flag of the clients table.
    void AddFlagSectors(bool AWithCompanies, TTlmBooleanField *(TClientsTable::*AFlag)() const,
                        const QString &ANo, const QString &AYes);
};

class TGenderClientsSectorCalculator : public TCustomClientsSectorCalculator
{
public:
    using TCustomClientsSectorCalculator::TCustomClientsSectorCalculator;
    void Build() override;
};

// "0" to "99" and "100+"; clients without a birthday, or with a negative
// age, are in none.
class TAgeClientsSectorCalculator : public TCustomClientsSectorCalculator
{
public:
    using TCustomClientsSectorCalculator::TCustomClientsSectorCalculator;
    void Build() override;
};

class TForeignClientsSectorCalculator : public TCustomClientsSectorCalculator
{
public:
    using TCustomClientsSectorCalculator::TCustomClientsSectorCalculator;
    void Build() override;
};

class TCompanyClientsSectorCalculator : public TCustomClientsSectorCalculator
{
public:
    using TCustomClientsSectorCalculator::TCustomClientsSectorCalculator;
    void Build() override;
};

class TBackClientsSectorCalculator : public TCustomClientsSectorCalculator
{
public:
    using TCustomClientsSectorCalculator::TCustomClientsSectorCalculator;
    void Build() override;
};

