#pragma once
// Extra currencies of payment and their rates by date. A rate is the value
// of one unit of the currency in the main currency, in force from its date
// until the next rate of the same currency, for the ways of payment its
// flags name. The cash box keeps the amount in the currency of payment as
// callers give it; the conversions serve callers that want the other side.
#include "base/values/cuMoney.h"
#include "model/money/unCashboxDictionaries.h"

class TTlmBooleanField;
class TTlmDateField;
class TTlmFloatField;

class TMultiCurrencyTypesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TMultiCurrencyTypesTable"); }

protected:
    void Create() override;
};

class TMultiCurrencyRatesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TMultiCurrencyRatesTable"); }

    TTlmDateField *DateFrom() const { return FDateFrom; }
    TTlmRefField *CurrencyType() const { return FCurrencyType; }
    TTlmFloatField *Rate() const { return FRate; }
    TTlmBooleanField *ForCash() const { return FForCash; }
    TTlmBooleanField *ForCard() const { return FForCard; }
    TTlmBooleanField *ForInvoice() const { return FForInvoice; }

    // The rate of the currency on the date for the way of payment: of the
    // records of the currency whose flag allows the way (any way not 0, 1 or
    // 2 takes every record) and whose date is not after ADate, the latest
    // (among equal dates the last in table order). False when there is none.
    bool FindRate(TDateTime ADate, const TID &ACurrencyType, int ACashMode, double &ARate);

    // Amounts between a currency of payment and the main currency, rounded
    // half to even to 1/10,000. An empty currency is the main currency. A
    // currency without a rate (or with a rate of 0) raises.
    TMoney MoneyCustomToDef(TDateTime ADate, TMoney AMoney, const TID &ACurrencyType,
                            int ACashMode);
    TMoney MoneyDefToCustom(TDateTime ADate, TMoney AMoney, const TID &ACurrencyType,
                            int ACashMode);
    TMoney MoneyCustomToCustom(TDateTime ADate, TMoney AMoney, const TID &AFromCurrencyType,
                               const TID &AToCurrencyType, int ACashMode);

protected:
    void Create() override;
    void CreateFields() override;

private:
    double RequireRate(TDateTime ADate, const TID &ACurrencyType, int ACashMode);

    TTlmDateField *FDateFrom = nullptr;
    TTlmRefField *FCurrencyType = nullptr;
    TTlmFloatField *FRate = nullptr;
    TTlmBooleanField *FForCash = nullptr;
    TTlmBooleanField *FForCard = nullptr;
    TTlmBooleanField *FForInvoice = nullptr;
};

extern TTlmTable *MultiCurrencyTypesTable;
extern TTlmTable *MultiCurrencyRatesTable;
void RegisterMultiCurrencyTables();
