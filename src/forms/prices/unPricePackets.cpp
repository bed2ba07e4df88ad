/*
 * Reads and replaces the tariff rows of one record and field, found by record ID together with a
 * table-and-field key, and turns tariffs into clipboard and display text. Saving deletes the old
 * rows and appends the new ones inside a transaction with logging locked, then writes one log
 * entry. StorePricePacketForField puts its own transaction around that and adds the display text
 * to the record. Text from the clipboard is checked tariff by tariff before a packet is returned.
 */
#include "forms/prices/unPricePackets.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/tables/unTlmTableLocks.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"

#include <algorithm>

const QString PricesClipboardFormatMessage =
    QStringLiteral("Буфер обмена не содержит данных в требуемом формате");
const QString PricesClipboardRangeMessage =
    QStringLiteral("Буфер обмена содержит цену вне допустимого диапазона");

namespace {

// The action code of a change of a record's tariffs in the action log.
constexpr int PricePacketsLogAction = 5;

TPricesTable *PricePacketsTable()
{
    // Stops with a readable message when the database has no tariff table, so the callers can use
    // the result without a null check.
    if (!PricesTable)
        throw Exception(QStringLiteral("В базе данных нет таблицы тарифов"));
    return static_cast<TPricesTable *>(PricesTable);
}

// Ends a transaction opened by the packet's save however the save ends.
class PricePacketsTransaction
{
public:
    // A null database is accepted and means that no transaction is opened or ended.
    explicit PricePacketsTransaction(TTlmCustomDataBase *ADataBase) : FDataBase(ADataBase)
    {
        if (FDataBase)
            FDataBase->BeginTransaction(etpNormal);
    }
    // Destructors are noexcept by default; without noexcept(false) an exception from
    // EndTransaction would end the program instead of reaching the caller.
    ~PricePacketsTransaction() noexcept(false)
    {
        if (FDataBase)
            FDataBase->EndTransaction();
    }
    PricePacketsTransaction(const PricePacketsTransaction &) = delete;
    PricePacketsTransaction &operator=(const PricePacketsTransaction &) = delete;

private:
    TTlmCustomDataBase *FDataBase;
};

} // namespace

TPricePacket LoadPricePacket(TTlmTable *ATable, TTlmField *AField, const TID &AID)
{
    TPricesTable *prices = PricePacketsTable();
    const QString key = TPricesTable::GetTableAndFieldName(ATable, AField);
    TPricePacket result;
    TTableReadLock lock(prices);
    for (qint32 row = 0; row < prices->RecordCount(); ++row) {
        prices->SetCurrentRecordIndex(row);
        if (prices->RefID()->Value() != AID || prices->TableAndFieldName()->Value() != key)
            continue;
        result.append({prices->ValueActualFrom()->Value(), prices->PeriodValues()->Value()});
    }
    return result;
}

void SavePricePacket(TTlmTable *ATable, TTlmField *AField, const TID &AID,
                     const TPricePacket &APacket)
{
    TPricesTable *prices = PricePacketsTable();
    const QString key = TPricesTable::GetTableAndFieldName(ATable, AField);
    PricePacketsTransaction transaction(prices->DataBase());
    // Logging is locked while rows are deleted and appended, so that the change is recorded by the
    // single entry at the end. The catch below unlocks it on failure too.
    prices->LockLogging();
    try {
        {
            TTableUpdateLock lock(prices, false);
            // Each pass deletes one row of this record and field until none is left. Rows of other
            // fields stay, and an empty packet simply clears the tariffs.
            while (prices->Locate2(prices->RefID(), prices->TableAndFieldName(), TVariant(AID),
                                   TVariant(key)))
                prices->Delete();
            for (const TPricePackItem &item : APacket) {
                prices->Append();
                prices->TableAndFieldName()->SetValue(key);
                prices->RefID()->SetValue(AID);
                prices->ValueActualFrom()->SetValue(item.ActualFrom);
                prices->PeriodValues()->SetValue(item.PeriodValues);
                prices->Post();
            }
        }
    } catch (...) {
        prices->UnlockLogging();
        throw;
    }
    prices->UnlockLogging();
    prices->LogUserAction(PricePacketsLogAction, TID(), QString());
}

void StorePricePacketForField(TTlmTable *ATable, TTlmPricesField *AField, const TID &AID,
                              const TPricePacket &APacket, const QString &AValueStr)
{
    // Opened before SavePricePacket opens its own, so that this transaction spans both the tariff
    // rows and the display text.
    PricePacketsTransaction transaction(ATable->DataBase());
    SavePricePacket(ATable, AField, AID, APacket);
    TTableUpdateLock lock(ATable, true);
    // If the record is gone, its tariff rows have still been replaced and only the display text is
    // skipped.
    if (ATable->Locate(AID)) {
        ATable->Edit();
        AField->SetValueStr(AValueStr);
        ATable->Post();
    }
}

QString PricePacketToKnotText(const TPricePacket &APacket)
{
    TKnot knot(QStringLiteral("Prices"));
    knot.SetDynamicChildren();
    for (const TPricePackItem &item : APacket) {
        TKnot *child = knot.AddKnot(QStringLiteral("Item"));
        child->WriteDate(QStringLiteral("Date"), item.ActualFrom);
        child->WriteStr(QStringLiteral("Values"), item.PeriodValues);
    }
    return knot.AsText();
}

TPricePacket PricePacketFromKnotText(const QString &AText)
{
    TKnot knot;
    try {
        knot.SetAsText(AText);
    } catch (const Exception &) {
        throw Exception(PricesClipboardFormatMessage);
    }
    if (knot.Name() != QStringLiteral("Prices"))
        throw Exception(PricesClipboardFormatMessage);
    TPricePacket result;
    // The children's names are not looked at, and a knot without children gives an empty packet.
    for (TKnot *child = knot.FirstKnot(); child; child = child->NextSiblingKnot())
        result.append({child->ReadDate(QStringLiteral("Date"), 0),
                       child->ReadStr(QStringLiteral("Values"))});
    // Every tariff must read, and hold only prices a money amount can take:
    // anything else would fail later, when the tariff is shown or priced.
    for (const TPricePackItem &item : std::as_const(result)) {
        TPricesTableDateItem tariff;
        try {
            tariff.SetAsPackedString(item.PeriodValues);
        } catch (const Exception &) {
            throw Exception(PricesClipboardFormatMessage);
        }
        if (!tariff.ValuesInMoneyRange())
            throw Exception(PricesClipboardRangeMessage);
    }
    return result;
}

QString PriceValueText(const TVariant &AValue, bool AIsPercent, bool AWithUnit)
{
    if (AValue.IsEmpty())
        return QString();
    const double value = VarToFloatOrZero(AValue);
    // A stored value no money amount holds shows as the number it is.
    TMoney money;
    // Percentages skip the money conversion: 12.5 with the unit gives "12.5%", written with the
    // decimal separator of the settings. A value outside money's range shows without a unit even
    // when one is asked for.
    if (AIsPercent || !TMoney::TryFromDouble(value, money)) {
        QString text = FloatToGeneralText(value, FormatSettings().DecimalSeparator);
        return AWithUnit && AIsPercent ? text + QLatin1Char('%') : text;
    }
    return CurrToDisplayStr(money, AWithUnit, false);
}

QString PricesDisplayText(const QList<const TPricesTableDateItem *> &AItems, bool AIsPercent)
{
    if (AItems.isEmpty())
        return QString();
    // Three periods give "***"; their values are not shown.
    if (AItems.size() > 1)
        return QString(AItems.size(), QLatin1Char('*'));
    const TPricesTableDateItem *item = AItems.first();
    QString result;
    if (item->Week) {
        bool any = false;
        double low = 0, high = 0;
        // Days run from 1 to 7. Empty days are skipped rather than counted as zero: with 100, an
        // empty day and 150 the range is 100 to 150. A week with no values at all adds no text.
        for (int d = 1; d <= 7; ++d) {
            if (item->WeekValues[d].IsEmpty())
                continue;
            const double v = VarToFloatOrZero(item->WeekValues[d]);
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
        if (any)
            result = PriceValueText(TVariant(low), AIsPercent, false) + QLatin1Char('-') +
                     PriceValueText(TVariant(high), AIsPercent, true);
    } else {
        result = PriceValueText(item->Value, AIsPercent, true);
    }
    // A flat 10 percent with two special conditions reads "10%++".
    return result + QString(item->ValueItemCount(), QLatin1Char('+'));
}
