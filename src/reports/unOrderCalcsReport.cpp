/*
 * Lists the calculation lines of the orders created in the period, one row per line, with price,
 * count, discount, cost, money paid and money still due. DoBuild joins the bound parts of an order
 * into one group, notes where the lines of each group lie, and then fills one TOrderData per
 * group, spreads the payments over its lines and writes them through AppendItem. The noted places
 * are row indexes, so the tables stay locked until the rows are written. Resource uses without an
 * order are added last. A separate sector calculator counts cancelled orders against the rest for
 * the same kind of period.
 */
#include "reports/unOrderCalcsReport.h"

#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unPromoCodesTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <QHash>
#include <QObject>

#include <algorithm>
#include <vector>

namespace
{

const TLocalizedString sOcMarks{u"Marks", u"Метки"};
const TLocalizedString sOcName{u"Name", u"Наименование"};
const TLocalizedString sOcCount{u"Count", u"Количество"};

constexpr int kOcServiceImage = 45;
constexpr int kOcResourceImage = 55;
constexpr int kOcPromoCodeImage = 140;

// Count × Times, an empty factor counting 1; empty without a count.
std::optional<double> OcCountTimes(TTlmFloatField *ACount, TTlmFloatField *ATimes)
{
    // Count 2 and times 3 give 6, count 2 alone gives 2, and times 3 without a count gives
    // nothing.
    const std::optional<double> count = ReportOptionalFloat(ACount);
    if (!count)
        return std::nullopt;
    return *count * ReportOptionalFloat(ATimes).value_or(1);
}

// Turns a closed table into nullptr. A dynamic_cast of nullptr is nullptr again, so DoBuild needs
// one test per table for missing, closed and of another type.
TTlmTable *OcActive(TTlmTable *ATable)
{
    return ATable && ATable->Active() ? ATable : nullptr;
}

} // namespace

// ---------------------------------------------------------------- groups

TOrderDataItem *TOrderData::AddItem(int AKind, const QString &AName, std::optional<TMoney> ASumm,
                                    std::optional<int> ADiscount, std::optional<double> ACount,
                                    std::optional<TMoney> APrice, TDateTime AExecutionDateFrom,
                                    TDateTime AExecutionDateTo, const TID &AParkingExecution,
                                    const TID &AResourceExecution, const TID &AResource,
                                    const TIDs &AServiceMarks, const TID &AService)
{
    // In the order of the members.
    Items.push_back({AKind, AName, AService, AServiceMarks, AResource, AResourceExecution,
                     AParkingExecution, AExecutionDateFrom, AExecutionDateTo, APrice, ACount,
                     ADiscount, ASumm, std::nullopt});
    // Points into Items, so it must not be used after Items is cleared. The received sum of the
    // new item is still empty; CalcReceivedPrices deals with it later.
    return &Items.back();
}

void TOrderData::CalcReceivedPrices()
{
    // The items serve as the lines themselves, hence the function that returns its argument. Call
    // it after the last AddItem: an item added later would get no share.
    SpreadReceivedOverLines(PriceReceived, Items, [](auto &AItem) -> auto & { return AItem; });
}

// ---------------------------------------------------------------- the table

void TOrderCalcsReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Расчет в заказах"));
    if (OrdersTable)
        SetImageIndex(OrdersTable->ImageIndex());
}

void TOrderCalcsReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    TOrdersTable *orders = Orders();
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    FDateFrom = AddDateField(QStringLiteral("DateFrom"), QStringLiteral("Дата начала"));
    FDateTo = AddDateField(QStringLiteral("DateTo"), QStringLiteral("Дата окончания"));
    if (orders) {
        // The lookup shows the order's full name. ID and Cell are set by hand, so that later code
        // uses FOrder the same way whichever branch made it.
        FOrder.Lookup = AddLookupFieldByResultField(QStringLiteral("Order"), QStringLiteral("Заказ"),
                                                    {}, orders->FullName());
        FOrder.ID = FOrder.Lookup->ID();
        FOrder.Cell = FOrder.Lookup;
    } else {
        FOrder = AddLookupOrRef(this, QStringLiteral("Order"), QStringLiteral("Заказ"), {}, nullptr);
    }
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    // Takes over the states of the orders table, so that both tables show a state alike.
    if (orders)
        FState->Enum().Assign(orders->State()->Enum());
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"),
                         {foHideByDefault, foRequired, foFilter});
    FKind->Enum().Add(ockOrder, orders ? orders->ImageIndex() : -1, QStringLiteral("Заказ"));
    FKind->Enum().Add(ockSpecial, -1, QStringLiteral("Особое"));
    FKind->Enum()
        .Add(ockService, kOcServiceImage, QStringLiteral("Услуга или товар"))
        .NeedModule(ModuleServices);
    FKind->Enum()
        .Add(ockResource, kOcResourceImage, QStringLiteral("Ресурс"))
        .NeedModule(ModuleResources);
    FKind->Enum()
        .Add(ockPromoCode, kOcPromoCodeImage, QStringLiteral("Промокоды"))
        .NeedModule(ModulePromoCodes);
    FExecutionBindedToOrder = AddBooleanField(QStringLiteral("ExecutionBindedToOrder"),
                                              QStringLiteral("Привязано к заказу"),
                                              {foHidden, foFilter});
    // Follows from the order reference alone: the resource uses that DoBuild writes without an
    // order get false here.
    FExecutionBindedToOrder->InitCalcByEvent({FOrder.ID}, [this] {
        FExecutionBindedToOrder->SetValue(!FOrder.ID->IsNull());
    });
    FOrderMarks = AddLookupArrOrRefs(this, QStringLiteral("OrderMarks"), LoadLocalizedString(sOcMarks),
                                    {foMinor, foFilter}, orders ? orders->MarksTable() : nullptr);
    FName = AddStringField(QStringLiteral("Name"), LoadLocalizedString(sOcName), {foWidthLonger});
    FService = AddLookupOrRef(this, QStringLiteral("Service"), QStringLiteral("Услуга или товар"),
                              {foHidden, foFilter}, ServicesTable);
    FServiceMarks = AddLookupArrOrRefs(this, QStringLiteral("ServiceMarks"),
                                      QStringLiteral("Метки услуг и товаров"), {foMinor, foFilter},
                                      services ? services->MarksTable() : nullptr);
    FResource = AddLookupOrRef(this, QStringLiteral("Resource"), QStringLiteral("Ресурс"),
                               {foHidden, foFilter}, ResourcesTable);
    FResource.Cell->NeedModule(ModuleResources);
    FResourceExecutionID = AddRefField(QStringLiteral("ResourceExecutionID"), QString(),
                                       ResourceExecutionTable, {foHidden});
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sOcCount), {foFooterSummary});
    FDiscount = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Стоимость"), {foFooterSummary});
    // AppendItem writes no cost; it follows from these three cells. For order lines the count
    // already includes the times factor, multiplied in by OcCountTimes.
    FSumm->InitCalcByEvent({FPrice, FCount, FDiscount}, [this] {
        FSumm->SetAsVariant(CalcDiscountedAmount(FPrice, FCount, nullptr, FDiscount));
    });
    FSummReceived =
        AddCurrencyField(QStringLiteral("SummReceived"), QStringLiteral("Оплачено"), {foFooterSummary});
    FSummToPay = AddCurrencyField(QStringLiteral("SummToPay"), QStringLiteral("К оплате"),
                                  {foFooterSummary});
    // An empty side counts as zero and a zero rest leaves the cell empty: cost 300 with 100 paid
    // gives 200, with 300 paid nothing, with 350 paid -50.
    FSummToPay->InitCalcByEvent({FSumm, FSummReceived}, [this] {
        const TMoney rest = (FSumm->IsNull() ? TMoney() : FSumm->Value()) -
                            (FSummReceived->IsNull() ? TMoney() : FSummReceived->Value());
        if (rest != TMoney())
            FSummToPay->SetValue(rest);
    });
    // Makes one hidden reference per kind of agent, all under one grouping caption. The captions
    // are Cyrillic literals and go through UTF-8, while the field names are plain Latin.
    const auto agent = [&](const char *AName, const char *ACaption, TTlmTable *ATable,
                           std::initializer_list<int> AModules) {
        TTlmRefField *field = AddRefField(QString::fromLatin1(AName), QString::fromUtf8(ACaption),
                                          ATable, {foHidden, foFilter});
        field->SetGroupingCaption(QStringLiteral("Агент"));
        for (int module : AModules)
            field->NeedModule(module);
        return field;
    };
    FPromoEmployeeID = agent("PromoEmployeeID", "Агент сотрудник", PersonsTable, {ModulePromouters});
    FPromoPartnerID =
        agent("PromoPartnerID", "Агент партнер", PartnersTable, {ModulePartners, ModulePromouters});
    FPromoClientID =
        agent("PromoClientID", "Агент клиент", ClientsTable, {ModuleClients, ModulePromouters});
    FPromoAdvertisingCampaignID =
        agent("PromoAdvertisingCampaignID", "Агент рекламная кампания", AdvertisingCampaignsTable,
              {ModuleAdvertisingCampaigns, ModulePromouters});
    FPromoName = AddStringField(QStringLiteral("PromoName"), QStringLiteral("Агент"), {foReadOnly});
    FPromoName->NeedModule(ModulePromouters);
    // The first reference that is set wins, in the order of the list: a row with both a partner
    // and a client shows the partner. If that reference's table is not open the name stays empty,
    // and the later references are not tried.
    FPromoName->InitCalcByEvent(
        {FPromoEmployeeID, FPromoPartnerID, FPromoClientID, FPromoAdvertisingCampaignID}, [this] {
            for (TTlmRefField *ref : {FPromoEmployeeID, FPromoPartnerID, FPromoClientID,
                                      FPromoAdvertisingCampaignID}) {
                if (ref->IsNull())
                    continue;
                if (auto *table = dynamic_cast<TTlmTable *>(ref->RefTo());
                    table && table->Active())
                    FPromoName->SetValue(table->DisplayNameByID(ref->Value()));
                return;
            }
        });
    SetSortFieldsByDefault(PresentFields({FDateFrom, LookupName(FOrder), FKind}));
}

// Takes the icon from the entry of the current kind in the enumeration filled by CreateFields; a
// value with no entry gives -1.
int TOrderCalcsReportTable::CurrentImageIndex()
{
    for (int i = 0; i < FKind->Enum().Count(); ++i)
        if (FKind->Enum().Items(i).ID() == FKind->Value())
            return FKind->Enum().Items(i).ImageIndex();
    return -1;
}

void TOrderCalcsReportTable::AppendItem(const TOrderData &AGroup, const TOrderDataItem &AItem)
{
    // A new row's texts and references are empty already: only the values
    // that are there are set (most lines have no service, resource or
    // agent), and the names repeat, so their text entries are kept.
    const auto setID = [](TTlmRefField *AField, const TID &AID) {
        if (!AID.isEmpty())
            AField->SetValue(AID);
    };
    const auto setIDs = [](TTlmRefsField *AField, const TIDs &AIDs) {
        if (!AIDs.isEmpty())
            AField->SetValue(AIDs);
    };
    Append();
    // A resource line shows its own dates of use, the other kinds the joint period of the group.
    if (AItem.Kind == ockResource) {
        FDateFrom->SetValue(AItem.ExecutionDateFrom);
        FDateTo->SetValue(AItem.ExecutionDateTo);
    } else {
        FDateFrom->SetValue(AGroup.DateFrom);
        FDateTo->SetValue(AGroup.DateTo);
    }
    setID(FOrder.ID, AGroup.IDs.value(0));
    if (FOrder.Lookup && !AGroup.OrderName.isEmpty()) {
        // The name the column would look up, marked as found.
        TTlmStringField *name = FOrder.Lookup->Name();
        // Without this mark the column could calculate the name again over the text set here.
        if (TTlmCustomFieldCellCalc *calc = name->Calc())
            calc->SetCalculated(CurrentRecordIndex(), true);
        name->SetRepeatedText(AGroup.OrderName, FOrderNameEntry);
    }
    FState->SetValue(AGroup.State);
    FKind->SetValue(AItem.Kind);
    setIDs(FOrderMarks.IDs, AGroup.OrderMarks);
    if (!AItem.Name.isEmpty()) {
        // The kind serves as an index into the kept text entries, one per kind, so a kind outside
        // the range takes the ordinary way.
        if (AItem.Kind >= 0 && AItem.Kind <= ockPromoCode)
            FName->SetRepeatedText(AItem.Name, FNameEntries[AItem.Kind]);
        else
            FName->SetValue(AItem.Name);
    }
    setID(FService.ID, AItem.Service);
    setIDs(FServiceMarks.IDs, AItem.ServiceMarks);
    setID(FResource.ID, AItem.Resource);
    setID(FResourceExecutionID, AItem.ResourceExecution);
    // A value that is absent leaves its cell empty, which is not the same as 0 for the calculated
    // cost.
    if (AItem.Price)
        FPrice->SetValue(*AItem.Price);
    if (AItem.Count)
        FCount->SetValue(*AItem.Count);
    if (AItem.Discount)
        FDiscount->SetValue(*AItem.Discount);
    if (AItem.SummReceived)
        FSummReceived->SetValue(*AItem.SummReceived);
    setID(FPromoEmployeeID, AGroup.PromouterEmployee);
    setID(FPromoPartnerID, AGroup.PromouterPartner);
    setID(FPromoClientID, AGroup.PromouterClient);
    setID(FPromoAdvertisingCampaignID, AGroup.PromouterAdvertisingCampaign);
    Post();
}

namespace
{

// A group as gathered: the order row it was made at (its state, marks,
// money and agents are read there when its rows are written), its joint
// period and, for an order split into parts, its orders (the own one first).
struct TOcGroup {
    qint32 Row = -1;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    // Empty for an order that was never split; DoBuild then uses the identifier of the order at
    // Row.
    TIDs Parts;
};

// Where a line of a group lies; its values are read when the group's rows
// are written, so that a large year holds a few bytes per line meanwhile.
enum TOcLineSource : qint32 { olsLiving, olsService, olsPromoCode, olsExecution };

// Group is an index into the list of groups, and Row an index in the table that Source names.
struct TOcLine {
    qint32 Group = -1;
    qint32 Row = -1;
    TOcLineSource Source = olsLiving;
};

} // namespace

// Works in stages: groups of orders, places of their lines, lines sorted by group, rows written,
// then resource uses without an order. A stop during the first stages leaves no rows; a stop while
// writing keeps the rows written so far. Tables of lines that are missing or closed are passed
// over, but without the orders table nothing is built.
void TOrderCalcsReportTable::DoBuild()
{
    TOrdersTable *orders = Orders();
    if (!orders || !orders->Active())
        return;
    auto *living = dynamic_cast<TOrderLivingTable *>(OcActive(OrderLivingTable));
    auto *services = dynamic_cast<TServicesTable *>(OcActive(ServicesTable));
    auto *serviceLines = dynamic_cast<TCustomServiceJobsTable *>(OcActive(OrderServicesTable));
    auto *promoLines = dynamic_cast<TCustomJobsTable *>(OcActive(OrderPromoCodesTable));
    auto *executions = dynamic_cast<TResourceExecutionsTable *>(OcActive(ResourceExecutionTable));
    // The lines are read again when their rows are written: every table
    // stays read until then.
    TTableReadLock ordersLock(orders);
    std::optional<TTableReadLock> livingLock, servicesLock, serviceLinesLock, promoLinesLock,
        executionsLock;
    if (living)
        livingLock.emplace(living);
    if (services)
        servicesLock.emplace(services);
    if (serviceLines)
        serviceLinesLock.emplace(serviceLines);
    if (promoLines)
        promoLinesLock.emplace(promoLines);
    if (executions)
        executionsLock.emplace(executions);

    std::vector<TOcGroup> groups;
    // The group of every order of a group by its row: the first one that
    // holds it (-1: none).
    const qint32 orderCount = orders->RecordCount();
    std::vector<qint32> groupOfRow(size_t(std::max(orderCount, 0)), -1);
    // Turns an order's identifier into its row and the row into its group. An empty or unknown
    // identifier gives -1, and so does an order outside the groups, whose lines are then dropped.
    const auto groupOf = [&](const TID &AOrder) -> qint32 {
        qint32 row = -1;
        if (AOrder.isEmpty() || !orders->RowOfID(AOrder, row) || row < 0 || row >= orderCount)
            return -1;
        return groupOfRow[size_t(row)];
    };

    // 1. The groups of the orders created in the period.
    for (qint32 row = 0; row < orderCount; ++row) {
        if ((row & 255) == 0 && !ReportProgress(row, orderCount))
            return;
        orders->SetCurrentRecordIndex(row);
        if (!FOnPeriod.Contains(orders->CreateDateTime()->Date()->Value()) ||
            !CurrentCheckReadAccess(orders, false))
            continue;
        const bool part = !orders->BindFromOrderID()->IsNull() || !orders->BindToOrderID()->IsNull();
        // An earlier part has already taken this one into its group. With A, B and C bound
        // together and created in the period, the first one met makes the group and the other two
        // are skipped. If B alone was created in the period, its group still takes in the lines of
        // A and C.
        if (part && groupOfRow[size_t(row)] >= 0)
            continue;
        const qint32 index = qint32(groups.size());
        TOcGroup &group = groups.emplace_back();
        group.Row = row;
        TDateTimePeriod joint;
        if (part) {
            group.Parts = orders->GetCurrentAndBindedOrdersEx(&joint, nullptr);
            // Back to the order's own row, whatever row the call above left current.
            orders->SetCurrentRecordIndex(row);
            for (const TID &member : group.Parts) {
                qint32 memberRow = -1;
                // A row that already belongs to a group keeps it, so no line can land in two
                // groups.
                if (orders->RowOfID(member, memberRow) && memberRow >= 0 &&
                    memberRow < orderCount && groupOfRow[size_t(memberRow)] < 0)
                    groupOfRow[size_t(memberRow)] = index;
            }
        } else {
            // An order never split is a group alone, over its own period.
            joint = orders->CurrentPeriod();
            if (groupOfRow[size_t(row)] < 0)
                groupOfRow[size_t(row)] = index;
        }
        group.DateFrom = DateOf(joint.Start);
        group.DateTo = DateOf(joint.Finish);
    }
    if (!TProgress::Ping())
        return;

    // 3-6. Where the lines of the groups lie: accommodation, services and
    // goods, promo codes, resource-use orders of an order, in that order.
    std::vector<TOcLine> lines;
    // Notes the lines of one table whose order has a group. A missing table counts as success, so
    // that the chain of calls goes on; its order field is nullptr then and is not touched. False
    // means that the user interface asked to stop.
    const auto gather = [&](TTlmTable *ATable, TTlmRefField *AOrder, TOcLineSource ASource) {
        if (!ATable)
            return true;
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            const qint32 group = groupOf(AOrder->Value());
            if (group >= 0)
                lines.push_back({group, row, ASource});
        }
        return TProgress::Ping();
    };
    // The order of these calls sets the order of rows within a group, because the sorting below
    // keeps lines of one group as they were met. The first false ends the chain.
    if (!gather(living, living ? living->OrderID() : nullptr, olsLiving) ||
        !gather(serviceLines, serviceLines ? serviceLines->Order() : nullptr, olsService) ||
        !gather(promoLines, promoLines ? promoLines->Order() : nullptr, olsPromoCode) ||
        !gather(executions, executions ? executions->OrderID() : nullptr, olsExecution))
        return;
    // Each group's lines side by side, in the order they were met.
    std::vector<qint32> firstLine(groups.size() + 1, 0);
    // A counting sort. With lines of groups 1, 0, 1 the counts, shifted by one place, are 0, 1, 2,
    // and the running sums 0, 1, 3. Group 0 thus owns place 0 and group 1 places 1 and 2, and
    // lineOrder becomes 1, 0, 2. The extra last element gives the last group its end.
    for (const TOcLine &line : lines)
        ++firstLine[size_t(line.Group) + 1];
    for (size_t g = 1; g < firstLine.size(); ++g)
        firstLine[g] += firstLine[g - 1];
    std::vector<qint32> lineOrder(lines.size());
    {
        // A working copy, since the places move on as lines are put down, while firstLine itself
        // is needed again when the groups are written.
        std::vector<qint32> next(firstLine.begin(), firstLine.end() - 1);
        for (size_t i = 0; i < lines.size(); ++i)
            lineOrder[size_t(next[size_t(lines[i].Group)]++)] = qint32(i);
    }

    // A line's values as its group takes them; a service line is named and
    // marked as its service (each service looked up once).
    struct TServiceFace {
        QString Name;
        TIDs Marks;
    };
    QHash<TID, TServiceFace> faces;
    // Makes the line's row current in its table and adds its values to the group. The table
    // pointer is not tested, as gather noted lines of present tables only.
    const auto addLine = [&](TOrderData &AGroup, const TOcLine &ALine) {
        switch (ALine.Source) {
        case olsLiving: {
            living->SetCurrentRecordIndex(ALine.Row);
            const QString custom = living->CustomName()->Value();
            const TNullableMoney summ = living->CurrentSumm();
            // A line without a custom name is the order's ordinary accommodation; a named one
            // becomes a special line under that name.
            AGroup.AddItem(custom.isEmpty() ? ockOrder : ockSpecial,
                           custom.isEmpty() ? QStringLiteral("* Заказ") : custom,
                           summ.HasValue ? std::optional<TMoney>(summ.Value) : std::nullopt,
                           ReportOptionalPercent(living->Discount()),
                           OcCountTimes(living->Count(), living->Times()),
                           ReportOptionalMoney(living->Price()));
            break;
        }
        case olsService: {
            serviceLines->SetCurrentRecordIndex(ALine.Row);
            const TID service = serviceLines->Service()->Value();
            // A service that is not found is kept as well, with an empty name and no marks, so
            // that it is not looked up again.
            auto face = faces.constFind(service);
            if (face == faces.cend()) {
                TServiceFace made;
                if (services && services->Locate(service)) {
                    made.Name = services->CurrentDisplayName();
                    made.Marks = services->Marks() ? services->Marks()->Value() : TIDs();
                }
                face = faces.insert(service, made);
            }
            AGroup.AddItem(ockService, face->Name, ReportOptionalMoney(serviceLines->Summ()),
                           ReportOptionalPercent(serviceLines->DiscountPercent()),
                           OcCountTimes(serviceLines->Count(), serviceLines->Times()),
                           ReportOptionalMoney(serviceLines->Price()), 0, 0, {}, {}, {},
                           face->Marks, service);
            break;
        }
        case olsPromoCode:
            promoLines->SetCurrentRecordIndex(ALine.Row);
            AGroup.AddItem(ockPromoCode, promoLines->FullName()->Value(),
                           ReportOptionalMoney(promoLines->Summ()),
                           ReportOptionalPercent(promoLines->DiscountPercent()),
                           OcCountTimes(promoLines->Count(), promoLines->Times()),
                           ReportOptionalMoney(promoLines->Price()));
            break;
        case olsExecution: {
            executions->SetCurrentRecordIndex(ALine.Row);
            // The sum also serves as the price, with a count of 1 and no discount, so that the
            // calculated cost of the row comes out as this sum.
            const std::optional<TMoney> summ = ReportOptionalMoney(executions->Summ());
            AGroup.AddItem(ockResource, executions->FullName()->Value(), summ, std::nullopt, 1.0,
                           summ, executions->DateFrom()->Value(), executions->DateTo()->Value(),
                           {}, executions->Cur(), executions->Resource()->Value());
            break;
        }
        }
    };

    // 7, 8. Group by group: its values and lines, the payments spread over
    // the lines, and the rows.
    const int groupCount = int(groups.size());
    // One object is reused for all groups, so each of its values has to be set anew in the loop
    // and the items cleared. A value left out would carry over from the group before.
    TOrderData group;
    for (int i = 0; i < groupCount; ++i) {
        const TOcGroup &gathered = groups[size_t(i)];
        orders->SetCurrentRecordIndex(gathered.Row);
        const TID id = orders->Cur();
        group.IDs = gathered.Parts.isEmpty() ? TIDs{id} : gathered.Parts;
        group.DateFrom = gathered.DateFrom;
        group.DateTo = gathered.DateTo;
        group.State = orders->State()->Value();
        group.OrderMarks = orders->Marks() ? orders->Marks()->Value() : TIDs();
        group.Price = ReportOptionalMoney(orders->Price());
        group.PriceReceived = ReportOptionalMoney(orders->PriceReceived());
        group.PromouterEmployee = orders->PromoEmployeeID()->Value();
        group.PromouterPartner = orders->PromoPartnerID()->Value();
        group.PromouterClient = orders->PromoClientID()->Value();
        group.PromouterAdvertisingCampaign = orders->PromoAdvertisingCampaignID()->Value();
        // The order's name while it is at hand: the order column would
        // otherwise look each row's order up again.
        group.OrderName = group.IDs.value(0) == id ? orders->FullName()->Value() : QString();
        group.Items.clear();
        for (qint32 l = firstLine[size_t(i)]; l < firstLine[size_t(i) + 1]; ++l)
            addLine(group, lines[size_t(lineOrder[size_t(l)])]);
        // Belongs between these two steps: it needs all lines of the group, and AppendItem copies
        // the received sums it leaves in them.
        group.CalcReceivedPrices();
        for (const TOrderDataItem &item : group.Items)
            AppendItem(group, item);
        // Tested after the rows of a group are written, so a stop does not cut a group in half.
        if ((i & 63) == 0 && !ReportProgress(i, groupCount))
            return;
    }

    // 9. Resource-use orders without an order, created in the period.
    if (executions) {
        for (qint32 row = 0; row < executions->RecordCount(); ++row) {
            executions->SetCurrentRecordIndex(row);
            if (!TProgress::Ping())
                return;
            // Resource uses with an order were handled above and follow the creation date of that
            // order. Those without one go by their own: a use created in May for an April order is
            // in the April report, one without an order in the May report.
            if (!executions->OrderID()->IsNull() ||
                !FOnPeriod.Contains(executions->CreateDateTime()->Date()->Value()) ||
                !CurrentCheckReadAccess(executions, false))
                continue;
            Append();
            FDateFrom->SetValue(executions->DateFrom()->Value());
            FDateTo->SetValue(executions->DateTo()->Value());
            // There is no order to take a state from, and the field is required, so a fixed one is
            // set.
            FState->SetValue(osLiving);
            FKind->SetValue(ockResource);
            FName->SetValue(executions->FullName()->Value());
            FResource.ID->SetValue(executions->Resource()->Value());
            FResourceExecutionID->SetValue(executions->Cur());
            // Sum as price and a count of 1, as for the resource lines of an order. The money
            // received is the record's own and is copied, as there is no group to spread a payment
            // over.
            FPrice->Copy(executions->Summ());
            FCount->SetValue(1);
            FSummReceived->Copy(executions->SummReceived());
            Post();
        }
    }
}

// ---------------------------------------------------------------- cancelled orders

void TCancelledOrdersSectorCalculator::Build()
{
    TSectorCalculator::Build();
    int done = 0, cancelled = 0;
    TOrdersTable *orders = Orders();
    const IReportPage *page = ReportPageAs<IReportPage>(ReportSubForm());
    const TDatePeriod period = page ? page->BuiltOnPeriod() : TDatePeriod();
    if (orders && orders->Active()) {
        TTableReadLock lock(orders);
        const qint32 count = orders->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            // Leaves the loop but not the method: the sectors are still added, with the counts
            // reached so far.
            if ((row & 255) == 0 && !ReportProgress(row, count))
                break;
            orders->SetCurrentRecordIndex(row);
            // A part bound from another order is passed over, so an order split into A, B and C
            // counts once, through A, and by the creation date and state of A.
            if (!period.Contains(orders->CreateDateTime()->Date()->Value()) ||
                !orders->BindFromOrderID()->IsNull() || !CurrentCheckReadAccess(orders, false))
                continue;
            // Any state other than cancelled goes to the first sector, orders still under way
            // included.
            if (orders->State()->Value() == osCancelled)
                ++cancelled;
            else
                ++done;
        }
    }
    AddSector(QStringLiteral("Исполнены"), SectorDefaultColor, done);
    AddSector(QStringLiteral("Аннулированны"), SectorDefaultColor, cancelled);
}
