#pragma once
// The budget: the organisation's planned and actual income and spending, a
// second money table beside the cash box with the same record layout and the
// base sources (expenses and settlements).
#include "model/money/unCustomCashboxTable.h"

class TBudgetTable : public TCustomCashboxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBudgetTable"); }

protected:
    void Create() override;
    void InitKindField() override;
    void InitFullNameField() override;
};

extern TTlmTable *BudgetTable;
// Registers the table "Budget" and module 15 (once).
void RegisterBudgetTable();
