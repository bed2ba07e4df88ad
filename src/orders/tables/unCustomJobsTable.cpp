/*
 * Builds the columns of order lines and keeps their sums up to date. The calculated money fields
 * form a chain: price, count and times give the sum before discount, then come the discount value,
 * the final sum and the unit price after discount, each recalculated by an event on the fields it
 * depends on. Totals over orders read those stored results through the row index of the Order
 * field. Service lines put lookups in place of the typed name and measure, and can be copied out
 * as invoice lines.
 */
#include "orders/tables/unCustomJobsTable.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "engine/fields/unLookupFields.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unServicesTables.h"

namespace
{

constexpr TLocalizedString sCustomJobsName{u"Name", u"Наименование"};
constexpr TLocalizedString sCustomJobsMeasure{u"Measure", u"Единица измерения"};
constexpr TLocalizedString sCustomJobsCount{u"Count", u"Количество"};

} // namespace

// ---------------------------------------------------------------- lines

TCustomJobsTable::TCustomJobsTable()
{
    SetSelectRecordOnFirstShowing(srfsLastAdded);
}

// The order of creation matters: each InitCalcByEvent takes the pointers of its source fields, so
// those fields must be made before it. CreateOrderFields runs first because it is virtual and may
// already provide FMeasure.
void TCustomJobsTable::CreateFields()
{
    TTlmTable::CreateFields();
    CreateOrderFields();
    // Service lines with a services table have made Measure as a lookup by now; without this test
    // a second field of the same name would be added over it.
    if (!FMeasure) {
        FMeasure = AddStringField(QStringLiteral("Measure"), LoadLocalizedString(sCustomJobsMeasure),
                                  {foWidthSmall, foAlignCenter});
        FMeasure->SetMacro(QStringLiteral("MEASURE"));
    }
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sCustomJobsCount), {foFooterSummary});
    FCount->SetMacro(QStringLiteral("COUNT"));
    FCount->SetNewRecordDefaultValue(TVariant(1.0));

    QString timesName = QStringLiteral("Times");
    QString timesCaption = QStringLiteral("Множитель");
    TTlmFieldOptions timesOptions;
    // A descendant may change the name, caption and options set above through the references.
    // Service lines call the field Days, yet the macro stays TIMES for every table, so templates
    // need not know the difference.
    GetTimesFieldParams(timesName, timesCaption, timesOptions);
    FTimes = AddFloatField(timesName, timesCaption, timesOptions);
    FTimes->SetMacro(QStringLiteral("TIMES"));
    FTimes->SetDescription(QStringLiteral("Дополнительный множитель для поля количества. Если "
                                          "значение не задано, то понимается равным 1."));

    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FPrice->SetMacro(QStringLiteral("PRICE"));
    FPrice->SetDescription(QStringLiteral("Цена за единицу."));
    FPreDiscountSumm = AddCurrencyField(QStringLiteral("PreDiscountSumm"),
                                        QStringLiteral("Стоимость без учета скидки"),
                                        {foFooterSummary});
    FPreDiscountSumm->SetMacro(QStringLiteral("PREDISCOUNTSUMM"));
    // First link of the chain. The fields below listen to this result, so a new price, count or
    // multiplier reaches them through it.
    FPreDiscountSumm->InitCalcByEvent({FPrice, FTimes, FCount}, [this] { CalcPreDiscountSumm(); });
    FDiscountPercent = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
    FDiscountPercent->SetMacro(QStringLiteral("DISCOUNT"));
    FDiscountPercent->SetDescription(QStringLiteral("Скидка в процентах от стоимости."));
    FDiscountFixed =
        AddCurrencyField(QStringLiteral("DiscountFixed"), QStringLiteral("Скидка фиксированная"));
    FDiscountFixed->SetMacro(QStringLiteral("DISCOUNTFIXED"));
    FDiscountFixed->SetDescription(QStringLiteral(
        "Фиксированная скидка применяется к стоимости после скидки в процентах."));
    FDiscountValue =
        AddCurrencyField(QStringLiteral("DiscountValue"), QStringLiteral("Значение скидки"),
                         {foHideByDefault, foFooterSummary});
    FDiscountValue->SetMacro(QStringLiteral("DISCOUNTVALUE"));
    FDiscountValue->SetDescription(QStringLiteral("Рассчитанное значение скидки."));
    // The calculation also reads price, count and times, which are not listed here; their changes
    // arrive by way of PreDiscountSumm.
    FDiscountValue->InitCalcByEvent({FPreDiscountSumm, FDiscountPercent, FDiscountFixed},
                                    [this] { CalcDiscountValue(); });
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Стоимость"), {foFooterSummary});
    FSumm->SetMacro(QStringLiteral("SUMM"));
    FSumm->InitCalcByEvent({FPreDiscountSumm, FDiscountValue}, [this] { CalcSumm(); });
    FPreDiscountPrice = AddCurrencyField(QStringLiteral("PreDiscountPrice"),
                                         QStringLiteral("Цена с учетом скидки"));
    FPreDiscountPrice->SetMacro(QStringLiteral("PREDISCOUNTPRICE"));
    FPreDiscountPrice->SetDescription(
        QStringLiteral("Рассчитанное значение цены с учетом скидки."));
    FPreDiscountPrice->InitCalcByEvent({FSumm, FCount, FTimes}, [this] { CalcPreDiscountPrice(); });
    AddNotesField();
}

// Leaves FOrder on the reference field in both branches, so that the code selecting lines by order
// works the same whether the user sees a lookup or a bare identifier. The name, caption and
// options can be changed by GetOrderFieldParams before the field is made.
void TCustomJobsTable::CreateOrderField()
{
    QString name = QStringLiteral("Order");
    QString caption = QStringLiteral("Заказ");
    TTlmFieldOptions options{foRequired, foLinkToOwnerTable};
    GetOrderFieldParams(name, caption, options);
    // Null in the base class. The field search is then skipped and AddLookupOrRef receives the
    // null table.
    TTlmTable *orders = GetOrdersTable();
    auto *fullName =
        orders ? dynamic_cast<TTlmCustomStringField *>(orders->FieldByName(QStringLiteral("FullName")))
               : nullptr;
    TTlmCustomDataCell *cell = nullptr;
    if (fullName) {
        TTlmLookupField *lookup = AddLookupFieldByResultField(name, caption, options, fullName);
        FOrder = lookup->ID();
        cell = lookup->Name();
    } else {
        const TLookupOrRef ref = AddLookupOrRef(this, name, caption, options, orders);
        FOrder = ref.ID;
        cell = ref.Lookup ? static_cast<TTlmCustomDataCell *>(ref.Lookup->Name()) : ref.ID;
    }
    // The macro and description go to the cell the user sees: the lookup's name part, or the
    // reference itself when there is no lookup. A cell that is not a TTlmField gets neither.
    if (auto *field = dynamic_cast<TTlmField *>(cell)) {
        field->SetMacro(QStringLiteral("ORDER"));
        field->SetDescription(QStringLiteral("Заказ, в котором используется компонент."));
    }
}

void TCustomJobsTable::CreateOrderFields()
{
    CreateOrderField();
    FFullName =
        AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sCustomJobsName), {foWidthLong});
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
}

// The null last argument stands where CalcDiscountValue passes the percent field, so this amount
// is taken before any discount. A Null amount writes nothing.
void TCustomJobsTable::CalcPreDiscountSumm()
{
    const TVariant amount = CalcDiscountedAmount(FPrice, FCount, FTimes, nullptr);
    if (!amount.IsNull())
        FPreDiscountSumm->SetAsVariant(amount);
}

void TCustomJobsTable::CalcDiscountValue()
{
    const TMoney pre = MoneyOrZero(FPreDiscountSumm);
    const int percent = FDiscountPercent->IsNull() ? 0 : FDiscountPercent->Value();
    // What the percent leaves is rounded as the order's calculation rounds a
    // line (CalcDiscountedAmount), so that the lines add up to its price.
    if (pre != TMoney() && percent != 0) {
        const TVariant left = CalcDiscountedAmount(FPrice, FCount, FTimes, FDiscountPercent);
        FDiscountValue->SetValue(pre - (left.IsNull() ? TMoney() : left.ToMoney()) +
                                 MoneyOrZero(FDiscountFixed));
    } else if (!FDiscountFixed->IsNull()) {
        FDiscountValue->SetValue(FDiscountFixed->Value());
    }
}

// An empty operand counts as zero, so a line without a discount gets its full sum. Only when both
// are empty is Summ left unwritten.
void TCustomJobsTable::CalcSumm()
{
    if (FPreDiscountSumm->IsNull() && FDiscountValue->IsNull())
        return;
    FSumm->SetValue(MoneyOrZero(FPreDiscountSumm) - MoneyOrZero(FDiscountValue));
}

// Works back from the final sum to one unit: a Summ of 85.00 with a count of 2 and no multiplier
// gives 42.50. A count or multiplier that is empty, zero or negative is left out of the division,
// which also keeps it from dividing by zero.
void TCustomJobsTable::CalcPreDiscountPrice()
{
    if (FSumm->IsNull())
        return;
    double value = FSumm->Value().ToDouble();
    const double count = FCount->IsNull() ? 0 : FCount->Value();
    if (count > 0)
        value /= count;
    const double times = FTimes->IsNull() ? 0 : FTimes->Value();
    if (times > 0)
        value /= times;
    FPreDiscountPrice->SetValue(TMoney::FromDouble(value));
}

// FOrder is null until the fields are created; the answer is then an empty list.
QList<qint32> TCustomJobsTable::LinesOf(const TIDs &AOrders)
{
    return FOrder ? FLines.Rows(this, FOrder, AOrders) : QList<qint32>();
}

// Totals the stored Summ values, unlike the private method of the same name, which calculates one
// line. The read lock is taken before the rows are asked for and held while the current record
// moves, because the row numbers hold only for the table as it stood then.
TNullableMoney TCustomJobsTable::CalcSumm(const TIDs &AOrders)
{
    TNullableMoney sum;
    TTableReadLock lock(this);
    for (qint32 row : LinesOf(AOrders)) {
        SetCurrentRecordIndex(row);
        AddFieldValue(sum, FSumm);
    }
    return sum;
}

TNullableMoney TCustomJobsTable::CalcDiscountSumm(const TID &AOrder)
{
    TNullableMoney sum;
    TTableReadLock lock(this);
    for (qint32 row : LinesOf({AOrder})) {
        SetCurrentRecordIndex(row);
        // Tests the discount inputs and not the calculated value, so a line with neither input
        // adds nothing to the total.
        if (FDiscountPercent->HasValue() || FDiscountFixed->HasValue())
            AddFieldValue(sum, FDiscountValue);
    }
    return sum;
}

// CurrentCheckState is the hook for descendants: a line that fails it is coloured whatever the
// field, before the inherited colouring is asked.
TTlmTableColoring TCustomJobsTable::CurrentColoring(TTlmField *AField)
{
    if (!CurrentCheckState())
        return tclImportant;
    return TTlmTable::CurrentColoring(AField);
}

// ---------------------------------------------------------------- service lines

TCustomServiceJobsTable::TCustomServiceJobsTable()
{
    SetImageIndex(45);
}

void TCustomServiceJobsTable::Create()
{
    NeedModule(ModuleServices);
    TCustomJobsTable::Create();
}

// Called from the middle of the base CreateFields. With a services table it sets FMeasure, and the
// base then skips its own; without one it leaves FMeasure null and the base adds a plain text
// field.
void TCustomServiceJobsTable::CreateOrderFields()
{
    CreateOrderField();
    TTlmTable *services = LinkedTable(this, ServicesTableName());
    const TLookupOrRef service = AddLookupOrRef(this, QStringLiteral("Service"),
                                                QStringLiteral("Услуга или товар"), {foRequired},
                                                services);
    FService = service.ID;
    // Lookup is null when only a plain reference could be made, and there is then no name part to
    // carry the macro.
    if (service.Lookup)
        service.Lookup->Name()->SetMacro(QStringLiteral("SERVICE"));
    auto *servicesTable = dynamic_cast<TServicesTable *>(services);
    if (servicesTable) {
        FFullName = AddLookupStringField(QStringLiteral("FullName"), LoadLocalizedString(sCustomJobsName),
                                         {foWidthLong}, FService, servicesTable->NameField());
        FMeasure = AddLookupStringField(QStringLiteral("Measure"), LoadLocalizedString(sCustomJobsMeasure),
                                        {foWidthSmall, foAlignCenter}, FService,
                                        servicesTable->Measure());
        FMeasure->SetMacro(QStringLiteral("MEASURE"));
    } else {
        FFullName =
            AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sCustomJobsName), {foWidthLong});
    }
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
}

void TCustomServiceJobsTable::CreateFields()
{
    TCustomJobsTable::CreateFields();
    FDate = AddDateField(QStringLiteral("Date"), QStringLiteral("Дата исполнения"), {}, true);
}

void TCustomServiceJobsTable::GetTimesFieldParams(QString &AName, QString &ACaption,
                                                  TTlmFieldOptions &AOptions)
{
    AName = QStringLiteral("Days");
    ACaption = QStringLiteral("Дни/часы");
}

// Null when the reference does not lead to a services table or the line has no service; otherwise
// the department is looked up by the service's identifier.
TVariant TCustomServiceJobsTable::CurrentReceiptDepartment()
{
    auto *services = dynamic_cast<TServicesTable *>(FService->RefTo());
    if (!services || FService->IsNull())
        return TVariant();
    return services->Lookup(FService->Value(), services->CashRegisterDepartment());
}

// Goes through this table's lines and appends one posted invoice line for each that passes the
// tests. Both locks last until the method returns; the one on the services exists only when that
// table does.
void TCustomServiceJobsTable::FillInvoiceItems(TTlmRefField *AOwnerField, const TID &AOwner,
                                               TCustomInvoiceItemsTable *AItems)
{
    auto *services = dynamic_cast<TServicesTable *>(FService->RefTo());
    TTableUpdateLock itemsLock(AItems, false);
    std::optional<TTableReadLock> servicesLock;
    if (services)
        servicesLock.emplace(services);
    bool stop = false;
    ForEachRead(
        [&] {
            // Leaves the callback for this line only; stop is not set anywhere here, so the pass
            // goes on to the next line.
            if (AOwnerField->Value() != AOwner)
                return;
            // Hidden is read from the services' current row, so Locate must succeed first. A line
            // without a service, or whose service is not found, is kept.
            if (services && !FService->IsNull() && services->Locate(FService->Value()) &&
                services->Hidden()->Value())
                return;
            const TVariant department = CurrentReceiptDepartment();
            AItems->Append();
            AItems->ReceiptObjectType()->SetValue(CurrentReceiptObjectType());
            AItems->ReceiptDepartment()->SetAsVariant(department);
            AItems->Key()->SetValue(Cur());
            AItems->Kind()->SetValue(iikService);
            AItems->Name()->SetValue(FFullName->Value());
            AItems->Measure()->SetValue(FMeasure->Value());
            // The multiplier is folded into the count: 2 with a multiplier of 3 becomes 6, and 2
            // with an empty multiplier stays 2. An empty count is not set at all, even when there
            // is a multiplier.
            if (!Count()->IsNull()) {
                double count = Count()->Value();
                if (!Times()->IsNull())
                    count *= Times()->Value();
                AItems->Count()->SetValue(count);
            }
            // The price and both discount terms are handed over, not the DiscountValue and Summ
            // calculated here.
            AItems->Price()->Copy(Price());
            AItems->DiscountPercent()->Copy(DiscountPercent());
            AItems->DiscountFixed()->Copy(DiscountFixed());
            AItems->Post();
        },
        feoNoSetWaitCursor, stop);
}
