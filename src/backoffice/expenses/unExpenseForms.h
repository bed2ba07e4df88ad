#pragma once
// The dialogs of expenses, expense rules and expense types. An expense is
// added after its type is picked ("Выберите вид расхода"); an expense that
// exists shows its payments from the cash box and the budget on a tab of its
// own. An expense rule is laid out for its kind: regular adding (with the
// items, the week days of a daily rule and the price), regular copying of
// chosen types, or a rule of expenses in orders.
//
//   ExpensesTable->SetAddFormExecute(&ExpenseFormExecuteAdd);
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"

class TCustomExpensesTable;
class TExpenseRulesTable;
class TExpenseTypesTable;
class TPaymentsSubForm;

class TExpenseForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TExpenseForm(QWidget *AParent = nullptr) : TSimpleEditForm(AParent) {}
    // AEditing: an existing expense, which gets the payments tab when the
    // cash box or the budget is kept.
    void Build(TCustomExpensesTable *ATable, bool AEditing);

    TCustomWrap *CountRow() const { return FCount; }
    TCustomWrap *PriceRow() const { return FPrice; }
    TEditFormTabObject *PaymentsTab() const { return FPaymentsTab; }
    TPaymentsSubForm *PaymentsSubForm() const { return FPaymentsSubForm; }

protected:
    void DoNewRecord() override;

private:
    void PaymentsTabShow();

    TCustomExpensesTable *FTable = nullptr;
    TCustomWrap *FCount = nullptr;
    TCustomWrap *FPrice = nullptr;
    TEditFormTabObject *FPaymentsTab = nullptr;
    TPaymentsSubForm *FPaymentsSubForm = nullptr;
};

class TExpenseRuleForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TExpenseRuleForm(QWidget *AParent = nullptr) : TSimpleEditForm(AParent) {}
    // AKind: 1 regular adding, 2 regular copying, other a rule of expenses
    // in orders.
    void Build(TExpenseRulesTable *ATable, int AKind);
    int Kind() const { return FKind; }
    // The week-day rows, Monday first (only for regular adding).
    const QList<TCustomWrap *> &WeekDayRows() const { return FWeekDays; }

protected:
    void DoApplyValues() override;

private:
    TExpenseRulesTable *FRules = nullptr;
    int FKind = 1;
    QList<TCustomWrap *> FWeekDays;
};

class TExpenseTypeForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TExpenseTypeForm(QWidget *AParent = nullptr) : TSimpleEditForm(AParent) {}
    void Build(TExpenseTypesTable *ATable);
};

// The add and edit executors of Expenses, ItemExpenses and AdvCampExpenses.
bool ExpenseFormExecuteAdd(TAddFormParams &AParams);
bool ExpenseFormExecuteEdit(TEditFormParams &AParams);
// The executors of ExpenseRules: the kind from the initial value of Kind (1
// without one), or the record's.
bool ExpenseRuleFormExecuteAdd(TAddFormParams &AParams);
bool ExpenseRuleFormExecuteEdit(TEditFormParams &AParams);
bool ExpenseTypeFormExecuteAdd(TAddFormParams &AParams);
bool ExpenseTypeFormExecuteEdit(TEditFormParams &AParams);
