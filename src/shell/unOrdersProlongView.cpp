#include "shell/unOrdersProlongView.h"

#include "controls/widgets/baPlatform.h"
#include "orders/unOrdersProlong.h"
#include "orders/unOrdersTable.h"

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
