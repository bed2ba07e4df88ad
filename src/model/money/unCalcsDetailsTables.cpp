/*
 * Defines the stored works behind salary and partner settlements. A common class adds the links to
 * services, rooms and dates and registers the field combinations that describe a work; its
 * Get...Accrue methods look for an existing accrual by such combinations through GetAccrueEx. The
 * two concrete tables differ in the table their worker comes from, the kinds of work they offer
 * and the modules they need.
 */
#include "model/money/unCalcsDetailsTables.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unLookupFields.h"
#include "engine/tables/unTableLinks.h"

TTlmTable *SalaryDetailsTable = nullptr;
TTlmTable *PartnerCalcsDetailsTable = nullptr;

// FKind, FOrder and FOrderName come from the base class and are used here as calculation sources,
// so they have to be set up before this hook runs.
void TBookingCalcsDetailsTable::CreateLinkFields()
{
    const TLookupOrRef service =
        AddLookupOrRef(this, QStringLiteral("Service"), QStringLiteral("Услуга или товар"),
                       {foHidden}, LinkedTable(this, QStringLiteral("Services")));
    service.Cell->NeedModule(ModuleServices);
    FService = service.ID;
    // There may be no lookup, only the plain reference; the name pointer is then null and later
    // code falls back to the reference.
    FServiceName = service.Lookup ? service.Lookup->Name() : nullptr;
    FServiceInOrderName =
        AddStringField(QStringLiteral("ServiceInOrderName"), QString(), {foHidden});
    FServiceInOrderName->NeedModule(ModuleServices);
    TTlmFieldDynArray sources{FKind, FService, FOrder};
    // Only name fields that exist become sources, so no null pointer gets into the list.
    for (TTlmField *name : {FServiceName, FOrderName})
        if (name)
            sources.append(name);
    // Joins the service and the order with a space: service "Breakfast" and order "125" give
    // "Breakfast 125". Without a name field, the raw reference value takes the place of the name.
    FServiceInOrderName->InitCalcByEvent(sources, [this] {
        // Works of other kinds get no text from this calculation.
        if (FKind->Value() != cdkServicesInOrders)
            return;
        const QString service = FServiceName ? FServiceName->AsDisplayText() : FService->Value();
        const QString order = FOrderName ? FOrderName->AsDisplayText() : FOrder->Value();
        FServiceInOrderName->SetValue(service + QLatin1Char(' ') + order);
    });
    const TLookupOrRef item = AddLookupOrRef(this, QStringLiteral("Item"), QStringLiteral("Позиция"),
                                             {foHidden}, LinkedTable(this, QStringLiteral("Rooms")));
    FItem = item.ID;
    FItemName = item.Lookup ? item.Lookup->Name() : nullptr;
    FItemDate = AddDateField(QStringLiteral("ItemDate"), QString(), {foHidden}, true);
    // Wraps a name field in a list, or gives an empty list when the field was not made.
    const auto names = [](TTlmField *AName) {
        return AName ? TTlmFieldDynArray{AName} : TTlmFieldDynArray{};
    };
    // The pairs item with date and order with item are the ones that GetItemOnDateAccrue and
    // GetOrderItemAccrue search by; change the registration and the search together.
    AddWorkFields({FService}, {FServiceInOrderName});
    AddWorkFields({FItem, FItemDate}, names(FItemName));
    AddWorkFields({FOrder, FItem}, names(FOrderName));
}

int TBookingCalcsDetailsTable::RoomsImageIndex()
{
    TTlmTable *rooms = LinkedTable(this, QStringLiteral("Rooms"));
    return rooms ? rooms->ImageIndex() : -1;
}

TID TBookingCalcsDetailsTable::GetItemOnDateAccrue(int AKind, const TID &AItem, TDateTime ADate,
                                                   const TID &AWorker)
{
    // DateOf drops the time of day, so 09:00 and 14:30 of one day lead to the same accrual.
    return GetAccrueEx(AKind, {FItem, FItemDate}, {IDToVar(AItem), TVariant(DateOf(ADate))},
                       AWorker);
}

TID TBookingCalcsDetailsTable::GetOrderItemAccrue(int AKind, const TID &AOrder, const TID &AItem,
                                                  const TID &AWorker)
{
    // Fields and values are matched by position, so both lists must keep the same order.
    return GetAccrueEx(AKind, {FOrder, FItem}, {IDToVar(AOrder), IDToVar(AItem)}, AWorker);
}

TID TBookingCalcsDetailsTable::GetOrderServiceAccrue(int AKind, const TID &AOrder,
                                                     const TID &AService, const TID &AWorker)
{
    // Searches by order and service together, so the same service in another order does not count
    // as already accrued.
    return GetAccrueEx(AKind, {FOrder, FService}, {IDToVar(AOrder), IDToVar(AService)}, AWorker);
}

void TSalaryDetailsTable::Create()
{
    NeedModule(ModuleSalary);
    SetTableCaption(QStringLiteral("Зарплата подробности"));
    TBookingCalcsDetailsTable::Create();
}

TTlmRefField *TSalaryDetailsTable::CreateWorkerField()
{
    // The worker of a salary detail is a person; the partner table below points the same role at
    // Partners.
    return AddWorkerLookup(this, QStringLiteral("WorkerEmployee"), QStringLiteral("Сотрудник"),
                           QStringLiteral("Persons"));
}

void TSalaryDetailsTable::AddKinds(TEnum &AEnum)
{
    // Salary adds just the agent kind here, and the kind itself depends on the agents module.
    AEnum.Add(cdkAgent, 102, QStringLiteral("Агент")).NeedModule(ModuleAgentsPromouters);
}

void TPartnerCalcsDetailsTable::Create()
{
    // Both modules are required here and again on the table descriptor.
    NeedModule(ModulePartners);
    NeedModule(ModulePartnerCalcs);
    SetTableCaption(QStringLiteral("Расчеты с партнерами подробности"));
    TBookingCalcsDetailsTable::Create();
}

TTlmRefField *TPartnerCalcsDetailsTable::CreateWorkerField()
{
    return AddWorkerLookup(this, QStringLiteral("WorkerPartner"), QStringLiteral("Партнер"),
                           QStringLiteral("Partners"));
}

void TPartnerCalcsDetailsTable::AddKinds(TEnum &AEnum)
{
    // Both room kinds share this picture; it is -1 when there is no rooms table, and the kinds are
    // added all the same.
    const int rooms = RoomsImageIndex();
    AEnum.Add(cdkAgent, 102, QStringLiteral("Агент")).NeedModule(ModuleAgentsPromouters);
    AEnum.Add(cdkItemsPerDay, rooms, QStringLiteral("Предоставление позиций за сутки"));
    AEnum.Add(cdkServicesInOrders, 45, QStringLiteral("Предоставление услуг и товаров в заказах"))
        .NeedModule(ModuleServices);
    AEnum.Add(cdkItemsInOrders, rooms, QStringLiteral("Предоставление позиций в заказах"));
}

void RegisterCalcsDetailsTables()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The salary tables are registered before the details that belong to them.
    RegisterSalaryTables();
    // Made when the calculations' sections or the expected salary first ask.
    TableDescriptors()
        .Add(&SalaryDetailsTable, TableCreatorOf<TSalaryDetailsTable>(), etoAllowTune,
             QStringLiteral("SalaryDetails"), QStringLiteral("C6"))
        ->SetMadeOnFirstNeed()
        ->NeedModule(ModuleSalary);
    TableDescriptors()
        .Add(&PartnerCalcsDetailsTable, TableCreatorOf<TPartnerCalcsDetailsTable>(), etoAllowTune,
             QStringLiteral("PartnerCalcsDetails"), QStringLiteral("P7"))
        ->SetMadeOnFirstNeed()
        ->NeedModule(ModulePartners)
        ->NeedModule(ModulePartnerCalcs);
}
