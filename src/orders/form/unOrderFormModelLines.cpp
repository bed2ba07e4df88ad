// The order dialog's data: the commands that add or change lines.
#include "orders/form/unOrderFormModel.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unServicesTables.h"

#include <algorithm>

namespace
{

// Runs AProc with the calculation locked against recalculation.
template <class F> void OflLocked(int &ALockCount, F &&AProc)
{
    // A counter rather than a flag, so locked sections can nest and the outer one still holds when
    // the inner one ends.
    ++ALockCount;
    try {
        AProc();
    } catch (...) {
        // The count must drop on failure too, or the calculation would stay locked after a failed
        // command.
        --ALockCount;
        throw;
    }
    --ALockCount;
}

} // namespace

// Walks the table rather than the argument, so the result follows table order, drops ids the table
// doesn't hold and loses repeats. Without the table the list comes back unchanged.
TIDs TOrderFormModel::SortByServicesTable(const TIDs &AServices) const
{
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    if (!services)
        return AServices;
    TIDs sorted;
    TTableReadLock lock(services);
    for (services->First(); !services->Eof(); services->Next())
        if (AServices.contains(services->Cur()))
            sorted << services->Cur();
    return sorted;
}

// Offers the instances of a service that can still be picked: those in stock, plus those already
// tied to this order's saved lines, minus those chosen in the calculation.
TIDs TOrderFormModel::OfferedDepotInstances(const TID &AService)
{
    auto *depot = dynamic_cast<TBookingDepotInstsTable *>(DepotInstsTable);
    if (!depot)
        return {};
    TIDs chosen;
    {
        // The scan moves the calculation's current record, so it runs under the lock, which ends
        // with this block.
        TTableReadLock lock(FCalc.get());
        for (qint32 row = 0; row < FCalc->RecordCount(); ++row) {
            FCalc->SetCurrentRecordIndex(row);
            if (FCalc->Service()->Value() == AService)
                chosen << FCalc->DepotInsts()->Value();
        }
    }
    // An instance tied to a saved line of this order may no longer be marked as in stock.
    // Collecting those line ids lets it be offered again once its row has left the calculation.
    TIDs ownLines;
    if (!Appending && !OrderID.isEmpty())
        if (auto *lines = dynamic_cast<TOrderServicesTable *>(OrderServicesTable)) {
            TTableReadLock lock(lines);
            for (qint32 row : lines->LinesOf({OrderID})) {
                lines->SetCurrentRecordIndex(row);
                ownLines << lines->Cur();
            }
        }
    TIDs offered;
    TTableReadLock lock(depot);
    for (depot->First(); !depot->Eof(); depot->Next()) {
        // Instances already on a calculation row are skipped whatever their state, so one item
        // isn't offered twice.
        if (depot->Service()->Value() != AService || chosen.contains(depot->Cur()))
            continue;
        if (depot->State()->Value() == disInStock ||
            ownLines.contains(depot->OrderServiceID()->Value()))
            offered << depot->Cur();
    }
    return offered;
}

// Adds rows for the chosen services and returns their ids. A line without instances gives one row,
// and a line with instances gives one row per instance: three instances and one plain line make
// four rows.
TIDs TOrderFormModel::AddServiceLines(const QList<TServiceLine> &ALines)
{
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    TIDs added;
    if (!services || ALines.isEmpty())
        return added;
    CalcChanged = true;
    Changed();
    // Recalculation is held back while rows are added; UpdateCalc then runs once for all of them
    // after the lock count has dropped.
    OflLocked(CalcLockCount, [&] {
        TTableReadLock read(services);
        TTableUpdateLock lock(FCalc.get(), false);
        for (const TServiceLine &line : ALines) {
            // A service that is no longer in the table is skipped and the rest are still added.
            if (!services->Locate(line.Service))
                continue;
            if (line.Instances.isEmpty()) {
                added << FCalc->AddCurrentService(services, 0, line.Date, 1, line.Notes);
                continue;
            }
            for (const TID &instance : line.Instances) {
                const TID row = FCalc->AddCurrentService(services, 0, line.Date, 1, line.Notes);
                // Edit works on the current record, so the new row is made current before its
                // instance is set.
                FCalc->Locate(row);
                FCalc->Edit();
                FCalc->DepotInsts()->SetValue({instance});
                FCalc->Post();
                added << row;
            }
        }
    });
    // If all the services were skipped there is nothing to recalculate and no listener to call.
    if (!added.isEmpty()) {
        UpdateCalc({nucServices}, false, added, true);
        if (OnFastSelectChanged)
            OnFastSelectChanged();
    }
    return added;
}

// Works in the order refresh, check, add, refresh: the limit is tested against an up-to-date
// price, and the price is computed again once the discount is in.
void TOrderFormModel::ApplyFixedDiscount(TMoney ASumm)
{
    // A discount takes off at most what the order costs: a price below
    // nothing would be booked and asked of the guest.
    UpdatePrice();
    // A discount equal to the price passes and brings it to 0; with a price of 500, 500 is
    // accepted and 501 is refused. The message shows a negative price as 0.
    if (ASumm > Price)
        throw Exception(QStringLiteral("Скидка %1 больше стоимости заказа %2: стоимость заказа не "
                                       "может быть отрицательной.")
                            .arg(CurrToDisplayStr(ASumm, true, true),
                                 CurrToDisplayStr(std::max(Price, TMoney()), true, true)));
    OflLocked(CalcLockCount, [&] { FCalc->AddDiscount(ASumm); });
    CalcChanged = true;
    Changed();
    UpdatePrice();
}

// Exactly 100 percent is accepted. The check comes before the calculation is touched, so a refusal
// changes nothing.
void TOrderFormModel::ApplyPercentDiscount(int APercent, bool AAdd, bool AToAll)
{
    if (APercent > 100)
        throw Exception(QStringLiteral("Скидка не может быть больше 100%."));
    OflLocked(CalcLockCount, [&] { FCalc->ApplyDiscount(APercent, AAdd, AToAll); });
    CalcChanged = true;
    Changed();
    UpdatePrice();
}

// Starts a free-form row with price 0 and count 1.
TID TOrderFormModel::AddCustomLine()
{
    TID row;
    TTableUpdateLock lock(FCalc.get(), false);
    FCalc->Append();
    FCalc->Mode()->SetValue(ocmCustom);
    FCalc->CustomName()->SetValue(QStringLiteral("Особое"));
    FCalc->Price()->SetValue(TMoney());
    FCalc->Count()->SetValue(1);
    FCalc->Post();
    // The id is read while the update lock is still held, so the current record is still the new
    // row.
    row = FCalc->Cur();
    return row;
}

// Counting starts at one, so the result is one above the number of rows with this code: two rows
// give 3. That lets a caller test a limit as if one more use were added.
int TOrderFormModel::PromoCodeUsesInOrder(const TID &APromoCode)
{
    int uses = 1;
    TTableReadLock lock(FCalc.get());
    for (qint32 row = 0; row < FCalc->RecordCount(); ++row) {
        FCalc->SetCurrentRecordIndex(row);
        if (FCalc->PromoCodeID()->Value() == APromoCode)
            ++uses;
    }
    return uses;
}

// Counts saved promo code lines with a nonzero sum whose order can be found and isn't cancelled.
// Gives 0 if either table is missing.
int TOrderFormModel::PromoCodeUsesInSavedOrders(const TID &APromoCode)
{
    auto *lines = dynamic_cast<TOrderPromoCodesTable *>(OrderPromoCodesTable);
    TOrdersTable *orders = Orders();
    if (!lines || !orders)
        return 0;
    // Lines removed in the open calculation are still in the saved table, so they are left out by
    // id.
    const TIDs deleted = FCalc->DeletedExistingPromoCodes();
    int uses = 0;
    TTableReadLock ordersLock(orders);
    TTableReadLock lock(lines);
    for (lines->First(); !lines->Eof(); lines->Next()) {
        if (lines->PromoCode()->Value() != APromoCode || deleted.contains(lines->Cur()))
            continue;
        // A line that took nothing off does not use up the code.
        if (MoneyOrZero(lines->Summ()) == TMoney())
            continue;
        if (orders->Locate(lines->Order()->Value()) && orders->State()->Value() != osCancelled)
            ++uses;
    }
    return uses;
}

// The row is added without a price; the promo code update at the end runs after the lock count has
// dropped, when recalculation is allowed again.
TID TOrderFormModel::AddPromoCodeLine(const TID &APromoCode, const QString &AName)
{
    TID row;
    OflLocked(CalcLockCount, [&] {
        TTableUpdateLock lock(FCalc.get(), false);
        FCalc->Append();
        FCalc->Mode()->SetValue(ocmPromoCode);
        FCalc->PromoCodeID()->SetValue(APromoCode);
        FCalc->CustomName()->SetValue(QStringLiteral("Скидка по промокоду ") + AName);
        FCalc->Count()->SetValue(1);
        FCalc->Post();
        row = FCalc->Cur();
    });
    CalcChanged = true;
    Changed();
    UpdateCalc({nucPromoCodes}, false);
    return row;
}

// Adds a living row of kind 3 that takes back the deposit still held, dated today.
TID TOrderFormModel::AddDepositReturnLine()
{
    TMoney held;
    {
        TTableReadLock lock(FCalc.get());
        for (qint32 row = 0; row < FCalc->RecordCount(); ++row) {
            FCalc->SetCurrentRecordIndex(row);
            const int kind = FCalc->LivingKind()->IsNull() ? 0 : FCalc->LivingKind()->Value();
            // Kind 3 rows are summed too, so earlier returns reduce what is left. With a deposit
            // of 5000 and a return of -2000, held is 3000 and the new row gets -3000.
            if (FCalc->Mode()->Value() == ocmLiving && (kind == 2 || kind == 3))
                held += MoneyOrZero(FCalc->Summ());
        }
    }
    const TDateTime today = LocalDateToday();
    TTableUpdateLock lock(FCalc.get(), false);
    FCalc->Append();
    FCalc->Mode()->SetValue(ocmLiving);
    FCalc->LivingKind()->SetValue(3);
    FCalc->FromDate()->SetValue(today);
    FCalc->LivingName()->SetValue(LivingKindCaption(3) + QLatin1Char(' ') + DateToText(today));
    FCalc->Price()->SetValue(-held);
    FCalc->Count()->SetValue(1);
    FCalc->Post();
    return FCalc->Cur();
}

// Time of day is ignored and both end days are refused. For an order from the 10th to the 15th,
// the 11th to the 14th pass.
void TOrderFormModel::CheckResettleDate(TDateTime ADate, TDateTime ADateFrom, TDateTime ADateTo)
{
    if (!(DateOf(ADate) > DateOf(ADateFrom) && DateOf(ADate) < DateOf(ADateTo)))
        throw Exception(QStringLiteral("Нельзя разделить заказ в день его начала или окончания"));
}

// Splits the saved order at a date and returns the id that SeparateCurrentOrder gives.
TID TOrderFormModel::Resettle(TOrdersTable *AOrders, TDateTime ADate, const TIDs &AItems,
                              TMoney *ADiscountCut)
{
    LogInfo(QStringLiteral("OrderForm.Resettle ") + OrderID);
    // Held from the lookup to the split, since SeparateCurrentOrder works on the record Locate
    // made current.
    TTableUpdateLock lock(AOrders, true);
    if (!AOrders->Locate(OrderID))
        throw Exception(QStringLiteral("Заказ не найден"));
    // The dates come from the saved record, not from what the dialog shows, because it is the
    // saved order that gets split.
    CheckResettleDate(ADate, AOrders->DateFrom()->Value(), AOrders->DateTo()->Value());
    return AOrders->SeparateCurrentOrder(AItems, DateOf(ADate), ADiscountCut);
}

// Prepares the first values of an invoice: agreement, partner and guests, plus the text and sum of
// a prepayment line when APrePrice is set.
TOrderFormModel::TInvoiceDefaults TOrderFormModel::InvoiceDefaults(bool APrePrice,
                                                                   bool ADetailed) const
{
    TInvoiceDefaults d;
    d.Agreement = Agreement;
    if (!PromoPartner.isEmpty())
        d.Partners << PromoPartner;
    // ClientIDs() may hold repeats; a guest should be listed once on the invoice.
    for (const TID &client : ClientIDs())
        if (!d.Clients.contains(client))
            d.Clients << client;
    if (!APrePrice)
        return d;
    const TDateTimePeriod period = FullPeriod();
    const bool hourly = OrderModuleOn(ModuleHourlyOrders);
    // The two edges are passed in swapped order in the second call, so each one is formatted with
    // the other end at hand.
    d.PrePriceItem = QStringLiteral("Предоплата за заказ ") + Key + QStringLiteral(" с ") +
                     FormatPeriodEdge(hourly, true, period.Start, period.Finish) +
                     QStringLiteral(" по ") +
                     FormatPeriodEdge(hourly, true, period.Finish, period.Start);
    if (ADetailed)
        if (TOrdersTable *orders = Orders()) {
            TIDs items = Items;
            // Rooms from bound orders are named as well, without repeating those already in Items.
            for (const TID &item : BindedLocations)
                if (!items.contains(item))
                    items << item;
            d.PrePriceItem += QStringLiteral(", ") + orders->CalcLocationNames(items, true, true);
        }
    // Blank or unreadable prepayment text gives a sum of zero.
    d.PrePrice = TextToCurrDef(PrePriceText, TMoney());
    return d;
}
