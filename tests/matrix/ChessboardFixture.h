/*
 * Registers and creates the tables the chessboard works with, stops the clock at noon of a fixed
 * day and offers short functions that fill the tables. The constructor makes the database the
 * active one and takes typed pointers to its tables; the destructor undoes the active database and
 * the clock, which are shared by the process, so only one such object should live at a time. The
 * Add functions write in a transaction and return the new record's ID, which later calls take as a
 * reference, so rooms and clients are made before the orders that name them.
 */
#pragma once
// A database of what the booking chessboard shows: settings, buildings, room
// categories, rooms with places, clients, orders with their service lines,
// resources with their orders, and cleanings, made as the database object
// makes them, with the modules of those tables on. Today is fixed.
#include "../model/SettingsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unCleaningTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unOrderPricing.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

// 2026-03-10, a Tuesday.
constexpr TDateTime ChessToday = 46091;

// A plain function, because the clock is handed over as a function pointer. Noon, 46091.5, keeps
// the date part at 46091 and stays clear of midnight on both sides.
inline TDateTime ChessClock()
{
    return ChessToday + 0.5;
}

// Buildings, resources, cleaning, clients, services, agents, inventory.
inline TIntegerDynArray ChessModules()
{
    return {128, 2, 8, 16777216, ModuleServices, 8388607, ModuleInventory};
}

// The tables the chessboard reads, and the orders' pricing.
inline void RegisterChessboardTables()
{
    // The database's constructor calls this each time, so a process that runs many tests repeats
    // the registrations, and anything added here must bear that.
    RegisterGeneralSettingsTables();
    RegisterRoomsTables();
    RegisterInventoryTables();
    RegisterBuildingsTables();
    RegisterClientsTable();
    RegisterEmployeesTables();
    RegisterCleaningTables();
    RegisterPricesTable();
    RegisterPromoCodesTables();
    RegisterInvoicesTable();
    RegisterPromoutersTable();
    RegisterBookingTables();
    // Not a table: this installs the procedures that price orders.
    InstallOrderPricingProcs();
}

// The table pointers are null until the constructor has made the tables, and the destructor here
// does not free them. A second object alive at the same time would take over the active database
// and, on its end, leave the first without it and without the fixed clock.
class ChessboardDataBase : public ModelDataBase
{
public:
    TRoomTypesTable *types = nullptr;
    TRoomsTable *rooms = nullptr;
    TFilialsTable *buildings = nullptr;
    TClientsTable *clients = nullptr;
    TOrdersTable *orders = nullptr;
    TServicesTable *services = nullptr;
    TOrderServicesTable *orderServices = nullptr;
    TResourcesTable *resources = nullptr;
    TResourceExecutionsTable *executions = nullptr;
    TCleaningTypesTable *cleaningTypes = nullptr;
    TCleaningTable *cleaning = nullptr;

    // AExtra: more tables to make (the cleaning rules and maids, ...).
    explicit ChessboardDataBase(const TIntegerDynArray &AModules = ChessModules(),
                                std::initializer_list<TTlmTable **> AExtra = {})
    {
        // Set before any table is made, so whatever asks for the time during creation already gets
        // the fixed day.
        TDateTimeObject::Instance().SetMachineClock(&ChessClock);
        RegisterChessboardTables();
        // Make receives the same list, but the extra tables are created before Make runs, so the
        // modules are set ahead of both.
        Modules = AModules;
        // The list holds addresses of the table variables, not the tables, since a variable may
        // still be empty at this point.
        for (TTlmTable **var : AExtra)
            CheckTableCreated(var);
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &BuildingsTable,
              &ClientsTable, &PricesTable, &OrdersTable, &OrderLivingTable, &ServicesTable,
              &OrderServicesTable, &ResourceTypesTable, &ResourcesTable, &ResourceExecutionTable,
              &CleaningTypesTable, &CleaningZonesTable, &CleaningTable, &InventoryTypesTable,
              &InventoryTable, &RoomInventoryTable},
             AModules);
        SetActiveDataBase(this);
        types = RoomTypes();
        rooms = Rooms();
        buildings = Buildings();
        clients = Clients();
        orders = Orders();
        // These variables are declared with a more general table type. static_cast checks nothing
        // at run time, so each cast has to match the class registered for that table above.
        services = static_cast<TServicesTable *>(ServicesTable);
        orderServices = static_cast<TOrderServicesTable *>(OrderServicesTable);
        resources = static_cast<TResourcesTable *>(ResourcesTable);
        executions = static_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
        cleaningTypes = static_cast<TCleaningTypesTable *>(CleaningTypesTable);
        cleaning = static_cast<TCleaningTable *>(CleaningTable);
    }
    ~ChessboardDataBase() override
    {
        // This body runs before the base class's destructor, so the database is no longer the
        // active one while the base takes itself down.
        SetActiveDataBase(nullptr);
        // Later tests in the process get the real time back.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // Adds one record in a transaction of its own. ASet takes no ID: it is handed to AddRecord and
    // writes through the table's field objects, which refer to the current record. Work that must
    // change two records together, as AddOrder does, cannot use this and opens its transaction
    // itself.
    template <class F> TID In(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(ATable, ASet);
        EndTransaction();
        return id;
    }

    TID AddBuilding(const QString &AName)
    {
        return In(buildings, [&] { buildings->NameField()->SetValue(AName); });
    }
    TID AddType(const QString &AName, const QString &ADescription = {})
    {
        return In(types, [&] {
            types->NameField()->SetValue(AName);
            types->Description()->SetValue(ADescription);
        });
    }
    // Tests fill this by position, often with the name alone, which gives a room of two places
    // without building, category or owner. Add new members at the end, or the existing
    // initialisers shift.
    struct Room {
        QString Name;
        TID Building = {};
        TID Type = {};
        int Places = 2; // -1: no value
        TID Owner = {};
        QString Floor = {};
        int GenderMode = 0;
        QString Sort = {};
    };
    TID AddRoom(const Room &ARoom)
    {
        return In(rooms, [&] {
            rooms->NameField()->SetValue(ARoom.Name);
            rooms->Filial()->SetValue(ARoom.Building);
            rooms->RoomType()->ID()->SetValue(ARoom.Type);
            // No value and zero are different cases: 0 is stored as a number, while -1 clears the
            // field.
            if (ARoom.Places >= 0)
                rooms->Places()->SetValue(ARoom.Places);
            else
                rooms->Places()->Clear();
            rooms->OwnerItem()->ID()->SetValue(ARoom.Owner);
            rooms->Floor()->SetValue(ARoom.Floor);
            rooms->GenderMode()->SetValue(ARoom.GenderMode);
            // SortWeight may be null, so the field is tested before use. The text is turned into a
            // number: "12" stores 12, and text that is no number stores 0.
            if (!ARoom.Sort.isEmpty() && rooms->SortWeight())
                rooms->SortWeight()->SetValue(ARoom.Sort.toInt());
        });
    }
    TID AddInventoryType(const QString &AName)
    {
        return In(InventoryTypesTable, [&] { InventoryTypesTable->NameField()->SetValue(AName); });
    }
    TID AddInventory(const QString &AName, const TID &AType)
    {
        auto *inventory = static_cast<TInventoryTable *>(InventoryTable);
        return In(inventory, [&] {
            inventory->NameField()->SetValue(AName);
            inventory->InventoryType()->SetValue(AType);
        });
    }
    // Links a room to a piece of inventory; both must have been added before, as only their IDs
    // are stored.
    TID AddRoomInventory(const TID &ARoom, const TID &AInventory)
    {
        auto *held = static_cast<TItemInventoryTable *>(RoomInventoryTable);
        return In(held, [&] {
            held->Room()->SetValue(ARoom);
            held->Inventory()->SetValue(AInventory);
        });
    }
    TID AddClient(const QString &AName)
    {
        return In(clients, [&] { clients->NameField()->SetValue(AName); });
    }
    // Filled by position like Room: rooms, first day and last day come first, and the rest may be
    // left out. New members belong at the end.
    struct Order {
        TIDs Rooms;
        TDateTime From; // dates; the default times are added
        TDateTime To;
        int State = osLiving;
        TIDs Clients = {};
        double Price = 0;
        double Received = 0;
        QString Key = {};
        int Places = 1;
        TID BindFrom = {};
        QString Notes = {};
    };
    TID AddOrder(const Order &AOrder)
    {
        // One transaction covers the new order and, for a bound one, the change of the earlier
        // order, so the two are never committed apart.
        BeginTransaction(etpNormal);
        const TID id = AddRecord(orders, [&] {
            orders->State()->SetValue(AOrder.State);
            orders->DateFrom()->SetValue(AOrder.From);
            orders->DateTo()->SetValue(AOrder.To);
            orders->Locations()->SetValue(AOrder.Rooms);
            orders->Clients()->SetValue(AOrder.Clients);
            orders->Price()->SetValue(TMoney::FromDouble(AOrder.Price));
            orders->PriceReceived()->SetValue(TMoney::FromDouble(AOrder.Received));
            orders->Places()->SetValue(AOrder.Places);
            // An empty key is not written, which leaves the field as the new record has it instead
            // of overwriting it with an empty text. Notes are treated the same way.
            if (!AOrder.Key.isEmpty())
                orders->Key()->SetValue(AOrder.Key);
            orders->BindFromOrderID()->SetValue(AOrder.BindFrom);
            if (!AOrder.Notes.isEmpty())
                orders->Notes()->SetValue(AOrder.Notes);
        });
        // The link is kept on both sides. With BindFrom A and the new order B, B gets
        // BindFromOrderID A above and A gets BindToOrderID B here. This has to wait until
        // AddRecord has returned B's ID, and A must already exist.
        if (!AOrder.BindFrom.isEmpty())
            EditRecord(orders, AOrder.BindFrom, [&] { orders->BindToOrderID()->SetValue(id); });
        EndTransaction();
        return id;
    }
    TID AddService(const QString &AName, const QString &ASign, TColor AColor)
    {
        return In(services, [&] {
            services->NameField()->SetValue(AName);
            // Every service made here is shown in the matrix; a test that needs a hidden one has
            // to edit the record afterwards.
            services->ShowInMatrix()->SetValue(true);
            services->Sign()->SetValue(ASign);
            services->SignColor()->SetValueColor(AColor);
        });
    }
    TID AddOrderService(const TID &AOrder, const TID &AService)
    {
        return In(orderServices, [&] {
            orderServices->Order()->SetValue(AOrder);
            orderServices->Service()->SetValue(AService);
            // The count is fixed at one, so several units need an edit or several lines.
            orderServices->Count()->SetValue(1);
        });
    }
    TID AddExecution(const TID &AOrder, TDateTime AFrom, TDateTime ATo)
    {
        // Each call makes a new resource, all with the same name, so two executions never share
        // one. Its transaction is finished before the one for the execution begins.
        const TID resource =
            In(resources, [&] { resources->NameField()->SetValue(QStringLiteral("Парковка")); });
        return In(executions, [&] {
            executions->Resource()->SetValue(resource);
            executions->OrderID()->SetValue(AOrder);
            // A moment is stored as separate date and time fields: 46091.75 becomes the date 46091
            // and the time 0.75, which is 18:00.
            executions->DateFrom()->SetValue(DateOf(AFrom));
            executions->TimeFrom()->SetValue(TimeOf(AFrom));
            executions->DateTo()->SetValue(DateOf(ATo));
            executions->TimeTo()->SetValue(TimeOf(ATo));
        });
    }
    // A day price of list 0 of a room or a category, from a year before today.
    void SetDayPrice(bool AType, const TID &AID, double AValue)
    {
        auto *prices = static_cast<TPricesTable *>(PricesTable);
        // The cast gives both branches one type; the two table pointers have no common type that
        // the conditional operator could find by itself.
        TTlmTable *table = AType ? static_cast<TTlmTable *>(types) : rooms;
        TTlmField *field = AType ? types->PricePerDayField(0) : rooms->PricePerDayField(0);
        TPricesTableDateItem item;
        item.Value = TVariant(AValue);
        In(prices, [&] {
            // The price is not stored in the room or category itself but as a record of the price
            // table, found by the table and field name together with RefID.
            prices->TableAndFieldName()->SetValue(TPricesTable::GetTableAndFieldName(table, field));
            // 46091 - 365 is 45726, which is 10 March 2025.
            prices->ValueActualFrom()->SetValue(ChessToday - 365);
            prices->RefID()->SetValue(AID);
            // Only Value is set in the item, so its other members go into the packed text as they
            // are by default.
            prices->PeriodValues()->SetValue(item.AsPackedString());
        });
    }
    TID AddCleaningType(const QString &AName, int AImage)
    {
        return In(cleaningTypes, [&] {
            cleaningTypes->NameField()->SetValue(AName);
            cleaningTypes->Image()->SetValue(AImage);
        });
    }
    TID AddCleaning(const TID &ARoom, TDateTime ADate, const TID &AType, bool AReady = false)
    {
        // Kind is not set here; a test that depends on it edits the record afterwards. The date is
        // written as given, so pass a whole day.
        return In(cleaning, [&] {
            cleaning->Location()->SetValue(ARoom);
            cleaning->Date()->SetValue(ADate);
            cleaning->CleaningType()->SetValue(AType);
            cleaning->Ready()->SetValue(AReady);
        });
    }
};
