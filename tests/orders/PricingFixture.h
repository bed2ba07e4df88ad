/*
 * Prepares a database in which orders can be priced, and sets the tariffs and settings that
 * pricing reads. The constructor installs the fixed clock, registers the tables and pricing
 * procedures, makes the tables, then fetches the typed pointers and activates the database.
 * Records are added in transactions of their own through AddIn; SetDayPrice goes through
 * SetTariff, and SetGen edits the settings record. The clock and the active database are global
 * and are reset on destruction, so use one object at a time.
 */
#pragma once
// A database for pricing orders: the settings, tariffs, room types and rooms,
// the orders with their lines, the catalogue and warehouse, promo codes and
// agents; today is fixed. Tariffs are stored packed, as the tariff dialog
// stores them.
#include "../model/SettingsFixture.h"
#include "BookingFixture.h"

#include "engine/fields/unTlmStringFields.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/pricing/unPrices.h"

class PricingDataBase : public ModelDataBase
{
public:
    TOrderLivingTable *living = nullptr;
    TOrdersTable *orders = nullptr;
    TRoomTypesTable *types = nullptr;
    TRoomsTable *rooms = nullptr;
    TServicesTable *services = nullptr;
    TBookingDepotInstsTable *depot = nullptr;
    TOrderServicesTable *orderServices = nullptr;
    TPricesTable *prices = nullptr;

    // AExtraModules are added to the basic set below and cannot switch any of it off.
    explicit PricingDataBase(const TIntegerDynArray &AExtraModules = {})
    {
        // Comes first, so the tables are already made under the fixed day.
        TDateTimeObject::Instance().SetMachineClock(&BookingClock);
        RegisterRoomsTables();
        BookingDataBase::RegisterTables();
        InstallOrderPricingProcs();
        TIntegerDynArray modules{ModuleDepot,  ModulePromoCodes, ModuleServices, 16384,
                                 32768,        32770,            28,             1};
        modules += AExtraModules;
        Modules = modules;
        Make({&GeneralValuesTable, &GenTable, &PricesTable, &RoomTypesTable, &RoomsTable,
              &OrdersTable, &OrderLivingTable, &ServicesTable, &DepotInstsTable, &OrderServicesTable,
              &OrderPromoCodesTable, &PromoCodeTemplatesTable, &PromoCodeRulesTable,
              &PromoCodesTable, &PromoutersTable},
             modules);
        orders = Orders();
        living = OrderLiving();
        types = RoomTypes();
        rooms = Rooms();
        // These casts are unchecked, so each type must match the class registered for its global
        // pointer.
        services = static_cast<TServicesTable *>(ServicesTable);
        depot = static_cast<TBookingDepotInstsTable *>(DepotInstsTable);
        orderServices = static_cast<TOrderServicesTable *>(OrderServicesTable);
        prices = static_cast<TPricesTable *>(PricesTable);
        SetActiveDataBase(this);
    }
    ~PricingDataBase() override
    {
        // Cleared while the tables still exist, so the global does not outlive the object it
        // points at.
        SetActiveDataBase(nullptr);
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // ASet writes to the current record of the table through the table's own fields, which is why
    // it takes no arguments.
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

    TID AddType(const QString &AName, bool APerClient = false)
    {
        return AddIn(types, [&] {
            types->NameField()->SetValue(AName);
            types->PricePerClient()->SetValue(APerClient);
        });
    }
    TID AddRoom(const QString &AName, int APlaces = 1, const TID &AType = {})
    {
        return AddIn(rooms, [&] {
            rooms->NameField()->SetValue(AName);
            rooms->Places()->SetValue(APlaces);
            // An empty AType is written as it is, which leaves the room without a type.
            rooms->RoomType()->ID()->SetValue(AType);
        });
    }
    // A tariff of one value (or of a packed text) valid from a date.
    void SetTariff(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID, TDateTime AFrom,
                   const QString &APacked)
    {
        // Table and field are stored by name and the priced record by ID, so rooms and other
        // priced tables share this one. AField must belong to ATable.
        AddIn(prices, [&] {
            prices->TableAndFieldName()->SetValue(TPricesTable::GetTableAndFieldName(ATable, AField));
            prices->ValueActualFrom()->SetValue(AFrom);
            prices->RefID()->SetValue(AID);
            prices->PeriodValues()->SetValue(APacked);
        });
    }
    static QString Packed(double AValue)
    {
        TPricesTableDateItem item;
        item.Value = TVariant(AValue);
        return item.AsPackedString();
    }
    // The day price of a room, from 2023-01-01.
    void SetDayPrice(const TID &ARoom, double AValue, int ANumber = 0)
    {
        // ANumber chooses which of the room's day price fields gets the tariff; the default is the
        // first, number 0.
        SetTariff(rooms, rooms->PricePerDayField(ANumber), ARoom, BookingToday - 365, Packed(AValue));
    }
    void SetGen(TTlmEnumField *(TGenTable::*AField)() const, int AValue)
    {
        TGenTable *gen = Gen();
        InTransaction([&] {
            gen->BeginUpdate();
            // There is one settings record under a fixed ID. It is appended on the first call and
            // edited later, so a second setting does not wipe the first.
            if (gen->Locate(GenRecordID))
                gen->Edit();
            else
                gen->AppendWithID(GenRecordID);
            (gen->*AField)()->SetValue(AValue);
            gen->Post();
            gen->EndUpdate(false);
        });
    }
};
