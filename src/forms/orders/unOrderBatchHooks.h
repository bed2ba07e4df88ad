#pragma once
// The commands on several orders selected in a grid (the orders sections,
// the person card's orders tab): one invoice for them, and one payment
// spread over them. The money section installs them; until then the grids
// keep their commands hidden.
#include "base/values/cuID.h"

#include <functional>

struct TOrderBatchHooks {
    // Opens the invoice dialog for the orders, with their common client as
    // the payer when there is one.
    std::function<void(const TIDs &AOrders)> AddInvoice;
    // Takes one payment and spreads it over the orders; the orders the grid
    // selects again afterwards.
    std::function<TIDs(const TIDs &AOrders)> MultiPay;
    // Optional: whether paying and invoicing are open to this user now; an
    // empty one means yes. A grid shows "Оплата" disabled while MayPay says
    // no, and leaves the invoice command away while InvoicesAvailable does.
    std::function<bool()> MayPay;
    std::function<bool()> InvoicesAvailable;
};
TOrderBatchHooks &OrderBatchHooks();
