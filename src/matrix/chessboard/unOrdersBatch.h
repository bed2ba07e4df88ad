#pragma once
// The batch commands of the orders grid (finishing, prolonging and
// recalculating the selected orders) and the seldom job that cancels the
// temporary orders nobody confirmed in time. The dialogs they need come in
// as arguments, so the work runs without windows.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QString>
#include <QStringList>

#include <functional>

class TOrdersTable;

namespace OrdersBatch {

// "12 345": the number with its digit groups set apart by blanks.
QString GroupedCount(qsizetype ACount);

// Asks, then gives every order neither checked out nor in repair the state
// "checked out" and fires its "order finished" event; raises before asking
// when an order may not be changed. The number of orders finished.
int FinishOrders(TOrdersTable *AOrders, const TIDs &AOrders_);

// The latest end of the orders, raising "Заказ \"…\" нельзя продлить" for
// an order without an end or with a later part, and the access message.
TDateTime ProlongableUntil(TOrdersTable *AOrders, const TIDs &AIDs);
// Asks the new end through AAskDate (its default given; false: cancelled);
// when the added days of an order meet another order on one of its rooms,
// lists those orders and rooms and asks whether to go on (No preselected);
// then prolongs every order to it, recalculated. False when cancelled. A
// fixed discount a recalculation cut to the new price is told after.
using TAskDate = std::function<bool(TDateTime &ADate)>;
bool ProlongOrders(TOrdersTable *AOrders, const TIDs &AIDs, const TAskDate &AAskDate);
// The orders whose days added up to ADate meet another order on a room:
// one line per order, "name: room, room".
QStringList ProlongOverlaps(TOrdersTable *AOrders, const TIDs &AIDs, TDateTime ADate);
// The question over those lines.
QString ProlongOverlapsQuestion(const QStringList &AOverlaps);

// Asks, then recalculates every order in full; raises before asking when an
// order may not be changed. False when not confirmed. A fixed discount cut
// to an order's new price (it would have left the price below nothing) is
// told after, a line per order.
bool RecalculateOrders(TOrdersTable *AOrders, const TIDs &AIDs);

// The deletion of orders from the orders grid. When APart, the grid's
// current order, is a part of a split order, the user chooses whether all
// its parts go (Yes) or this part alone (No): the chain then closes over the
// gap, the part's lines with a name of their own and every reference to it
// move to a neighbouring part, and the other parts' price drops by the sum
// of its remaining lines. ADelete then deletes the grid's orders. All of it
// in one transaction, taken back whole when a step fails. False when the
// user cancelled: nothing was done.
bool DeleteOrders(TOrdersTable *AOrders, const TID &APart, const std::function<void()> &ADelete);

// Whether this workstation cancels temporary orders: the setting lists its
// machine identifier and the database holds the store's latest changes.
bool CancelsTemporaryOrders(TOrdersTable *AOrders, const QString &AMachineID);
// Cancels (or, with the deleting method, deletes) every temporary order
// created more than the set minutes (180 when not set) before ANow, the
// local time; in one transaction, nothing changed on failure. The number
// of orders cancelled.
int CancelTemporaryOrders(TOrdersTable *AOrders, TDateTime ANow);

} // namespace OrdersBatch
