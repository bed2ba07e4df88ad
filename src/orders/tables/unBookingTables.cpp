/*
 * Ties invoices and strict-report forms to orders and resource orders, gives agents their
 * day-based pay fields, and counts an order's services for promo-code rules. The overridden Create
 * methods run the base class first and append their own fields after it, and the link fields also
 * join the inherited FOrders list. Linked tables are looked up by name, so their registration in
 * RegisterBookingTables uses the same names. That function registers the order tables first and
 * then makes the descriptors create these classes in place of the base ones.
 */
#include "orders/tables/unBookingTables.h"

#include "orders/pricing/unBookingCalcsWorksFiller.h"

#include "orders/tables/unOrderCreateTaxTable.h"

#include "orders/pricing/unOrderPricing.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTableLinks.h"
#include "orders/operations/unExportXMLForFMS.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

// Picks the lines table by the name of the event's source table and filters its lines by order and
// service inside the callback. With matching lines of 2 and 3 the result is 5, or 2 with
// AAnyCount. An event without a source record, or from a table other than these two, gives 0.
double TBookingPromoCodeRulesTable::FindServiceCountInParams(TTriggerEventParams &AParams,
                                                             const TIDs &AServices, bool AAnyCount)
{
    if (!AParams.FSourceTable || AParams.FSourceRecord.isEmpty())
        return 0;
    QString linesName;
    if (AParams.FSourceTable->TableName() == QLatin1String("Orders"))
        linesName = QStringLiteral("OrderServices");
    else if (AParams.FSourceTable->TableName() == QLatin1String("ResourceExecution"))
        linesName = QStringLiteral("ResourceServices");
    // The cast gives null both for a table that is not there and for one of another class, and the
    // count is then 0.
    auto *lines = linesName.isEmpty()
                      ? nullptr
                      : dynamic_cast<TCustomServiceJobsTable *>(LinkedTable(this, linesName));
    if (!lines)
        return 0;
    double count = 0;
    bool stop = false;
    lines->ForEachRead(
        [&] {
            if (lines->Order()->Value() != AParams.FSourceRecord ||
                !AServices.contains(lines->Service()->Value()))
                return;
            // A line with no count adds nothing to the sum.
            count += lines->Count()->IsNull() ? 0 : lines->Count()->Value();
            stop = AAnyCount;
        },
        feoNoSetWaitCursor, stop);
    return count;
}

void TBookingInvoicesTable::CreateOrderFields()
{
    TInvoicesTable::CreateOrderFields();
    FOrderIDs = AddRefsField(QStringLiteral("OrderID"), QStringLiteral("Заказы"),
                             LinkedTable(this, QStringLiteral("Orders")), {foHidden});
    FOrderIDs->SetMacro(QStringLiteral("ORDERS"));
    FResourceExecutionID =
        AddRefsField(QStringLiteral("ResourceExecutionID"), QStringLiteral("Ресурс"),
                     LinkedTable(this, QStringLiteral("ResourceExecution")), {foHidden});
    // The resource link depends on the resources module, while the link to orders has no such
    // condition.
    FResourceExecutionID->NeedModule(ModuleResources);
    FOrders << FOrderIDs << FResourceExecutionID;
}

// Single references here, where an invoice holds lists of them.
void TBookingBSOTable::CreateLinkFields()
{
    TBSOTable::CreateLinkFields();
    FOrderID = AddRefField(QStringLiteral("OrderID"), QStringLiteral("Заказ"),
                           LinkedTableOrInMaking(this, QStringLiteral("Orders")), {foHidden});
    FResourceExecutionID =
        AddRefField(QStringLiteral("ResourceExecutionID"), QStringLiteral("Ресурс"),
                    LinkedTableOrInMaking(this, QStringLiteral("ResourceExecution")), {foHidden});
    FOrders << FOrderID << FResourceExecutionID;
}

void TBookingPromoutersTable::CreatePayFields()
{
    TPromoutersTable::CreatePayFields();
    // foPriceIsPercent marks the values of this price list as percentages, while SalaryFixed,
    // built by the same call without it, holds sums.
    FSalaryPercent =
        AddPricesField(this, QStringLiteral("SalaryPercent"),
                       QStringLiteral("Процент от основной стоимости заказа"), pfmDays,
                       {foPriceIsPercent});
    FSalaryFixed = AddPricesField(this, QStringLiteral("SalaryFixed"),
                                  QStringLiteral("Фиксированная оплата"), pfmDays);
    FSalaryFixed->SetControlCaption(QStringLiteral("Фиксированная"));
}

void RegisterBookingTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the calls below, so a repeated or nested call returns at once and nothing is
    // registered twice.
    registered = true;
    RegisterOrdersTable();
    InstallOrderPricingProcs();
    RegisterServicesTables();
    RegisterOrderLinesTables();
    RegisterResourcesTables();
    RegisterXMLForFMSModule();
    RegisterOrderCreateTaxTable();
    RegisterBookingCalcsWorksFiller();
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // Each Replace finds its descriptor by the address of the global table variable, so the
    // variable stays the same and only the class created for it changes.
    descriptors.Replace(&PromoCodeTemplatesTable, TableCreatorOf<TBookingPromoCodeTemplatesTable>());
    descriptors.Replace(&PromoCodeRulesTable, TableCreatorOf<TBookingPromoCodeRulesTable>());
    descriptors.Replace(&PromoCodesTable, TableCreatorOf<TBookingPromoCodesTable>());
    descriptors.Replace(&InvoicesTable, TableCreatorOf<TBookingInvoicesTable>());
    descriptors.Replace(&PromoutersTable, TableCreatorOf<TBookingPromoutersTable>());
    descriptors.Replace(&BSOTable, TableCreatorOf<TBookingBSOTable>());
}
