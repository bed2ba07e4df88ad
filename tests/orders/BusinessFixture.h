#pragma once
// A database of the business tables as the database object makes them: the
// settings, rooms, cash box, clients, staff, partners, buildings, own
// companies, agents and orders, every one registered (so that the tables
// refer to each other by name), with the modules of these tables on.
#include "../model/CashboxFixture.h"
#include "../model/PricesStandIn.h"
#include "../model/SettingsFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unBuildingsTables.h"
#include "model/money/unCashboxTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

// Registers every table these tests make.
inline void RegisterBusinessFixtureTables()
{
    RegisterGeneralSettingsTables();
    RegisterRoomsTables();
    CashboxDataBase::RegisterTables();
    RegisterClientsTable();
    RegisterEmployeesTables();
    RegisterPartnersTable();
    RegisterBuildingsTables();
    RegisterPromoutersTable();
    RegisterOrdersTable();
}

// The modules of the tables: clients, client balances, company persons,
// partners, buildings, own companies, agents, work schedule, advertising
// campaigns, cash box, hourly orders, automatic prolongation.
inline TIntegerDynArray BusinessModules()
{
    return {16777216, 47, 8192, 32, 128, 40, 8388607, 640, 590, 16, 32768, 32775};
}

class BusinessDataBase : public ModelDataBase
{
public:
    PricesStandIn *prices = Add<PricesStandIn>(QStringLiteral("Prices"), QStringLiteral("T"));
    TClientsTable *clients = nullptr;
    TEmployeesTable *persons = nullptr;
    TOrdersTable *orders = nullptr;
    TCashboxTable *cashbox = nullptr;
    TRoomsTable *rooms = nullptr;
    TFilialsTable *buildings = nullptr;
    TOrderLivingTable *living = nullptr;
    // The room every order of AddOrder takes.
    TID room;

    explicit BusinessDataBase(const TIntegerDynArray &AModules = BusinessModules())
    {
        RegisterBusinessFixtureTables();
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &ClientsTable,
              &PersonsTable, &PartnersTable, &OwnCompaniesTable, &BuildingsTable,
              &PromoutersTable, &EmployeeWorkScheduleTable, &SalaryTaxTable,
              &SalaryShiftTaxTable, &OrdersTable, &OrderLivingTable, &CashboxTable},
             AModules);
        clients = Clients();
        persons = Employees();
        orders = Orders();
        cashbox = static_cast<TCashboxTable *>(CashboxTable);
        rooms = Rooms();
        buildings = Buildings();
        living = OrderLiving();
        room = InTransaction([&] {
            return AddRecord(rooms, [&] { rooms->NameField()->SetValue(QStringLiteral("1")); });
        });
    }

    template <class F> TID InTransaction(F &&AMake)
    {
        BeginTransaction(etpNormal);
        const TID id = AMake();
        EndTransaction();
        return id;
    }
    TID AddClient(const QString &AName, bool ACompany = false)
    {
        return InTransaction([&] {
            return AddRecord(clients, [&] {
                clients->NameField()->SetValue(AName);
                clients->IsCompany()->SetValue(ACompany);
            });
        });
    }
    struct Order {
        TIDs Clients;
        TDateTime From = 0;
        TDateTime To = 0;
        int State = osLiving;
        qint64 Price = -1; // -1: none
        qint64 Received = -1;
        TID Creator = {};
        TID BindTo = {};
    };
    TID AddOrder(const Order &AOrder)
    {
        return InTransaction([&] {
            return AddRecord(orders, [&] {
                orders->State()->SetValue(AOrder.State);
                orders->Clients()->SetValue(AOrder.Clients);
                orders->Locations()->SetValue({room});
                orders->DateFrom()->SetValue(AOrder.From);
                orders->DateTo()->SetValue(AOrder.To);
                if (AOrder.Price >= 0)
                    orders->Price()->SetValue(TMoney::FromInt(AOrder.Price));
                if (AOrder.Received >= 0)
                    orders->PriceReceived()->SetValue(TMoney::FromInt(AOrder.Received));
                if (!AOrder.Creator.isEmpty())
                    orders->OwnerEmployee()->ID()->SetValue(AOrder.Creator);
                orders->BindToOrderID()->SetValue(AOrder.BindTo);
            });
        });
    }
    // A top-up (positive) or debit of a client's personal account.
    TID AddBalanceMove(const TID &AClient, qint64 AMoney)
    {
        return InTransaction([&] {
            return AddRecord(cashbox, [&] {
                cashbox->Client()->SetValue(AClient);
                cashbox->Money()->SetValue(TMoney::FromInt(AMoney));
            });
        });
    }
};
