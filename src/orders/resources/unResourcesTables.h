#pragma once
// Resources rented out by the hour, day or month besides rooms (a sauna, a
// pool, a conference hall): their categories with default prices, the
// resources with their own prices, and the resource orders (bookings of a
// resource for a period, "ResourceExecution") with their lines of services
// and goods. The stock of counted goods follows the goods sold with resource
// orders and with order service lines (the booking variant of the
// warehouse).
#include "orders/tables/unCustomJobsTable.h"
#include "orders/tables/unItemOrdersTable.h"
#include "orders/tables/unServicesTables.h"

class TTlmPricesField;

constexpr int ModuleResources = 2;

class TResourceTypesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    TResourceTypesTable();
    QString ClassName() const override { return QStringLiteral("TResourceTypesTable"); }

    TTlmPricesField *PricePerHour() const { return FPricePerHour; }
    TTlmPricesField *PricePerDay() const { return FPricePerDay; }
    TTlmPricesField *PricePerMonth() const { return FPricePerMonth; }

    // The category's price lists on AOnDate for AFrom..ATo: the day and hour
    // lists for a period in days, the month list for one in months.
    TVariant ActualPricePerDay(const TID &AID, TDateTime AFrom, TDateTime ATo, TDateTime AOnDate);
    TVariant ActualPricePerHour(const TID &AID, TDateTime AFrom, TDateTime ATo, TDateTime AOnDate);
    TVariant ActualPricePerMonth(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                 TDateTime AOnDate);

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmPricesField *FPricePerHour = nullptr;
    TTlmPricesField *FPricePerDay = nullptr;
    TTlmPricesField *FPricePerMonth = nullptr;
};

class TResourcesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    TResourcesTable();
    QString ClassName() const override { return QStringLiteral("TResourcesTable"); }

    // The reference to the category (the hidden part of the lookup).
    TTlmRefField *ResourceType() const { return FResourceType; }
    // The hourly price list (stored as "Price").
    TTlmPricesField *PricePerHour() const { return FPricePerHour; }
    TTlmPricesField *PricePerDay() const { return FPricePerDay; }
    TTlmPricesField *PricePerMonth() const { return FPricePerMonth; }

    // The current resource's own price for AFrom..ATo (a period in days),
    // else its category's.
    virtual TVariant ActualPricePerDayForCurrent(TDateTime AFrom, TDateTime ATo, TDateTime AOnDate);
    virtual TVariant ActualPricePerHourForCurrent(TDateTime AFrom, TDateTime ATo,
                                                  TDateTime AOnDate);
    virtual TVariant ActualPricePerMonthForCurrent(TDateTime AFrom, TDateTime ATo,
                                                   TDateTime AOnDate);

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TResourceTypesTable *Types() const;

    TTlmRefField *FResourceType = nullptr;
    TTlmPricesField *FPricePerHour = nullptr;
    TTlmPricesField *FPricePerDay = nullptr;
    TTlmPricesField *FPricePerMonth = nullptr;
};

class TResourceServicesTable;

class TResourceExecutionsTable : public TCustomItemOrdersTable
{
public:
    QString ClassName() const override { return QStringLiteral("TResourceExecutionsTable"); }

    TTlmStringField *FullName() const { return FFullName; }
    // The reference to the resource (the hidden part of the lookup).
    TTlmRefField *Resource() const { return FResource; }
    TTlmIntegerField *Places() const { return FPlaces; }

    TTlmRefField *GetItem() override { return FResource; }
    QString CurrentItemName() override;
    using TCustomItemOrdersTable::CurrentFillInvoiceItems;
    // One main line for the booking (the measure and count by the price
    // mode), then the order's service lines.
    void CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems) override;
    // Sells the counted goods of the current order's lines at their unit
    // price today, or with AForceDelete returns them all to stock.
    void UpdateCurrentOrderServicesSoldInDepot(bool AForceDelete);

protected:
    void Create() override;
    void CreateItemFields() override;
    void CreateItemAdditFields() override;
    // A new resource order takes its goods from stock.
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    // A deleted one gives them back.
    void BeforeDelete() override;

private:
    bool Processing() const { return Loading() || Duplicating() || Importing(); }

    TTlmStringField *FFullName = nullptr;
    TTlmRefField *FResource = nullptr;
    TTlmStringField *FResourceName = nullptr;
    TTlmIntegerField *FPlaces = nullptr;
};

class TResourceServicesTable : public TCustomServiceJobsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TResourceServicesTable"); }

protected:
    void Create() override;
    void GetOrderFieldParams(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;
    TTlmTable *GetOrdersTable() override;
};

// The warehouse of the booking program: sales for order service lines and
// for resource order lines.
class TBookingDepotInstsTable : public TDepotInstsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBookingDepotInstsTable"); }

    TTlmRefField *OrderServiceID() const { return FOrderServiceID; }
    TTlmRefField *ResourceServiceID() const { return FResourceServiceID; }

    // Keeps the count-based sales of an order's lines (ALines, whose Order
    // holds AOrder; sold through AUsingRefField) in step: with ASold each line
    // of an item sold by count has its count sold at its Summ / Count, else
    // (and for a count of 0 or less) its goods go back to stock.
    void UpdateSoldByCount(TCustomServiceJobsTable *ALines, TTlmRefField *AUsingRefField,
                           const TID &AOrder, bool ASold);
    void CancelSaleByOrderServices(const TIDs &AOrderServices);
    void CancelSaleByResourceServices(const TIDs &AResourceServices);

protected:
    void CreateOrderFields() override;

private:
    TTlmRefField *FOrderServiceID = nullptr;
    TTlmRefField *FResourceServiceID = nullptr;
};

extern TTlmTable *ResourceTypesTable;
extern TTlmTable *ResourcesTable;
extern TTlmTable *ResourceExecutionTable;
extern TTlmTable *ResourceServicesTable;
// Registers the resources and independent-sales modules, the four resource
// tables and the booking warehouse (once).
void RegisterResourcesTables();
