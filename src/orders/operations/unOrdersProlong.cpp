/*
 * Prolongs stays, either one order on request or all due ones once a day, and splits an order into
 * two linked parts. The daily path goes from OrdersProlongSeldomTick through RunOrdersAutoProlong,
 * which takes the server lock and checks the stored last run, to ProlongCurrent for each due
 * order. Prolonging and splitting both rewrite accommodation lines first and then settle the price
 * of the whole stay from them. Pricing itself comes from two procedures that must be registered
 * beforehand; without them the operations raise. The table operations work on the current row,
 * hence the repeated Locate calls.
 */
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
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/pricing/unOrderPriceRule.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{

// The procedure lives in a function-local static, so it is constructed on first use and may be
// registered even during static initialisation of another source file.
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

// With an empty AOrder the quoted name is left out altogether. The three values go into one arg
// call, so a percent sign with a digit inside an order's name is not taken for a placeholder.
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

// Raises when no pricing procedure is registered; callers rely on this happening before they have
// changed an order.
QList<TOrderPricingRow> OrderCalcPricing(TOrdersTable *AOrders, const TDateTimePeriod &APeriod)
{
    if (!OrdProlongPricing())
        throw Exception(OrdProlongNoCalc);
    return OrdProlongPricing()(AOrders, APeriod);
}

void OrderUpdateCalc(TOrdersTable *AOrders, bool AKeepCurrentPrices, TOrderCalcTable &ACalc)
{
    if (!OrdProlongUpdateCalc())
        throw Exception(OrdProlongNoCalc);
    OrdProlongUpdateCalc()(AOrders, AKeepCurrentPrices, ACalc);
}

// ---------------------------------------------------------------- decisions

QString OrdersProlongRunText(TDateTime AValue)
{
    return QDateTimeFromDateTime(AValue).toString(OrdProlongRunFormat);
}

// A missing or unreadable text counts as a run yesterday, so the daily run is due today rather
// than blocked for good.
TDateTime OrdersProlongLastRun(const QString &AText, TDateTime AToday)
{
    const QDateTime value = QDateTime::fromString(AText.trimmed(), OrdProlongRunFormat);
    return value.isValid() ? DateTimeFromQDateTime(value) : AToday - 1;
}

// With a start time of 12:00, a check at 11:59 says no and one at 12:00 goes on to the date. Only
// dates are compared then, so a run at 23:50 yesterday does not hold back one at 00:10 today,
// while a last run dated in the future does.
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
    // The finish may be at any time of today or earlier. A part that continues in a next one is
    // left alone, since the later part carries the stay on.
    return AAutoProlong && (AState == osLiving || AState == osRepair) && !AHasNextPart &&
           ADateTo < AToday + 1;
}

// Counts the days that bring the finish to tomorrow: a finish today gives 1, a finish two days ago
// gives 3. The small addend keeps a difference stored as just under a whole number from being
// floored one day short.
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
    // OrdersProlongDue tests the same time again; here it ends the call before the server and the
    // stored run are asked.
    if (after && *after > TimeOf(now))
        return 0;
    if ((AServer && !AServer->RecentlySynchronized()) || AOrders->ReadLockCount() > 0)
        return 0;
    if (!OrdersProlongDue(now, after, values->GetValues(QStringLiteral("47"))))
        return 0;
    LogInfo(QStringLiteral("OrdersProlong.Begin"));
    const QString lockName = QString::fromUtf16(OrdersProlongLockName);
    // Only one workstation may prolong at a time. When the lock is not obtained the stored run
    // time stays as it was, so a later tick can try again.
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
    // Used on success and on failure alike. The transaction is ended before the server lock is
    // released, so that the next holder of the lock does not start while this one is still
    // writing.
    const auto finish = [&] {
        db->EndTransaction();
        if (AServer)
            AServer->UnlockServerAfterUploading(lockName);
        LogInfo(QStringLiteral("OrdersProlong.End"));
    };
    db->BeginTransaction(etpNormal);
    try {
        // The ids are collected first and the orders changed afterwards, because prolonging edits
        // the very table being walked.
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
            // The order is looked up again and its days are counted from the finish it has now;
            // one that can no longer be found is passed over.
            if (AOrders->Locate(order)) {
                AOrders->ProlongCurrent(OrdersProlongDays(AOrders->DateTo()->Value(), today));
                ++prolonged;
            }
            // A lost lock (judged stale by another workstation): stop.
            if (AServer && !AServer->PingLocker(lockName))
                break;
        }
        // Reached only when no exception was raised; after a failure the old run time remains and
        // the run is still due.
        values->SetValues(QStringLiteral("47"), OrdersProlongRunText(LocalDateTimeNow()));
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return prolonged;
}

// Does nothing unless the orders table is open, the module is enabled, the user may write and the
// session is not in god mode. The return value is the number of orders prolonged.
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
    // The result is zeroed before any work, so the caller reads no stale amount if a later step
    // raises.
    if (ADiscountCut)
        *ADiscountCut = TMoney();
    const TID order = Cur();
    // The calculation covers every part of the stay; the rows of this part
    // are priced again.
    TOrderCalcTable calc;
    calc.CreateIndependent({});
    calc.SetPeriod(CurrentPeriod());
    calc.ShowValues(order, GetBindedOrdersForCurrent());
    // Filling the calculation and repricing may leave another row current, so the order is located
    // again before each step that works on the current one.
    Locate(order);
    OrderUpdateCalc(this, AKeepCurrentPrices, calc);
    Locate(order);
    const TMoney cut = SettleOrderPrice(this, &calc);
    if (ADiscountCut)
        *ADiscountCut = cut;
}

// Takes one of two ways. Unless the order prolongs automatically with calculation mode 0, the new
// finish is posted and the whole part is priced again. Otherwise existing lines keep their prices
// and only the added days are priced, as further lines or further times on a line. Zero or
// negative days change nothing.
void TOrdersTable::ProlongCurrent(int ADays, TMoney *ADiscountCut)
{
    if (ADiscountCut)
        *ADiscountCut = TMoney();
    if (ADays <= 0)
        return;
    const TDateTime oldFinish = FDateTo->Value();
    const TDateTime newFinish = oldFinish + ADays;
    const TID order = Cur();
    TTableUpdateLock lock(this, false);
    if (!(FAutoProlong->Value() && FProlongCalcMode->Value() == 0)) {
        Edit();
        FDateTo->SetValue(newFinish);
        Post();
        CurrentUpdateCalc(false, ADiscountCut);
        return;
    }
    // The added days priced by the tariffs, added to the lines.
    TDateTimePeriod added = CurrentPeriod();
    // The added stretch begins exactly where the old one ended: a finish on the 10th at 12:00
    // prolonged by 2 days gives the 10th 12:00 to the 12th 12:00, so no time is charged twice.
    added.Start = oldFinish + TimeOf(added.Finish);
    added.Finish = newFinish + TimeOf(added.Finish);
    // Priced before anything is edited, so an unregistered calculation leaves the order and its
    // lines as they were.
    const QList<TOrderPricingRow> rows = OrderCalcPricing(this, added);
    TOrderLivingTable *lines = OrderLiving();
    const int timeMode = FTimeMode->Value();
    // Logging must be unlocked on both ways out, which is why the catch block below repeats the
    // unlock before rethrowing.
    lines->LockLogging();
    try {
        TTableUpdateLock linesLock(lines, false);
        // Sets what all new lines share and posts only after ASet has filled in the rest, so each
        // line is written once and complete.
        const auto append = [&](const std::function<void()> &ASet) {
            lines->Append();
            lines->OrderID()->SetValue(order);
            lines->TimeMode()->SetValue(timeMode);
            ASet();
            lines->Post();
        };
        for (const TOrderPricingRow &row : rows) {
            // The order's first line of the same room, count, unit and price
            // without a percent takes the added times.
            TID same;
            ForEachLineOfOrder(lines, lines->OrderID(), order, [&] {
                // Returning true goes on to the next line, false stops at the match. A line of 3
                // times at 1000 with 2 more at 1000 becomes 5 times; had the tariff risen to 1200,
                // a separate line of 2 times would be added.
                if (lines->LivingKind()->Value() != olkLocation ||
                    !lines->CustomName()->Value().isEmpty() ||
                    lines->LocationID()->Value() != row.Location ||
                    lines->Count()->Value() != row.Count ||
                    lines->TimeMode()->Value() != timeMode ||
                    !(lines->Discount()->IsNull() || lines->Discount()->Value() == 0) ||
                    lines->Price()->Value() != row.Price)
                    return true;
                same = lines->Cur();
                return false;
            });
            if (!same.isEmpty() && lines->Locate(same)) {
                lines->Edit();
                lines->Times()->SetValue(lines->Times()->Value() + row.Times);
                lines->Post();
            } else {
                append([&] {
                    lines->LocationID()->SetValue(row.Location);
                    // A zero date means the row has none, and the field is then left unset.
                    if (row.FromDate != 0)
                        lines->FromDate()->SetValue(row.FromDate);
                    lines->Count()->SetValue(row.Count);
                    lines->Times()->SetValue(row.Times);
                    lines->Price()->SetValue(row.Price);
                });
            }
        }
        const TMoney extra = FProlongPrice->IsNull() ? TMoney() : FProlongPrice->Value();
        // The surcharge is all or nothing: if its last date is the 11th and the new finish the
        // 12th, none of the added days carries it. Otherwise one named line holds it with count 1
        // and the added days as times.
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
    // Every part of the stay costs what its lines do; this one's new finish
    // and price are posted together.
    const TOrderPriceKept kept = KeepStayPrice(this);
    Edit();
    FDateTo->SetValue(newFinish);
    // An order that had no price and got none from the stay keeps its empty price instead of a 0.
    if (kept.Priced || !Price()->IsNull())
        Price()->SetValue(kept.Price);
    Post();
    // Comes after the current order's own post, so its new finish and price are already in place
    // when the rest of the stay is stored.
    StoreStayPrice(this, kept);
    if (ADiscountCut)
        *ADiscountCut = kept.Cut;
}

// ---------------------------------------------------------------- splitting

QString OrderSplitDiscountCutText(TMoney ACut)
{
    return OrdProlongDiscountCutLine({}, ACut, QStringLiteral("разделения"));
}

QString OrderRecalcDiscountCutText(TMoney ACut)
{
    return OrdProlongDiscountCutLine({}, ACut, QStringLiteral("пересчета"));
}

// Gives one line per cut, each with its order's name, and an empty text for an empty list.
QString OrdersRecalcDiscountCutText(const QList<TOrderDiscountCut> &ACuts)
{
    QStringList lines;
    for (const TOrderDiscountCut &cut : ACuts)
        lines << OrdProlongDiscountCutLine(cut.Order, cut.Cut, QStringLiteral("пересчета"));
    return lines.join(QStringLiteral("\r\n"));
}

namespace
{

// Appends a line of the order for each priced row, with the discount.
void OrdProlongAppendRows(TOrderLivingTable *ALines, const TID &AOrder, int ATimeMode,
                          const QList<TOrderPricingRow> &ARows, const TVariant &ADiscount)
{
    // Each row becomes a line of its own, without the merging ProlongCurrent does. The discount
    // travels as a variant, so an empty one stays empty rather than turning into 0.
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
    }
}

} // namespace

// The current order keeps the days up to ASplitDate and a new one takes the rest in ANewLocations.
// A stay from the 1st to the 10th split on the 4th becomes 1st to 4th and 4th to 10th. With price
// number -1 the lines are not repriced and all remain with the first part. Returns the new order's
// id and leaves the old one current.
TID TOrdersTable::SeparateCurrentOrder(const TIDs &ANewLocations, TDateTime ASplitDate,
                                       TMoney *ADiscountCut)
{
    if (ADiscountCut)
        *ADiscountCut = TMoney();
    const TID oldOrder = Cur();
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
    // Fields this table does not have are null pointers here; they must go before the snapshot,
    // which dereferences every entry.
    copied.removeAll(nullptr);
    // Values are saved before the first edit, so the new part gets the original finish, not the
    // split date, and the original link to the next part. Fields and values are matched by index
    // later, so the list must not change in between.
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
    TVariant discount;
    TID newOrder;
    lines->LockLogging();
    try {
        TTableUpdateLock linesLock(lines, false);
        if (recalc) {
            // The rooms' lines are priced again for each part; custom lines,
            // a fixed discount, deposits and the agent's fee stay with the
            // first part, so the stay keeps them.
            TIDs repriced;
            ForEachLineOfOrder(lines, lines->OrderID(), oldOrder, [&] {
                if (!lines->CustomName()->Value().isEmpty() ||
                    (!lines->LivingKind()->IsNull() && lines->LivingKind()->Value() != olkLocation))
                    return;
                // The discount of the first removed line is applied to all new lines of both
                // parts, so differing discounts on later lines are not carried over.
                if (repriced.isEmpty())
                    discount = lines->Discount()->AsVariant();
                repriced.append(lines->Cur());
            });
            // Deleted only after the walk, as removing lines inside it would disturb the walk
            // itself.
            lines->DeleteRecords(repriced, feoNoSetWaitCursor);
            // Pricing reads the current order, whose period already ends on the split date because
            // that was posted above.
            Locate(oldOrder);
            OrdProlongAppendRows(lines, oldOrder, timeMode, OrderCalcPricing(this, CurrentPeriod()),
                                 discount);
        }
        Append();
        FDateFrom->SetValue(ASplitDate);
        FLocations->SetValue(ANewLocations);
        FBindFromOrderID->SetValue(oldOrder);
        // The start, the locations and the back link set just above are not among the copied
        // fields, so this loop cannot overwrite them.
        for (qsizetype i = 0; i < copied.size(); ++i)
            copied[i]->SetAsVariant(snapshot[i]);
        Post();
        newOrder = Cur();
        // The appended order is current now, so the same call prices the second part, from the
        // split date to the original finish.
        if (recalc)
            OrdProlongAppendRows(lines, newOrder, timeMode, OrderCalcPricing(this, CurrentPeriod()),
                                 discount);
    } catch (...) {
        lines->UnlockLogging();
        throw;
    }
    lines->UnlockLogging();
    // Repairs the chain when the split order already had a successor: A and C linked directly
    // become A, B, C. The new part's forward link to C came with the copied values, so only C's
    // back link is missing.
    if (!nextPart.isEmpty() && Locate(nextPart)) {
        Edit();
        FBindFromOrderID->SetValue(newOrder);
        Post();
    }
    // Every part of the stay, the new one with them, costs what the stay's
    // lines do (the new part, bound to the old one, reaches every part); the
    // fixed discount stayed with the first part. The old part's new binding
    // and price are posted together.
    Locate(newOrder);
    const TOrderPriceKept kept = KeepStayPrice(this);
    Locate(oldOrder);
    Edit();
    // The finish time moved to the new part with the snapshot; the first part no longer ends at
    // that hour.
    FTimeTo->Clear();
    FBindToOrderID->SetValue(newOrder);
    if (kept.Priced || !Price()->IsNull())
        Price()->SetValue(kept.Price);
    Post();
    StoreStayPrice(this, kept);
    if (ADiscountCut)
        *ADiscountCut = kept.Cut;
    // Storing the stay's prices may leave another part current, so the caller is put back on the
    // order it started from.
    Locate(oldOrder);
    return newOrder;
}
