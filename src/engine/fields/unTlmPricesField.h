#pragma once
// Price-list fields. A price-list field stands for prices that depend on
// dates: its record keeps only a short display text, while the tariffs
// themselves live in the database's tariff table ("Prices"), one packed
// tariff text per valid-from date, keyed by table name + "." + field name and
// the record's identifier. The field answers price questions for its records
// by asking that table, which implements ITlmPricesTable.
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmStringFields.h"

// What one piece of a priced period is.
enum TPriceFieldMode { pfmDays, pfmHours, pfmThings, pfmMonths };

class TTlmPricesField;

// The tariff table of a database, as the price-list fields see it. Each
// answer is a number, or Null when the record has no tariff for the date or
// the tariff gives nothing.
class ITlmPricesTable
{
public:
    virtual ~ITlmPricesTable() = default;
    // AFrom..ATo counted in days; the tariff valid on AOnDate.
    virtual TVariant ValueOnDateInDaysPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                             const TID &AID, TDateTime AFrom, TDateTime ATo,
                                             TDateTime AOnDate) = 0;
    // APeriod counted in hours; the tariff valid on AOnDateTime's date.
    virtual TVariant ValueOnDateInHoursPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                              const TID &AID, const TDateTimePeriod &APeriod,
                                              TDateTime AOnDateTime) = 0;
    // AFrom..ATo counted in months.
    virtual TVariant ValueOnDateInMonthsPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                               const TID &AID, TDateTime AFrom, TDateTime ATo,
                                               TDateTime AOnDate) = 0;
};

// The name under which the tariff table is found in a database.
inline QString PricesTableName()
{
    return QStringLiteral("Prices");
}

class TTlmPricesField : public TTlmCustomStringBasedField
{
public:
    TTlmPricesField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                    const QString &ACaption, const TTlmFieldOptions &AOptions,
                    TPriceFieldMode AMode);
    QString ClassName() const override { return QStringLiteral("TTlmPricesField"); }

    TPriceFieldMode Mode() const { return FMode; }
    // The stored text: the short display text of the record's tariffs.
    QString ValueStr() { return GetStringValue(); }
    void SetValueStr(const QString &AValue) { SetStringValue(AValue); }

    // The tariff table's answers for this field of record AID; Null when the
    // database has no tariff table.
    TVariant ValueOnDate(const TID &AID, TDateTime AOnDate);
    TVariant ValueOnDateInDaysPeriod(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                     TDateTime AOnDate);
    TVariant ValueOnDateInHoursPeriod(const TID &AID, const TDateTimePeriod &APeriod,
                                      TDateTime AOnDateTime);
    TVariant ValueOnDateInMonthsPeriod(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                       TDateTime AOnDate);
    // The same for the table's current record.
    TVariant GetAsValueOnDate(TDateTime AOnDate);
    TVariant GetAsValueOnDateInDaysPeriod(TDateTime AFrom, TDateTime ATo, TDateTime AOnDate);

    // The tariff table of the field's database, nullptr when there is none.
    ITlmPricesTable *PricesTable() const;

protected:
    TAlignment GetDefaultAlignment() const override { return taRightJustify; }

private:
    TID CurrentID() const;
    TPriceFieldMode FMode;
};

// The price-list field of a container, as its other field kinds are added.
TTlmPricesField *AddPricesField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                                const QString &ACaption, TPriceFieldMode AMode,
                                const TTlmFieldOptions &AOptions = {});
