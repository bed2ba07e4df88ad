#pragma once
// Pay for work around orders: the rates for making out orders (a salary rate
// table whose conditions and results are read on the orders table's current
// order), the agent's fee for an order, and a partner's earnings from the
// services and rooms he provides. Pay values are variants: empty means no pay
// from the rule, a number is money. Every routine reads the orders table's
// current order, which the caller positions.
#include "model/persons/unEmployeesTables.h"

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmIntegerField;
class TTlmPercentField;
class TTlmPricesField;
class TTlmTable;

class TOrderCreateTaxTable : public TCustomSalaryTaxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrderCreateTaxTable"); }

    TTlmLookupField *EmployeeMark() const { return FEmployeeGroup; }
    TTlmBooleanField *IncludeNonFinished() const { return FIncludeNonFinished; }
    TTlmBooleanField *IncludeCancelled() const { return FIncludeCancelled; }
    TTlmPercentField *SalaryPercent() const { return FSalaryPercent; }
    TTlmCurrencyField *SalaryFixed() const { return FSalaryFixed; }

    // Makes current the rate that fits the current order (on its creation
    // date) and a worker with the marks: a departed order always fits, a
    // cancelled one only with IncludeCancelled, any other only with
    // IncludeNonFinished. False when none fits.
    bool LocateTaxForCurrentOrder(const TIDs &AEmployeeMarks);
    // The pay of the current rate for the current order: the result formula
    // when there is one, else the percent of the order's price plus the fixed
    // sum; the explaining parts are appended to ADetails when given.
    TVariant CalcSalaryForCurrentOrder(QString *ADetails);

protected:
    void Create() override;
    void CreateConditionFields() override;
    void CreateResultFields() override;

private:
    TTlmBooleanField *FIncludeNonFinished = nullptr;
    TTlmBooleanField *FIncludeCancelled = nullptr;
    TTlmPercentField *FSalaryPercent = nullptr;
    TTlmCurrencyField *FSalaryFixed = nullptr;
};

extern TTlmTable *OrderCreateTaxTable;
inline TOrderCreateTaxTable *OrderCreateTax()
{
    return static_cast<TOrderCreateTaxTable *>(OrderCreateTaxTable);
}

// The services, and the rooms, whose Partner is the partner, in table order.
TIDs GetPartnerServices(const TID &APartner);
TIDs GetPartnerItems(const TID &APartner);

// Percent of the base plus the fixed tariff times the count (the count capped
// by the maximum count when that is set), the tariffs read on the date from
// the current record of their table; appends to ADetails.
void CalcPercentAndFixedPayment(const TVariant &ACount, const TVariant &ABase,
                                TTlmPricesField *APercentField, TVariant &AResult,
                                QString &ADetails, TTlmIntegerField *AMaxCountField,
                                TTlmPricesField *AFixedField, TDateTime ADate);

// The agent's fee for the current order from the first agent record whose
// key field holds the key: the percent tariff of the order's accommodation
// sum plus the fixed tariff, read on the order's creation date.
void CalcPromouterSalaryByField(const TID &AKey, TTlmTable *APromouters, TTlmField *AKeyField,
                                TVariant &AResult, QString &ADetails,
                                TTlmPricesField *AFixedField, TTlmPricesField *APercentField);
// The fee of the current order's agent (employee first, then partner); empty
// when the agent is paid at the sale.
void CalcOrderPromouterSalary(QString &ADetails, TVariant &AResult);

// A partner's earnings for one of his services in the current order and its
// bound orders: salary minus commission. False, everything empty, when the
// orders hold no line of the service.
bool CalcOrderServicePartnerPayment(const TID &AService, TVariant &ACount, QString &ADetails,
                                    TVariant &AResult);
// The current room's day rent for its partner on the date.
void GetItemPartnerDaySalary(QString &ADetails, TVariant &AResult, TDateTime ADate);
// A partner's earnings for one of his rooms in the current order and its
// bound orders. False, everything empty, when no accommodation line uses it.
bool CalcOrderItemPartnerPayment(const TID &AItem, TVariant &ACount, QString &ADetails,
                                 TVariant &AResult);

// Registers "OrderCreateTax" (once).
void RegisterOrderCreateTaxTable();
