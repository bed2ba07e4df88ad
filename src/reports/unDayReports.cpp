/*
 * Builds four date-driven report tables: item categories on one day, the cash box on one day,
 * occupancy and money per date step, and a month grid of free items per category. CreateFields
 * declares the columns, some calculated from others by events, and DoBuild reads the rooms,
 * orders, expenses and cash box and appends the rows. The day or period has to be set before
 * Build, since DoBuild takes its range from it. The step table gathers its figures in memory first
 * and writes them sorted at the end. Item counts come either from a room snapshot taken once or
 * from an items tree built for a date.
 */
#include "reports/unDayReports.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unItemsTree.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <limits>

namespace
{

const TLocalizedString sDrDate{u"Date", u"Дата"};
const TLocalizedString sDrName{u"Name", u"Наименование"};

constexpr int kDrDayImage = 62;
constexpr int kDrCashImage = 6;
constexpr int kDrCardImage = 58;
constexpr int kDrInvoiceImage = 71;

// A null AMacro leaves the field without a macro, as the hidden sort and total columns do. AName
// is copied into a QString during the call, so a temporary buffer may be passed.
TTlmIntegerField *DrAddInteger(TTlmTable *ATable, const char *AName, const QString &ACaption,
                               TTlmFieldOptions AOptions, const char *AMacro)
{
    TTlmIntegerField *field =
        AddUnboundedIntegerField(ATable, QString::fromLatin1(AName), ACaption, AOptions);
    if (AMacro)
        field->SetMacro(QString::fromLatin1(AMacro));
    return field;
}

// The money counterpart of DrAddInteger, with the same handling of a null macro.
TTlmCurrencyField *DrAddMoney(TTlmTable *ATable, const char *AName, const QString &ACaption,
                              TTlmFieldOptions AOptions, const char *AMacro)
{
    TTlmCurrencyField *field = ATable->AddCurrencyField(QString::fromLatin1(AName), ACaption, AOptions);
    if (AMacro)
        field->SetMacro(QString::fromLatin1(AMacro));
    return field;
}

// Percent = part × 100 / whole, rounded, when the whole is above zero.
void DrInitPercent(TTlmPercentField *APercent, TTlmIntegerField *APart, TTlmIntegerField *AWhole)
{
    // The percent follows its two source fields. A null part counts as 0, so a day with items and
    // no orders shows 0 rather than nothing, while a null, zero or negative whole sets no value
    // and rules out a division by zero. With 2 of 3 items occupied it is 200 / 3, rounded to 67;
    // multiplying first keeps the fraction from being lost.
    APercent->InitCalcByEvent({APart, AWhole}, [APercent, APart, AWhole] {
        if (AWhole->IsNull() || AWhole->Value() <= 0)
            return;
        const qint64 part = APart->IsNull() ? 0 : APart->Value();
        APercent->SetValue(qint32(ReportRoundDiv(part * 100, AWhole->Value())));
    });
}

// Folds "missing" and "inactive" into nullptr, so callers need to test one pointer only.
TOrdersTable *DrOrders()
{
    TOrdersTable *orders = Orders();
    return orders && orders->Active() ? orders : nullptr;
}

// The empty ID means no branch is chosen, either by the page or because the page is not an
// IDayReportPage; the builds then read all branches.
TID DrPageFilial(QObject *APage)
{
    if (auto *page = ReportPageAs<IDayReportPage>(APage))
        return page->ReportFilial();
    return TID();
}

} // namespace

// ---------------------------------------------------------------- item counts

TItemCountOnDates::TItemCountOnDates(const TID &AFilial, const TRoomBookedDays *ABooked)
{
    // Copies what Count needs out of the rooms table, so that Count can run for many dates without
    // touching the table again. Without an active rooms table the snapshot stays empty and every
    // count is 0.
    TRoomsTable *rooms = Rooms();
    if (!rooms || !rooms->Active())
        return;
    TTableReadLock lock(rooms);
    const qint32 count = rooms->RecordCount();
    FRooms.resize(size_t(count));
    // Row numbers by room ID. Owners are resolved in a second pass, because an owner can stand
    // later in the table than the rooms it holds.
    QHash<TID, int> rows;
    rows.reserve(count);
    QList<TID> owners(count);
    for (qint32 row = 0; row < count; ++row) {
        rooms->SetCurrentRecordIndex(row);
        TRoom &room = FRooms[size_t(row)];
        rows.insert(rooms->Cur(), row);
        owners[row] = rooms->OwnerItem()->ID()->Value();
        // Count reads 0 in From or To as an open end.
        const TDatePeriod counted = RoomCountedPeriod(rooms, ABooked);
        room.From = counted.Start;
        room.To = counted.Finish;
        // This is the part of the test that does not depend on the date: the branch, when one is
        // given, and the right to read the room. The dates are tested in Count.
        room.Taken = (AFilial.isEmpty() || rooms->Filial()->Value() == AFilial) &&
                     CurrentCheckReadAccess(rooms, false);
    }
    // Owner becomes a row number, -1 for a top room, or -2 when the owner's ID is not in the
    // table. For A without an owner, B in A and C in an unknown room, the values are -1, 0 and -2.
    for (qint32 row = 0; row < count; ++row)
        FRooms[size_t(row)].Owner =
            owners[row].isEmpty() ? -1 : rows.value(owners[row], -2);
}

// Counts the leaves of the room tree as it stands on ADate: rooms that pass together with all
// their owners and have no passing room directly inside them. The work is done in local vectors,
// so the snapshot stays unchanged between calls.
int TItemCountOnDates::Count(TDateTime ADate) const
{
    const size_t n = FRooms.size();
    // 0 unknown, 1 in the tree, 2 not.
    std::vector<quint8> in(n, 0);
    std::vector<bool> hasChild(n, false);
    // Both ends are inclusive: a room whose To equals ADate still counts on that day, and so does
    // one whose From equals it.
    const auto own = [&](const TRoom &ARoom) {
        return ARoom.Taken && !(ARoom.To != 0 && ARoom.To < ADate) &&
               !(ARoom.From != 0 && ARoom.From > ADate);
    };
    // A room is in the tree when it passes and its owners are in it: walk up
    // to a room already decided, to a top room, or to one that fails; every
    // room walked over passed, so all of them share that answer.
    std::vector<size_t> chain;
    for (size_t i = 0; i < n; ++i) {
        size_t at = i;
        chain.clear();
        quint8 decided = 0;
        while (in[at] == 0) {
            chain.push_back(at);
            const TRoom &room = FRooms[at];
            // The length test ends a walk through owners that form a loop. No room in the chain is
            // decided until the walk is over, so a loop would otherwise never stop; a chain longer
            // than n must have met some room twice. An owner that was not found (-2) also puts the
            // room out of the tree.
            if (!own(room) || room.Owner == -2 || chain.size() > n) {
                decided = 2;
                break;
            }
            if (room.Owner == -1) {
                decided = 1;
                break;
            }
            at = size_t(room.Owner);
        }
        // The walk stopped without a verdict of its own, so it had reached a room decided earlier,
        // and that answer holds for the whole chain. Storing it for every room walked spares later
        // walks from climbing the same owners.
        if (decided == 0)
            decided = in[at];
        for (size_t c : chain)
            in[c] = decided;
    }
    // Only rooms in the tree make their owner a parent. A house with two rooms counts 2; when one
    // room has ended before the date it counts 1, and when both have ended the house itself is the
    // leaf and still counts 1.
    for (size_t i = 0; i < n; ++i)
        if (in[i] == 1 && FRooms[i].Owner >= 0)
            hasChild[size_t(FRooms[i].Owner)] = true;
    int leaves = 0;
    for (size_t i = 0; i < n; ++i)
        if (in[i] == 1 && !hasChild[i])
            ++leaves;
    return leaves;
}

// ---------------------------------------------------------------- categories on a date

void TItemTypesOnDateReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Категории позиций"));
    if (RoomTypesTable)
        SetImageIndex(RoomTypesTable->ImageIndex());
}

void TItemTypesOnDateReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
                               {foRequired, foKey}, RoomTypesTable);
    SetLookupMacro(FRoomType, QStringLiteral("ITEMTYPE"));
    FItemCount = DrAddInteger(this, "ItemCount", QStringLiteral("Число позиций"), {foFooterSummary},
                              "ITEMCOUNT");
    FOccupiedItems = DrAddInteger(this, "OccupiedItems", QStringLiteral("Занято позиций"),
                                  {foFooterSummary}, "OCCUPIEDITEMS");
    FFreeItems = DrAddInteger(this, "FreeItems", QStringLiteral("Свободно позиций"),
                              {foFooterSummary}, "FREEITEMS");
    // Empty only when both sources are empty; otherwise an empty side is taken as 0. The result
    // may be negative: 2 items with 3 occupied give -1.
    FFreeItems->InitCalcByEvent({FItemCount, FOccupiedItems}, [this] {
        if (FItemCount->IsNull() && FOccupiedItems->IsNull())
            return;
        FFreeItems->SetValue((FItemCount->IsNull() ? 0 : FItemCount->Value()) -
                             (FOccupiedItems->IsNull() ? 0 : FOccupiedItems->Value()));
    });
    FOrdersStart = DrAddInteger(this, "OrdersStart", QStringLiteral("Начато заказов"),
                                {foFooterSummary}, "ORDERSSTART");
    FOrdersFinish = DrAddInteger(this, "OrdersFinish", QStringLiteral("Завершено заказов"),
                                 {foFooterSummary}, "ORDERSFINISH");
    FOrdersRepair = DrAddInteger(this, "OrdersRepair", QStringLiteral("Ремонт"), {foFooterSummary},
                                 "ORDERSREPAIR");
    FPercent = AddPercentField(QStringLiteral("Percent"), QStringLiteral("Процент использования"),
                               {foFooterAverage});
    FPercent->SetMacro(QStringLiteral("PERCENT"));
    DrInitPercent(FPercent, FOccupiedItems, FItemCount);
    FAveMoney = DrAddMoney(this, "AveMoney", QStringLiteral("Усредненное начисление средств"),
                           {foFooterSummary, foSeparatorBefore}, "AVEAMOUNT");
    SetSortFieldsByDefault(PresentFields({LookupName(FRoomType)}));
}

// Works in two steps: first a row for each category of the day, then one pass over the leaves of
// the items tree, each leaf adding its figures to the row of its category. Rows therefore have to
// exist before the tree is walked.
void TItemTypesOnDateReportTable::DoBuild()
{
    // Day boundaries are built from this value, with {day, day + 1} as the day's orders period, so
    // a time of day must not remain in it.
    const TDateTime day = DateOf(FOnDate);
    const TRoomBookedDays booked = RoomBookedDays();
    QHash<TID, qint32> typeRows;
    // The record index of each posted row is kept, so the tree walk can return to a category
    // directly. A category that no leaf adds to keeps its row with empty figures.
    for (const TID &type : RoomTypesInPeriod({day, day}, booked)) {
        Append();
        FRoomType.ID->SetValue(type);
        Post();
        typeRows.insert(type, CurrentRecordIndex());
    }
    TOrdersTable *orders = DrOrders();
    if (typeRows.isEmpty() || !Rooms() || !Rooms()->Active())
        return;
    // The branch argument is empty: this table covers all branches, unlike the month grid, which
    // passes the page's branch.
    TItemsTree tree;
    tree.Build(day, TID(), true, &booked);
    // Departed guests occupied their days as much as living ones: a past
    // date counts them, and today's check-outs finish there.
    if (orders)
        tree.FillState({}, {day, day + 1},
                       [orders] { return orders->State()->Value() != osCancelled; });
    // Optional because the orders table may be absent, in which case the items are still counted.
    // It is held through the whole walk, since the loop moves the current order with Locate and
    // reads fields from it.
    std::optional<TTableReadLock> lock;
    if (orders)
        lock.emplace(orders);
    // Only leaves are items. Counting inner nodes as well would count a house in addition to its
    // rooms.
    for (TNode *n = tree.FirstSub(); n; n = n->NextAbsolute()) {
        if (n->FirstSub())
            continue;
        auto *leaf = static_cast<TItemNode *>(n);
        const auto row = typeRows.constFind(leaf->ItemType());
        if (row == typeRows.cend())
            continue;
        SetCurrentRecordIndex(*row);
        Edit();
        AddReportInteger(FItemCount, 1);
        // Occupied and started orders are counted separately and summed, so counts of 1 and 1 make
        // 2. Orders finishing that day go to their own column and do not add to the occupancy.
        AddReportInteger(FOccupiedItems,
                         leaf->OccupiedOrderCount(true, true) + leaf->StartedOrderCount(true, true));
        AddReportInteger(FOrdersStart, leaf->StartedOrderCount(true, true));
        AddReportInteger(FOrdersFinish, leaf->FinishedOrderCount(true, true));
        // The orders present on this leaf, whether placed on it or on its owners. One ID can occur
        // in more than one of the four lists, and the check keeps its money and its repair mark
        // from being added twice for the same leaf.
        TIDs present;
        for (const TItemNodeOrders *lists : {&leaf->Orders(), &leaf->OwnersOrders()})
            for (const TIDs *ids : {&lists->OccupiedOrders, &lists->StartedOrders})
                for (const TID &id : *ids)
                    if (!present.contains(id))
                        present.append(id);
        if (orders)
            for (const TID &id : present) {
                // An ID from the tree that the orders table no longer finds is passed over;
                // reading on would take the fields of some other record.
                if (!orders->Locate(id))
                    continue;
                if (orders->State()->Value() == osRepair)
                    AddReportInteger(FOrdersRepair, 1);
                if (!orders->PriceLivingPerDay()->IsNull())
                    AddReportMoney(FAveMoney, orders->PriceLivingPerDay()->Value());
            }
        Post();
    }
}

// Runs the category report without a page and returns its rows as plain values. The table is
// local, so everything needed is copied out before it goes away, with empty numbers turned into 0.
QList<TItemTypeOnDateRow> ItemTypesOnDateRows(TDateTime ADate)
{
    QList<TItemTypeOnDateRow> rows;
    TItemTypesOnDateReportTable table;
    table.CreateIndependentEx(nullptr, etoNoCancel);
    // Must be set before Build, which takes the day from it.
    table.FOnDate = DateOf(ADate);
    table.Build();
    TTableReadLock lock(&table);
    // The rows come back ordered by category name, the same field the table sorts by on screen.
    const TIDs ids = table.SortIDs(table.CollectAll(), {LookupName(table.RoomType())});
    for (const TID &id : ids) {
        if (!table.Locate(id))
            continue;
        TItemTypeOnDateRow row;
        row.RoomType = LookupName(table.RoomType())->Value();
        row.ItemCount = table.ItemCount()->IsNull() ? 0 : table.ItemCount()->Value();
        row.OccupiedItems = table.OccupiedItems()->IsNull() ? 0 : table.OccupiedItems()->Value();
        row.AveMoney = table.AveMoney()->IsNull() ? TMoney() : table.AveMoney()->Value();
        rows.append(row);
    }
    return rows;
}

// ---------------------------------------------------------------- cash box on a date

void TCashboxOnDateReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Касса"));
    if (CashboxTable)
        SetImageIndex(CashboxTable->ImageIndex());
}

void TCashboxOnDateReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // Hidden: it fixes the order of the three payment kinds and tells CurrentImageIndex which kind
    // a row is.
    FSort = DrAddInteger(this, "Sort", QString(), {foHidden}, nullptr);
    FName = AddStringField(QStringLiteral("Name"), QStringLiteral("Тип платежа"));
    FName->SetMacro(QStringLiteral("NAME"));
    FOrdersMoney = DrAddMoney(this, "OrdersMoney", QStringLiteral("Операции по заказам"),
                              {foFooterSummary, foPositiveNegativeColoring}, "ORDERSMONEY");
    FMoney = DrAddMoney(this, "Money", QStringLiteral("Все операции"),
                        {foFooterSummary, foPositiveNegativeColoring}, "MONEY");
    SetSortFieldsByDefault({FSort});
}

// Works on the Sort values that DoBuild writes: 2 is the card, 3 the cashless transfer, and 1
// falls to the default image.
int TCashboxOnDateReportTable::CurrentImageIndex()
{
    switch (FSort->Value()) {
    case 2:
        return kDrCardImage;
    case 3:
        return kDrInvoiceImage;
    default:
        return kDrCashImage;
    }
}

// Appends the three payment rows first, so the table has them even when the cash box is missing or
// inactive, then sums the day's records in memory and writes each row once.
void TCashboxOnDateReportTable::DoBuild()
{
    const struct {
        int Sort;
        const char16_t *Name;
        int CashMode;
    } kinds[] = {{1, u"Наличные", cmCash}, {2, u"Банковская карта", cmCard},
                 {3, u"Безналичная оплата", cmBankTransfer}};
    // Maps a cash mode to its row and doubles as the list of modes that count: a record with
    // another mode is skipped.
    QHash<int, qint32> rowOfMode;
    for (const auto &kind : kinds) {
        Append();
        FSort->SetValue(kind.Sort);
        FName->SetValue(QString::fromUtf16(kind.Name));
        Post();
        rowOfMode.insert(kind.CashMode, CurrentRecordIndex());
    }
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    if (!cashbox || !cashbox->Active())
        return;
    const TDateTime day = DateOf(FOnDate);
    // Indexed by the cash mode itself, not by Sort. The rowOfMode check ahead of the indexing
    // keeps other modes out, so the modes listed in kinds must stay within 0 to 2 or these vectors
    // have to grow.
    std::vector<TMoney> money(3), orders(3);
    std::vector<bool> hasMoney(3, false), hasOrders(3, false);
    {
        // The inner block ends the cash box lock before the report's own rows are edited.
        TTableReadLock lock(cashbox);
        for (qint32 row = 0; row < cashbox->RecordCount(); ++row) {
            cashbox->SetCurrentRecordIndex(row);
            // A record belongs to the day it was created on.
            if (cashbox->CreateDateTime()->Date()->Value() != day)
                continue;
            const int mode = cashbox->CashMode()->Value();
            if (!rowOfMode.contains(mode) || cashbox->Money()->IsNull())
                continue;
            const size_t at = size_t(mode);
            money[at] += cashbox->Money()->Value();
            hasMoney[at] = true;
            // Money tied to an order or to a resource execution goes into both sums. With 1000
            // cash for an order and -300 cash for something else, the row shows 1000 for orders
            // and 700 for all operations. The second field may be absent, hence the pointer test.
            if (!cashbox->Order()->IsNull() ||
                (cashbox->ResourceExecutionID() && !cashbox->ResourceExecutionID()->IsNull())) {
                orders[at] += cashbox->Money()->Value();
                hasOrders[at] = true;
            }
        }
    }
    // The flags, not the sums, decide whether a cell is filled: 500 in and 500 out show 0, while a
    // kind without records stays empty.
    for (auto it = rowOfMode.cbegin(); it != rowOfMode.cend(); ++it) {
        const size_t at = size_t(it.key());
        SetCurrentRecordIndex(it.value());
        Edit();
        if (hasMoney[at])
            FMoney->SetValue(money[at]);
        if (hasOrders[at])
            FOrdersMoney->SetValue(orders[at]);
        Post();
    }
}

// ---------------------------------------------------------------- by days

struct TDayReportTable::TDayRow {
    // The date of the step, as DateToStepDate gives it. It is the row's key, and no two rows share
    // it.
    TDateTime Date = 0;
    qint64 ItemCount = 0;
    // Separates a step with 0 items, which is shown, from a step that was never counted, which
    // stays empty.
    bool HasItemCount = false;
    qint64 OccupiedItems = 0;
    qint64 OccupiedPlaces = 0;
    qint64 ClientCount = 0;
    // The running average of the step percentages from the first processed step up to this one.
    qint64 PercentFromStart = 0;
    bool HasPercentFromStart = false;
    qint64 OrdersStart = 0;
    qint64 OrdersFinish = 0;
    // Plain sums, in which zero is written as an empty cell. The nullable sums below keep the
    // difference between no record and records that cancel out to 0.
    TMoney AveMoney, AveMoneyReceived, PromoSalary;
    TNullableMoney Cash, Card, Invoice;
    QHash<int, TNullableMoney> ExpenseByType; // index in the type fields
    TNullableMoney OtherExpenses, Expenses;
};

void TDayReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Заселение апартаментов и поступление средств"));
    SetImageIndex(kDrDayImage);
}

void TDayReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sDrDate));
    FDate->SetMacro(QStringLiteral("DATE"));
    FItemCount = DrAddInteger(this, "ItemCount", QStringLiteral("Число позиций"), {}, "ITEMCOUNT");
    FOccupiedItems = DrAddInteger(this, "OccupiedItems", QStringLiteral("Занято позиций"),
                                  {foFooterSummary}, "OCCUPIEDITEMS");
    FOccupiedPlaces = DrAddInteger(this, "OccupiedPlaces", QStringLiteral("Занято мест"),
                                   {foFooterSummary}, "OCCUPIEDPLACES");
    FClientCount = DrAddInteger(this, "ClientCount", QStringLiteral("Число клиентов"),
                                {foFooterSummary}, "CLIENTCOUNT");
    FClientCount->NeedModule(ModuleClients);
    FPercent = AddPercentField(QStringLiteral("Percent"), QStringLiteral("Процент использования"),
                               {foFooterAverage});
    FPercent->SetMacro(QStringLiteral("PERCENT"));
    DrInitPercent(FPercent, FOccupiedItems, FItemCount);
    FPercentFromStart = AddPercentField(QStringLiteral("PercentFromStart"),
                                        QStringLiteral("Процент использования с начала периода"),
                                        {foMinor});
    FPercentFromStart->SetMacro(QStringLiteral("PERCENTFROMSTART"));
    FOrdersStart = DrAddInteger(this, "OrdersStart", QStringLiteral("Начато заказов"),
                                {foFooterSummary, foSeparatorBefore}, "ORDERSSTART");
    FOrdersFinish = DrAddInteger(this, "OrdersFinish", QStringLiteral("Завершено заказов"),
                                 {foMinor, foFooterSummary}, "ORDERSFINISH");
    FAveMoney = DrAddMoney(this, "AveMoney", QStringLiteral("Усредненное начисление средств"),
                           {foFooterSummary, foSeparatorBefore}, "AVEAMOUNT");
    FAveMoneyReceived =
        DrAddMoney(this, "AveMoneyReceived", QStringLiteral("Усредненное поступление средств"),
                   {foFooterSummary}, "AVEAMOUNTRECEIVED");
    FOrdersPromoSalary =
        DrAddMoney(this, "OrdersPromoSalary", QStringLiteral("Вознаграждение, удержанное агентами"),
                   {foMinor, foFooterSummary}, "ORDERSPROMOSALARY");
    FOrdersPromoSalary->NeedModule(ModulePromouters);
    FOrdersCash = DrAddMoney(this, "OrdersCash", QStringLiteral("Наличные платежи за заказы"),
                             {foMinor, foFooterSummary}, "ORDERSCASH");
    FOrdersCard = DrAddMoney(this, "OrdersCard",
                             QStringLiteral("Банковские карты платежи за заказы"),
                             {foMinor, foFooterSummary}, "ORDERSCARD");
    FOrdersCashCard = DrAddMoney(this, "OrdersCashCard",
                                 QStringLiteral("Наличные и карты платежи за заказы"),
                                 {foMinor, foFooterSummary}, "ORDERSCASHCARD");
    // Empty when neither kind has payments, otherwise an empty kind counts as 0, so a step without
    // money shows nothing instead of a zero.
    FOrdersCashCard->InitCalcByEvent({FOrdersCash, FOrdersCard}, [this] {
        if (FOrdersCash->IsNull() && FOrdersCard->IsNull())
            return;
        FOrdersCashCard->SetValue((FOrdersCash->IsNull() ? TMoney() : FOrdersCash->Value()) +
                                  (FOrdersCard->IsNull() ? TMoney() : FOrdersCard->Value()));
    });
    FOrdersInvoice = DrAddMoney(this, "OrdersInvoice",
                                QStringLiteral("Безналичные платежи за заказы"),
                                {foMinor, foFooterSummary}, "ORDERSINVOICE");
    FOrdersMoney = DrAddMoney(this, "OrdersMoney", QStringLiteral("Платежи за заказы"),
                              {foFooterSummary, foPositiveNegativeColoring}, "ORDERSAMOUNT");
    FOrdersMoney->InitCalcByEvent({FOrdersCash, FOrdersCard, FOrdersInvoice}, [this] {
        if (FOrdersCash->IsNull() && FOrdersCard->IsNull() && FOrdersInvoice->IsNull())
            return;
        TMoney sum;
        for (TTlmCurrencyField *field : {FOrdersCash, FOrdersCard, FOrdersInvoice})
            if (!field->IsNull())
                sum += field->Value();
        FOrdersMoney->SetValue(sum);
    });
    for (TTlmCurrencyField *field :
         {FOrdersCash, FOrdersCard, FOrdersCashCard, FOrdersInvoice, FOrdersMoney})
        field->NeedModule(ModuleCashbox);
    FExpense = new TExpenseReportFields(this);
    FProfit = DrAddMoney(this, "Profit", QStringLiteral("Прибыль"),
                         {foFooterSummary, foSeparatorBefore}, nullptr);
    FProfit->SetDescription(QStringLiteral("Разница между платежами за заказы и расходами."));
    FProfit->NeedModule(ModuleExpenses);
    // FExpense has to exist by now, because its Expenses field is one of the sources. Payments of
    // 1000 without expenses give 1000, expenses of 300 without payments give -300, and with
    // neither the cell stays empty.
    FProfit->InitCalcByEvent({FOrdersMoney, FExpense->Expenses()}, [this] {
        TTlmCurrencyField *expenses = FExpense->Expenses();
        if (FOrdersMoney->IsNull() && expenses->IsNull())
            return;
        FProfit->SetValue((FOrdersMoney->IsNull() ? TMoney() : FOrdersMoney->Value()) -
                          (expenses->IsNull() ? TMoney() : expenses->Value()));
    });
    SetSortFieldsByDefault({FDate});
}

// The field argument is ignored, so the colour applies to the whole row, the one whose step date
// is today.
TTlmTableColoring TDayReportTable::CurrentColoring(TTlmField *)
{
    return FDate->Value() == LocalDateToday() ? tclBack : tclNone;
}

// Finds the row of the step that ADate falls into, adding it when missing. The reference points
// into a vector that grows here, so it is good only until the next call; callers finish with one
// row before asking for another.
TDayReportTable::TDayRow &TDayReportTable::RowOf(std::vector<TDayRow> &ARows,
                                                 QHash<TDateTime, int> &AIndex, TDateTime ADate,
                                                 bool AWiden)
{
    if (AWiden) {
        // 0 stands for an end not set yet. The period is widened by the date itself and not by its
        // step, so it shows the dates the data really has.
        if (FProcessedPeriod.Start == 0 || ADate < FProcessedPeriod.Start)
            FProcessedPeriod.Start = ADate;
        if (FProcessedPeriod.Finish == 0 || ADate > FProcessedPeriod.Finish)
            FProcessedPeriod.Finish = ADate;
    }
    const TDateTime step = DateToStepDate(ADate);
    auto found = AIndex.constFind(step);
    if (found != AIndex.cend())
        return ARows[size_t(*found)];
    // The index is taken before the push, when the size is exactly the position the new row will
    // get.
    AIndex.insert(step, int(ARows.size()));
    ARows.push_back({});
    ARows.back().Date = step;
    return ARows.back();
}

// Fills the rows in four passes whose order matters. Orders and expenses create rows and widen the
// processed period; the item pass needs that period and the finished occupancy; the payments are
// added only to rows that exist by then. WriteRows copies the result into the table.
void TDayReportTable::DoBuild()
{
    // Cleared on every build, as RowOf only ever widens it.
    FProcessedPeriod = {};
    const TID filial = DrPageFilial(ReportSubForm());
    const TDatePeriod period = FOnPeriod;
    std::vector<TDayRow> rows;
    QHash<TDateTime, int> index;
    TOrdersTable *orders = DrOrders();
    TRoomsTable *rooms = Rooms();
    // Set when ReportProgress returns false. The remaining passes are then skipped, but the rows
    // gathered so far are still written.
    bool cancelled = false;

    // The orders: occupancy and money per day of their stay.
    if (orders && rooms && rooms->Active()) {
        TTableReadLock roomsLock(rooms);
        TTableReadLock ordersLock(orders);
        TRoomPlaces places;
        const qint32 count = orders->RecordCount();
        for (qint32 row = 0; row < count && !cancelled; ++row) {
            orders->SetCurrentRecordIndex(row);
            if ((filial.isEmpty() || orders->FilialByItem()->Value() == filial) &&
                IsOrderCounted(orders, true, true)) {
                const TDateTimePeriod stay = GetOrderPeriod(orders);
                // A stay that ends on the period's first day has no day in it,
                // yet it finishes there.
                if (orders->BindToOrderID()->IsNull() && period.Contains(stay.Finish))
                    ++RowOf(rows, index, stay.Finish).OrdersFinish;
                if (OrderIntersects(stay, period)) {
                    const TIDs locations = orders->Locations()->Value();
                    // Money is spread over the length of the whole stay, not over the part inside
                    // the period. A price of 3000 over 3 days gives 1000 per day, and a period
                    // covering one of those days gets 1000. The length is taken from the dates
                    // when Days is empty or not positive, which also keeps the divisor from being
                    // 0 by way of that field.
                    const qint64 days = orders->Days()->IsNull() || orders->Days()->Value() <= 0
                                            ? OrderPeriodDays(stay)
                                            : orders->Days()->Value();
                    const auto perDay = [&](TTlmCurrencyField *AField) {
                        return AField->IsNull() ? TMoney() : ReportMoneyDiv(AField->Value(), days);
                    };
                    const TMoney price = perDay(orders->Price());
                    const TMoney received = perDay(orders->PriceReceived());
                    // The sign is turned: a stored -500 over 5 days adds 100 to each day.
                    const TMoney promo = -perDay(orders->PricePromoSalary());
                    // An order that holds several items occupies each of them, so two locations
                    // add 2 to every day.
                    const int occupied = int(locations.size());
                    const int placesSum = occupied ? places.Sum(locations) : 0;
                    const int guests = orders->Places()->IsNull() ? 0 : orders->Places()->Value();
                    // The day of departure is not occupied: a stay from the 10th to the 13th adds
                    // to the 10th, 11th and 12th, and the 13th gets only the finished order. Days
                    // outside the period are skipped, so they create no rows.
                    for (TDateTime x = stay.Start; x < stay.Finish; x += 1) {
                        if (!period.Contains(x))
                            continue;
                        TDayRow &day = RowOf(rows, index, x);
                        day.OccupiedItems += occupied;
                        day.OccupiedPlaces += placesSum;
                        day.ClientCount += guests;
                        day.AveMoney += price;
                        day.AveMoneyReceived += received;
                        day.PromoSalary += promo;
                    }
                    // A start counts only for an order without BindFromOrderID, and a finish only
                    // for one without BindToOrderID. Two orders linked to each other by these
                    // fields thus give one start and one finish, while both add their days and
                    // money.
                    if (orders->BindFromOrderID()->IsNull() && period.Contains(stay.Start))
                        ++RowOf(rows, index, stay.Start).OrdersStart;
                }
            }
            cancelled = !ReportProgress(row, count);
        }
    }

    // The expenses by type on their day; a branch keeps its items' own.
    if (!cancelled) {
        // Finds the column of an expense type by the ID that follows "ExpenseByType_" in the
        // field's name. The prefix must match the one TExpenseReportFields uses, or expenses would
        // no longer reach their type columns and would land in the other expenses.
        QHash<TID, int> typeFields;
        for (int i = 0; i < FExpense->ExpenseByTypes().size(); ++i)
            typeFields.insert(FExpense->ExpenseByTypes()[i]->FieldName().mid(
                                  QStringLiteral("ExpenseByType_").size()),
                              i);
        QList<TCustomExpensesTable *> tables;
        // With a branch chosen only item expenses are read, because the branch is found through
        // the item an expense is attached to. The nullptr entries fall out at the cast.
        for (TTlmTable *table : {filial.isEmpty() ? ExpensesTable : nullptr,
                                 filial.isEmpty() ? AdvCampExpensesTable : nullptr,
                                 ItemExpensesTable})
            if (auto *expenses = dynamic_cast<TCustomExpensesTable *>(table);
                expenses && expenses->Active())
                tables.append(expenses);
        for (TCustomExpensesTable *expenses : tables) {
            const bool items = expenses == ItemExpensesTable;
            std::optional<TTableReadLock> roomsLock;
            // Only the item expenses look up the branch in the rooms table, so the other tables
            // are read without locking it.
            if (items && rooms && rooms->Active())
                roomsLock.emplace(rooms);
            TTableReadLock lock(expenses);
            for (qint32 row = 0; row < expenses->RecordCount() && !cancelled; ++row) {
                expenses->SetCurrentRecordIndex(row);
                // Progress is reported on rows 0, 64, 128 and so on. When it asks to stop, the
                // current row is still finished and the loop condition ends the pass.
                cancelled = (row & 63) == 0 && !ReportProgress(row, expenses->RecordCount());
                TDateTime moment = 0;
                if (!expenses->GetDateTimeForCurrent(moment) || !period.Contains(DateOf(moment)))
                    continue;
                if (items && !filial.isEmpty() &&
                    !(rooms && rooms->GetItemFilial(expenses->AttachedTo()->Value()) == filial))
                    continue;
                // Tested before RowOf, so that an expense without a sum neither creates a row nor
                // widens the processed period.
                if (expenses->Summ()->IsNull())
                    continue;
                const TMoney summ = expenses->Summ()->Value();
                TDayRow &day = RowOf(rows, index, DateOf(moment));
                // An expense without a type, or with a type that has no column, goes to the other
                // expenses. The total below takes every expense, so it equals the type columns
                // plus the others.
                const auto field = typeFields.constFind(expenses->ExpenseType()->Value());
                if (expenses->ExpenseType()->IsNull() || field == typeFields.cend())
                    day.OtherExpenses.Add(summ);
                else
                    day.ExpenseByType[*field].Add(summ);
                day.Expenses.Add(summ);
            }
            if (cancelled)
                break;
        }
    }

    // The items of each step from the first processed date on.
    if (!cancelled && FProcessedPeriod.Start != 0 && FProcessedPeriod.Finish != 0) {
        const TRoomBookedDays booked = RoomBookedDays();
        // The snapshot is taken once for all steps; taking it inside the loop would read the rooms
        // table again for each step.
        const TItemCountOnDates counter(filial, &booked);
        // A copy, because RowOf may widen the period while the loop runs and the loop's end must
        // not move with it.
        const TDateTime last = FProcessedPeriod.Finish;
        qint64 k = 0, sum = 0;
        // Steps between the first and the last processed date get a row here even when no order or
        // expense touched them, so the dates run without gaps.
        for (TDateTime x = DateToStepDate(FProcessedPeriod.Start); x <= last;
             x = IncDateByPeriodStep(x)) {
            TDayRow &day = RowOf(rows, index, x);
            day.ItemCount = counter.Count(x);
            day.HasItemCount = true;
            // Every step counts in the average, also one without items, which adds 0 to the sum
            // and avoids dividing by zero.
            ++k;
            if (day.ItemCount > 0)
                sum += ReportRoundDiv(day.OccupiedItems * 100, day.ItemCount);
            // The average of the rounded step percentages, with its fraction cut off. Steps of 50,
            // 80 and 75 give 50, 65 and then 205 / 3 = 68.
            day.PercentFromStart = sum / k;
            day.HasPercentFromStart = true;
        }
    }

    // The payments for orders and resource-use orders on their day.
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    if (!cancelled && cashbox && cashbox->Active()) {
        // Needed for the branch test below, which moves the current order with Locate.
        std::optional<TTableReadLock> ordersLock;
        if (orders)
            ordersLock.emplace(orders);
        TTableReadLock lock(cashbox);
        // May be nullptr, so it is tested before its value is read.
        TTlmRefField *execution = cashbox->ResourceExecutionID();
        for (qint32 row = 0; row < cashbox->RecordCount(); ++row) {
            cashbox->SetCurrentRecordIndex(row);
            const TID order = cashbox->Order()->Value();
            if (order.isEmpty() && !(execution && !execution->IsNull()))
                continue;
            // Looks the step up instead of calling RowOf: a payment never adds a row, and one on a
            // step without a row is left out. This pass must therefore stay after the ones that
            // create rows.
            const auto found =
                index.constFind(DateToStepDate(cashbox->CreateDateTime()->Date()->Value()));
            if (found == index.cend())
                continue;
            // With a branch chosen, a payment for an order counts only when that order is found
            // and belongs to the branch.
            if (!filial.isEmpty() && !order.isEmpty() &&
                !(orders && orders->Locate(order) && orders->FilialByItem()->Value() == filial))
                continue;
            if (cashbox->Money()->IsNull())
                continue;
            // No rows are added during this pass, so the indexes and the reference stay good.
            TDayRow &day = rows[size_t(*found)];
            const TMoney money = cashbox->Money()->Value();
            switch (cashbox->CashMode()->Value()) {
            case cmCash:
                day.Cash.Add(money);
                break;
            case cmBankTransfer:
                day.Invoice.Add(money);
                break;
            case cmCard:
                day.Card.Add(money);
                break;
            // Other ways of payment have no column here and enter none of the sums.
            default:
                break;
            }
        }
    }
    WriteRows(rows);
}

void TDayReportTable::WriteRows(const std::vector<TDayRow> &ARows)
{
    // The rows stand in the order in which the passes first met their steps. Pointers are sorted
    // instead of the rows, which avoids copying their hashes and leaves the const argument alone.
    std::vector<const TDayRow *> sorted;
    sorted.reserve(ARows.size());
    for (const TDayRow &row : ARows)
        sorted.push_back(&row);
    std::sort(sorted.begin(), sorted.end(),
              [](const TDayRow *A, const TDayRow *B) { return A->Date < B->Date; });
    // A zero leaves the cell empty. The percent calculation still treats an empty occupancy as 0.
    const auto setInteger = [](TTlmIntegerField *AField, qint64 AValue) {
        if (AValue != 0)
            AField->SetValue(qint32(AValue));
    };
    const auto setMoney = [](TTlmCurrencyField *AField, TMoney AValue) {
        if (AValue != TMoney())
            AField->SetValue(AValue);
    };
    // Unlike the two helpers above, this one writes a zero when records made it up.
    const auto setSum = [](TTlmCurrencyField *AField, const TNullableMoney &AValue) {
        if (AValue.HasValue)
            AField->SetValue(AValue.Value);
    };
    for (const TDayRow *row : sorted) {
        Append();
        FDate->SetValue(row->Date);
        if (row->HasItemCount)
            FItemCount->SetValue(qint32(row->ItemCount));
        setInteger(FOccupiedItems, row->OccupiedItems);
        setInteger(FOccupiedPlaces, row->OccupiedPlaces);
        setInteger(FClientCount, row->ClientCount);
        if (row->HasPercentFromStart)
            FPercentFromStart->SetValue(qint32(row->PercentFromStart));
        setInteger(FOrdersStart, row->OrdersStart);
        setInteger(FOrdersFinish, row->OrdersFinish);
        setMoney(FAveMoney, row->AveMoney);
        setMoney(FAveMoneyReceived, row->AveMoneyReceived);
        setMoney(FOrdersPromoSalary, row->PromoSalary);
        setSum(FOrdersCash, row->Cash);
        setSum(FOrdersCard, row->Card);
        setSum(FOrdersInvoice, row->Invoice);
        // The key is the position in ExpenseByTypes that DoBuild took when it mapped the types, so
        // that list must not change between the two.
        for (auto it = row->ExpenseByType.cbegin(); it != row->ExpenseByType.cend(); ++it)
            setSum(FExpense->ExpenseByTypes()[it.key()], it.value());
        setSum(FExpense->OtherExpenses(), row->OtherExpenses);
        setSum(FExpense->Expenses(), row->Expenses);
        Post();
    }
}

// ---------------------------------------------------------------- the month grid

void TMonthDaysReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Сводка на месяц"));
    if (RoomTypesTable)
        SetImageIndex(RoomTypesTable->ImageIndex());
}

void TMonthDaysReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FSort = DrAddInteger(this, "Sort", QString(), {foHidden}, nullptr);
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"), {foHidden},
                               RoomTypesTable);
    SetLookupMacro(FRoomType, QStringLiteral("ITEMTYPE"));
    FName = AddStringField(QStringLiteral("Name"), LoadLocalizedString(sDrName));
    FName->SetMacro(QStringLiteral("NAME"));
    // All MaxDays columns are created once, whatever the month; DoBuild switches off those past
    // the month's end.
    for (int day = 1; day <= MaxDays; ++day) {
        FCellValues[day - 1] = AddStringField(QStringLiteral("CellValue%1").arg(day),
                                              QString::number(day), {foWidthShort, foAlignCenter});
        FCellValues[day - 1]->SetMacro(QStringLiteral("DAY%1").arg(day));
    }
    // Hidden item totals per day, filled for the category rows beside the visible cells, which
    // show what is left after the orders.
    for (int day = 1; day <= MaxDays; ++day)
        FTotalCounts[day - 1] = DrAddInteger(this, QStringLiteral("TotalCount%1").arg(day).toLatin1().constData(),
                                             QString(), {foHidden}, nullptr);
    FPercent = AddPercentField(QStringLiteral("Percent"), QStringLiteral("Процент использования"));
    FPercent->SetMacro(QStringLiteral("PERCENT"));
    SetSortFieldsByDefault({FSort});
}

int TMonthDaysReportTable::CurrentImageIndex()
{
    // Only category rows carry an image; the three summary rows at the bottom return -1.
    return FSort->Value() == mdsCategory ? ImageIndex() : -1;
}

TTlmTableColoring TMonthDaysReportTable::CurrentColoring(TTlmField *AField)
{
    // Summary rows are never coloured, and neither is a request without a field.
    if (FSort->Value() != mdsCategory || !AField)
        return tclNone;
    // A negative cell means more orders than items of the category on that day. The number is read
    // back from the cell's text, and an empty cell reads as 0.
    for (TTlmStringField *cell : FCellValues)
        if (cell == AField)
            return cell->Value().toInt() < 0 ? tclImportant : tclNone;
    return tclNone;
}

// Collects a matrix of row by day in memory and writes it at the end. The category cells start as
// the number of rooms, each day's tree then takes the orders off them, and the same walk keeps the
// free and occupied totals from which the last row gets its percentages.
void TMonthDaysReportTable::DoBuild()
{
    // The whole month containing this date is shown, whatever day it is: 15 February of a leap
    // year gives first = 1 February and 29 days.
    FOnDate = FOnPeriod.Start != 0 ? FOnPeriod.Start : DateOf(LocalDateToday());
    const TID filial = DrPageFilial(ReportSubForm());
    const QDate month = QDateFromDate(FOnDate);
    const int days = month.daysInMonth();
    const TDateTime first = EncodeDate(month.year(), month.month(), 1);

    const TRoomBookedDays booked = RoomBookedDays();
    QHash<TID, int> typeRows;
    struct TCells {
        // Category rows keep this default, so the code relies on mdsCategory being 0.
        int Sort = 0;
        TID Type;
        QString Name;
        // Total is the number of rooms of the category on a day, and Cell is the number to
        // display. The flags keep a day without data empty instead of showing 0.
        qint64 Total[MaxDays] = {};
        bool HasTotal[MaxDays] = {};
        qint64 Cell[MaxDays] = {};
        bool HasCell[MaxDays] = {};
    };
    std::vector<TCells> cells;
    if (RoomTypes() && RoomTypes()->Active()) {
        TTableReadLock lock(RoomTypes());
        // The last day is inclusive here, hence first + days - 1; the orders' periods further down
        // exclude their end and use first + days.
        for (const TID &type : RoomTypesInPeriod({first, first + days - 1}, booked, filial)) {
            typeRows.insert(type, int(cells.size()));
            cells.push_back({});
            cells.back().Type = type;
            cells.back().Name = RoomTypes()->DisplayNameByID(type);
        }
    }
    // The summary rows follow the categories: with 5 of them, free, occupied and percent stand at
    // 5, 6 and 7. The names and references below rely on mdsFree to mdsPercent being three
    // consecutive values in that order.
    const int freeRow = int(cells.size());
    for (int sort = mdsFree; sort <= mdsPercent; ++sort) {
        cells.push_back({});
        cells.back().Sort = sort;
    }
    cells[size_t(freeRow)].Name = QStringLiteral("Свободно");
    cells[size_t(freeRow + 1)].Name = QStringLiteral("Занято");
    cells[size_t(freeRow + 2)].Name = QStringLiteral("Процент использования");

    // The rooms of each category per day.
    TRoomsTable *rooms = Rooms();
    if (rooms && rooms->Active() && !typeRows.isEmpty()) {
        TTableReadLock lock(rooms);
        for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
            rooms->SetCurrentRecordIndex(row);
            // Rooms the user may not read, rooms of other branches and rooms without a category
            // field do not enter the totals.
            if (!CurrentCheckReadAccess(rooms, false) ||
                (!filial.isEmpty() && rooms->Filial()->Value() != filial) || !rooms->RoomType())
                continue;
            const auto type = typeRows.constFind(rooms->RoomType()->ID()->Value());
            if (type == typeRows.cend())
                continue;
            TCells &row_ = cells[size_t(*type)];
            // Each day is tested separately, since a room may begin or stop counting in the middle
            // of the month. The cell follows the total for now; the orders are subtracted later.
            for (int i = 1; i <= days; ++i)
                if (RoomCountsOnDate(rooms, &booked, first + i - 1)) {
                    ++row_.Total[i - 1];
                    row_.HasTotal[i - 1] = true;
                    row_.Cell[i - 1] = row_.Total[i - 1];
                    row_.HasCell[i - 1] = true;
                }
        }
    }

    // The free and occupied items of each day.
    TOrdersTable *orders = DrOrders();
    // The orders that can meet a day of the month with their stays: each
    // day's tree walks only those whose stay meets that day (the test the
    // tree makes itself).
    struct TCandidate {
        qint32 Row;
        TDateTimePeriod Stay;
    };
    std::vector<TCandidate> candidates;
    if (orders) {
        TTableReadLock lock(orders);
        // The end is exclusive: an order that finishes as the month starts, or starts as it ends,
        // is not a candidate.
        const TDateTimePeriod monthPeriod{first, first + days};
        for (qint32 row = 0; row < orders->RecordCount(); ++row) {
            orders->SetCurrentRecordIndex(row);
            const int state = orders->State()->Value();
            // Departed guests occupied their days: past days are no freer
            // in the month than in the day table.
            if (state == osCancelled || orders->Locations()->IsNull())
                continue;
            TDateTimePeriod stay = orders->CurrentPeriod();
            // An order set to prolong itself, and not bound to a next one, holds its items beyond
            // the stored finish. Testing the stored finish alone would drop it from the days it
            // still occupies.
            if (orders->AutoProlong()->Active() && orders->AutoProlong()->Value() &&
                orders->BindToOrderID()->IsNull())
                stay.Finish = AutoProlongedFinish(stay.Finish, AutoProlongFinishBuffer());
            if (stay.Finish > monthPeriod.Start && stay.Start < monthPeriod.Finish)
                candidates.push_back({row, stay});
        }
    }
    // The references hold because no row is added to cells from here on.
    TCells &free = cells[size_t(freeRow)];
    TCells &occupied = cells[size_t(freeRow + 1)];
    std::vector<qint32> dayRows;
    // A new tree for each day, because the set of items can differ from day to day.
    for (int i = 1; i <= days; ++i) {
        const TDateTime day = first + i - 1;
        TItemsTree tree;
        tree.Build(day, filial, false, &booked);
        // Starts as the number of leaves and loses each leaf's orders below, so free plus occupied
        // always equals the number of leaves: 10 items with 1 occupied give 9 and 1.
        free.Cell[i - 1] = tree.LeafCount();
        free.HasCell[i - 1] = true;
        // Set even without orders, so that a day with nothing occupied shows 0.
        occupied.HasCell[i - 1] = true;
        if (orders) {
            const TDateTimePeriod dayPeriod{day, day + 1};
            // Reused from day to day to save allocations, so it must be emptied first.
            dayRows.clear();
            for (const TCandidate &candidate : candidates)
                if (candidate.Stay.Finish > dayPeriod.Start &&
                    candidate.Stay.Start < dayPeriod.Finish)
                    dayRows.push_back(candidate.Row);
            tree.FillStateOfRows({}, dayPeriod, dayRows);
        }
        for (TNode *n = tree.FirstSub(); n; n = n->NextAbsolute()) {
            if (n->FirstSub())
                continue;
            auto *leaf = static_cast<TItemNode *>(n);
            // The same measure as in the category table: occupied plus started orders, without
            // those that finish that day.
            const int count =
                leaf->OccupiedOrderCount(true, true) + leaf->StartedOrderCount(true, true);
            if (count == 0)
                continue;
            // A category of 4 rooms with 1 order shows 3; with 5 orders it shows -1. A leaf whose
            // category has no row still counts in the free and occupied totals.
            if (const auto type = typeRows.constFind(leaf->ItemType()); type != typeRows.cend()) {
                cells[size_t(*type)].Cell[i - 1] -= count;
                cells[size_t(*type)].HasCell[i - 1] = true;
            }
            free.Cell[i - 1] -= count;
            occupied.Cell[i - 1] += count;
        }
        // Stopping here leaves the later days without free, occupied and percent values, and their
        // category cells keep the full room count. The rows are still written.
        if (!ReportProgress(i - 1, days))
            break;
    }

    // Days past the month's end are switched off, 29 to 31 for a month of 28 days.
    for (int i = MaxDays; i > days; --i) {
        FCellValues[i - 1]->SetCustomActive(false);
        FTotalCounts[i - 1]->SetCustomActive(false);
    }
    // Switches back on the columns that an earlier build for a shorter month had turned off.
    for (int i = 1; i <= days; ++i) {
        FCellValues[i - 1]->SetCustomActive(true);
        FTotalCounts[i - 1]->SetCustomActive(true);
    }
    for (const TCells &row : cells) {
        Append();
        FSort->SetValue(row.Sort);
        if (row.Sort == mdsCategory)
            FRoomType.ID->SetValue(row.Type);
        FName->SetValue(row.Name);
        // Sums over the month: total is the item-days of the category and rest what the orders
        // left of them.
        qint64 total = 0, rest = 0;
        for (int i = 1; i <= days; ++i) {
            if (row.HasTotal[i - 1])
                FTotalCounts[i - 1]->SetValue(qint32(row.Total[i - 1]));
            total += row.Total[i - 1];
            rest += row.Cell[i - 1];
            if (row.Sort == mdsPercent) {
                // The share is taken from the two rows above, so 1 occupied and 9 free give 10%. A
                // day without items stays empty, since the divisor would be 0.
                const qint64 f = free.Cell[i - 1], o = occupied.Cell[i - 1];
                if (f + o != 0)
                    FCellValues[i - 1]->SetValue(QString::number(ReportRoundDiv(o * 100, f + o)) +
                                                 QLatin1Char('%'));
            } else if (row.HasCell[i - 1]) {
                FCellValues[i - 1]->SetValue(QString::number(row.Cell[i - 1]));
            }
        }
        // Occupied item-days over all item-days: 4 rooms for 30 days make 120, and 90 left free
        // give 30 * 100 / 120 = 25. A category without any item-days gets no percent.
        if (row.Sort == mdsCategory && total > 0)
            FPercent->SetValue(qint32(ReportRoundDiv((total - rest) * 100, total)));
        Post();
    }
}
