/*
 * Splits one payment over several orders and books the shares. MultiPayPrepare reads the selected
 * orders into a plan, MultiPaySpread divides an amount into the Pay values in memory, and
 * MultiPayBook writes those shares to the cash box and to the orders' received sums. The spread
 * has to run before the booking, because the booking takes only ID and Pay from each planned
 * order. The before and after sums captured while booking are what FireOrderPaymentEvents later
 * compares with the price and the prepayment.
 */
#include "money/unOrdersUtils.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QStringList>

#include <cmath>

namespace
{

// A missing field and a null value both count as zero money, so the callers can calculate without
// checking either.
TMoney OuMoney(TTlmCurrencyField *AField)
{
    return AField && !AField->IsNull() ? AField->Value() : TMoney();
}

TOrdersTable *OuOrders()
{
    return dynamic_cast<TOrdersTable *>(OrdersTable);
}

} // namespace

TDateTime MultiPayUnpaidFrom(TDateTime AStart, TMoney ADayPrice, TMoney AReceived)
{
    TDateTime day = std::floor(AStart);
    // With a day price of 1000, a received sum of 2500 gives 2.5 and moves the day on by 2, while
    // 3500 gives 3.5 and moves it by 4. Without a positive day price the start day itself is
    // returned, which also avoids a division by zero.
    if (ADayPrice > TMoney())
        day += std::nearbyint(double(AReceived.Raw()) / double(ADayPrice.Raw()));
    return day;
}

TIDs CommonClientsOfOrders(const TIDs &AOrders)
{
    TOrdersTable *orders = OuOrders();
    TIDs clients;
    if (!orders)
        return clients;
    TTableReadLock lock(orders);
    for (qsizetype i = 0; i < AOrders.size(); ++i) {
        // An order that is not found counts as having no clients, which empties the whole
        // intersection.
        const TIDs own = orders->Locate(AOrders[i]) ? orders->Clients()->Value() : TIDs();
        clients = i == 0 ? own : IntersectIDs(clients, own);
    }
    return clients;
}

TMultiPayPlan MultiPayPrepare(const TIDs &AOrders)
{
    TMultiPayPlan plan;
    TOrdersTable *orders = OuOrders();
    if (!orders)
        return plan;
    TTableReadLock lock(orders);
    for (qsizetype i = 0; i < AOrders.size(); ++i) {
        const TID &id = AOrders[i];
        if (!orders->Locate(id)) {
            plan.Skipped << id;
            continue;
        }
        const TIDs own = orders->Clients()->Value();
        // The clients are narrowed before the skip test below, so an order that ends up in Skipped
        // still limits the common clients.
        plan.Clients = i == 0 ? own : IntersectIDs(plan.Clients, own);
        bool skip = false;
        for (const TID &bound : orders->GetBindedOrdersForCurrent()) {
            const qsizetype at = AOrders.indexOf(bound);
            // A bound order holds this one back when it is not selected (index -1) or stands
            // earlier in the selection. With A at 0 and B at 1, a bound B lets A through, while a
            // bound A sends B to Skipped.
            if (at < 0 || at < i) {
                skip = true;
                break;
            }
        }
        // The field reads below need this order as the current record, whatever the lookup of
        // bound orders did to the position.
        orders->Locate(id);
        if (skip) {
            plan.Skipped << id;
            continue;
        }
        TMultiPayOrder order;
        order.ID = id;
        order.DayPrice = OuMoney(orders->PriceLivingPerDay());
        order.Received = OuMoney(orders->PriceReceived());
        order.Need = OuMoney(orders->PriceNeed());
        TDateTime start = 0;
        orders->CurrentDateFrom(start);
        order.UnpaidFrom = MultiPayUnpaidFrom(start, order.DayPrice, order.Received);
        plan.Offered += order.Need;
        plan.Orders << order;
    }
    return plan;
}

void MultiPaySpread(QList<TMultiPayOrder> &AOrders, TMoney AMoney)
{
    if (AOrders.isEmpty())
        return;
    // Every share is booked, so every step is whole kopecks: the day price
    // (a price over days, in fractions of a kopeck) and what is owed or was
    // received are taken in whole kopecks, and the parts add up to AMoney.
    const auto cents = [](TMoney AValue) { return AValue.RoundToCents(); };
    const TMoney kopeck = TMoney::FromRaw(TMoney::Scale / 100);
    TMoney rest = AMoney;
    // Applies one signed step: a positive one moves money from rest to the order, a negative one
    // takes it back and raises Need again. Pay collects the steps, so with Pay starting at zero
    // the shares plus rest always equal AMoney.
    const auto take = [&](TMultiPayOrder &AOrder, TMoney AStep) {
        AOrder.Received += AStep;
        AOrder.Need -= AStep;
        AOrder.Pay += AStep;
        rest -= AStep;
    };
    while (rest > TMoney()) {
        TMultiPayOrder *next = nullptr;
        // The strict comparison gives equal days to the order listed first. For two orders with
        // the same unpaid day, day prices of 1000 and 600, enough need and 2000 to spread, the
        // steps are 1000, 600 and 400, so the shares become 1400 and 600.
        for (TMultiPayOrder &order : AOrders)
            if (cents(order.Need) > TMoney() && order.DayPrice > TMoney() &&
                (!next || order.UnpaidFrom < next->UnpaidFrom))
                next = &order;
        if (!next)
            break;
        // The step is limited by the money left, one day's price and the need. The kopeck floor
        // matters for a day price that rounds to 0: a zero step would change nothing and the loop
        // would not end.
        take(*next, std::min({rest, std::max(cents(next->DayPrice), kopeck), cents(next->Need)}));
        next->UnpaidFrom += 1;
    }
    // Orders that owe without a day price (services, goods), in list order.
    for (TMultiPayOrder &order : AOrders) {
        if (rest <= TMoney())
            break;
        if (cents(order.Need) > TMoney())
            take(order, std::min(rest, cents(order.Need)));
    }
    while (rest < TMoney()) {
        TMultiPayOrder *last = nullptr;
        for (TMultiPayOrder &order : AOrders)
            if (cents(order.Received) > TMoney())
                last = &order;
        if (!last)
            break;
        // Both values are negative, so the maximum is the smaller refund. For -1500 with 1000
        // received by the last order, that order gives back 1000 and the next pass looks for
        // another one to cover the remaining 500.
        take(*last, std::max(rest, -cents(last->Received)));
    }
    // For example, 5000 paid against a total need of 4200 leaves 800, which takes the first
    // order's Need below zero.
    if (rest != TMoney())
        take(AOrders.first(), rest);
}

TIDs MultiPayBook(const TMultiPayPlan &APlan, const TMoneyTransaction &ATransaction)
{
    TOrdersTable *orders = OuOrders();
    auto *cashbox =
        orders ? dynamic_cast<TCashboxTable *>(ExistingTable(orders, QStringLiteral("Cashbox")))
               : nullptr;
    if (!orders || !cashbox || APlan.Orders.isEmpty())
        return {};
    TIDs added;
    QList<TOrderPaymentEvent> paid;
    RunAtomicTransaction(orders->DataBase(), etpNormal, [&] {
        // The lists live outside the body, so they are emptied here: should the body run again,
        // nothing from the earlier run stays in them.
        added.clear();
        paid.clear();
        TTableUpdateLock cash(cashbox, false);
        // The take-out is the sum of the shares, not ATransaction.Money, so it matches the payment
        // records that follow.
        if (ATransaction.CashMode == cmClientBalance) {
            TMoneyTransaction whole = ATransaction;
            TMoney sum;
            for (const TMultiPayOrder &order : APlan.Orders)
                sum += order.Pay;
            whole.Money = sum;
            added << cashbox->AddBalancePopForPayment(whole);
        }
        for (const TMultiPayOrder &order : APlan.Orders) {
            TOrderPaymentEvent event;
            event.Table = orders;
            event.ID = order.ID;
            event.AddMoney = order.Pay;
            {
                // The sums are read before the received sum grows, because After is calculated
                // from Before and not read back. The lock ends with this block, ahead of the
                // change to the order.
                TTableReadLock lock(orders);
                if (orders->Locate(order.ID)) {
                    event.Before = OuMoney(orders->PriceReceived());
                    event.Price = OuMoney(orders->Price());
                    event.PrePrice = OuMoney(orders->PrePrice());
                }
            }
            if (order.Pay != TMoney())
                orders->IncreazePriceReceivedForOrderAndBindedOrders(order.ID, order.Pay);
            event.After = event.Before + order.Pay;
            TMoneyTransaction part = ATransaction;
            part.Money = order.Pay;
            added << cashbox->AddOrderPayment(part, order.ID, TID(), TID());
            if (order.Pay != TMoney())
                paid << event;
        }
    });
    // No person is passed, so each event takes the clients of its own order.
    FireOrderPaymentEvents(paid, nullptr, TID());
    return added;
}

void FireOrderPaymentEvents(const QList<TOrderPaymentEvent> &APaid, TTlmTable *APersons,
                            const TID &APerson)
{
    for (const TOrderPaymentEvent &paid : APaid) {
        if (!paid.Table)
            continue;
        {
            TTableReadLock lock(paid.Table);
            if (!paid.Table->Locate(paid.ID))
                continue;
        }
        QList<int> events{TriggerOrderPriceReceivedChanged};
        if (paid.AddMoney > TMoney()) {
            // The event needs the threshold to be crossed by this very payment. With a prepayment
            // of 3000, going from 2000 to 3500 fires it, and a later payment starting at 3500 does
            // not. A payment that crosses both thresholds fires both events, a refund neither.
            if (paid.PrePrice > TMoney() && paid.Before < paid.PrePrice &&
                paid.After >= paid.PrePrice)
                events << TriggerOrderPrePaid;
            if (paid.Price > TMoney() && paid.Before < paid.Price && paid.After >= paid.Price)
                events << TriggerOrderPaid;
        }
        for (int event : events) {
            TTriggerEventParams params;
            params.SetSource(paid.Table, paid.ID);
            // A given person replaces the order's clients. A table that is not a TOrdersTable gets
            // its event without persons when none is given.
            if (APersons && !APerson.isEmpty()) {
                params.FPersonsTable = APersons;
                params.FPersons = {APerson};
            } else if (auto *orders = dynamic_cast<TOrdersTable *>(paid.Table)) {
                TTableReadLock lock(orders);
                if (orders->Locate(paid.ID)) {
                    params.FPersonsTable = ExistingTable(orders, QStringLiteral("Clients"));
                    params.FPersons = orders->Clients()->Value();
                }
            }
            ProcessTriggerEvent(tepkAutomatic, event, params);
        }
    }
}
