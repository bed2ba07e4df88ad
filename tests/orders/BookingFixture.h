/*
 * Gives the booking tests a ready database and short helpers to fill it. The constructor fixes the
 * clock, registers the tables, installs the pricing procedures, makes the tables and only then
 * takes typed pointers to them. The Add helpers write one record each, in a transaction of its
 * own, and return its id for the next: a catalogue item's id goes to AddLot and AddLine, a
 * resource's to AddExecution, and that order's to AddLine. Stock reads the lots back as text to
 * compare. The clock is shared by the whole process, so the destructor puts the machine's own
 * back.
 */
#pragma once
// A database of the order-like tables for their tests: the settings and
// tariffs, the orders with their service and promo-code lines, the catalogue
// and the warehouse, the resources and their orders, the promo codes and the
// invoices, registered as start-up registers them (the booking variants in
// place) and made as the database object makes them. Today is fixed.
#include "../model/SettingsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unGenTable.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unPromoCodesTables.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/pricing/unOrderPricing.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/resources/unResourcesTables.h"

// 2024-01-01, a Monday.
constexpr TDateTime BookingToday = 45292;

// The whole part of a TDateTime is the day and the fraction the time, so this is noon: 45292.5 is
// 12:00 on 2024-01-01.
inline TDateTime BookingClock()
{
    return BookingToday + 0.5;
}

class BookingDataBase : public ModelDataBase
{
public:
    // Typed views of the global table variables, null until the constructor has made the tables.
    TOrdersTable *orders = nullptr;
    TServicesTable *services = nullptr;
    TBookingDepotInstsTable *depot = nullptr;
    TOrderServicesTable *orderServices = nullptr;
    TResourceTypesTable *types = nullptr;
    TResourcesTable *resources = nullptr;
    TResourceExecutionsTable *executions = nullptr;
    TResourceServicesTable *lines = nullptr;
    TPricesTable *prices = nullptr;

    // Static, so the tables can be registered without building a database.
    static void RegisterTables()
    {
        RegisterGeneralSettingsTables();
        RegisterPricesTable();
        RegisterPromoCodesTables();
        RegisterInvoicesTable();
        RegisterPromoutersTable();
        RegisterBookingTables();
    }

    BookingDataBase()
    {
        // Comes first, so that whatever asks for the time while the tables are being made already
        // gets the fixed one.
        TDateTimeObject::Instance().SetMachineClock(&BookingClock);
        RegisterTables();
        // Other tests may have replaced what pricing installs.
        InstallOrderPricingProcs();
        // The table variables are passed by address, so their values are read only after this
        // call, never before it.
        Make({&GeneralValuesTable, &GenTable, &PricesTable, &OrdersTable, &ServicesTable,
              &DepotInstsTable, &OrderServicesTable, &OrderPromoCodesTable, &ResourceTypesTable,
              &ResourcesTable, &ResourceExecutionTable, &ResourceServicesTable,
              &PromoCodeTemplatesTable, &PromoCodeRulesTable, &PromoCodesTable, &InvoicesTable,
              &PromoutersTable},
             {ModuleResources, ModuleDepot, ModulePromoCodes, ModuleIndependentSales,
              ModuleServices, 16384, 32768});
        orders = Orders();
        services = static_cast<TServicesTable *>(ServicesTable);
        // The casts are unchecked: this one holds only because RegisterBookingTables() puts the
        // booking variant of the table in place.
        depot = static_cast<TBookingDepotInstsTable *>(DepotInstsTable);
        orderServices = static_cast<TOrderServicesTable *>(OrderServicesTable);
        types = static_cast<TResourceTypesTable *>(ResourceTypesTable);
        resources = static_cast<TResourcesTable *>(ResourcesTable);
        executions = static_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
        lines = static_cast<TResourceServicesTable *>(ResourceServicesTable);
        prices = static_cast<TPricesTable *>(PricesTable);
    }
    ~BookingDataBase() override
    {
        // Without this, later tests in the same process would go on living at noon of
        // BookingToday.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // Runs AMake between the start and the end of one normal transaction and passes on the id it
    // returns, so the caller gets the id with the transaction already ended.
    template <class F> TID InTransaction(F &&AMake)
    {
        BeginTransaction(etpNormal);
        const TID id = AMake();
        EndTransaction();
        return id;
    }
    // ASet fills the fields of the record being added. It is captured by reference, which is fine
    // as it runs before this call returns.
    template <class F> TID AddIn(TTlmTable *ATable, F &&ASet)
    {
        return InTransaction([&] { return AddRecord(ATable, ASet); });
    }

    // A catalogue item: kept in stock by count, by instances, or not at all.
    enum Stock { NotKept, ByCount, ByInstances };
    // The kind of stock becomes two flags: NotKept sets neither, ByCount only UseInDepot,
    // ByInstances both.
    TID AddService(const QString &AName, Stock AStock = ByCount)
    {
        return AddIn(services, [&] {
            services->NameField()->SetValue(AName);
            services->Measure()->SetValue(QStringLiteral("шт."));
            services->UseInDepot()->SetValue(AStock != NotKept);
            services->DepotInstances()->SetValue(AStock == ByInstances);
        });
    }
    // A lot in stock.
    TID AddLot(const TID &AService, double ACount)
    {
        return AddIn(depot, [&] {
            depot->Service()->SetValue(AService);
            depot->State()->SetValue(disInStock);
            depot->Count()->SetValue(ACount);
        });
    }
    // Without AType the resource gets an empty type reference.
    TID AddResource(const QString &AName, const TID &AType = {})
    {
        return AddIn(resources, [&] {
            resources->NameField()->SetValue(AName);
            resources->ResourceType()->SetValue(AType);
        });
    }
    // A resource order from AFrom to ATo (date-times).
    TID AddExecution(const TID &AResource, TDateTime AFrom, TDateTime ATo, int APriceMode,
                     double APrice = 0)
    {
        return AddIn(executions, [&] {
            executions->Resource()->SetValue(AResource);
            // Writes to the record being added, so it has to stay inside this function.
            SetPeriod(AFrom, ATo);
            executions->PriceMode()->SetValue(APriceMode);
            // A price of 0 leaves the field unset, so this helper can't store an explicit zero
            // price.
            if (APrice != 0)
                executions->Price()->SetValue(TMoney::FromDouble(APrice));
        });
    }
    // Splits each moment into its date and time fields: 45292.5 gives the date 45292 and the time
    // 0.5, which is 12:00. It works on the current record of executions, so call it only while
    // that record is being added or edited.
    void SetPeriod(TDateTime AFrom, TDateTime ATo)
    {
        executions->DateFrom()->SetValue(DateOf(AFrom));
        executions->TimeFrom()->SetValue(TimeOf(AFrom));
        executions->DateTo()->SetValue(DateOf(ATo));
        executions->TimeTo()->SetValue(TimeOf(ATo));
    }
    // A line of a resource order.
    TID AddLine(const TID &AExecution, const TID &AService, double ACount, double APrice)
    {
        return AddIn(lines, [&] {
            lines->Order()->SetValue(AExecution);
            lines->Service()->SetValue(AService);
            lines->Count()->SetValue(ACount);
            lines->Price()->SetValue(TMoney::FromDouble(APrice));
        });
    }
    // The stock as "count state price line" per instance of a service, in
    // table order.
    QStringList Stock(const TID &AService)
    {
        QStringList result;
        // Held until the return, as the loop walks the shared table. The walk moves the table's
        // own cursor, so the current record is another one afterwards.
        TTableReadLock lock(depot);
        for (depot->First(); !depot->Eof(); depot->Next())
            if (depot->Service()->Value() == AService)
                result << QStringLiteral("%1 %2 %3 %4")
                              .arg(depot->Count()->AsDisplayText(),
                                   QString::number(depot->State()->Value()),
                                   depot->ProcessPrice()->IsNull()
                                       ? QStringLiteral("-")
                                       : depot->ProcessPrice()->Value().ToString(),
                                   depot->ResourceServiceID()->Value().isEmpty()
                                       ? QStringLiteral("-")
                                       : QStringLiteral("line"));
        return result;
    }
};
