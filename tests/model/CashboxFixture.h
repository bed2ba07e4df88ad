#pragma once
// A database for the cash-box tests: the registered tables of the cash box
// and its neighbours made as the database object makes them, with the rooms
// and the real orders and their lines, over small stand-ins for persons,
// partners, clients and resource orders, which the cash box reads by name.
#include "../engine/TlmTableFixture.h"
#include "TestUserSession.h"

#include "engine/fields/unTlmRefFields.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/money/unMultiCurrencyTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QHash>

// Resource orders, which live with the orders: a booking of a resource with
// its shown name.
class ResourceOrdersStandIn : public TTlmTable
{
public:
    TTlmStringField *FullName = nullptr;

protected:
    void CreateFields() override
    {
        FullName = AddStringField(QStringLiteral("FullName"), QStringLiteral("Наименование"));
        SetDisplayNameField(FullName);
    }
};

// Every table of the registry made, every module of the cash box on; the
// table variables are cleared again when the database goes.
class CashboxDataBase : public FakeDataBase
{
public:
    PersonsTestTable *persons =
        Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    PersonsTestTable *partners =
        Add<PersonsTestTable>(QStringLiteral("Partners"), QStringLiteral("P2"));
    PersonsTestTable *clients =
        Add<PersonsTestTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    ResourceOrdersStandIn *resourceOrders =
        Add<ResourceOrdersStandIn>(QStringLiteral("ResourceExecution"), QStringLiteral("E"));

    CashboxDataBase();
    ~CashboxDataBase() override;
    // The registration of the cash box's units, and the variables of their
    // tables in the order they are made here.
    static void RegisterTables();
    static QList<TTlmTable **> TableVariables();
    CashboxDataBase(const CashboxDataBase &) = delete;
    CashboxDataBase &operator=(const CashboxDataBase &) = delete;

    TRoomsTable *rooms = nullptr;
    TOrdersTable *orders = nullptr;
    TOrderLivingTable *living = nullptr;

    template <class T> T *Table(TTlmTable *AVar) { return static_cast<T *>(AVar); }
    // A record of a stand-in with its display name.
    TID AddNamed(PersonsTestTable *ATable, const QString &AName)
    {
        return AddRecord(ATable, [&] { ATable->NameField()->SetValue(AName); });
    }
    // An order with its key, main price (one accommodation line), building
    // (through a room of the building) and the order it follows.
    TID AddOrder(const QString &AKey, TMoney APriceLiving = {}, const TID &AFilial = {},
                 const TID &ABindFrom = {});
    // A room of the building, made once per building.
    TID RoomOf(const TID &AFilial);

private:
    QHash<TID, TID> FRooms;
};

inline void CashboxDataBase::RegisterTables()
{
    RegisterRoomsTables();
    RegisterOrdersTable();
    RegisterExpensesTables();
    RegisterBSOTables();
    RegisterSalaryTables();
    RegisterCashRegisterTables();
    RegisterLoyaltyCardsTables();
    RegisterMultiCurrencyTables();
    RegisterCashboxTables();
    RegisterInvoicesTable();
}

inline QList<TTlmTable **> CashboxDataBase::TableVariables()
{
    return {&RoomTypesTable,
            &RoomsTable,
            &OrdersTable,
            &OrderLivingTable,
            &ItemExpensesTable,
            &ExpensesTable,
            &AdvCampExpensesTable,
            &BSOTable,
            &SalaryTable,
            &PartnerCalcsTable,
            &CPOSDevicesTable,
            &CPOSChecksTable,
            &CashRegisterDevicesTable,
            &CashRegisterReceiptsTable,
            &LoyaltyCardTypesTable,
            &LoyaltyCardChargersTable,
            &LoyaltyCardsTable,
            &MultiCurrencyTypesTable,
            &MultiCurrencyRatesTable,
            &CashboxOperationsTable,
            &CashboxSubtypesTable,
            &CashboxTable,
            &InvoicesTable};
}

inline CashboxDataBase::CashboxDataBase()
{
    RegisterTables();
    Modules = {16,  17,  18,      47,       50,      512,      513, 16384, 8388616, 2,
               560, 590, 1048576, 33554432, 8388607, 16777216, 32,  45,    128};
    for (TTlmTable **var : TableVariables())
        CheckTableCreated(var);
    for (int i = 0; i < TableCount(); ++i) {
        Tables(i)->UpdateActiveByModules();
        Tables(i)->IncRefCount();
    }
    rooms = Rooms();
    orders = Orders();
    living = OrderLiving();
}

inline CashboxDataBase::~CashboxDataBase()
{
    for (int i = TableCount() - 1; i >= 0; --i)
        Tables(i)->DecRefCount();
    // The variables of the tables made here go with them.
    TTlmTableDescriptors &descriptors = TableDescriptors();
    for (int i = 0; i < descriptors.Count(); ++i) {
        TTlmTable **var = descriptors.Items(i)->TableVar();
        for (int t = 0; t < TableCount(); ++t)
            if (*var == Tables(t))
                *var = nullptr;
    }
}

inline TID CashboxDataBase::RoomOf(const TID &AFilial)
{
    if (auto found = FRooms.constFind(AFilial); found != FRooms.constEnd())
        return *found;
    const TID room = AddRecord(rooms, [&] {
        rooms->NameField()->SetValue(QStringLiteral("Комната ") + AFilial);
        rooms->Filial()->SetValue(AFilial);
    });
    FRooms.insert(AFilial, room);
    return room;
}

inline TID CashboxDataBase::AddOrder(const QString &AKey, TMoney APriceLiving, const TID &AFilial,
                                     const TID &ABindFrom)
{
    const TID room = RoomOf(AFilial);
    const TID id = AddRecord(orders, [&] {
        orders->Key()->SetValue(AKey);
        orders->State()->SetValue(osLiving);
        orders->DateFrom()->SetValue(45292); // 01.01.2024
        orders->DateTo()->SetValue(45294);
        orders->Locations()->SetValue({room});
        orders->BindFromOrderID()->SetValue(ABindFrom);
    });
    if (APriceLiving != TMoney())
        AddRecord(living, [&] {
            living->OrderID()->SetValue(id);
            living->LivingKind()->SetValue(olkLocation);
            living->LocationID()->SetValue(room);
            living->TimeMode()->SetValue(0);
            living->Count()->SetValue(1.0);
            living->Price()->SetValue(APriceLiving);
        });
    if (!ABindFrom.isEmpty())
        EditRecord(orders, ABindFrom, [&] { orders->BindToOrderID()->SetValue(id); });
    return id;
}
