#pragma once
// The base of tables whose records are orders of one item (a resource) for a
// period at a price, paid directly or through an order of the Orders table
// they are bound to. They answer the order interfaces, so invoices, the cash
// box and reports treat them like orders.
#include "model/persons/unOrderInterfaces.h"
#include "orders/tables/unOrdersTable.h"

class TTlmCurrencyField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmPercentField;

// Values of PriceMode: what a unit of the price is.
enum TItemOrderPriceMode : int { ipmHours = 0, ipmDays = 1, ipmMonths = 2 };

class TCustomItemOrdersTable : public TCustomOrders1Table,
                               public IOrdersTable,
                               public IOrdersWithClientsTable,
                               public IOrdersWithPricesTable,
                               public IOrdersWithInvoicesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomItemOrdersTable"); }

    TTlmDateField *DateFrom() const { return FDateFrom; }
    TTlmTimeField *TimeFrom() const { return FTimeFrom; }
    TTlmDateField *DateTo() const { return FDateTo; }
    TTlmTimeField *TimeTo() const { return FTimeTo; }
    TTlmEnumField *PriceNumber() const { return FPriceNumber; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmIntegerField *PriceMode() const { return FPriceMode; }
    TTlmFloatField *CountForPriceMode() const { return FCountForPriceMode; }
    TTlmStringField *CountStr() const { return FCountStr; }
    TTlmPercentField *Discount() const { return FDiscount; }
    TTlmCurrencyField *Summ() const { return FSumm; }
    TTlmCurrencyField *SummReceived() const { return FSummReceived; }
    TTlmCurrencyField *PriceNeed() const { return FPriceNeed; }
    TTlmRefField *OrderID() const { return FOrderID; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmBooleanField *FullPriceReceived() const { return FFullPriceReceived; }

    // DateFrom + TimeFrom to DateTo + TimeTo.
    TDateTimePeriod CurrentPeriod() override;
    // The item of the current record.
    virtual TTlmRefField *GetItem() = 0;
    // The name of the current record's item (its lookup), else its identifier.
    virtual QString CurrentItemName();
    // Appends the invoice lines of the current record.
    virtual void CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems) = 0;

    // Unpaid item orders stand out.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // Also "ORDERKEY", empty.
    void CurrentFillMacros(TMacros *AMacros) override;

    // ---- the order interfaces
    bool CurrentKeyInList(QStringList &AList) override { return false; }
    bool CurrentIsCancelled() override { return false; }
    bool CurrentIsTemporaryOrUnprocessed() override { return false; }
    // The start is today or later.
    bool CurrentIsOpen() override;
    TTlmDateField *DateFromField() override { return FDateFrom; }
    bool CurrentDateFrom(TDateTime &ADateFrom) override;
    // The end date, which is also the occupied-until date.
    bool CurrentDateTo(TDateTime &ADateTo, TDateTime &AOccupiedTo) override;
    TTlmField *KeyField() override { return nullptr; }
    TTlmCustomRefField *PromoPartnerField() override { return nullptr; }
    TTlmDateField *CreateDateField() override;
    TTlmCustomRefField *ClientsField() override;
    TTlmCurrencyField *DepositField() override { return nullptr; }
    TTlmCurrencyField *PriceField() override { return FSumm; }
    TTlmCurrencyField *PriceReceivedField() override { return FSummReceived; }
    // The option is not used.
    void CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems, bool AOption) override
    {
        CurrentFillInvoiceItems(AItems);
    }
    // The period, with both time flags set.
    void CurrentGetInvoicesParams(TOrdersWithInvoicesParams &AParams) override;

protected:
    void Create() override;
    void CreateOrderFaceFields() override;
    void CreateFields() override;
    void BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                       QString &ATimeCaption, TTlmFieldOptions &AOptions) override;
    // Where a descendant makes its item field, then its further face fields;
    // both right after the time fields, empty here.
    virtual void CreateItemFields() {}
    virtual void CreateItemAdditFields() {}
    // The order's display name field: the base's when it has one, else made
    // here (read-only; a descendant calculates it).
    TTlmStringField *OrderFullName();

private:
    void CalcCountForPriceMode();

    TTlmDateField *FDateFrom = nullptr;
    TTlmTimeField *FTimeFrom = nullptr;
    TTlmDateField *FDateTo = nullptr;
    TTlmTimeField *FTimeTo = nullptr;
    TTlmEnumField *FPriceNumber = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmIntegerField *FPriceMode = nullptr;
    TTlmFloatField *FCountForPriceMode = nullptr;
    TTlmStringField *FCountStr = nullptr;
    TTlmPercentField *FDiscount = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
    TTlmCurrencyField *FSummReceived = nullptr;
    TTlmCurrencyField *FPriceNeed = nullptr;
    TTlmRefField *FOrderID = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmBooleanField *FFullPriceReceived = nullptr;
};

// The count of price units of a period: hours rounded (halves to even), days
// begun, or calendar months stepped from the start date until the end date
// is reached (at least 1). False when the period is shorter than a minute or
// ends before it starts.
bool CountForPriceModeOfPeriod(const TDateTimePeriod &APeriod, int APriceMode, double &ACount);
