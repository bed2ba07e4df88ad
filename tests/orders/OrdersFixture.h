#pragma once
// A database of rooms and orders for the tests and the benchmark of the items
// tree: the settings, room types, rooms and orders made as the database
// object makes them, over a clients table of the person base.
#include "../model/SettingsFixture.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

class ClientsStandIn : public TCustomPersonsTable
{
};

class OrdersDataBase : public ModelDataBase
{
public:
    ClientsStandIn *clients = Add<ClientsStandIn>(QStringLiteral("Clients"), QStringLiteral("C"));
    TRoomTypesTable *types = nullptr;
    TRoomsTable *rooms = nullptr;
    TOrdersTable *orders = nullptr;

    // Every room is actual from this date on.
    static constexpr TDateTime RoomsActualFrom = 45192; // 2023-09-23

    OrdersDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        RegisterOrdersTable();
        // Automatic prolongation, clients, hourly orders.
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &OrdersTable},
             {32775, 16777216, 32768});
        types = RoomTypes();
        rooms = Rooms();
        orders = Orders();
    }

    // Appended and posted without a transaction of their own.
    TID AddClient(int AGender)
    {
        return AddRecord(clients, [&] {
            if (AGender != 0)
                clients->Gender()->SetValue(AGender);
        });
    }
    TID AddType(const QString &AName)
    {
        return InTransaction(
            [&] { return AddRecord(types, [&] { types->NameField()->SetValue(AName); }); });
    }
    TID AddRoom(const QString &AName, const TID &AOwner = {}, int AGenderMode = 0,
                const TID &AType = {})
    {
        return InTransaction([&] {
            return AddRecord(rooms, [&] {
                rooms->NameField()->SetValue(AName);
                rooms->ActualFrom()->SetValue(RoomsActualFrom);
                rooms->OwnerItem()->ID()->SetValue(AOwner);
                rooms->GenderMode()->SetValue(AGenderMode);
                rooms->RoomType()->ID()->SetValue(AType);
            });
        });
    }

    struct Order {
        TIDs Locations;
        TDateTime From;
        TDateTime To;
        int State = osLiving;
        TIDs Clients = {};
        bool AutoProlong = false;
        TID BindFrom = {};
    };
    // The order's fields on the current record (appended or being edited).
    void SetOrder(const Order &AOrder)
    {
        orders->State()->SetValue(AOrder.State);
        orders->DateFrom()->SetValue(DateOf(AOrder.From));
        orders->TimeFrom()->SetValue(TimeOf(AOrder.From));
        orders->DateTo()->SetValue(DateOf(AOrder.To));
        orders->TimeTo()->SetValue(TimeOf(AOrder.To));
        orders->Locations()->SetValue(AOrder.Locations);
        orders->Clients()->SetValue(AOrder.Clients);
        orders->AutoProlong()->SetValue(AOrder.AutoProlong);
        orders->BindFromOrderID()->SetValue(AOrder.BindFrom);
    }
    // Adds the order and links its previous part to it.
    TID AddOrder(const Order &AOrder)
    {
        return InTransaction([&] {
            const TID id = AddRecord(orders, [&] { SetOrder(AOrder); });
            if (!AOrder.BindFrom.isEmpty())
                EditRecord(orders, AOrder.BindFrom, [&] { orders->BindToOrderID()->SetValue(id); });
            return id;
        });
    }

    template <class F> TID InTransaction(F &&AMake)
    {
        BeginTransaction(etpNormal);
        const TID id = AMake();
        EndTransaction();
        return id;
    }
};
