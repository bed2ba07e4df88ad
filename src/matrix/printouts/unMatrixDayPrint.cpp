/*
 * Collects the macros of one day from the rooms, orders and clients tables and prints a user's
 * template filled with them, as a text document or a spreadsheet. PrintMatrixByTemplate picks the
 * writer by file extension; FillMatrixMacros then adds the day, the counts and the row sets to the
 * writer's macros, and ReplaceMacros puts them into the document. A row class answers GetValue for
 * the row at FIndex, and its lists are parallel: one position in clients, orders, rooms and states
 * describes one row. Tables are read through their current record, so a read lock is taken before
 * a record is located or stepped to.
 */
#include "matrix/printouts/unMatrixDayPrint.h"

#include "base/process/cuProgress.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "base/values/cuTextUtils.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unItemsTree.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderCreateTaxTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unGlobal.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace
{

constexpr int kMdProgressImage = 149;
// Both prefixes end with the dot, so cutting off their length leaves the bare macro name:
// "ORDER.X" asks the orders table for "X".
const QString kMdOrderPrefix = QStringLiteral("ORDER.");
const QString kMdItemPrefix = QStringLiteral("ITEM.");
const QString kMdOwnerItemName = QStringLiteral("ITEM.OWNERITEM.NAME");

// A null table counts as inactive, so callers can pass a table accessor's result without testing
// it first.
bool MdActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// Free share of a count in percent, rounded; 0 of nothing.
int MdPercent(int APart, int AWhole)
{
    // Guards the division: with no rooms counted the share is 0.
    if (AWhole <= 0)
        return 0;
    // The whole is divided as a double, and lround takes halves away from zero: 5 of 8 is 62.5 and
    // gives 63.
    return int(std::lround(double(APart) * 100.0 / double(AWhole)));
}

// Opens the cancellable progress window and sets its text. The caller has to hide it again on
// every way out, exceptions included, as both print functions below do.
void MdShowProgress(const QString &AText)
{
    // The image list comes from the global object, which may not exist; the window is then shown
    // without an icon.
    TProgress::Show(QString(), TProgressOptions(poShowImmediately) | poAllowCancel,
                    Global() ? Global()->iml16() : nullptr, kMdProgressImage);
    TProgress::SetProgress(AText);
}

// The order's fields the place lists need, read once.
struct TMdOrder {
    // Both ends are kept without the time part, so they can be compared directly with the printed
    // day.
    TDateTime From = 0;
    TDateTime To = 0;
    // Set when the order is tied to another order at that end. MdProcessOrders reads this as a
    // move between places and not as an arrival or a departure.
    bool BoundFrom = false;
    bool BoundTo = false;
    // Rooms and persons are matched by position: person i belongs to room i. The lists may differ
    // in length; MdProcessOrders settles who goes where then.
    TIDs Locations;
    TIDs Persons;
};

} // namespace

// ------------------------------------------------------------ person rows

TPersonMacroRows::TPersonMacroRows(TTlmTable *ATable, const TIDs &AIDs)
    : TTableMacroRows(ATable, AIDs, false)
{
}

// Names and captions grow in step, one caption per name, and captions are filled only when the
// caller passes a list for them. The overrides below keep the same pairing.
void TPersonMacroRows::GetFieldNames(QStringList &ANames, QStringList *ACaptions)
{
    TTableMacroRows::GetFieldNames(ANames, ACaptions);
    ANames << QStringLiteral("CLIENTNAME");
    if (ACaptions)
        *ACaptions << QStringLiteral("Имя клиента");
}

// Answers CLIENTNAME from the name field of the table's current record, and leaves every other
// name to the base class.
bool TPersonMacroRows::GetMacroValue(const QString &AFieldName, QString &AValue)
{
    if (AFieldName == QLatin1String("CLIENTNAME")) {
        auto *table = dynamic_cast<TTlmCustomTable *>(GetTable());
        // A table of another type, or one without a name field, gives an empty text; the macro
        // still counts as answered, so the base class is not asked.
        AValue = table && table->NameField() ? table->NameField()->Value() : QString();
        return true;
    }
    return TTableMacroRows::GetMacroValue(AFieldName, AValue);
}

// Looks up one macro of one record in another table. The macros of the last record read are kept
// per table, so a row that asks for ten fields of the same order fills them once. Returns false
// for an inactive table, an empty ID, a record not found or an unknown name, and callers then go
// on to the base class.
bool TPersonMacroRows::RecordMacroValue(TTlmTable *ATable, const TID &ARecord, const QString &AName,
                                        QString &AValue)
{
    if (!MdActive(ATable) || ARecord.isEmpty())
        return false;
    TRecordMacros *cache = nullptr;
    for (TRecordMacros &entry : FRecordMacros)
        if (entry.Table == ATable)
            cache = &entry;
    // The pointer is taken after push_back, since growing the container may move its entries.
    if (!cache) {
        FRecordMacros.push_back({ATable, TID(), nullptr});
        cache = &FRecordMacros.back();
    }
    // Held over both Locate and the fill, because the fill reads whichever record is current.
    TTableReadLock lock(ATable);
    if (!cache->Macros || cache->Record != ARecord) {
        // The old macros are dropped before Locate. If the record is not found the entry stays
        // without macros, so the next call tries again and doesn't answer with the values of the
        // former record.
        cache->Macros.reset();
        if (!ATable->Locate(ARecord))
            return false;
        cache->Record = ARecord;
        cache->Macros = std::make_unique<TMacros>(OwnerTarget(), mfmPlainValues);
        ATable->CurrentFillMacros(cache->Macros.get());
    }
    for (int i = 0; i < cache->Macros->Count(); ++i) {
        TMacro *macro = cache->Macros->Macros(i);
        // A macro that carries an object has no plain text to return. It is passed over, and its
        // name ends up as not found.
        if (!macro->ValueObject() && macro->Name() == AName) {
            AValue = macro->Value();
            return true;
        }
    }
    return false;
}

// AOrders runs parallel to AIDs: the order at a position is the one through which the client at
// that position got into the list.
TClientOrdersMacroRows::TClientOrdersMacroRows(TTlmTable *ATable, const TIDs &AIDs, const TIDs &AOrders)
    : TPersonMacroRows(ATable, AIDs), FOrders(AOrders)
{
}

void TClientOrdersMacroRows::GetFieldNames(QStringList &ANames, QStringList *ACaptions)
{
    TPersonMacroRows::GetFieldNames(ANames, ACaptions);
    if (MdActive(OrdersTable))
        GetTableMacroNames(OrdersTable, kMdOrderPrefix, ACaptions, ANames);
}

QString TClientOrdersMacroRows::GetValue(const QString &AFieldName)
{
    // An ORDER. name is answered from the order at the row's position. If the index is out of
    // range or the order has no such macro, the full name, prefix included, goes to the base
    // class.
    QString value;
    if (AFieldName.startsWith(kMdOrderPrefix) && FIndex >= 0 && FIndex < FOrders.size() &&
        RecordMacroValue(OrdersTable, FOrders[FIndex], AFieldName.mid(kMdOrderPrefix.size()), value))
        return value;
    return TPersonMacroRows::GetValue(AFieldName);
}

// Joins the captions of the states in the set, in the order of the enumeration: arrival together
// with departure gives "Заезд, Выезд", and an empty set gives an empty text.
QString PersonOnPlaceStatesText(TPersonOnPlaceStates AStates)
{
    // Indexed by the value of TPersonOnPlaceState, so the texts must keep the order of its
    // members, and a new state needs its text at the same position.
    static const char16_t *const captions[] = {u"Заезд", u"Проживание", u"Переезд", u"Выезд"};
    QStringList parts;
    for (int state = ppsStart; state <= ppsFinish; ++state)
        if (AStates & PersonOnPlaceState(TPersonOnPlaceState(state)))
            parts << QString::fromUtf16(captions[state]);
    return parts.join(QStringLiteral(", "));
}

TPersonOnPlaceMacroRows::TPersonOnPlaceMacroRows(TTlmTable *ATable)
    : TPersonMacroRows(ATable, TIDs())
{
}

// Appends one row to all four lists at once, which keeps them the same length. The client and the
// order may be empty IDs: a place without guests is listed that way.
void TPersonOnPlaceMacroRows::Add(const TID &AClient, const TID &AOrder, const TID &AItem,
                                  TPersonOnPlaceStates AStates)
{
    FClients << AClient;
    FOrders << AOrder;
    FItems << AItem;
    FStates << AStates;
}

void TPersonOnPlaceMacroRows::First()
{
    // The rows are added after construction, when the base class was given an empty list, so the
    // IDs are handed over when the walk starts. Add only appends, so a difference in size is
    // enough to tell that they are out of date.
    if (IDs().size() != FClients.size())
        SetIDs(FClients);
    TPersonMacroRows::First();
}

void TPersonOnPlaceMacroRows::GetFieldNames(QStringList &ANames, QStringList *ACaptions)
{
    TPersonMacroRows::GetFieldNames(ANames, ACaptions);
    if (MdActive(OrdersTable))
        GetTableMacroNames(OrdersTable, kMdOrderPrefix, ACaptions, ANames);
    if (MdActive(RoomsTable))
        GetTableMacroNames(RoomsTable, kMdItemPrefix, ACaptions, ANames);
    ANames << kMdOwnerItemName << QStringLiteral("STATE");
    if (ACaptions)
        *ACaptions << QStringLiteral("Родительская позиция") << QStringLiteral("Статус");
}

QString TPersonOnPlaceMacroRows::GetValue(const QString &AFieldName)
{
    // Outside the rows the four lists must not be indexed; the base class answers instead.
    if (FIndex < 0 || FIndex >= FItems.size())
        return TPersonMacroRows::GetValue(AFieldName);
    QString value;
    if (AFieldName == QLatin1String("STATE"))
        return PersonOnPlaceStatesText(FStates[FIndex]);
    if (AFieldName.startsWith(kMdOrderPrefix) &&
        RecordMacroValue(OrdersTable, FOrders[FIndex], AFieldName.mid(kMdOrderPrefix.size()), value))
        return value;
    // Tested before the general ITEM. branch, because this name starts with the same prefix and
    // would otherwise be looked for among the room's own macros.
    if (AFieldName == kMdOwnerItemName) {
        TRoomsTable *rooms = Rooms();
        if (MdActive(rooms)) {
            TTableReadLock lock(rooms);
            // The room's record has to be current before its owner field is read. If the room is
            // not found, control falls through to the base class.
            if (rooms->Locate(FItems[FIndex]))
                return rooms->DisplayNameByID(rooms->OwnerItem()->ID()->Value());
        }
    } else if (AFieldName.startsWith(kMdItemPrefix) &&
               RecordMacroValue(RoomsTable, FItems[FIndex], AFieldName.mid(kMdItemPrefix.size()), value)) {
        return value;
    }
    return TPersonMacroRows::GetValue(AFieldName);
}

// ------------------------------------------------------------ floors

TFloorMacroRows::TFloorMacroRows(TDateTime ADate, const QStringList &AFloors)
    : FDate(DateOf(ADate)), FFloors(AFloors)
{
    const int count = int(FFloors.size());
    FFloorItems.resize(count);
    FFloorOrders.resize(count);
    FFloorOccupied.fill(0, count);
    // Filled from the last floor to the first, so that if a floor name is repeated the first
    // position wins and its rooms are counted there alone.
    QHash<QString, int> floorIndex;
    for (int i = count - 1; i >= 0; --i)
        floorIndex.insert(FFloors[i], i);
    // Maps the rooms that exist on the date to their floor. The orders loop below relies on it, so
    // the rooms have to be read first.
    QHash<TID, int> roomFloor;
    TRoomsTable *rooms = Rooms();
    if (MdActive(rooms)) {
        TTableReadLock lock(rooms);
        for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
            rooms->SetCurrentRecordIndex(row);
            if (!rooms->CurrentIsActualOnDate(false, FDate))
                continue;
            // A room whose floor is not in the given list gets -1 and is left out, and so are the
            // orders on it.
            const int floor = floorIndex.value(rooms->Floor()->Value(), -1);
            if (floor < 0)
                continue;
            FFloorItems[floor] << rooms->Cur();
            roomFloor.insert(rooms->Cur(), floor);
        }
    }
    TOrdersTable *orders = Orders();
    // Without orders the occupied counts keep the zeros set above, and all the rooms show as free.
    if (!MdActive(orders))
        return;
    QList<QSet<TID>> occupied(count);
    TTableReadLock lock(orders);
    for (qint32 row = 0; row < orders->RecordCount(); ++row) {
        orders->SetCurrentRecordIndex(row);
        // Only cancelled orders are dropped here; an order in repair still makes its room occupied
        // for the floor.
        if (orders->State()->Value() == osCancelled)
            continue;
        // The last day is not counted: an order from the 10th to the 12th occupies its room on the
        // 10th and the 11th.
        if (!(DateOf(orders->DateFrom()->Value()) <= FDate && FDate < DateOf(orders->DateTo()->Value())))
            continue;
        const TID id = orders->Cur();
        for (const TID &location : orders->Locations()->Value()) {
            const int floor = roomFloor.value(location, -1);
            if (floor < 0)
                continue;
            // The order is added once per room, so an order with two rooms on this floor stands in
            // the list twice. CalcOrdersPromoSalary relies on that, while CalcOrdersDayPrice
            // removes the repeats.
            FFloorOrders[floor] << id;
            // A set, so two orders that share a room on the day make it occupied once.
            occupied[floor].insert(location);
        }
    }
    for (int i = 0; i < count; ++i)
        FFloorOccupied[i] = int(occupied[i].size());
}

// The names listed here must match the ones GetValue compares with, or a template is offered a
// macro that is not answered.
void TFloorMacroRows::GetFieldNames(QStringList &ANames, QStringList *ACaptions)
{
    TMacroRows::GetFieldNames(ANames, ACaptions);
    const QList<std::pair<const char *, const char16_t *>> fields = {
        {"NAME", u"Этаж"},
        {"ITEMS.LEAFCOUNT", u"Всего позиций"},
        {"ITEMS.FREECOUNT", u"Свободно позиций"},
        {"ITEMS.OCCUPYCOUNT", u"Занято позиций"},
        {"ITEMS.FREEPERCENT", u"Процент свободных"},
        {"ITEMS.OCCUPYPERCENT", u"Процент занятых"},
        {"ORDERS.DAYPRICE", u"Стоимость проживания за день"},
        {"ORDERS.PROMOSALARY", u"Агентское вознаграждение за день"},
    };
    for (const auto &[name, caption] : fields) {
        ANames << QString::fromLatin1(name);
        if (ACaptions)
            *ACaptions << QString::fromUtf16(caption);
    }
}

QString TFloorMacroRows::GetValue(const QString &AFieldName)
{
    if (FIndex < 0 || FIndex >= FFloors.size())
        return TMacroRows::GetValue(AFieldName);
    const int rooms = int(FFloorItems[FIndex].size());
    // Keeps the free count from going below zero.
    const int occupied = std::min(FFloorOccupied[FIndex], rooms);
    const int free = rooms - occupied;
    const int freePercent = MdPercent(free, rooms);
    if (AFieldName == QLatin1String("NAME"))
        return FFloors[FIndex];
    if (AFieldName == QLatin1String("ITEMS.LEAFCOUNT"))
        return QString::number(rooms);
    if (AFieldName == QLatin1String("ITEMS.FREECOUNT"))
        return QString::number(free);
    if (AFieldName == QLatin1String("ITEMS.OCCUPYCOUNT"))
        return QString::number(occupied);
    if (AFieldName == QLatin1String("ITEMS.FREEPERCENT"))
        return QString::number(freePercent);
    // Taken as the rest to 100 and not rounded by itself: with 5 of 8 rooms free the shares are 63
    // and 37, while rounding both would give 63 and 38, which add up to 101.
    if (AFieldName == QLatin1String("ITEMS.OCCUPYPERCENT"))
        return QString::number(100 - freePercent);
    // The two money values are worked out each time they are asked for, since both have to read
    // tables.
    if (AFieldName == QLatin1String("ORDERS.DAYPRICE"))
        return CurrToDisplayStr(CalcOrdersDayPrice(FIndex), false, false);
    if (AFieldName == QLatin1String("ORDERS.PROMOSALARY"))
        return CurrToDisplayStr(CalcOrdersPromoSalary(FIndex), false, false);
    return TMacroRows::GetValue(AFieldName);
}

// Adds up, for the order lines on this floor's rooms, the line's sum divided by the days of its
// order: a line of 3000 in an order of 3 days adds 1000. The result stays zero if a table is
// inactive or the floor has no orders.
TMoney TFloorMacroRows::CalcOrdersDayPrice(int AFloor) const
{
    TMoney result;
    TOrdersTable *orders = Orders();
    TOrderLivingTable *lines = OrderLiving();
    if (!MdActive(orders) || !MdActive(lines) || FFloorOrders[AFloor].isEmpty())
        return result;
    const QSet<TID> rooms(FFloorItems[AFloor].cbegin(), FFloorItems[AFloor].cend());
    // Days by order, which also reduces repeated orders to one key, so that their lines are read
    // once. At least 1 is stored, because the value is a divisor.
    QHash<TID, int> days;
    {
        TTableReadLock lock(orders);
        for (const TID &order : FFloorOrders[AFloor])
            if (!days.contains(order) && orders->Locate(order))
                days.insert(order, std::max(1, int(orders->Days()->Value())));
    }
    TTableReadLock lock(lines);
    for (const qint32 row : lines->LinesOf(TIDs(days.keyBegin(), days.keyEnd()))) {
        lines->SetCurrentRecordIndex(row);
        // An order may also have rooms on other floors; their lines belong to those floors'
        // totals.
        if (!rooms.contains(lines->LocationID()->Value()))
            continue;
        const TNullableMoney summ = lines->CurrentSumm();
        // A line without a sum adds nothing.
        if (summ.HasValue)
            result += TMoney::FromDouble(summ.Value.ToDouble() / days.value(lines->OrderID()->Value(), 1));
    }
    return result;
}

// Spreads an order's promoter fee evenly over its rooms and days. The order occurs once per room
// on the floor, so the shares add up: a fee of 600 for 3 rooms and 2 days is 100 per entry, and a
// floor with two of the rooms gets 200.
TMoney TFloorMacroRows::CalcOrdersPromoSalary(int AFloor) const
{
    TMoney result;
    TOrdersTable *orders = Orders();
    if (!MdActive(orders))
        return result;
    TTableReadLock lock(orders);
    for (const TID &order : FFloorOrders[AFloor]) {
        // The order must be the current record before its promoter is read and the fee is worked
        // out. Orders with neither an employee nor a partner as promoter are passed over.
        if (!orders->Locate(order) ||
            (orders->PromoEmployeeID()->IsNull() && orders->PromoPartnerID()->IsNull()))
            continue;
        QString details;
        TVariant fee;
        CalcOrderPromouterSalary(details, fee);
        if (fee.IsNull())
            continue;
        // Both divisors are kept at 1 or more, for orders without rooms or with zero days.
        const int locations = std::max(1, int(orders->Locations()->Value().size()));
        const int days = std::max(1, int(orders->Days()->Value()));
        result += TMoney::FromDouble(VarToFloatOrZero(fee) / locations / days);
    }
    return result;
}

// ------------------------------------------------------------ the day

QList<TMatrixReportRows> &MatrixReportRows()
{
    // Built on the first call, so other units may add their reports even while static objects are
    // still being initialised. FillMatrixMacros reads the list at each printing.
    static QList<TMatrixReportRows> rows;
    return rows;
}

// Returns a reference to be assigned to. Until that happens the hook is empty, and
// PrintMatrixExcel leaves out the room types table.
TItemTypesOnDateProc &ItemTypesOnDateHook()
{
    static TItemTypesOnDateProc hook;
    return hook;
}

namespace
{

// The persons of an order on a room of a node into the given lists.
void MdProcessOrders(const QHash<TID, TMdOrder> &AOrders, TDateTime ADate, const TID &ARoom,
                     const TIDs &ANodeOrders, const QList<TPersonOnPlaceMacroRows *> &ARows,
                     TPersonOnPlaceStates AStates)
{
    // An order that was not read into the map, or that doesn't name the room, gives no row.
    for (const TID &id : ANodeOrders) {
        const auto found = AOrders.constFind(id);
        if (found == AOrders.cend())
            continue;
        const TMdOrder &order = found.value();
        const qsizetype p = order.Locations.indexOf(ARoom);
        if (p < 0)
            continue;
        // If the order starts or ends on the day at an end tied to another order, the move state
        // replaces the given one, whichever list the order came from.
        TPersonOnPlaceStates states = AStates;
        if ((order.From == ADate && order.BoundFrom) || (order.To == ADate && order.BoundTo))
            states = PersonOnPlaceState(ppsChange);
        const auto add = [&](const TID &AClient) {
            for (TPersonOnPlaceMacroRows *rows : ARows)
                rows->Add(AClient, id, ARoom, states);
        };
        // An order without persons still gives a row, with an empty client, so that the place
        // shows its order.
        if (order.Persons.isEmpty()) {
            add(TID());
        } else if (p < order.Persons.size()) {
            // Person p goes to room p, and the last room also takes those left over: with rooms A,
            // B and persons 1, 2, 3, room A gets 1 and room B gets 2 and 3.
            add(order.Persons[p]);
            if (p == order.Locations.size() - 1)
                for (qsizetype i = order.Locations.size(); i < order.Persons.size(); ++i)
                    add(order.Persons[i]);
        } else {
            // Fewer persons than rooms: a room without a person of its own shows the first one, so
            // with rooms A, B, C and persons 1, 2, room C gets 1.
            add(order.Persons.first());
        }
    }
}

} // namespace

// Adds everything a template can use for the day. The place tree is built first, as both the rows
// by place and the counts of places come from it.
void FillMatrixMacros(TMacros *AMacros, TDateTime ADate)
{
    const TDateTime day = DateOf(ADate);
    // In plain value mode the row sets are left out, while the day and the counts are still added.
    const bool rowsWanted = AMacros->FillMode() != mfmPlainValues;
    TRoomsTable *rooms = Rooms();
    TOrdersTable *orders = Orders();
    TClientsTable *clients = Clients();

    QStringList floors;
    if (MdActive(rooms)) {
        TTableReadLock lock(rooms);
        // Each floor is taken once, from rooms that exist on the day; the list is sorted
        // afterwards, and its order is the order of the FLOOR rows.
        QSet<QString> seen;
        for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
            rooms->SetCurrentRecordIndex(row);
            if (!rooms->CurrentIsActualOnDate(false, day))
                continue;
            const QString floor = rooms->Floor()->Value();
            if (!seen.contains(floor)) {
                seen.insert(floor);
                floors << floor;
            }
        }
    }
    SortStringArrayNumeric(floors);

    TItemsTree tree(rooms);
    QHash<TID, TMdOrder> placeOrders;
    if (MdActive(rooms) && MdActive(orders)) {
        // Held while the tree is filled, since the filter passed to FillState reads the state of
        // the current order.
        TTableReadLock lock(orders);
        tree.Build(day, TID(), true);
        // Orders in repair or cancelled stay out of the tree, so they neither give rows by place
        // nor make a place occupied in the ITEMS… counts.
        tree.FillState({}, {day, day + 1}, [&] {
            const int state = orders->State()->Value();
            return state != osRepair && state != osCancelled;
        });
        for (TNode *n = tree.FirstSub(); n; n = n->NextAbsolute()) {
            const TItemNodeOrders &lists = static_cast<TItemNode *>(n)->Orders();
            for (const TIDs *ids : {&lists.StartedOrders, &lists.OccupiedOrders, &lists.FinishedOrders})
                for (const TID &id : *ids) {
                    // An order with several rooms turns up at several nodes; it is copied on the
                    // first one, and later ones reuse the copy.
                    if (placeOrders.contains(id) || !orders->Locate(id))
                        continue;
                    TMdOrder &order = placeOrders[id];
                    order.From = DateOf(orders->DateFrom()->Value());
                    order.To = DateOf(orders->DateTo()->Value());
                    order.BoundFrom = !orders->BindFromOrderID()->IsNull();
                    order.BoundTo = !orders->BindToOrderID()->IsNull();
                    order.Locations = orders->Locations()->Value();
                    order.Persons = orders->PhClients()->Value();
                }
        }
    }

    AMacros->AddDate(QString(), QString(), day);

    // The guests: [kind][foreign only], kind 0 staying, 1 arriving, 2 leaving.
    TIDs listClients[3][2];
    // Parallel to listClients: the order through which the client entered that list.
    TIDs listOrders[3][2];
    if (MdActive(orders) && MdActive(clients)) {
        QSet<TID> seen[3][2];
        TTableReadLock ordersLock(orders);
        TTableReadLock clientsLock(clients);
        for (qint32 row = 0; row < orders->RecordCount(); ++row) {
            orders->SetCurrentRecordIndex(row);
            if (orders->State()->Value() == osCancelled)
                continue;
            const TDateTime from = DateOf(orders->DateFrom()->Value());
            const TDateTime to = DateOf(orders->DateTo()->Value());
            // The last day is included here, unlike in the floor counts, so a guest leaving on the
            // day is still among those staying.
            if (!(from <= day && day <= to))
                continue;
            const TID order = orders->Cur();
            // An order tied to another at that end is a move, so its guests count neither as
            // arriving nor as leaving there. They are still staying.
            const bool kinds[3] = {true, from == day && orders->BindFromOrderID()->IsNull(),
                                   to == day && orders->BindToOrderID()->IsNull()};
            for (const TID &client : orders->Clients()->Value()) {
                // Companies are not guests, and a client who is not found is passed over.
                if (!clients->Locate(client) || clients->IsCompany()->Value())
                    continue;
                const bool foreign = clients->IsForeign()->Value();
                for (int k = 0; k < 3; ++k) {
                    if (!kinds[k])
                        continue;
                    // A foreign guest enters both lists, the general and the foreign one; others
                    // enter the general one alone.
                    for (int f = 0; f < (foreign ? 2 : 1); ++f) {
                        // A client stands once in each list, with the first matching order in
                        // table order. Someone leaving by one order and arriving by a later one is
                        // thus staying with the first and arriving with the second.
                        if (seen[k][f].contains(client))
                            continue;
                        seen[k][f].insert(client);
                        listClients[k][f] << client;
                        listOrders[k][f] << order;
                    }
                }
            }
        }
    }
    if (rowsWanted && MdActive(clients)) {
        struct TList {
            const char *Name;
            int Kind;
            int Foreign;
            const char16_t *Description;
            TMacroOptions Options;
        };
        // The entries marked as deprecated use the same lists as the ones ending in P, so
        // templates with the older names still get their rows.
        const TList lists[] = {
            {"CLIENTSALLP", 0, 0, u"Проживающие", {}},
            {"CLIENTSALLF", 0, 1, u"Проживающие иностранцы", {}},
            {"CLIENTSINP", 1, 0, u"Заезжающие", {}},
            {"CLIENTSINF", 1, 1, u"Заезжающие иностранцы", {}},
            {"CLIENTSIN", 1, 0, u"Заезжающие", moDeprecated},
            {"CLIENTSOUTP", 2, 0, u"Выезжающие", {}},
            {"CLIENTSOUTF", 2, 1, u"Выезжающие иностранцы", {}},
            {"CLIENTSOUT", 2, 0, u"Выезжающие", moDeprecated},
        };
        for (const TList &list : lists)
            AMacros->AddRows(QString::fromLatin1(list.Name),
                             std::make_unique<TClientOrdersMacroRows>(
                                 clients, listClients[list.Kind][list.Foreign],
                                 listOrders[list.Kind][list.Foreign]),
                             QString::fromUtf16(list.Description), list.Options);
    }

    // The persons by place.
    std::unique_ptr<TPersonOnPlaceMacroRows> places[6];
    // Created even when no rows are wanted, because the walk over the tree writes to all of them.
    for (auto &rows : places)
        rows = std::make_unique<TPersonOnPlaceMacroRows>(clients);
    // Plain pointers for the walk below. The objects are handed over to the macros after it, so
    // these must not be used beyond that point.
    TPersonOnPlaceMacroRows *all = places[0].get(), *active = places[1].get(),
                            *living = places[2].get(), *in = places[3].get(),
                            *out = places[4].get(), *inOut = places[5].get();
    int leaves = 0;
    int free = 0;
    for (TNode *n = tree.FirstSub(); n; n = n->NextAbsolute()) {
        auto *node = static_cast<TItemNode *>(n);
        const TItemNodeOrders &lists = node->Orders();
        const int before = all->Count();
        // Leaving, staying, arriving: the rows of one place follow in this order, so on a day of
        // change the former guest stands above the new one.
        MdProcessOrders(placeOrders, day, node->ID(), lists.FinishedOrders, {all, active, out, inOut},
                        PersonOnPlaceState(ppsFinish));
        MdProcessOrders(placeOrders, day, node->ID(), lists.OccupiedOrders, {all, active, living},
                        PersonOnPlaceState(ppsLiving));
        MdProcessOrders(placeOrders, day, node->ID(), lists.StartedOrders, {all, active, in, inOut},
                        PersonOnPlaceState(ppsStart));
        // A node that gave no rows gets one with only the place and no state, and only in the full
        // list; the other five hold places with orders.
        if (all->Count() == before)
            all->Add(TID(), TID(), node->ID(), 0);
        // Only nodes without children are counted, so groups don't add to the number of places. A
        // place whose guests only leave on the day counts as free.
        if (!node->FirstSub()) {
            ++leaves;
            if (lists.StartedOrders.isEmpty() && lists.OccupiedOrders.isEmpty())
                ++free;
        }
    }
    if (rowsWanted && MdActive(clients)) {
        const char *const names[] = {"COPALL", "COPA", "COPL", "COPI", "COPO", "COPIO"};
        const char16_t *const descriptions[] = {
            u"Все позиции с выезжающими, проживающими и заезжающими",
            u"Выезжающие, проживающие и заезжающие по позициям",
            u"Проживающие по позициям",
            u"Заезжающие по позициям",
            u"Выезжающие по позициям",
            u"Выезжающие и заезжающие по позициям"};
        for (int i = 0; i < 6; ++i)
            AMacros->AddRows(QString::fromLatin1(names[i]), std::move(places[i]),
                             QString::fromUtf16(descriptions[i]));
    }

    // Rounded once; the occupied share is the rest, so the two add up to 100.
    const int freePercent = MdPercent(free, leaves);
    AMacros->Add(QStringLiteral("ITEMSLEAFCOUNT"), leaves, QStringLiteral("Всего позиций"));
    AMacros->Add(QStringLiteral("ITEMSFREECOUNT"), free, QStringLiteral("Свободно позиций"));
    AMacros->Add(QStringLiteral("ITEMSOCCUPYCOUNT"), leaves - free, QStringLiteral("Занято позиций"));
    AMacros->Add(QStringLiteral("ITEMSFREEPERCENT"), freePercent, QStringLiteral("Процент свободных"));
    AMacros->Add(QStringLiteral("ITEMSOCCUPYPERCENT"), 100 - freePercent,
                 QStringLiteral("Процент занятых"));

    if (!rowsWanted)
        return;
    AMacros->AddRows(QStringLiteral("FLOOR"), std::make_unique<TFloorMacroRows>(day, floors),
                     QStringLiteral("Этажи"));
    const QDate date = QDateFromDate(day);
    // The whole calendar month of the day, both ends included: for 15 February 2024 it runs from
    // the 1st to the 29th.
    const TDatePeriod month{EncodeDate(date.year(), date.month(), 1),
                            EncodeDate(date.year(), date.month(), date.daysInMonth())};
    for (const TMatrixReportRows &report : MatrixReportRows())
        AMacros->AddRows(report.Name,
                         std::make_unique<TReportTableMacroRows>(report.Creator, day, month,
                                                                 TDatePeriod(), TDatePeriod()),
                         report.Description);
}

// Writes a block of four rows with its corner at the given cell: captions in the first column,
// then a column per room type, then the totals. With ACol 2 and three types, the types take
// columns 3 to 5 and the totals column 6. Without types the totals follow the captions directly
// and are zero.
void WriteItemsTypesHorzReport(TExcelWriter *AWriter, int ACol, int ARow,
                               const QList<TItemTypeOnDate> &ATypes)
{
    // The corner is written as empty text, which replaces whatever stands in the cell the block
    // starts from.
    AWriter->SetCellText(ACol, ARow, QString());
    AWriter->SetCellText(ACol, ARow + 1, QStringLiteral("Всего"));
    AWriter->SetCellText(ACol, ARow + 2, QStringLiteral("Занято"));
    AWriter->SetCellText(ACol, ARow + 3, QStringLiteral("Начислено"));
    int col = ACol;
    qint64 items = 0;
    qint64 occupied = 0;
    TMoney money;
    for (const TItemTypeOnDate &type : ATypes) {
        ++col;
        AWriter->SetCellText(col, ARow, type.RoomType);
        AWriter->SetCellValues(col, ARow + 1, TVariant(qint64(type.ItemCount)));
        AWriter->SetCellValues(col, ARow + 2, TVariant(qint64(type.OccupiedItems)));
        AWriter->SetCellValues(col, ARow + 3, TVariant(type.AveMoney.ToDouble()));
        items += type.ItemCount;
        occupied += type.OccupiedItems;
        money += type.AveMoney;
    }
    ++col;
    AWriter->SetCellText(col, ARow, QStringLiteral("Итого"));
    AWriter->SetCellValues(col, ARow + 1, TVariant(items));
    AWriter->SetCellValues(col, ARow + 2, TVariant(occupied));
    AWriter->SetCellValues(col, ARow + 3, TVariant(money.ToDouble()));
}

// ------------------------------------------------------------ printing

bool MatrixTemplateIsSpreadsheet(const QString &AFileName)
{
    // Only the part after the last dot counts, in any case: "plan.v2.XLSX" is a spreadsheet.
    // Whatever is neither xls nor xlsx is printed through the Word writer.
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    return ext == QLatin1String("xls") || ext == QLatin1String("xlsx");
}

void PrintMatrixByTemplate(const QString &ATemplateFileName, TDateTime ADate)
{
    const QString file = Templates().DecodeUserTemplateFile(ATemplateFileName);
    // The kind is decided by the name as given, not by the decoded file name.
    if (MatrixTemplateIsSpreadsheet(ATemplateFileName))
        PrintMatrixExcel(file, ADate);
    else
        PrintMatrixWord(file, ADate);
}

void PrintMatrixWord(const QString &ATemplateFileName, TDateTime ADate)
{
    MdShowProgress(QStringLiteral("Сводка на ") + DateToText(DateOf(ADate)) + QStringLiteral("..."));
    try {
        TWordWriter word(DefaultWordWriterMode(), ATemplateFileName, QString());
        // Cancelling is looked at between the steps, so a fill or a replacement that has begun
        // runs to its end.
        if (!TProgress::Cancelled()) {
            FillMatrixMacros(word.Macros(), ADate);
            if (!TProgress::Cancelled())
                word.ReplaceMacros(false);
        }
    } catch (...) {
        // The progress window is hidden before the exception goes on, so it doesn't stay open
        // behind an error message. By then the writer has been destroyed, as it lives inside the
        // try block.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

void PrintMatrixExcel(const QString &ATemplateFileName, TDateTime ADate)
{
    MdShowProgress(QStringLiteral("Сводка на ") + DateToText(DateOf(ADate)) + QStringLiteral("..."));
    try {
        TExcelWriter excel(DefaultExcelWriterMode(), ATemplateFileName);
        if (!TProgress::Cancelled()) {
            FillMatrixMacros(excel.Macros(), ADate);
            if (!TProgress::Cancelled()) {
                excel.ReplaceMacros(false);
                // Done after the macros are replaced, at the cell GoToMacro has made active. The
                // hook is tested first, so without one the marker is not searched for, and without
                // the marker the types are not worked out.
                if (!TProgress::Cancelled() && ItemTypesOnDateHook() &&
                    excel.GoToMacro(QStringLiteral("ITEMTYPESHORZREPORT")))
                    WriteItemsTypesHorzReport(&excel, excel.ActiveCol(), excel.ActiveRow(),
                                              ItemTypesOnDateHook()(DateOf(ADate)));
            }
        }
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}
