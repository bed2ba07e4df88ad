#pragma once
// The view of the daily automatic prolongation of orders marked "Продлять
// автоматически": it shows no section; on every tick of the seldom timer it
// runs the prolongation when it is due (once a day per database, on one
// workstation of a shared database). A failure goes to the application's
// exception handler, and the other views still get their tick.
#include "shell/unViews.h"

class TOrdersProlongView : public TView
{
public:
    void SeldomTimer() override;
};

// Registers the view first of all (order 0).
void RegisterOrdersProlongView();
