#pragma once
// The money report sections under "Отчеты": "Касса" and "Бюджет"
// (TCashboxReportView) and "Расходы" (TExpensesReportView).
#include "forms/reports/unReportSubForm.h"
#include "reports/unCashboxReports.h"
#include "shell/unViews.h"

// The page of "Касса" and "Бюджет": its first item is the date table the
// operation and subtype tables take their balances from.
class TCashboxReportSubForm : public TReportSubForm, public ICashboxReportPage
{
    Q_OBJECT
public:
    using TReportSubForm::TReportSubForm;
    TCashboxReportByDateTable *CashboxDateTable() const override;
};

// The records of the money table a double click on a cell of a cash-box or
// budget grid shows (the row's step, operation, subtype or subtype column
// within the report period); false for a cell that shows nothing.
bool CashboxCellRecords(TTlmReportTable *ATable, TTlmField *AField,
                        const TDatePeriod &AReportPeriod, TIDs &AIDs);

class TCashboxReportView : public TView
{
public:
    void CreateNodes() override;
};

class TExpensesReportView : public TView
{
public:
    void CreateNodes() override;
};

// Registers both views (orders 9910 and 9920), once.
void RegisterMoneyReportViews();
