/*
 * Works out pay around an order: for the worker who made it out, for its agent, and for partners
 * whose services or rooms it uses. The calculations share one pattern: find the tariff record, add
 * a percent of a sum and a fixed part, and collect a readable explanation alongside. Results start
 * empty and become a number only when some tariff applies. The tariffs are read from the current
 * record of their table, so locating that record must come before the calculation. Partner
 * routines first total the matching order lines, then look up the tariffs.
 */
#include "orders/tables/unOrderCreateTaxTable.h"

#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

// Registration hands over the address of this pointer. OrderCreateTax() casts it without a check,
// so it may only ever hold a TOrderCreateTaxTable or null.
TTlmTable *OrderCreateTaxTable = nullptr;

namespace {

QString NumberText(double AValue)
{
    // Uses the configured decimal separator, so numbers in the explanations look like the rest of
    // the program's output.
    return FloatToGeneralText(AValue, FormatSettings().DecimalSeparator);
}

QString MoneyText(TMoney AValue)
{
    return CurrToDisplayStr(AValue, true, false);
}

QString MoneyText(const TVariant &AValue)
{
    // An empty value is written as a zero amount, so an explanation always has a sum to show.
    return MoneyText(AValue.IsNull() ? TMoney() : TMoney::FromDouble(AValue.ToFloat()));
}

// "5% от 10 000 руб."
void AppendPercentOf(QString &ADetails, double APercent, const TVariant &ABase)
{
    AppendWithPlus(ADetails, NumberText(APercent) + QStringLiteral("% от ") + MoneyText(ABase));
}

TVariant PercentOf(double APercent, const TVariant &ABase)
{
    // An empty base counts as zero, so the result is a number, never empty: 5 of 10000 gives 500,
    // 5 of nothing gives 0. Callers that want "no pay" must test the base themselves.
    return TVariant(APercent * (ABase.IsNull() ? 0.0 : ABase.ToFloat()) / 100.0);
}

} // namespace

// ---------------------------------------------------------------- rates for making out orders

void TOrderCreateTaxTable::Create()
{
    SetTableCaption(QStringLiteral("Тарифы оплат за оформление заказов"));
    SetTableDescription(
        QStringLiteral("Таблица содержит тарифы оплат сотрудникам за оформление заказов."));
    // The base has to run before the sort list is built, as the list takes pointers to fields that
    // must exist by then.
    TCustomSalaryTaxTable::Create();
    TTlmFieldDynArray fields{ActualFrom()};
    // The employee group is optional; without it the rates are sorted by their start date alone.
    if (FEmployeeGroup)
        fields.append(FEmployeeGroup->Name());
    SetSortFieldsByDefault(fields);
}

void TOrderCreateTaxTable::CreateConditionFields()
{
    TCustomSalaryTaxTable::CreateConditionFields();
    FIncludeNonFinished = AddBooleanField(QStringLiteral("IncludeNonFinished"),
                                          QStringLiteral("Включая также незавершенные заказы"));
    FIncludeCancelled = AddBooleanField(QStringLiteral("IncludeCancelled"),
                                        QStringLiteral("Включая также аннулированные заказы"));
    // The formula is bound to the Orders table, so a condition can refer to the fields of an
    // order.
    AddConditionFormulaField(LinkedTable(this, QStringLiteral("Orders")));
}

void TOrderCreateTaxTable::CreateResultFields()
{
    TCustomSalaryTaxTable::CreateResultFields();
    FSalaryPercent =
        AddPercentField(QStringLiteral("SalaryPercent"), QStringLiteral("Процент от стоимости заказа"));
    FSalaryPercent->SetMacro(QStringLiteral("SALARYPERCENT"));
    FSalaryFixed = AddCurrencyField(QStringLiteral("SalaryFixed"), QStringLiteral("Оплата за факт заказа"));
    FSalaryFixed->SetDescription(QStringLiteral("Фиксированный тариф за оформление заказа."));
    FSalaryFixed->SetMacro(QStringLiteral("SALARYFIXED"));
    // A filled result formula takes the place of the percent and the fixed sum above, see
    // CalcSalaryForCurrentOrder().
    AddResultFormulaFields(LinkedTable(this, QStringLiteral("Orders")), true);
}

bool TOrderCreateTaxTable::LocateTaxForCurrentOrder(const TIDs &AEmployeeMarks)
{
    auto *orders = dynamic_cast<TOrdersTable *>(LinkedTable(this, QStringLiteral("Orders")));
    // Without a current order there is no state or creation date to match a rate against.
    if (!orders || orders->Cur().isEmpty())
        return false;
    // The state is read once, before the search, so each candidate rate is tested against the same
    // order.
    const int state = orders->State()->Value();
    // The callback reads the include flags of this table's current record, so its answer belongs
    // to the rate being examined. A cancelled order looks only at FIncludeCancelled;
    // FIncludeNonFinished does not let it in.
    return LocateTax(AEmployeeMarks, orders->CurrentCreateDate(), orders, nullptr, [&] {
        if (state == osDeparted)
            return true;
        if (state == osCancelled)
            return FIncludeCancelled->Value();
        return FIncludeNonFinished->Value();
    });
}

TVariant TOrderCreateTaxTable::CalcSalaryForCurrentOrder(QString *ADetails)
{
    auto *orders = dynamic_cast<TOrdersTable *>(LinkedTable(this, QStringLiteral("Orders")));
    // The formula wins outright: the percent and the fixed sum are not added to it. With no
    // formula, or no current order to read it on, the plain tariffs below are used.
    if (ResultFormula() && !ResultFormula()->IsNull() && orders && !orders->Cur().isEmpty()) {
        TVariant result;
        CurrentCalcResult(orders, result, ADetails);
        return result;
    }
    TVariant result;
    QString details;
    // An order without a price still adds a zero part here, so the pay becomes 0 rather than
    // empty. At a price of 10000, a rate of 5 percent and a fixed 300 give 500 + 300 = 800.
    if (!FSalaryPercent->IsNull() && orders) {
        const TVariant price =
            orders->Price()->IsNull() ? TVariant() : TVariant(orders->Price()->Value());
        result = NullableAdd(result, PercentOf(FSalaryPercent->Value(), price));
        AppendPercentOf(details, FSalaryPercent->Value(), price);
    }
    if (!FSalaryFixed->IsNull()) {
        result = NullableAdd(result, TVariant(FSalaryFixed->Value().ToDouble()));
        AppendWithPlus(details, MoneyText(FSalaryFixed->Value()));
    }
    // The parts are collected apart and joined to the caller's text in one go. ADetails may be
    // null when no explanation is wanted.
    if (ADetails)
        AppendWithPlus(*ADetails, details);
    return result;
}

// ---------------------------------------------------------------- partners' services and rooms

namespace {

TIDs RecordsOfPartner(TTlmTable *ATable, TTlmRefField *APartnerField, const TID &APartner)
{
    TIDs result;
    // An empty partner must stop here, or the comparison below would match the records that have
    // no partner.
    if (!ATable || !APartnerField || APartner.isEmpty())
        return result;
    TTableReadLock lock(ATable);
    if (!ATable->Locate1(APartnerField, TVariant(APartner)))
        return result;
    // Locate1 only finds the first match. Further ones need not be adjacent, so the scan runs to
    // the end of the table and tests each record.
    for (; !ATable->Eof(); ATable->Next())
        if (APartnerField->Value() == APartner)
            result.append(ATable->Cur());
    return result;
}

} // namespace

TIDs GetPartnerServices(const TID &APartner)
{
    auto *services = static_cast<TServicesTable *>(ServicesTable);
    // With no table the field is null too, and RecordsOfPartner() answers with an empty list.
    return RecordsOfPartner(services, services ? services->Partner() : nullptr, APartner);
}

TIDs GetPartnerItems(const TID &APartner)
{
    TRoomsTable *rooms = Rooms();
    return RecordsOfPartner(rooms, rooms ? rooms->Partner() : nullptr, APartner);
}

void CalcPercentAndFixedPayment(const TVariant &ACount, const TVariant &ABase,
                                TTlmPricesField *APercentField, TVariant &AResult,
                                QString &ADetails, TTlmIntegerField *AMaxCountField,
                                TTlmPricesField *AFixedField, TDateTime ADate)
{
    // The result is reset but ADetails is not, so successive calls can build up one explanation.
    AResult = TVariant();
    // Both tariffs depend on the date and come from the record their table stands on; the caller
    // must have located it. An empty tariff adds neither money nor text.
    const TVariant percent = APercentField->GetAsValueOnDate(ADate);
    if (!percent.IsNull()) {
        AResult = NullableAdd(AResult, PercentOf(percent.ToFloat(), ABase));
        AppendPercentOf(ADetails, percent.ToFloat(), ABase);
    }
    const TVariant fixed = AFixedField->GetAsValueOnDate(ADate);
    if (!fixed.IsNull()) {
        double count = ACount.IsNull() ? 0.0 : ACount.ToFloat();
        // The cap limits only the count for the fixed tariff, not the percent part. With a count
        // of 7, a maximum of 5 and a tariff of 200 the part is 1000. A null field or an empty
        // maximum means no cap, while a maximum of 0 is a real cap.
        if (AMaxCountField && !AMaxCountField->IsNull() && count >= AMaxCountField->Value())
            count = AMaxCountField->Value();
        AResult = NullableAdd(AResult, TVariant(fixed.ToFloat() * count));
        AppendWithPlus(ADetails, NumberText(count) + QStringLiteral(" * ") + MoneyText(fixed));
    }
}

// ---------------------------------------------------------------- agents

void CalcPromouterSalaryByField(const TID &AKey, TTlmTable *APromouters, TTlmField *AKeyField,
                                TVariant &AResult, QString &ADetails,
                                TTlmPricesField *AFixedField, TTlmPricesField *APercentField)
{
    // Only the result is cleared here; clearing ADetails is up to the caller, as
    // CalcOrderPromouterSalary() does.
    AResult = TVariant();
    TOrdersTable *orders = Orders();
    if (!orders || !APromouters)
        return;
    TTableReadLock promoutersLock(APromouters);
    const TDateTime date = orders->CurrentCreateDate();
    TVariant percent;
    TVariant fixed;
    // When no agent record has the key, both tariffs stay empty, and so do the result and the
    // added text.
    if (APromouters->Locate1(AKeyField, TVariant(AKey))) {
        percent = APercentField->GetAsValueOnDate(date);
        fixed = AFixedField->GetAsValueOnDate(date);
    }
    if (!percent.IsNull()) {
        TVariant sum;
        if (TOrderLivingTable *living = OrderLiving()) {
            // The base is the accommodation of the current order alone; bound orders are left out,
            // unlike in the partner routines below.
            const TNullableMoney summ = living->CalcLivingSumm(TIDs{orders->Cur()});
            if (summ.HasValue)
                sum = TVariant(summ.Value.ToDouble());
        }
        // With no accommodation sum the percent adds nothing, so the result can stay empty, though
        // the explanation still shows the percent with a zero base.
        if (!sum.IsNull())
            AResult = NullableAdd(AResult, PercentOf(percent.ToFloat(), sum));
        AppendPercentOf(ADetails, percent.ToFloat(), sum);
    }
    if (!fixed.IsNull()) {
        AResult = NullableAdd(AResult, fixed);
        AppendWithPlus(ADetails, MoneyText(fixed));
    }
}

void CalcOrderPromouterSalary(QString &ADetails, TVariant &AResult)
{
    // Both outputs are cleared before the first return, so an early exit leaves no values from a
    // previous order.
    AResult = TVariant();
    ADetails.clear();
    TOrdersTable *orders = Orders();
    auto *promouters = dynamic_cast<TBookingPromoutersTable *>(PromoutersTable);
    if (!orders || !promouters || orders->Cur().isEmpty())
        return;
    if (orders->PromoSalaryOnSale()->Value())
        return;
    // Employees and partners share one agents table and one pair of tariffs; only the key field
    // searched differs. When both are set, the employee is used and the partner ignored.
    if (!orders->PromoEmployeeID()->IsNull())
        CalcPromouterSalaryByField(orders->PromoEmployeeID()->Value(), promouters,
                                   promouters->EmployeeID(), AResult, ADetails,
                                   promouters->SalaryFixed(), promouters->SalaryPercent());
    else if (!orders->PromoPartnerID()->IsNull())
        CalcPromouterSalaryByField(orders->PromoPartnerID()->Value(), promouters,
                                   promouters->PartnerID(), AResult, ADetails,
                                   promouters->SalaryFixed(), promouters->SalaryPercent());
}

// ---------------------------------------------------------------- partners' earnings

bool CalcOrderServicePartnerPayment(const TID &AService, TVariant &ACount, QString &ADetails,
                                    TVariant &AResult)
{
    ACount = TVariant();
    AResult = TVariant();
    TOrdersTable *orders = Orders();
    auto *lines = static_cast<TOrderServicesTable *>(OrderServicesTable);
    auto *services = static_cast<TServicesTable *>(ServicesTable);
    if (!orders || !lines || !services || orders->Cur().isEmpty())
        return false;
    const TIDs orderIDs = orders->GetCurrentAndBindedOrders();
    // The start date of the current order picks the tariffs, even for lines that come from bound
    // orders. The agent's fee goes by the creation date instead.
    const TDateTime date = orders->DateFrom()->Value();
    // A separate flag is needed because matching lines may have an empty count and sum, which
    // would look the same as no lines at all.
    bool found = false;
    TVariant sum;
    {
        TTableReadLock lock(lines);
        for (const qint32 row : lines->LinesOf(orderIDs)) {
            // The field accessors read the current record, so the row must be made current before
            // they are used.
            lines->SetCurrentRecordIndex(row);
            if (lines->Service()->Value() != AService)
                continue;
            found = true;
            ACount = NullableAdd(ACount, lines->Count()->AsVariant());
            sum = NullableAdd(sum, lines->Summ()->IsNull() ? TVariant()
                                                           : TVariant(lines->Summ()->Value().ToDouble()));
        }
    }
    if (!found)
        return false;
    TTableReadLock lock(services);
    // Lines were found but the service record is gone: the answer is still true, with the count
    // filled and the result empty.
    if (!services->Locate(AService))
        return true;
    TVariant salary;
    TVariant commission;
    // Salary and commission each have their own percent, fixed tariff and cap over the same count
    // and sum. For a sum of 10000 and a count of 2, a salary of 10 percent plus 100 each is 1200;
    // a commission of 3 percent is 300, which leaves 900.
    CalcPercentAndFixedPayment(ACount, sum, services->PartnerSalaryPercent(), salary, ADetails,
                               services->PartnerSalaryMaxCount(), services->PartnerSalary(), date);
    CalcPercentAndFixedPayment(ACount, sum, services->PartnerComissionPercent(), commission,
                               ADetails, services->PartnerComissionMaxCount(),
                               services->PartnerComission(), date);
    AResult = NullableSub(salary, commission);
    return true;
}

void GetItemPartnerDaySalary(QString &ADetails, TVariant &AResult, TDateTime ADate)
{
    AResult = TVariant();
    TRoomsTable *rooms = Rooms();
    if (!rooms || rooms->Cur().isEmpty())
        return;
    const TVariant value = rooms->PartnerDaySalary()->GetAsValueOnDate(ADate);
    // With no tariff on the date ADetails keeps its old text. When there is one, the text is
    // replaced, not appended to.
    if (value.IsNull())
        return;
    AResult = value;
    ADetails = MoneyText(value);
}

bool CalcOrderItemPartnerPayment(const TID &AItem, TVariant &ACount, QString &ADetails,
                                 TVariant &AResult)
{
    ACount = TVariant();
    AResult = TVariant();
    TOrdersTable *orders = Orders();
    TOrderLivingTable *living = OrderLiving();
    TRoomsTable *rooms = Rooms();
    if (!orders || !living || !rooms || orders->Cur().isEmpty())
        return false;
    // Bound orders are included, so a room used in several of them is totalled as one count and
    // one sum.
    const TIDs orderIDs = orders->GetCurrentAndBindedOrders();
    const TDateTime date = orders->DateFrom()->Value();
    bool found = false;
    TVariant sum;
    {
        TTableReadLock lock(living);
        for (const qint32 row : living->LinesOf(orderIDs)) {
            living->SetCurrentRecordIndex(row);
            if (living->LocationID()->Value() != AItem)
                continue;
            found = true;
            ACount = NullableAdd(ACount, living->Count()->AsVariant());
            // CurrentSumm() works on the row made current above. A line without a sum adds an
            // empty value, so the total stays empty until some line has one.
            const TNullableMoney line = living->CurrentSumm();
            sum = NullableAdd(sum, line.HasValue ? TVariant(line.Value.ToDouble()) : TVariant());
        }
    }
    if (!found)
        return false;
    TTableReadLock lock(rooms);
    // As with services, a missing room record gives true with the count set and no pay.
    if (!rooms->Locate(AItem))
        return true;
    // Rooms have no cap and no commission here, so the two parts are added directly. For a sum of
    // 10000 and a count of 3, 20 percent plus 500 each give 2000 + 1500 = 3500.
    const TVariant percent = rooms->PartnerOrderSalaryPercent()->GetAsValueOnDate(date);
    if (!percent.IsNull()) {
        AResult = NullableAdd(AResult, PercentOf(percent.ToFloat(), sum));
        AppendPercentOf(ADetails, percent.ToFloat(), sum);
    }
    const TVariant fixed = rooms->PartnerOrderSalary()->GetAsValueOnDate(date);
    if (!fixed.IsNull()) {
        const double count = ACount.IsNull() ? 0.0 : ACount.ToFloat();
        AResult = NullableAdd(AResult, TVariant(fixed.ToFloat() * count));
        AppendWithPlus(ADetails, NumberText(count) + QStringLiteral(" * ") + MoneyText(fixed));
    }
    return true;
}

void RegisterOrderCreateTaxTable()
{
    static bool registered = false;
    // The flag makes repeated calls harmless; without it the same table would be added to the
    // descriptors again.
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&OrderCreateTaxTable, TableCreatorOf<TOrderCreateTaxTable>(),
                           etoAllowImport, QStringLiteral("OrderCreateTax"), QStringLiteral("C4"));
}
