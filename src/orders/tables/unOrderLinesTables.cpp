/*
 * Builds the tables of an order's lines and sums the money they hold. Each line refers to its
 * order, and the accommodation table finds an order's rows through an index kept on that
 * reference, then runs a filter over them that reads the current record. Lines report back to the
 * orders: any data change calls LinesChanged, while a post or delete outside loading, duplicating
 * and importing also drops the calculated line names and count. The orders may still be in making
 * while the accommodation table creates its fields, so fields taken from them are checked before
 * use. Registration runs once and hands the addresses of the three global pointers to the table
 * descriptors.
 */
#include "orders/tables/unOrderLinesTables.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unPromoCodesTables.h"
#include "engine/fields/unLookupFields.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unOrdersTable.h"

#include <limits>

// OrderLiving() in the header casts this pointer statically, so it has to hold a TOrderLivingTable
// or null.
TTlmTable *OrderLivingTable = nullptr;
TTlmTable *OrderServicesTable = nullptr;
TTlmTable *OrderPromoCodesTable = nullptr;

namespace
{

constexpr TLocalizedString sOrdLinesName{u"Name", u"Наименование"};
constexpr TLocalizedString sOrdLinesMeasure{u"Measure", u"Единица измерения"};
constexpr TLocalizedString sOrdLinesCount{u"Count", u"Количество"};

// The lines of an order changed: its line names and count are stale (every
// order's for an empty identifier).
void OrdLinesResetJobs(const TTlmTable *ALines, const TID &AOrder)
{
    // The orders are looked up among the existing tables and have to be active; if they are
    // missing or closed, nothing is reset. The cast goes to the base class that declares
    // ResetJobsCalculated, so another table derived from it would work too.
    if (auto *orders =
            dynamic_cast<TCustomOrders2Table *>(ExistingTable(ALines, QStringLiteral("Orders")));
        orders && orders->Active())
        orders->ResetJobsCalculated(AOrder);
}

// Unlike the reset above, this passes no order identifier, so it is a notice about the lines as a
// whole. It needs the concrete orders class, because LinesChanged is called on it.
void OrdLinesChanged(const TTlmTable *ALines)
{
    if (auto *orders =
            dynamic_cast<TOrdersTable *>(ExistingTable(ALines, QStringLiteral("Orders")));
        orders && orders->Active())
        orders->LinesChanged();
}

} // namespace

// ---------------------------------------------------------------- accommodation lines

TOrderLivingTable::TOrderLivingTable()
{
    SetTableCaption(QStringLiteral("Данные по заказам"));
}

void TOrderLivingTable::Create()
{
    TTlmTable::Create();
    LockLogging();
}

void TOrderLivingTable::CreateFields()
{
    TTlmTable::CreateFields();
    // The orders can be creating their own fields at this moment, so a table still in making is
    // accepted. Its field accessors may therefore still return null below.
    TTlmTable *orders = LinkedTableOrInMaking(this, QStringLiteral("Orders"));
    FOrderID = AddRefField(QStringLiteral("OrderID"), QStringLiteral("Заказ"), orders,
                           {foRequired, foLinkToOwnerTable});
    FOrderID->SetMacro(QStringLiteral("ORDERID"));
    FLivingKind =
        AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип начисления"), {foRequired});
    // A kind added here also needs its own case in LivingKindCaption, which gives any kind it does
    // not know the caption of a location use.
    TEnum &kinds = FLivingKind->Enum();
    kinds.Add(olkLocation, -1, LivingKindCaption(olkLocation));
    kinds.Add(olkDiscount, 140, LivingKindCaption(olkDiscount));
    kinds.Add(olkDeposit, 6, LivingKindCaption(olkDeposit));
    kinds.Add(olkDepositBack, 6, LivingKindCaption(olkDepositBack));
    kinds.Add(olkPromoSalary, 30, LivingKindCaption(olkPromoSalary));
    // Not required, so a discount or a custom charge can stand without a location. Such a line
    // drops out of the living sums when they are asked for one particular location.
    FLocationID = AddRefField(QStringLiteral("LocationID"), QStringLiteral("Location"),
                              LinkedTable(this, QStringLiteral("Rooms")));
    FLocationID->SetMacro(QStringLiteral("OBJECTID"));
    FFromDate = AddDateField(QStringLiteral("FromDate"), QStringLiteral("С даты"), {}, true);
    FFromDate->SetMacro(QStringLiteral("FROMDATE"));
    // This field also classifies the line: a name that is not empty makes it a custom charge, and
    // the sums by kind then pass over it whatever its kind says.
    FCustomName =
        AddStringField(QStringLiteral("Name"), LoadLocalizedString(sOrdLinesName), {foWidthLonger});
    FCustomName->SetMacro(QStringLiteral("CUSTOMNAME"));
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sOrdLinesCount));
    FCount->SetMacro(QStringLiteral("COUNT"));
    FTimes = AddFloatField(QStringLiteral("Days"), QStringLiteral("Количество времени"));
    FTimes->SetMacro(QStringLiteral("TIMES"));
    FTimeMode =
        AddEnumField(QStringLiteral("PerHour"), QStringLiteral("Тарификация"), {foRequired});
    // The time modes are copied from the orders so that both tables use the same values. When the
    // orders have no TimeMode field yet, nothing is copied and the enumeration stays as it was
    // created.
    if (auto *ordersTable = dynamic_cast<TOrdersTable *>(orders);
        ordersTable && ordersTable->TimeMode())
        FTimeMode->Enum().Assign(ordersTable->TimeMode()->Enum());
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FPrice->SetMacro(QStringLiteral("PRICE"));
    FDiscount = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
    FDiscount->SetMacro(QStringLiteral("DISCOUNT"));
    FPreSumm = AddCurrencyField(QStringLiteral("PreSumm"), QStringLiteral("Сумма без учета скидки"),
                                {foHideByDefault, foFooterSummary});
    FPreSumm->SetMacro(QStringLiteral("PRESUMM"));
    // The percent is passed as null, so this is the amount before the discount: price 100, count 2
    // and times 3 give 600 even on a line with 10 percent. The discount is therefore not among the
    // source fields. With no amount to set, the field stays empty, and CurrentSumm then gives an
    // empty result too.
    FPreSumm->InitCalcByEvent({FPrice, FCount, FTimes}, [this] {
        const TVariant amount = CalcDiscountedAmount(FPrice, FCount, FTimes, nullptr);
        if (!amount.IsNull())
            FPreSumm->SetAsVariant(amount);
    });
}

// PreSumm decides whether there is a sum at all, but the amount is calculated afresh from the
// fields and not taken off PreSumm. Price 100, count 2, times 3 and 10 percent give 600 less 60,
// that is 540.
TNullableMoney TOrderLivingTable::CurrentSumm()
{
    TNullableMoney summ;
    if (FPreSumm->IsNull())
        return summ;
    // The calculation's rounding: the price × count × times less the percent,
    // then to kopecks.
    const TVariant amount = CalcDiscountedAmount(FPrice, FCount, FTimes, FDiscount);
    // PreSumm has a value at this point, so an empty calculation is added as zero and the line
    // still counts as having a sum.
    summ.Add(amount.IsNull() ? TMoney() : amount.ToMoney());
    return summ;
}

QString TOrderLivingTable::CurrentDisplayName()
{
    return QStringLiteral("Заказ %1").arg(FOrderID->Value());
}

bool TOrderLivingTable::CurrentIsLocationUse()
{
    return FCustomName->Value().isEmpty() && FLivingKind->Value() == olkLocation;
}

// The rows come from the index kept on OrderID, so repeated sums over an unchanged table need no
// new pass.
QList<qint32> TOrderLivingTable::LinesOf(const TIDs &AOrders)
{
    return FIndex.Rows(this, FOrderID, AOrders);
}

// The filter sits in AAdd, which is called with each line as the current record and adds to the
// sum or leaves it alone. If it adds nothing for any line, the result stays empty instead of
// becoming zero.
TNullableMoney TOrderLivingTable::SumLines(const TIDs &AOrders,
                                           const std::function<void(TNullableMoney &)> &AAdd)
{
    TNullableMoney sum;
    // Taken before LinesOf, because row numbers hold only while the table cannot change, and kept
    // through the loop, which moves the current record.
    TTableReadLock lock(this);
    for (qint32 row : LinesOf(AOrders)) {
        SetCurrentRecordIndex(row);
        AAdd(sum);
    }
    return sum;
}

namespace
{

// An empty value is skipped and not added as zero, so a sum made of empty lines stays empty.
void OrdLinesAdd(TNullableMoney &ASum, const TNullableMoney &AValue)
{
    if (AValue.HasValue)
        ASum.Add(AValue.Value);
}

} // namespace

// An empty ALocation takes the lines of every location.
TNullableMoney TOrderLivingTable::CalcLivingSumm(const TIDs &AOrders, const TID &ALocation)
{
    return SumLines(AOrders, [&](TNullableMoney &ASum) {
        if (CurrentIsLocationUse() && (ALocation.isEmpty() || FLocationID->Value() == ALocation))
            OrdLinesAdd(ASum, CurrentSumm());
    });
}

// Same lines as in CalcLivingSumm, but it adds the PreSumm field, so the percent discounts are not
// taken off.
TNullableMoney TOrderLivingTable::CalcLivingPreSumm(const TIDs &AOrders, const TID &ALocation)
{
    return SumLines(AOrders, [&](TNullableMoney &ASum) {
        if (CurrentIsLocationUse() && (ALocation.isEmpty() || FLocationID->Value() == ALocation))
            AddFieldValue(ASum, FPreSumm);
    });
}

TNullableMoney TOrderLivingTable::CalcDepositSumm(const TIDs &AOrders)
{
    return SumLines(AOrders, [&](TNullableMoney &ASum) {
        if (FCustomName->Value().isEmpty() && FLivingKind->Value() == olkDeposit)
            OrdLinesAdd(ASum, CurrentSumm());
    });
}

// Both kinds are added with the sign they carry; nothing is negated here. A deposit of 500 and a
// return line of -500 give 0, and CalcDepositSumm gives 500 for the same lines.
TNullableMoney TOrderLivingTable::CalcDepositWithBackSumm(const TIDs &AOrders)
{
    return SumLines(AOrders, [&](TNullableMoney &ASum) {
        const int kind = FLivingKind->Value();
        if (FCustomName->Value().isEmpty() && (kind == olkDeposit || kind == olkDepositBack))
            OrdLinesAdd(ASum, CurrentSumm());
    });
}

TNullableMoney TOrderLivingTable::CalcPromoSalary(const TIDs &AOrders)
{
    return SumLines(AOrders, [&](TNullableMoney &ASum) {
        if (FCustomName->Value().isEmpty() && FLivingKind->Value() == olkPromoSalary)
            OrdLinesAdd(ASum, CurrentSumm());
    });
}

// The counterpart of the sums by kind: they ask for an empty name, this one for a filled one, so a
// line is not counted on both sides.
TNullableMoney TOrderLivingTable::CalcCustomsSumm(const TIDs &AOrders)
{
    return SumLines(AOrders, [&](TNullableMoney &ASum) {
        if (!FCustomName->Value().isEmpty())
            OrdLinesAdd(ASum, CurrentSumm());
    });
}

// Gives the discount as a positive amount from two sources. A discount line with a sum of -50 adds
// 50, and a line of 300 with 10 percent adds 300 - 270 = 30. Named lines take part through their
// percent as well.
TNullableMoney TOrderLivingTable::CalcDiscountSumm(const TIDs &AOrders)
{
    return SumLines(AOrders, [&](TNullableMoney &ASum) {
        if (FCustomName->Value().isEmpty() && FLivingKind->Value() == olkDiscount) {
            const TNullableMoney summ = CurrentSumm();
            ASum.Add(TMoney() - (summ.HasValue ? summ.Value : TMoney()));
            // The line's own percent is already inside CurrentSumm, so going on to the percent
            // branch would count it twice.
            return;
        }
        if (FDiscount->IsNull())
            return;
        // Both amounts go through the same rounding calculation, so the difference is exactly what
        // separates the full sum from the one CurrentSumm gives, to the kopeck.
        const TVariant full = CalcDiscountedAmount(FPrice, FCount, FTimes, nullptr);
        const TVariant discounted = CalcDiscountedAmount(FPrice, FCount, FTimes, FDiscount);
        const TMoney fullMoney = full.IsNull() ? TMoney() : full.ToMoney();
        const TMoney discountedMoney = discounted.IsNull() ? TMoney() : discounted.ToMoney();
        ASum.Add(fullMoney - discountedMoney);
    });
}

void TOrderLivingTable::DataChanged()
{
    TTlmTable::DataChanged();
    OrdLinesChanged(this);
}

void TOrderLivingTable::AfterDelete()
{
    TTlmTable::AfterDelete();
    // The empty identifier resets every order, since the deleted line is no longer there to name
    // its own. Bulk operations skip this, as it would run again for each line.
    if (!Loading() && !Duplicating() && !Importing())
        OrdLinesResetJobs(this, TID());
}

void TOrderLivingTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    // After a post the line is still current, so the reset can be limited to its own order.
    if (!Loading() && !Duplicating() && !Importing())
        OrdLinesResetJobs(this, FOrderID->Value());
}

// ---------------------------------------------------------------- promo-code lines

TCustomPromoCodeJobsTable::TCustomPromoCodeJobsTable()
{
    SetImageIndex(140);
}

void TCustomPromoCodeJobsTable::Create()
{
    NeedModule(ModulePromoCodes);
    SetTableCaption(QStringLiteral("Промокоды в заказах"));
    TCustomJobsTable::Create();
}

// Only the options are widened; the name and caption arrive with the base's values and stay as
// they are.
void TCustomPromoCodeJobsTable::GetOrderFieldParams(QString &AName, QString &ACaption,
                                                    TTlmFieldOptions &AOptions)
{
    AOptions = AOptions + foLinkToOwnerTableNoArchiveByOwner;
}

// The order reference is created first, then the promo code, since the lookup for the name needs
// FPromoCode to exist.
void TCustomPromoCodeJobsTable::CreateOrderFields()
{
    CreateOrderField();
    TTlmTable *codes = LinkedTable(this, QStringLiteral("PromoCodes"));
    const TLookupOrRef code = AddLookupOrRef(this, QStringLiteral("PromoCode"),
                                             QStringLiteral("Промокод"), {foRequired}, codes);
    FPromoCode = code.ID;
    // Without a promo-code table, or one without a name field, FullName becomes an ordinary string
    // field, so the macro and the display name below have a field to attach to either way.
    if (codes && codes->NameField())
        FFullName =
            AddLookupStringField(QStringLiteral("FullName"), LoadLocalizedString(sOrdLinesName),
                                 {foWidthLong}, FPromoCode, codes->NameField());
    else
        FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sOrdLinesName),
                                   {foWidthLong});
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
    FMeasure = AddStringField(QStringLiteral("Measure"), LoadLocalizedString(sOrdLinesMeasure),
                              {foWidthSmall, foAlignCenter});
    FMeasure->SetMacro(QStringLiteral("MEASURE"));
    // A constant with no source fields: each line shows the same unit.
    FMeasure->InitCalcByEvent({}, [this] { FMeasure->SetValue(QStringLiteral("промокод")); });
}

// ---------------------------------------------------------------- order lines

void TOrderServicesTable::Create()
{
    SetTableCaption(QStringLiteral("Услуги и товары в заказах"));
    TCustomServiceJobsTable::Create();
    // Changes to these lines stay out of the action log, as with the accommodation lines.
    LockLogging();
}

void TOrderServicesTable::CreateFields()
{
    TCustomServiceJobsTable::CreateFields();
    FAddMode =
        AddIntegerField(QStringLiteral("AddMode"), QString(), {foRequired},
                        std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

TTlmTable *TOrderServicesTable::GetOrdersTable()
{
    return LinkedTable(this, QStringLiteral("Orders"));
}

void TOrderServicesTable::DataChanged()
{
    TCustomServiceJobsTable::DataChanged();
    OrdLinesChanged(this);
}

void TOrderServicesTable::AfterDelete()
{
    TCustomServiceJobsTable::AfterDelete();
    // As with the accommodation lines, a delete resets every order and a post just its own.
    if (!Loading() && !Duplicating() && !Importing())
        OrdLinesResetJobs(this, TID());
}

void TOrderServicesTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomServiceJobsTable::AfterPost(AInsertingIndex, AEditingIndex);
    if (!Loading() && !Duplicating() && !Importing())
        OrdLinesResetJobs(this, Order()->Value());
}

TTlmTable *TOrderPromoCodesTable::GetOrdersTable()
{
    return LinkedTable(this, QStringLiteral("Orders"));
}

void RegisterOrderLinesTables()
{
    static bool registered = false;
    // RegisterOrdersTable calls this too, so a second call has to leave the descriptors unchanged.
    if (registered)
        return;
    registered = true;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&OrderLivingTable, TableCreatorOf<TOrderLivingTable>(), etoArchiving,
                    QStringLiteral("OrderLiving"), QStringLiteral("O1"));
    descriptors.Add(&OrderServicesTable, TableCreatorOf<TOrderServicesTable>(), etoArchiving,
                    QStringLiteral("OrderServices"), QStringLiteral("O2"));
    // Registered without etoArchiving, unlike the two tables above.
    descriptors.Add(&OrderPromoCodesTable, TableCreatorOf<TOrderPromoCodesTable>(), {},
                    QStringLiteral("OrderPromoCodes"), QStringLiteral("O4"));
}
