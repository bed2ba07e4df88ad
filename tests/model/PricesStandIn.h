/*
 * Answers price queries from a map in memory, so a test can fix just the tariffs it needs. The
 * test fills the map through Set; the three period queries then drop their date arguments and
 * share one look-up, so a record has the same price by days, hours and months.
 */
#pragma once
// The tariff table of the model tests: a value per table, field and record,
// whatever the dates.
#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmTable.h"

#include <QMap>

class PricesStandIn : public TTlmTable, public ITlmPricesTable
{
public:
    QMap<QString, double> Values;
    static QString Key(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID)
    {
        return ATable->TableName() + QLatin1Char('.') + AField->FieldName() + QLatin1Char('|') +
               AID;
    }
    void Set(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID, double AValue)
    {
        Values[Key(ATable, AField, AID)] = AValue;
    }
    TVariant Value(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID)
    {
        const QString key = Key(ATable, AField, AID);
        // A key that was not set gives a default TVariant, which keeps a missing price apart from
        // a stored 0.
        return Values.contains(key) ? TVariant(Values.value(key)) : TVariant();
    }
    TVariant ValueOnDateInDaysPeriod(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                     TDateTime, TDateTime, TDateTime) override
    {
        return Value(ATable, AField, AID);
    }
    TVariant ValueOnDateInHoursPeriod(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                      const TDateTimePeriod &, TDateTime) override
    {
        return Value(ATable, AField, AID);
    }
    TVariant ValueOnDateInMonthsPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                       const TID &AID, TDateTime, TDateTime, TDateTime) override
    {
        return Value(ATable, AField, AID);
    }
};
