/*
 * Hands the orders table to the prolongation tick after the base class's own tick; a table of
 * another type arrives there as null.
 */
#include "shell/unOrdersProlongView.h"

#include "controls/widgets/baPlatform.h"
#include "orders/operations/unOrdersProlong.h"
#include "orders/tables/unOrdersTable.h"

void TOrdersProlongView::SeldomTimer()
{
    TView::SeldomTimer();
    try {
        OrdersProlongSeldomTick(dynamic_cast<TOrdersTable *>(OrdersTable));
    } catch (...) {
        ApplicationHandleException();
    }
}

void RegisterOrdersProlongView()
{
    RegisterView(0, ViewClassOf<TOrdersProlongView>());
}
