#pragma once
// What the business tables ask of order-like tables (the orders, the item
// orders, the resource orders) without knowing their classes, which live
// with the orders. A caller asks a table whether it implements an interface
// (dynamic_cast) and then works on the table's current record.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"

#include <QStringList>

class TTlmDateField;
class TTlmField;
class TTlmCustomRefField;
class TTlmCurrencyField;
class TCustomInvoiceItemsTable;

class IOrdersTable
{
public:
    virtual ~IOrdersTable() = default;
    // Whether the current order's key is in the list; when it is not, it is
    // appended.
    virtual bool CurrentKeyInList(QStringList &AList) = 0;
    virtual bool CurrentIsCancelled() = 0;
    virtual bool CurrentIsTemporaryOrUnprocessed() = 0;
    virtual bool CurrentIsOpen() = 0;
    virtual TTlmDateField *DateFromField() = 0;
    // Whether the start date has a value; the date when it has.
    virtual bool CurrentDateFrom(TDateTime &ADateFrom) = 0;
    // Whether the end date has a value; the end date, and the date until
    // which the item counts as occupied.
    virtual bool CurrentDateTo(TDateTime &ADateTo, TDateTime &AOccupiedTo) = 0;
    // The order-key field, or nullptr.
    virtual TTlmField *KeyField() = 0;
    // The agent reference field, or nullptr.
    virtual TTlmCustomRefField *PromoPartnerField() = 0;
    // The date field of the record's creation date-time.
    virtual TTlmDateField *CreateDateField() = 0;
};

// Order tables whose records name their client or clients.
class IOrdersWithClientsTable
{
public:
    virtual ~IOrdersWithClientsTable() = default;
    // The field that references the client or clients of the order.
    virtual TTlmCustomRefField *ClientsField() = 0;
};

// Order tables whose records carry a price and a paid sum.
class IOrdersWithPricesTable
{
public:
    virtual ~IOrdersWithPricesTable() = default;
    // The deposit field, or nullptr.
    virtual TTlmCurrencyField *DepositField() = 0;
    // The full price.
    virtual TTlmCurrencyField *PriceField() = 0;
    // The paid sum.
    virtual TTlmCurrencyField *PriceReceivedField() = 0;
};

// What an invoice for an order is made for.
struct TOrdersWithInvoicesParams {
    TDateTimePeriod Period;
    bool UseTimeFrom = false;
    bool UseTimeTo = false;
    QString Item;
    TMoney LivingSumm;
    TMoney TotalSumm;
};

// Order tables whose records can be invoiced.
class IOrdersWithInvoicesTable
{
public:
    virtual ~IOrdersWithInvoicesTable() = default;
    // Adds the lines an invoice for the current order is made of; what the
    // option selects is the implementing table's business.
    virtual void CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems, bool AOption) = 0;
    // The invoice parameters of the current order; members a table does not
    // fill keep what the caller set.
    virtual void CurrentGetInvoicesParams(TOrdersWithInvoicesParams &AParams) = 0;
};

// Order tables whose records chain into one booking (an order split into
// bound parts).
class IBindedOrdersTable
{
public:
    virtual ~IBindedOrdersTable() = default;
    // The current order's identifier followed by those of the orders bound to
    // it.
    virtual TIDs GetCurrentAndBindedOrders() = 0;
};
