/*
 * Keeps prices that change over time: a row ties one record and one field of some table to a
 * packed price text that applies from a given date. A lookup first picks the row in force on the
 * asked date, then unpacks its text and works out the value for a period counted in days, hours or
 * months. The ValueOnDate methods differ only in the period and mode they pass on; they all run
 * through FindPeriodValues and ValueOnText. A price that is not found comes back as Null.
 */
#include "orders/unPricesTable.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "orders/unPrices.h"

TTlmTable *PricesTable = nullptr;

void TPricesTable::Create()
{
    SetTableCaption(QStringLiteral("Тарифы"));
    SetImageIndex(84);
    SetImageIndex40(4);
    TTlmTable::Create();
}

void TPricesTable::CreateFields()
{
    TTlmTable::CreateFields();
    FTableAndFieldName = AddStringField(QStringLiteral("TableAndFieldName"),
                                        QStringLiteral("Таблица и поле"), {foRequired});
    FValueActualFrom = AddDateField(QStringLiteral("ValueActualFrom"),
                                    QStringLiteral("Действует с даты"), {foRequired});
    // No target table is given, because the rows refer to records of different tables;
    // TableAndFieldName tells which one.
    FRefID = AddRefField(QStringLiteral("RefID"), QStringLiteral("Запись"), nullptr, {foRequired});
    FPeriodValues =
        AddStringField(QStringLiteral("PeriodValues"), QStringLiteral("Значение"), {foRequired});
    SetSortFieldsByDefault({FTableAndFieldName, FValueActualFrom});
}

QString TPricesTable::GetTableAndFieldName(TTlmFieldHostTable *ATable, TTlmField *AField)
{
    // This text is the stored key, for example "Rooms.Price", so renaming a table or a field
    // leaves its existing rows unfound.
    return ATable->TableName() + QLatin1Char('.') + AField->FieldName();
}

// Returns the text of the latest row that starts on or before AOnDate, or an empty string. With
// rows from days 100, 160 and 200, day 170 gives the row of day 160 and day 90 gives none.
QString TPricesTable::FindPeriodValues(TTlmFieldHostTable *ATable, TTlmField *AField,
                                       const TID &AID, TDateTime AOnDate)
{
    const QString key = GetTableAndFieldName(ATable, AField);
    QString result;
    TDateTime bestDate = 0;
    TTableReadLock lock(this);
    if (!Locate2(FRefID, FTableAndFieldName, TVariant(AID), TVariant(key)))
        return result;
    // The scan goes on to the last record and keeps the best date, so the matching rows need not
    // be in date order.
    for (qint32 row = CurrentRecordIndex(); row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        if (FRefID->Value() != AID || FTableAndFieldName->Value() != key)
            continue;
        const TDateTime date = FValueActualFrom->Value();
        // A bestDate of 0 means that no row is chosen yet. Of two rows with the same date the
        // first one met wins.
        if (date <= AOnDate && (bestDate == 0 || date > bestDate)) {
            result = FPeriodValues->Value();
            bestDate = date;
        }
    }
    return result;
}

TVariant TPricesTable::ValueOnText(const QString &AText, const TDateTimePeriod &APeriod,
                                   TDateTime AOnDateTime, TPriceFieldMode AMode)
{
    // No text means no price, which is Null and not zero.
    if (AText.isEmpty())
        return TVariant();
    TPricesTableDateItem item;
    item.SetAsPackedString(AText);
    return item.ValueOn(APeriod, AOnDateTime, AMode, -1, 0);
}

TVariant TPricesTable::ValueOnDate(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                   TDateTime AOnDate)
{
    return ValueOnDateInDaysPeriod(ATable, AField, AID, AOnDate, AOnDate, AOnDate);
}

TVariant TPricesTable::ValueOnDateInDaysPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                               const TID &AID, TDateTime AFrom, TDateTime ATo,
                                               TDateTime AOnDate)
{
    return ValueOnText(FindPeriodValues(ATable, AField, AID, AOnDate), {AFrom, ATo}, AOnDate,
                       pfmDays);
}

TVariant TPricesTable::ValueOnDateInHoursPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                                const TID &AID, const TDateTimePeriod &APeriod,
                                                TDateTime AOnDateTime)
{
    // The row is chosen by the calendar day, while the full date-time goes on to the calculation.
    return ValueOnText(FindPeriodValues(ATable, AField, AID, DateOf(AOnDateTime)), APeriod,
                       AOnDateTime, pfmHours);
}

TVariant TPricesTable::ValueOnDateInMonthsPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                                 const TID &AID, TDateTime AFrom, TDateTime ATo,
                                                 TDateTime AOnDate)
{
    return ValueOnText(FindPeriodValues(ATable, AField, AID, AOnDate), {AFrom, ATo}, AOnDate,
                       pfmMonths);
}

void RegisterPricesTable()
{
    // A second call would add the descriptor again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&PricesTable, TableCreatorOf<TPricesTable>(), {},
                           QStringLiteral("Prices"), QStringLiteral("T"));
}
