#pragma once
// The cash box section and the budget section. The cash box grid (read-only
// without "Cashbox.FullEditing") with its income, expense, totals, cash count
// and advance commands and the two dictionaries of operations and subtypes;
// the budget grid in the same cell with its income and expense. Also the
// cash count at login and logout, and the person card's income and expense.
//
//   RegisterCashboxView();   // view order 300
//   RegisterBudgetView();    // view order 305
#include "base/values/cuID.h"
#include "model/money/unMoneyTransaction.h"
#include "shell/unViews.h"

#include <functional>

class TCashboxTable;
class TTlmTable;

class TCashboxView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    // The cash box's data files read ahead on a thread of their own for the
    // section's first opening, while nothing has loaded the table yet.
    void FirstTimer() override;
    TViewItem *Item() const { return FItem; }

private:
    TViewItem *FItem = nullptr;
};

class TBudgetView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    TViewItem *Item() const { return FItem; }

private:
    TViewItem *FItem = nullptr;
};

// The cash count when a user logs in or out, for users with the flag set.
class TCashboxUtils
{
public:
    static void ExamOnEnter();
    static void ExamOnExit();
};

// The commands' bodies, also for tests.
// Income ("Приход") and expense ("Расход") of the cash box; true when added.
bool CashboxIncome();
bool CashboxExpense();
// The budget's income and expense.
bool BudgetIncome();
bool BudgetExpense();
// An advance paid to an employee: the cash-box expense and the salary
// advance in one atomic save (the expense alone without the salary table).
// AEmployee empty: the user picks one. True when paid.
bool CashboxAdvanceToEmployee(TID AEmployee = {});

// The payment dialog for the person card's balance tab: income with the
// operations shown in income, expense with those shown in expense; the
// caller adds the payment.
bool CashboxAddition(const QString &ACaption, TMoneyTransaction &ATransaction);
bool CashboxDeletion(const QString &ACaption, TMoneyTransaction &ATransaction);

// The cash count dialog and the totals window (replaceable in tests).
using TCashboxExamExecute = std::function<bool()>;
void SetCashboxExamFormExecute(TCashboxExamExecute AExecute);
bool CashboxExamFormExecute();
void CashboxTotalsFormExecute(const QString &ACaption);

// The cash box grid's print event: after the table, the cash in hand and the
// totals of the shown records.
void CashboxGridPrint(QObject *ASender, TWordWriter *AWord, TExcelWriter *AExcel, TDateTime ADate,
                      TGridPrintStage AStage);

void RegisterCashboxView();
void RegisterBudgetView();
