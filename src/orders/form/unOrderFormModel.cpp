// The order dialog's data: opening, period, calculation, fast selection.
#include "orders/form/unOrderFormModel.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "orders/operations/unOrdersProlong.h"
#include "orders/pricing/unOrderPriceRule.h"
#include "orders/tables/unServicesTables.h"

#include <algorithm>

// Without an active database the orders table's own database answers; with neither, every module
// counts as off.
bool OrderModuleOn(int AModule)
{
    TTlmCustomDataBase *db = ActiveDataBase();
    if (!db && Orders())
        db = Orders()->DataBase();
    return db && db->EnabledModules().contains(AModule);
}

// ---------------------------------------------------------------- the calculation table

void TOrderCalcFormTable::DataChanged()
{
    // The base class handles the change first. While CalcLockCount is above 0 the owner hears
    // nothing, so code that raises the count must itself set CalcChanged, call Changed and refresh
    // the total when it is done.
    TOrderCalcTable::DataChanged();
    if (FOwner && FOwner->CalcLockCount == 0) {
        FOwner->CalcChanged = true;
        if (FOwner->OnChanged)
            FOwner->OnChanged();
        FOwner->UpdatePrice();
    }
}

void TOrderCalcFormTable::AfterDelete()
{
    TOrderCalcTable::AfterDelete();
    // Unlike DataChanged this does not look at CalcLockCount: the boxes are told of each deleted
    // line even in the middle of a locked batch, so the handler must cope with a half-emptied
    // calculation.
    if (FOwner && FOwner->OnFastSelectChanged)
        FOwner->OnFastSelectChanged();
}

// ---------------------------------------------------------------- the model

TOrderFormModel::TOrderFormModel(int AKind) : Kind(AKind), FCalc(new TOrderCalcFormTable)
{
    // The owner is set only after the table is created, so changes raised by the creation do not
    // reach a model still under construction.
    FCalc->CreateIndependent({});
    FCalc->FOwner = this;
}

TOrderFormModel::~TOrderFormModel()
{
    // Detached first, so that nothing the table raises while it is destroyed calls back into a
    // dying model.
    FCalc->FOwner = nullptr;
}

void TOrderFormModel::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TOrderFormModel::SetStale(bool AValue)
{
    // Listeners hear only real transitions; setting the same value twice is silent.
    if (FStale == AValue)
        return;
    FStale = AValue;
    if (OnStaleChanged)
        OnStaleChanged(AValue);
}

// ---- period

TOrderPeriodInput TOrderFormModel::PeriodInput() const
{
    TOrderPeriodInput in;
    in.DateFrom = DateFrom;
    // Only an okItems order has an end date of its own; for the other kinds the period starts and
    // ends on DateFrom, whatever DateTo holds.
    in.DateTo = Kind == okItems ? DateTo : DateFrom;
    in.TimeFrom = TimeFromText;
    in.TimeTo = TimeToText;
    in.DefaultStartTime = OrdersDefaultArrivalTime();
    in.DefaultFinishTime = OrdersDefaultDepartureTime();
    return in;
}

bool TOrderFormModel::GetPeriod(bool ARaise, TOrderPeriodParts &AParts) const
{
    return GetOrderPeriod(PeriodInput(), ARaise, AParts);
}

TDateTimePeriod TOrderFormModel::PeriodOrDefault() const
{
    return OrderPeriodOrDefault(PeriodInput());
}

TDateTimePeriod TOrderFormModel::FullPeriod() const
{
    return OrderFullPeriod(PeriodOrDefault(), BindedPeriod);
}

void TOrderFormModel::UpdateCalcPeriod()
{
    // The table gets the period widened by the bound orders, not just this order's own; UpdateCalc
    // sets the same one before it calculates.
    FCalc->SetPeriod(FullPeriod());
}

bool TOrderFormModel::PeriodLength(double &AHours, double &ACount) const
{
    TOrderPeriodParts parts;
    const bool valid = GetPeriod(false, parts);
    // Months and hours count only while their module is on; an order stored in hours is measured
    // in days once the hourly module is off. TimeMode itself stays unchanged.
    int mode = otmDays;
    if (TimeMode == otmMonths && OrderModuleOn(ModuleMonthlyOrders))
        mode = otmMonths;
    else if (TimeMode == otmHours && OrderModuleOn(ModuleHourlyOrders))
        mode = otmHours;
    return OrderPeriodLength(valid, parts.Period, mode, AHours, ACount);
}

TOrderCaptionData TOrderFormModel::CaptionData() const
{
    TOrderCaptionData d;
    d.Kind = Kind;
    d.State = OrderState;
    d.Key = Key;
    double count = 0;
    // Fills Hours in passing; the count in tariff units is not needed for the caption and is
    // dropped.
    d.PeriodValid = PeriodLength(d.Hours, count);
    d.BindedDayCount = BindedDayCount;
    d.Places = Places();
    d.Price = Price;
    d.Paid = Paid();
    return d;
}

// ---- opening

void TOrderFormModel::NewRecord()
{
    // The calculation needs its period before service lines are added to it below.
    UpdateCalcPeriod();
    if (TOrdersTable *orders = Orders())
        Key = orders->GenerateNextOrderKey();
    OrderState = InitialOrderState = PrevOrderState = 0;
    const TDateTime today = LocalDateToday();
    if (Kind == okItems) {
        TServicesTable *services = dynamic_cast<TServicesTable *>(ServicesTable);
        if (services && services->Active()) {
            // Holds back DataChanged, which would otherwise mark the dialog changed and sum the
            // total anew for each added line; UpdateCalc at the end prices them all in one go. The
            // count must drop on an exception too, or the calculation would stay locked.
            ++CalcLockCount;
            try {
                TTableReadLock lock(services);
                for (services->First(); !services->Eof(); services->Next()) {
                    // The field is both switch and quantity: unset or 0 leaves the service out, 2
                    // adds a line with count 2.
                    const double count = VarToFloatOrZero(services->AddToNewOrders()->AsVariant());
                    if (count == 0 || !services->CurrentIsActualOnDate(false, today) ||
                        !CurrentCheckReadAccess(services, false))
                        continue;
                    FCalc->AddCurrentService(services, 0, 0, count, QString());
                }
            } catch (...) {
                --CalcLockCount;
                throw;
            }
            --CalcLockCount;
        }
    }
    // InitialOrderState and PrevOrderState keep the 0 set above; only the current state takes the
    // computed value. Kinds other than okItems start in state 1.
    OrderState = Kind == okItems
                     ? NewOrderState(Kind, VarToIntOrZero(OrderGenSetting(&TGenTable::NewOrdersState)),
                                     today, DateFrom)
                     : 1;
    TOrderPeriodParts parts;
    const bool valid = GetPeriod(false, parts);
    // Must be settled before UpdateCalc, which hands TimeMode to the calculator.
    TimeMode = NewOrderPricedHourly(OrderModuleOn(ModuleHourlyOrders), TimeSpecified, valid,
                                    parts.Period)
                   ? otmHours
                   : otmDays;
    PriceReceivedPrev = TMoney();
    // Runs without the question about keeping prices, as a new order has none typed yet. The lock
    // must be released by now, because UpdateCalc does nothing while it is held.
    UpdateCalc({nucLiving, nucServices}, false);
    UpdatePriceReceived();
    TOrdersTable *orders = Orders();
    AutoProlong = orders && orders->AutoProlong() && orders->AutoProlong()->Active() &&
                  OrderGenFlag(&TGenTable::NewOrdersAutoProlong);
    if (OnFastSelectChanged)
        OnFastSelectChanged();
}

// Loads the head under the calculation lock, then the lines, and only then the totals. The order
// matters: the bound period must be known before FullPeriod is used, and OrderID and BindedOrders
// before the lines are read.
void TOrderFormModel::ShowValues(TOrdersTable *AOrders, bool AIsCopy)
{
    if (AIsCopy) {
        Key = AOrders->GenerateNextOrderKey();
        OrderID.clear();
        BindedOrders.clear();
        BindedPeriod = {};
        BindedDayCount = 0;
        BindedLocations.clear();
    } else {
        Key = AOrders->Key()->Value();
        OrderID = AOrders->Cur();
        OrderReplaced = false;
        BindedOrders = AOrders->GetBindedOrdersForCurrentEx(&BindedPeriod, &BindedDayCount, false,
                                                            &BindedLocations);
    }
    // Keeps NeedUpdateCalc and DataChanged from reacting to values that are merely being loaded.
    ++CalcLockCount;
    DateFrom = AOrders->DateFrom()->Value();
    DateTo = Kind == okServicesAndGoods ? DateFrom : AOrders->DateTo()->Value();
    TimeFromText.clear();
    TimeToText.clear();
    // With the hourly module off the texts stay empty even if the record stores times, so the
    // period then falls back on the default arrival and departure times.
    if (OrderModuleOn(ModuleHourlyOrders)) {
        if (AOrders->TimeFrom()->HasValue())
            TimeFromText = OrderTimeText(AOrders->TimeFrom()->Value());
        if (AOrders->TimeTo()->HasValue())
            TimeToText = OrderTimeText(AOrders->TimeTo()->Value());
    }
    AutoProlong = AOrders->AutoProlong()->Value();
    UpdateCalcPeriod();
    const int state = AOrders->State()->Value();
    InitialOrderState = OrderState = PrevOrderState = state;
    InitialMarks = AOrders->Marks() ? AOrders->Marks()->Value() : TIDs();
    Marks = InitialMarks;
    // Taken after the dates, times and bound period are in place, since FullPeriod is computed
    // from them; earlier it would record the previous order's period as the baseline.
    InitialBindedPeriod = FullPeriod();
    InitialPrePrice = MoneyOrZero(AOrders->PrePrice());
    InitialPriceReceived = MoneyOrZero(AOrders->PriceReceived());
    PrePriceText = AOrders->PrePrice()->IsNull() ? QString()
                                                 : AOrders->PrePrice()->AsDisplayText();
    Items = AOrders->Locations()->Value();
    Clients.clear();
    const QStringList assocs = AOrders->ClientToItemsAssocs()->Value();
    const TIDs clients = AOrders->Clients()->Value();
    // The associations run parallel to the clients by index but may be shorter: with 3 clients and
    // 1 text, the second and third client keep an empty association.
    for (int i = 0; i < clients.size(); ++i) {
        auto client = std::make_shared<TOrderClientIDObject>(clients[i]);
        if (i < assocs.size())
            client->ClientToItemsAssocs = TClientToItemsAssocs::FromText(assocs[i]);
        FillClient(*client);
        Clients << client;
    }
    PlacesText = AOrders->Places()->IsNull() ? QString()
                                             : QString::number(AOrders->Places()->Value());
    PromoEmployee = AOrders->PromoEmployeeID()->Value();
    PromoPartner = AOrders->PromoPartnerID()->Value();
    PromoClient = AOrders->PromoClientID()->Value();
    PromoAdvertisingCampaign = AOrders->PromoAdvertisingCampaignID()->Value();
    PromoSalaryOnSale = AOrders->PromoSalaryOnSale()->Value();
    const int timeMode = AOrders->TimeMode()->IsNull() ? 0 : AOrders->TimeMode()->Value();
    // Any stored mode other than hours or months, null included, is taken as days.
    TimeMode = timeMode == otmHours || timeMode == otmMonths ? timeMode : otmDays;
    PriceNumber = AOrders->PriceNumber()->IsNull() ? 0 : AOrders->PriceNumber()->Value();
    LoyaltyCard = AOrders->LoyaltyCard() ? AOrders->LoyaltyCard()->Value() : TID();
    Agreement = AOrders->Agreement() ? AOrders->Agreement()->Value() : TID();
    // A copy does not read the source's lines; they belong to the source order's ID, and a copy
    // has none yet.
    if (!AIsCopy)
        FCalc->ShowValues(OrderID, BindedOrders);
    --CalcLockCount;
    // The lock suppressed the total while lines were loaded, so it is summed here once.
    UpdatePrice();
    PriceReceivedPrev = MoneyOrZero(AOrders->PriceReceived());
    UpdatePriceReceived();
    if (OnFastSelectChanged)
        OnFastSelectChanged();
}

// ---- calculation

TOrderRecalc TOrderFormModel::NeedUpdateCalc(TNeedUpdateCalcs AReasons)
{
    return NeedUpdateCalc(AReasons, VarToIntOrZero(OrderGenSetting(&TGenTable::NeedUpdateCalc)));
}

// Decides between doing nothing, recalculating now and marking stale. With orcNothing the reasons
// are not recorded at all, so a change made under the lock leaves no trace in NeedUpdateCalcs.
TOrderRecalc TOrderFormModel::NeedUpdateCalc(TNeedUpdateCalcs AReasons, int ANeedUpdateCalcSetting)
{
    const TOrderRecalc action = OrderRecalcAction(Showing, OrderState == osRepair, CalcLockCount,
                                                  Appending, ANeedUpdateCalcSetting);
    if (action == orcNothing)
        return action;
    // Reasons pile up until a recalculation succeeds: if one change only marked the calculation
    // stale and the next one triggers orcNow, both reasons are handled in that run.
    NeedUpdateCalcs |= AReasons;
    // While appending, the user is not asked whether to keep earlier prices.
    if (action == orcNow)
        UpdateCalc(NeedUpdateCalcs, !Appending);
    else
        SetStale(true);
    return action;
}

bool TOrderFormModel::RefreshStale()
{
    // On a cancelled question the stale mark and the recorded reasons stay, so the user can try
    // again.
    if (!UpdateCalc(NeedUpdateCalcs, true))
        return false;
    SetStale(false);
    return true;
}

bool TOrderFormModel::UpdateCalc(TNeedUpdateCalcs AReasons, bool AAskKeepPrices,
                                 const TIDs &ALines, bool AOnlyLines)
{
    // True here means "not cancelled", not "calculated": a locked calculation or an empty set of
    // reasons leaves everything as it is.
    if (CalcLockCount > 0 || !AReasons)
        return true;
    bool keepPrices = false;
    if (AAskKeepPrices && OrderGenFlag(&TGenTable::UpdateCalcKeepCurrentPrices)) {
        const int answer = ShowMessageBox(
            QStringLiteral("Попытаться сохранить ранее введенные цены и скидки в этом расчете?"
                           "\r\n\r\nДа – сохранить ранее введенные цены и скидки."
                           "\r\nНет – полностью обновить расчет по действующим прайсам."
                           "\r\nОтмена – не обновлять расчет."),
            QStringLiteral("Обновление расчета заказа"), MB_YESNOCANCEL | MB_ICONQUESTION);
        // Anything but Yes or No, closing the box included, cancels before the lock is taken or a
        // line is touched.
        if (answer != IDYES && answer != IDNO)
            return false;
        keepPrices = answer == IDYES;
    }
    ++CalcLockCount;
    // Shared by success and failure. A calculator that throws midway may already have altered
    // lines, so the dialog is marked changed in both cases.
    auto finish = [this] {
        --CalcLockCount;
        CalcChanged = true;
        Changed();
    };
    TMoney cut;
    try {
        TOrderCalcParams params;
        params.Order = OrderID;
        params.BindedOrders = BindedOrders;
        params.BindedDayCount = BindedDayCount;
        params.KeepCurrentPrices = keepPrices;
        params.Items = Kind == okItems ? Items : TIDs();
        params.Clients = ClientIDs();
        params.ClientToItemsAssocs = ClientsAssocsTexts();
        // Two periods go in: this order's own, and the one widened by the bound orders, which the
        // table is also set to before the run.
        params.Period = PeriodOrDefault();
        params.PeriodIncludeBindedOrders = FullPeriod();
        params.Places = Places();
        params.TimeMode = TimeMode;
        params.PriceNumber = PriceNumber;
        params.PromouterDiscount = PromouterDiscount;
        params.PromoEmployee = PromoEmployee;
        params.PromoPartner = PromoPartner;
        params.PromoSalaryOnSale = PromoSalaryOnSale;
        params.OnlyServices = AOnlyLines;
        params.ServiceCalcs = ALines;
        FCalc->SetPeriod(params.PeriodIncludeBindedOrders);
        TOrderCalculator(FCalc.get()).Execute(AReasons, params);
        // The counts gathered by CountScannedItem are put on the lines of their items after every
        // run, so a recalculation does not lose them. Lines without a location are skipped.
        if (!SelectedItems.isEmpty()) {
            TTableUpdateLock lock(FCalc.get(), true);
            for (qint32 row = 0; row < FCalc->RecordCount(); ++row) {
                FCalc->SetCurrentRecordIndex(row);
                const int index = SelectedItems.indexOf(FCalc->LocationID()->Value());
                if (index < 0 || FCalc->LocationID()->Value().isEmpty())
                    continue;
                FCalc->Edit();
                FCalc->Count()->SetValue(SelectedItemCounts.value(index));
                FCalc->Post();
            }
        }
        // A fixed amount the new prices leave above the order's price is cut
        // to it, as every recalculation of an order does.
        cut = KeepOrderPriceAboveNothing(FCalc.get()).Cut;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Needed because DataChanged stayed silent under the lock. It comes before the message below,
    // so the labels already show the new total while the box is open.
    UpdatePrice();
    // Only the handled reasons are cleared, and only after success; an exception or a cancel
    // leaves them pending.
    NeedUpdateCalcs &= ~AReasons;
    if (cut != TMoney())
        ShowMessageBox(OrderRecalcDiscountCutText(cut), {}, MB_OK | MB_ICONINFORMATION);
    return true;
}

// Sums the line amounts, a null one counting as 0: lines of 1200, null and 300 give 1500. It only
// reads the table, so it also works while the calculation is locked.
void TOrderFormModel::UpdatePrice()
{
    TMoney sum;
    {
        TTableReadLock lock(FCalc.get());
        for (qint32 row = 0; row < FCalc->RecordCount(); ++row) {
            FCalc->SetCurrentRecordIndex(row);
            sum += MoneyOrZero(FCalc->Summ());
        }
    }
    Price = sum;
    if (OnPriceChanged)
        OnPriceChanged();
}

// Sums the payments taken in this dialog only; what was received earlier stays in
// PriceReceivedPrev, and Paid adds the two.
void TOrderFormModel::UpdatePriceReceived()
{
    TMoney sum;
    for (const TMoneyTransaction &t : MoneyTransactions)
        sum += t.Money;
    PriceReceivedNow = sum;
    if (OnPriceChanged)
        OnPriceChanged();
}

// The sign flips with the deposit mode: at a price of 5000 with 2000 paid the result is 3000
// normally and -3000 with deposits.
TMoney TOrderFormModel::PriceNeed() const
{
    return TOrdersTable::DepositMode() ? Paid() - Price : Price - Paid();
}

// Describes the line the calculation stands on, so the caller must position the table first. Null
// modes read as 0.
TOrderCalcLineInfo TOrderFormModel::CurrentLineInfo()
{
    TOrderCalcLineInfo info;
    info.Mode = FCalc->Mode()->IsNull() ? 0 : FCalc->Mode()->Value();
    info.LivingKind = FCalc->LivingKind()->IsNull() ? 0 : FCalc->LivingKind()->Value();
    const TID location = FCalc->LocationID()->Value();
    if (!location.isEmpty() && Rooms()) {
        TTableReadLock lock(Rooms());
        // False both for a room that is not found and for one without the flag.
        info.ItemUseCount = Rooms()->Locate(location) && Rooms()->UseCount()->Value();
    }
    info.ServiceUseInDepot = FCalc->UseInDepot()->Value();
    info.ServiceByInstances = FCalc->DepotInstances()->Value();
    info.ServicePriceMode =
        FCalc->ServicePriceMode()->IsNull() ? 0 : FCalc->ServicePriceMode()->Value();
    return info;
}

// Called for a repeated scan, as the first one is not recorded here: the first call for an item
// stores 2, the next makes it 3. Both lists share one index and must grow together.
void TOrderFormModel::CountScannedItem(const TID &AItem)
{
    const int index = SelectedItems.indexOf(AItem);
    if (index < 0) {
        SelectedItems << AItem;
        SelectedItemCounts << 2;
    } else {
        ++SelectedItemCounts[index];
    }
}

// Runs as one locked batch, so listeners hear of one change rather than one for each deleted line
// and set field.
void TOrderFormModel::ApplyPenalty(TMoney APenalty)
{
    ++CalcLockCount;
    try {
        TTableUpdateLock lock(FCalc.get(), false);
        FCalc->First();
        // Deleting moves the remaining records up, so the first is removed until none is left.
        while (FCalc->RecordCount() > 0) {
            FCalc->SetCurrentRecordIndex(0);
            FCalc->Delete();
        }
        FCalc->Append();
        FCalc->Mode()->SetValue(ocmCustom);
        FCalc->CustomName()->SetValue(OrderPenaltyLineName);
        FCalc->Price()->SetValue(APenalty);
        FCalc->Count()->SetValue(1);
        FCalc->Post();
    } catch (...) {
        --CalcLockCount;
        throw;
    }
    --CalcLockCount;
    // Does by hand what DataChanged skipped under the lock.
    CalcChanged = true;
    Changed();
    UpdatePrice();
}

// ---- fast-select services

void TOrderFormModel::CreateFastSelectServices()
{
    // Cleared before the checks, so a missing or closed services table leaves no boxes from an
    // earlier call.
    FFastSelectServices.clear();
    TServicesTable *services = dynamic_cast<TServicesTable *>(ServicesTable);
    if (!services || !services->Active())
        return;
    const TDateTime today = LocalDateToday();
    QList<QPair<QString, TID>> found;
    TTableReadLock lock(services);
    for (services->First(); !services->Eof(); services->Next())
        if (services->FastSelect()->Value() && services->CurrentIsActualOnDate(false, today) &&
            CurrentCheckReadAccess(services, false))
            found << qMakePair(services->CurrentDisplayName(), services->Cur());
    // Equal names keep the order of the services table.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &A, const auto &B) { return A.first.localeAwareCompare(B.first) < 0; });
    // Cut only after sorting, so the services that come first by name get the boxes, not the first
    // ones in the table.
    for (int i = 0; i < found.size() && i < OrderFastSelectLimit; ++i)
        FFastSelectServices << found[i].second;
}

// Answers one tick for each entry of FastSelectServices, in the same order, so the window can
// match boxes by index.
QList<bool> TOrderFormModel::FastSelectTicks()
{
    QList<bool> ticks;
    TTableReadLock lock(FCalc.get());
    for (const TID &service : FFastSelectServices)
        ticks << FCalc->Locate1(FCalc->Service(), TVariant(service));
    return ticks;
}

void TOrderFormModel::SetFastSelect(int AIndex, bool AChecked, TDateTime ADate,
                                    const QString &ANotes)
{
    // Ticks that arrive while the calculation is locked are ignored, as are indexes without a
    // service.
    if (CalcLockCount > 0 || AIndex < 0 || AIndex >= FFastSelectServices.size())
        return;
    const TID service = FFastSelectServices[AIndex];
    TID added;
    ++CalcLockCount;
    try {
        TTableUpdateLock lock(FCalc.get(), false);
        if (AChecked) {
            TServicesTable *services = dynamic_cast<TServicesTable *>(ServicesTable);
            // A service that already has a line gets no second one; added then stays empty and the
            // branch without pricing runs below.
            if (!FCalc->Locate1(FCalc->Service(), TVariant(service)) && services) {
                TTableReadLock read(services);
                if (services->Locate(service))
                    added = FCalc->AddCurrentService(services, 0, ADate, 1, ANotes);
            }
        } else {
            // Several lines may carry the same service, so it is searched for again after each
            // deletion until none is left.
            while (FCalc->Locate1(FCalc->Service(), TVariant(service)))
                FCalc->Delete();
        }
    } catch (...) {
        --CalcLockCount;
        throw;
    }
    // Released before UpdateCalc, which returns at once while the lock is held and would leave the
    // new line unpriced.
    --CalcLockCount;
    if (!added.isEmpty()) {
        // Prices only the added line and asks nothing; UpdateCalc also marks the change and
        // refreshes the total, which the other branch must do itself.
        UpdateCalc({nucServices}, false, {added}, true);
    } else {
        CalcChanged = true;
        Changed();
        UpdatePrice();
    }
    if (OnFastSelectChanged)
        OnFastSelectChanged();
}
