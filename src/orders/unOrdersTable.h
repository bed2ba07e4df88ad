#pragma once
// The orders: the bases of order-like tables and "Orders", the booking record.
// An order occupies its locations (items of the Rooms table) from its start to
// its end date-time; orders split or moved between items chain through their
// previous and next parts.
//
// So far the tables carry the fields the items tree, the occupancy views and
// the business tables read: the display name, the key, the state, the dates
// and times, the day count, the locations, the clients, the price list, the
// price and the received amount, the agents, automatic prolongation, the
// chain links, the building of the items, the sale date and the seller. The
// remaining face, price and under fields join through the same creation
// hooks.
#include "base/cuPeriods.h"
#include "engine/tables/unTlmTable.h"
#include "model/settings/unItemsTree.h"
#include "model/persons/unOrderInterfaces.h"

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmStringField;
class TTlmEnumField;
class TTlmRefField;
class TTlmRefsField;
class TTlmTimeField;

// Values of State.
enum TOrderState : int {
    osReserved = 0,
    osLiving = 1,
    osRepair = 2,
    osCancelled = 3,
    osDeparted = 4,
    osUnprocessed = 5,
    osTemporary = 6,
};

// The base of every order-like table.
class TCustomOrders1Table : public TTlmTable
{
public:
    TCustomOrders1Table();
    QString ClassName() const override { return QStringLiteral("TCustomOrders1Table"); }

    // The current order's start and end date-times.
    virtual TDateTimePeriod CurrentPeriod() = 0;

    TTlmStringField *FullName() const { return FFullName; }

protected:
    // The display name, the three field groups, the notes, the sale date and
    // time, the seller (employee, partner), the editors; sorted by the sale
    // date and time.
    void CreateFields() override;
    void BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                       QString &ATimeCaption, TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                     TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                    TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                 TTlmFieldOptions &AOptions) override;
    // The order fields in three groups, in this order; empty here.
    virtual void CreateOrderFaceFields() {}
    virtual void CreateOrderPriceFields() {}
    virtual void CreateOrderUnderFields() {}

private:
    TTlmStringField *FFullName = nullptr;
};

// The orders proper: the state of an order.
class TCustomOrders2Table : public TCustomOrders1Table
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomOrders2Table"); }

    TTlmStringField *Key() const { return FKey; }
    TTlmEnumField *State() const { return FState; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }

    // The number of digits of a new key.
    virtual int GetOrderKeyLength() = 0;

protected:
    void CreateOrderFaceFields() override;
    void CreateOrderPriceFields() override;

private:
    TTlmStringField *FKey = nullptr;
    TTlmEnumField *FState = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
};

class TOrdersTable : public TCustomOrders2Table,
                     public IItemsTreeOrdersTable,
                     public IOrdersTable,
                     public IOrdersWithClientsTable,
                     public IOrdersWithPricesTable,
                     public IOrdersWithInvoicesTable,
                     public IBindedOrdersTable
{
public:
    TOrdersTable();
    QString ClassName() const override { return QStringLiteral("TOrdersTable"); }

    int GetOrderKeyLength() override { return 6; }

    TTlmDateField *DateFrom() const { return FDateFrom; }
    TTlmTimeField *TimeFrom() const { return FTimeFrom; }
    TTlmDateField *DateTo() const { return FDateTo; }
    TTlmTimeField *TimeTo() const { return FTimeTo; }
    // The items the order occupies (stored as "RoomID").
    TTlmRefsField *Locations() const { return FLocations; }
    TTlmRefsField *Clients() const { return FClients; }
    TTlmBooleanField *AutoProlong() const { return FAutoProlong; }
    TTlmRefField *BindFromOrderID() const { return FBindFromOrderID; }
    TTlmRefField *BindToOrderID() const { return FBindToOrderID; }
    // The day count of the order with its bound parts (at least 1).
    TTlmIntegerField *Days() const { return FDays; }
    TTlmEnumField *PriceNumber() const { return FPriceNumber; }
    // The agent: an employee, a partner, a client or an advertising
    // campaign, and the name of the first of them that is set.
    TTlmRefField *PromoEmployeeID() const { return FPromoEmployeeID; }
    TTlmRefField *PromoPartnerID() const { return FPromoPartnerID; }
    TTlmRefField *PromoClientID() const { return FPromoClientID; }
    TTlmRefField *PromoAdvertisingCampaignID() const { return FPromoAdvertisingCampaignID; }
    TTlmStringField *PromoName() const { return FPromoName; }
    // Set on the last part of a chain of moved orders (no following part), so
    // that a chain counts once.
    TTlmBooleanField *IsFirstPart() const { return FIsFirstPart; }
    // The building of the first location ("FilialByItemID"), with its name.
    TTlmRefField *FilialByItem() const { return FFilialByItem; }

    // The order, then its earlier parts from the nearest backwards, then its
    // later parts from the nearest forwards; with the joint period and the
    // whole days of the parts (at least 1) when asked.
    TIDs GetCurrentAndBindedOrdersEx(TDateTimePeriod *APeriod, int *ADays);
    TIDs GetCurrentAndBindedOrders() override;

    // 5 for an order without locations (services and goods only), else 0.
    int CurrentOrderKind();
    // The dates with their times; without a time the start and the end take
    // noon next to a bound part, else the default arrival and departure
    // times. An order without locations starts and ends at its start date.
    TDateTimePeriod CurrentPeriod() override;
    // Gender 1 counts as a man, 2 as a woman; anything else, or a client not
    // found, as unknown.
    void CurrentOrderGender(int &AMen, int &AWomen, int &AOthers) override;

    // ---- what the items tree reads
    TTlmRefsField *LocationsField() const override { return FLocations; }
    TTlmBooleanField *AutoProlongField() const override { return FAutoProlong; }
    TTlmEnumField *StateField() const override { return State(); }
    TTlmRefField *BindFromOrderIDField() const override { return FBindFromOrderID; }
    TTlmRefField *BindToOrderIDField() const override { return FBindToOrderID; }

    // ---- the order interfaces (unOrdersTableInterfaces.cpp); fields that
    // come with the order's prices and keys are found by their stored names
    bool CurrentKeyInList(QStringList &AList) override;
    bool CurrentIsCancelled() override;
    bool CurrentIsTemporaryOrUnprocessed() override;
    bool CurrentIsOpen() override;
    TTlmDateField *DateFromField() override { return FDateFrom; }
    bool CurrentDateFrom(TDateTime &ADateFrom) override;
    // An automatically prolonged open order occupies its items past its end.
    bool CurrentDateTo(TDateTime &ADateTo, TDateTime &AOccupiedTo) override;
    TTlmField *KeyField() override;
    TTlmCustomRefField *PromoPartnerField() override;
    TTlmDateField *CreateDateField() override;
    TTlmCustomRefField *ClientsField() override;
    TTlmCurrencyField *DepositField() override { return nullptr; }
    TTlmCurrencyField *PriceField() override;
    TTlmCurrencyField *PriceReceivedField() override;
    // The order's service lines; the accommodation lines join with the
    // order's line table of charges.
    void CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems, bool AOption) override;
    // The period, the time flags (hourly orders), the accommodation and full
    // prices.
    void CurrentGetInvoicesParams(TOrdersWithInvoicesParams &AParams) override;

protected:
    void CreateOrderFaceFields() override;
    void CreateOrderUnderFields() override;
    // Marks stale what the clients, the employees and the buildings compute
    // from the orders.
    void DataChanged() override;

private:
    TTlmDateField *FDateFrom = nullptr;
    TTlmTimeField *FTimeFrom = nullptr;
    TTlmDateField *FDateTo = nullptr;
    TTlmTimeField *FTimeTo = nullptr;
    TTlmRefsField *FLocations = nullptr;
    TTlmRefsField *FClients = nullptr;
    TTlmBooleanField *FAutoProlong = nullptr;
    TTlmRefField *FBindFromOrderID = nullptr;
    TTlmRefField *FBindToOrderID = nullptr;
    TTlmIntegerField *FDays = nullptr;
    TTlmEnumField *FPriceNumber = nullptr;
    TTlmRefField *FPromoEmployeeID = nullptr;
    TTlmRefField *FPromoPartnerID = nullptr;
    TTlmRefField *FPromoClientID = nullptr;
    TTlmRefField *FPromoAdvertisingCampaignID = nullptr;
    TTlmStringField *FPromoName = nullptr;
    TTlmBooleanField *FIsFirstPart = nullptr;
    TTlmRefField *FFilialByItem = nullptr;
};

// The default arrival and departure times of orders without times of their
// own: 12:00 until the database's settings ("40", "41") are read.
TDateTime OrdersDefaultArrivalTime();
TDateTime OrdersDefaultDepartureTime();
void SetOrdersDefaultTimes(TDateTime AArrival, TDateTime ADeparture);

extern TTlmTable *OrdersTable;
inline TOrdersTable *Orders()
{
    return static_cast<TOrdersTable *>(OrdersTable);
}

// Registers "Orders" (once).
void RegisterOrdersTable();
