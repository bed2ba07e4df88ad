/*
 * Totals the use and income of rooms, room categories and services over a period that is cut at
 * today. Both fill functions start by appending rows for the rooms counted in the period and for
 * the categories, keeping a map from ID to row index. They then scan the orders or the service
 * lines and gather sums in hashes keyed by ID, adding each room's amount to its category in the
 * same step. The sums are written into the rows in one go at the end, also after a cancellation.
 * The table classes share their amount columns through base classes that ask the derived class for
 * its key columns first.
 */
#include "reports/analytics/unAnalyticsItems.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <QSet>

#include <cmath>

namespace
{

const TLocalizedString sAiOrders{u"Orders", u"Заказы"};
const TLocalizedString sAiClients{u"Clients", u"Клиенты"};
const TLocalizedString sAiCount{u"Count", u"Количество"};

// Only stays that have begun or ended count; repairs are left out here and handled by
// FillTotalsByItem itself.
bool AiCountedState(TOrdersTable *AOrders)
{
    const int state = AOrders->State()->Value();
    return state == osLiving || state == osDeparted;
}

// The rooms counted in the period the user may read, with their category.
QHash<TID, TID> AiRoomTypes(const TDatePeriod &APeriod)
{
    QHash<TID, TID> types;
    TRoomsTable *rooms = Rooms();
    // With an empty map the reports get no room rows at all, and every order's rooms are then
    // skipped.
    if (!rooms || !rooms->Active())
        return types;
    const TIDs actual = RoomsCountedInPeriod(APeriod, RoomBookedDays(), true);
    TTableReadLock lock(rooms);
    for (const TID &id : actual)
        if (rooms->Locate(id))
            types.insert(id, rooms->RoomType()->ID()->Value());
    return types;
}

// The records of a table in the order of their shown names, those of
// AKeep only when it is given.
TIDs AiSortedIDs(TTlmTable *ATable, const QHash<TID, TID> *AKeep = nullptr)
{
    TIDs ids;
    if (!ATable || !ATable->Active())
        return ids;
    // A null AKeep lets every record through, while an empty one lets none through. The order of
    // NamesAll becomes the row order of the report.
    for (const TTlmRecordName &name : ATable->NamesAll())
        if (!AKeep || AKeep->contains(name.ID))
            ids.append(name.ID);
    return ids;
}

// A table with the rows of its keys.
struct TAiRows {
    // Not owned; the caller's table must outlive this struct.
    TTlmTable *Table = nullptr;
    // Key ID to row index, for LocateKeyedRow.
    QHash<TID, qint32> Rows;
};

} // namespace

namespace Analytics
{

// ---------------------------------------------------------------- items

void TCustomTotalsByItemTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // A virtual call into the derived class, made before the amounts are added so that the room or
    // category columns come first.
    CreateKeyFields();
    FOrders = AddUnboundedIntegerField(this, QStringLiteral("Orders"),
                                       LoadLocalizedString(sAiOrders), {foFooterSummary});
    FWorkDays = AddUnboundedIntegerField(this, QStringLiteral("WorkDays"),
                                         QStringLiteral("Использовалось дней"), {foFooterSummary});
    FRepairDays = AddUnboundedIntegerField(this, QStringLiteral("RepairDays"),
                                           QStringLiteral("Дней в ремонте"), {foFooterSummary});
    FClients = AddUnboundedIntegerField(this, QStringLiteral("Clients"),
                                        LoadLocalizedString(sAiClients), {foFooterSummary});
    FPriceReceived = AddCurrencyField(QStringLiteral("PriceReceived"),
                                      QStringLiteral("Поступление средств"), {foFooterSummary});
}

void TTotalsByItemTable::Create()
{
    TCustomTotalsByItemTable::Create();
    SetTableCaption(QStringLiteral("Подробности по позициям"));
    // The global table may be null, in which case the image is left as the base class set it.
    if (RoomsTable)
        SetImageIndex(RoomsTable->ImageIndex());
}

void TTotalsByItemTable::CreateKeyFields()
{
    FRoom = AddLookupOrRef(this, QStringLiteral("Room"), QStringLiteral("Апартаменты"),
                           {foRequired}, RoomsTable);
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
                               {foFilter}, RoomTypesTable);
}

void TTotalsByItemTypeTable::Create()
{
    TCustomTotalsByItemTable::Create();
    SetTableCaption(QStringLiteral("Подробности по категориям"));
    if (RoomTypesTable)
        SetImageIndex(RoomTypesTable->ImageIndex());
}

void TTotalsByItemTypeTable::CreateKeyFields()
{
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
                               {foRequired}, RoomTypesTable);
}

// An open or future end becomes today, so days to come are not counted as used: with today at 15,
// a period of 1 to 30 becomes 1 to 15. The start is left alone, so a period wholly in the future
// ends before it starts.
TDatePeriod ItemsAnalyticsPeriod(const TDatePeriod &APeriod)
{
    TDatePeriod period = APeriod;
    const TDateTime today = LocalDateToday();
    if (period.Finish == 0 || period.Finish > today)
        period.Finish = today;
    return period;
}

TTotalsByItemFill FillTotalsByItem(TTotalsByItemTable *AItems, TTotalsByItemTypeTable *ATypes,
                                   const TDatePeriod &APeriod)
{
    TTotalsByItemFill fill;
    fill.Period = ItemsAnalyticsPeriod(APeriod);
    // The starting value for a minimum search; it stays at the period's end when no order lowers
    // it.
    fill.EarliestStart = fill.Period.Finish;
    const TDatePeriod &period = fill.Period;
    TTableUpdateLock itemsUpdate(AItems, false);
    TTableUpdateLock typesUpdate(ATypes, false);
    AItems->Clear();
    ATypes->Clear();

    const QHash<TID, TID> roomTypes = AiRoomTypes(period);
    TAiRows items{AItems, {}};
    // Rows are appended in name order before any sums exist, so the later writing in hash order
    // does not affect how the report is sorted.
    for (const TID &room : AiSortedIDs(RoomsTable, &roomTypes)) {
        AItems->Append();
        AItems->Room().ID->SetValue(room);
        AItems->RoomType().ID->SetValue(roomTypes.value(room));
        AItems->Post();
        items.Rows.insert(room, AItems->CurrentRecordIndex());
    }
    // Every category gets a row, including those without a counted room.
    TAiRows types{ATypes, AppendKeyRows(ATypes, ATypes->RoomType().ID, AiSortedIDs(RoomTypesTable))};

    TOrdersTable *orders = Orders();
    if (!orders || !orders->Active())
        return fill;
    // The accommodation of each room of an order.
    QHash<QPair<TID, TID>, TMoney> livingSums;
    if (TOrderLivingTable *living = OrderLiving(); living && living->Active()) {
        TTableReadLock lock(living);
        for (qint32 row = 0; row < living->RecordCount(); ++row) {
            living->SetCurrentRecordIndex(row);
            // Other kinds of accommodation line are not tied to a room and cannot be assigned to
            // one.
            if (living->LivingKind()->Value() != olkLocation)
                continue;
            const TNullableMoney summ = living->CurrentSumm();
            // Several lines for the same room in one order add up. An entry appears only when some
            // line has a sum, and its absence makes the loop below split the order's price evenly
            // instead.
            if (summ.HasValue)
                livingSums[qMakePair(living->OrderID()->Value(), living->LocationID()->Value())] +=
                    summ.Value;
        }
    }

    // Per row: the work days, repair days and received money gathered.
    struct TAiSums {
        qint64 Work = 0;
        qint64 Repair = 0;
        // Counted per room, so an order with two rooms of one category adds 2 to that category and
        // 1 to each room. Clients are added in the same way.
        qint64 Orders = 0;
        qint64 Clients = 0;
        TMoney Received;
    };
    QHash<TID, TAiSums> itemSums;
    QHash<TID, TAiSums> typeSums;
    {
        TTableReadLock lock(orders);
        for (qint32 row = 0; row < orders->RecordCount(); ++row) {
            orders->SetCurrentRecordIndex(row);
            TProgress::Ping();
            if (TProgress::Cancelled()) {
                fill.Cancelled = true;
                // Leaves the loop without returning, so the sums gathered so far are still written
                // and the caller learns of the cancellation from the flag.
                break;
            }
            if (!CurrentCheckReadAccess(orders, false))
                continue;
            const TIDs locations = orders->Locations()->Value();
            if (locations.isEmpty())
                continue;
            const int state = orders->State()->Value();
            const bool counted = AiCountedState(orders);
            const TDateTime from = std::floor(orders->DateFrom()->Value());
            TDateTime to = std::floor(orders->DateTo()->Value());
            // A same-day stay takes one day, which also keeps the daily rate below from dividing
            // by zero.
            if (to == from)
                to = from + 1;
            // The days of the stay inside the period.
            const TDateTime first = period.Start == 0 ? from : std::max(from, period.Start);
            // The departure day is not a day of stay, but the period's last day is, hence the + 1.
            // A stay of 8–12 in a period of 10 to 11 runs from 10 to min(12, 12), which makes 2
            // days.
            const TDateTime last = std::min(to, period.Finish + 1);
            // A stay outside the period would give a negative number, so it is held at zero.
            const qint64 inPeriod = std::max<qint64>(0, qint64(last - first));
            const bool overlaps = from <= period.Finish && (period.Start == 0 || to > period.Start);
            // Repairs and other uncounted states bring no money.
            const TMoney received = counted ? orders->PriceReceived()->Value() : TMoney();
            const TMoney price = orders->Price()->Value();
            const qint64 clients =
                orders->ClientCount()->IsNull() ? 0 : orders->ClientCount()->Value();
            for (const TID &location : locations) {
                // A room without a row is skipped, but it still counts in locations.size() when
                // the price is split, so the shown rooms do not take over its share.
                if (!items.Rows.contains(location))
                    continue;
                // Done before the state is checked, so any readable order in a listed room can
                // move the earliest start. Orders that began before the period are ignored; with
                // an open start, all are considered.
                if ((period.Start == 0 || from >= period.Start) && from < fill.EarliestStart)
                    fill.EarliestStart = from;
                if (!counted && state != osRepair)
                    continue;
                // The two references point into different hashes, so creating the second entry
                // cannot invalidate the first.
                TAiSums &item = itemSums[location];
                TAiSums &type = typeSums[roomTypes.value(location)];
                // A repair adds only its days, with no order, clients or money, and is kept apart
                // from the work days.
                if (state == osRepair) {
                    item.Repair += inPeriod;
                    type.Repair += inPeriod;
                    continue;
                }
                if (overlaps) {
                    for (TAiSums *sums : {&item, &type}) {
                        ++sums->Orders;
                        sums->Clients += clients;
                    }
                }
                TMoney perDay;
                if (received != TMoney()) {
                    const auto own = livingSums.constFind(qMakePair(orders->Cur(), location));
                    // The room's own accommodation is preferred; an even share of the order's
                    // price is the fallback.
                    TMoney base = own != livingSums.cend() ? *own
                                                           : ReportMoneyDiv(price, locations.size());
                    // Scales the room's part by how much of the order has been paid: 6000 of a
                    // price of 10000, with 5000 received, gives 3000. The check keeps a zero price
                    // from being the divisor.
                    if (price != TMoney())
                        base = ReportMoneyMulDiv(base, received.Raw(), price.Raw());
                    // Divided by the whole stay, not by the days in the period: 3000 over 5 days
                    // is 600 a day, so 2 days inside the period bring 1200.
                    perDay = ReportMoneyDiv(base, qint64(to - from));
                }
                // Each day's share as rounded, times the days.
                const TMoney share = ReportMoneyMulDiv(perDay, inPeriod, 1);
                for (TAiSums *sums : {&item, &type}) {
                    sums->Work += inPeriod;
                    sums->Received += share;
                }
            }
        }
    }
    const auto write = [](TAiRows &ARows, TCustomTotalsByItemTable *ATable,
                          const QHash<TID, TAiSums> &ASums) {
        for (auto it = ASums.cbegin(); it != ASums.cend(); ++it) {
            // Sums whose key has no row, such as a category absent from its table, are dropped.
            // Rows without sums are never touched and stay blank.
            if (!LocateKeyedRow(ARows.Table, ARows.Rows, it.key()))
                continue;
            ATable->Edit();
            AddReportInteger(ATable->Orders(), it->Orders);
            AddReportInteger(ATable->WorkDays(), it->Work);
            AddReportInteger(ATable->RepairDays(), it->Repair);
            AddReportInteger(ATable->Clients(), it->Clients);
            AddReportMoney(ATable->PriceReceived(), it->Received);
            ATable->Post();
        }
    };
    write(items, AItems, itemSums);
    write(types, ATypes, typeSums);
    return fill;
}

// ---------------------------------------------------------------- services

void TCustomTotalsByServiceTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    CreateKeyFields();
    // A float, because the quantity of a line is spread over days and rooms and can become a
    // fraction.
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sAiCount),
                           {foFooterSummary});
    FPriceReceived = AddCurrencyField(QStringLiteral("PriceReceived"),
                                      QStringLiteral("Поступление средств"), {foFooterSummary});
}

void TTotalsByServiceTable::Create()
{
    TCustomTotalsByServiceTable::Create();
    SetTableCaption(QStringLiteral("Подробности: Услуги и товары"));
    if (ServicesTable)
        SetImageIndex(ServicesTable->ImageIndex());
}

void TTotalsByServiceTable::CreateKeyFields()
{
    FService = AddLookupOrRef(this, QStringLiteral("Service"), QStringLiteral("Услуга или товар"),
                              {foRequired}, ServicesTable);
}

void TTotalsByServiceInRoomTable::Create()
{
    TCustomTotalsByServiceTable::Create();
    SetTableCaption(QStringLiteral("Подробности: По апартаментам"));
    if (RoomsTable)
        SetImageIndex(RoomsTable->ImageIndex());
}

void TTotalsByServiceInRoomTable::CreateKeyFields()
{
    FRoom = AddLookupOrRef(this, QStringLiteral("Room"), QStringLiteral("Апартаменты"),
                           {foRequired}, RoomsTable);
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
                               {foFilter}, RoomTypesTable);
}

void TTotalsByServiceInRoomTypeTable::Create()
{
    TCustomTotalsByServiceTable::Create();
    SetTableCaption(QStringLiteral("Подробности: По категориям апартаментов"));
    if (RoomTypesTable)
        SetImageIndex(RoomTypesTable->ImageIndex());
}

void TTotalsByServiceInRoomTypeTable::CreateKeyFields()
{
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
                               {foRequired}, RoomTypesTable);
}

// Returns false only when cancelled, and even then the partial sums have been written. Inactive
// source tables give true, with the key rows present and their amounts blank.
bool FillTotalsByService(TTotalsByServiceTable *AServices, TTotalsByServiceInRoomTable *ARooms,
                         TTotalsByServiceInRoomTypeTable *ATypes, const TDatePeriod &APeriod)
{
    const TDatePeriod period = ItemsAnalyticsPeriod(APeriod);
    TTableUpdateLock servicesUpdate(AServices, false);
    TTableUpdateLock roomsUpdate(ARooms, false);
    TTableUpdateLock typesUpdate(ATypes, false);
    AServices->Clear();
    ARooms->Clear();
    ATypes->Clear();

    // Every service gets a row, whether it was sold in the period or not.
    const QHash<TID, qint32> serviceRows =
        AppendKeyRows(AServices, AServices->Service().ID, AiSortedIDs(ServicesTable));
    const QHash<TID, TID> roomTypes = AiRoomTypes(period);
    QHash<TID, qint32> roomRows;
    for (const TID &room : AiSortedIDs(RoomsTable, &roomTypes)) {
        ARooms->Append();
        ARooms->Room().ID->SetValue(room);
        ARooms->RoomType().ID->SetValue(roomTypes.value(room));
        ARooms->Post();
        roomRows.insert(room, ARooms->CurrentRecordIndex());
    }
    const QHash<TID, qint32> typeRows =
        AppendKeyRows(ATypes, ATypes->RoomType().ID, AiSortedIDs(RoomTypesTable));

    TOrdersTable *orders = Orders();
    // The cast gives null when the table is absent or of another type, and the test below treats
    // both like an inactive one.
    auto *lines = dynamic_cast<TCustomServiceJobsTable *>(OrderServicesTable);
    if (!orders || !orders->Active() || !lines || !lines->Active())
        return true;
    struct TAiAmount {
        double Count = 0;
        TMoney Amount;
    };
    QHash<TID, TAiAmount> byService;
    QHash<TID, TAiAmount> byRoom;
    QHash<TID, TAiAmount> byType;
    // Remembered past the loop, because the writing at the end happens in either case.
    bool cancelled = false;
    {
        TTableReadLock ordersLock(orders);
        TTableReadLock linesLock(lines);
        for (qint32 row = 0; row < lines->RecordCount(); ++row) {
            lines->SetCurrentRecordIndex(row);
            TProgress::Ping();
            if (TProgress::Cancelled()) {
                cancelled = true;
                break;
            }
            // Locate has to come first: it selects the order that the access check, the state and
            // all the reads below refer to. A line whose order is not found is skipped.
            if (!orders->Locate(lines->Order()->Value()) || !CurrentCheckReadAccess(orders, false) ||
                !AiCountedState(orders))
                continue;
            const TIDs locations = orders->Locations()->Value();
            const TDateTime from = std::floor(orders->DateFrom()->Value());
            const TDateTime to = std::floor(orders->DateTo()->Value());
            // An open start takes the stay from its own first day.
            const TDateTime a = period.Start == 0 ? from : std::max(from, period.Start);
            const TDateTime b = std::min(period.Finish, to);
            if (a >= b)
                continue;
            const qint64 orderDays = std::max<qint64>(1, qint64(to - from));
            const qint64 periodDays = std::max<qint64>(1, qint64(b - a));
            // Raised to 1 for an order without rooms, so that it can be used as a divisor.
            const qint64 n = std::max<qint64>(1, locations.size());
            // The line's sum is spread over the days of the stay and then over its rooms. For
            // example 1200 over 4 days is 300 a day, 150 for each of two rooms, and 2 days in the
            // period give 300 per room.
            TMoney perDay = ReportMoneyDiv(lines->Summ()->Value(), orderDays);
            if (n > 1)
                perDay = ReportMoneyDiv(perDay, n);
            const TMoney amount = ReportMoneyMulDiv(perDay, periodDays, 1);
            // Spread the same way as the money, with a missing count or times taken as 1: a count
            // of 4 in that example gives 4 / 4 × 2 / 2 = 1 per room.
            const double count = (lines->Count()->IsNull() ? 1 : lines->Count()->Value()) *
                                 (lines->Times()->IsNull() ? 1 : lines->Times()->Value()) /
                                 double(orderDays) * double(periodDays) / double(n);
            const TID service = lines->Service()->Value();
            // An order without rooms adds nothing to any of the three tables, the one by service
            // included.
            for (const TID &location : locations) {
                // The share of an unlisted room is left out of the service total too, so the
                // service sums cover the same rooms as the room sums.
                if (!roomRows.contains(location))
                    continue;
                // One share goes to the service, the room and its category together. The pointers
                // lead into three separate hashes, so inserting into one does not disturb the
                // others.
                for (TAiAmount *sum : {&byService[service], &byRoom[location],
                                       &byType[roomTypes.value(location)]}) {
                    sum->Count += count;
                    sum->Amount += amount;
                }
            }
        }
    }
    const auto write = [](TCustomTotalsByServiceTable *ATable, const QHash<TID, qint32> &ARows,
                          const QHash<TID, TAiAmount> &ASums) {
        for (auto it = ASums.cbegin(); it != ASums.cend(); ++it) {
            // A service, room or category without a row is passed over and its sum is not shown in
            // that table.
            if (!LocateKeyedRow(ATable, ARows, it.key()))
                continue;
            ATable->Edit();
            ATable->Count()->SetValue((ATable->Count()->IsNull() ? 0 : ATable->Count()->Value()) +
                                      it->Count);
            AddReportMoney(ATable->PriceReceived(), it->Amount);
            ATable->Post();
        }
    };
    write(AServices, serviceRows, byService);
    write(ARooms, roomRows, byRoom);
    write(ATypes, typeRows, byType);
    return !cancelled;
}

} // namespace Analytics
