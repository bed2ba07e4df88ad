/*
 * Splits paying an expense into a preparation that only reads and a step that writes, so that the
 * amount can be confirmed in between. PrepareExpensePayment picks the fund and works out the
 * unpaid rest; ApplyExpensePayment takes that structure, finds the expense again and saves the
 * money record together with the paid sum.
 */
#include "model/money/unExpensePayment.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/money/unExpensesTables.h"

namespace
{

// Null for no table, a table of another type or an inactive one, so callers have a single pointer
// to test.
TCustomCashboxTable *EpActive(TTlmTable *ATable)
{
    auto *fund = dynamic_cast<TCustomCashboxTable *>(ATable);
    return fund && fund->Active() ? fund : nullptr;
}

TMoney EpMoney(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? TMoney() : AField->Value();
}

void EpLocate(TTlmTable *ATable, const TID &AID)
{
    if (!ATable->Locate(AID))
        throw Exception(QStringLiteral("Запись не найдена: ") + ATable->TableCaption());
}

} // namespace

TExpensePayment PrepareExpensePayment(TCustomExpensesTable *AExpenses, const TID &AExpense)
{
    TExpensePayment payment;
    payment.Transaction = TMoneyTransaction::Create();
    TID type;
    {
        TTableUpdateLock lock(AExpenses, true);
        EpLocate(AExpenses, AExpense);
        // A cost of 100.00 with 40.00 already paid gives 40 − 100 = −60.00.
        payment.Transaction.Money = EpMoney(AExpenses->SummSent()) - EpMoney(AExpenses->Summ());
        payment.FullName = AExpenses->FullName() ? AExpenses->FullName()->Value() : QString();
        type = AExpenses->ExpenseType()->Value();
    }
    auto *types = dynamic_cast<TExpenseTypesTable *>(ExpenseTypesTable);
    // The cash box also applies when the expense has no type, or its type is not found or names no
    // fund.
    int fund = efCashbox;
    if (types && !type.isEmpty()) {
        TTableReadLock lock(types);
        if (types->Locate(type)) {
            fund = types->Fund()->IsNull() ? efCashbox : int(types->Fund()->Value());
            if (types->CashboxOperation()->Active())
                payment.Transaction.Operation = types->CashboxOperation()->Value();
            if (types->CashboxSubtypes()->Active())
                payment.Transaction.Subtypes = types->CashboxSubtypes()->GetIDs();
        }
    }
    TCustomCashboxTable *budget = EpActive(BudgetTable);
    // A type that asks for the budget falls back to the cash box when there is no active budget
    // table.
    payment.Budget = fund == efBudget && budget;
    payment.Fund = payment.Budget ? budget : EpActive(CashboxTable);
    if (!payment.Fund)
        throw Exception(QStringLiteral("Касса не ведется."));
    // Checked during preparation, so a user without the right is stopped before being asked to
    // confirm.
    payment.Fund->CheckWriteAccess(true);
    return payment;
}

TID ApplyExpensePayment(TCustomExpensesTable *AExpenses, const TID &AExpense,
                        const TExpensePayment &APayment)
{
    TCustomCashboxTable *fund = APayment.Fund;
    TTlmRefField *link = APayment.Budget ? AExpenses->BudgetSourceField(fund)
                                         : AExpenses->CashboxSourceField(fund);
    TID record;
    RunAtomicTransaction(AExpenses->DataBase(), etpNormal, [&] {
        {
            TTableUpdateLock lock(fund, false);
            record = fund->AddPayment(APayment.Transaction);
            // Edit acts on the current record, so the new one is found by the ID that AddPayment
            // returned.
            EpLocate(fund, record);
            fund->Edit();
            if (link)
                link->SetValue(AExpense);
            fund->Post();
        }
        TTableUpdateLock lock(AExpenses, false);
        EpLocate(AExpenses, AExpense);
        AExpenses->Edit();
        // Money is negative for an outflow, so subtracting it raises the paid sum: 40.00 −
        // (−60.00) = 100.00. The paid sum is read afresh instead of being kept from the
        // preparation, so a change made in between is not overwritten.
        AExpenses->SummSent()->SetValue(
            (EpMoney(AExpenses->SummSent()) - APayment.Transaction.Money).RoundToCents());
        AExpenses->Post();
    });
    return record;
}
