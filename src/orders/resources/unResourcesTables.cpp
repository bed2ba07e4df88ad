/*
 * Builds the tables behind renting out resources: categories with default prices, the resources
 * themselves, the orders for them with their service and goods lines, and the warehouse table
 * extended to know those lines. A price is asked of the resource first and of its category when
 * the resource has none. Posting a new order or deleting one passes its lines to the warehouse
 * table, which records or cancels goods sold by count; invoicing reads the current order and then
 * its lines. The tables find each other by descriptor name through LinkedTable, so the names given
 * at registration tie them together. Registration has to run before that, and it registers the
 * services tables first because the warehouse descriptor is replaced afterwards.
 */
#include "orders/resources/unResourcesTables.h"
#include "orders/form/unOrderFormHooks.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <limits>

// The descriptors get the addresses of these pointers at registration; until a table is put there
// they stay null, so code that uses them has to allow for null.
TTlmTable *ResourceTypesTable = nullptr;
TTlmTable *ResourcesTable = nullptr;
TTlmTable *ResourceExecutionTable = nullptr;
TTlmTable *ResourceServicesTable = nullptr;

namespace
{

constexpr TLocalizedString sResourcesOrders{u"Orders", u"Заказы"};
constexpr TLocalizedString sResourcesHours{u"h.", u"ч."};
constexpr TLocalizedString sResourcesDays{u"d.", u"сут."};
constexpr TLocalizedString sMonths{u"months", u"мес."};

// Both the categories and the resources table use this one access item, so a user's rights to the
// two go together.
const QString sResourcesAccess = QStringLiteral("Resources");

// The three price lists of resources and their categories.
void AddResourcePrices(TTlmTable *ATable, const QString &AHourName, TTlmPricesField *&AHour,
                       TTlmPricesField *&ADay, TTlmPricesField *&AMonth)
{
    // The hour field's name is a parameter because the two tables differ in it: "PricePerHour" for
    // categories, "Price" for resources. The day and month names are the same in both. The new
    // fields return through the pointer references.
    AHour = AddPricesField(ATable, AHourName, QStringLiteral("Цена за час"), pfmHours,
                           {foShowInSelectForm});
    ADay = AddPricesField(ATable, QStringLiteral("PricePerDay"), QStringLiteral("Цена за сутки"),
                          pfmDays, {foShowInSelectForm});
    AMonth = AddPricesField(ATable, QStringLiteral("PricePerMonth"),
                            QStringLiteral("Цена за месяц"), pfmMonths, {foShowInSelectForm});
}

// A service sold by count from the warehouse: found, kept in stock, not by
// instances.
bool SoldByCount(TServicesTable *AServices, const TID &AService)
{
    // Locate makes the service the current record, and the two flags are then read from that
    // record, so the order of the conditions matters. An empty ID or a service that isn't found
    // gives false without reading any flag. The caller's current service record changes as a side
    // effect.
    return !AService.isEmpty() && AServices->Locate(AService) &&
           AServices->UseInDepot()->Value() && !AServices->DepotInstances()->Value();
}

// Whether some service of the catalogue is sold in independent orders.
bool AnyIndependentSale()
{
    // A null or differently typed services table gives false instead of an error.
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    if (!services)
        return false;
    // The reference is held only for the scan. The catch block releases it before rethrowing, so a
    // failed read doesn't leave the count raised.
    services->IncRefCount();
    bool found = false;
    try {
        // The variable found is both the result and the stop flag: the scan ends at the first
        // service with the flag set. Without the stop, a later record would overwrite true with
        // its own value.
        services->ForEachRead([&] { found = services->IndepSale()->Value(); },
                              feoNoSetWaitCursor, found);
    } catch (...) {
        services->DecRefCount();
        throw;
    }
    services->DecRefCount();
    return found;
}

} // namespace

// ---------------------------------------------------------------- categories

TResourceTypesTable::TResourceTypesTable()
{
    SetImageIndex(43);
}

void TResourceTypesTable::Create()
{
    NeedModule(ModuleResources);
    SetTableCaption(QStringLiteral("Категории ресурсов"));
    SetTableDescription(QStringLiteral("Таблица-справочник категорий ресурсов."));
    SetViewNodeCaption(QStringLiteral("Категории"));
    SetTableUserAccessItemName(sResourcesAccess);
    TTlmTableWithNamedPeriodRecords::Create();
}

void TResourceTypesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    AddResourcePrices(this, QStringLiteral("PricePerHour"), FPricePerHour, FPricePerDay,
                      FPricePerMonth);
}

// Takes the category by ID, whereas the resources table's counterparts price their own current
// record; they call this with the ID held in their category field.
TVariant TResourceTypesTable::ActualPricePerDay(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                                TDateTime AOnDate)
{
    return FPricePerDay->ValueOnDateInDaysPeriod(AID, AFrom, ATo, AOnDate);
}

TVariant TResourceTypesTable::ActualPricePerHour(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                                 TDateTime AOnDate)
{
    return FPricePerHour->ValueOnDateInDaysPeriod(AID, AFrom, ATo, AOnDate);
}

TVariant TResourceTypesTable::ActualPricePerMonth(const TID &AID, TDateTime AFrom, TDateTime ATo,
                                                  TDateTime AOnDate)
{
    return FPricePerMonth->ValueOnDateInMonthsPeriod(AID, AFrom, ATo, AOnDate);
}

// ---------------------------------------------------------------- resources

TResourcesTable::TResourcesTable()
{
    SetImageIndex(54);
    SetImageIndex40(0);
}

void TResourcesTable::Create()
{
    NeedModule(ModuleResources);
    SetTableCaption(QStringLiteral("Ресурсы"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит предлагаемую заказчикам аренду ресурсов (зал, бассейн, сауна, баня и "
        "т.п.) и данные об их стоимости."));
    SetTableUserAccessItemName(sResourcesAccess);
    TTlmTableWithNamedPeriodRecords::Create();
}

void TResourcesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FResourceType = AddLookupOrRef(this, QStringLiteral("ResourceType"), QStringLiteral("Категория"),
                                   {foFilter, foShowInSelectForm},
                                   LinkedTable(this, QStringLiteral("ResourceTypes")))
                        .ID;
    AddResourcePrices(this, QStringLiteral("Price"), FPricePerHour, FPricePerDay, FPricePerMonth);
}

// Null when the category field refers to a table of another type; the price methods check for that
// before using it.
TResourceTypesTable *TResourcesTable::Types() const
{
    return dynamic_cast<TResourceTypesTable *>(FResourceType->RefTo());
}

// Prices the current resource. Only a null own price falls back to the category: with 5000 in the
// category, a resource without a price gives 5000, while one priced at 0 keeps 0. With no category
// either, the null is returned, so callers must handle a missing price.
TVariant TResourcesTable::ActualPricePerDayForCurrent(TDateTime AFrom, TDateTime ATo,
                                                      TDateTime AOnDate)
{
    const TVariant own = FPricePerDay->GetAsValueOnDateInDaysPeriod(AFrom, ATo, AOnDate);
    if (!own.IsNull() || FResourceType->IsNull() || !Types())
        return own;
    return Types()->ActualPricePerDay(FResourceType->Value(), AFrom, ATo, AOnDate);
}

TVariant TResourcesTable::ActualPricePerHourForCurrent(TDateTime AFrom, TDateTime ATo,
                                                       TDateTime AOnDate)
{
    // Same fallback as for the daily price, with the hourly price lists on both levels.
    const TVariant own = FPricePerHour->GetAsValueOnDateInDaysPeriod(AFrom, ATo, AOnDate);
    if (!own.IsNull() || FResourceType->IsNull() || !Types())
        return own;
    return Types()->ActualPricePerHour(FResourceType->Value(), AFrom, ATo, AOnDate);
}

TVariant TResourcesTable::ActualPricePerMonthForCurrent(TDateTime AFrom, TDateTime ATo,
                                                        TDateTime AOnDate)
{
    const TVariant own = FPricePerMonth->GetAsValueOnDateInDaysPeriod(AFrom, ATo, AOnDate);
    if (!own.IsNull() || FResourceType->IsNull() || !Types())
        return own;
    return Types()->ActualPricePerMonth(FResourceType->Value(), AFrom, ATo, AOnDate);
}

// ---------------------------------------------------------------- resource orders

void TResourceExecutionsTable::Create()
{
    NeedModule(ModuleResources);
    SetImageIndex(55);
    SetTableCaption(QStringLiteral("Заказы ресурсов"));
    SetTableDescription(QStringLiteral("Таблица содержит расписание заказанных ресурсов."));
    SetViewNodeCaption(LoadLocalizedString(sResourcesOrders));
    TCustomItemOrdersTable::Create();
    // The hooks are looked at once, when the table is created, so a form has to install them
    // earlier. An unset hook leaves the form execution as the base class set it.
    if (ResourceExecutionFormExecuteAddHook())
        SetAddFormExecute(ResourceExecutionFormExecuteAddHook());
    if (ResourceExecutionFormExecuteEditHook())
        SetEditFormExecute(ResourceExecutionFormExecuteEditHook());
}

void TResourceExecutionsTable::CreateItemFields()
{
    TCustomItemOrdersTable::CreateItemFields();
    const TLookupOrRef resource = AddLookupOrRef(this, QStringLiteral("Resource"),
                                                 QStringLiteral("Ресурс"),
                                                 {foRequired, foFilter, foShowInSelectForm},
                                                 LinkedTable(this, QStringLiteral("Resources")));
    FResource = resource.ID;
    // The lookup part may be absent, in which case only the plain reference exists and
    // FResourceName stays null. Code that uses it has to test it first.
    FResourceName = resource.Lookup ? resource.Lookup->Name() : nullptr;
    // The order's name: the resource and when it starts.
    FFullName = OrderFullName();
    // Adds read-only to the options the field already has, since the event below computes its
    // value and typed text would be overwritten.
    FFullName->SetOptions(FFullName->Options() + foReadOnly);
    // Recomputed from the resource, start date and start time, the three fields listed as its
    // sources; a further field used in the text has to be added to that list. Without a lookup
    // name the resource's raw ID stands in for it.
    FFullName->InitCalcByEvent({FResource, DateFrom(), TimeFrom()}, [this] {
        const QString name = FResourceName ? FResourceName->Value() : FResource->Value();
        FFullName->SetValue(name + QStringLiteral(" с ") + DateFrom()->AsDisplayText() +
                            QLatin1Char(' ') + TimeFrom()->AsDisplayText());
    });
}

void TResourceExecutionsTable::CreateItemAdditFields()
{
    TCustomItemOrdersTable::CreateItemAdditFields();
    // The limits span the whole qint32 range, so they narrow nothing beyond what the type itself
    // holds.
    FPlaces = AddIntegerField(QStringLiteral("Places"), QStringLiteral("Число человек"),
                              {foShowInSelectForm}, std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max());
}

// Adds the current order to the invoice as one main item, followed by items for its service and
// goods lines. The order must be the current record, as the key, name, interval and price are all
// read from it.
void TResourceExecutionsTable::CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems)
{
    const QString resource = FResourceName ? FResourceName->Value() : QString();
    {
        // The braces end the update lock once the main item is posted, before the service lines
        // add their own items.
        TTableUpdateLock lock(AItems, false);
        AItems->Append();
        AItems->Key()->SetValue(Cur());
        AItems->Kind()->SetValue(iikMain);
        AItems->UniteName()->SetValue(resource);
        AItems->Name()->SetValue(resource + QStringLiteral(" с ") + TimeFrom()->AsDisplayText() +
                                 QLatin1Char(' ') + DateFrom()->AsDisplayText() +
                                 QStringLiteral(" по ") + TimeTo()->AsDisplayText() +
                                 QLatin1Char(' ') + DateTo()->AsDisplayText());
        // A null price mode becomes -1, which matches no case, so the item is left without a
        // measure instead of being labelled with a wrong one.
        switch (PriceMode()->IsNull() ? -1 : PriceMode()->Value()) {
        case ipmHours:
            AItems->Measure()->SetValue(LoadLocalizedString(sResourcesHours));
            break;
        case ipmDays:
            AItems->Measure()->SetValue(LoadLocalizedString(sResourcesDays));
            break;
        case ipmMonths:
            AItems->Measure()->SetValue(LoadLocalizedString(sMonths));
            break;
        default:
            break;
        }
        // The count comes from the field that belongs to the price mode, so it agrees with the
        // measure chosen above: hours with "ч.", days with "сут.".
        AItems->Count()->Copy(CountForPriceMode());
        AItems->Price()->Copy(Price());
        AItems->DiscountPercent()->Copy(Discount());
        AItems->Post();
    }
    // Lines are added only if the linked table has the expected type and is active; otherwise the
    // invoice holds just the main item. The order field and the current ID select this order's
    // lines.
    auto *lines = dynamic_cast<TResourceServicesTable *>(
        LinkedTable(this, QStringLiteral("ResourceServices")));
    if (lines && lines->Active())
        lines->FillInvoiceItems(lines->Order(), Cur(), AItems);
}

// Brings the warehouse in line with the current order's lines. The flag is inverted on the way:
// AForceDelete true arrives as ASold false, which cancels the sales. If either linked table is of
// another type, nothing happens.
void TResourceExecutionsTable::UpdateCurrentOrderServicesSoldInDepot(bool AForceDelete)
{
    auto *depot =
        dynamic_cast<TBookingDepotInstsTable *>(LinkedTable(this, QStringLiteral("DepotInsts")));
    auto *lines = dynamic_cast<TResourceServicesTable *>(
        LinkedTable(this, QStringLiteral("ResourceServices")));
    if (depot && lines)
        depot->UpdateSoldByCount(lines, depot->ResourceServiceID(), Cur(), !AForceDelete);
}

void TResourceExecutionsTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomItemOrdersTable::AfterPost(AInsertingIndex, AEditingIndex);
    // Only an inserted record gets here with an index of 0 or more, so editing an existing order
    // doesn't touch the warehouse from this method. Nothing is done during Processing either.
    if (AInsertingIndex >= 0 && !Processing())
        UpdateCurrentOrderServicesSoldInDepot(false);
}

// The sales are cancelled before the deletion because the update needs the order as the current
// record and its lines still present to find what was sold.
void TResourceExecutionsTable::BeforeDelete()
{
    TCustomItemOrdersTable::BeforeDelete();
    if (!Processing())
        UpdateCurrentOrderServicesSoldInDepot(true);
}

// ---------------------------------------------------------------- resource order lines

void TResourceServicesTable::Create()
{
    NeedModule(ModuleResources);
    SetTableCaption(QStringLiteral("Услуги и товары в заказах ресурсов"));
    TCustomServiceJobsTable::Create();
    LockLogging();
}

// Sets only the field name; the caption and options stay as the caller passed them.
void TResourceServicesTable::GetOrderFieldParams(QString &AName, QString &ACaption,
                                                 TTlmFieldOptions &AOptions)
{
    AName = QStringLiteral("ResourceExecution");
}

TTlmTable *TResourceServicesTable::GetOrdersTable()
{
    return LinkedTable(this, QStringLiteral("ResourceExecution"));
}

// ---------------------------------------------------------------- booking warehouse

void TBookingDepotInstsTable::CreateOrderFields()
{
    TDepotInstsTable::CreateOrderFields();
    FOrderServiceID = AddRefField(QStringLiteral("OrderServiceID"), QStringLiteral("Заказ"),
                                  LinkedTable(this, QStringLiteral("OrderServices")), {foHidden});
    AddServicesUsingRef(FOrderServiceID);
    FResourceServiceID =
        AddRefField(QStringLiteral("ResourceServiceID"), QStringLiteral("Заказ"),
                    LinkedTable(this, QStringLiteral("ResourceServices")), {foHidden});
    AddServicesUsingRef(FResourceServiceID);
}

// Rewrites the count-based sales of one order's lines. AUsingRefField must be the reference field
// matching the table in ALines, as line IDs are stored through it. With ASold false each such sale
// is set to zero.
void TBookingDepotInstsTable::UpdateSoldByCount(TCustomServiceJobsTable *ALines,
                                                TTlmRefField *AUsingRefField, const TID &AOrder,
                                                bool ASold)
{
    auto *services = dynamic_cast<TServicesTable *>(LinkedTable(this, ServicesTableName()));
    // Returns before reading any lines when the warehouse table is inactive or the services table
    // is missing.
    if (!services || !Active())
        return;
    struct TLine {
        TID ID, Service;
        double Count;
        TVariant Summ;
    };
    // The lines are copied into plain values first, so the warehouse is written after the scan of
    // ALines has ended. A null count becomes 0, but a null sum stays null and isn't turned into a
    // zero price.
    QList<TLine> orderLines;
    bool stop = false;
    ALines->ForEachRead(
        [&] {
            if (ALines->Order()->Value() == AOrder)
                orderLines.append({ALines->Cur(), ALines->Service()->Value(),
                                   ALines->Count()->IsNull() ? 0 : ALines->Count()->Value(),
                                   ALines->Summ()->IsNull() ? TVariant()
                                                            : TVariant(ALines->Summ()->Value())});
        },
        feoNoSetWaitCursor, stop);

    // The services are locked for the whole loop because SoldByCount moves their current record
    // for each line; the warehouse lock likewise covers the updates of all lines.
    TTableReadLock servicesLock(services);
    TTableUpdateLock depotLock(this, true);
    for (const TLine &line : orderLines) {
        // Lines for services that aren't stocked, or are tracked by instances, are skipped and
        // their warehouse records are left alone.
        if (!SoldByCount(services, line.Service))
            continue;
        double found = 0;
        // A cancelled sale and a line with a count of zero or less are treated alike: count 0, no
        // price, no date. Otherwise the unit price is the line's sum divided by its count, so 3
        // pieces for 900 are recorded at 300 each, dated today.
        if (!ASold || line.Count <= 0)
            SetSoldByCount(AUsingRefField, line.ID, line.Service, 0, TVariant(), 0, found);
        else
            SetSoldByCount(AUsingRefField, line.ID, line.Service, line.Count,
                           NullableDiv(line.Summ, TVariant(line.Count)), LocalDateToday(), found);
    }
}

// Cancels sales by instances: each line is given an empty set of instances, with no price and no
// date. Count-based sales go through UpdateSoldByCount instead. An empty list changes nothing.
void TBookingDepotInstsTable::CancelSaleByOrderServices(const TIDs &AOrderServices)
{
    for (const TID &line : AOrderServices)
        SetSoldByInsts(FOrderServiceID, line, {}, TVariant(), 0);
}

// The same cancellation for lines of resource orders; only the reference field differs, so passing
// IDs of the other kind of line would address the wrong records.
void TBookingDepotInstsTable::CancelSaleByResourceServices(const TIDs &AResourceServices)
{
    for (const TID &line : AResourceServices)
        SetSoldByInsts(FResourceServiceID, line, {}, TVariant(), 0);
}

// ---------------------------------------------------------------- registration

void RegisterResourcesTables()
{
    // Makes repeated calls harmless. The flag is set before the work starts, so a nested call
    // returns at once too.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterServicesTables();
    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleResources, 550, 54, QStringLiteral("Ресурсы"),
                QStringLiteral("Сдача в аренду имеющихся ресурсов организации: баня, сауна, "
                               "бассейн, конференц-зал и другое. Почасовая или посуточная оплата. "
                               "Отдельная оплата за заказ или привязка оплаты к проживанию "
                               "гостя."),
                QString(), {}, &ResourceExecutionTable);
    // The function AnyIndependentSale is passed, not its result, so the services catalogue isn't
    // read during registration.
    modules
        .Add(ModuleServices, ModuleIndependentSales, 290, 45,
             QStringLiteral("Заказы на услуги и товары"),
             QStringLiteral("Создание независимых заказов на продажу услуг и товаров."), QString(),
             {}, nullptr, AnyIndependentSale)
        ->NeedModule(ModuleServices);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    const TTlmTableOptions dictionary =
        TTlmTableOptions(etoAllowImport) | etoSmallDictionary | etoEditByUniForm;
    // The quoted names are the ones LinkedTable is called with in the classes above, so renaming
    // one here means changing those calls as well.
    descriptors.Add(&ResourceTypesTable, TableCreatorOf<TResourceTypesTable>(), dictionary,
                    QStringLiteral("ResourceTypes"), QStringLiteral("E2"));
    descriptors.Add(&ResourcesTable, TableCreatorOf<TResourcesTable>(), dictionary,
                    QStringLiteral("Resources"), QStringLiteral("E1"));
    descriptors.Add(&ResourceExecutionTable, TableCreatorOf<TResourceExecutionsTable>(),
                    TTlmTableOptions(etoAllowTune) | etoArchiving | etoAttachedFiles,
                    QStringLiteral("ResourceExecution"), QStringLiteral("E"));
    descriptors.Add(&ResourceServicesTable, TableCreatorOf<TResourceServicesTable>(), etoArchiving,
                    QStringLiteral("ResourceServices"), QStringLiteral("E4"));
    // Replaces the creator for the warehouse pointer, so the table is made as
    // TBookingDepotInstsTable. Without this the cast in UpdateCurrentOrderServicesSoldInDepot
    // would give null and orders would silently stop updating the warehouse.
    descriptors.Replace(&DepotInstsTable, TableCreatorOf<TBookingDepotInstsTable>());
}

QString TResourceExecutionsTable::CurrentItemName()
{
    // Falls back to the resource's ID when there is no lookup name, as the order's full name does.
    return FResourceName ? FResourceName->Value() : FResource->Value();
}
