/*
 * Answers price questions for a field by handing them on to the price table of the field's
 * database; no price is worked out or kept here. Calls for the current record first turn it into
 * an identifier, then take the same path as calls that name one. The table is looked up anew on
 * each question, and without it the answer is a Null variant.
 */
#include "engine/fields/unTlmPricesField.h"

#include "engine/fields/unTlmRefFields.h"

TTlmPricesField::TTlmPricesField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                                 const QString &ACaption, const TTlmFieldOptions &AOptions,
                                 TPriceFieldMode AMode)
    : TTlmCustomStringBasedField(AOwner, AFieldName, ACaption, AOptions), FMode(AMode)
{
}

ITlmPricesTable *TTlmPricesField::PricesTable() const
{
    ITlmFieldsDataBase *db = FTable ? FTable->FieldsDataBase() : nullptr;
    // The cast gives nullptr both for a missing table and for one that doesn't implement the
    // interface, so callers need a single test.
    return db ? dynamic_cast<ITlmPricesTable *>(db->TableByName(PricesTableName())) : nullptr;
}

TVariant TTlmPricesField::ValueOnDate(const TID &AID, TDateTime AOnDate)
{
    // The period starts and ends on the date itself: asking for 5 May passes 5 May three times.
    return ValueOnDateInDaysPeriod(AID, AOnDate, AOnDate, AOnDate);
}

TVariant TTlmPricesField::ValueOnDateInDaysPeriod(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                                  TDateTime AOnDate)
{
    ITlmPricesTable *prices = PricesTable();
    // A table found here also means FTable is set, since PricesTable() starts from it.
    return prices ? prices->ValueOnDateInDaysPeriod(FTable, this, AID, AFrom, ATo, AOnDate)
                  : TVariant();
}

TVariant TTlmPricesField::ValueOnDateInHoursPeriod(const TID &AID, const TDateTimePeriod &APeriod,
                                                   TDateTime AOnDateTime)
{
    ITlmPricesTable *prices = PricesTable();
    // FMode isn't consulted: the method called decides the unit, whatever the field's mode.
    return prices ? prices->ValueOnDateInHoursPeriod(FTable, this, AID, APeriod, AOnDateTime)
                  : TVariant();
}

TVariant TTlmPricesField::ValueOnDateInMonthsPeriod(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                                    TDateTime AOnDate)
{
    ITlmPricesTable *prices = PricesTable();
    return prices ? prices->ValueOnDateInMonthsPeriod(FTable, this, AID, AFrom, ATo, AOnDate)
                  : TVariant();
}

TVariant TTlmPricesField::GetAsValueOnDate(TDateTime AOnDate)
{
    return ValueOnDate(CurrentID(), AOnDate);
}

TVariant TTlmPricesField::GetAsValueOnDateInDaysPeriod(TDateTime AFrom, TDateTime ATo,
                                                       TDateTime AOnDate)
{
    return ValueOnDateInDaysPeriod(CurrentID(), AFrom, ATo, AOnDate);
}

TID TTlmPricesField::CurrentID() const
{
    // An empty identifier isn't caught by the callers; it goes on to the price table like any
    // other.
    if (!FTable || FTable->CurrentRecordIndex() < 0)
        return TID();
    // Every table keeps its record identifiers in its standard field "ID".
    auto *id = dynamic_cast<TTlmIDField *>(FTable->FieldByName(QStringLiteral("ID")));
    return id ? id->Value() : TID();
}

TTlmPricesField *AddPricesField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                                const QString &ACaption, TPriceFieldMode AMode,
                                const TTlmFieldOptions &AOptions)
{
    return new TTlmPricesField(AOwner, AFieldName, ACaption, AOptions, AMode);
}
