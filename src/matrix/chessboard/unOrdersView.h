#pragma once
// The orders view: the section group of the bookings. So far it holds the
// booking chessboard ("Сводка", readable with the right "All.Matrix"); the
// grids of orders and rooms and the resource matrix join it with their units.
#include "shell/unViews.h"

class TForms : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// Registers the view (order 10), lets the chessboard open sections of the
// main window and the order dialog show its order on the chessboard; once.
void RegisterOrdersView();
