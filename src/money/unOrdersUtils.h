#pragma once
// One payment for several selected orders: what is offered, how the money
// is spread day by day, and the booking of the shares.
//
//   TMultiPayPlan plan = MultiPayPrepare(selected);    // orders to pay, clients, sum
//   … the user confirms an amount …
//   MultiPaySpread(plan.Orders, amount);
//   MultiPayBook(plan, transaction);
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "model/money/unMoneyTransaction.h"

#include <QList>

// One order to pay.
struct TMultiPayOrder {
    TID ID;
    TMoney DayPrice;          // accommodation price per day; none when 0 or less
    TMoney Received;          // received so far
    TMoney Need;              // still to pay
    TDateTime UnpaidFrom = 0; // the first day not covered by payments
    TMoney Pay;               // this payment's share
};

struct TMultiPayPlan {
    QList<TMultiPayOrder> Orders; // the orders to pay, in the given order
    TIDs Skipped;                 // orders whose continuation is not selected first
    TIDs Clients;                 // the clients common to every selected order
    TMoney Offered;               // the sum of the unpaid sums of the orders to pay
};

// The first unpaid day: the start's date moved on by the whole days already
// paid (received ÷ day price, halves to the even number).
TDateTime MultiPayUnpaidFrom(TDateTime AStart, TMoney ADayPrice, TMoney AReceived);
// Reads the selected orders (the orders table) into the plan.
TMultiPayPlan MultiPayPrepare(const TIDs &AOrders);
// Spreads AMoney over the orders: a positive amount day by day to the order
// with the earliest unpaid day, then to the orders that owe without a day
// price in list order up to their need, the surplus to the first order; a
// refund from the last order that received money, never below nothing.
void MultiPaySpread(QList<TMultiPayOrder> &AOrders, TMoney AMoney);
// Books the shares in one atomic transaction (a payment from the client's
// personal account with its take-out first); the orders' payment events
// fire after it. Every order gets a payment record, also a share of 0.
TIDs MultiPayBook(const TMultiPayPlan &APlan, const TMoneyTransaction &ATransaction);

// The clients common to the orders, in the first order's order.
TIDs CommonClientsOfOrders(const TIDs &AOrders);

// Fires 403 for every order paid, 404 and 405 when this payment reached its
// prepayment or its price; orders that no longer exist are passed over.
struct TOrderPaymentEvent {
    class TTlmTable *Table = nullptr;
    TID ID;
    TMoney Before, After, AddMoney, PrePrice, Price;
};
void FireOrderPaymentEvents(const QList<TOrderPaymentEvent> &APaid, class TTlmTable *APersons,
                            const TID &APerson);
