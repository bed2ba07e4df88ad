#pragma once
// Expenses: costs incurred while running the business (general expenses,
// expenses of an item, expenses of an advertising campaign). A cash or budget
// record may be the payment of one. Declared here with what the money tables
// read of them: the table, its module and its display name; the types,
// counts, prices and rules of expenses come with the expenses themselves.
#include "engine/unTlmTable.h"

constexpr int ModuleExpenses = 560;
constexpr int ModuleAdvertisingCampaigns = 590;

class TCustomExpensesTable : public TTlmTable
{
public:
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    // The display name, computed by the subclass from the type and the sum.
    TTlmStringField *FullName() const { return FFullName; }

protected:
    void Create() override;
    void CreateFields() override;
    // Where the subclasses add their own fields, DateTime among them.
    virtual void CreateAttachedFields() {}
    // The date and time pair "Date", "Time" of an expense.
    void AddDateTimeField();

    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmStringField *FFullName = nullptr;
};

// Expenses attached to another record (an item, a campaign).
class TCustomAttachedExpensesTable : public TCustomExpensesTable
{
};

class TExpensesTable : public TCustomExpensesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TExpensesTable"); }

protected:
    void Create() override;
    void CreateAttachedFields() override { AddDateTimeField(); }
};

class TItemExpensesTable : public TCustomAttachedExpensesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemExpensesTable"); }

protected:
    void Create() override;
    void CreateAttachedFields() override { AddDateTimeField(); }
};

class TAdvCampExpensesTable : public TCustomAttachedExpensesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TAdvCampExpensesTable"); }

protected:
    void Create() override;
    void CreateAttachedFields() override { AddDateTimeField(); }
};

extern TTlmTable *ItemExpensesTable;
extern TTlmTable *ExpensesTable;
extern TTlmTable *AdvCampExpensesTable;
void RegisterExpensesTables();
