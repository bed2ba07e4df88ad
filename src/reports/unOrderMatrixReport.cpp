/*
 * Builds an orders report in which services become columns: for each service shown, how many were
 * ordered, for what sum, and how much of that sum counts as paid. DoBuild first gathers the
 * services, their order lines and, if the page asks for it, the payments of the periods into
 * lookups keyed by ID, then runs the inherited build. The two SetCurrentOrder overrides read those
 * lookups for the order at hand, so the lookups must be complete before the inherited build
 * starts. A column number ties everything together: it indexes the service list and the three
 * field lists alike.
 */
#include "reports/unOrderMatrixReport.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <algorithm>

namespace
{

TMoney OmValue(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? TMoney() : AField->Value();
}

} // namespace

// The part of AReceived that falls to a line of ASumm in an order of ATotal, rounded to whole
// cents, halves away from zero. With 100.00 of 300.00 and 50.00 received it gives 16.67. Each
// share is rounded on its own, so three such lines add up to 50.01. A zero total gives zero
// instead of a division by zero.
TMoney OrderMatrixPaidShare(TMoney ASumm, TMoney AReceived, TMoney ATotal)
{
    if (ATotal == TMoney())
        return TMoney();
    // In hundredths of the raw unit: a cent is 100 raw.
    __int128 numerator = __int128(ASumm.Raw()) * AReceived.Raw();
    // 128 bits are needed because the product of two raw amounts can outgrow 64: 1,000,000.00 is
    // 10^10 raw, and its square is 10^20.
    __int128 denominator = __int128(ATotal.Raw()) * 100;
    // The sign moves to the numerator, so that the rounding below works with a positive divisor.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const bool negative = numerator < 0;
    const __int128 magnitude = negative ? -numerator : numerator;
    // Integer division truncates, so half a divisor is added first, with both sides doubled to
    // keep that half whole: 1666.67 cents become 1667.
    const __int128 cents = (magnitude * 2 + denominator) / (denominator * 2);
    return TMoney::FromRaw(qint64(negative ? -cents : cents) * 100);
}

void TOrderMatrixReportTable::Create()
{
    TCustomOrdersReportTable::Create();
    SetTableCaption(QStringLiteral("Раскладка по заказам"));
}

void TOrderMatrixReportTable::CreateExtraFields()
{
    TOrdersTable *orders = Orders();
    FLivingPrice = AddCurrencyField(QStringLiteral("LivingPrice"),
                                    QStringLiteral("Основная стоимость заказа"), {foFooterSummary});
    FLivingPrice->SetDescription(QStringLiteral("Основная стоимость заказа без учета дополнительных "
                                                "услуг, товаров и особых записей."));
    FCustomsPrice = AddCurrencyField(QStringLiteral("CustomsPrice"), QStringLiteral("Особые позиции"),
                                     {foFooterSummary});
    // The caption follows the orders table when that table and its field exist; otherwise a fixed
    // text is used.
    FServicesPrice = AddCurrencyField(
        QStringLiteral("ServicesPrice"),
        orders && orders->ServicesPrice() ? orders->ServicesPrice()->Caption()
                                          : QStringLiteral("Стоимость услуг и товаров"),
        {foFooterSummary});
    FServicesPrice->NeedModule(ModuleServices);
    // The fields are created up front with blank captions, as the services are known only at build
    // time. The field names count from 1 and the lists from 0, so ServiceCounts1 is at index 0.
    for (int column = 1; column <= MaxServiceColumns; ++column) {
        TTlmFloatField *count = AddFloatField(QStringLiteral("ServiceCounts%1").arg(column),
                                              QStringLiteral(" "),
                                              {foMinor, foFooterSummary, foWidthSmall});
        TTlmCurrencyField *summ = AddCurrencyField(QStringLiteral("ServiceSumms%1").arg(column),
                                                   QStringLiteral(" "), {foFooterSummary});
        TTlmCurrencyField *received = AddCurrencyField(
            QStringLiteral("ServiceSummsReceived%1").arg(column), QStringLiteral(" "),
            {foFooterSummary});
        for (TTlmField *field : std::initializer_list<TTlmField *>{count, summ, received})
            field->NeedModule(ModuleServices);
        FServiceCounts << count;
        FServiceSumms << summ;
        FServiceSummsReceived << received;
    }
}

void TOrderMatrixReportTable::DoBuild()
{
    FServices.clear();
    FPeriodPayments.clear();
    FLines.clear();
    auto *page = ReportPageAs<IOrderMatrixReportPage>(ReportSubForm());
    // With both periods unbounded there is nothing to filter by, so the inherited received amount
    // is used even if the page asks for period payments.
    FPaymentsFromPeriodOnly = page && page->PaymentsFromPeriodOnly() &&
                              !(FOnCreatePeriod.IsFullInifinity() && FOnExecutePeriod.IsFullInifinity());

    // The columns: the readable services actual in the periods, by name.
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    const bool withServices = services && services->Active() && FServicesPrice->Active();
    if (withServices) {
        TTableReadLock lock(services);
        for (qint32 row = 0; row < services->RecordCount(); ++row) {
            services->SetCurrentRecordIndex(row);
            if (!CurrentCheckReadAccess(services, false))
                continue;
            if (!FOnCreatePeriod.IsFullInifinity() &&
                !services->CurrentIsActualOnPeriod(FOnCreatePeriod.Start, FOnCreatePeriod.Finish))
                continue;
            if (!FOnExecutePeriod.IsFullInifinity() &&
                !services->CurrentIsActualOnPeriod(FOnExecutePeriod.Start, FOnExecutePeriod.Finish))
                continue;
            FServices.append({services->CurrentDisplayName(), services->Cur()});
        }
        // Names and IDs were copied out, so sorting doesn't touch the table; services with equal
        // names keep their table order.
        std::stable_sort(FServices.begin(), FServices.end(), [](const auto &A, const auto &B) {
            return A.first.localeAwareCompare(B.first) < 0;
        });
    }
    QHash<TID, int> columns;
    // Services past MaxServiceColumns get no column, and their order lines are skipped below.
    for (int column = 0; column < std::min<int>(MaxServiceColumns, FServices.size()); ++column)
        columns.insert(FServices[column].second, column);

    // The service lines of the columns, by order.
    auto *lines = dynamic_cast<TCustomServiceJobsTable *>(OrderServicesTable);
    if (withServices && lines && lines->Active()) {
        TTableReadLock lock(lines);
        for (qint32 row = 0; row < lines->RecordCount(); ++row) {
            lines->SetCurrentRecordIndex(row);
            const auto column = columns.constFind(lines->Service()->Value());
            if (column == columns.cend())
                continue;
            FLines[lines->Order()->Value()].append(
                {*column, lines->Count()->IsNull() ? 0.0 : lines->Count()->Value(),
                 OmValue(lines->Summ())});
        }
    }

    // The payments of the periods, by order.
    if (FPaymentsFromPeriodOnly) {
        auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
        if (cashbox && cashbox->Active()) {
            TTableReadLock lock(cashbox);
            for (qint32 row = 0; row < cashbox->RecordCount(); ++row) {
                cashbox->SetCurrentRecordIndex(row);
                const TID order = cashbox->Order()->Value();
                if (order.isEmpty())
                    continue;
                const TDateTime date = cashbox->CreateDateTime()->Date()->Value();
                // A payment has to lie within both periods when both are bounded; an unbounded one
                // sets no condition.
                if ((!FOnCreatePeriod.IsFullInifinity() && !FOnCreatePeriod.Contains(date)) ||
                    (!FOnExecutePeriod.IsFullInifinity() && !FOnExecutePeriod.Contains(date)))
                    continue;
                FPeriodPayments[order] += OmValue(cashbox->Money());
            }
        }
    }

    // Runs after the lookups are filled, since the overrides below read them.
    TCustomOrdersReportTable::DoBuild();

    for (int column = 0; column < MaxServiceColumns && withServices; ++column) {
        TTlmField *fields[] = {FServiceCounts[column], FServiceSumms[column],
                               FServiceSummsReceived[column]};
        // Columns left without a service are hidden; used ones are shown again explicitly, because
        // an earlier build may have hidden them.
        if (column >= FServices.size()) {
            for (TTlmField *field : fields)
                field->HideTheField();
            continue;
        }
        const QString &name = FServices[column].first;
        const int image = services->ImageIndexByID(FServices[column].second);
        fields[0]->SetCaption(name + QStringLiteral(" - количество"));
        fields[1]->SetCaption(name + QStringLiteral(" - стоимость"));
        fields[2]->SetCaption(name + QStringLiteral(" - оплачено"));
        for (TTlmField *field : fields) {
            field->ShowTheField();
            field->SetImageIndex(image);
        }
    }
}

void TOrderMatrixReportTable::SetCurrentOrderPriceReceived(TOrdersTable *AOrders)
{
    if (!FPaymentsFromPeriodOnly) {
        TCustomOrdersReportTable::SetCurrentOrderPriceReceived(AOrders);
        return;
    }
    // An order without payments in the periods gets a default TMoney, not an empty cell.
    PriceReceived()->SetValue(FPeriodPayments.value(AOrders->Cur()));
}

void TOrderMatrixReportTable::SetCurrentOrderValues(TOrdersTable *AOrders)
{
    TCustomOrdersReportTable::SetCurrentOrderValues(AOrders);
    FLivingPrice->Copy(AOrders->PriceLiving());
    FCustomsPrice->Copy(AOrders->PriceCustoms());
    if (FServicesPrice->Active() && AOrders->ServicesPrice())
        FServicesPrice->Copy(AOrders->ServicesPrice());
    const auto lines = FLines.constFind(AOrders->Cur());
    // An order without lines in the shown services keeps its service cells as they are.
    if (lines == FLines.cend())
        return;
    // Read after the inherited call, from this report's own row rather than from the orders table,
    // so the shares are based on the same amounts as the row shows.
    const TMoney total = OmValue(Price());
    const TMoney received = OmValue(PriceReceived());
    // An order may hold several lines of one service, so values are added to the cell, an empty
    // one counting as zero: counts of 2 and 3 show as 5.
    for (const TLine &line : *lines) {
        TTlmFloatField *count = FServiceCounts[line.Column];
        count->SetValue((count->IsNull() ? 0.0 : count->Value()) + line.Count);
        TTlmCurrencyField *summ = FServiceSumms[line.Column];
        summ->SetValue(OmValue(summ) + line.Summ);
        TTlmCurrencyField *paid = FServiceSummsReceived[line.Column];
        paid->SetValue(OmValue(paid) + OrderMatrixPaidShare(line.Summ, received, total));
    }
}
