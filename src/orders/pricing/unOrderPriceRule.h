#pragma once
// The rule of an order's price, kept in one place for every path that
// changes an order's lines (the order dialog's calculation, a
// recalculation, prolonging, a split, a part taken out of a stay, a
// resource order charged to a stay): the price of every part of a stay is
// the sum of the lines of all its parts, in whole kopecks, and never below
// nothing. A fixed amount (a discount line, a line of a name of its own
// below nothing, a promo code's amount) that would leave the stay below
// nothing is cut, after the percents are taken, to what keeps the stay at
// nothing; the cut is what the lines' sum changed by, so the user is told it
// exactly.
//
//   RunAtomicTransaction(db, etpNormal, [&] {
//       … the lines of the current order's stay change …
//       const TMoney cut = SettleOrderPrice(orders);
//   });
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"

class TOrderCalcTable;
class TOrdersTable;

struct TOrderPriceKept {
    TMoney Price;        // the sum of the rows, nothing when none has a sum
    bool Priced = false; // whether a row has a sum
    TMoney Cut;          // what the fixed amounts were cut by
    TIDs CutRows;        // the rows cut
    TIDs Stay;           // the parts of the stay (KeepStayPrice)
};

// The rule over a calculation holding every row of a stay: when the rows
// add up below nothing, the fixed amounts among them are cut, in this order
// (discount lines, lines of a name of their own, promo codes of a fixed
// amount, services, promo codes of a percent, any other amount below
// nothing), each to what keeps the sum at nothing; a row cut keeps its
// amount alone (count 1, no times, no percent), so its sum is what it was
// cut to.
TOrderPriceKept KeepOrderPriceAboveNothing(TOrderCalcTable *ACalc);

// After the lines of the current order's stay changed, inside the caller's
// transaction: the rule over the stay's lines, and the sum stored as the
// price of every part. ACalc is the stay's calculation to be stored whole
// (a recalculation: every row is written); without it the stay's lines are
// read and only the rows cut are written. The current order stays current.
// Answers the cut.
TMoney SettleOrderPrice(TOrdersTable *AOrders, TOrderCalcTable *ACalc = nullptr);
// The same for an order given by its identifier (nothing when it is not
// found); the orders table stays on the record it stood on.
TMoney SettleOrderPriceOf(TOrdersTable *AOrders, const TID &AOrder);
// Its two steps, for a caller that posts the price with other values of an
// order: the stay's price by the rule (the lines cut written, the cut
// logged as "Orders.DiscountCut"), then the price stored on every part that
// has another.
TOrderPriceKept KeepStayPrice(TOrdersTable *AOrders, TOrderCalcTable *ACalc = nullptr);
void StoreStayPrice(TOrdersTable *AOrders, const TOrderPriceKept &AKept);
