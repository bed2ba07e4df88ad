// The free rooms and the prices the synchroniser sends to the channel
// manager, and the full resynchronisation.
#include "channels/unTravelLineSync.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/persons/unTravelLineTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace
{

// Folds a missing table and an inactive one into null. A dynamic_cast of null is null too, so
// callers test once for missing, inactive and wrong type.
TTlmTable *TluActive(TTlmTable *ATable)
{
    return ATable && ATable->Active() ? ATable : nullptr;
}

// The room's type unless the room is missing or hidden from the channel
// manager.
struct TluRoom {
    TID Type;
    TDateTime ActualFrom = 0; // 0: always
    TDateTime ActualTo = 0;   // 0: always
};

// The start day counts and the end day does not: a room actual from the 10th to the 12th is in use
// on the 10th and 11th. A bound of 0 leaves that side open.
bool TluActualOn(const TluRoom &ARoom, TDateTime ADay)
{
    return (ARoom.ActualFrom == 0 || ARoom.ActualFrom <= ADay) &&
           (ARoom.ActualTo == 0 || ADay < ARoom.ActualTo);
}

// Every room visible to the channel manager, by id (read under the lock).
QHash<TID, TluRoom> TluRooms(TRoomsTable *ARooms)
{
    QHash<TID, TluRoom> result;
    bool stop = false;
    // Nothing sets stop, so the pass isn't cut short from here. A room left out of the result is
    // neither counted as free nor reduced by orders later, which keeps the two sides of the sum in
    // step.
    ARooms->ForEachRead(
        [&] {
            if (ARooms->HideForChannelManager() && ARooms->HideForChannelManager()->Value())
                return;
            TluRoom room;
            room.Type = ARooms->RoomType()->ID()->Value();
            // A room without a type has no mapping row it could be sent under.
            if (room.Type.isEmpty())
                return;
            // A null date leaves the 0 of TluRoom, which TluActualOn reads as no bound on that
            // side.
            if (ARooms->ActualFrom() && !ARooms->ActualFrom()->IsNull())
                room.ActualFrom = ARooms->ActualFrom()->Value();
            if (ARooms->ActualTo() && !ARooms->ActualTo()->IsNull())
                room.ActualTo = ARooms->ActualTo()->Value();
            result.insert(ARooms->ID()->Value(), room);
        },
        feoNoSetWaitCursor, stop);
    return result;
}

// Null, non-numeric and unconvertible values all come back as a default TMoney, so the caller
// cannot tell them apart and the tariff item is still created.
TMoney TluMoney(const TVariant &AValue)
{
    if (AValue.IsNull() || !AValue.IsNumeric())
        return TMoney();
    TMoney money;
    return TMoney::TryFromDouble(AValue.ToFloat(), money) ? money : TMoney();
}

// The items of the tariff rows of a priced field of a record.
void TluFillPriceItems(TTLPrice &APrice, TTlmFieldHostTable *ATable, TTlmField *AField,
                       const TID &ARecord)
{
    // Cleared first, so a service, a room type that is not found or an inactive room types table
    // leaves it false. LocalTargetID must be filled before the call, since the room type is looked
    // up by it.
    APrice.PricePerPerson = false;
    if (APrice.Kind == pkRoomType)
        if (TRoomTypesTable *types = RoomTypes(); types && types->Active()) {
            TTableReference reference(types);
            TTableReadLock lock(types);
            if (types->Locate(APrice.LocalTargetID))
                APrice.PricePerPerson = types->PricePerClient()->Value();
        }
    auto *prices = dynamic_cast<TPricesTable *>(TluActive(PricesTable));
    if (!prices || ARecord.isEmpty())
        return;
    // The prices table holds tariffs of several tables and fields, so a row belongs here only when
    // both the record id and this table-and-field key match.
    const QString key = TPricesTable::GetTableAndFieldName(ATable, AField);
    QList<TTLPriceItem> items;
    {
        TTableReference reference(prices);
        bool stop = false;
        TPricesTableDateItem tariff;
        prices->ForEachRead(
            [&] {
                if (prices->RefID()->Value() != ARecord || prices->TableAndFieldName()->Value() != key)
                    return;
                // tariff is one object reused for each matching row; unpacking the row's text
                // tells whether it is a weekly tariff or a single value.
                tariff.SetAsPackedString(prices->PeriodValues()->Value());
                const TDateTime from = prices->ValueActualFrom()->Value();
                if (tariff.Week) {
                    // A weekly tariff becomes seven items with the same start, each marking one
                    // weekday; the indexes run from 1 to 7, not from 0.
                    for (int day = 1; day <= 7; ++day) {
                        TTLPriceItem item;
                        item.DateFrom = from;
                        item.FullWeek = false;
                        item.WeekDays[day] = true;
                        item.Value = TluMoney(tariff.WeekValues[size_t(day)]);
                        items << item;
                    }
                } else {
                    TTLPriceItem item;
                    item.DateFrom = from;
                    item.Value = TluMoney(tariff.Value);
                    items << item;
                }
            },
            feoNoSetWaitCursor, stop);
    }
    // Worked out after the pass, because an item's end depends on the rows that follow it.
    const TDateTime yearAhead = IncMonths(TDateTimeObject::Instance().GMTDate(), 12);
    for (TTLPriceItem &item : items) {
        // Takes the first item in list order that starts at least a day later, so the rows are
        // expected in order of their start. The one-day step keeps the seven items of a weekly
        // tariff from ending one another. With starts on 1 and 10 June, those of 1 June end on 9
        // June.
        const auto next = std::find_if(items.cbegin(), items.cend(), [&](const TTLPriceItem &AOther) {
            return AOther.DateFrom >= item.DateFrom + 1;
        });
        // The last tariff runs to a year from today. One starting beyond that still gets an end
        // after its start: with today 10 March 2025, a start of 1 May 2026 ends on 2 May 2026.
        item.DateTo = next != items.cend() ? next->DateFrom - 1
                                           : std::max(yearAhead, item.DateFrom + 1);
    }
    // Appends rather than replaces, so a caller trying a second source must do so only while the
    // list is still empty.
    APrice.PriceItems << items;
}

} // namespace

// ---------------------------------------------------------------- availability

TRoomsAvailabilityData TTravelLineSync::AvailabilityData()
{
    LogInfo(QStringLiteral("SynchronizeLivingParts.FillData.Begin"));
    TRoomsAvailabilityData data;
    TOrdersTable *orders = Orders();
    TRoomsTable *rooms = Rooms();
    auto *map = dynamic_cast<TTravelLineRoomTypesTable *>(TluActive(TravelLineRoomTypesTable));
    // Without orders, rooms or the mapping the result is empty, the same as when no recorded
    // change concerns a mapped room.
    if (!orders || !rooms || !rooms->Active() || !map) {
        LogInfo(QStringLiteral("SynchronizeLivingParts.FillData.End"));
        return data;
    }
    TTableReference roomsReference(rooms);
    TTableReference mapReference(map);
    // Both locks are held to the end of the method, so the room counts and the orders subtracted
    // from them belong to the same state of the data.
    TTableReadLock roomsLock(rooms);
    TTableReadLock ordersLock(orders);
    const QHash<TID, TluRoom> visible = TluRooms(rooms);

    // The recorded rooms as their room types, joined per type.
    TIDs types;
    // types, from and to are parallel lists: entry i of each describes one change. They must grow
    // together, and the loop after the join reads them the same way.
    QList<TDateTime> from, to;
    for (qsizetype i = 0; i < orders->LastChangedLocations().size(); ++i) {
        // A room absent from visible is hidden or has no type, so its change is dropped.
        const auto room = visible.constFind(orders->LastChangedLocations()[i]);
        if (room == visible.cend())
            continue;
        types << room->Type;
        from << orders->LastChangedFrom()[i];
        to << orders->LastChangedTo()[i];
    }
    // Two rooms of one type may have changed over overlapping dates. The figures are per type, so
    // their periods are joined before any day is counted.
    TOrdersTable::UniteItemOnPeriods(types, from, to);

    QHash<TID, QString> codes; // the first mapping row of each room type
    {
        TTableReadLock lock(map);
        bool stop = false;
        map->ForEachRead(
            [&] {
                const TID type = map->RoomType()->Value();
                if (!type.isEmpty() && !codes.contains(type))
                    codes.insert(type, map->TravelLineIdentifier()->Value());
            },
            feoNoSetWaitCursor, stop);
    }
    const TDateTime today = TDateTimeObject::Instance().GMTDate();
    // The horizon is the first day not sent. With today 10 March 2025 it is 11 March 2026, so the
    // last day sent is 10 March 2026.
    const TDateTime horizon = IncMonths(today + 1, 12);
    QHash<TID, QList<qsizetype>> infosOfType;
    for (qsizetype i = 0; i < types.size(); ++i) {
        // to is exclusive, so a change ending today has no day left to send. A type without a
        // mapping row has no code to be sent under.
        if (types[i].isEmpty() || from[i] >= horizon || to[i] <= today || !codes.contains(types[i]))
            continue;
        // Cuts the period to the days from today up to the horizon: a change from the 5th to the
        // 10th, seen on the 8th, gives the 8th and 9th.
        const TDateTime first = std::max(from[i], today);
        const TDateTime last = std::min(to[i], horizon);
        TRoomTypeInfo info;
        info.TravelLineRoomTypeID = codes.value(types[i]);
        info.LocalRoomTypeID = types[i];
        info.DateFrom = first;
        for (TDateTime day = first; day < last; day += 1) {
            TRoomTypeOnDayInfo dayInfo;
            // BookingLimit starts as the number of rooms of the type; orders are taken off further
            // down. A room counts on a day only if it is also actual on the first and last day of
            // the period: in a period from the 1st to the 10th, a room actual from the 5th counts
            // on none of them.
            for (const TluRoom &room : visible)
                if (room.Type == types[i] && TluActualOn(room, day) &&
                    TluActualOn(room, first) && (last <= first || TluActualOn(room, last - 1)))
                    ++dayInfo.BookingLimit;
            info.DayInfos << dayInfo;
        }
        // The size before the append is the index the new entry will get. Indexes are kept because
        // pointers into the list could go stale as it grows.
        infosOfType[types[i]] << data.RoomTypeInfos.size();
        data.RoomTypeInfos << info;
    }
    // The window below starts from first(), which needs a non-empty list.
    if (data.RoomTypeInfos.isEmpty()) {
        LogInfo(QStringLiteral("SynchronizeLivingParts.FillData.End"));
        return data;
    }
    // One span around all periods to be sent, its end exclusive, so that orders far from it can be
    // passed over cheaply.
    TDateTime windowFrom = data.RoomTypeInfos.first().DateFrom;
    TDateTime windowTo = windowFrom;
    for (const TRoomTypeInfo &info : std::as_const(data.RoomTypeInfos)) {
        windowFrom = std::min(windowFrom, info.DateFrom);
        windowTo = std::max(windowTo, info.DateFrom + info.DayInfos.size());
    }

    // Every order that holds rooms takes its nights away.
    const TDateTime arrival = OrdersDefaultArrivalTime();
    const TDateTime departure = OrdersDefaultDepartureTime();
    bool stop = false;
    orders->ForEachRead(
        [&] {
            // A coarse filter with spare days on both sides, since an early arrival or late
            // departure moves the nights by one day. The exact cut is made per period below. An
            // order without an end date is not dropped here.
            if (orders->DateFrom()->IsNull() || orders->DateFrom()->Value() > windowTo + 1 ||
                orders->State()->Value() == osCancelled)
                return;
            if (!orders->DateTo()->IsNull() && orders->DateTo()->Value() + 2 < windowFrom)
                return;
            const TIDs locations = orders->Locations()->Value();
            if (locations.isEmpty())
                return;
            // Turns the period into nights, first inclusive and end exclusive. With default times
            // of 14:00 and 12:00, a stay from 5 May 14:00 to 7 May 12:00 takes the nights of the
            // 5th and 6th; from 5 May 10:00 to 7 May 15:00 it takes the 4th to the 7th.
            const TDateTimePeriod period = orders->CurrentPeriod();
            TDateTime first = DateOf(period.Start);
            // The 1e-9 of a day absorbs rounding in the time of day, so an arrival exactly at the
            // default time does not cost an extra night.
            if (TimeOf(period.Start) < arrival - 1e-9)
                first -= 1;
            TDateTime end = DateOf(period.Finish);
            if (TimeOf(period.Finish) > departure + 1e-9)
                end += 1;
            if (end <= first)
                return;
            for (const TID &location : locations) {
                const auto room = visible.constFind(location);
                if (room == visible.cend())
                    continue;
                const auto infos = infosOfType.constFind(room->Type);
                if (infos == infosOfType.cend())
                    continue;
                // A type can have several separate periods, and a long stay may touch more than
                // one of them.
                for (qsizetype index : *infos) {
                    TRoomTypeInfo &info = data.RoomTypeInfos[index];
                    // Converts the nights to positions in DayInfos and clips them to the list;
                    // rounding is needed because dates are floating point. For a period of five
                    // days from the 10th and nights from the 8th to the 12th, a is 0 and b is 3,
                    // so the 10th, 11th and 12th each lose one room.
                    const qint64 a = std::max<qint64>(0, qint64(std::llround(first - info.DateFrom)));
                    const qint64 b = std::min<qint64>(info.DayInfos.size(),
                                                      qint64(std::llround(end - info.DateFrom)));
                    for (qint64 d = a; d < b; ++d)
                        --info.DayInfos[d].BookingLimit;
                }
            }
        },
        feoNoSetWaitCursor, stop);
    LogInfo(QStringLiteral("SynchronizeLivingParts.FillData.End"));
    return data;
}

// Does not report a failed push itself, unlike SynchronizePricesForCurrent; the caller does that
// with ReportErrors.
bool TTravelLineSync::SynchronizeLivingParts()
{
    TOrdersTable *orders = Orders();
    const qsizetype recorded = orders ? orders->LastChangedLocations().size() : 0;
    LogInfo(QStringLiteral("SynchronizeLivingParts %1").arg(recorded));
    if (recorded == 0)
        return true;
    // Taken out for the push: what changes while it waits is recorded anew.
    const TOrdersTable::TChangedLocations taken = orders->ChangedLocations();
    // Must come before the reset, because AvailabilityData reads the very record that the reset
    // clears.
    const TRoomsAvailabilityData data = AvailabilityData();
    orders->ResetLastChangedLocationsAndPeriod();
    bool sent = false;
    try {
        // Capturing locals by reference works because WaitOffThread returns only after the work
        // has ended.
        WaitOffThread([&] { sent = FProcs->SetAvailability(data); });
    } catch (...) {
        // Orders() is asked again because events are handled during the wait and the earlier
        // pointer may no longer hold. Merging, rather than overwriting, keeps the changes recorded
        // meanwhile.
        if (TOrdersTable *now = Orders())
            now->MergeChangedLocations(taken);
        throw;
    }
    if (!sent)
        if (TOrdersTable *now = Orders())
            now->MergeChangedLocations(taken);
    return sent;
}

// ---------------------------------------------------------------- prices

TTLPricesData TTravelLineSync::PricesForCurrent(TTLPriceKind APriceKind)
{
    TTLPricesData data;
    if (APriceKind == pkRoomType) {
        auto *map = dynamic_cast<TTravelLineRoomTypesTable *>(TluActive(TravelLineRoomTypesTable));
        if (!map || map->Cur().isEmpty())
            return data;
        // Builds one price from the current mapping row; the row's up to three prices differ only
        // in their identifier and tariff field. The target is set before the items are filled,
        // since the per-person flag is looked up by it.
        const auto add = [&](TTlmStringField *AIdentifier, TTlmPricesField *ATariff) {
            TTLPrice price;
            price.Kind = pkRoomType;
            price.LocalTargetID = map->RoomType()->Value();
            price.TravelLineTargetID = map->TravelLineIdentifier()->Value();
            const int minPlaces = map->MinPlaceCount()->Value();
            const int maxPlaces = map->MaxPlaceCount()->Value();
            // A place count that is unset or not positive is sent as 1.
            price.MinPlaceCount = minPlaces > 0 ? minPlaces : 1;
            price.MaxPlaceCount = maxPlaces > 0 ? maxPlaces : 1;
            price.TravelLinePriceID = AIdentifier->Value();
            TluFillPriceItems(price, map, ATariff, map->ID()->Value());
            data.Prices << price;
        };
        // The first price is added even with no tariff rows, which is why first() can be used just
        // below.
        add(map->TravelLinePriceIdentifier(), map->Price());
        // If the mapping row has no tariff of its own, the room type's daily tariff is used,
        // looked up by the room type's id instead of the mapping row's. The second and third
        // prices have no such fallback.
        if (data.Prices.first().PriceItems.isEmpty())
            if (TRoomTypesTable *types = RoomTypes(); types && types->Active())
                TluFillPriceItems(data.Prices.first(), types, types->PricePerDayField(0),
                                  data.Prices.first().LocalTargetID);
        // The extra prices are optional: an empty identifier means the row does not use them.
        if (!map->TravelLinePrice2Identifier()->Value().isEmpty())
            add(map->TravelLinePrice2Identifier(), map->Price2());
        if (!map->TravelLinePrice3Identifier()->Value().isEmpty())
            add(map->TravelLinePrice3Identifier(), map->Price3());
        return data;
    }
    auto *map = dynamic_cast<TTravelLineServicesTable *>(TluActive(TravelLineServicesTable));
    if (!map || map->Cur().isEmpty())
        return data;
    TTLPrice price;
    price.Kind = pkService;
    price.LocalTargetID = map->Service()->Value();
    price.TravelLineTargetID = map->TravelLineIdentifier()->Value();
    TluFillPriceItems(price, map, map->Price(), map->ID()->Value());
    // As with room types, the service's own tariff stands in when the mapping row has none. If
    // that is empty too, no price is added and the result is empty.
    if (price.PriceItems.isEmpty())
        if (auto *services = dynamic_cast<TServicesTable *>(TluActive(ServicesTable)))
            TluFillPriceItems(price, services, services->Price(), price.LocalTargetID);
    if (!price.PriceItems.isEmpty())
        data.Prices << price;
    return data;
}

bool TTravelLineSync::SynchronizePricesForCurrent(TTLPriceKind APriceKind)
{
    LogInfo(QStringLiteral("TravelLineSync.SynchronizePricesForCurrent"));
    // Collected here on the main thread, because it reads tables; the worker then gets finished
    // data and only sends it.
    const TTLPricesData data = PricesForCurrent(APriceKind);
    bool sent = false;
    WaitOffThread([&] { sent = FProcs->SetPrices(data); });
    if (sent)
        return true;
    ReportErrors();
    return false;
}

// ---------------------------------------------------------------- full resynchronisation

namespace
{

// The pause between two price pushes, the progress window pinged meanwhile.
void TluPause(int AMs)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeps in steps of at most 50 ms so the window keeps responding: 120 ms goes as about 50, 50
    // and 20. A cancel does not shorten the pause; TluPushRows checks for it afterwards.
    while (timer.elapsed() < AMs) {
        TProgress::Ping();
        QThread::msleep(std::min<qint64>(50, AMs - timer.elapsed() > 0 ? AMs - timer.elapsed() : 1));
    }
}

// Pushes the prices of every row of a mapping table; false once cancelled.
bool TluPushRows(TTravelLineSync *ASync, TTlmTable *AMap, TTLPriceKind AKind,
                 const std::function<QString()> &AStatus)
{
    TTableReference reference(AMap);
    // The ids are collected up front because each push handles events, during which the current
    // row may move or rows may go. Locate then sets the row afresh, and one that is gone is
    // skipped.
    const TIDs rows = AMap->CollectAll();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!AMap->Locate(rows[i]))
            continue;
        // AStatus is called after Locate because its text may be read from the current row.
        TProgress::SetProgress(AStatus(), int(i), int(rows.size()));
        if (!TProgress::Ping())
            return false;
        // The errors are already reported by the call itself. Cancelling the progress makes a
        // failed push end the run the same way as the user's cancel.
        if (!ASync->SynchronizePricesForCurrent(AKind)) {
            TProgress::Cancel();
            return false;
        }
        TluPause(ASync->PricePauseMs());
        if (TProgress::Cancelled())
            return false;
    }
    return true;
}

} // namespace

bool TravelLineFullResync(TTravelLineSync *ASync, bool ARoomTypePrices, bool AServicePrices,
                          bool ALivingParts)
{
    LogInfo(QStringLiteral("FullResync.Begin"));
    CheckDataBaseUpdatesSynchronized(true);
    auto *roomTypes = dynamic_cast<TTravelLineRoomTypesTable *>(TluActive(TravelLineRoomTypesTable));
    if (ARoomTypePrices) {
        // An inactive mapping table counts as an empty one. The check applies only when room type
        // prices are asked for, and it returns before the progress window is shown, so there is
        // nothing to hide.
        bool empty = !roomTypes;
        if (roomTypes) {
            TTableReference reference(roomTypes);
            empty = roomTypes->IsEmpty();
        }
        if (empty) {
            ShowMessageBox(QStringLiteral(
                               "Перед выполнением полной синхронизации необходимо настроить "
                               "соответствия категорий номеров в программе сервису TravelLine. См. "
                               "раздел Канал-менеджер - Категории номеров"),
                           {}, MB_OK | MB_ICONINFORMATION);
            return false;
        }
    }
    TProgress::Show({}, TProgressOptions(poAllowCancel) | poShowImmediately);
    bool cancelled = false;
    try {
        if (ASync->Busy()) {
            // An import under way ends first: one exchange at a time.
            TProgress::SetProgress(QStringLiteral("Ожидание завершения обмена с TravelLine..."));
            // Waits in steps of 100 ms, so that a cancel is noticed between them while the import
            // is still running.
            while (ASync->Busy() && TProgress::Ping())
                ASync->WaitIdle(100);
            if (TProgress::Cancelled()) {
                TProgress::Hide();
                return false;
            }
        }
        TProgress::SetProgress(QStringLiteral("Синхронизация с TravelLine..."));
        if (ARoomTypePrices) {
            LogInfo(QStringLiteral("FullResync.RoomTypePrices"));
            cancelled = !TluPushRows(ASync, roomTypes, pkRoomType, [&] {
                // Without a lookup field the stored value of the room type is shown instead of its
                // name.
                return QStringLiteral("Выгрузка прайсов категории %1...")
                    .arg(roomTypes->RoomType()->LookupField()
                             ? roomTypes->RoomType()->LookupField()->AsDisplayText()
                             : roomTypes->RoomType()->Value());
            });
        }
        // An inactive service mapping just skips this step and does not count as a failure.
        if (!cancelled && AServicePrices)
            if (TTlmTable *services = TluActive(TravelLineServicesTable)) {
                LogInfo(QStringLiteral("FullResync.ServicePrices"));
                TProgress::SetProgress(QStringLiteral("Выгрузка прайсов на услуги..."));
                cancelled = !TluPushRows(ASync, services, pkService, [] {
                    return QStringLiteral("Выгрузка прайсов на услуги...");
                });
            }
        if (!cancelled && ALivingParts) {
            LogInfo(QStringLiteral("FullResync.LivingParts"));
            TProgress::SetProgress(QStringLiteral("Синхронизация свободных номеров..."));
            // Marks all rooms and dates as changed, so the ordinary push of recorded changes
            // covers everything; AvailabilityData then cuts it to the days from today to the
            // horizon.
            if (TOrdersTable *orders = Orders())
                orders->OrdersAllLocationsAndAllPeriodChanged();
            cancelled = TProgress::Cancelled();
            // A failed push puts the marks back into the record, so the next push tries them
            // again.
            if (!cancelled && !ASync->SynchronizeLivingParts()) {
                ASync->ReportErrors();
                cancelled = true;
            }
        }
        // Catches a cancel made during the last step, so the caller is not told that the run was
        // completed.
        cancelled = cancelled || TProgress::Cancelled();
    } catch (...) {
        // The window must come down before the error travels on to the caller.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    LogInfo(QStringLiteral("FullResync.End"));
    return !cancelled;
}
