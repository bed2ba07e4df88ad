#pragma once
// The orders view: the section group of the bookings: the booking
// chessboard ("Сводка", readable with the right "All.Matrix"), the grid of
// orders with its batch commands (finishing, prolonging, recalculating),
// and with the resources module the resource matrix ("Сводка по ресурсам",
// right "All.ResourceMatrix") with the grid of resource-use orders beside
// it; the grids of rooms and room categories, of room inventory and of
// resources; the rooms open in the back office's dialogs and gain its
// wizard through ItemsSectionHooks(). On the seldom tick the listed workstations cancel the
// temporary orders nobody confirmed in time.
#include "shell/unViews.h"

class TForms : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void SeldomTimer() override;

private:
    void CreateOrdersNode(TViewCell *ACell);
    void CreateDictionaryNodes();
    void InstallItemsExecutors();
};

// Registers the view (order 10), lets the chessboard open sections of the
// main window and the order dialog show its order on the chessboard, and
// installs the free-room finder, the attachments of a booking and the
// printouts of the chessboard's services; once.
void RegisterOrdersView();
