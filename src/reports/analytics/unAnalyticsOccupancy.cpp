/*
 * Builds the fields of the occupancy tables and fills them from the open orders and rooms tables.
 * The per-day and per-month fills share one shape: they walk the orders once under read locks, add
 * each counted order to a map keyed by whole date, and write one row per key after the locks end.
 * The item state fill instead builds a tree of items, has it gather the orders of one day, and
 * copies the nodes into rows while counting the totals. Each fill clears its target before it
 * looks for the source tables, so a closed orders table leaves an empty result and not stale rows.
 */
#include "reports/analytics/unAnalyticsOccupancy.h"

#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unItemsTree.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QDate>
#include <QMap>

#include <cmath>

namespace
{

const TLocalizedString sAoDate{u"Date", u"Дата"};
constexpr int kAoDayImage = 62;

// Gives null both when there is no orders table and when it is not open, so the fills need only
// one test.
TOrdersTable *AoOrders()
{
    TOrdersTable *orders = Orders();
    return orders && orders->Active() ? orders : nullptr;
}

// Writes a count into an integer field, leaving it empty for 0.
void AoSetCount(TTlmIntegerField *AField, qint64 AValue)
{
    // The sums are gathered in 64 bits but the field takes 32, so the value has to fit qint32 by
    // the time it gets here.
    if (AValue != 0)
        AField->SetValue(qint32(AValue));
}

// Leaves the field unset for a zero sum, as AoSetCount does for counts.
void AoSetMoney(TTlmCurrencyField *AField, TMoney AValue)
{
    if (AValue != TMoney())
        AField->SetValue(AValue);
}

// What one date of the per-day table gathers.
struct TAoDay {
    // Items are added per order, so an item held by two orders on the same date counts twice.
    qint64 Locations = 0;
    qint64 Places = 0;
    // Comes from the order's own Places field, while Places above is summed from the rooms the
    // order occupies.
    qint64 Clients = 0;
    qint64 Starts = 0;
    qint64 Ends = 0;
    TMoney Money;
    TMoney Received;
};

// What one month of the per-month table gathers.
struct TAoMonth {
    // Raised by first parts only; a continuation part adds to Days and Locations but not here.
    qint64 Started = 0;
    qint64 Days = 0;
    // Item-days, not items: 2 items held for 3 days add 6. Places is weighted by days in the same
    // way, Clients is not.
    qint64 Locations = 0;
    qint64 Places = 0;
    qint64 Clients = 0;
    TMoney Money;
    TMoney Received;
};

} // namespace

namespace Analytics
{

// ---------------------------------------------------------------- per day

void TTotalsByDateTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Подробности"));
    SetImageIndex(kAoDayImage);
}

void TTotalsByDateTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sAoDate),
                         {foRequired, foFilter}, true);
    FLocationCount = AddUnboundedIntegerField(this, QStringLiteral("LocationCount"),
                                              QStringLiteral("Занято апартаментов"),
                                              {foFooterSummary});
    FOccupiedPlaces = AddUnboundedIntegerField(this, QStringLiteral("OccupiedPlaces"),
                                               QStringLiteral("Занято мест"), {foFooterSummary});
    FClientCount = AddUnboundedIntegerField(this, QStringLiteral("ClientCount"),
                                            QStringLiteral("Число клиентов"), {foFooterSummary});
    // The footer averages this column where the others are summed, because daily percentages do
    // not add up to a meaningful total.
    FPercent = AddPercentField(QStringLiteral("Percent"), QStringLiteral("Процент использования"),
                               {foFooterAverage});
    FStartCount = AddUnboundedIntegerField(this, QStringLiteral("StartCount"),
                                           QStringLiteral("Начато заказов"), {foFooterSummary});
    FEndCount = AddUnboundedIntegerField(this, QStringLiteral("EndCount"),
                                         QStringLiteral("Завершено заказов"), {foFooterSummary});
    FMoney = AddCurrencyField(QStringLiteral("Money"),
                              QStringLiteral("Усредненное начислено средств"), {foFooterSummary});
    FMoneyReceived = AddCurrencyField(QStringLiteral("MoneyReceived"),
                                      QStringLiteral("Усредненное поступление средств"),
                                      {foFooterSummary});
}

TTotalsByDateFill FillTotalsByDate(TTotalsByDateTable *ATable, const TDatePeriod &APeriod)
{
    TTotalsByDateFill fill;
    TTableUpdateLock update(ATable, false);
    // Cleared before the orders are looked up, so the early return below leaves an empty table and
    // a fill with First and Last at 0.
    ATable->Clear();
    TOrdersTable *orders = AoOrders();
    if (!orders)
        return fill;
    // Counted once for the whole period, so every date is measured against the same number of
    // rooms even if the set of rooms changes within it.
    const qint64 roomCount = RoomsCountedInPeriod(APeriod, RoomBookedDays(), false).size();

    // The rows by date while the orders are walked.
    QMap<qint64, TAoDay> days;
    // Finds or creates the entry of a date and widens First and Last to include it. Dates outside
    // the period give null and leave no trace, so callers can walk an order's full length without
    // clipping it first. A 0 in First or Last means that nothing has been touched yet.
    const auto touch = [&](TDateTime ADate) -> TAoDay * {
        if (!APeriod.Contains(ADate))
            return nullptr;
        if (fill.First == 0 || ADate < fill.First)
            fill.First = ADate;
        if (fill.Last == 0 || ADate > fill.Last)
            fill.Last = ADate;
        return &days[qint64(ADate)];
    };
    {
        // Both locks end with this block, before the rows are written.
        TTableReadLock ordersLock(orders);
        TTableReadLock roomsLock(RoomsTable);
        TRoomPlaces places;
        const qint32 count = orders->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            orders->SetCurrentRecordIndex(row);
            if (IsOrderCounted(orders, true, true) && !orders->DateFrom()->IsNull() &&
                !orders->DateTo()->IsNull()) {
                // The time of day is dropped so that dates step by whole days and match the
                // integer keys of the map.
                const TDateTime from = std::floor(orders->DateFrom()->Value());
                const TDateTime to = std::floor(orders->DateTo()->Value());
                const TIDs locations = orders->Locations()->Value();
                const qint64 n = locations.size();
                const qint64 placeCount = places.Sum(locations);
                const qint64 clients = orders->Places()->IsNull() ? 0 : orders->Places()->Value();
                const qint64 orderDays = orders->Days()->IsNull() ? 0 : orders->Days()->Value();
                // Stays zero when Days is empty or 0, which also keeps the division below from a
                // zero divisor.
                TMoney perDay;
                TMoney receivedPerDay;
                if (orderDays > 0) {
                    // The divisor is the order's Days field, not the number of loop steps. A price
                    // of 3000 over 3 days gives 1000 to each date; if only two of those dates lie
                    // in the period, the table shows 2000 of the order.
                    perDay = ReportMoneyDiv(orders->Price()->Value(), orderDays);
                    receivedPerDay = ReportMoneyDiv(orders->PriceReceived()->Value(), orderDays);
                }
                // The departure date is left out: an order from the 10th to the 13th occupies the
                // 10th, 11th and 12th. One that arrives and departs on the same date occupies
                // none, yet can still count as a start and an end below.
                for (TDateTime d = from; d < to; d += 1)
                    if (TAoDay *day = touch(d)) {
                        day->Locations += n;
                        day->Places += placeCount;
                        day->Clients += clients;
                        day->Money = day->Money + perDay;
                        day->Received = day->Received + receivedPerDay;
                    }
                // A part bound to an earlier one is a continuation. For a stay split into two
                // parts the first adds the start and the second the end, so the change between
                // them shows as neither.
                if (orders->BindFromOrderID()->IsNull())
                    if (TAoDay *day = touch(from))
                        ++day->Starts;
                if (orders->BindToOrderID()->IsNull())
                    if (TAoDay *day = touch(to))
                        ++day->Ends;
            }
            TProgress::Ping();
            // Cancelling stops the walk but not the output: the dates gathered so far are still
            // written, without gap rows or percentages.
            if (TProgress::Cancelled()) {
                fill.Cancelled = true;
                break;
            }
        }
    }
    // Indexing the map inserts an empty entry for a missing date and leaves an existing one alone.
    // With the 3rd and the 6th touched, this adds the 4th and 5th. The loop may stop before Last,
    // since touch has already created that entry.
    if (!fill.Cancelled && fill.First != 0)
        for (TDateTime d = fill.First; d < fill.Last; d += 1)
            days[qint64(d)];
    // QMap iterates in ascending key order, so the rows are appended by date.
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        const TAoDay &day = it.value();
        ATable->Append();
        ATable->Date()->SetValue(TDateTime(it.key()));
        AoSetCount(ATable->LocationCount(), day.Locations);
        AoSetCount(ATable->OccupiedPlaces(), day.Places);
        AoSetCount(ATable->ClientCount(), day.Clients);
        AoSetCount(ATable->StartCount(), day.Starts);
        AoSetCount(ATable->EndCount(), day.Ends);
        AoSetMoney(ATable->Money(), day.Money);
        AoSetMoney(ATable->MoneyReceived(), day.Received);
        // With 7 items occupied out of 20 rooms this is 700 / 20 = 35. A gap date gets an explicit
        // 0 here, although its counts stay empty. After a cancel the sums are incomplete, so no
        // percentage is given.
        if (!fill.Cancelled && roomCount >= 1)
            ATable->Percent()->SetValue(qint32(ReportRoundDiv(day.Locations * 100, roomCount)));
        ATable->Post();
    }
    return fill;
}

// ---------------------------------------------------------------- per month

void TPeriodsReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Подробности"));
    SetImageIndex(kAoDayImage);
    // Needs FPeriodFrom to exist already, so it has to come after the base Create and cannot move
    // above it.
    SetSortFieldsByDefault({FPeriodFrom});
}

void TPeriodsReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FPeriodFrom = AddDateField(QStringLiteral("PeriodFrom"), QStringLiteral("Начало периода"),
                               {foRequired}, true);
    FPeriodName = AddStringField(QStringLiteral("PeriodName"), QStringLiteral("Период"),
                                 {foRequired});
    FStartedOrders = AddUnboundedIntegerField(this, QStringLiteral("StartedOrders"),
                                              QStringLiteral("Число заказов"), {foFooterSummary});
    FOrderDays = AddUnboundedIntegerField(this, QStringLiteral("OrderDays"),
                                          QStringLiteral("Число дней в заказах"),
                                          {foFooterSummary});
    // Holds item-days despite the caption, which is why the percentage is taken against 30 days
    // per room.
    FLocationCount = AddUnboundedIntegerField(this, QStringLiteral("LocationCount"),
                                              QStringLiteral("Занято апартаментов"),
                                              {foFooterSummary});
    FOccupiedPlaces = AddUnboundedIntegerField(this, QStringLiteral("OccupiedPlaces"),
                                               QStringLiteral("Занято мест"), {foFooterSummary});
    FPercent = AddPercentField(QStringLiteral("Percent"), QStringLiteral("Процент использования"),
                               {foFooterAverage});
    FClientCount = AddUnboundedIntegerField(this, QStringLiteral("ClientCount"),
                                            QStringLiteral("Число клиентов"), {foFooterSummary});
    FMoney = AddCurrencyField(QStringLiteral("Money"), QStringLiteral("Начислено по заказам"),
                              {foFooterSummary});
    FMoneyReceived = AddCurrencyField(QStringLiteral("MoneyReceived"),
                                      QStringLiteral("Поступление средств по заказам"),
                                      {foFooterSummary});
}

QString PeriodsReportMonthName(TDateTime AMonthStart)
{
    // QDate numbers months from 1 while the name list starts at 0. The year is padded with zeros
    // to four digits.
    const QDate date = QDateFromDate(AMonthStart);
    return LongMonthNames().value(date.month() - 1) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

bool FillPeriodsReport(TPeriodsReportTable *ATable, int AYear)
{
    TTableUpdateLock update(ATable, false);
    ATable->Clear();
    TOrdersTable *orders = AoOrders();
    // Having no orders to read counts as a finished fill; false is kept for cancelling.
    if (!orders)
        return true;
    bool cancelled = false;
    qint64 roomCount = 0;
    QMap<qint64, TAoMonth> months;
    {
        TTableReadLock ordersLock(orders);
        TTableReadLock roomsLock(RoomsTable);
        // Takes every record of the rooms table, unlike the per-day fill, which counts only rooms
        // of the period. It is read under the lock and used after the lock has ended.
        roomCount = RoomsTable->RecordCount();
        TRoomPlaces places;
        const qint32 count = orders->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            orders->SetCurrentRecordIndex(row);
            if (!orders->DateTo()->IsNull() && IsOrderCounted(orders, false, true)) {
                const TDateTime from = std::floor(orders->DateFrom()->Value());
                const QDate start = QDateFromDate(from);
                if (AYear == 0 || start.year() == AYear) {
                    // The key is the first day of the arrival month. An order from 28 March to 4
                    // April puts all 7 of its days into March and none into April.
                    TAoMonth &month =
                        months[qint64(EncodeDate(start.year(), start.month(), 1))];
                    // Counted from the dates and not from the Days field. An order that arrives
                    // and departs on the same date counts as one day here, while the per-day table
                    // gives it no occupied date.
                    const qint64 days =
                        std::max<qint64>(1, qint64(std::floor(orders->DateTo()->Value()) - from));
                    const TIDs locations = orders->Locations()->Value();
                    month.Days += days;
                    month.Locations += locations.size() * days;
                    // Limits these sums to first parts, so the guests and money of a split stay
                    // are not added again by its continuations. The place-days therefore cover
                    // only the first part's days.
                    if (orders->BindFromOrderID()->IsNull()) {
                        ++month.Started;
                        month.Places += places.Sum(locations) * days;
                        month.Clients +=
                            orders->Places()->IsNull() ? 0 : orders->Places()->Value();
                        month.Money = month.Money + orders->Price()->Value();
                        month.Received = month.Received + orders->PriceReceived()->Value();
                    }
                }
            }
            TProgress::Ping();
            if (TProgress::Cancelled()) {
                cancelled = true;
                break;
            }
        }
    }
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        const TAoMonth &month = it.value();
        ATable->Append();
        ATable->PeriodFrom()->SetValue(TDateTime(it.key()));
        ATable->PeriodName()->SetValue(PeriodsReportMonthName(TDateTime(it.key())));
        AoSetCount(ATable->StartedOrders(), month.Started);
        AoSetCount(ATable->OrderDays(), month.Days);
        AoSetCount(ATable->LocationCount(), month.Locations);
        AoSetCount(ATable->OccupiedPlaces(), month.Places);
        AoSetCount(ATable->ClientCount(), month.Clients);
        AoSetMoney(ATable->Money(), month.Money);
        AoSetMoney(ATable->MoneyReceived(), month.Received);
        // With 10 rooms and 150 item-days this is 15000 / 300 = 50. As orders are not split
        // between months, the result can pass 100: a single 45-day order in a one-room base gives
        // 4500 / 30 = 150.
        if (!cancelled && roomCount >= 1)
            ATable->Percent()->SetValue(
                qint32(ReportRoundDiv(month.Locations * 100, 30 * roomCount)));
        ATable->Post();
    }
    // On false the table still holds the months gathered before the cancel, without percentages.
    return !cancelled;
}

// ---------------------------------------------------------------- item state

void TItemsStateTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Подробности"));
    // The picture is borrowed from the rooms table, so the default one stays when that table does
    // not exist.
    if (RoomsTable)
        SetImageIndex(RoomsTable->ImageIndex());
}

void TItemsStateTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FItem = AddLookupOrRef(this, QStringLiteral("Item"), QStringLiteral("Позиция"), {foRequired},
                           RoomsTable);
    FItemType = AddLookupOrRef(this, QStringLiteral("ItemType"), QStringLiteral("Категория"),
                               {foFilter}, RoomTypesTable);
    FOrdersStarted = AddBooleanField(QStringLiteral("OrdersStarted"),
                                     QStringLiteral("Начало заказа"), {foFooterSummary, foFilter});
    FOccupied = AddBooleanField(QStringLiteral("Occupied"), QStringLiteral("Есть заказ"),
                                {foFooterSummary, foFilter});
    FOrdersFinished = AddBooleanField(QStringLiteral("OrdersFinished"),
                                      QStringLiteral("Завершение заказа"),
                                      {foFooterSummary, foFilter});
    // Hidden, but offered as a filter: one condition that picks the items where anything happens
    // on the date.
    FActivity = AddBooleanField(QStringLiteral("Activity"), QStringLiteral("Активность"),
                                {foHidden, foFooterSummary, foFilter});
    // The source fields are passed as pointers, so they must be created before this call. The
    // handler only ever sets true; with all three false it writes nothing.
    FActivity->InitCalcByEvent({FOrdersStarted, FOccupied, FOrdersFinished}, [this] {
        if (FOrdersStarted->Value() || FOccupied->Value() || FOrdersFinished->Value())
            FActivity->SetValue(true);
    });
}

void TItemsStateTotalsTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Итого"));
    if (RoomsTable)
        SetImageIndex(RoomsTable->ImageIndex());
}

void TItemsStateTotalsTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // The totals are kept as text, so the fill formats the numbers itself.
    FItemsText = AddStringField(QStringLiteral("ItemsText"), QStringLiteral("Позиции"),
                                {foWidthLong});
    FOccupiedCount = AddStringField(QStringLiteral("OccupiedCount"), QStringLiteral("Занято"),
                                    {foAlignCenter});
    FFreeCount = AddStringField(QStringLiteral("FreeCount"), QStringLiteral("Свободно"),
                                {foAlignCenter});
}

void FillItemsState(TItemsStateTable *ATable, TItemsStateTotalsTable *ATotals, TDateTime ADate)
{
    TTableUpdateLock update(ATable, false);
    TTableUpdateLock totalsUpdate(ATotals, false);
    ATable->Clear();
    ATotals->Clear();
    TOrdersTable *orders = AoOrders();
    TRoomsTable *rooms = Rooms();
    // Both tables are already cleared here, so without open orders or rooms there is not even a
    // totals row.
    if (!orders || !rooms || !rooms->Active())
        return;
    TDateTimePeriod period;
    period.Start = ADate;
    // The period spans one day, from ADate to ADate + 1. For a zero date both ends stay 0.
    period.Finish = ADate == 0 ? 0 : ADate + 1;
    TTableReadLock roomsLock(rooms);
    TItemsTree tree(rooms);
    const TRoomBookedDays booked = RoomBookedDays();
    tree.Build(ADate, TID(), false, &booked);
    // Has to follow Build, because it works on the nodes created there. The filter takes no
    // argument and reads State from the current record of the orders table, so it judges whichever
    // order is current when it is called.
    tree.FillState({}, period, [orders] {
        const int state = orders->State()->Value();
        return state != osRepair && state != osCancelled;
    });
    qint64 items = 0;
    qint64 occupied = 0;
    // Walks the nodes that hold others as well as the single items, so both get rows and both
    // enter the totals.
    for (TNode *node = tree.FirstSub(); node; node = node->NextAbsolute()) {
        auto *item = static_cast<TItemNode *>(node);
        ATable->Append();
        ATable->Item().ID->SetValue(item->ID());
        ATable->ItemType().ID->SetValue(item->ItemType());
        // An order on a node also marks its owners and children, so one order can set the flags of
        // several rows.
        ATable->OrdersStarted()->SetValue(item->StartedOrderCount(true, true) > 0);
        const bool isOccupied = item->OccupiedOrderCount(true, true) > 0;
        ATable->Occupied()->SetValue(isOccupied);
        ATable->OrdersFinished()->SetValue(item->FinishedOrderCount(true, true) > 0);
        ATable->Post();
        ++items;
        // Counts nodes, not orders. For a house with two rooms, one of them occupied, the house
        // and that room both count: 3 items, 2 occupied, 1 free.
        if (isOccupied)
            ++occupied;
    }
    // Written even when the tree is empty, in which case all three texts read 0.
    ATotals->Append();
    ATotals->ItemsText()->SetValue(QString::number(items));
    ATotals->OccupiedCount()->SetValue(QString::number(occupied));
    ATotals->FreeCount()->SetValue(QString::number(items - occupied));
    ATotals->Post();
}

} // namespace Analytics
