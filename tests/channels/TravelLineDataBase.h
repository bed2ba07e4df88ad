/*
 * Builds a working set of tables for a test and gives it short ways to fill and question them. The
 * constructor registers the tables, has them made and only then copies the global pointers into
 * typed members. The adding and editing helpers run each record in a transaction of its own, and a
 * mapping is added after the record whose ID it stores. Fields belong to a table, not to a record:
 * they read and write the record the table stands on, so the callbacks passed in are meant to run
 * only inside the helper that has put it there.
 */
#pragma once
// The channel manager's tests and benchmark: a database of the tables the
// import and the upload touch (settings, rooms, tariffs, clients, orders with
// their lines, services, the cash box, invoices and the channel-manager
// mapping) made as the database object makes them, and the reservations the
// stand-in of the service serves, written from small records
// (TlReservations.h).
#include "../model/SettingsFixture.h"
#include "TlReservations.h"

#include "channels/unTravelLineSync.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/persons/unTravelLineTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

// The members are shorter, typed names for the global tables and stay null until the constructor's
// body has run. Tests may use them directly beside the helpers.
class TravelLineDataBase : public ModelDataBase
{
public:
    TOrdersTable *orders = nullptr;
    TRoomsTable *rooms = nullptr;
    TRoomTypesTable *types = nullptr;
    TClientsTable *clients = nullptr;
    TOrderLivingTable *living = nullptr;
    TOrderServicesTable *orderServices = nullptr;
    TServicesTable *services = nullptr;
    TCashboxTable *cashbox = nullptr;
    TInvoicesTable *invoices = nullptr;
    TInvoiceItemsTable *invoiceItems = nullptr;
    TPricesTable *prices = nullptr;
    TTravelLineRoomTypesTable *roomTypesMap = nullptr;
    TTravelLineServicesTable *servicesMap = nullptr;
    TTravelLineCancellationsTable *cancellations = nullptr;

    TravelLineDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        RegisterPricesTable();
        RegisterOrdersTable();
        RegisterCashboxTables();
        RegisterPromoCodesTables();
        RegisterInvoicesTable();
        RegisterClientsTable();
        RegisterPromoutersTable();
        RegisterTravelLineTables();
        RegisterServicesTables();
        RegisterOrderLinesTables();
        RegisterBookingTables();
        // Make is given the addresses of the global pointers and must come after the registrations
        // above and before the copies below. A table a test newly needs has to be both registered
        // and listed here.
        Make({&GeneralValuesTable, &GenTable, &PricesTable, &RoomTypesTable, &RoomsTable,
              &ClientsTable, &OrdersTable, &OrderLivingTable, &ServicesTable, &OrderServicesTable,
              &CashboxTable, &InvoicesTable, &InvoiceItemsTable, &TravelLineRoomTypesTable,
              &TravelLineServicesTable, &TravelLineCancellationsTable},
             {ModuleChannelManager, ModuleServices, 16384, 16, 16777216, 32768});
        orders = Orders();
        rooms = Rooms();
        types = RoomTypes();
        clients = Clients();
        living = OrderLiving();
        // The global is of a base type, and static_cast does not check the real one, so each cast
        // must name the class that was registered under that pointer.
        orderServices = static_cast<TOrderServicesTable *>(OrderServicesTable);
        services = static_cast<TServicesTable *>(ServicesTable);
        cashbox = static_cast<TCashboxTable *>(CashboxTable);
        invoices = Invoices();
        invoiceItems = InvoiceItems();
        prices = static_cast<TPricesTable *>(PricesTable);
        roomTypesMap = static_cast<TTravelLineRoomTypesTable *>(TravelLineRoomTypesTable);
        servicesMap = static_cast<TTravelLineServicesTable *>(TravelLineServicesTable);
        cancellations = static_cast<TTravelLineCancellationsTable *>(TravelLineCancellationsTable);
        // Both watches are switched on before a test can add its first order, so no change of an
        // order comes too early for them.
        orders->SetWatchLastCancelledOrders(true);
        orders->SetWatchLastChangedLocationsAndPeriod(true);
    }

    template <class F> TID InTransaction(F &&AMake)
    {
        // AMake runs between the two calls and its result is kept until the transaction has ended,
        // so the caller gets the ID only after that.
        BeginTransaction(etpNormal);
        const TID id = AMake();
        EndTransaction();
        return id;
    }
    template <class F> TID AddIn(TTlmTable *ATable, F &&ASet)
    {
        // ASet takes no arguments: it writes through the fields of ATable, which stand for the new
        // record while AddRecord runs it.
        return InTransaction([&] { return AddRecord(ATable, ASet); });
    }
    template <class F> void EditIn(TTlmTable *ATable, const TID &AID, F &&ASet)
    {
        InTransaction([&] {
            EditRecord(ATable, AID, ASet);
            // Nothing new is made here; the empty ID only satisfies InTransaction, which expects
            // one back.
            return TID();
        });
    }

    // A room type with its channel-manager code (and rate plans "BAR", "NR").
    TID AddMappedType(const QString &AName, const QString &ACode)
    {
        // The type comes first, in its own transaction, because the mapping below stores its ID.
        const TID type = AddIn(types, [&] { types->NameField()->SetValue(AName); });
        AddIn(roomTypesMap, [&] {
            roomTypesMap->RoomType()->SetValue(type);
            roomTypesMap->TravelLineIdentifier()->SetValue(ACode);
            // The two rate plans are the same for every type, so tests tell types apart by ACode
            // alone.
            roomTypesMap->TravelLinePriceIdentifier()->SetValue(QStringLiteral("BAR"));
            roomTypesMap->TravelLinePrice2Identifier()->SetValue(QStringLiteral("NR"));
        });
        return type;
    }
    TID AddRoom(const QString &AName, const TID &AType, bool AHidden = false)
    {
        // The type is set through the ID of the reference field. A room added without AHidden is
        // open to the channel manager.
        return AddIn(rooms, [&] {
            rooms->NameField()->SetValue(AName);
            rooms->RoomType()->ID()->SetValue(AType);
            rooms->HideForChannelManager()->SetValue(AHidden);
        });
    }
    TID AddMappedService(const QString &AName, const QString &ACode)
    {
        // Same order as for a room type: the service, then the mapping that points to it. The
        // service's own ID is returned, not the mapping's.
        const TID service = AddIn(services, [&] { services->NameField()->SetValue(AName); });
        AddIn(servicesMap, [&] {
            servicesMap->Service()->SetValue(service);
            servicesMap->TravelLineIdentifier()->SetValue(ACode);
        });
        return service;
    }
    // An order of the rooms from one date to another (default times).
    TID AddOrder(const TIDs &ARooms, TDateTime AFrom, TDateTime ATo, int AState = osReserved,
                 const QString &AExternal = {})
    {
        return AddIn(orders, [&] {
            // Without AState the order is a reserved one. AExternal is the text OrdersOf searches
            // by; left empty, it ties the order to no reservation.
            orders->State()->SetValue(AState);
            orders->DateFrom()->SetValue(AFrom);
            orders->DateTo()->SetValue(ATo);
            orders->Locations()->SetValue(ARooms);
            orders->ExternalSystemID()->SetValue(AExternal);
        });
    }

    // The orders of a reservation, in table order.
    TIDs OrdersOf(const QString &AReservation)
    {
        // The result is a list because several orders may carry the same external ID; none found
        // gives an empty list. stop stays false, so the scan goes through the whole table under
        // the lock.
        TIDs result;
        TTableReadLock lock(orders);
        bool stop = false;
        orders->ForEachRead(
            [&] {
                if (orders->ExternalSystemID()->Value() == AReservation)
                    result << orders->ID()->Value();
            },
            feoNoSetWaitCursor, stop);
        return result;
    }
    // The accommodation lines of an order as "name:price" ("" for a room line).
    QStringList LinesOf(const TID &AOrder)
    {
        QStringList result;
        TTableReadLock lock(living);
        bool stop = false;
        living->ForEachRead(
            [&] {
                // A line without a custom name therefore begins with the colon, which is how a
                // test tells a room from a named extra.
                if (living->OrderID()->Value() == AOrder)
                    result << living->CustomName()->Value() + u':' +
                                  living->Price()->Value().ToString();
            },
            feoNoSetWaitCursor, stop);
        return result;
    }
    // The sum of the order's own lines: accommodation and services.
    TMoney LinesSumOf(const TID &AOrder)
    {
        TMoney sum;
        bool stop = false;
        living->ForEachRead(
            [&] {
                // The price of an accommodation line counts as it stands, for the whole line.
                if (living->OrderID()->Value() == AOrder)
                    sum += living->Price()->Value();
            },
            feoNoSetWaitCursor, stop);
        orderServices->ForEachRead(
            [&] {
                // The price of a service is for one, so it is multiplied by the count: 250 taken 3
                // times adds 750. Raw() is in units of 1/Scale, hence the division before the
                // product is turned back into money.
                if (orderServices->Order()->Value() == AOrder)
                    sum += TMoney::FromDouble(orderServices->Price()->Value().Raw() /
                                              double(TMoney::Scale) *
                                              orderServices->Count()->Value());
            },
            feoNoSetWaitCursor, stop);
        return sum;
    }
    // A value of the order; the default when there is no such order.
    template <class T> T ValueOf(const TID &AOrder, const std::function<T()> &ARead)
    {
        // The lock covers both steps, since ARead reads the record Locate has moved to. T cannot
        // be deduced from a lambda, so callers name it, as in ValueOf<int>(...). A missing order
        // gives 0 or an empty value, which looks the same as an order that really holds one.
        TTableReadLock lock(orders);
        return orders->Locate(AOrder) ? ARead() : T();
    }
};
