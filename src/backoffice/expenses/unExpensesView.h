#pragma once
// The expenses section ("Расходы"): general expenses, expenses of items and
// of advertising campaigns, their types and rules; paying an expense from
// the cash box or the budget; and the daily job that carries out the
// expense rules once a day on one workstation.
#include "base/values/cuID.h"
#include "shell/unViews.h"

class TCustomExpensesTable;

class TExpensesView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    // Runs the daily expense rules when they are due (see RunExpenseRulesJob).
    void SeldomTimer() override;
};

// Pays the expense: the fund's payment dialog proposes the unpaid rest; the
// confirmed amount goes into the fund and raises the paid sum. False when
// the user cancels.
bool PayExpense(TCustomExpensesTable *AExpenses, const TID &AExpense);

void RegisterExpensesView();
