#pragma once
// The orders view: the section group of the bookings: the booking
// chessboard ("Сводка", readable with the right "All.Matrix"), the grid of
// orders with its batch commands (finishing, prolonging, recalculating),
// and with the resources module the resource matrix ("Сводка по ресурсам",
// right "All.ResourceMatrix") with the grid of resource-use orders beside
// it; the grids of rooms and room categories, of room inventory and of
// resources; the rooms open in the back office's dialogs and gain its
// wizard through ItemsSectionHooks(). On the first tick the orders' lines
// are loaded for the order dialog (ReadOrderLinesAhead); on the seldom tick
// the listed workstations cancel the temporary orders nobody confirmed in
// time. With web booking or the channel manager a blinking notice tells of
// the orders still unprocessed.
#include "shell/unViews.h"

class TNotifyItem;

class TForms : public TView
{
public:
    ~TForms() override;
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void FirstTimer() override;
    void SeldomTimer() override;

    TNotifyItem *OrdersUnprocessedCountNotifyItem() const
    {
        return FOrdersUnprocessedCountNotifyItem;
    }
    // The notice's click: the orders grid "Необработанные заказы" limited to
    // the unprocessed orders, on the first of them; nothing without one.
    void ShowUnprocessedOrders();

private:
    void CreateOrdersNode(TViewCell *ACell);
    void CreateDictionaryNodes();
    void CreateUnprocessedOrdersNotice();
    void OrdersUnprocessedCountChanged();

    TNotifyItem *FOrdersUnprocessedCountNotifyItem = nullptr;
    void InstallItemsExecutors();
};

// Registers the view (order 10), lets the chessboard open sections of the
// main window and the order dialog show its order on the chessboard, and
// installs the free-room finder, the attachments of a booking and the
// printouts of the chessboard's services; once.
void RegisterOrdersView();
