/*
 * Builds four report tables over the same orders and expenses that differ in what a row stands
 * for: an item, a category, a set of marks or a branch. A descendant's DoBuild first appends a row
 * per key and remembers its index in FRows, then calls the base DoBuild, which needs those rows to
 * exist. The base asks LocateItemRow once per item, sums everything in memory by row index and
 * writes the cells in a last pass, so a build stopped earlier leaves the rows without these
 * values. Order and client counts and the profit follow from the written cells.
 */
#include "reports/unItemReports.h"

#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unExpensesTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QSet>

#include <limits>
#include <optional>

namespace
{

const TLocalizedString sIrOrders{u"Orders", u"Заказы"};
const TLocalizedString sIrClients{u"Clients", u"Клиенты"};
const TLocalizedString sIrMarks{u"Marks", u"Метки"};

constexpr qint32 kIrNoRow = -1;

// The page's value is passed on unchecked. DoBuild compares it with icmItemOnly and icmWholeCalc
// alone, so another nonzero value works like icmWithSpecial.
int IrCostMode(QObject *APage)
{
    if (auto *page = ReportPageAs<IItemReportPage>(APage))
        return page->ItemCostMode();
    return icmItemOnly;
}

// Turns a closed rooms table into nullptr as well, so that the builds test one pointer before they
// read rows.
TRoomsTable *IrRooms()
{
    TRoomsTable *rooms = Rooms();
    return rooms && rooms->Active() ? rooms : nullptr;
}

// The rows of a lines table by the order they belong to.
QHash<TID, QList<qint32>> IrRowsByOrder(TTlmTable *ATable, TTlmRefField *AOrderField)
{
    // Saves a walk over the whole table for each order. The result holds row indexes, not
    // identifiers, so it is good only while the table keeps its rows in place: the caller locks
    // the table first and holds the lock while using the hash.
    QHash<TID, QList<qint32>> rows;
    if (!ATable || !ATable->Active())
        return rows;
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        rows[AOrderField->Value()].append(row);
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------- the base

void TCustomItemReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    CreateKeyFields();
    FOrderIDs = AddRefsField(QStringLiteral("OrderIDs"), QString(), OrdersTable, {foHidden});
    FOrders = AddIDCountField(this, QStringLiteral("Orders"), LoadLocalizedString(sIrOrders), FOrderIDs);
    FWorkDays = AddUnboundedIntegerField(this, QStringLiteral("WorkDays"), QStringLiteral("Использовалось дней"),
                             {foFooterSummary});
    FRepairDays = AddUnboundedIntegerField(this, QStringLiteral("RepairDays"), QStringLiteral("Дней в ремонте"),
                               {foFooterSummary});
    FClientIDs = AddRefsField(QStringLiteral("ClientIDs"), QString(), ClientsTable, {foHidden});
    FClients =
        AddIDCountField(this, QStringLiteral("Clients"), LoadLocalizedString(sIrClients), FClientIDs);
    FAveMoney = AddCurrencyField(QStringLiteral("AveMoney"),
                                 QStringLiteral("Усредненное начисление средств"), {foFooterSummary});
    FAveMoney->SetMacro(QStringLiteral("AVEAMOUNT"));
    FAveMoneyReceived = AddCurrencyField(QStringLiteral("AveMoneyReceived"),
                                         QStringLiteral("Усредненное поступление средств"),
                                         {foFooterSummary});
    FAveMoneyReceived->SetMacro(QStringLiteral("AVEAMOUNTRECEIVED"));
    // Must exist before the profit, whose calculation names the total expenses field as one of its
    // sources.
    FExpense = new TExpenseReportFields(this);
    FProfit = AddCurrencyField(QStringLiteral("Profit"), QStringLiteral("Прибыль"),
                               {foFooterSummary, foSeparatorBefore});
    FProfit->SetDescription(QStringLiteral("Разница между начислениями за заказы и расходами."));
    FProfit->NeedModule(ModuleExpenses);
    // A missing side counts as zero, but two missing sides leave the cell empty: 500 accrued
    // without expenses gives 500, expenses of 200 alone give -200, and a row with neither shows no
    // profit rather than 0.
    FProfit->InitCalcByEvent({FAveMoney, FExpense->Expenses()}, [this] {
        TTlmCurrencyField *expenses = FExpense->Expenses();
        if (FAveMoney->IsNull() && expenses->IsNull())
            return;
        FProfit->SetValue((FAveMoney->IsNull() ? TMoney() : FAveMoney->Value()) -
                          (expenses->IsNull() ? TMoney() : expenses->Value()));
    });
}

void TCustomItemReportTable::DoBuild()
{
    TRoomsTable *rooms = IrRooms();
    TOrdersTable *orders = Orders();
    if (!rooms || !orders || !orders->Active())
        return;
    const TDatePeriod period = FOnPeriod;
    const int mode = IrCostMode(ReportSubForm());

    // Found tells an item absent from the rooms table from one that is there but has no row in
    // this report, whose Row stays kIrNoRow. The loops below skip both.
    struct TRoomFace {
        bool Found = false;
        TID Type;
        TIDs Marks;
        TID Filial;
        qint32 Row = kIrNoRow;
    };
    // The lists keep orders and clients in the order they were met; the sets beside them make the
    // test for a repeat quick. The nullable sums tell no expenses from expenses that add up to 0.
    struct TRowValues {
        TIDs Orders;
        QSet<TID> OrderSet;
        TIDs Clients;
        QSet<TID> ClientSet;
        qint64 WorkDays = 0;
        qint64 RepairDays = 0;
        TMoney AveMoney;
        TMoney AveMoneyReceived;
        QHash<int, TNullableMoney> ExpenseByType;
        TNullableMoney OtherExpenses;
        TNullableMoney Expenses;
    };
    // One element per row appended by the descendant, at the same index. The vector is not resized
    // later, so references into it hold through the loops.
    std::vector<TRowValues> values(static_cast<size_t>(RecordCount()));
    QHash<TID, TRoomFace> faces;

    TTableReadLock roomsLock(rooms);
    auto *living = dynamic_cast<TOrderLivingTable *>(OrderLivingTable);
    std::optional<TTableReadLock> livingLock;
    if (living && living->Active())
        livingLock.emplace(living);
    else
        living = nullptr;
    // A room's face and row, asked once; nullptr for a room not in the table.
    const auto faceOf = [&](const TID &ARoom) -> const TRoomFace * {
        // Misses are cached too. LocateItemRow makes the row current and CurrentRecordIndex reads
        // it straight after, so nothing may move the report's current row in between. The returned
        // pointer leads into the hash and must not be kept over the next call, which may insert.
        auto found = faces.constFind(ARoom);
        if (found == faces.cend()) {
            TRoomFace face;
            if (rooms->Locate(ARoom)) {
                face.Found = true;
                face.Type = rooms->RoomType() ? rooms->RoomType()->ID()->Value() : TID();
                face.Marks = rooms->Marks() ? rooms->Marks()->Value() : TIDs();
                face.Filial = rooms->Filial()->Value();
                face.Row = LocateItemRow(ARoom, face.Type, face.Marks, face.Filial)
                               ? CurrentRecordIndex()
                               : kIrNoRow;
            }
            found = faces.insert(ARoom, face);
        }
        return found->Found ? &*found : nullptr;
    };

    const QHash<TID, QList<qint32>> livingRows =
        living ? IrRowsByOrder(living, living->OrderID()) : QHash<TID, QList<qint32>>();
    QHash<TID, QList<qint32>> serviceRows, promoRows;
    auto *services = dynamic_cast<TCustomJobsTable *>(OrderServicesTable);
    auto *promos = dynamic_cast<TCustomJobsTable *>(OrderPromoCodesTable);
    std::optional<TTableReadLock> servicesLock, promosLock;
    if (mode == icmWholeCalc) {
        if (services && services->Active()) {
            servicesLock.emplace(services);
            serviceRows = IrRowsByOrder(services, services->Order());
        } else {
            services = nullptr;
        }
        if (promos && promos->Active()) {
            promosLock.emplace(promos);
            promoRows = IrRowsByOrder(promos, promos->Order());
        } else {
            promos = nullptr;
        }
    }

    TTableReadLock ordersLock(orders);
    const qint32 count = orders->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        // Reports progress on every 64th row. A false answer ends the build before any value is
        // written to the rows.
        if ((row & 63) == 0 && !ReportProgress(row, count))
            return;
        orders->SetCurrentRecordIndex(row);
        const int state = orders->State()->Value();
        if (state != osLiving && state != osDeparted && state != osRepair)
            continue;
        const TIDs locations = orders->Locations()->Value();
        if (locations.isEmpty() || !CurrentCheckReadAccess(orders, false))
            continue;
        const TDateTime s = orders->DateFrom()->Value();
        TDateTime f = orders->DateTo()->Value();
        // A bound of 0 leaves the period open on that side. An order that began earlier and ends
        // on the period's first day still passes here, but adds nothing below, as the end day is
        // not counted.
        if ((period.Finish != 0 && s > period.Finish) || (period.Start != 0 && f < period.Start))
            continue;
        // An order that starts and ends on the same day takes one day; otherwise the loops over
        // its days would not run.
        if (f == s)
            f = s + 1;
        // From the 10th to the 13th is 3 days. The small addend keeps a difference just under a
        // whole number from being cut to the number below, and the minimum of 1 keeps the
        // divisions by days away from zero.
        const qint64 days = std::max<qint64>(1, qint64(f - s + 1e-9));
        const TID order = orders->Cur();

        // The order's extra sum of the mode.
        TMoney extra;
        if (mode != icmItemOnly && living) {
            for (qint32 line : livingRows.value(order)) {
                living->SetCurrentRecordIndex(line);
                if (!living->CustomName()->Value().isEmpty()) {
                    const TNullableMoney summ = living->CurrentSumm();
                    if (summ.HasValue)
                        extra += summ.Value;
                }
            }
        }
        if (mode == icmWholeCalc)
            for (auto [table, rows] : {std::pair{services, &serviceRows}, std::pair{promos, &promoRows}})
                if (table)
                    for (qint32 line : rows->value(order)) {
                        table->SetCurrentRecordIndex(line);
                        if (!table->Summ()->IsNull())
                            extra += table->Summ()->Value();
                    }

        const TMoney price = orders->Price()->IsNull() ? TMoney() : orders->Price()->Value();
        const TMoney received =
            orders->PriceReceived()->IsNull() ? TMoney() : orders->PriceReceived()->Value();
        // Decides whether the order and its clients are listed. In a period from the 10th, an
        // order of the 8th to the 10th does not stay, while one of the 10th to the 10th was
        // stretched to the 11th above and does.
        const bool stays = (period.Finish == 0 || s <= period.Finish) &&
                           (period.Start == 0 || f > period.Start);
        const TIDs clients = orders->Clients()->Value();
        for (const TID &location : locations) {
            const TRoomFace *face = faceOf(location);
            if (!face || face->Row == kIrNoRow)
                continue;
            // Several items of one order can share a row. The order and its clients are then
            // listed once, but days add up per item: two rooms of one category in a 3-day order
            // inside the period give 6 days.
            TRowValues &out = values[size_t(face->Row)];
            if (state == osRepair) {
                for (TDateTime x = s; x < f; x += 1)
                    if (period.Contains(x))
                        ++out.RepairDays;
                continue;
            }
            if (stays) {
                if (!out.OrderSet.contains(order)) {
                    out.OrderSet.insert(order);
                    out.Orders.append(order);
                }
                for (const TID &client : clients)
                    if (!out.ClientSet.contains(client)) {
                        out.ClientSet.insert(client);
                        out.Clients.append(client);
                    }
            }
            // The item's sum: its share of the extra sum and its own lines.
            TMoney itemSumm = ReportMoneyDiv(extra, locations.size());
            // Without a price the item's sum is not used below, so its lines are not read. A line
            // counts when it names this item and its LivingKind is 0.
            if (price != TMoney() && living)
                for (qint32 line : livingRows.value(order)) {
                    living->SetCurrentRecordIndex(line);
                    if (living->LocationID()->Value() != location || living->LivingKind()->Value() != 0)
                        continue;
                    const TNullableMoney summ = living->CurrentSumm();
                    if (summ.HasValue)
                        itemSumm += summ.Value;
                }
            // The per-day amounts: the order's money times the item's share
            // of its price (all of it without a price), over its days.
            const TMoney accrual = price != TMoney()
                                       ? ReportMoneyMulDiv(price, itemSumm.Raw(), price.Raw() * days)
                                       : ReportMoneyDiv(price, days);
            const TMoney receipt =
                price != TMoney() ? ReportMoneyMulDiv(received, itemSumm.Raw(), price.Raw() * days)
                                  : ReportMoneyDiv(received, days);
            // The daily amounts were divided by all days of the order, so a 4-day order with 2
            // days in the period adds half of the item's money here.
            for (TDateTime x = s; x < f; x += 1) {
                if (!period.Contains(x))
                    continue;
                ++out.WorkDays;
                out.AveMoney += accrual;
                out.AveMoneyReceived += receipt;
            }
        }
    }

    // The items' expenses.
    QHash<TID, int> typeFields;
    // Maps an expense type to the index of its column: what follows the prefix in the field name
    // is taken as the type's identifier. The prefix must therefore match the names of the fields
    // in ExpenseByTypes.
    for (int i = 0; i < FExpense->ExpenseByTypes().size(); ++i)
        typeFields.insert(
            FExpense->ExpenseByTypes()[i]->FieldName().mid(QStringLiteral("ExpenseByType_").size()),
            i);
    if (auto *expenses = dynamic_cast<TItemExpensesTable *>(ItemExpensesTable);
        expenses && expenses->Active()) {
        TTableReadLock lock(expenses);
        for (qint32 row = 0; row < expenses->RecordCount(); ++row) {
            expenses->SetCurrentRecordIndex(row);
            if ((row & 63) == 0 && !ReportProgress(row, expenses->RecordCount()))
                return;
            TDateTime moment = 0;
            if (!expenses->GetDateTimeForCurrent(moment))
                continue;
            // The time of day is cut off, so that an expense is compared with the period by its
            // day.
            if (!period.IsInifinity() && !period.Contains(DateOf(moment)))
                continue;
            const TRoomFace *face = faceOf(expenses->Item()->Value());
            if (!face || face->Row == kIrNoRow || expenses->Summ()->IsNull())
                continue;
            TRowValues &out = values[size_t(face->Row)];
            const TMoney summ = expenses->Summ()->Value();
            const auto field = typeFields.constFind(expenses->ExpenseType()->Value());
            // A type that has no column counts as other expenses, like a missing type. With 100 of
            // a type with a column and 50 without a type, the row shows 100, 50 and a total of
            // 150.
            if (expenses->ExpenseType()->IsNull() || field == typeFields.cend())
                out.OtherExpenses.Add(summ);
            else
                out.ExpenseByType[*field].Add(summ);
            out.Expenses.Add(summ);
        }
    }
    // Zero days and zero money leave their cells empty, which lets the profit tell nothing accrued
    // from an amount. Expenses go by HasValue instead, so a sum of 0 is shown when there were
    // expenses.
    for (qint32 row = 0; row < qint32(values.size()); ++row) {
        const TRowValues &value = values[size_t(row)];
        SetCurrentRecordIndex(row);
        Edit();
        if (!value.Orders.isEmpty())
            FOrderIDs->SetValue(value.Orders);
        if (!value.Clients.isEmpty())
            FClientIDs->SetValue(value.Clients);
        if (value.WorkDays)
            FWorkDays->SetValue(qint32(value.WorkDays));
        if (value.RepairDays)
            FRepairDays->SetValue(qint32(value.RepairDays));
        if (value.AveMoney != TMoney())
            FAveMoney->SetValue(value.AveMoney);
        if (value.AveMoneyReceived != TMoney())
            FAveMoneyReceived->SetValue(value.AveMoneyReceived);
        for (auto it = value.ExpenseByType.cbegin(); it != value.ExpenseByType.cend(); ++it)
            FExpense->ExpenseByTypes()[it.key()]->SetValue(it.value().Value);
        if (value.OtherExpenses.HasValue)
            FExpense->OtherExpenses()->SetValue(value.OtherExpenses.Value);
        if (value.Expenses.HasValue)
            FExpense->Expenses()->SetValue(value.Expenses.Value);
        Post();
    }
}

// ---------------------------------------------------------------- per item

void TItemReportTable::Create()
{
    TCustomItemReportTable::Create();
    SetTableCaption(QStringLiteral("Позиции"));
    if (RoomsTable)
        SetImageIndex(RoomsTable->ImageIndex());
}

void TItemReportTable::CreateKeyFields()
{
    TRoomsTable *rooms = Rooms();
    FRoom = AddLookupOrRef(this, QStringLiteral("Room"), QStringLiteral("Позиция"), {foRequired, foKey},
                           RoomsTable);
    SetLookupMacro(FRoom, QStringLiteral("ITEM"));
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"),
                               rooms && rooms->RoomType() ? rooms->RoomType()->Name()->Caption()
                                                          : QStringLiteral("Категория"),
                               {foFilter}, RoomTypesTable);
    SetLookupMacro(FRoomType, QStringLiteral("ITEMTYPE"));
    FFilial = AddLookupOrRef(this, QStringLiteral("Filial"), QStringLiteral("Зона"), {foFilter},
                             BuildingsTable);
    FFilial.Cell->NeedModule(ModuleBuildings);
    FItemDayCount = AddUnboundedIntegerField(this, QStringLiteral("ItemDayCount"), QString(), {foHideByDefault});
    SetSortFieldsByDefault(PresentFields({LookupName(FRoomType), LookupName(FRoom)}));
}

// Appends a row per item counted in the period, then lets the base fill the rows. The lock ends
// with the block, and the base takes its own.
void TItemReportTable::DoBuild()
{
    FRows.clear();
    if (TRoomsTable *rooms = IrRooms()) {
        const TRoomBookedDays booked = RoomBookedDays();
        TTableReadLock lock(rooms);
        for (const TID &room : RoomsCountedInPeriod(FOnPeriod, booked, true)) {
            rooms->Locate(room);
            const TDatePeriod actual = RoomCountedPeriod(rooms, &booked);
            Append();
            FRoom.ID->SetValue(room);
            if (rooms->RoomType())
                FRoomType.ID->SetValue(rooms->RoomType()->ID()->Value());
            FFilial.ID->SetValue(rooms->Filial()->Value());
            // Counts the days that the item's own period shares with the report period. A count
            // too large for the field, as open-ended periods may give, leaves the cell empty.
            const qint64 dayCount = FOnPeriod.Intersection(actual).DayCount();
            if (dayCount < std::numeric_limits<qint32>::max())
                FItemDayCount->SetValue(qint32(dayCount));
            Post();
            FRows.insert(room, CurrentRecordIndex());
        }
    }
    TCustomItemReportTable::DoBuild();
}

bool TItemReportTable::LocateItemRow(const TID &AItem, const TID &, const TIDs &, const TID &)
{
    return LocateKeyedRow(this, FRows, AItem);
}

// ---------------------------------------------------------------- per category

void TItemTypeReportTable::Create()
{
    TCustomItemReportTable::Create();
    if (RoomTypesTable) {
        SetTableCaption(RoomTypesTable->TableCaption());
        SetImageIndex(RoomTypesTable->ImageIndex());
    }
}

void TItemTypeReportTable::CreateKeyFields()
{
    TRoomsTable *rooms = Rooms();
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"),
                               rooms && rooms->RoomType() ? rooms->RoomType()->Name()->Caption()
                                                          : QStringLiteral("Категория"),
                               {}, RoomTypesTable);
    SetLookupMacro(FRoomType, QStringLiteral("ITEMTYPE"));
    SetSortFieldsByDefault(PresentFields({LookupName(FRoomType)}));
}

void TItemTypeReportTable::DoBuild()
{
    // Replaces the indexes of an earlier build. The rows must be there before the base call, which
    // sizes its sums by them.
    FRows = AppendKeyRows(this, FRoomType.ID, RoomTypesInPeriod(FOnPeriod, RoomBookedDays()));
    TCustomItemReportTable::DoBuild();
}

// Items of one category get the same row, so their days, money and expenses add up there.
bool TItemTypeReportTable::LocateItemRow(const TID &, const TID &AItemType, const TIDs &,
                                         const TID &)
{
    return LocateKeyedRow(this, FRows, AItemType);
}

// ---------------------------------------------------------------- per set of marks

void TItemMarksReportTable::Create()
{
    TCustomItemReportTable::Create();
    SetTableCaption(LoadLocalizedString(sIrMarks));
    if (TRoomsTable *rooms = Rooms(); rooms && rooms->MarksTable())
        SetImageIndex(rooms->MarksTable()->ImageIndex());
}

void TItemMarksReportTable::CreateKeyFields()
{
    TRoomsTable *rooms = Rooms();
    FMarks = AddLookupArrOrRefs(this, QStringLiteral("Marks"), LoadLocalizedString(sIrMarks), {},
                               rooms ? rooms->MarksTable() : nullptr);
    SetSortFieldsByDefault(PresentFields({LookupNames(FMarks)}));
}

void TItemMarksReportTable::DoBuild()
{
    FRows.clear();
    if (TRoomsTable *rooms = IrRooms()) {
        TTableReadLock lock(rooms);
        for (const TID &room : RoomsCountedInPeriod(FOnPeriod, RoomBookedDays(), true)) {
            rooms->Locate(room);
            const TIDs marks = rooms->Marks() ? rooms->Marks()->Value() : TIDs();
            // A row stands for a whole set of marks, not for one mark: two rooms marked 3 and 7
            // share one row and add nothing to the row of rooms marked 3 alone. Rooms without
            // marks share a row as well. LocateItemRow has to make its key with the same function.
            const QString key = IDsToCommaText(marks);
            if (FRows.contains(key))
                continue;
            Append();
            FMarks.IDs->SetValue(marks);
            Post();
            FRows.insert(key, CurrentRecordIndex());
        }
    }
    TCustomItemReportTable::DoBuild();
}

bool TItemMarksReportTable::LocateItemRow(const TID &, const TID &, const TIDs &AMarks,
                                          const TID &)
{
    // A set without a row leaves the current row as it was. A found row is made current because
    // the base reads CurrentRecordIndex right after the call.
    const qint32 row = FRows.value(IDsToCommaText(AMarks), kIrNoRow);
    if (row == kIrNoRow)
        return false;
    SetCurrentRecordIndex(row);
    return true;
}

// ---------------------------------------------------------------- per branch

void TItemFilialReportTable::Create()
{
    TCustomItemReportTable::Create();
    if (BuildingsTable) {
        SetTableCaption(BuildingsTable->TableCaption());
        SetImageIndex(BuildingsTable->ImageIndex());
    }
}

void TItemFilialReportTable::CreateKeyFields()
{
    FFilial = AddLookupOrRef(this, QStringLiteral("Filial"), QStringLiteral("Зона"), {}, BuildingsTable);
    SetSortFieldsByDefault(PresentFields({LookupName(FFilial)}));
}

void TItemFilialReportTable::DoBuild()
{
    FRows = AppendKeyRows(this, FFilial.ID, RoomFilialsInPeriod(FOnPeriod, RoomBookedDays()));
    TCustomItemReportTable::DoBuild();
}

bool TItemFilialReportTable::LocateItemRow(const TID &, const TID &, const TIDs &,
                                           const TID &AFilial)
{
    return LocateKeyedRow(this, FRows, AFilial);
}
