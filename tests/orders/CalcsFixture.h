/*
 * Builds a database in which staff pay and partner settlements can be tested against orders.
 * Registering comes before making, and the tests then add and change records through In and Edit,
 * each in its own transaction.
 */
#pragma once
// The tables of the settlements over the business fixture: staff, partners,
// rooms, orders with their lines, services, the pay rates, both settlement
// tables and their details; the orders' filler installed.
#include "BusinessFixture.h"

#include "model/money/unBudgetTable.h"
#include "model/money/unCalcsDetailsTables.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderCreateTaxTable.h"
#include "orders/tables/unServicesTables.h"

class CalcsDataBase : public ModelDataBase
{
public:
    PricesStandIn *prices = Add<PricesStandIn>(QStringLiteral("Prices"), QStringLiteral("T"));

    static TIntegerDynArray Modules()
    {
        // Extends a copy of the business modules with those that the settlement, service and
        // budget tables need.
        TIntegerDynArray modules = BusinessModules();
        modules << ModuleSalary << ModulePartnerCalcs << ModuleServices << ModuleBudget;
        return modules;
    }
    CalcsDataBase()
    {
        RegisterBusinessFixtureTables();
        // Follows the business registration, which has already registered the orders.
        RegisterBookingTables();
        RegisterCalcsDetailsTables();
        RegisterBudgetTable();
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &ClientsTable,
              &PersonsTable, &PartnersTable, &PromoutersTable, &EmployeeWorkScheduleTable,
              &SalaryTaxTable, &SalaryShiftTaxTable, &OrdersTable, &OrderLivingTable,
              &ServicesTable, &OrderServicesTable, &OrderCreateTaxTable, &SalaryTable,
              &PartnerCalcsTable, &SalaryDetailsTable, &PartnerCalcsDetailsTable, &CashboxTable,
              &BudgetTable},
             Modules());
    }
    template <class F> TID In(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(ATable, ASet);
        EndTransaction();
        return id;
    }
    // ASet changes the fields of the existing record AID.
    template <class F> void Edit(TTlmTable *ATable, const TID &AID, F &&ASet)
    {
        BeginTransaction(etpNormal);
        EditRecord(ATable, AID, ASet);
        EndTransaction();
    }
};

