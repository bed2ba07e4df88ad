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

#include <algorithm>
#include <deque>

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
    const std::optional<double> count = ReportOptionalFloat(ACount);
    if (!count)
        return std::nullopt;
    return *count * ReportOptionalFloat(ATimes).value_or(1);
}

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
    return &Items.back();
}

void TOrderData::CalcReceivedPrices()
{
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
        FOrder.Lookup = AddLookupFieldByResultField(QStringLiteral("Order"), QStringLiteral("Заказ"),
                                                    {}, orders->FullName());
        FOrder.ID = FOrder.Lookup->ID();
        FOrder.Cell = FOrder.Lookup;
    } else {
        FOrder = AddLookupOrRef(this, QStringLiteral("Order"), QStringLiteral("Заказ"), {}, nullptr);
    }
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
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
    FSumm->InitCalcByEvent({FPrice, FCount, FDiscount}, [this] {
        FSumm->SetAsVariant(CalcDiscountedAmount(FPrice, FCount, nullptr, FDiscount));
    });
    FSummReceived =
        AddCurrencyField(QStringLiteral("SummReceived"), QStringLiteral("Оплачено"), {foFooterSummary});
    FSummToPay = AddCurrencyField(QStringLiteral("SummToPay"), QStringLiteral("К оплате"),
                                  {foFooterSummary});
    FSummToPay->InitCalcByEvent({FSumm, FSummReceived}, [this] {
        const TMoney rest = (FSumm->IsNull() ? TMoney() : FSumm->Value()) -
                            (FSummReceived->IsNull() ? TMoney() : FSummReceived->Value());
        if (rest != TMoney())
            FSummToPay->SetValue(rest);
    });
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
        if (TTlmCustomFieldCellCalc *calc = name->Calc())
            calc->SetCalculated(CurrentRecordIndex(), true);
        name->SetRepeatedText(AGroup.OrderName, FOrderNameEntry);
    }
    FState->SetValue(AGroup.State);
    FKind->SetValue(AItem.Kind);
    setIDs(FOrderMarks.IDs, AGroup.OrderMarks);
    if (!AItem.Name.isEmpty()) {
        if (AItem.Kind >= 0 && AItem.Kind <= ockPromoCode)
            FName->SetRepeatedText(AItem.Name, FNameEntries[AItem.Kind]);
        else
            FName->SetValue(AItem.Name);
    }
    setID(FService.ID, AItem.Service);
    setIDs(FServiceMarks.IDs, AItem.ServiceMarks);
    setID(FResource.ID, AItem.Resource);
    setID(FResourceExecutionID, AItem.ResourceExecution);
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

void TOrderCalcsReportTable::DoBuild()
{
    TOrdersTable *orders = Orders();
    if (!orders || !orders->Active())
        return;
    TTableReadLock ordersLock(orders);
    // A deque: the groups stay where they are made, so that groupOf may
    // point at them.
    std::deque<TOrderData> groups;
    // The group of every order of a group: the first one that holds it.
    QHash<TID, TOrderData *> groupOf;
    const qint32 orderCount = orders->RecordCount();
    groupOf.reserve(orderCount);

    // 1. The groups of the orders created in the period.
    for (qint32 row = 0; row < orderCount; ++row) {
        if ((row & 255) == 0 && !ReportProgress(row, orderCount))
            return;
        orders->SetCurrentRecordIndex(row);
        if (!FOnPeriod.Contains(orders->CreateDateTime()->Date()->Value()) ||
            !CurrentCheckReadAccess(orders, false))
            continue;
        const TID id = orders->Cur();
        const bool part = !orders->BindFromOrderID()->IsNull() || !orders->BindToOrderID()->IsNull();
        if (part && groupOf.contains(id))
            continue;
        TOrderData &group = groups.emplace_back();
        // Most orders have an accommodation line and a service or two.
        group.Items.reserve(2);
        TDateTimePeriod joint;
        if (part) {
            group.IDs = orders->GetCurrentAndBindedOrdersEx(&joint, nullptr);
            orders->SetCurrentRecordIndex(row);
        } else {
            // An order never split is a group alone, over its own period.
            group.IDs = {id};
            joint = orders->CurrentPeriod();
        }
        group.DateFrom = DateOf(joint.Start);
        group.DateTo = DateOf(joint.Finish);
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
        if (group.IDs.value(0) == id)
            group.OrderName = orders->FullName()->Value();
        for (const TID &member : group.IDs)
            if (!groupOf.contains(member))
                groupOf.insert(member, &group);
    }
    if (!TProgress::Ping())
        return;

    // 3. Accommodation lines.
    if (auto *living = dynamic_cast<TOrderLivingTable *>(OcActive(OrderLivingTable))) {
        TTableReadLock lock(living);
        for (qint32 row = 0; row < living->RecordCount(); ++row) {
            living->SetCurrentRecordIndex(row);
            TOrderData *group = groupOf.value(living->OrderID()->Value());
            if (!group)
                continue;
            const QString custom = living->CustomName()->Value();
            const TNullableMoney summ = living->CurrentSumm();
            group->AddItem(custom.isEmpty() ? ockOrder : ockSpecial,
                           custom.isEmpty() ? QStringLiteral("* Заказ") : custom,
                           summ.HasValue ? std::optional<TMoney>(summ.Value) : std::nullopt,
                           ReportOptionalPercent(living->Discount()),
                           OcCountTimes(living->Count(), living->Times()), ReportOptionalMoney(living->Price()));
        }
    }
    if (!TProgress::Ping())
        return;

    // 4. Service and goods lines, named and marked as the service.
    auto *services = dynamic_cast<TServicesTable *>(OcActive(ServicesTable));
    if (auto *lines = dynamic_cast<TCustomServiceJobsTable *>(OcActive(OrderServicesTable))) {
        std::optional<TTableReadLock> servicesLock;
        if (services)
            servicesLock.emplace(services);
        TTableReadLock lock(lines);
        struct TServiceFace {
            QString Name;
            TIDs Marks;
        };
        QHash<TID, TServiceFace> faces;
        for (qint32 row = 0; row < lines->RecordCount(); ++row) {
            lines->SetCurrentRecordIndex(row);
            TOrderData *group = groupOf.value(lines->Order()->Value());
            if (!group)
                continue;
            const TID service = lines->Service()->Value();
            auto face = faces.constFind(service);
            if (face == faces.cend()) {
                TServiceFace made;
                if (services && services->Locate(service)) {
                    made.Name = services->CurrentDisplayName();
                    made.Marks = services->Marks() ? services->Marks()->Value() : TIDs();
                }
                face = faces.insert(service, made);
            }
            group->AddItem(ockService, face->Name, ReportOptionalMoney(lines->Summ()),
                           ReportOptionalPercent(lines->DiscountPercent()),
                           OcCountTimes(lines->Count(), lines->Times()), ReportOptionalMoney(lines->Price()), 0,
                           0, {}, {}, {}, face->Marks, service);
        }
    }
    if (!TProgress::Ping())
        return;

    // 5. Promo-code lines.
    if (auto *lines = dynamic_cast<TCustomJobsTable *>(OcActive(OrderPromoCodesTable))) {
        TTableReadLock lock(lines);
        for (qint32 row = 0; row < lines->RecordCount(); ++row) {
            lines->SetCurrentRecordIndex(row);
            TOrderData *group = groupOf.value(lines->Order()->Value());
            if (!group)
                continue;
            group->AddItem(ockPromoCode, lines->FullName()->Value(), ReportOptionalMoney(lines->Summ()),
                           ReportOptionalPercent(lines->DiscountPercent()),
                           OcCountTimes(lines->Count(), lines->Times()), ReportOptionalMoney(lines->Price()));
        }
    }
    if (!TProgress::Ping())
        return;

    // 6. Resource-use orders of an order.
    auto *executions = dynamic_cast<TResourceExecutionsTable *>(OcActive(ResourceExecutionTable));
    if (executions) {
        TTableReadLock lock(executions);
        for (qint32 row = 0; row < executions->RecordCount(); ++row) {
            executions->SetCurrentRecordIndex(row);
            TOrderData *group = groupOf.value(executions->OrderID()->Value());
            if (!group)
                continue;
            const std::optional<TMoney> summ = ReportOptionalMoney(executions->Summ());
            group->AddItem(ockResource, executions->FullName()->Value(), summ, std::nullopt, 1.0,
                           summ, executions->DateFrom()->Value(), executions->DateTo()->Value(),
                           {}, executions->Cur(), executions->Resource()->Value());
        }
    }
    if (!TProgress::Ping())
        return;

    // 7, 8. The payments spread over the lines, and the rows.
    const int groupCount = int(groups.size());
    for (int i = 0; i < groupCount; ++i) {
        TOrderData &group = groups[size_t(i)];
        group.CalcReceivedPrices();
        for (const TOrderDataItem &item : group.Items)
            AppendItem(group, item);
        if (!ReportProgress(i, groupCount))
            return;
    }

    // 9. Resource-use orders without an order, created in the period.
    if (executions) {
        TTableReadLock lock(executions);
        for (qint32 row = 0; row < executions->RecordCount(); ++row) {
            executions->SetCurrentRecordIndex(row);
            if (!TProgress::Ping())
                return;
            if (!executions->OrderID()->IsNull() ||
                !FOnPeriod.Contains(executions->CreateDateTime()->Date()->Value()) ||
                !CurrentCheckReadAccess(executions, false))
                continue;
            Append();
            FDateFrom->SetValue(executions->DateFrom()->Value());
            FDateTo->SetValue(executions->DateTo()->Value());
            FState->SetValue(osLiving);
            FKind->SetValue(ockResource);
            FName->SetValue(executions->FullName()->Value());
            FResource.ID->SetValue(executions->Resource()->Value());
            FResourceExecutionID->SetValue(executions->Cur());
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
            if ((row & 255) == 0 && !ReportProgress(row, count))
                break;
            orders->SetCurrentRecordIndex(row);
            if (!period.Contains(orders->CreateDateTime()->Date()->Value()) ||
                !orders->BindFromOrderID()->IsNull() || !CurrentCheckReadAccess(orders, false))
                continue;
            if (orders->State()->Value() == osCancelled)
                ++cancelled;
            else
                ++done;
        }
    }
    AddSector(QStringLiteral("Исполнены"), SectorDefaultColor, done);
    AddSector(QStringLiteral("Аннулированны"), SectorDefaultColor, cancelled);
}
