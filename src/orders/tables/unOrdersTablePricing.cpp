// The pricing operations of the orders table: the price rows of an order's
// locations, the names of locations, and the warehouse sales of its lines.
#include "orders/tables/unOrdersTable.h"

#include "base/values/cuDateTime.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/pricing/unOrderCalculator.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/pricing/unOrderPricing.h"
#include "orders/operations/unOrdersProlong.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/resources/unResourcesTables.h"

#include <QDate>

#include <cmath>
#include <optional>

namespace
{

// Times are handled as whole milliseconds, so that the starts and ends of pieces can be compared
// exactly; sums of fractional days would drift apart.
constexpr qint64 kOrdTpMSecsPerMinute = 60000;
constexpr qint64 kOrdTpMSecsPerDay = 86400000;

qint64 OrdTpMSecs(TDateTime AValue)
{
    return qint64(std::llround(AValue * double(kOrdTpMSecsPerDay)));
}

TDateTime OrdTpFromMSecs(qint64 AValue)
{
    return double(AValue) / double(kOrdTpMSecsPerDay);
}

// Calendar months later, at the same time of day.
qint64 OrdTpAddMonths(qint64 AMSecs, int AMonths)
{
    // Rounds the day down for negative values too, since plain division rounds towards zero: -1 ms
    // gives day -1 and a time of day of 86399999, never a negative time.
    const qint64 day = AMSecs >= 0 ? AMSecs / kOrdTpMSecsPerDay
                                   : -((-AMSecs + kOrdTpMSecsPerDay - 1) / kOrdTpMSecsPerDay);
    const qint64 timeOfDay = AMSecs - day * kOrdTpMSecsPerDay;
    // QDate::addMonths falls back to the last day of a shorter month, so 31 January plus one month
    // is 28 or 29 February. The time of day is added back afterwards.
    const QDate moved = QDateFromDate(TDateTime(day)).addMonths(AMonths);
    return OrdTpMSecs(DateFromQDate(moved)) + timeOfDay;
}

TPriceFieldMode OrdTpPieceMode(int ATimeMode)
{
    return ATimeMode == otmHours ? pfmHours : ATimeMode == otmMonths ? pfmMonths : pfmDays;
}

// The start of the unit after AStart.
qint64 OrdTpNext(qint64 AStart, int ATimeMode)
{
    switch (ATimeMode) {
    case otmMonths:
        return OrdTpAddMonths(AStart, 1);
    case otmHours:
        return AStart + 60 * kOrdTpMSecsPerMinute;
    default:
        return AStart + kOrdTpMSecsPerDay;
    }
}

// Where a row of ATimes units from AStart ends, to the minute.
qint64 OrdTpRowEnd(qint64 AStart, double ATimes, int ATimeMode)
{
    switch (ATimeMode) {
    case otmMonths: {
        // Whole units move by the calendar, the fraction by a month of 30 days: 1.5 months from 1
        // March go to 1 April and then 21600 minutes on, to 16 April.
        const double whole = std::trunc(ATimes);
        return OrdTpAddMonths(AStart, int(whole)) +
               std::llround((ATimes - whole) * 30 * 24 * 60) * kOrdTpMSecsPerMinute;
    }
    case otmHours:
        return AStart + std::llround(ATimes * 60) * kOrdTpMSecsPerMinute;
    default:
        return AStart + std::llround(ATimes * 24 * 60) * kOrdTpMSecsPerMinute;
    }
}

// Null equals only Null. Read as a number it would be 0, and a day without a tariff would be
// joined to a day priced 0.
bool OrdTpSamePrice(const TVariant &A, const TVariant &B)
{
    if (A.IsNull() || B.IsNull())
        return A.IsNull() && B.IsNull();
    return VarToFloatOrZero(A) == VarToFloatOrZero(B);
}

// One location of the calculation with its free place numbers.
struct TOrdTpEntry {
    TID Location;
    QList<int> Places;
};

// Reads one number of the settings record through a pointer to the field's getter. The result is 0
// when the table is absent or inactive, the record isn't found, or the field is absent or Null.
// Locate stands before IsNull because the field reads the current record.
int OrdTpGenValue(TTlmEnumField *(TGenTable::*AField)() const)
{
    TGenTable *gen = Gen();
    if (!gen || !gen->Active())
        return 0;
    TTableReadLock lock(gen);
    TTlmEnumField *field = (gen->*AField)();
    return field && gen->Locate(GenRecordID) && !field->IsNull() ? field->Value() : 0;
}

} // namespace

// Fits the period to the time unit, lists the places of each room, moves pinned clients to the
// front, then prices each room piece by piece and lets addRow collect the rows. APlaces enters as
// the number of guests and leaves lowered by the places of the rooms gone through, so a caller
// must pass a variable it can spare.
void TOrdersTable::CalcPricing(const TIDs &ALocations, const TIDs &AClients,
                               const QStringList &AClientToItemsAssocs,
                               const TDateTimePeriod &APeriod, int &APlaces, int ATimeMode,
                               int APriceNumber, bool AUnionPrices, TOrderPricingRows &ARows)
{
    // Cleared before the early returns, so that a caller never sees the rows of an earlier call.
    ARows.Clear();
    if (APriceNumber == -1)
        return;
    auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(this, QStringLiteral("Rooms")));
    if (!rooms)
        return;
    const int dayRoundMode = OrdTpGenValue(&TGenTable::DayOrdersRoundMode);
    const int hourRoundMode = OrdTpGenValue(&TGenTable::HourOrdersRoundMode);

    // The period by the time unit.
    qint64 start = OrdTpMSecs(APeriod.Start);
    qint64 finish = OrdTpMSecs(APeriod.Finish);
    // Days and months run from midnight to midnight, hours keep the exact times. In days, 1 May
    // 12:00 to 3 May 00:00 is 2160 minutes or 1.5 days: mode 999 rounds down to 1 day, mode 1000
    // up to 2, and other modes take the difference of the dates, here 2.
    if (ATimeMode != otmHours) {
        const qint64 minutes = (finish - start) / kOrdTpMSecsPerMinute;
        start = OrdTpMSecs(DateOf(APeriod.Start));
        if (ATimeMode == otmDays && dayRoundMode == 999)
            finish = start + qint64(std::floor(double(minutes) / 1440)) * kOrdTpMSecsPerDay;
        else if (ATimeMode == otmDays && dayRoundMode == 1000)
            finish = start + qint64(std::ceil(double(minutes) / 1440)) * kOrdTpMSecsPerDay;
        else
            finish = OrdTpMSecs(DateOf(APeriod.Finish));
        // A stay within one date would have no pieces at all, so it is stretched to one day.
        if (finish == start)
            finish = start + kOrdTpMSecsPerDay;
    }
    // The finish is exclusive: the day and month prices below get f - 1 as the last day, the hour
    // price gets the whole period.
    const TDateTime s = OrdTpFromMSecs(start), f = OrdTpFromMSecs(finish);

    TTlmTable *roomTypes = LinkedTable(rooms, QStringLiteral("RoomTypes"));
    TTlmTable *pricesTable = LinkedTable(rooms, PricesTableName());
    std::optional<TTableReadLock> pricesLock, typesLock;
    if (pricesTable)
        pricesLock.emplace(pricesTable);
    if (roomTypes)
        typesLock.emplace(roomTypes);
    TTableReadLock roomsLock(rooms);
    TOrderTariffs tariffs(rooms);

    // The tariffs of the rooms and their types, read in one pass.
    TIDs priced;
    for (const TID &location : ALocations)
        if (rooms->Locate(location)) {
            priced << location;
            if (rooms->RoomType() && !rooms->RoomType()->ID()->IsNull())
                priced << rooms->RoomType()->ID()->Value();
        }
    tariffs.Prefetch(priced);

    QList<TOrdTpEntry> entries;
    for (const TID &location : ALocations) {
        TOrdTpEntry entry{location, {}};
        if (rooms->Locate(location)) {
            const int places = rooms->Places()->IsNull() ? 0 : rooms->Places()->Value();
            for (int place = 1; place <= places; ++place)
                entry.Places.append(place);
        }
        entries.append(entry);
    }

    // Clients pinned to places of rooms priced per guest stand first, one
    // place each, in the clients' order.
    if (!AClients.isEmpty() && AClientToItemsAssocs.size() == AClients.size()) {
        // Entries before this index are settled, so a place already split off isn't found again.
        // With 3 guests, rooms A and B of 2 places each and a client pinned to place 2 of B, the
        // order becomes B{2}, A{1, 2}, B{1}, with counts 1, 2 and 0.
        int pinned = 0;
        for (const QString &text : AClientToItemsAssocs) {
            const TClientToItemsAssocs assocs = TClientToItemsAssocs::FromText(text);
            for (const TClientToItemAssoc &assoc : assocs.Assocs) {
                if (assoc.Place == 0 || !rooms->Locate(assoc.Item) || !rooms->CurrentPricePerClient())
                    continue;
                for (int i = pinned; i < entries.size(); ++i) {
                    if (entries[i].Location != assoc.Item || !entries[i].Places.contains(assoc.Place))
                        continue;
                    entries.insert(pinned, TOrdTpEntry{assoc.Item, {assoc.Place}});
                    // Taken after the insertion, which moved the entry from i to i + 1 and may
                    // have moved the list's storage.
                    TOrdTpEntry &found = entries[i + 1];
                    found.Places.removeOne(assoc.Place);
                    // A room whose places are all pinned would otherwise leave one more row with
                    // count 0.
                    if (found.Places.isEmpty())
                        entries.removeAt(i + 1);
                    ++pinned;
                    break;
                }
            }
        }
    }

    // Runs parallel to the lists of ARows: FromDates keeps only dates, while joining hours needs
    // the exact start.
    QList<qint64> rowStarts;
    const auto addRow = [&](const TID &ALocation, const TVariant &APrice, double ATimes,
                            double ACount, qint64 AStart) {
        // A piece extends a row only when location, price and count agree and the row ends exactly
        // where the piece starts. Three days at 100 become one row with Times 3; a change of price
        // begins a new row.
        if (AUnionPrices)
            for (int i = 0; i < ARows.Count(); ++i)
                if (ARows.DayLocations[i] == ALocation && OrdTpSamePrice(ARows.Prices[i], APrice) &&
                    ARows.Counts[i] == ACount &&
                    OrdTpRowEnd(rowStarts[i], ARows.Times[i], ATimeMode) == AStart) {
                    ARows.Times[i] += ATimes;
                    return;
                }
        ARows.DayLocations.append(ALocation);
        ARows.FromDates.append(DateOf(OrdTpFromMSecs(AStart)));
        ARows.Counts.append(ACount);
        ARows.Times.append(ATimes);
        ARows.Prices.append(APrice);
        rowStarts.append(AStart);
    };

    for (const TOrdTpEntry &entry : entries) {
        if (!rooms->Locate(entry.Location))
            continue;
        const bool perGuest = rooms->CurrentPricePerClient();
        // A room priced per guest counts the guests left, up to its places and never below 0, as
        // APlaces may already be negative. A room priced as a whole counts 1.
        const double count =
            perGuest ? double(qMax(0, qMin(int(entry.Places.size()), APlaces))) : 1.0;
        for (qint64 t = start; t < finish;) {
            const TDateTime at = OrdTpFromMSecs(t);
            TVariant price;
            switch (ATimeMode) {
            case otmMonths:
                price = tariffs.RoomMonthPrice(rooms, APriceNumber, DateOf(at), s, f - 1);
                break;
            case otmHours:
                price = tariffs.RoomHourPrice(rooms, APriceNumber, at, {s, f});
                break;
            default:
                price = tariffs.RoomDayPrice(rooms, APriceNumber, DateOf(at), s, f - 1);
            }
            const qint64 next = OrdTpNext(t, ATimeMode);
            double times = 1;
            // Only the last piece can pass the finish; its share is worked out with the rounding
            // modes. In days both ends lie on midnight, so this concerns months and hours.
            if (next > finish)
                times = PeriodPiecesCount({at, f}, OrdTpPieceMode(ATimeMode), dayRoundMode,
                                          hourRoundMode);
            addRow(entry.Location, price, times, count, t);
            t = next;
        }
        // The full places are taken off even when fewer guests were left or the room is priced as
        // a whole: 5 guests before rooms of 2 and 4 places leave 3, then -1.
        APlaces -= int(entry.Places.size());
    }
}

QString TOrdersTable::CalcLocationNames(const TIDs &ALocations, bool AIncludeFilials,
                                        bool AIncludeRoomTypes)
{
    auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(this, QStringLiteral("Rooms")));
    if (!rooms || ALocations.isEmpty())
        return QString();
    auto *buildings = dynamic_cast<TTlmTable *>(rooms->Filial()->RefTo());
    TTableReadLock lock(rooms);
    QStringList parts;
    for (const TID &location : ALocations) {
        // A missing room keeps its position as a text of its own, so the names still match
        // ALocations one to one.
        if (!rooms->Locate(location)) {
            parts << RecordNotFoundText();
            continue;
        }
        QString name = rooms->NameField()->Value();
        if (AIncludeRoomTypes && rooms->RoomType() && !rooms->RoomType()->ID()->IsNull())
            name += QLatin1Char(' ') + rooms->RoomType()->Name()->Value();
        if (AIncludeFilials && !rooms->Filial()->IsNull() && !rooms->Filial()->Value().isEmpty())
            name += QLatin1Char(' ') + (buildings ? buildings->DisplayNameByID(rooms->Filial()->Value())
                                                  : rooms->Filial()->Value());
        parts << name;
    }
    return parts.join(QStringLiteral(", "));
}

namespace
{

// The price rows of the current order's rooms, clients, price list, time
// unit and places over APeriod; a day without a tariff is priced 0.
QList<TOrderPricingRow> OrdTpCurrentOrderPricing(TOrdersTable *AOrders,
                                                 const TDateTimePeriod &APeriod)
{
    // A copy, because CalcPricing lowers the variable it is given; the order's own field stays as
    // it is.
    int places = AOrders->Places()->IsNull() ? 0 : AOrders->Places()->Value();
    TOrderPricingRows rows;
    AOrders->CalcPricing(AOrders->Locations()->Value(), AOrders->Clients()->Value(),
                         AOrders->ClientToItemsAssocs()->Value(), APeriod, places,
                         AOrders->TimeMode()->IsNull() ? 0 : AOrders->TimeMode()->Value(),
                         AOrders->PriceNumber()->IsNull() ? 0 : AOrders->PriceNumber()->Value(),
                         true, rows);
    QList<TOrderPricingRow> result;
    for (int i = 0; i < rows.Count(); ++i)
        result.append({rows.DayLocations[i], rows.FromDates[i], rows.Counts[i], rows.Times[i],
                       rows.Prices[i].IsNull()
                           ? TMoney()
                           : TMoney::FromDouble(VarToFloatOrZero(rows.Prices[i]))});
    return result;
}

// Prices the current order's rows of its stay's calculation again.
void OrdTpCurrentOrderUpdateCalc(TOrdersTable *AOrders, bool AKeepCurrentPrices,
                                 TOrderCalcTable &ACalc)
{
    const TID order = AOrders->Cur();
    TOrderCalculator(&ACalc).ExecuteForCurrentOrder(AKeepCurrentPrices);
    AOrders->Locate(order);
}

} // namespace

// Connects four callbacks to their setters. Each gets the orders table standing on the order
// concerned and reads that order from the current record.
void InstallOrderPricingProcs()
{
    // Prolonging and splitting price through the tariffs and recalculate
    // through the calculator.
    SetOrderCalcPricingProc(OrdTpCurrentOrderPricing);
    SetOrderUpdateCalcProc(OrdTpCurrentOrderUpdateCalc);
    // The goods of an order's lines sold by count follow its state.
    SetOrderServicesSoldInDepotProc([](TOrdersTable *AOrders, bool AForceDelete) {
        auto *depot = dynamic_cast<TBookingDepotInstsTable *>(
            LinkedTable(AOrders, QStringLiteral("DepotInsts")));
        auto *lines = dynamic_cast<TOrderServicesTable *>(
            LinkedTable(AOrders, QStringLiteral("OrderServices")));
        if (!depot || !depot->Active() || !lines)
            return;
        // An order without a state is passed on as -1. AForceDelete makes the last argument false
        // whatever the state is.
        const int state = AOrders->State()->IsNull() ? -1 : AOrders->State()->Value();
        depot->UpdateSoldByCount(lines, depot->OrderServiceID(), AOrders->Cur(),
                                 !AForceDelete && TOrdersTable::StateIsSold(state));
    });
    // The names of an order's lines: the rows of its calculation with its
    // bound orders.
    SetOrderJobsSummaryProc([](TOrdersTable *AOrders) {
        TTableReadLock lock(AOrders);
        // Both are taken before the bound orders are gathered: the index brings the table back at
        // the end, and the identifier takes the order itself out of the bound ones, since
        // CalcOrderJobs gets it separately.
        const qint32 row = AOrders->CurrentRecordIndex();
        const TID order = AOrders->Cur();
        TIDs binded = AOrders->GetCurrentAndBindedOrders();
        binded.removeAll(order);
        TOrderJobsSummary summary;
        summary.Names = CalcOrderJobs(order, binded);
        AOrders->SetCurrentRecordIndex(row);
        return summary;
    });
}
