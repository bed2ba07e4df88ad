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
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrderLinesTables.h"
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

// Runs AProc on each line of the stay's parts, the line current: by the
// table's kept rows of each order when the table is unchanged since they
// were found, else by the order column's own search.
template <class T, class F> void OprForStayLines(T *ATable, TTlmRefField *AOrderField,
                                                 const TIDs &AStay, F &&AProc)
{
    if (ATable->LinesKnown()) {
        TTableReadLock lock(ATable);
        for (qint32 row : ATable->LinesOf(AStay)) {
            ATable->SetCurrentRecordIndex(row);
            AProc();
        }
        return;
    }
    for (const TID &part : AStay)
        ForEachLineOfOrder(ATable, AOrderField, part, AProc);
}

// The sum of the stay's lines read from the records, as the stay's
// calculation adds them up (ShowValues): the accommodation lines, the
// services, the promo codes and the resource orders charged to the stay.
TOrderPriceKept OprStoredSum(TOrdersTable *AOrders, const TIDs &AStay)
{
    TOrderPriceKept sum;
    const auto add = [&](const TNullableMoney &ALine) {
        if (!ALine.HasValue)
            return;
        sum.Price += ALine.Value;
        sum.Priced = true;
    };
    const auto active = [&](const char16_t *AName) {
        TTlmTable *table = LinkedTable(AOrders, QString::fromUtf16(AName));
        return table && table->Active() && table->RecordCount() > 0 ? table : nullptr;
    };
    if (auto *living = dynamic_cast<TOrderLivingTable *>(active(u"OrderLiving")))
        OprForStayLines(living, living->OrderID(), AStay, [&] { add(living->CurrentSumm()); });
    for (const char16_t *name : {u"OrderServices", u"OrderPromoCodes"})
        if (auto *jobs = dynamic_cast<TCustomJobsTable *>(active(name)))
            OprForStayLines(jobs, jobs->Order(), AStay, [&] {
                if (!jobs->Summ()->IsNull())
                    add(TNullableMoney{jobs->Summ()->Value(), true});
            });
    if (auto *executions = dynamic_cast<TResourceExecutionsTable *>(active(u"ResourceExecution")))
        for (const TID &part : AStay)
            ForEachLineOfOrder(executions, executions->OrderID(), part, [&] {
                if (!executions->Summ()->IsNull())
                    add(TNullableMoney{executions->Summ()->Value(), true});
            });
    return sum;
}

} // namespace

TOrderPriceKept KeepOrderPriceAboveNothing(TOrderCalcTable *ACalc)
{
    TOrderPriceKept kept;
    {
        TTableReadLock lock(ACalc);
        for (qint32 row = 0; row < ACalc->RecordCount(); ++row) {
            ACalc->SetCurrentRecordIndex(row);
            if (ACalc->Summ()->IsNull())
                continue;
            kept.Price += ACalc->Summ()->Value();
            kept.Priced = true;
        }
    }
    if (kept.Price >= TMoney())
        return kept;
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
            const TOprRank rank = OprRank(ACalc, codes, summ);
            if (rank != oprNone && summ < TMoney())
                candidates.append({ACalc->Cur(), rank, summ});
        }
    }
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

TOrderPriceKept KeepStayPrice(TOrdersTable *AOrders, TOrderCalcTable *ACalc)
{
    const TID order = AOrders->Cur();
    TIDs stay = AOrders->GetBindedOrdersForCurrent();
    stay.prepend(order);
    TOrderPriceKept kept;
    if (ACalc) {
        kept = KeepOrderPriceAboveNothing(ACalc);
        ACalc->ApplyValues(order);
    } else {
        // The lines as they are stored; only a stay below nothing is read
        // into a calculation, where the rule cuts its fixed amounts.
        kept = OprStoredSum(AOrders, stay);
        if (kept.Price < TMoney()) {
            TOrderCalcTable calc;
            calc.CreateIndependent({});
            // A price is never made from lines that could not be read: the
            // calculation reads the lines of these orders' database.
            if (LinkedTable(&calc, QStringLiteral("Orders")) != AOrders)
                throw Exception(QStringLiteral("Не найдена таблица данных по заказам."));
            calc.ShowValues(order, stay.mid(1));
            kept = KeepOrderPriceAboveNothing(&calc);
            if (!kept.CutRows.isEmpty())
                calc.ApplyRows(order, kept.CutRows);
        }
    }
    kept.Stay = stay;
    AOrders->Locate(order);
    if (kept.Cut != TMoney())
        LogInfo(QStringLiteral("Orders.DiscountCut ") + order + u' ' + kept.Cut.ToString());
    return kept;
}

void StoreStayPrice(TOrdersTable *AOrders, const TOrderPriceKept &AKept)
{
    const TID order = AOrders->Cur();
    for (const TID &part : AKept.Stay) {
        if (!AOrders->Locate(part))
            continue;
        TTlmCurrencyField *price = AOrders->Price();
        // An order without a line keeps having no price.
        if (!AKept.Priced && price->IsNull())
            continue;
        if (!price->IsNull() && price->Value() == AKept.Price)
            continue;
        AOrders->Edit();
        price->SetValue(AKept.Price);
        AOrders->Post();
    }
    AOrders->Locate(order);
}

TMoney SettleOrderPrice(TOrdersTable *AOrders, TOrderCalcTable *ACalc)
{
    const TOrderPriceKept kept = KeepStayPrice(AOrders, ACalc);
    StoreStayPrice(AOrders, kept);
    return kept.Cut;
}

TMoney SettleOrderPriceOf(TOrdersTable *AOrders, const TID &AOrder)
{
    if (AOrder.isEmpty())
        return TMoney();
    // Back where it stood afterwards.
    const TID was = AOrders->Cur();
    TMoney cut;
    if (AOrders->Locate(AOrder))
        cut = SettleOrderPrice(AOrders, nullptr);
    if (!was.isEmpty())
        AOrders->Locate(was);
    return cut;
}
