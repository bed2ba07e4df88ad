#include "orders/pricing/unOrderPriceRule.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/money/unPromoCodesTables.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/tables/unOrdersTable.h"

#include <algorithm>
#include <optional>

namespace
{

// The order in which amounts below nothing are cut: the fixed ones first,
// those a percent gave after them.
enum TOprRank {
    oprDiscount,
    oprCustom,
    oprPromoFixed,
    oprService,
    oprPromoPercent,
    oprOther,
    oprNone,
};

TOprRank OprRank(TOrderCalcTable *ACalc, TPromoCodesTable *ACodes, TMoney ASumm)
{
    const int mode = ACalc->Mode()->IsNull() ? 0 : ACalc->Mode()->Value();
    const int kind = ACalc->LivingKind()->IsNull() ? olkLocation : ACalc->LivingKind()->Value();
    if (mode == ocmLiving && kind == olkDiscount)
        return oprDiscount;
    if (ASumm >= TMoney())
        return oprNone;
    switch (mode) {
    case ocmCustom:
        return oprCustom;
    case ocmService:
        return oprService;
    case ocmPromoCode: {
        // A code that takes a percent only (or by its formula) is cut last;
        // one of a fixed amount, or one no longer found, with the fixed ones.
        const TID code = ACalc->PromoCodeID()->Value();
        if (ACodes && !code.isEmpty() && ACodes->Locate(code) &&
            !ACodes->Promo()->DiscountFixed()->HasValue())
            return oprPromoPercent;
        return oprPromoFixed;
    }
    default:
        return oprOther;
    }
}

} // namespace

TOrderPriceKept KeepOrderPriceAboveNothing(TOrderCalcTable *ACalc)
{
    TOrderPriceKept kept;
    struct TOprRow {
        TID Row;
        TOprRank Rank;
        TMoney Summ;
    };
    QList<TOprRow> candidates;
    auto *codes = dynamic_cast<TPromoCodesTable *>(LinkedTable(ACalc, QStringLiteral("PromoCodes")));
    std::optional<TTableReadLock> codesLock;
    if (codes && codes->Active())
        codesLock.emplace(codes);
    else
        codes = nullptr;
    {
        TTableReadLock lock(ACalc);
        for (qint32 row = 0; row < ACalc->RecordCount(); ++row) {
            ACalc->SetCurrentRecordIndex(row);
            if (ACalc->Summ()->IsNull())
                continue;
            const TMoney summ = ACalc->Summ()->Value();
            kept.Price += summ;
            kept.Priced = true;
            const TOprRank rank = OprRank(ACalc, codes, summ);
            if (rank != oprNone && summ < TMoney())
                candidates.append({ACalc->Cur(), rank, summ});
        }
    }
    if (kept.Price >= TMoney())
        return kept;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TOprRow &A, const TOprRow &B) { return A.Rank < B.Rank; });
    TTableUpdateLock lock(ACalc, true);
    for (const TOprRow &candidate : std::as_const(candidates)) {
        if (kept.Price >= TMoney())
            break;
        // Kept alone, the row's sum is what it is cut to: whole kopecks, as
        // every row's sum is.
        const TMoney to = std::min(candidate.Summ - kept.Price, TMoney());
        if (!ACalc->Locate(candidate.Row))
            continue;
        ACalc->Edit();
        ACalc->Count()->SetValue(1.0);
        ACalc->Times()->Clear();
        ACalc->Discount()->Clear();
        ACalc->Price()->SetValue(to);
        ACalc->Post();
        kept.Cut += to - candidate.Summ;
        kept.Price += to - candidate.Summ;
        kept.CutRows.append(candidate.Row);
    }
    return kept;
}

TMoney SettleOrderPrice(TOrdersTable *AOrders, TOrderCalcTable *ACalc)
{
    const TID order = AOrders->Cur();
    TIDs stay = AOrders->GetBindedOrdersForCurrent();
    std::optional<TOrderCalcTable> own;
    TOrderCalcTable *calc = ACalc;
    if (!calc) {
        own.emplace();
        own->CreateIndependent({});
        // A price is never made from lines that could not be read: the
        // calculation reads the lines of these orders' database.
        if (LinkedTable(&*own, QStringLiteral("Orders")) != AOrders ||
            !LinkedTable(&*own, QStringLiteral("OrderLiving")))
            throw Exception(QStringLiteral("Не найдена таблица данных по заказам."));
        own->ShowValues(order, stay);
        calc = &*own;
    }
    const TOrderPriceKept kept = KeepOrderPriceAboveNothing(calc);
    if (ACalc)
        calc->ApplyValues(order);
    else if (!kept.CutRows.isEmpty())
        calc->ApplyRows(order, kept.CutRows);
    stay.prepend(order);
    {
        TTableUpdateLock lock(AOrders, false);
        for (const TID &part : std::as_const(stay)) {
            if (!AOrders->Locate(part))
                continue;
            TTlmCurrencyField *price = AOrders->Price();
            // An order without a line keeps having no price.
            if (!kept.Priced && price->IsNull())
                continue;
            if (!price->IsNull() && price->Value() == kept.Price)
                continue;
            AOrders->Edit();
            price->SetValue(kept.Price);
            AOrders->Post();
        }
        AOrders->Locate(order);
    }
    if (kept.Cut != TMoney())
        LogInfo(QStringLiteral("Orders.DiscountCut ") + order + u' ' + kept.Cut.ToString());
    return kept.Cut;
}

TMoney SettleOrderPriceOf(TOrdersTable *AOrders, const TID &AOrder)
{
    if (AOrder.isEmpty())
        return TMoney();
    // Back where it stood afterwards (an update lock: a failing notice at
    // its end passes on, where a read lock's end may not raise).
    TTableUpdateLock lock(AOrders, true);
    if (!AOrders->Locate(AOrder))
        return TMoney();
    return SettleOrderPrice(AOrders, nullptr);
}
