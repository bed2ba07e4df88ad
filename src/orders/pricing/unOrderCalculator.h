#pragma once
// Prices an order: renews the rows of its calculation table from the tariffs
// and the settings (the use of its locations with their deposits, the early
// arrival and late departure services, the agent's fee and discount, the
// services whose price or count follows the stay, the promo-code discounts).
// Rows are reused where the same location and price stand, so that the order
// lines keep their identifiers; nothing is written to the database here.
//
//   TOrderCalculator calculator(&calc);
//   calculator.Execute({nucLiving, nucServices, nucPromoCodes}, params);
#include "base/formulas/cuVariant.h"
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"

#include <QFlags>
#include <QStringList>

class TOrderCalcTable;

// The parts of a calculation to renew.
enum TNeedUpdateCalc {
    nucLiving = 1,         // the use of locations and the deposits
    nucLivingDiscount = 2, // the agent's discount on them
    nucPromoSalary = 4,    // the agent's fee row
    nucServices = 8,       // the services
    nucPromoCodes = 16,    // the promo codes
};
Q_DECLARE_FLAGS(TNeedUpdateCalcs, TNeedUpdateCalc)
Q_DECLARE_OPERATORS_FOR_FLAGS(TNeedUpdateCalcs)

// What a calculation prices: the order and its stay.
struct TOrderCalcParams {
    TID Order;
    TIDs BindedOrders;
    int BindedDayCount = 0;
    bool KeepCurrentPrices = false;
    TIDs Items;
    TIDs Clients;
    QStringList ClientToItemsAssocs;
    TDateTimePeriod Period;
    TDateTimePeriod PeriodIncludeBindedOrders;
    int Places = 0;
    int TimeMode = 0;
    int PriceNumber = 0;
    bool UnionPrices = true;
    int PromouterDiscount = 0;
    TID PromoEmployee;
    TID PromoPartner;
    bool PromoSalaryOnSale = false;
    // Only the service rows listed in ServiceCalcs.
    bool OnlyServices = false;
    TIDs ServiceCalcs;
};

class TOrderCalculator
{
public:
    explicit TOrderCalculator(TOrderCalcTable *AOrderCalc);

    void Execute(TNeedUpdateCalcs ANeedUpdateCalcs, const TOrderCalcParams &AParams);
    // Execute for the orders table's current order: its bound orders, its
    // agent's discount, the use of locations, services and promo codes.
    void ExecuteForCurrentOrder(bool AKeepCurrentPrices);
    // The accommodation step; it may add parts to ANeedUpdateCalcs.
    void UpdateLiving(TNeedUpdateCalcs &ANeedUpdateCalcs, const TOrderCalcParams &AParams);
    // The service step.
    void UpdateServices(const TOrderCalcParams &AParams);

private:
    void UpdatePromoCodes(const TID &AOrder);
    void SetLivingKindRow(int AKind, const TVariant &APrice, double ACount);
    // The first row that passes AMatch and is marked for deletion, taken off
    // the list and edited; else a new row.
    template <class F> void ReuseOrAppend(F &&AMatch);
    void AddEarlyLateServices(const TOrderCalcParams &AParams, TNeedUpdateCalcs &AParts);
    void UpdateAgentFee(const TOrderCalcParams &AParams);

    TOrderCalcTable *FOrderCalc;
    TIDs FItemsToDelete;
};
