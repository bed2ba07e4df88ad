/*
 * Answers what a day, an hour or a month of a record costs on a date. The constructor settles
 * where answers come from: a linked table of type TPricesTable is searched by Find and evaluated
 * by ValueOn, a linked table of another type leaves the question to the field, and no table gives
 * Null. The room methods pick the field by price number, ask the value methods for the room, and
 * ask again for its type when the room answers Null.
 */
#include "orders/pricing/unOrderPricing.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"

#include <algorithm>

namespace
{

// The price lists the rooms table answers by asking other tables.
constexpr int kOrdPrcWebPrice = 10;

// The current room's own value, else its room type's.
template <class F>
TVariant OrdPrcOwnElseType(TRoomsTable *ARooms, TRoomTypesTable *ATypes, F &&AValue)
{
    const TVariant own = AValue(ARooms, ARooms->Cur());
    // Only Null falls through to the room type; a price of zero set on the room is its own price
    // and stays.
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
    // A table was found but is of another type. With no table at all both members stay unset, and
    // the value methods answer Null.
    FOwnAnswers = prices && !FPrices;
}

// Defined here because the header only declares TPricesTableDateItem, and the unique_ptr list
// needs the complete type to destroy its elements.
TOrderTariffs::~TOrderTariffs() = default;

void TOrderTariffs::Prefetch(const TIDs &AIDs)
{
    // The index is prepared as a whole, so the list of records does not narrow it.
    Q_UNUSED(AIDs);
    if (FPrices)
        FPrices->PrepareIndex();
}

// Needs FPrices set; the callers test it first.
const TPricesTableDateItem *TOrderTariffs::Find(TTlmPricesField *AField, const TID &AID,
                                                TDateTime AOnDate)
{
    std::unique_ptr<TPricesTableDateItem> scratch;
    const TPricesTableDateItem *item =
        FPrices->TariffOnDate(AField->Table(), AField, AID, AOnDate, scratch);
    // The item found may be the one held by scratch. Keeping scratch in FParsed lets the pointer
    // outlive this call; moving the unique_ptr does not move the item.
    if (scratch)
        FParsed.push_back(std::move(scratch));
    if (item)
        FUsed.insert(item);
    return item;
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
    // The tariff is chosen by the date alone, while the full date-time goes on to ValueOn, whose
    // items can depend on the hour.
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
    // Kept from the first rooms table asked, so one reader must serve rooms that share their room
    // types. A failed search is not remembered and runs again.
    if (!FRoomTypes)
        FRoomTypes = dynamic_cast<TRoomTypesTable *>(LinkedTable(ARooms, QStringLiteral("RoomTypes")));
    return FRoomTypes;
}

TVariant TOrderTariffs::RoomDayPrice(TRoomsTable *ARooms, int APriceNumber, TDateTime AOnDate,
                                     TDateTime AFrom, TDateTime ATo)
{
    // Numbers from 10 up go to the rooms table, 0 to 9 to the day price fields, and those below 0
    // answer Null.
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
    // Hour prices have fields 0 to 5; a higher number falls back to field 0, so 7 reads the same
    // price as 0. Month prices answer Null there instead.
    const int number = APriceNumber > 5 ? 0 : APriceNumber;
    return OrdPrcOwnElseType(ARooms, RoomTypes(ARooms), [&](auto *ATable, const TID &AID) {
        return HoursValue(ATable->PricePerHourField(number), AID, APeriod, AOnDateTime);
    });
}

TVariant TOrderTariffs::RoomMonthPrice(TRoomsTable *ARooms, int APriceNumber, TDateTime AOnDate,
                                       TDateTime AFrom, TDateTime ATo)
{
    if (APriceNumber < 0 || APriceNumber > 5)
        return TVariant();
    return OrdPrcOwnElseType(ARooms, RoomTypes(ARooms), [&](auto *ATable, const TID &AID) {
        return MonthsValue(ATable->PricePerMonthField(APriceNumber), AID, AFrom, ATo, AOnDate);
    });
}
