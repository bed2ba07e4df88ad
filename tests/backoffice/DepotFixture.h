/*
 * Builds a warehouse database with a fixed clock and makes its records in one call each. The
 * constructor sets the clock, registers the tables, creates them and then takes typed pointers to
 * them. The Add methods go through AddIn, which wraps AddRecord in a transaction, and return the
 * new TID, so a service or an employee can be passed on to AddLot.
 */
#pragma once
// A database of the catalogue, the warehouse and the employees for the
// warehouse's tests, registered as start-up registers them.
#include "../model/SettingsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unGeneralValues.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/tables/unServicesTables.h"

// 2024-03-01.
constexpr TDateTime DepotToday = 45352;

// Gives 45352.5, noon of the day, so the date part is DepotToday. It is a plain function because
// its address is installed as the machine clock.
inline TDateTime DepotClock()
{
    return DepotToday + 0.5;
}

class DepotDataBase : public ModelDataBase
{
public:
    TServicesTable *services = nullptr;
    TDepotInstsTable *depot = nullptr;
    TEmployeesTable *persons = nullptr;

    enum Stock { NotKept, ByCount, ByInstances };

    explicit DepotDataBase(TIntegerDynArray AModules = {ModuleDepot, ModuleServices, 19})
    {
        // Set before the tables are made, so code that asks this object for the time during
        // start-up already gets the fixed moment.
        TDateTimeObject::Instance().SetMachineClock(&DepotClock);
        RegisterGeneralSettingsTables();
        RegisterPricesTable();
        RegisterEmployeesTables();
        RegisterPartnersTable();
        // The plain catalogue and warehouse: the booking variants would stay
        // registered for the other tests of the program.
        RegisterServicesTables();
        Make({&GeneralValuesTable, &GenTable, &PricesTable, &ServicesTable, &DepotInstsTable,
              &PersonsTable, &PartnersTable},
             AModules);
        services = static_cast<TServicesTable *>(ServicesTable);
        depot = static_cast<TDepotInstsTable *>(DepotInstsTable);
        persons = static_cast<TEmployeesTable *>(PersonsTable);
    }
    // The clock belongs to a shared instance that outlives this database; without the reset, later
    // tests in the same process would keep reading the fixed noon.
    ~DepotDataBase() override { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }

    template <class F> TID InTransaction(F &&AMake)
    {
        // The TID is kept in a local so that the transaction is ended before the caller gets it.
        BeginTransaction(etpNormal);
        const TID id = AMake();
        EndTransaction();
        return id;
    }
    template <class F> TID AddIn(TTlmTable *ATable, F &&ASet)
    {
        return InTransaction([&] { return AddRecord(ATable, ASet); });
    }
    TID AddService(const QString &AName, Stock AStock = ByCount, const QString &ABarcode = {},
                   const TID &AOrdersMark = {})
    {
        return AddIn(services, [&] {
            services->NameField()->SetValue(AName);
            services->Measure()->SetValue(QStringLiteral("шт."));
            // The stock kind becomes two flags: NotKept gives false and false, ByCount true and
            // false, ByInstances true and true.
            services->UseInDepot()->SetValue(AStock != NotKept);
            services->DepotInstances()->SetValue(AStock == ByInstances);
            // Optional values are written only when given; otherwise the field stays as the new
            // record has it.
            if (!ABarcode.isEmpty())
                services->Barcode()->SetValue(ABarcode);
            if (!AOrdersMark.isEmpty())
                services->OrdersMark()->SetValue(AOrdersMark);
        });
    }
    TID AddLot(const TID &AService, double ACount, const TID &AEmployee = {},
               int AState = disInStock, const QString &ANumber = {})
    {
        return AddIn(depot, [&] {
            depot->Service()->SetValue(AService);
            depot->State()->SetAsVariant(TVariant(AState));
            depot->Count()->SetValue(ACount);
            // Without an employee the lot is stored with that field untouched.
            if (!AEmployee.isEmpty())
                depot->Employee()->SetValue(AEmployee);
            if (!ANumber.isEmpty())
                depot->NumName()->SetValue(ANumber);
        });
    }
    TID AddEmployee(const QString &AName)
    {
        return AddIn(persons, [&] { persons->NameField()->SetValue(AName); });
    }
};
