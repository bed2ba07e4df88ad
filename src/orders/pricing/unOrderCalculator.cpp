/*
 * Renews an order's calculation rows in place, in three dependent steps: accommodation, then
 * services, then promo codes. Services may cost a percent of the accommodation, and promo codes
 * discount the sums that both leave, so the steps can't be swapped. ExecuteForCurrentOrder gathers
 * the parameters from the linked orders table and passes them to Execute. Inside the accommodation
 * step, old rows are first listed in FItemsToDelete, then taken back off the list as lines are
 * matched to them, and whatever is still listed at the end is deleted. The steps work through the
 * tables' current row, so a Locate or SetCurrentRecordIndex has to precede the field reads that
 * depend on it.
 */
#include "orders/pricing/unOrderCalculator.h"

#include "base/values/cuDateTime.h"
#include "base/values/cuMoney.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unBookingTables.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/pricing/unOrderPricing.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <cmath>
#include <optional>

namespace
{

constexpr int kOrdClcModuleSalary = 1048576;
constexpr int kOrdClcModulePartnerSettlements = 33554432;

// Two nulls are equal, and a null never equals a value, not even zero. The variant goes through
// the same TMoney conversion as a stored price, so the comparison is made in money and not between
// raw doubles.
bool OrdClcSameMoney(TTlmCurrencyField *AField, const TVariant &AValue)
{
    if (AField->IsNull() || AValue.IsNull())
        return AField->IsNull() && AValue.IsNull();
    return AField->Value() == TMoney::FromDouble(VarToFloatOrZero(AValue));
}

// Null passes through unchanged, so a price that is not known stays empty and does not turn into
// zero.
TVariant OrdClcMoney(const TVariant &AValue)
{
    return AValue.IsNull() ? AValue : TVariant(TMoney::FromDouble(VarToFloatOrZero(AValue)));
}

bool OrdClcModuleEnabled(TTlmTable *ATable, int AModule)
{
    // A table without its own database is checked against the active one; with neither, the module
    // counts as disabled.
    TTlmCustomDataBase *db = ATable->DataBase() ? ATable->DataBase() : ActiveDataBase();
    return db && db->EnabledModules().contains(AModule);
}

// The agent of an employee, else of a partner; located in AAgents.
bool OrdClcLocateAgent(TPromoutersTable *AAgents, const TID &AEmployee, const TID &APartner)
{
    // An employee who is given but has no row here does not end the search: the partner is tried
    // next. On success the found agent is the current row, which the caller then reads.
    if (!AEmployee.isEmpty() && AAgents->Locate1(AAgents->EmployeeID(), TVariant(AEmployee)))
        return true;
    return !APartner.isEmpty() && AAgents->Locate1(AAgents->PartnerID(), TVariant(APartner));
}

} // namespace

TOrderCalculator::TOrderCalculator(TOrderCalcTable *AOrderCalc) : FOrderCalc(AOrderCalc) {}

// UpdateLiving runs whatever parts are asked for and may add to them: nucLiving alone also brings
// in the services when a service row is priced as a percent of the stay. That is why the flags are
// tested on the local copy after the call. It does not add nucPromoCodes, so a caller who wants
// the promo rows to follow the new sums has to ask for them.
void TOrderCalculator::Execute(TNeedUpdateCalcs ANeedUpdateCalcs, const TOrderCalcParams &AParams)
{
    TTableUpdateLock lock(FOrderCalc, true);
    TNeedUpdateCalcs parts = ANeedUpdateCalcs;
    UpdateLiving(parts, AParams);
    if (parts.testFlag(nucServices))
        UpdateServices(AParams);
    if (parts.testFlag(nucPromoCodes))
        UpdatePromoCodes(AParams.Order);
}

// Does nothing when the calculation has no linked orders table. The parameters are collected in an
// inner block so that the read locks on the orders and agents have ended before Execute starts, as
// the pricing goes back to those tables.
void TOrderCalculator::ExecuteForCurrentOrder(bool AKeepCurrentPrices)
{
    auto *orders = dynamic_cast<TOrdersTable *>(LinkedTable(FOrderCalc, QStringLiteral("Orders")));
    if (!orders)
        return;
    TOrderCalcParams p;
    {
        TTableReadLock lock(orders);
        p.Order = orders->Cur();
        // The call also fills the joint period of the order and its bound ones. The current order
        // is then taken out of the list, since its own days come from Period and would otherwise
        // be counted twice.
        TIDs all = orders->GetCurrentAndBindedOrdersEx(&p.PeriodIncludeBindedOrders, nullptr);
        all.removeAll(p.Order);
        p.BindedOrders = all;
        for (const TID &binded : all)
            if (orders->Locate(binded)) {
                const TDateTimePeriod period = orders->CurrentPeriod();
                // The whole part of a date value is its day, so the difference of the floors
                // counts midnights whatever the hours: 10.58 to 12.5 gives 12 - 10 = 2.
                // Subtracting first would give 1.92 and lose a day.
                p.BindedDayCount += int(std::floor(period.Finish) - std::floor(period.Start));
            }
        // The loop above has moved the table to the bound orders. Without this return the fields
        // read below would belong to the last of them.
        orders->Locate(p.Order);
        p.Period = orders->CurrentPeriod();
        p.KeepCurrentPrices = AKeepCurrentPrices;
        p.Items = orders->Locations()->Value();
        p.Clients = orders->Clients()->Value();
        p.ClientToItemsAssocs = orders->ClientToItemsAssocs()->Value();
        p.Places = orders->Places()->IsNull() ? 0 : orders->Places()->Value();
        p.TimeMode = orders->TimeMode()->IsNull() ? 0 : orders->TimeMode()->Value();
        p.PriceNumber = orders->PriceNumber()->IsNull() ? 0 : orders->PriceNumber()->Value();
        p.UnionPrices = true;
        p.PromoEmployee = orders->PromoEmployeeID()->Value();
        p.PromoPartner = orders->PromoPartnerID()->Value();
        p.PromoSalaryOnSale = orders->PromoSalaryOnSale()->Value();
        // The agent's discount on the order's start date.
        auto *agents = dynamic_cast<TPromoutersTable *>(LinkedTable(orders, QStringLiteral("Promouters")));
        // Without an active agents table, or without an employee or partner on the order, the
        // discount stays at its default of 0.
        if (agents && agents->Active() && (!p.PromoEmployee.isEmpty() || !p.PromoPartner.isEmpty())) {
            TTableReadLock agentsLock(agents);
            if (OrdClcLocateAgent(agents, p.PromoEmployee, p.PromoPartner))
                p.PromouterDiscount = VarToIntOrZero(agents->OrdersDiscount()->ValueOnDate(
                    agents->Cur(), orders->DateFrom()->Value()));
        }
    }
    Execute({nucLiving, nucServices, nucPromoCodes}, p);
}

// AMatch is called with the candidate row current. Taking the row off the deletion list both saves
// it and keeps it from being used again, so two equal lines take two different rows. The row is
// left in edit or append state: the caller must fill the fields and call Post.
template <class F> void TOrderCalculator::ReuseOrAppend(F &&AMatch)
{
    TOrderCalcTable *c = FOrderCalc;
    for (qint32 row = 0; row < c->RecordCount(); ++row) {
        c->SetCurrentRecordIndex(row);
        if (AMatch() && FItemsToDelete.contains(c->Cur())) {
            FItemsToDelete.removeOne(c->Cur());
            c->Edit();
            return;
        }
    }
    c->Append();
}

// Works in a fixed order: remember the old prices, mark the old rows, write the new lines over
// matching marked rows, put the discount on, take the fee, delete what is still marked. The parts
// it added go back to the caller through ANeedUpdateCalcs.
void TOrderCalculator::UpdateLiving(TNeedUpdateCalcs &ANeedUpdateCalcs,
                                    const TOrderCalcParams &AParams)
{
    TOrderCalcTable *c = FOrderCalc;
    TNeedUpdateCalcs parts = ANeedUpdateCalcs;
    // New accommodation rows change the sums that the discount and the fee rest on, so both are
    // renewed with them.
    if (parts.testFlag(nucLiving))
        parts |= TNeedUpdateCalcs(nucLivingDiscount) | nucPromoSalary;

    auto *orders = dynamic_cast<TOrdersTable *>(LinkedTable(c, QStringLiteral("Orders")));
    auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(c, QStringLiteral("Rooms")));
    TOrderPricingRows rows;
    // An empty or reversed period is not priced. The old location rows are still marked below, so
    // they go without new ones taking their place.
    if (orders && AParams.Period.Start < AParams.Period.Finish) {
        int places = AParams.Places;
        orders->CalcPricing(AParams.Items, AParams.Clients, AParams.ClientToItemsAssocs,
                            AParams.Period, places, AParams.TimeMode, AParams.PriceNumber, true,
                            rows);
    }
    TTlmTable *roomTypes = rooms ? LinkedTable(rooms, QStringLiteral("RoomTypes")) : nullptr;
    // Kept outside the ifs so that the locks last to the end of the method: the deposit and early
    // or late service steps below move both tables with Locate.
    std::optional<TTableReadLock> typesLock, roomsLock;
    if (roomTypes)
        typesLock.emplace(roomTypes);
    if (rooms)
        roomsLock.emplace(rooms);
    TTableUpdateLock calcLock(c, true);
    const auto mode = [c] { return c->Mode()->IsNull() ? 0 : c->Mode()->Value(); };
    const auto kind = [c] { return c->LivingKind()->IsNull() ? 0 : c->LivingKind()->Value(); };

    // The prices the rows had, when kept.
    TIDs savedLocations;
    // Parallel to savedLocations: the same index gives a location, its price and its discount.
    // They are read before any row is marked or rewritten, since a reused row loses its old
    // values.
    QList<TVariant> savedPrices, savedDiscounts;
    if (AParams.KeepCurrentPrices)
        for (qint32 row = 0; row < c->RecordCount(); ++row) {
            c->SetCurrentRecordIndex(row);
            if (mode() == ocmLiving && kind() == olkLocation) {
                savedLocations.append(c->LocationID()->Value());
                savedPrices.append(c->Price()->AsVariant());
                savedDiscounts.append(c->Discount()->AsVariant());
            }
        }

    // Services priced as a percent of the stay go stale when the accommodation changes, so one
    // such row is enough to add the service step. A null price mode becomes -1, which falls
    // outside the tested range.
    if (parts.testFlag(nucLiving) && !parts.testFlag(nucServices))
        for (qint32 row = 0; row < c->RecordCount(); ++row) {
            c->SetCurrentRecordIndex(row);
            const int priceMode = c->ServicePriceMode()->IsNull() ? -1 : c->ServicePriceMode()->Value();
            if (mode() == ocmService && priceMode >= spmPercentOfMain && priceMode <= spmPercentOfLastDay) {
                parts |= nucServices;
                break;
            }
        }

    // Marking the rows this step renews.
    const bool keepHandPriced =
        AParams.PriceNumber == -1 && GeneralValues() &&
        GeneralValues()->GetValues(QStringLiteral("43")) == QStringLiteral("1");
    // Marking removes nothing yet. Location rows that carry a bound order are left alone, as are
    // living rows of kinds not named here, such as olkDiscount.
    for (qint32 row = 0; row < c->RecordCount(); ++row) {
        c->SetCurrentRecordIndex(row);
        if (mode() != ocmLiving)
            continue;
        if (parts.testFlag(nucPromoSalary) && kind() == olkPromoSalary) {
            FItemsToDelete.append(c->Cur());
        } else if (parts.testFlag(nucLiving) && kind() == olkDeposit) {
            FItemsToDelete.append(c->Cur());
        } else if (parts.testFlag(nucLiving) && c->BindedOrderID()->Value().isEmpty() &&
                   kind() == olkLocation) {
            // The row turns into a custom line with the same text, so it outlives the renewal: it
            // no longer has the living mode that the later steps of this method look for. The name
            // is taken before the mode is changed, while the row still describes a location.
            if (keepHandPriced) {
                const QString name = c->ViewName()->Value();
                c->Edit();
                c->Mode()->SetValue(ocmCustom);
                c->CustomName()->SetValue(name);
                c->Post();
            } else {
                FItemsToDelete.append(c->Cur());
            }
        }
    }

    if (parts.testFlag(nucLiving)) {
        // Short forms of month, hour and day; any time mode other than 2 and 1 is written as days.
        const QString measure = AParams.TimeMode == 2   ? QStringLiteral("мес.")
                                : AParams.TimeMode == 1 ? QStringLiteral("ч.")
                                                        : QStringLiteral("сут.");
        const bool deposits = rooms && rooms->DepositPrice() && rooms->DepositPrice()->Active();
        TIDs deposited;
        for (int i = 0; i < rows.Count(); ++i) {
            const TID location = rows.DayLocations[i];
            // The price is part of the match. If a location went from 1000 to 1200, its old row at
            // 1000 does not match: a new row is added and the old one is deleted at the end. At an
            // unchanged price the row keeps its identifier.
            ReuseOrAppend([&] {
                return mode() == ocmLiving && kind() == olkLocation &&
                       c->LocationID()->Value() == location &&
                       c->BindedOrderID()->Value().isEmpty() &&
                       OrdClcSameMoney(c->Price(), rows.Prices[i]);
            });
            c->Mode()->SetValue(ocmLiving);
            c->LivingKind()->SetValue(olkLocation);
            c->Measure()->SetValue(measure);
            c->LivingName()->SetValue(c->GetOrderLivingStr(location, measure));
            c->LocationID()->SetValue(location);
            c->FromDate()->SetValue(rows.FromDates[i]);
            // A count already on a reused row survives where GetItemUseCount is not zero for the
            // location; there the calculated count fills in only an empty one. In the other cases
            // the calculated count replaces it.
            if (c->Count()->IsNull() || !rooms || !rooms->GetItemUseCount(location))
                c->Count()->SetValue(rows.Counts[i]);
            c->Times()->SetValue(rows.Times[i]);
            int saved = -1;
            if (AParams.KeepCurrentPrices && !savedLocations.isEmpty()) {
                // A location with no saved price takes that of the first saved row. If the order
                // had room A at 1000 and now has room B, B is written at 1000, so a change of room
                // keeps the agreed price.
                saved = savedLocations.indexOf(location);
                if (saved < 0)
                    saved = 0;
            }
            if (saved >= 0) {
                c->Price()->SetAsVariant(savedPrices[saved]);
                c->Discount()->SetAsVariant(savedDiscounts[saved]);
            } else {
                c->Price()->SetAsVariant(OrdClcMoney(rows.Prices[i]));
            }
            c->Post();

            // A location can have several rows, for example at different prices, but its deposit
            // is charged once. Locate has to come before the deposit price is tested, because it
            // makes this location's room the current one.
            if (!deposits || deposited.contains(location) || !rooms->Locate(location) ||
                rooms->DepositPrice()->IsNull())
                continue;
            deposited.append(location);
            const TMoney deposit = rooms->DepositPrice()->Value();
            // The match goes by amount and not by location, so a marked deposit row of the same
            // sum may come from another room; the location is written anew below.
            ReuseOrAppend([&] {
                return mode() == ocmLiving && kind() == olkDeposit &&
                       c->BindedOrderID()->Value().isEmpty() && !c->Price()->IsNull() &&
                       c->Price()->Value() == deposit;
            });
            c->Mode()->SetValue(ocmLiving);
            c->LivingKind()->SetValue(olkDeposit);
            c->LivingName()->SetValue(LivingKindCaption(olkDeposit));
            c->LocationID()->SetValue(location);
            c->Count()->SetValue(1);
            c->Price()->SetValue(deposit);
            c->Post();
        }
        AddEarlyLateServices(AParams, parts);
    }

    // The agent's discount goes on the rows before the agent's fee is taken
    // from them: new and reused rows alike, so that every run takes the fee
    // from the same sums and an unchanged order keeps its fee.
    if (parts.testFlag(nucLivingDiscount) && !AParams.KeepCurrentPrices)
        for (qint32 row = 0; row < c->RecordCount(); ++row) {
            c->SetCurrentRecordIndex(row);
            // Rows marked for deletion are skipped because they are about to go, and rows of bound
            // orders because this run does not renew them. With kept prices the whole loop is
            // skipped, as the saved discounts were already written with the prices.
            if (mode() != ocmLiving || !c->BindedOrderID()->Value().isEmpty() ||
                kind() != olkLocation || FItemsToDelete.contains(c->Cur()))
                continue;
            c->Edit();
            c->Discount()->SetValueAutoClear(AParams.PromouterDiscount);
            c->Post();
        }

    if (parts.testFlag(nucPromoSalary))
        UpdateAgentFee(AParams);

    // Deleted by identifier, since row numbers shift with each deletion. An old fee row goes here
    // too when UpdateAgentFee returned without writing one. The list must end up empty, or the
    // next run would start with stale marks.
    for (const TID &id : FItemsToDelete)
        if (c->Locate(id))
            c->Delete();
    FItemsToDelete.clear();
    ANeedUpdateCalcs = parts;
}

// Old rows with add mode 1 are removed before any of the checks, so a stay that no longer starts
// early or ends late loses them as well. The joint period is used, so a change from one bound
// order to the next in mid-stay is not taken for an arrival or a departure.
void TOrderCalculator::AddEarlyLateServices(const TOrderCalcParams &AParams,
                                            TNeedUpdateCalcs &AParts)
{
    TOrderCalcTable *c = FOrderCalc;
    // Goes from the last row up, so that a deletion does not shift the rows still to be visited.
    for (qint32 row = c->RecordCount() - 1; row >= 0; --row) {
        c->SetCurrentRecordIndex(row);
        if (!c->Mode()->IsNull() && c->Mode()->Value() == ocmService &&
            !c->ServiceAddMode()->IsNull() && c->ServiceAddMode()->Value() == 1)
            c->Delete();
    }
    const TDateTimePeriod &joint = AParams.PeriodIncludeBindedOrders;
    // A stay that starts and ends on the same date gets neither service.
    if (!(DateOf(joint.Finish) > DateOf(joint.Start)))
        return;
    auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(c, QStringLiteral("Rooms")));
    auto *types = rooms ? dynamic_cast<TRoomTypesTable *>(LinkedTable(rooms, QStringLiteral("RoomTypes")))
                        : nullptr;
    auto *services = dynamic_cast<TServicesTable *>(LinkedTable(c, ServicesTableName()));
    if (!rooms || !types || !services)
        return;
    // Fields of the room types table, not values: they are read after pick has located the item's
    // type, so one set of pointers serves all the types.
    struct TThresholds {
        TTlmIntegerField *Hours1;
        TTlmRefField *Service1;
        TTlmIntegerField *Hours2;
        TTlmRefField *Service2;
        TTlmRefField *Else;
    };
    // The first item that gives an answer decides for the whole order, so several rooms still lead
    // to one service. With limits of 3 and 6 hours, a gap of 2 gives Service1, 5 gives Service2
    // and 8 gives Else. The first limit is tested first, so the second matters only when it is the
    // larger. An item without a known type, or with an empty Else once both limits are passed,
    // hands over to the next item.
    const auto pick = [&](const TThresholds &AFields, qint64 AHours) {
        for (const TID &item : AParams.Items) {
            if (!rooms->Locate(item) || !rooms->RoomType() || rooms->RoomType()->ID()->IsNull() ||
                !types->Locate(rooms->RoomType()->ID()->Value()))
                continue;
            if (!AFields.Hours1->IsNull() && AFields.Hours1->Value() >= AHours)
                return AFields.Service1->Value();
            if (!AFields.Hours2->IsNull() && AFields.Hours2->Value() >= AHours)
                return AFields.Service2->Value();
            if (!AFields.Else->Value().isEmpty())
                return AFields.Else->Value();
        }
        return TID();
    };
    const auto add = [&](const TID &AService) {
        TTableReadLock lock(services);
        if (AService.isEmpty() || !services->Locate(AService))
            return;
        // Adds the service that is current in the services table, hence the Locate above. The flag
        // then makes the service step run over the new row even if the caller did not ask for it.
        c->AddCurrentService(services, 1, 0, 1, QString());
        AParts |= nucServices;
    };
    // Whole minutes between two times of day, rounded up to hours.
    const auto hoursBetween = [](TDateTime AEarlier, TDateTime ALater) {
        // Rounding to minutes first removes the small error of date fractions, which could
        // otherwise push an exact hour up to the next. From 9:00 to 14:00 is 300 minutes, and 359
        // / 60 gives 5; from 8:59 it is 301 minutes, and 360 / 60 gives 6.
        const qint64 minutes = std::llround((ALater - AEarlier) * 1440.0);
        return (minutes + 59) / 60;
    };
    const TDateTime arrival = TimeOf(OrdersDefaultArrivalTime());
    const TDateTime departure = TimeOf(OrdersDefaultDepartureTime());
    const TDateTime startTime = TimeOf(joint.Start), finishTime = TimeOf(joint.Finish);
    // Both comparisons are strict, so arriving or leaving exactly at the default time adds
    // nothing. One stay can get both services.
    if (startTime < arrival)
        add(pick({types->BeforeStart1Hours(), types->BeforeStart1ServiceID(),
                  types->BeforeStart2Hours(), types->BeforeStart2ServiceID(),
                  types->BeforeStartElseServiceID()},
                 hoursBetween(startTime, arrival)));
    if (finishTime > departure)
        add(pick({types->AfterEnd1Hours(), types->AfterEnd1ServiceID(), types->AfterEnd2Hours(),
                  types->AfterEnd2ServiceID(), types->AfterEndElseServiceID()},
                 hoursBetween(departure, finishTime)));
}

// Must run while FItemsToDelete is still filled: the marks keep outdated rows out of the fee's
// base and let the old fee row be reused. On an early return that old row stays marked and is
// deleted by the caller.
void TOrderCalculator::UpdateAgentFee(const TOrderCalcParams &AParams)
{
    TOrderCalcTable *c = FOrderCalc;
    if (!AParams.PromoSalaryOnSale || (AParams.PromoEmployee.isEmpty() && AParams.PromoPartner.isEmpty()))
        return;
    // Either of the two modules is enough for the fee to be taken.
    if (!OrdClcModuleEnabled(c, kOrdClcModuleSalary) &&
        !OrdClcModuleEnabled(c, kOrdClcModulePartnerSettlements))
        return;
    auto *agents =
        dynamic_cast<TBookingPromoutersTable *>(LinkedTable(c, QStringLiteral("Promouters")));
    if (!agents)
        return;
    TVariant fee;
    {
        TTableReadLock lock(agents);
        const bool found = !AParams.PromoEmployee.isEmpty()
                               ? agents->Locate1(agents->EmployeeID(), TVariant(AParams.PromoEmployee))
                               : agents->Locate1(agents->PartnerID(), TVariant(AParams.PromoPartner));
        if (!found)
            return;
        const TID agent = agents->Cur();
        // The percent and the fixed sum are both those in force on the first day of the stay.
        const TDateTime day = DateOf(AParams.Period.Start);
        const TVariant percent = agents->SalaryPercent()->ValueOnDate(agent, day);
        if (!percent.IsNull()) {
            // Only the rows that stay: those marked for deletion are left out.
            const TVariant living = c->CalcLivingPrice(FItemsToDelete);
            // For a base of 1234.56 and 10 percent the fee is 123.456, booked as 123.46; a fixed
            // sum of 500 is added to it below, giving 623.46.
            const TMoney base = living.IsNull() ? TMoney() : living.ToMoney();
            // The fee is booked: whole kopecks.
            fee = NullableAdd(fee, TVariant(TMoney::FromDouble(VarToFloatOrZero(percent) *
                                                               base.ToDouble() / 100)
                                                .RoundToCents()));
        }
        const TVariant fixed = agents->SalaryFixed()->ValueOnDate(agent, day);
        if (!fixed.IsNull())
            fee = NullableAdd(fee, fixed);
    }
    // Stored as a negative price, so the row takes the fee off the order's sum. An agent found
    // without a percent or a fixed sum still gets a row, with a price of zero.
    SetLivingKindRow(olkPromoSalary, TVariant(-VarToFloatOrZero(fee)), 1);
}

// Unlike ReuseOrAppend it does not compare prices, so the row keeps its identifier when the amount
// changes. The search stops at the first row of the kind: if that row is not marked for deletion,
// a new one is added.
void TOrderCalculator::SetLivingKindRow(int AKind, const TVariant &APrice, double ACount)
{
    TOrderCalcTable *c = FOrderCalc;
    bool reused = false;
    for (qint32 row = 0; row < c->RecordCount(); ++row) {
        c->SetCurrentRecordIndex(row);
        if (c->Mode()->IsNull() || c->Mode()->Value() != ocmLiving || c->LivingKind()->IsNull() ||
            c->LivingKind()->Value() != AKind)
            continue;
        if (FItemsToDelete.contains(c->Cur())) {
            FItemsToDelete.removeOne(c->Cur());
            c->Edit();
            reused = true;
        }
        break;
    }
    if (!reused)
        c->Append();
    c->Mode()->SetValue(ocmLiving);
    c->LivingKind()->SetValue(AKind);
    c->LivingName()->SetValue(LivingKindCaption(AKind));
    c->Count()->SetValue(ACount);
    c->Price()->SetAsVariant(OrdClcMoney(APrice));
    c->Post();
}

void TOrderCalculator::UpdateServices(const TOrderCalcParams &AParams)
{
    TOrderCalcTable *c = FOrderCalc;
    int days = 0;
    // A stay within one date still counts as one day, while an empty or reversed period counts as
    // 0. From the 10th to the 13th gives 3.
    if (AParams.Period.Start < AParams.Period.Finish)
        days = qMax(1, int(DateOf(AParams.Period.Finish) - DateOf(AParams.Period.Start)));
    TTableUpdateLock calcLock(c, true);
    auto *services = dynamic_cast<TServicesTable *>(LinkedTable(c, ServicesTableName()));
    if (!services)
        return;
    TTableReadLock servicesLock(services);
    // Nothing is left out of the sum here: in Execute this step follows UpdateLiving, which has
    // already deleted the outdated rows.
    const TVariant living = c->CalcLivingPrice({});
    const TMoney base = living.IsNull() ? TMoney() : living.ToMoney();

    auto *orders = dynamic_cast<TOrdersTable *>(LinkedTable(c, QStringLiteral("Orders")));
    auto *rooms = dynamic_cast<TRoomsTable *>(LinkedTable(c, QStringLiteral("Rooms")));
    std::optional<TOrderTariffs> tariffs;
    if (rooms)
        tariffs.emplace(rooms);
    // The day price of the rooms of the stay's first (or last) day.
    const auto dayPrice = [&](bool AFirst) {
        // Bound orders can hold different rooms at the two ends of the stay. With room A from the
        // 1st to the 5th and room B from the 5th to the 10th, the first day is priced by A and the
        // last by B. Rooms without a price for the day add nothing.
        TMoney sum;
        if (!orders || !rooms)
            return sum;
        const TDateTime first = DateOf(AParams.PeriodIncludeBindedOrders.Start);
        const TDateTime last = DateOf(AParams.PeriodIncludeBindedOrders.Finish);
        TIDs dayRooms;
        {
            TTableReadLock lock(orders);
            for (const TID &binded : AParams.BindedOrders)
                if (orders->Locate(binded) &&
                    (AFirst ? orders->DateFrom()->Value() == first
                            : orders->DateTo()->Value() == last))
                    dayRooms += orders->Locations()->Value();
        }
        if (AFirst ? DateOf(AParams.Period.Start) == first : DateOf(AParams.Period.Finish) == last)
            dayRooms += AParams.Items;
        // The finish date is the day of departure, so the last day is priced by the date before
        // it. A stay from the 1st to the 5th uses the 1st and the 4th; one within a single date
        // uses that date for both.
        const TDateTime on = AFirst || last == first ? (AFirst ? first : last) : last - 1;
        TTableReadLock lock(rooms);
        for (const TID &room : dayRooms)
            if (rooms->Locate(room)) {
                const TVariant price =
                    tariffs->RoomDayPrice(rooms, AParams.PriceNumber, on, first, last);
                if (!price.IsNull())
                    sum += TMoney::FromDouble(VarToFloatOrZero(price));
            }
        return sum;
    };

    for (qint32 row = 0; row < c->RecordCount(); ++row) {
        c->SetCurrentRecordIndex(row);
        if (c->Mode()->IsNull() || c->Mode()->Value() != ocmService)
            continue;
        if (AParams.OnlyServices && !AParams.ServiceCalcs.contains(c->Cur()))
            continue;
        // The modes and the percent are read from the located service and not from the calculation
        // row. A row whose service is empty or not found keeps its price and times as they are.
        if (c->Service()->Value().isEmpty() || !services->Locate(c->Service()->Value()))
            continue;
        const int priceMode = services->PriceMode()->IsNull() ? spmFixed : services->PriceMode()->Value();
        const int bindMode = services->BindMode()->IsNull() ? sbmDefault : services->BindMode()->Value();
        const int percent = services->PricePercent()->IsNull() ? 0 : services->PricePercent()->Value();
        c->Edit();
        // Only the percent modes rewrite the price; in the others the row keeps the one it has.
        // Ten percent of a base of 5000 gives 500.
        if (priceMode >= spmPercentOfMain && priceMode <= spmPercentOfLastDay) {
            const TMoney from = priceMode == spmPercentOfMain       ? base
                                : priceMode == spmPercentOfFirstDay ? dayPrice(true)
                                                                    : dayPrice(false);
            c->Price()->SetValue(TMoney::FromDouble(percent * from.ToDouble() / 100));
        }
        // With 3 days here and 2 in the bound orders, leaving out the first or the last day gives
        // 5 times and every day gives 6, since the days counted are the midnights between the
        // dates. Other modes clear the field, so an old count does not linger after the service's
        // mode has changed.
        switch (bindMode) {
        case sbmEveryDayButLast:
        case sbmEveryDayButFirst:
            c->Times()->SetValue(days + AParams.BindedDayCount);
            break;
        case sbmEveryDay:
            c->Times()->SetValue(days + AParams.BindedDayCount + 1);
            break;
        default:
            c->Times()->Clear();
        }
        c->Post();
    }
}

// Takes two passes: the first adds up the rows without the promo codes, the second prices the
// codes from those totals. A code's own row never enters its base, so a repeated run starts from
// the same sums, and two codes are each worked out on the undiscounted sum.
void TOrderCalculator::UpdatePromoCodes(const TID &AOrder)
{
    TOrderCalcTable *c = FOrderCalc;
    TTableUpdateLock calcLock(c, true);
    TVariant full, main;
    for (qint32 row = 0; row < c->RecordCount(); ++row) {
        c->SetCurrentRecordIndex(row);
        const int mode = c->Mode()->IsNull() ? 0 : c->Mode()->Value();
        if (mode == ocmPromoCode)
            continue;
        full = NullableAdd(full, c->Summ()->AsVariant());
        // The narrower base holds the location rows alone, without deposits, the agent's fee or
        // services.
        if (mode == ocmLiving && !c->LivingKind()->IsNull() && c->LivingKind()->Value() == olkLocation)
            main = NullableAdd(main, c->Summ()->AsVariant());
    }
    auto *codes = dynamic_cast<TPromoCodesTable *>(LinkedTable(c, QStringLiteral("PromoCodes")));
    std::optional<TTableReadLock> codesLock;
    if (codes)
        codesLock.emplace(codes);
    for (qint32 row = 0; row < c->RecordCount(); ++row) {
        c->SetCurrentRecordIndex(row);
        if (c->Mode()->IsNull() || c->Mode()->Value() != ocmPromoCode)
            continue;
        c->Edit();
        // ApplyCurrentToPrice works on the current code, so the Locate in this condition is needed
        // for the calculation and not just as a check.
        if (codes && !c->PromoCodeID()->Value().isEmpty() && codes->Locate(c->PromoCodeID()->Value())) {
            TTlmEnumField *area = codes->Promo()->PriceArea();
            const bool mainOnly = !area->IsNull() && area->Value() == 1;
            const TVariant price = mainOnly ? main : full;
            const TVariant discounted = codes->ApplyCurrentToPrice(AOrder, price);
            // The row holds the difference and not the new total: a code that brings 5000 down to
            // 4500 is stored as -500.
            c->Price()->SetAsVariant(OrdClcMoney(NullableSub(discounted, price)));
        } else {
            // A code that is not found leaves its row in place with an empty price, so an earlier
            // discount does not stay in the order's sum.
            c->Price()->Clear();
        }
        c->Post();
    }
}
