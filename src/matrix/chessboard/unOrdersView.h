#pragma once
// The orders view: the section group of the bookings: the booking
// chessboard ("Сводка", readable with the right "All.Matrix"), and with the
// resources module the resource matrix ("Сводка по ресурсам", right
// "All.ResourceMatrix") with the grid of resource-use orders beside it; the
// grids of room inventory and of resources. The grids of orders and rooms
// join it with their units.
#include "shell/unViews.h"

class TForms : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

private:
    void CreateDictionaryNodes();
};

// Registers the view (order 10), lets the chessboard open sections of the
// main window and the order dialog show its order on the chessboard, and
// installs the free-room finder, the attachments of a booking and the
// printouts of the chessboard's services; once.
void RegisterOrdersView();
