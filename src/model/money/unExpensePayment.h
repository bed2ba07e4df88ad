#pragma once
// Paying an expense: the unpaid rest is proposed as an outgoing amount from
// the expense type's fund (the cash box, or the budget when the type says so
// and the budget is kept), with the type's operation and subtypes; the
// confirmed amount goes into the fund tied to the expense and raises the
// expense's paid sum, both in one atomic transaction.
//
//   TExpensePayment payment = PrepareExpensePayment(expenses, id);
//   if (AskTheUser(payment.Transaction))
//       ApplyExpensePayment(expenses, id, payment);
#include "base/values/cuID.h"
#include "model/money/unMoneyTransaction.h"

class TCustomCashboxTable;
class TCustomExpensesTable;

struct TExpensePayment {
    TCustomCashboxTable *Fund = nullptr;
    bool Budget = false;
    // Money is the paid sum less the cost: the unpaid rest, negative.
    TMoneyTransaction Transaction;
    // The expense's display name for the dialog's caption.
    QString FullName;
};

// Raises when the expense is missing, when there is no fund, or when the
// user may not write the fund.
TExpensePayment PrepareExpensePayment(TCustomExpensesTable *AExpenses, const TID &AExpense);
// The fund's new record, tied to the expense; the expense's SummSent grows
// by the amount paid (−Money). Returns the money record.
TID ApplyExpensePayment(TCustomExpensesTable *AExpenses, const TID &AExpense,
                        const TExpensePayment &APayment);
