#pragma once
// Prolonging orders: by hand (the orders section's command) and daily for the
// orders marked "Продлять автоматически", once a day per database. The
// pricing of the added days and the recalculation of an order come from the
// order calculation, which installs itself here; without it prolonging
// refuses with a message and changes nothing.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TOrderCalcTable;
class TOrdersTable;

// One priced row of a period: a room from a date, its count, its times and
// its price per unit.
struct TOrderPricingRow {
    TID Location;
    TDateTime FromDate = 0;
    double Count = 1;
    double Times = 0;
    TMoney Price;
};

// The rows the tariffs give the current order (its rooms, clients, price
// list, time unit, places and client places) over the period.
using TOrderCalcPricingProc =
    std::function<QList<TOrderPricingRow>(TOrdersTable *AOrders, const TDateTimePeriod &APeriod)>;
void SetOrderCalcPricingProc(TOrderCalcPricingProc AProc);
// Prices the current order's rows of ACalc (its stay's calculation as
// stored) again, keeping the present prices when asked; the caller writes
// them and keeps the price's rule (SettleOrderPrice).
using TOrderUpdateCalcProc =
    std::function<void(TOrdersTable *AOrders, bool AKeepCurrentPrices, TOrderCalcTable &ACalc)>;
void SetOrderUpdateCalcProc(TOrderUpdateCalcProc AProc);
QList<TOrderPricingRow> OrderCalcPricing(TOrdersTable *AOrders, const TDateTimePeriod &APeriod);
// Raises the message above when the calculation is not installed.
void OrderUpdateCalc(TOrdersTable *AOrders, bool AKeepCurrentPrices, TOrderCalcTable &ACalc);

// ---- the daily run's decisions

// The text of the last run in the general value "47": "yyyy.mm.dd hh:nn:ss".
QString OrdersProlongRunText(TDateTime AValue);
// The last run read from that text; a text that does not read gives today
// less a day.
TDateTime OrdersProlongLastRun(const QString &AText, TDateTime AToday);
// Whether the run is due now: not before the configured time of day (when
// one is set) and not yet run on today's date.
bool OrdersProlongDue(TDateTime ANow, std::optional<TDateTime> AAfterTime,
                      const QString &ALastRunText);
// Whether the run prolongs an order, and by how many days: an automatically
// prolonged stay or repair without a following part that ends before
// tomorrow is prolonged to tomorrow.
bool OrderProlongedDaily(bool AAutoProlong, int AState, bool AHasNextPart, TDateTime ADateTo,
                         TDateTime AToday);
int OrdersProlongDays(TDateTime ADateTo, TDateTime AToday);
// What the user is told after a split that cut the stay's fixed discount by
// ACut (TOrdersTable::SeparateCurrentOrder), and after the order dialog's
// recalculation did.
QString OrderSplitDiscountCutText(TMoney ACut);
QString OrderRecalcDiscountCutText(TMoney ACut);
// An order (its display name) whose fixed discount a recalculation cut, and
// by how much (TOrdersTable::CurrentUpdateCalc, ProlongCurrent).
struct TOrderDiscountCut {
    QString Order;
    TMoney Cut;
};
// What the user is told after recalculating orders: a line per order cut.
QString OrdersRecalcDiscountCutText(const QList<TOrderDiscountCut> &ACuts);

class IDBServerProcessor;

// The name and the time of the server lock that keeps two workstations of a
// shared database from running the daily prolongation together.
inline constexpr char16_t OrdersProlongLockName[] = u"OrdersProlong";
constexpr int OrdersProlongLockSeconds = 120;
// How long the run waits, under the lock, for the other workstations'
// changes to come in.
constexpr int OrdersProlongDownloadMSecs = 30000;

// The daily run over the Orders table, when it is due and the database is in
// step (AServer, the running synchronisation's processor, nullptr for a local
// database, synchronised recently) and no read of the Orders table is under
// way. With a processor it first takes the server lock without waiting
// (another workstation holding it: nothing now, the next tick tries again),
// then downloads what was uploaded before and runs only when the run is
// still due, and keeps the lock alive after each order. In a transaction of its own every due
// order is prolonged and "47" records the run; a failure still ends the
// transaction (what was prolonged stays), releases the lock and leaves "47"
// as it was, then raises. Answers the number of orders prolonged.
int RunOrdersAutoProlong(TOrdersTable *AOrders, IDBServerProcessor *AServer = nullptr);
// The seldom timer's tick: the run above with the running synchronisation's
// processor, only while the automatic prolongation module is on, the Orders
// table is open, the user may write it and the session is not the service
// login.
int OrdersProlongSeldomTick(TOrdersTable *AOrders);
