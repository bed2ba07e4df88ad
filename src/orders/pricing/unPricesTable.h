#pragma once
// "Prices": the tariffs of every price-list field of every table, one row per
// field, record and valid-from date, each holding a packed tariff text
// (unPrices.h). The price-list fields ask it for their values; the row valid
// on a date is the one with the latest valid-from date not after it.
#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmTable.h"

#include <memory>

class TTlmDateField;
class TTlmRefField;

class TPricesTableDateItem;

class TPricesTable : public TTlmTable, public ITlmPricesTable
{
public:
    TPricesTable();
    ~TPricesTable() override;
    QString ClassName() const override { return QStringLiteral("TPricesTable"); }

    TTlmStringField *TableAndFieldName() const { return FTableAndFieldName; }
    TTlmDateField *ValueActualFrom() const { return FValueActualFrom; }
    TTlmRefField *RefID() const { return FRefID; }
    TTlmStringField *PeriodValues() const { return FPeriodValues; }

    // The key of a priced field: table name + "." + field name.
    static QString GetTableAndFieldName(TTlmFieldHostTable *ATable, TTlmField *AField);

    // The one-day price on a date.
    TVariant ValueOnDate(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                         TDateTime AOnDate);
    TVariant ValueOnDateInDaysPeriod(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                     TDateTime AFrom, TDateTime ATo, TDateTime AOnDate) override;
    TVariant ValueOnDateInHoursPeriod(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                      const TDateTimePeriod &APeriod,
                                      TDateTime AOnDateTime) override;
    TVariant ValueOnDateInMonthsPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                       const TID &AID, TDateTime AFrom, TDateTime ATo,
                                       TDateTime AOnDate) override;

    // The packed text valid on the date, empty when there is none. The rows
    // are found through an index by table, field and record, sorted by date,
    // kept with each row's parsed tariff until the table changes.
    QString FindPeriodValues(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                             TDateTime AOnDate);
    // The tariff valid on the date, parsed, nullptr when there is none. It
    // is the one kept with the index (valid until the table changes), or,
    // while the table is being changed, one parsed into AScratch.
    const TPricesTableDateItem *TariffOnDate(TTlmFieldHostTable *ATable, TTlmField *AField,
                                             const TID &AID, TDateTime AOnDate,
                                             std::unique_ptr<TPricesTableDateItem> &AScratch);
    // Builds the index now (a calculation about to ask many questions).
    void PrepareIndex();

protected:
    void Create() override;
    void CreateFields() override;

private:
    struct TIndex;
    // The row valid on the date, -1 for none.
    qint32 FindPeriodRow(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                         TDateTime AOnDate);
    // The same by walking the records, while the table is being changed.
    qint32 ScanPeriodRow(const QString &AKey, const TID &AID, TDateTime AOnDate);
    TIndex &CurrentIndex();
    // Whether the index answers: not while the table is being changed (the
    // stored values may run ahead of its version then); read locks do not
    // count.
    bool IndexServes() const;
    // The row's parsed tariff kept with the index.
    const TPricesTableDateItem *ParsedRow(qint32 ARow);
    TVariant ValueOnRow(qint32 ARow, const TDateTimePeriod &APeriod, TDateTime AOnDateTime,
                        TPriceFieldMode AMode);
    TVariant ValueOnText(const QString &AText, const TDateTimePeriod &APeriod,
                         TDateTime AOnDateTime, TPriceFieldMode AMode);

    std::unique_ptr<TIndex> FIndex;

    TTlmStringField *FTableAndFieldName = nullptr;
    TTlmDateField *FValueActualFrom = nullptr;
    TTlmRefField *FRefID = nullptr;
    TTlmStringField *FPeriodValues = nullptr;
};

extern TTlmTable *PricesTable;

// Registers "Prices" (once).
void RegisterPricesTable();
