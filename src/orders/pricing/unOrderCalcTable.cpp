/*
 * Holds the calculation of an order as a table of rows that can be edited apart from the order.
 * ShowValues gathers them from the order's stays, services, resources and promo codes, and a row
 * read from a stay, service or promo code line keeps that line's ID. Edits touch the rows alone,
 * while BeforeDelete notes the lines of deleted rows. ApplyValues then deletes the noted lines and
 * writes the rows to their lines or to new ones; ApplyRows writes chosen rows and leaves the notes
 * for later. Resource rows are shown but not written back.
 */
#include "orders/pricing/unOrderCalcTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/money/unPromoCodesTables.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unServicesTables.h"

#include <optional>

namespace
{

// Goes through a variant and not through typed values, so an empty field is passed on as empty and
// one helper serves all field types.
void OrdCalcCopy(TTlmField *ADest, TTlmField *ASource)
{
    ADest->SetAsVariant(ASource->AsVariant());
}

// Edits the line ALineID of ATable, or appends one when there is none.
void OrdCalcEditOrAppend(TTlmTable *ATable, const TID &ALineID)
{
    // An ID whose line is gone falls through to Append, so the row gets a new line; the caller
    // posts it and keeps the new ID with StoreExisting.
    if (!ALineID.isEmpty() && ATable->Locate(ALineID))
        ATable->Edit();
    else
        ATable->Append();
}

// ApplyLivingRow turns these texts back into the time mode by comparing them, so a changed text
// has to be changed there too. Any mode but 1 and 2, 0 included, counts as days.
QString OrdCalcMeasure(int ATimeMode)
{
    return ATimeMode == 1 ? QStringLiteral("ч.")
           : ATimeMode == 2 ? QStringLiteral("мес.")
                            : QStringLiteral("сут.");
}

} // namespace

TOrderCalcTable::TOrderCalcTable() = default;

// The answer can be null when the database lacks the table, and callers check for that before use.
TTlmTable *TOrderCalcTable::Linked(const char16_t *AName)
{
    return LinkedTable(this, QString::fromUtf16(AName));
}

void TOrderCalcTable::Create()
{
    if (TTlmTable *rooms = Linked(u"Rooms"))
        SetImageIndex(rooms->ImageIndex());
    TTlmTable::Create();
    // Nothing here unlocks it again, so logging stays off for this table from its creation on; the
    // line tables get their own locks in WriteRows.
    LockLogging();
}

// The order of creation matters: a calculated or lookup field is given the fields it depends on as
// pointers, so those must exist before it. Missing linked tables are allowed for, as with the
// fallback caption and kinds below.
void TOrderCalcTable::CreateFields()
{
    TTlmTable::CreateFields();
    TTlmTable *living = Linked(u"OrderLiving");
    // Orders may itself still be in the making when these fields are created, which is why it is
    // not fetched through Linked like the others.
    TTlmTable *orders = LinkedTableOrInMaking(this, QStringLiteral("Orders"));
    auto *rooms = dynamic_cast<TRoomsTable *>(Linked(u"Rooms"));
    auto *services = dynamic_cast<TServicesTable *>(Linked(u"Services"));
    auto *depot = Linked(u"DepotInsts");

    auto *livingKind = living ? dynamic_cast<TTlmEnumField *>(
                                    living->FieldByName(QStringLiteral("Kind")))
                              : nullptr;
    FLivingKind = AddEnumField(QStringLiteral("LivingKind"),
                               livingKind ? livingKind->Caption() : QStringLiteral("Тип начисления"),
                               {foRequired, foHideByDefault});
    // Takes the kinds of the stay lines' own field where there is one, so both tables offer the
    // same list. The fallback repeats them with the images that CurrentImageIndex also gives: 140
    // for a discount, 6 for a deposit and its return, 30 for the agent's fee.
    if (livingKind)
        FLivingKind->Enum().Assign(livingKind->Enum());
    else
        for (const auto &[kind, image] : {std::pair{olkLocation, -1}, std::pair{olkDiscount, 140},
                                          std::pair{olkDeposit, 6}, std::pair{olkDepositBack, 6},
                                          std::pair{olkPromoSalary, 30}})
            FLivingKind->Enum().Add(kind, image, LivingKindCaption(kind));
    FBindedOrderID = AddRefField(QStringLiteral("BindedOrderID"), QString(), orders, {foHidden});
    FLocationID = AddRefField(QStringLiteral("LocationID"), QString(), rooms, {foHidden});
    FLocationID->SetMacro(QStringLiteral("ITEM"));
    FFromDate = AddDateField(QStringLiteral("FromDate"), QString(), {foHidden});
    FMode = AddIntegerField(QStringLiteral("Mode"), QString(), {foHidden, foRequired}, 0, 0);
    const TLookupOrRef service =
        AddLookupOrRef(this, QStringLiteral("Service"), QString(), {foHidden}, services);
    FService = service.ID;
    FServiceAddMode =
        AddIntegerField(QStringLiteral("ServiceAddMode"), QString(), {foHidden}, 0, 0);
    FServiceDate = AddDateField(QStringLiteral("ServiceDate"), QString(), {foHidden});
    FServicePriceMode = AddEnumField(QStringLiteral("ServicePriceMode"), QString(), {foHidden});
    if (services)
        FServicePriceMode->Enum().Assign(services->PriceMode()->Enum());
    FMeasure = AddStringField(QStringLiteral("Measure"), QString(), {foHidden});
    FMeasure->SetMacro(QStringLiteral("MEASURE"));
    FServiceName = AddStringField(QStringLiteral("ServiceName"), QString(), {foHidden});
    TTlmStringField *serviceName = service.Lookup ? service.Lookup->Name() : nullptr;
    // Recalculated from the three listed fields. The date goes in front only when a service is
    // set, the measure goes behind whenever there is one: a service Breakfast with the measure pcs
    // reads "Breakfast, pcs", with its date before it if it has one.
    FServiceName->InitCalcByEvent({FService, FServiceDate, FMeasure}, [this, serviceName] {
        QString name = serviceName ? serviceName->Value() : QString();
        if (!FService->Value().isEmpty() && !FServiceDate->IsNull())
            name = FServiceDate->AsDisplayText() + QLatin1Char(' ') + name;
        if (!FMeasure->Value().isEmpty())
            name += QStringLiteral(", ") + FMeasure->Value();
        FServiceName->SetValue(name);
    });
    FResourceExecutionID = AddRefField(QStringLiteral("ResourceExecutionID"), QString(),
                                       Linked(u"ResourceExecution"), {foHidden});
    FPromoCodeID =
        AddRefField(QStringLiteral("PromoCodeID"), QString(), Linked(u"PromoCodes"), {foHidden});
    FUseInDepot = AddBooleanField(QStringLiteral("UseInDepot"), QString(), {foHidden});
    FDepotInstances = AddBooleanField(QStringLiteral("DepotInstances"), QString(), {foHidden});
    FDepotInsts = AddRefsField(QStringLiteral("DepotInsts"), QString(), depot, {foHidden});
    FDepotInstNames = AddStringField(QStringLiteral("DepotInstNames"), QString(), {foHidden});
    // The depot pointer is captured as it was at creation and may be null; the names are then
    // empty, as they are for a row without instances.
    FDepotInstNames->InitCalcByEvent({FDepotInsts}, [this, depot] {
        const TIDs insts = FDepotInsts->Value();
        FDepotInstNames->SetValue(depot && !insts.isEmpty()
                                      ? depot->DisplayNameByIDs(insts, QStringLiteral(", "))
                                      : QString());
    });
    FReceiptObjectType = AddEnumField(QStringLiteral("ReceiptObjectType"),
                                      QStringLiteral("Признак предмета расчета"), {foHideByDefault});
    AddReceiptObjectTypeItems(FReceiptObjectType->Enum());
    FReceiptDepartment = AddIntegerField(QStringLiteral("ReceiptDepartment"),
                                         QStringLiteral("Номер отдела"), {foHideByDefault}, 0, 0);
    FCustomName = AddStringField(QStringLiteral("CustomName"), QString(), {foHidden});
    FLivingName = AddStringField(QStringLiteral("LivingName"), QString(), {foHidden});
    FViewName = AddAggregateStringField(QStringLiteral("ViewName"), QStringLiteral("Наименование"),
                                        {foWidthLonger},
                                        {FCustomName, FLivingName, FDepotInstNames, FServiceName},
                                        FCustomName);
    FViewName->SetMacro(QStringLiteral("NAME"));
    FNameNoMeasure = AddStringField(QStringLiteral("NameNoMeasure"),
                                    QStringLiteral("Наименование без единицы измерения"),
                                    {foHideByDefault});
    FNameNoMeasure->SetMacro(QStringLiteral("NAMENM"));
    // Cuts the measure only from the very end of the name: "Room 5, сут." with the measure "сут."
    // gives "Room 5", and a name that does not end so stays whole. It relies on the comma and
    // space that GetOrderLivingStr and ServiceName put before the measure.
    FNameNoMeasure->InitCalcByEvent({FViewName, FMeasure}, [this] {
        const QString name = FViewName->Value();
        const QString tail = QStringLiteral(", ") + FMeasure->Value();
        FNameNoMeasure->SetValue(!FMeasure->Value().isEmpty() && name.endsWith(tail)
                                     ? name.left(name.size() - tail.size())
                                     : name);
    });
    if (rooms && rooms->Barcode()) {
        TTlmStringField *barcode =
            AddLookupStringField(rooms->Barcode()->FieldName(), rooms->Barcode()->Caption(), {},
                                 FLocationID, rooms->Barcode());
        barcode->NeedModule(19);
    }
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FPrice->SetMacro(QStringLiteral("PRICE"));
    FCount = AddFloatField(QStringLiteral("Count"), QStringLiteral("Количество"));
    FCount->SetMacro(QStringLiteral("COUNT"));
    FTimes = AddFloatField(QStringLiteral("Times"), QStringLiteral("Период"));
    FTimes->SetMacro(QStringLiteral("TIMES"));
    FDiscount = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
    FDiscount->SetMacro(QStringLiteral("DISCOUNT"));
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Сумма"));
    FSumm->SetMacro(QStringLiteral("SUMM"));
    // The amount follows from price, count, times and discount, so code that fills a row sets
    // those and leaves the amount alone.
    FSumm->InitCalcByEvent({FPrice, FCount, FTimes, FDiscount}, [this] {
        FSumm->SetAsVariant(CalcDiscountedAmount(FPrice, FCount, FTimes, FDiscount));
    });
    AddNotesField({foHidden});
    // This and the next two fields tie a row to the stored line it came from. Empty means the row
    // has no line yet: writing appends one, and deleting the row leaves nothing to delete in the
    // order.
    FExistingLivingID =
        AddRefField(QStringLiteral("ExistingLivingID"), QString(), living, {foHidden});
    FExistingServicesID = AddRefField(QStringLiteral("ExistingServicesID"), QString(),
                                      Linked(u"OrderServices"), {foHidden});
    FExistingPromoCodesID = AddRefField(QStringLiteral("ExistingPromoCodesID"), QString(),
                                        Linked(u"OrderPromoCodes"), {foHidden});
    SetSortFieldsByDefault({FMode, FLivingKind});
}

// ---------------------------------------------------------------- filling

void TOrderCalcTable::ShowValues(const TID &AOrder, const TIDs &ABindedOrders)
{
    TTableUpdateLock lock(this, false);
    Clear();
    // Emptied after Clear(), so that no line noted up to this point can be deleted from the order
    // by the next ApplyValues.
    FDeletedExistingLivings.clear();
    FDeletedExistingServices.clear();
    FDeletedExistingServicesDepotInstances.clear();
    FDeletedExistingPromoCodes.clear();
    if (auto *orders = dynamic_cast<TOrdersTable *>(Linked(u"Orders"))) {
        TTableReadLock ordersLock(orders);
        // The column caption follows the time mode of the main order alone; an order without one
        // counts as mode 0, days. Bound orders with another mode do not change it.
        if (orders->Locate(AOrder)) {
            UpdateTimesColumnCaption(orders->TimeMode()->IsNull() ? 0 : orders->TimeMode()->Value());
        }
    }
    FillFromOrder(AOrder, false);
    // Rows of bound orders follow the main order's and carry their order in BindedOrderID, by
    // which RowOrder later sends them back to it.
    for (const TID &binded : ABindedOrders)
        FillFromOrder(binded, true);
}

void TOrderCalcTable::FillFromOrder(const TID &AOrder, bool ABinded)
{
    FillFromOrderLiving(AOrder, ABinded);
    FillFromOrderServices(AOrder, ABinded);
    FillFromResourceExecutions(AOrder, ABinded);
    FillFromOrderPromoCodes(AOrder, ABinded);
}

void TOrderCalcTable::FillFromOrderLiving(const TID &AOrder, bool ABinded)
{
    auto *lines = dynamic_cast<TOrderLivingTable *>(Linked(u"OrderLiving"));
    if (!lines)
        return;
    TTlmTable *rooms = Linked(u"Rooms");
    // Optional because the rooms table may be missing; when present it is locked for the whole
    // walk, as GetOrderLivingStr asks it for a name at each location line.
    std::optional<TTableReadLock> roomsLock;
    if (rooms)
        roomsLock.emplace(rooms);
    ForEachLineOfOrder(lines, lines->OrderID(), AOrder, [&] {
        Append();
        FReceiptObjectType->SetValue(4);
        // A line with a name of its own becomes an ocmCustom row, with neither kind nor measure.
        // Both sorts come from the stay lines, so WriteRows sends both through ApplyLivingRow.
        if (lines->CustomName()->Value().isEmpty()) {
            // A stay line without a kind counts as the use of a location, and the row gets that
            // kind explicitly, which CalcLivingPrice needs to include it.
            const int kind = lines->LivingKind()->IsNull() ? olkLocation : lines->LivingKind()->Value();
            FMode->SetValue(ocmLiving);
            FLivingKind->SetValue(kind);
            if (kind == olkLocation) {
                const QString measure =
                    OrdCalcMeasure(lines->TimeMode()->IsNull() ? 0 : lines->TimeMode()->Value());
                FMeasure->SetValue(measure);
                FLivingName->SetValue(GetOrderLivingStr(lines->LocationID()->Value(), measure));
            } else if (kind == olkDepositBack) {
                // The date tells the return of one deposit from another in the list.
                FLivingName->SetValue(LivingKindCaption(kind) + QLatin1Char(' ') +
                                      lines->FromDate()->AsDisplayText());
            } else {
                FLivingName->SetValue(LivingKindCaption(kind));
            }
        } else {
            FMode->SetValue(ocmCustom);
            FCustomName->SetValue(lines->CustomName()->Value());
        }
        OrdCalcCopy(FLocationID, lines->LocationID());
        OrdCalcCopy(FFromDate, lines->FromDate());
        OrdCalcCopy(FCount, lines->Count());
        OrdCalcCopy(FTimes, lines->Times());
        OrdCalcCopy(FPrice, lines->Price());
        OrdCalcCopy(FDiscount, lines->Discount());
        // Without this ID the next write would append a second copy of the line instead of editing
        // it.
        FExistingLivingID->SetValue(lines->Cur());
        if (ABinded)
            FBindedOrderID->SetValue(AOrder);
        Post();
    });
}

void TOrderCalcTable::FillFromOrderServices(const TID &AOrder, bool ABinded)
{
    auto *lines = dynamic_cast<TOrderServicesTable *>(Linked(u"OrderServices"));
    if (!lines)
        return;
    auto *services = dynamic_cast<TServicesTable *>(Linked(u"Services"));
    std::optional<TTableReadLock> servicesLock;
    if (services)
        servicesLock.emplace(services);
    ForEachLineOfOrder(lines, lines->Order(), AOrder, [&] {
        Append();
        FReceiptObjectType->SetValue(lines->CurrentReceiptObjectType());
        FReceiptDepartment->SetAsVariant(lines->CurrentReceiptDepartment());
        FMode->SetValue(ocmService);
        OrdCalcCopy(FService, lines->Service());
        OrdCalcCopy(FServiceAddMode, lines->AddMode());
        OrdCalcCopy(FServiceDate, lines->Date());
        // These four values belong to the service and not to the line. When the service is no
        // longer found they stay empty, and the row keeps its price, count and discount from the
        // line.
        if (services && !lines->Service()->Value().isEmpty() &&
            services->Locate(lines->Service()->Value())) {
            OrdCalcCopy(FServicePriceMode, services->PriceMode());
            OrdCalcCopy(FUseInDepot, services->UseInDepot());
            OrdCalcCopy(FDepotInstances, services->DepotInstances());
            OrdCalcCopy(FMeasure, services->Measure());
        }
        OrdCalcCopy(FPrice, lines->Price());
        OrdCalcCopy(FCount, lines->Count());
        OrdCalcCopy(FTimes, lines->Times());
        OrdCalcCopy(FDiscount, lines->DiscountPercent());
        OrdCalcCopy(Notes(), lines->Notes());
        FExistingServicesID->SetValue(lines->Cur());
        if (ABinded)
            FBindedOrderID->SetValue(AOrder);
        Post();
    });
    // The instances sold through the lines.
    auto *depot = dynamic_cast<TBookingDepotInstsTable *>(Linked(u"DepotInsts"));
    if (!depot || !depot->Active() || IsEmpty())
        return;
    TTableReadLock depotLock(depot);
    for (depot->First(); !depot->Eof(); depot->Next()) {
        const TID line = depot->OrderServiceID()->Value();
        if (line.isEmpty() || !Locate1(FExistingServicesID, TVariant(line)))
            continue;
        Edit();
        FDepotInsts->SetValue(FDepotInsts->Value() << depot->Cur());
        Post();
    }
}

void TOrderCalcTable::FillFromResourceExecutions(const TID &AOrder, bool ABinded)
{
    auto *executions = dynamic_cast<TResourceExecutionsTable *>(Linked(u"ResourceExecution"));
    if (!executions || !executions->Active())
        return;
    ForEachLineOfOrder(executions, executions->OrderID(), AOrder, [&] {
        Append();
        FReceiptObjectType->SetValue(4);
        FMode->SetValue(ocmResource);
        FResourceExecutionID->SetValue(executions->Cur());
        FLivingName->SetValue(executions->FullName()->Value());
        // The execution's whole sum stands as the price of one unit. WriteRows has no branch for
        // this mode, so changes to such a row do not reach the resource execution.
        OrdCalcCopy(FPrice, executions->Summ());
        FCount->SetValue(1);
        if (ABinded)
            FBindedOrderID->SetValue(AOrder);
        Post();
    });
}

void TOrderCalcTable::FillFromOrderPromoCodes(const TID &AOrder, bool ABinded)
{
    auto *lines = dynamic_cast<TOrderPromoCodesTable *>(Linked(u"OrderPromoCodes"));
    if (!lines || !lines->Active())
        return;
    auto *codes = dynamic_cast<TPromoCodesTable *>(Linked(u"PromoCodes"));
    std::optional<TTableReadLock> codesLock;
    if (codes)
        codesLock.emplace(codes);
    ForEachLineOfOrder(lines, lines->Order(), AOrder, [&] {
        Append();
        FReceiptObjectType->SetValue(lines->CurrentReceiptObjectType());
        FMode->SetValue(ocmPromoCode);
        OrdCalcCopy(FPromoCodeID, lines->PromoCode());
        // Without the promo codes table, or its name field, the row is still made and its text
        // merely ends without a code.
        const QString code = codes && codes->NameField()
                                 ? VarToText(codes->Lookup(lines->PromoCode()->Value(),
                                                           codes->NameField()))
                                 : QString();
        FLivingName->SetValue(QStringLiteral("Скидка по промокоду ") + code);
        OrdCalcCopy(FPrice, lines->Price());
        OrdCalcCopy(FCount, lines->Count());
        OrdCalcCopy(FDiscount, lines->DiscountPercent());
        OrdCalcCopy(Notes(), lines->Notes());
        FExistingPromoCodesID->SetValue(lines->Cur());
        if (ABinded)
            FBindedOrderID->SetValue(AOrder);
        Post();
    });
}

QString TOrderCalcTable::GetOrderLivingStr(const TID &ALocation, const QString &AMeasure)
{
    // The general word stands when the line has no location or there is no rooms table. A location
    // shown as "Room 5" with the measure "сут." gives "Room 5, сут.".
    QString result = QStringLiteral("Заказ");
    if (!ALocation.isEmpty())
        if (TTlmTable *rooms = Linked(u"Rooms"))
            result = rooms->DisplayNameByID(ALocation);
    if (!AMeasure.isEmpty())
        result += QStringLiteral(", ") + AMeasure;
    return result;
}

void TOrderCalcTable::UpdateTimesColumnCaption(int ATimeMode)
{
    // Uses the same codes as OrdCalcMeasure: 1 is hours, 2 is months and anything else is days.
    FTimes->SetCaption(ATimeMode == 1   ? QStringLiteral("Часы")
                       : ATimeMode == 2 ? QStringLiteral("Месяца")
                                        : QStringLiteral("Сутки"));
}

// ---------------------------------------------------------------- editing

TID TOrderCalcTable::AddCurrentService(TServicesTable *AServices, int AAddMode, TDateTime ADate,
                                       double ACount, const QString &ANotes)
{
    // Reads the current record of AServices, so the caller has to stand on the wanted service. The
    // new row has no existing line and is appended to the order when written.
    Append();
    OrdCalcCopy(FReceiptDepartment, AServices->CashRegisterDepartment());
    FMode->SetValue(ocmService);
    FService->SetValue(AServices->Cur());
    FServiceAddMode->SetValue(AAddMode);
    OrdCalcCopy(FServicePriceMode, AServices->PriceMode());
    OrdCalcCopy(FUseInDepot, AServices->UseInDepot());
    OrdCalcCopy(FDepotInstances, AServices->DepotInstances());
    OrdCalcCopy(FMeasure, AServices->Measure());
    // A date of 0 means none was given, and the field is then left empty.
    if (ADate != 0)
        FServiceDate->SetValue(ADate);
    // Only a service of fixed price brings its price along, taken as of the first day of the
    // calculation's period and not of ADate. For other modes, or when no price holds on that day,
    // the field stays empty instead of becoming zero.
    if (!AServices->PriceMode()->IsNull() && AServices->PriceMode()->Value() == spmFixed) {
        const TVariant price = AServices->Price()->GetAsValueOnDate(DateOf(FPeriod.Start));
        if (!price.IsNull())
            FPrice->SetValue(TMoney::FromDouble(VarToFloatOrZero(price)));
    }
    FCount->SetValue(ACount);
    Notes()->SetValue(ANotes);
    Post();
    return Cur();
}

// A fixed discount is a row of its own below nothing: ADiscount of 500 gives a price of -500 and a
// count of 1. ApplyDiscount passes such rows over, so a percent never changes it.
TID TOrderCalcTable::AddDiscount(TMoney ADiscount)
{
    Append();
    FMode->SetValue(ocmLiving);
    FLivingKind->SetValue(olkDiscount);
    FLivingName->SetValue(LivingKindCaption(olkDiscount));
    FPrice->SetValue(-ADiscount);
    FCount->SetValue(1);
    Post();
    return Cur();
}

// With AAdd the percent is added to what the row has, otherwise it replaces it: a row at 10 given
// 5 ends at 15 or at 5. A row without a discount counts as 0.
void TOrderCalcTable::ApplyDiscount(int ADiscount, bool AAdd, bool AToAll)
{
    TTableUpdateLock lock(this, true);
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        // A percent goes on what the order charges: the use of its
        // locations, and with AToAll its services and lines of their own.
        // A fixed amount (a discount, a deposit, its return, the agent's fee,
        // a line below nothing) keeps its amount.
        const int mode = FMode->IsNull() ? 0 : FMode->Value();
        const int kind = FLivingKind->IsNull() ? olkLocation : FLivingKind->Value();
        const bool charged = (mode == ocmLiving && kind == olkLocation) ||
                             (AToAll && (mode == ocmService || mode == ocmCustom));
        // A row without a price yet is not below nothing, so it takes the percent as well.
        if (!charged || (!FPrice->IsNull() && FPrice->Value() < TMoney()))
            continue;
        const int value = AAdd ? (FDiscount->IsNull() ? 0 : FDiscount->Value()) + ADiscount
                               : ADiscount;
        Edit();
        FDiscount->SetValueAutoClear(value);
        Post();
    }
}

// Sums the location rows as if those of AItemsToDelete were already gone, so the effect of
// deleting them can be known beforehand. The answer is null, not zero, when no row counts;
// discounts, deposits and custom lines are left out.
TVariant TOrderCalcTable::CalcLivingPrice(const TIDs &AItemsToDelete)
{
    TVariant result;
    TTableReadLock lock(this);
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        if (FMode->IsNull() || FMode->Value() != ocmLiving || FLivingKind->IsNull() ||
            FLivingKind->Value() != olkLocation || AItemsToDelete.contains(Cur()))
            continue;
        result = NullableAdd(result, FSumm->AsVariant());
    }
    // The sum is gathered as a variant and turned into money once at the end, with null kept as
    // null.
    return result.IsNull() ? result : TVariant(TMoney::FromDouble(VarToFloatOrZero(result)));
}

// Chooses the image by the current row's mode, and for stays by kind. A missing table gives -1,
// the same as an unknown mode.
int TOrderCalcTable::CurrentImageIndex()
{
    const auto imageOf = [this](const char16_t *AName) {
        TTlmTable *table = Linked(AName);
        return table ? table->ImageIndex() : -1;
    };
    switch (FMode->IsNull() ? 0 : FMode->Value()) {
    case ocmLiving: {
        const int kind = FLivingKind->IsNull() ? olkLocation : FLivingKind->Value();
        if (kind == olkDiscount)
            return 140;
        if (kind == olkDeposit || kind == olkDepositBack)
            return 6;
        if (kind == olkPromoSalary)
            return 30;
        return imageOf(u"Rooms");
    }
    case ocmService: {
        auto *services = dynamic_cast<TServicesTable *>(Linked(u"Services"));
        if (!services)
            return -1;
        // Locate moves the services table's current record, so it is done under a read lock, as in
        // the other lookups here.
        TTableReadLock lock(services);
        // A service that is not set or no longer exists falls back to the image of the services
        // table as a whole.
        if (!FService->Value().isEmpty() && services->Locate(FService->Value()))
            return services->CurrentImageIndex();
        return services->ImageIndex();
    }
    case ocmCustom:
        return 183;
    case ocmResource:
        return imageOf(u"ResourceExecution");
    case ocmPromoCode:
        return imageOf(u"PromoCodes");
    default:
        return -1;
    }
}

// Notes the stored lines behind the row; they are deleted only when ApplyValues runs, so the order
// keeps them until then. A row never written has no IDs and leaves no note.
void TOrderCalcTable::BeforeDelete()
{
    TTlmTable::BeforeDelete();
    if (!FExistingLivingID->Value().isEmpty())
        FDeletedExistingLivings.append(FExistingLivingID->Value());
    if (!FExistingServicesID->Value().isEmpty()) {
        FDeletedExistingServices.append(FExistingServicesID->Value());
        // Lines of services used in the depot are noted a second time, because their sale has to
        // be cancelled before the line itself goes.
        if (FUseInDepot->Value())
            FDeletedExistingServicesDepotInstances.append(FExistingServicesID->Value());
    }
    if (!FExistingPromoCodesID->Value().isEmpty())
        FDeletedExistingPromoCodes.append(FExistingPromoCodesID->Value());
}

// ---------------------------------------------------------------- writing back

TID TOrderCalcTable::RowOrder(const TID &AOrder)
{
    // An empty BindedOrderID means the row belongs to the order being written; otherwise its line
    // goes to the bound order it was read from.
    return FBindedOrderID->Value().isEmpty() ? AOrder : FBindedOrderID->Value();
}

void TOrderCalcTable::StoreExisting(TTlmRefField *AField, const TID &ALine)
{
    // Only a newly appended line has a different ID, so a row whose line was edited is not edited
    // and posted needlessly. Keeping the ID makes a second write edit the line instead of adding
    // another.
    if (AField->Value() == ALine)
        return;
    Edit();
    AField->SetValue(ALine);
    Post();
}

void TOrderCalcTable::ApplyLivingRow(const TID &AOrder)
{
    auto *lines = dynamic_cast<TOrderLivingTable *>(Linked(u"OrderLiving"));
    if (!lines)
        return;
    OrdCalcEditOrAppend(lines, FExistingLivingID->Value());
    lines->OrderID()->SetValue(RowOrder(AOrder));
    const QString measure = FMeasure->Value();
    // Reads the time mode back from the unit text, the reverse of OrdCalcMeasure: "мес." is 2,
    // "ч." is 1, anything else, an empty text included, is 0.
    lines->TimeMode()->SetValue(measure == QStringLiteral("мес.") ? 2
                             : measure == QStringLiteral("ч.") ? 1
                                                                : 0);
    OrdCalcCopy(lines->LivingKind(), FLivingKind);
    // The name is written for custom rows only, since a line with a custom name is read back as
    // ocmCustom and no longer as a stay.
    if (FMode->Value() == ocmCustom)
        lines->CustomName()->SetValue(FCustomName->Value());
    OrdCalcCopy(lines->LocationID(), FLocationID);
    OrdCalcCopy(lines->Price(), FPrice);
    OrdCalcCopy(lines->FromDate(), FFromDate);
    OrdCalcCopy(lines->Count(), FCount);
    OrdCalcCopy(lines->Times(), FTimes);
    OrdCalcCopy(lines->Discount(), FDiscount);
    lines->Post();
    StoreExisting(FExistingLivingID, lines->Cur());
}

void TOrderCalcTable::ApplyServiceRow(const TID &AOrder)
{
    auto *lines = dynamic_cast<TOrderServicesTable *>(Linked(u"OrderServices"));
    if (!lines)
        return;
    OrdCalcEditOrAppend(lines, FExistingServicesID->Value());
    lines->Order()->SetValue(RowOrder(AOrder));
    OrdCalcCopy(lines->Service(), FService);
    // Never left empty in the line: a row without an add mode writes 0.
    lines->AddMode()->SetValue(FServiceAddMode->IsNull() ? 0 : FServiceAddMode->Value());
    OrdCalcCopy(lines->Date(), FServiceDate);
    OrdCalcCopy(lines->Price(), FPrice);
    OrdCalcCopy(lines->Count(), FCount);
    OrdCalcCopy(lines->Times(), FTimes);
    OrdCalcCopy(lines->DiscountPercent(), FDiscount);
    OrdCalcCopy(lines->Notes(), Notes());
    lines->Post();
    // Held in a variable because the depot sale below is recorded against this line, which for a
    // new row did not exist before the Post.
    const TID line = lines->Cur();
    StoreExisting(FExistingServicesID, line);
    // Depot instances concern only services that are both used in the depot and kept there by
    // instance; for the rest the line is complete now.
    if (!FUseInDepot->Value() || !FDepotInstances->Value())
        return;
    auto *depot = dynamic_cast<TBookingDepotInstsTable *>(Linked(u"DepotInsts"));
    if (!depot || !depot->Active())
        return;
    // Each instance at an equal share of the row's amount; with no instance
    // chosen nothing is sold (and an earlier sale of the line is cancelled).
    const TIDs insts = FDepotInsts->Value();
    // An amount of 900 over three instances gives each a price of 300. The empty case is taken out
    // first, which also keeps the divisor from being zero.
    const TVariant price = insts.isEmpty()
                               ? TVariant()
                               : NullableDiv(FSumm->AsVariant(), TVariant(double(insts.size())));
    depot->SetSoldByInsts(depot->OrderServiceID(), line, insts,
                          price.IsNull() ? price
                                         : TVariant(TMoney::FromDouble(VarToFloatOrZero(price))),
                          LocalDateToday());
}

void TOrderCalcTable::ApplyPromoCodeRow(const TID &AOrder)
{
    auto *lines = dynamic_cast<TOrderPromoCodesTable *>(Linked(u"OrderPromoCodes"));
    if (!lines)
        return;
    OrdCalcEditOrAppend(lines, FExistingPromoCodesID->Value());
    lines->Order()->SetValue(RowOrder(AOrder));
    OrdCalcCopy(lines->PromoCode(), FPromoCodeID);
    OrdCalcCopy(lines->Price(), FPrice);
    OrdCalcCopy(lines->Count(), FCount);
    OrdCalcCopy(lines->DiscountPercent(), FDiscount);
    OrdCalcCopy(lines->Notes(), Notes());
    lines->Post();
    StoreExisting(FExistingPromoCodesID, lines->Cur());
}

void TOrderCalcTable::TakeOverLinesOf(const TID &AOrder)
{
    // Prepares the rows for writing into AOrder after their own order is gone. The rows keep their
    // old line IDs; as those lines no longer exist, OrdCalcEditOrAppend appends new ones under
    // AOrder. What AOrder had before is dropped here, so the write replaces its lines instead of
    // adding to them.
    LogInfo(QStringLiteral("OrderCalc.TakeOverLinesOf ") + AOrder);
    // The lines the rows were read from went with their order.
    FDeletedExistingLivings.clear();
    FDeletedExistingServices.clear();
    FDeletedExistingServicesDepotInstances.clear();
    FDeletedExistingPromoCodes.clear();
    const auto drop = [&AOrder](TTlmTable *ALines, TTlmRefField *AOrderField) {
        if (!ALines || !ALines->Active())
            return;
        // The IDs are collected first and deleted after the walk, so that deleting does not
        // disturb the lines being walked.
        TIDs lines;
        ForEachLineOfOrder(ALines, AOrderField, AOrder, [&] { lines << ALines->Cur(); });
        if (lines.isEmpty())
            return;
        TTableUpdateLock lock(ALines, true);
        ALines->DeleteRecords(lines);
    };
    if (auto *living = dynamic_cast<TOrderLivingTable *>(Linked(u"OrderLiving")))
        drop(living, living->OrderID());
    if (auto *services = dynamic_cast<TOrderServicesTable *>(Linked(u"OrderServices"))) {
        // The sales are cancelled while the service lines are still there to be listed; after the
        // drop below their IDs could not be found by order any more.
        if (auto *depot = dynamic_cast<TBookingDepotInstsTable *>(Linked(u"DepotInsts"));
            depot && depot->Active()) {
            TIDs sold;
            ForEachLineOfOrder(services, services->Order(), AOrder, [&] { sold << services->Cur(); });
            if (!sold.isEmpty())
                depot->CancelSaleByOrderServices(sold);
        }
        drop(services, services->Order());
    }
    if (auto *codes = dynamic_cast<TOrderPromoCodesTable *>(Linked(u"OrderPromoCodes")))
        drop(codes, codes->Order());
    // Rows of bound orders that went with it go to AOrder.
    auto *orders = dynamic_cast<TOrdersTable *>(Linked(u"Orders"));
    // Without an Orders table no bound order can be found, so all bound rows then pass to AOrder.
    const auto exists = [orders](const TID &AID) {
        if (!orders)
            return false;
        TTableReadLock read(orders);
        return orders->Locate(AID);
    };
    TTableUpdateLock lock(this, false);
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        const TID bound = FBindedOrderID->Value();
        if (bound.isEmpty() || exists(bound))
            continue;
        Edit();
        // Clearing is enough to move the row, as RowOrder takes an empty bound order for AOrder.
        FBindedOrderID->Clear();
        Post();
    }
}

void TOrderCalcTable::ApplyValues(const TID &AOrder)
{
    // Null stands for all rows and makes this the full write, with the noted deletions and the
    // update of the order's depot mark.
    WriteRows(AOrder, nullptr);
}

void TOrderCalcTable::ApplyRows(const TID &AOrder, const TIDs &ARows)
{
    // Writes the listed rows alone. Rows outside the list and the noted deletions wait for a later
    // ApplyValues.
    WriteRows(AOrder, &ARows);
}

// Works in steps whose order matters: check that the needed tables exist, take the locks, delete
// the noted lines, write the rows, and last refresh the order itself.
void TOrderCalcTable::WriteRows(const TID &AOrder, const TIDs *AOnly)
{
    auto *living = dynamic_cast<TOrderLivingTable *>(Linked(u"OrderLiving"));
    // Nothing is written when a line table the rows need is missing.
    for (qint32 row = 0; row < RecordCount(); ++row) {
        // A loop of its own before any change, so that a missing table found at the last row does
        // not leave the earlier ones written.
        SetCurrentRecordIndex(row);
        if (AOnly && !AOnly->contains(Cur()))
            continue;
        const int mode = FMode->IsNull() ? 0 : FMode->Value();
        if (!living && (mode == ocmLiving || mode == ocmCustom))
            throw Exception(QStringLiteral("Не найдена таблица данных по заказам."));
        if (!Linked(u"OrderServices") && mode == ocmService)
            throw Exception(QStringLiteral("Не найдена таблица услуг и товаров в заказах."));
    }
    auto *services = dynamic_cast<TOrderServicesTable *>(Linked(u"OrderServices"));
    auto *promoCodes = dynamic_cast<TOrderPromoCodesTable *>(Linked(u"OrderPromoCodes"));
    auto *depot = dynamic_cast<TBookingDepotInstsTable *>(Linked(u"DepotInsts"));
    // A closed depot or promo code table is treated as missing. Promo code rows are then passed
    // over without a message, while a missing stay or service table raises above.
    if (depot && !depot->Active())
        depot = nullptr;
    if (promoCodes && !promoCodes->Active())
        promoCodes = nullptr;

    // Logging resumes and the update locks end in reverse order, also on
    // errors.
    struct TLoggingLock {
        TTlmTable *Table;
        explicit TLoggingLock(TTlmTable *ATable) : Table(ATable)
        {
            if (Table)
                Table->LockLogging();
        }
        ~TLoggingLock()
        {
            if (Table)
                Table->UnlockLogging();
        }
    };
    // Declared before the update locks and so destroyed after them: what the line tables do as
    // their update locks end still happens with logging off.
    const TLoggingLock servicesLogging(services), livingLogging(living);
    // Plain locks (not in std::optional, whose destructor may not raise):
    // a failure while a lock ends passes on to the caller.
    TTableUpdateLock depotLock(depot, true), livingLock(living, true),
        servicesLock(services, true), promoLock(promoCodes, true);
    TTableUpdateLock ownLock(this, true);

    // The deletions belong to the full write only; each list is emptied once used, so that a
    // repeated ApplyValues does not delete the same lines again.
    if (!AOnly) {
        if (living)
            living->DeleteRecords(FDeletedExistingLivings);
        FDeletedExistingLivings.clear();
        if (!FDeletedExistingServices.isEmpty()) {
            // Comes before the lines are deleted, as the depot finds the sold instances by the IDs
            // of these lines.
            if (depot)
                depot->CancelSaleByOrderServices(FDeletedExistingServicesDepotInstances);
            if (services)
                services->DeleteRecords(FDeletedExistingServices);
            FDeletedExistingServices.clear();
            FDeletedExistingServicesDepotInstances.clear();
        }
        if (promoCodes)
            promoCodes->DeleteRecords(FDeletedExistingPromoCodes);
        FDeletedExistingPromoCodes.clear();
    }

    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        if (AOnly && !AOnly->contains(Cur()))
            continue;
        // Resource rows and rows without a known mode end in the default branch and are left
        // unwritten.
        switch (FMode->IsNull() ? 0 : FMode->Value()) {
        case ocmLiving:
        case ocmCustom:
            ApplyLivingRow(AOrder);
            break;
        case ocmService:
            ApplyServiceRow(AOrder);
            break;
        case ocmPromoCode:
            if (promoCodes)
                ApplyPromoCodeRow(AOrder);
            break;
        default:
            break;
        }
    }

    if (AOnly)
        return;
    if (auto *orders = dynamic_cast<TOrdersTable *>(Linked(u"Orders"))) {
        TTableReadLock ordersLock(orders);
        // Runs after all service rows and their sales are written, as it works on the order's
        // services as they now stand. Only AOrder is updated here, not the bound orders.
        if (orders->Locate(AOrder))
            orders->UpdateCurrentOrderServicesSoldInDepot(false);
    }
}

// ---------------------------------------------------------------- jobs of an order

QStringList CalcOrderJobs(const TID &AOrder, const TIDs &ABindedOrders)
{
    // A table for this call alone: it is filled from the order and never applied, so the order's
    // lines stay as they are. Names come in the calculation's sort order and without their
    // measures.
    TOrderCalcTable calc;
    calc.CreateIndependent({});
    calc.ShowValues(AOrder, ABindedOrders);
    QStringList names;
    TTableReadLock lock(&calc);
    // Sorting gives IDs, so each row has to be made current before its name can be read.
    for (const TID &row : calc.SortIDs(calc.CollectAll()))
        if (calc.Locate(row))
            names << calc.NameNoMeasure()->Value();
    return names;
}

void ReadOrderLinesAhead(TTlmTable *AOrders)
{
    if (!AOrders)
        return;
    // The same four tables that FillFromOrder reads, so that loading them is done before a
    // calculation is shown.
    for (const char16_t *name :
         {u"OrderLiving", u"OrderServices", u"OrderPromoCodes", u"ResourceExecution"}) {
        TTlmTable *lines = LinkedTable(AOrders, QString::fromUtf16(name));
        if (!lines || !lines->Active())
            continue;
        // Loaded by a reference held for the while: the table stays loaded.
        // A load that fails is left to the dialog, which reports it as ever.
        try {
            TTableReference reference(lines);
            for (int i = 0; i < lines->MadeFieldCount(); ++i)
                if (TTlmField *field = lines->MadeFields(i); field->IsDataField())
                    field->DecodeKeptBlocksAhead();
        } catch (const std::exception &e) {
            // Caught inside the loop, so a table that fails to load does not keep the remaining
            // ones from being read.
            LogWarning(lines->TableName() + QStringLiteral(".ReadAhead ") + ExceptionText(e));
        }
    }
}
