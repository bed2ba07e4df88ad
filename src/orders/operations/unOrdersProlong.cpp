#include "orders/operations/unOrdersProlong.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{

TOrderCalcPricingProc &OrdProlongPricing()
{
    static TOrderCalcPricingProc proc;
    return proc;
}

TOrderUpdateCalcProc &OrdProlongUpdateCalc()
{
    static TOrderUpdateCalcProc proc;
    return proc;
}

const QString OrdProlongNoCalc =
    QStringLiteral("Расчет стоимости заказа недоступен: заказ не продлен и не разделен.");

const QString OrdProlongRunFormat = QStringLiteral("yyyy.MM.dd HH:mm:ss");

TMoney OrdProlongSumm(TOrderLivingTable *ALines)
{
    const TNullableMoney summ = ALines->CurrentSumm();
    return summ.HasValue ? summ.Value : TMoney();
}

// A fixed discount takes off at most what the stay costs (its rooms may cost
// less now than when it was given): a price below nothing would be asked of
// the guest. Cuts the fixed discounts among the lines of AOrders until
// ATotal, the stay's price, is nothing; answers the cut.
TMoney OrdProlongCutDiscounts(TOrderLivingTable *ALines, const TIDs &AOrders, TMoney &ATotal)
{
    if (ATotal >= TMoney() || !ALines)
        return TMoney();
    TMoney cut;
    ALines->LockLogging();
    try {
        TTableUpdateLock linesLock(ALines, false);
        ALines->ForEach(
            [&] {
                if (ATotal >= TMoney() || !AOrders.contains(ALines->OrderID()->Value()) ||
                    !ALines->CustomName()->Value().isEmpty() ||
                    ALines->LivingKind()->Value() != olkDiscount)
                    return;
                const TMoney summ = OrdProlongSumm(ALines);
                const TMoney kept = std::min(summ - ATotal, TMoney());
                ALines->Edit();
                ALines->Count()->SetValue(1.0);
                ALines->Times()->Clear();
                ALines->Price()->SetValue(kept);
                ALines->Post();
                cut += kept - summ;
                ATotal += kept - summ;
            },
            feoNoSetWaitCursor);
    } catch (...) {
        ALines->UnlockLogging();
        throw;
    }
    ALines->UnlockLogging();
    if (cut != TMoney())
        LogInfo(QStringLiteral("Orders.DiscountCut ") + AOrders.value(0) + u' ' + cut.ToString());
    return cut;
}

QString OrdProlongDiscountCutLine(const QString &AOrder, TMoney ACut, const QString &AAfter)
{
    return QStringLiteral("Скидка заказа%1 уменьшена на %2: после %3 она была больше стоимости "
                          "заказа.")
        .arg(AOrder.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(AOrder),
             CurrToDisplayStr(ACut, true, true), AAfter);
}

} // namespace

void SetOrderCalcPricingProc(TOrderCalcPricingProc AProc)
{
    OrdProlongPricing() = std::move(AProc);
}

void SetOrderUpdateCalcProc(TOrderUpdateCalcProc AProc)
{
    OrdProlongUpdateCalc() = std::move(AProc);
}

QList<TOrderPricingRow> OrderCalcPricing(TOrdersTable *AOrders, const TDateTimePeriod &APeriod)
{
    if (!OrdProlongPricing())
        throw Exception(OrdProlongNoCalc);
    return OrdProlongPricing()(AOrders, APeriod);
}

TMoney OrderUpdateCalc(TOrdersTable *AOrders, bool AKeepCurrentPrices)
{
    if (!OrdProlongUpdateCalc())
        throw Exception(OrdProlongNoCalc);
    return OrdProlongUpdateCalc()(AOrders, AKeepCurrentPrices);
}

// ---------------------------------------------------------------- decisions

QString OrdersProlongRunText(TDateTime AValue)
{
    return QDateTimeFromDateTime(AValue).toString(OrdProlongRunFormat);
}

TDateTime OrdersProlongLastRun(const QString &AText, TDateTime AToday)
{
    const QDateTime value = QDateTime::fromString(AText.trimmed(), OrdProlongRunFormat);
    return value.isValid() ? DateTimeFromQDateTime(value) : AToday - 1;
}

bool OrdersProlongDue(TDateTime ANow, std::optional<TDateTime> AAfterTime,
                      const QString &ALastRunText)
{
    if (AAfterTime && *AAfterTime > TimeOf(ANow))
        return false;
    const TDateTime today = DateOf(ANow);
    return DateOf(OrdersProlongLastRun(ALastRunText, today)) < today;
}

bool OrderProlongedDaily(bool AAutoProlong, int AState, bool AHasNextPart, TDateTime ADateTo,
                         TDateTime AToday)
{
    return AAutoProlong && (AState == osLiving || AState == osRepair) && !AHasNextPart &&
           ADateTo < AToday + 1;
}

int OrdersProlongDays(TDateTime ADateTo, TDateTime AToday)
{
    return int(std::floor(AToday + 1 - DateOf(ADateTo) + 1e-9));
}

int RunOrdersAutoProlong(TOrdersTable *AOrders, IDBServerProcessor *AServer)
{
    TGeneralValuesTable *values = GeneralValues();
    TGenTable *gen = Gen();
    if (!AOrders || !AOrders->Active() || !values || !values->Active())
        return 0;
    const TDateTime now = LocalDateTimeNow();
    std::optional<TDateTime> after;
    if (gen && gen->Active()) {
        TTableReadLock lock(gen);
        gen->First();
        if (!gen->Eof() && gen->OrdersProlongAfterTime()->HasValue())
            after = gen->OrdersProlongAfterTime()->Value();
    }
    if (after && *after > TimeOf(now))
        return 0;
    if ((AServer && !AServer->RecentlySynchronized()) || AOrders->ReadLockCount() > 0)
        return 0;
    if (!OrdersProlongDue(now, after, values->GetValues(QStringLiteral("47"))))
        return 0;
    LogInfo(QStringLiteral("OrdersProlong.Begin"));
    const QString lockName = QString::fromUtf16(OrdersProlongLockName);
    if (AServer && !AServer->LockServer(lockName, OrdersProlongLockSeconds, false)) {
        LogInfo(QStringLiteral("OrdersProlong.End"));
        return 0;
    }
    // Under the lock: what another workstation prolonged before it let go
    // comes first, and the last run is read again.
    if (AServer && (!AServer->DownloadChangesNow(OrdersProlongDownloadMSecs) ||
                    !OrdersProlongDue(now, after, values->GetValues(QStringLiteral("47"))))) {
        AServer->UnlockServerAfterUploading(lockName);
        LogInfo(QStringLiteral("OrdersProlong.End"));
        return 0;
    }
    const TDateTime today = DateOf(now);
    int prolonged = 0;
    TTlmCustomDataBase *db = AOrders->DataBase();
    const auto finish = [&] {
        db->EndTransaction();
        if (AServer)
            AServer->UnlockServerAfterUploading(lockName);
        LogInfo(QStringLiteral("OrdersProlong.End"));
    };
    db->BeginTransaction(etpNormal);
    try {
        TIDs due;
        AOrders->ForEachRead(
            [&] {
                if (OrderProlongedDaily(AOrders->AutoProlong()->Value(), AOrders->State()->Value(),
                                        !AOrders->BindToOrderID()->IsNull(),
                                        AOrders->DateTo()->Value(), today))
                    due.append(AOrders->ID()->Value());
            },
            feoNoSetWaitCursor);
        for (const TID &order : due) {
            TTableUpdateLock lock(AOrders, false);
            if (AOrders->Locate(order)) {
                AOrders->ProlongCurrent(OrdersProlongDays(AOrders->DateTo()->Value(), today));
                ++prolonged;
            }
            // A lost lock (judged stale by another workstation): stop.
            if (AServer && !AServer->PingLocker(lockName))
                break;
        }
        values->SetValues(QStringLiteral("47"), OrdersProlongRunText(LocalDateTimeNow()));
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return prolonged;
}

int OrdersProlongSeldomTick(TOrdersTable *AOrders)
{
    if (!AOrders || !AOrders->Active() || !AOrders->DataBase() ||
        !AOrders->DataBase()->EnabledModules().contains(ModuleOrdersProlong) ||
        !AOrders->UserHasWriteAccess())
        return 0;
    if (ITlmUserSession *session = TableUserSession(); session && session->GodMode())
        return 0;
    return RunOrdersAutoProlong(AOrders, RunningDBServerProcessor());
}

// ---------------------------------------------------------------- the table's operations

void TOrdersTable::CurrentUpdateCalc(bool AKeepCurrentPrices, TMoney *ADiscountCut)
{
    if (ADiscountCut)
        *ADiscountCut = TMoney();
    const TID order = Cur();
    TMoney price = OrderUpdateCalc(this, AKeepCurrentPrices);
    if (price < TMoney()) {
        // The calculation covers every part of the stay.
        TIDs stay = GetBindedOrdersForCurrent();
        stay.prepend(order);
        const TMoney cut = OrdProlongCutDiscounts(OrderLiving(), stay, price);
        if (ADiscountCut)
            *ADiscountCut = cut;
        Locate(order);
    }
    Edit();
    Price()->SetValue(price);
    Post();
}

void TOrdersTable::ProlongCurrent(int ADays, TMoney *ADiscountCut)
{
    if (ADiscountCut)
        *ADiscountCut = TMoney();
    if (ADays <= 0)
        return;
    const TDateTime oldFinish = FDateTo->Value();
    const TDateTime newFinish = oldFinish + ADays;
    const TIDs binded = GetBindedOrdersForCurrent();
    const TID order = Cur();
    TTableUpdateLock lock(this, false);
    TMoney price;
    if (FAutoProlong->Value() && FProlongCalcMode->Value() == 0) {
        price = Price()->IsNull() ? TMoney() : Price()->Value();
        TDateTimePeriod added = CurrentPeriod();
        added.Start = oldFinish + TimeOf(added.Finish);
        added.Finish = newFinish + TimeOf(added.Finish);
        const QList<TOrderPricingRow> rows = OrderCalcPricing(this, added);
        TOrderLivingTable *lines = OrderLiving();
        const int timeMode = FTimeMode->Value();
        lines->LockLogging();
        try {
            TTableUpdateLock linesLock(lines, false);
            const auto append = [&](const std::function<void()> &ASet) {
                lines->Append();
                lines->OrderID()->SetValue(order);
                lines->TimeMode()->SetValue(timeMode);
                ASet();
                lines->Post();
                price += OrdProlongSumm(lines);
            };
            for (const TOrderPricingRow &row : rows) {
                bool found = false, stop = false;
                lines->ForEach(
                    [&] {
                        if (lines->OrderID()->Value() != order ||
                            lines->LivingKind()->Value() != olkLocation ||
                            !lines->CustomName()->Value().isEmpty() ||
                            lines->LocationID()->Value() != row.Location ||
                            lines->Count()->Value() != row.Count ||
                            lines->TimeMode()->Value() != timeMode ||
                            !(lines->Discount()->IsNull() || lines->Discount()->Value() == 0) ||
                            lines->Price()->Value() != row.Price)
                            return;
                        price -= OrdProlongSumm(lines);
                        lines->Edit();
                        lines->Times()->SetValue(lines->Times()->Value() + row.Times);
                        lines->Post();
                        price += OrdProlongSumm(lines);
                        found = stop = true;
                    },
                    feoNoSetWaitCursor, stop);
                if (!found)
                    append([&] {
                        lines->LocationID()->SetValue(row.Location);
                        if (row.FromDate != 0)
                            lines->FromDate()->SetValue(row.FromDate);
                        lines->Count()->SetValue(row.Count);
                        lines->Times()->SetValue(row.Times);
                        lines->Price()->SetValue(row.Price);
                    });
            }
            const TMoney extra = FProlongPrice->IsNull() ? TMoney() : FProlongPrice->Value();
            if (extra != TMoney() &&
                (FProlongPriceToDate->IsNull() || FProlongPriceToDate->Value() >= newFinish))
                append([&] {
                    lines->CustomName()->SetValue(QStringLiteral("Увеличение стоимости от ") +
                                                  DateToStr(LocalDateToday()));
                    lines->Count()->SetValue(1.0);
                    lines->Times()->SetValue(double(ADays));
                    lines->Price()->SetValue(extra);
                });
        } catch (...) {
            lines->UnlockLogging();
            throw;
        }
        lines->UnlockLogging();
        Locate(order);
        Edit();
        FDateTo->SetValue(newFinish);
        Price()->SetValue(price);
        Post();
    } else {
        Edit();
        FDateTo->SetValue(newFinish);
        Post();
        CurrentUpdateCalc(false, ADiscountCut);
        price = Price()->Value();
    }
    for (const TID &part : binded)
        if (Locate(part)) {
            Edit();
            Price()->SetValue(price);
            Post();
        }
    Locate(order);
}

// ---------------------------------------------------------------- splitting

QString OrderSplitDiscountCutText(TMoney ACut)
{
    return OrdProlongDiscountCutLine({}, ACut, QStringLiteral("разделения"));
}

QString OrdersRecalcDiscountCutText(const QList<TOrderDiscountCut> &ACuts)
{
    QStringList lines;
    for (const TOrderDiscountCut &cut : ACuts)
        lines << OrdProlongDiscountCutLine(cut.Order, cut.Cut, QStringLiteral("пересчета"));
    return lines.join(QStringLiteral("\r\n"));
}

namespace
{

// Appends a line of the order for each priced row, with the discount;
// answers their sum.
TMoney OrdProlongAppendRows(TOrderLivingTable *ALines, const TID &AOrder, int ATimeMode,
                            const QList<TOrderPricingRow> &ARows, const TVariant &ADiscount)
{
    TMoney summ;
    for (const TOrderPricingRow &row : ARows) {
        ALines->Append();
        ALines->OrderID()->SetValue(AOrder);
        ALines->LocationID()->SetValue(row.Location);
        if (row.FromDate != 0)
            ALines->FromDate()->SetValue(row.FromDate);
        ALines->Count()->SetValue(row.Count);
        ALines->Times()->SetValue(row.Times);
        ALines->Price()->SetValue(row.Price);
        ALines->TimeMode()->SetValue(ATimeMode);
        ALines->Discount()->SetAsVariant(ADiscount);
        ALines->Post();
        summ += OrdProlongSumm(ALines);
    }
    return summ;
}

} // namespace

TID TOrdersTable::SeparateCurrentOrder(const TIDs &ANewLocations, TDateTime ASplitDate,
                                       TMoney *ADiscountCut)
{
    if (ADiscountCut)
        *ADiscountCut = TMoney();
    const TID oldOrder = Cur();
    const TMoney oldPrice = Price()->IsNull() ? TMoney() : Price()->Value();
    const bool recalc = FPriceNumber->Value() != -1;
    // The values the new part takes over.
    QList<TTlmField *> copied = {FDateTo,
                                 FTimeTo,
                                 State(),
                                 Key(),
                                 FClients,
                                 FClientToItemsAssocs,
                                 FPlaces,
                                 FPriceNumber,
                                 FTimeMode,
                                 FPrePrice,
                                 Price(),
                                 PriceReceived(),
                                 FPromoEmployeeID,
                                 FPromoPartnerID,
                                 FPromoClientID,
                                 FPromoAdvertisingCampaignID,
                                 FPromoSalaryOnSale,
                                 FBindToOrderID,
                                 FExternalSystemID,
                                 FAutoProlong,
                                 FProlongCalcMode,
                                 FProlongPrice,
                                 FProlongPriceToDate,
                                 LoyaltyCard(),
                                 Notes()};
    if (CreateDateTime())
        copied << CreateDateTime()->Date() << CreateDateTime()->Time();
    if (OwnerEmployee())
        copied << OwnerEmployee()->ID();
    if (OwnerPartner())
        copied << OwnerPartner()->ID();
    copied.removeAll(nullptr);
    QList<TVariant> snapshot;
    for (TTlmField *field : copied)
        snapshot << field->AsVariant();
    const TID nextPart = FBindToOrderID->Value();
    // Priced before anything changes, so that a missing calculation
    // changes nothing.
    if (recalc && !OrdProlongPricing())
        throw Exception(OrdProlongNoCalc);

    TTableUpdateLock lock(this, false);
    Edit();
    FDateTo->SetValue(ASplitDate);
    Post();
    TOrderLivingTable *lines = OrderLiving();
    const int timeMode = FTimeMode->Value();
    TMoney removed, oldSumm, newSumm;
    TVariant discount;
    TID newOrder;
    lines->LockLogging();
    try {
        TTableUpdateLock linesLock(lines, false);
        if (recalc) {
            // The rooms' lines are priced again for each part; custom lines,
            // a fixed discount, deposits and the agent's fee stay with the
            // first part, so the stay keeps them.
            bool first = true;
            lines->ForEach(
                [&] {
                    if (lines->OrderID()->Value() != oldOrder ||
                        !lines->CustomName()->Value().isEmpty() ||
                        (!lines->LivingKind()->IsNull() &&
                         lines->LivingKind()->Value() != olkLocation))
                        return;
                    removed += OrdProlongSumm(lines);
                    if (first)
                        discount = lines->Discount()->AsVariant();
                    first = false;
                    lines->Delete();
                },
                feoNoSetWaitCursor);
            Locate(oldOrder);
            oldSumm = OrdProlongAppendRows(lines, oldOrder, timeMode,
                                           OrderCalcPricing(this, CurrentPeriod()), discount);
        }
        Append();
        FDateFrom->SetValue(ASplitDate);
        FLocations->SetValue(ANewLocations);
        FBindFromOrderID->SetValue(oldOrder);
        for (qsizetype i = 0; i < copied.size(); ++i)
            copied[i]->SetAsVariant(snapshot[i]);
        Post();
        newOrder = Cur();
        if (recalc)
            newSumm = OrdProlongAppendRows(lines, newOrder, timeMode,
                                           OrderCalcPricing(this, CurrentPeriod()), discount);
    } catch (...) {
        lines->UnlockLogging();
        throw;
    }
    lines->UnlockLogging();
    if (!nextPart.isEmpty() && Locate(nextPart)) {
        Edit();
        FBindFromOrderID->SetValue(newOrder);
        Post();
    }
    TMoney total = oldPrice - removed + oldSumm + newSumm;
    // The fixed discount stays with the first part.
    if (recalc) {
        const TMoney cut = OrdProlongCutDiscounts(lines, {oldOrder}, total);
        if (ADiscountCut)
            *ADiscountCut = cut;
    }
    Locate(oldOrder);
    Edit();
    FTimeTo->Clear();
    FBindToOrderID->SetValue(newOrder);
    if (recalc)
        Price()->SetValue(total);
    Post();
    if (recalc)
        for (const TID &part : GetBindedOrdersForCurrent())
            if (Locate(part)) {
                Edit();
                Price()->SetValue(total);
                Post();
            }
    Locate(oldOrder);
    return newOrder;
}
