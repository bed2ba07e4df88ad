/*
 * Finds the price of a room for a day, an hour or a month on a given date. The public price
 * methods pick the room's price field, and the value methods ask either the field itself or the
 * rows of the prices table, where Find chooses the row in force and parses its text. Rows and
 * parsed texts are cached in the object for its whole life, so repeated questions about the same
 * rooms do not scan the table again. Prefetch is optional and fills the row cache for many
 * identifiers in one pass.
 */
#include "orders/unOrderPricing.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTableLinks.h"
#include "orders/unPrices.h"
#include "orders/unPricesTable.h"

#include <algorithm>

namespace
{

// The price lists the rooms table answers by asking other tables.
constexpr int kOrdPrcWebPrice = 10;

// The current room's own value, else its room type's.
template <class F>
TVariant OrdPrcOwnElseType(TRoomsTable *ARooms, TRoomTypesTable *ATypes, F &&AValue)
{
    // The room has to be the current record of ARooms. Its own value wins; the type is asked only
    // when that is null and the room has a type, otherwise the null is returned.
    const TVariant own = AValue(ARooms, ARooms->Cur());
    if (!own.IsNull() || !ATypes || !ARooms->RoomType() || ARooms->RoomType()->ID()->IsNull())
        return own;
    return AValue(ATypes, ARooms->RoomType()->ID()->Value());
}

} // namespace

void TOrderPricingRows::Clear()
{
    DayLocations.clear();
    FromDates.clear();
    Counts.clear();
    Times.clear();
    Prices.clear();
}

// ---------------------------------------------------------------- tariffs

TOrderTariffs::TOrderTariffs(TTlmFieldHostTable *ATable)
{
    auto *table = dynamic_cast<TTlmTable *>(ATable);
    TTlmTable *prices = table ? LinkedTable(table, PricesTableName()) : nullptr;
    FPrices = dynamic_cast<TPricesTable *>(prices);
    // Three cases result: a TPricesTable is read row by row, any other linked prices table leaves
    // the answer to the field, and with no prices table both members stay unset and the values are
    // null.
    FOwnAnswers = prices && !FPrices;
}

TOrderTariffs::~TOrderTariffs() = default;

// Orders rows by start date, as the binary search in Find requires, and keeps one row per date.
// The sort is stable, so of two rows with the same date the one added first survives.
void TOrderTariffs::SortRows(QList<TRow> &ARows)
{
    std::stable_sort(ARows.begin(), ARows.end(),
                     [](const TRow &A, const TRow &B) { return A.From < B.From; });
    ARows.erase(std::unique(ARows.begin(), ARows.end(),
                            [](const TRow &A, const TRow &B) { return A.From == B.From; }),
                ARows.end());
}

void TOrderTariffs::Prefetch(const TIDs &AIDs)
{
    if (!FPrices)
        return;
    QSet<TID> wanted;
    // Empty identifiers and those already prefetched are skipped; a set also drops repeats within
    // AIDs.
    for (const TID &id : AIDs)
        if (!id.isEmpty() && !FPrefetched.contains(id))
            wanted.insert(id);
    if (wanted.isEmpty())
        return;
    QSet<QString> touched;
    {
        TTableReadLock lock(FPrices);
        for (qint32 row = 0; row < FPrices->RecordCount(); ++row) {
            FPrices->SetCurrentRecordIndex(row);
            const TID id = FPrices->RefID()->Value();
            if (!wanted.contains(id))
                continue;
            // Has to be built exactly as the key in Rows, or the prefetched rows would not be
            // found.
            const QString rowsKey = FPrices->TableAndFieldName()->Value() + QLatin1Char('\n') + id;
            // The list may already hold rows that Rows read earlier for this key. The repeated
            // dates are dropped by SortRows below.
            FRows[rowsKey].append(
                {FPrices->ValueActualFrom()->Value(), FPrices->PeriodValues()->Value()});
            touched.insert(rowsKey);
        }
    }
    for (const QString &rowsKey : touched)
        SortRows(FRows[rowsKey]);
    // Identifiers without any row are marked too, so that Rows takes their absence as final.
    FPrefetched.unite(wanted);
}

const QList<TOrderTariffs::TRow> &TOrderTariffs::Rows(TTlmPricesField *AField, const TID &AID)
{
    const QString key = TPricesTable::GetTableAndFieldName(AField->Table(), AField);
    const QString rowsKey = key + QLatin1Char('\n') + AID;
    auto found = FRows.find(rowsKey);
    if (found != FRows.end())
        return *found;
    QList<TRow> rows;
    // For a prefetched identifier a missing list means there are no rows, so the scan is skipped
    // and an empty list is cached.
    if (!FPrefetched.contains(AID)) {
        TTableReadLock lock(FPrices);
        TTlmRefField *ref = FPrices->RefID();
        for (qint32 row = ref->IndexOf(TVariant(AID), 0); row >= 0;
             row = ref->IndexOf(TVariant(AID), row + 1)) {
            FPrices->SetCurrentRecordIndex(row);
            if (FPrices->TableAndFieldName()->Value() == key)
                rows.append({FPrices->ValueActualFrom()->Value(), FPrices->PeriodValues()->Value()});
        }
        SortRows(rows);
    }
    return *FRows.insert(rowsKey, rows);
}

const TPricesTableDateItem *TOrderTariffs::Find(TTlmPricesField *AField, const TID &AID,
                                                TDateTime AOnDate)
{
    const QList<TRow> &rows = Rows(AField, AID);
    // Finds the first row that starts after the date; the one before it is in force. With rows
    // from days 1, 10 and 20, day 15 and day 10 both give the row of day 10, and day 0 gives
    // nothing.
    auto after = std::upper_bound(rows.begin(), rows.end(), AOnDate,
                                  [](TDateTime ADate, const TRow &ARow) { return ADate < ARow.From; });
    if (after == rows.begin())
        return nullptr;
    const QString &text = std::prev(after)->Text;
    // An empty text ends the price from that date on; the search does not go back to an older row.
    if (text.isEmpty())
        return nullptr;
    // Parsed items are cached by their text, so rows with equal texts share one item. The map owns
    // it and callers must not delete the pointer.
    auto parsed = FParsed.find(text);
    if (parsed == FParsed.end()) {
        auto item = std::make_unique<TPricesTableDateItem>();
        item->SetAsPackedString(text);
        parsed = FParsed.emplace(text, std::move(item)).first;
    }
    return parsed->second.get();
}

TVariant TOrderTariffs::DaysValue(TTlmPricesField *AField, const TID &AID, TDateTime AFrom,
                                  TDateTime ATo, TDateTime AOnDate)
{
    if (FOwnAnswers)
        return AField->ValueOnDateInDaysPeriod(AID, AFrom, ATo, AOnDate);
    const TPricesTableDateItem *item = FPrices ? Find(AField, AID, AOnDate) : nullptr;
    return item ? item->ValueOn({AFrom, ATo}, AOnDate, pfmDays, -1, 0) : TVariant();
}

TVariant TOrderTariffs::HoursValue(TTlmPricesField *AField, const TID &AID,
                                   const TDateTimePeriod &APeriod, TDateTime AOnDateTime)
{
    if (FOwnAnswers)
        return AField->ValueOnDateInHoursPeriod(AID, APeriod, AOnDateTime);
    // Rows are chosen by date alone, while the full date and time goes on to ValueOn.
    const TPricesTableDateItem *item = FPrices ? Find(AField, AID, DateOf(AOnDateTime)) : nullptr;
    return item ? item->ValueOn(APeriod, AOnDateTime, pfmHours, -1, 0) : TVariant();
}

TVariant TOrderTariffs::MonthsValue(TTlmPricesField *AField, const TID &AID, TDateTime AFrom,
                                    TDateTime ATo, TDateTime AOnDate)
{
    if (FOwnAnswers)
        return AField->ValueOnDateInMonthsPeriod(AID, AFrom, ATo, AOnDate);
    const TPricesTableDateItem *item = FPrices ? Find(AField, AID, AOnDate) : nullptr;
    return item ? item->ValueOn({AFrom, ATo}, AOnDate, pfmMonths, -1, 0) : TVariant();
}

TRoomTypesTable *TOrderTariffs::RoomTypes(TRoomsTable *ARooms)
{
    // The first table found is kept for later calls; a failed search is repeated next time.
    if (!FRoomTypes)
        FRoomTypes = dynamic_cast<TRoomTypesTable *>(LinkedTable(ARooms, QStringLiteral("RoomTypes")));
    return FRoomTypes;
}

TVariant TOrderTariffs::RoomDayPrice(TRoomsTable *ARooms, int APriceNumber, TDateTime AOnDate,
                                     TDateTime AFrom, TDateTime ATo)
{
    // Numbers from 10 up are answered by the rooms table for its current room, without the type
    // fallback used here.
    if (APriceNumber >= kOrdPrcWebPrice)
        return ARooms->ActualPricePerDayForCurrentRoom(APriceNumber, AOnDate, AFrom, ATo);
    if (APriceNumber < 0)
        return TVariant();
    return OrdPrcOwnElseType(ARooms, RoomTypes(ARooms), [&](auto *ATable, const TID &AID) {
        return DaysValue(ATable->PricePerDayField(APriceNumber), AID, AFrom, ATo, AOnDate);
    });
}

TVariant TOrderTariffs::RoomHourPrice(TRoomsTable *ARooms, int APriceNumber,
                                      TDateTime AOnDateTime, const TDateTimePeriod &APeriod)
{
    if (APriceNumber < 0)
        return TVariant();
    // There are hourly fields only for 0 to 5 here, so a higher number uses field 0: 11 gives 0,
    // while 3 stays 3.
    const int number = APriceNumber > 5 ? 0 : APriceNumber;
    return OrdPrcOwnElseType(ARooms, RoomTypes(ARooms), [&](auto *ATable, const TID &AID) {
        return HoursValue(ATable->PricePerHourField(number), AID, APeriod, AOnDateTime);
    });
}

TVariant TOrderTariffs::RoomMonthPrice(TRoomsTable *ARooms, int APriceNumber, TDateTime AOnDate,
                                       TDateTime AFrom, TDateTime ATo)
{
    // Unlike the hourly price, a number above 5 gives null and does not fall back to field 0.
    if (APriceNumber < 0 || APriceNumber > 5)
        return TVariant();
    return OrdPrcOwnElseType(ARooms, RoomTypes(ARooms), [&](auto *ATable, const TID &AID) {
        return MonthsValue(ATable->PricePerMonthField(APriceNumber), AID, AFrom, ATo, AOnDate);
    });
}
