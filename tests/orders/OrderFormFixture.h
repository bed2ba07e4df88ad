/*
 * Builds a model database for a test and fills it through short helpers. The constructor resets
 * the clock, registers the tables, makes them with the chosen modules, then fetches the typed
 * pointers and makes the database the active one; the destructor puts the global state back.
 * AddIn, EditIn and InTransaction wrap a change in a transaction of its own, and the other helpers
 * are built on them. The clock and the active database are global, so two such objects must not
 * live at once.
 */
#pragma once
// A database for the order dialog's tests: the settings and tariffs, rooms,
// clients, agents, buildings, the orders with their accommodation, service
// and promo-code lines, the catalogue and warehouse, promo codes, the cash
// box and the strict-report forms, registered as start-up registers them.
// Today is 2024-01-01 (a Monday), the clock stands at noon; the user may do
// everything unless a test denies a right.
#include "../model/SettingsFixture.h"
#include "../model/TestUserSession.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unOrderPricing.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

// 2024-01-01, a Monday.
constexpr TDateTime OrderFormToday = 45292;

class OrderFormDataBase : public ModelDataBase
{
public:
    // Static because the clock is installed as a plain function that has no object to read from. A
    // test moves time by assigning it. The unit is a day, so 45292 + 0.5 is 2024-01-01 12:00.
    static inline TDateTime Now = OrderFormToday + 0.5;

    TOrdersTable *orders = nullptr;
    TOrderLivingTable *living = nullptr;
    TRoomTypesTable *types = nullptr;
    TRoomsTable *rooms = nullptr;
    TClientsTable *clients = nullptr;
    TPromoutersTable *agents = nullptr;
    TServicesTable *services = nullptr;
    TBookingDepotInstsTable *depot = nullptr;
    TOrderServicesTable *orderServices = nullptr;
    TCashboxTable *cashbox = nullptr;
    TPricesTable *prices = nullptr;
    // As a member it is constructed before the constructor's body makes the tables and is still
    // there while the destructor's body runs.
    TestUserSession session;

    // The modules: hourly and monthly orders, deposits, services, the
    // warehouse, promo codes, clients, agents, buildings, cash box, forms,
    // invoices, automatic prolongation.
    static TIntegerDynArray DefaultModules()
    {
        return {32768, 32770, 28, ModuleServices, ModuleDepot, ModulePromoCodes,
                16777216, 8388607, 128, 16, 512, 16384, 1, 32775};
    }

    // The tables the order dialog reads, registered as start-up registers
    // them, with the pricing procedures.
    static void RegisterTables()
    {
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        RegisterClientsTable();
        RegisterEmployeesTables();
        RegisterPartnersTable();
        RegisterBuildingsTables();
        RegisterPromoutersTable();
        RegisterPricesTable();
        RegisterPromoCodesTables();
        RegisterInvoicesTable();
        RegisterBSOTables();
        RegisterCashboxTables();
        RegisterBookingTables();
        InstallOrderPricingProcs();
    }

    // The given list replaces the default modules instead of adding to them, so a test that leaves
    // one out must pass all the others it needs.
    explicit OrderFormDataBase(const TIntegerDynArray &AModules = DefaultModules())
    {
        // Set before the clock is installed, so a time left by an earlier test is not seen while
        // the tables are made.
        Now = OrderFormToday + 0.5;
        TDateTimeObject::Instance().SetMachineClock(&Clock);
        // Registration has to precede Make, and the global table pointers are read into the
        // members only after Make has returned.
        RegisterTables();
        Make({&GeneralValuesTable, &GenTable, &PricesTable, &RoomTypesTable, &RoomsTable,
              &ClientsTable, &PersonsTable, &PartnersTable, &BuildingsTable, &PromoutersTable,
              &OrdersTable, &OrderLivingTable, &ServicesTable, &DepotInstsTable,
              &OrderServicesTable, &OrderPromoCodesTable, &PromoCodeTemplatesTable,
              &PromoCodeRulesTable, &PromoCodesTable, &CashboxTable, &BSOTable, &InvoicesTable},
             AModules);
        orders = Orders();
        living = OrderLiving();
        types = RoomTypes();
        rooms = Rooms();
        clients = Clients();
        agents = Promouters();
        // static_cast checks nothing at run time, so each of these types must match the class
        // registered for its global pointer.
        services = static_cast<TServicesTable *>(ServicesTable);
        depot = static_cast<TBookingDepotInstsTable *>(DepotInstsTable);
        orderServices = static_cast<TOrderServicesTable *>(OrderServicesTable);
        cashbox = static_cast<TCashboxTable *>(CashboxTable);
        prices = static_cast<TPricesTable *>(PricesTable);
        SetActiveDataBase(this);
    }
    ~OrderFormDataBase() override
    {
        // The active database is global: it is cleared here, before the members and the base are
        // destroyed, so that it does not point at a dying object.
        SetActiveDataBase(nullptr);
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        // The default order times outlive the database as well. Both go back to noon, so a test
        // that changed them does not affect the next one.
        SetOrdersDefaultTimes(0.5, 0.5);
    }

    // ASet takes no arguments: it writes to the fields of the table's current record, which
    // AddRecord has prepared. The new record's ID is returned after the transaction has ended.
    template <class F> TID AddIn(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(ATable, ASet);
        EndTransaction();
        return id;
    }
    template <class F> void InTransaction(F &&ADo)
    {
        BeginTransaction(etpNormal);
        ADo();
        EndTransaction();
    }
    template <class F> void EditIn(TTlmTable *ATable, const TID &AID, F &&ASet)
    {
        InTransaction([&] { EditRecord(ATable, AID, ASet); });
    }

    TID AddRoom(const QString &AName, int APlaces = 1, int AGenderMode = 0)
    {
        return AddIn(rooms, [&] {
            rooms->NameField()->SetValue(AName);
            rooms->Places()->SetValue(APlaces);
            rooms->GenderMode()->SetValue(AGenderMode);
        });
    }
    TID AddClient(const QString &AName, int AGender = 0, bool ACompany = false)
    {
        return AddIn(clients, [&] {
            clients->NameField()->SetValue(AName);
            // Zero leaves the field untouched instead of writing a gender.
            if (AGender)
                clients->Gender()->SetValue(AGender);
            clients->IsCompany()->SetValue(ACompany);
        });
    }
    // The defaults give a reservation of one day from today. Tests fill it by position, as in
    // {{room}, from, to, 14:00, 12:00}, so the order of the fields matters. Times are fractions of
    // a day: 12:00 is 0.5.
    struct Order {
        TIDs Items;
        TDateTime From = OrderFormToday;
        TDateTime To = OrderFormToday + 1;
        TDateTime TimeFrom = -1; // -1: none
        TDateTime TimeTo = -1;
        int State = osReserved;
        TIDs Clients = {};
    };
    TID AddOrder(const Order &AOrder)
    {
        return AddIn(orders, [&] {
            orders->State()->SetValue(AOrder.State);
            orders->Locations()->SetValue(AOrder.Items);
            orders->Clients()->SetValue(AOrder.Clients);
            orders->DateFrom()->SetValue(AOrder.From);
            orders->DateTo()->SetValue(AOrder.To);
            // Midnight is 0 and a valid time, so the test is for a negative value, not for zero;
            // with -1 the field stays unset.
            if (AOrder.TimeFrom >= 0)
                orders->TimeFrom()->SetValue(AOrder.TimeFrom);
            if (AOrder.TimeTo >= 0)
                orders->TimeTo()->SetValue(AOrder.TimeTo);
            orders->Key()->SetValue(orders->GenerateNextOrderKey());
            // The same index as in PricePerDayField(0), the field SetDayPrice writes a tariff for.
            orders->PriceNumber()->SetValue(0);
        });
    }
    // Tariffs are stored as text, so the single value goes into a date item whose other members
    // keep their defaults, and the item is packed.
    static QString Packed(double AValue)
    {
        TPricesTableDateItem item;
        item.Value = TVariant(AValue);
        return item.AsPackedString();
    }
    // The day price of a room, from 2023-01-01.
    void SetDayPrice(const TID &ARoom, double AValue)
    {
        // The row names the table and the field and holds the room in RefID, so one tariff table
        // serves many price fields. 45292 - 365 = 44927 is the first day of 2023, early enough for
        // orders around today.
        AddIn(prices, [&] {
            prices->TableAndFieldName()->SetValue(
                TPricesTable::GetTableAndFieldName(rooms, rooms->PricePerDayField(0)));
            prices->ValueActualFrom()->SetValue(OrderFormToday - 365);
            prices->RefID()->SetValue(ARoom);
            prices->PeriodValues()->SetValue(Packed(AValue));
        });
    }
    // The field is passed as a pointer to its getter in TGenTable, and the value as a variant, so
    // one helper sets fields of different types.
    template <class TField> void SetGen(TField *(TGenTable::*AField)() const, const TVariant &AValue)
    {
        TGenTable *gen = Gen();
        InTransaction([&] {
            gen->BeginUpdate();
            // The settings are one record with a fixed ID: the first call appends it and later
            // calls edit it, which keeps the values set before.
            if (gen->Locate(GenRecordID))
                gen->Edit();
            else
                gen->AppendWithID(GenRecordID);
            (gen->*AField)()->SetAsVariant(AValue);
            gen->Post();
            gen->EndUpdate(false);
        });
    }

private:
    static TDateTime Clock() { return Now; }
};
