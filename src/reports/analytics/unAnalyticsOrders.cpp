/*
 * Turns the order tables into a flat report with one row per order line. The fill first collects
 * orders into groups and notes in a hash which group an order belongs to. It then walks the
 * accommodation, service and resource tables and adds their records to the groups found through
 * that hash. Received money is spread once the lines are known, because a line's share depends on
 * the others, and the rows are written after that. The amount and the remainder are left to
 * calculated fields set up in CreateFields. Resource records without an order go straight from
 * their table to rows at the end.
 */
#include "reports/analytics/unAnalyticsOrders.h"

#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <algorithm>
#include <cmath>

namespace
{

const TLocalizedString sAnName{u"Name", u"Наименование"};
const TLocalizedString sAnCount{u"Count", u"Количество"};

// These image numbers serve both the entries of the Kind field and CurrentImageIndex, so a row and
// its kind show the same picture. This one is also the image of the table itself.
constexpr int kAnOrdersImage = 42;
constexpr int kAnServiceImage = 45;
constexpr int kAnResourceImage = 55;

// The product of two optional numbers, an empty one counting as 1.
double AnProductOrOne(std::optional<double> A, std::optional<double> B)
{
    // Two empty numbers give 1, so a line without quantities still counts as one unit. A count of
    // 2 with times 3 gives 6, and a count of 2 with empty times gives 2. An optional holding 0 is
    // not empty and gives 0.
    return A.value_or(1) * B.value_or(1);
}

void AnSetRef(TTlmRefField *AField, const TID &AID)
{
    if (!AID.isEmpty())
        AField->SetValue(AID);
}

// Gives the table as the type T, or null when it is missing, has another type or is not active.
// The cast accepts a null pointer, so callers test one result instead of three conditions.
template <class T> T *AnActive(TTlmTable *ATable)
{
    auto *table = dynamic_cast<T *>(ATable);
    return table && table->Active() ? table : nullptr;
}

// The shown name of a record of a table that may be missing.
QString AnDisplayName(TTlmTable *ATable, const TID &AID)
{
    // A missing table, an inactive one and an empty ID all give an empty string, so callers can
    // ask without checking first.
    if (!ATable || !ATable->Active() || AID.isEmpty())
        return QString();
    return ATable->DisplayNameByIDs(TIDs{AID}, QStringLiteral(", "));
}

} // namespace

namespace Analytics
{

// ---------------------------------------------------------------- groups

TOrderDataItem &TOrderData::AddItem(int AKind, const QString &AName, const TID &AService,
                                    const TID &AResource, const TID &AResourceExecution,
                                    TDateTime AExecutionDateFrom, TDateTime AExecutionDateTo,
                                    std::optional<TMoney> APrice, std::optional<double> ACount,
                                    std::optional<int> ADiscount, std::optional<TMoney> ASumm)
{
    // Growing the vector may move the lines added before, so the returned reference holds only
    // until the next AddItem. SummReceived is not among the parameters: it stays empty until
    // CalcReceivedPrices.
    TOrderDataItem &item = Items.emplace_back();
    item.Kind = AKind;
    item.Name = AName;
    item.Service = AService;
    item.Resource = AResource;
    item.ResourceExecution = AResourceExecution;
    item.ExecutionDateFrom = AExecutionDateFrom;
    item.ExecutionDateTo = AExecutionDateTo;
    item.Price = APrice;
    item.Count = ACount;
    item.Discount = ADiscount;
    item.Summ = ASumm;
    return item;
}

void TOrderData::CalcReceivedPrices()
{
    // The helper reaches a line through the accessor. The elements of Items are the lines
    // themselves, so they are handed back as they are. The return type auto & matters: with a copy
    // the amounts written to it would be lost.
    SpreadReceivedOverLines(PriceReceived, Items,
                            [](auto &AItem) -> auto & { return AItem; });
}

// ---------------------------------------------------------------- the table

void TOrdersReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Заказы"));
    SetImageIndex(kAnOrdersImage);
}

// Creates the columns first and ties the calculated ones to their sources last, because the source
// lists copy the field pointers and need the fields to exist by then.
void TOrdersReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    TOrdersTable *orders = Orders();
    FDateFrom = AddDateField(QStringLiteral("DateFrom"), QStringLiteral("Дата начала"),
                             {foRequired, foFilter, foDateFuture}, true);
    FDateTo = AddDateField(QStringLiteral("DateTo"), QStringLiteral("Дата окончания"),
                           {foRequired, foFilter, foDateFuture}, true);
    FOrder = AddLookupOrRef(this, QStringLiteral("Order"), QStringLiteral("Заказ"), {}, OrdersTable);
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    // The statuses are copied from the orders table, so the codes the fill puts into State are
    // shown under the same names. Without an orders table nothing is copied.
    if (orders)
        FState->Enum().Assign(orders->State()->Enum());
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"),
                         {foHideByDefault, foRequired, foFilter});
    // The values are those of TOrderDataItemKind, which the fill writes unchanged. The special
    // kind has no image, hence -1 here and in CurrentImageIndex.
    FKind->Enum().Add(odkOrder, kAnOrdersImage, QStringLiteral("Заказ"));
    FKind->Enum().Add(odkSpecial, -1, QStringLiteral("Особое"));
    FKind->Enum()
        .Add(odkService, kAnServiceImage, QStringLiteral("Услуга или товар"))
        .NeedModule(ModuleServices);
    FKind->Enum()
        .Add(odkResource, kAnResourceImage, QStringLiteral("Ресурс"))
        .NeedModule(ModuleResources);
    FExecutionBindedToOrder = AddBooleanField(QStringLiteral("ExecutionBindedToOrder"),
                                              QStringLiteral("Привязано к заказу"),
                                              {foHidden, foFilter});
    FName = AddStringField(QStringLiteral("Name"), LoadLocalizedString(sAnName), {foWidthLonger});
    FService = AddLookupOrRef(this, QStringLiteral("Service"), QStringLiteral("Услуга или товар"),
                              {foHidden, foFilter}, ServicesTable);
    FResource = AddLookupOrRef(this, QStringLiteral("Resource"), QStringLiteral("Ресурс"),
                               {foHidden, foFilter}, ResourcesTable);
    FResource.Cell->NeedModule(ModuleResources);
    FResourceExecutionID = AddRefField(QStringLiteral("ResourceExecutionID"), QString(),
                                       ResourceExecutionTable, {foHidden});
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sAnCount),
                           {foFooterSummary});
    FDiscount = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Стоимость"), {foFooterSummary});
    FSummReceived = AddCurrencyField(QStringLiteral("SummReceived"), QStringLiteral("Оплачено"),
                                     {foFooterSummary});
    FSummToPay = AddCurrencyField(QStringLiteral("SummToPay"), QStringLiteral("К оплате"),
                                  {foFooterSummary});
    FPromoEmployeeID = AddRefField(QStringLiteral("PromoEmployeeID"),
                                   QStringLiteral("Агент сотрудник"), PersonsTable,
                                   {foHidden, foFilter});
    FPromoEmployeeID->NeedModule(ModulePromouters);
    FPromoPartnerID = AddRefField(QStringLiteral("PromoPartnerID"), QStringLiteral("Агент партнер"),
                                  PartnersTable, {foHidden, foFilter});
    FPromoPartnerID->NeedModule(ModulePartners);
    FPromoPartnerID->NeedModule(ModulePromouters);
    FPromoClientID = AddRefField(QStringLiteral("PromoClientID"), QStringLiteral("Агент клиент"),
                                 ClientsTable, {foHidden, foFilter});
    FPromoClientID->NeedModule(ModuleClients);
    FPromoClientID->NeedModule(ModulePromouters);
    FPromoName = AddStringField(QStringLiteral("PromoName"), QStringLiteral("Агент"), {foReadOnly});
    FPromoName->NeedModule(ModulePromouters);

    // FillOrdersReport does not write this field. It follows from the Order reference: true for a
    // filled one, false for an empty one.
    FExecutionBindedToOrder->InitCalcByEvent({FOrder.ID}, [this] {
        FExecutionBindedToOrder->SetValue(!FOrder.ID->IsNull());
    });
    // The amount shown is worked out from the row's own price, count and discount. The amount read
    // from the source tables is not written to the row; it goes into the spreading of the received
    // money.
    FSumm->InitCalcByEvent({FPrice, FCount, FDiscount}, [this] {
        FSumm->SetAsVariant(CalcDiscountedAmount(FPrice, FCount, nullptr, FDiscount));
    });
    FSummToPay->InitCalcByEvent({FSumm, FSummReceived}, [this] {
        const TMoney sum = FSumm->IsNull() ? TMoney() : FSumm->Value();
        const TMoney received = FSummReceived->IsNull() ? TMoney() : FSummReceived->Value();
        // A zero remainder is not written, so a fully paid line shows no amount to pay. An amount
        // of 1000 with 300 received gives 700, and 1000 with 1000 writes nothing. Empty sides
        // count as zero, so 200 received without an amount gives -200.
        if (sum - received != TMoney())
            FSummToPay->SetValue(sum - received);
    });
}

int TOrdersReportTable::CurrentImageIndex()
{
    // A row without a kind is treated as an order. The order kind has no case of its own: it falls
    // to the default and takes the table's image, which Create sets to the same number as the enum
    // entry.
    switch (FKind->IsNull() ? odkOrder : FKind->Value()) {
    case odkSpecial:
        return -1;
    case odkService:
        return kAnServiceImage;
    case odkResource:
        return kAnResourceImage;
    default:
        return ImageIndex();
    }
}

// ---------------------------------------------------------------- the fill

bool FillOrdersReport(TOrdersReportTable *ATable)
{
    // Taken before Clear and held until the function returns, so it spans the clearing, the
    // appended rows and the early exits on cancelling.
    TTableUpdateLock update(ATable, false);
    ATable->Clear();
    TOrdersTable *orders = Orders();
    // Without an active orders table the report stays empty, resources used without an order
    // included. This counts as success, since false is kept for cancelling.
    if (!orders || !orders->Active())
        return true;

    std::vector<TOrderData> groups;
    // Holds positions in groups. An order and the orders bound to it lead to the same position, so
    // their lines meet in one group.
    QHash<TID, qsizetype> groupOf;
    {
        TTableReadLock lock(orders);
        const qint32 count = orders->RecordCount();
        groups.reserve(size_t(count));
        groupOf.reserve(count);
        for (qint32 row = 0; row < count; ++row) {
            orders->SetCurrentRecordIndex(row);
            const TID id = orders->Cur();
            // Skips an order that the group of an earlier one has already taken in; otherwise a
            // split stay would be listed again for its other parts. If reading A also registers
            // its bound order B, B is passed over when its row comes.
            if (groupOf.contains(id))
                continue;
            TOrderData &group = groups.emplace_back();
            // An order with no binding in either direction forms a group alone, which spares the
            // search for related orders.
            if (orders->BindFromOrderID()->IsNull() && orders->BindToOrderID()->IsNull()) {
                group.IDs = TIDs{id};
                group.DateFrom = orders->DateFrom()->Value();
                group.DateTo = orders->DateTo()->Value();
            } else {
                TDateTimePeriod period;
                int days = 0;
                group.IDs = orders->GetCurrentAndBindedOrdersEx(&period, &days);
                // Collecting the bound orders may move the current record. The row is selected
                // again because the status, money and agents below are read from the current
                // record.
                orders->SetCurrentRecordIndex(row);
                group.DateFrom = period.Start;
                group.DateTo = period.Finish;
            }
            // Flooring drops the time of day, which is the fraction of the day number: 45000.58
            // becomes 45000.
            group.DateFrom = std::floor(group.DateFrom);
            group.DateTo = std::floor(group.DateTo);
            group.State = orders->State()->Value();
            group.PriceReceived = ReportOptionalMoney(orders->PriceReceived());
            group.PromouterEmployee = orders->PromoEmployeeID()->Value();
            group.PromouterPartner = orders->PromoPartnerID()->Value();
            group.PromouterClient = orders->PromoClientID()->Value();
            const qsizetype index = qsizetype(groups.size() - 1);
            for (const TID &member : group.IDs)
                groupOf.insert(member, index);
            // The order itself is registered too, in case the collected list does not contain it;
            // its lines would find no group otherwise.
            groupOf.insert(id, index);
        }
    }
    // Asked between the reading stages, when no row has been appended yet, and again while the
    // rows are written.
    const auto cancelled = [] {
        TProgress::Ping();
        return TProgress::Cancelled();
    };
    // The pointer stays good because no group is added after the first pass. Null means that the
    // line refers to an order which was not read, and the callers skip such a line.
    const auto groupFor = [&](const TID &AOrder) -> TOrderData * {
        const auto found = groupOf.constFind(AOrder);
        return found == groupOf.cend() ? nullptr : &groups[size_t(*found)];
    };

    if (cancelled())
        return false;
    if (auto *living = AnActive<TOrderLivingTable>(OrderLivingTable)) {
        TTableReadLock lock(living);
        for (qint32 row = 0; row < living->RecordCount(); ++row) {
            living->SetCurrentRecordIndex(row);
            TOrderData *group = groupFor(living->OrderID()->Value());
            if (!group)
                continue;
            const QString name = living->CustomName()->Value();
            const TNullableMoney summ = living->CurrentSumm();
            // A line with its own name is shown under it as special, and an unnamed one gets the
            // common caption. The zero dates are placeholders: rows of this kind take the dates of
            // the group.
            group->AddItem(name.isEmpty() ? odkOrder : odkSpecial,
                           name.isEmpty() ? QStringLiteral("* Заказ") : name, {}, {}, {}, 0, 0,
                           ReportOptionalMoney(living->Price()),
                           AnProductOrOne(ReportOptionalFloat(living->Count()), ReportOptionalFloat(living->Times())),
                           ReportOptionalPercent(living->Discount()),
                           summ.HasValue ? std::optional<TMoney>(summ.Value) : std::nullopt);
        }
    }

    if (cancelled())
        return false;
    if (auto *lines = AnActive<TCustomServiceJobsTable>(OrderServicesTable)) {
        TTableReadLock servicesLock(ServicesTable);
        TTableReadLock lock(lines);
        // Keeps the display name of a service after its first lookup, as many lines may share one
        // service. An empty name is kept as well and not looked up again.
        QHash<TID, QString> names;
        for (qint32 row = 0; row < lines->RecordCount(); ++row) {
            lines->SetCurrentRecordIndex(row);
            TOrderData *group = groupFor(lines->Order()->Value());
            if (!group)
                continue;
            const TID service = lines->Service()->Value();
            auto name = names.constFind(service);
            if (name == names.cend())
                name = names.insert(service, AnDisplayName(ServicesTable, service));
            group->AddItem(odkService, *name, service, {}, {}, 0, 0, ReportOptionalMoney(lines->Price()),
                           AnProductOrOne(ReportOptionalFloat(lines->Count()), ReportOptionalFloat(lines->Times())),
                           ReportOptionalPercent(lines->DiscountPercent()), ReportOptionalMoney(lines->Summ()));
        }
    }

    if (cancelled())
        return false;
    // Declared outside the block because the last pass needs it again for the resources used
    // without an order.
    auto *executions = AnActive<TResourceExecutionsTable>(ResourceExecutionTable);
    if (executions) {
        TTableReadLock lock(executions);
        for (qint32 row = 0; row < executions->RecordCount(); ++row) {
            executions->SetCurrentRecordIndex(row);
            TOrderData *group = groupFor(executions->OrderID()->Value());
            if (!group)
                continue;
            // The sum of the record is taken as the price of a single unit without a discount, so
            // price and amount agree. The record's own dates and ID go along, because the row
            // shows them.
            group->AddItem(odkResource, executions->FullName()->Value(), {},
                           executions->Resource()->Value(), executions->Cur(),
                           executions->DateFrom()->Value(), executions->DateTo()->Value(),
                           ReportOptionalMoney(executions->Summ()), 1.0, std::nullopt,
                           ReportOptionalMoney(executions->Summ()));
        }
    }

    if (cancelled())
        return false;
    // Has to follow the reading stages, as the shares depend on the full set of lines in a group,
    // and to precede the writing, which copies SummReceived into the rows.
    for (TOrderData &group : groups)
        group.CalcReceivedPrices();

    const auto promoName = [](const TOrderData &AGroup) {
        // The first filled reference wins: employee, then partner, then client. With none of them
        // the client lookup gets an empty ID and gives an empty name.
        if (!AGroup.PromouterEmployee.isEmpty())
            return AnDisplayName(PersonsTable, AGroup.PromouterEmployee);
        if (!AGroup.PromouterPartner.isEmpty())
            return AnDisplayName(PartnersTable, AGroup.PromouterPartner);
        return AnDisplayName(ClientsTable, AGroup.PromouterClient);
    };
    const int groupCount = int(groups.size());
    for (int i = 0; i < groupCount; ++i) {
        const TOrderData &group = groups[size_t(i)];
        ReportProgress(i, groupCount);
        // Looked up once per group, since its rows share the agent. A group without lines writes
        // no rows and needs no name.
        const QString promo = group.Items.empty() ? QString() : promoName(group);
        for (const TOrderDataItem &item : group.Items) {
            ATable->Append();
            const bool resource = item.Kind == odkResource;
            // A resource row shows when the resource was used, and the other kinds show the joint
            // dates of the group.
            ATable->DateFrom()->SetValue(resource ? item.ExecutionDateFrom : group.DateFrom);
            ATable->DateTo()->SetValue(resource ? item.ExecutionDateTo : group.DateTo);
            // Lines that came from a bound order also point to the first order of the group, so
            // the rows of a split stay share one order.
            ATable->Order().ID->SetValue(group.IDs.value(0));
            ATable->State()->SetValue(group.State);
            ATable->Kind()->SetValue(item.Kind);
            ATable->Name()->SetValue(item.Name);
            // A new row's references are empty: only the filled ones are set.
            AnSetRef(ATable->Service().ID, item.Service);
            AnSetRef(ATable->Resource().ID, item.Resource);
            AnSetRef(ATable->ResourceExecutionID(), item.ResourceExecution);
            // A missing value is left unset instead of being written as 0, which keeps an empty
            // cell distinct from a real zero.
            if (item.Price)
                ATable->Price()->SetValue(*item.Price);
            if (item.Count)
                ATable->Count()->SetValue(*item.Count);
            if (item.Discount)
                ATable->Discount()->SetValue(*item.Discount);
            if (item.SummReceived)
                ATable->SummReceived()->SetValue(*item.SummReceived);
            AnSetRef(ATable->PromoEmployeeID(), group.PromouterEmployee);
            AnSetRef(ATable->PromoPartnerID(), group.PromouterPartner);
            AnSetRef(ATable->PromoClientID(), group.PromouterClient);
            if (!promo.isEmpty())
                ATable->PromoName()->SetValue(promo);
            ATable->Post();
        }
        // Checked after the last line of a group, so cancelling here leaves no group half written.
        if (cancelled())
            return false;
    }
    groups.clear();

    if (executions) {
        TTableReadLock lock(executions);
        for (qint32 row = 0; row < executions->RecordCount(); ++row) {
            executions->SetCurrentRecordIndex(row);
            // Records with an order belong to the groups above, so they are passed over here. The
            // others have no order to take a status from and get osLiving, and no group money to
            // share, so the received sum comes from the record itself.
            if (executions->OrderID()->IsNull()) {
                ATable->Append();
                ATable->DateFrom()->SetValue(executions->DateFrom()->Value());
                ATable->DateTo()->SetValue(executions->DateTo()->Value());
                ATable->State()->SetValue(osLiving);
                ATable->Kind()->SetValue(odkResource);
                ATable->Name()->SetValue(executions->FullName()->Value());
                ATable->Resource().ID->SetValue(executions->Resource()->Value());
                ATable->ResourceExecutionID()->SetValue(executions->Cur());
                if (!executions->Summ()->IsNull())
                    ATable->Price()->SetValue(executions->Summ()->Value());
                ATable->Count()->SetValue(1.0);
                if (!executions->SummReceived()->IsNull())
                    ATable->SummReceived()->SetValue(executions->SummReceived()->Value());
                ATable->Post();
            }
            if (cancelled())
                return false;
        }
    }
    return true;
}

} // namespace Analytics
