#pragma once
// The dialogs of the three pay-rate tables (monthly rates, rates per shift,
// rates for making out orders): the condition (validity period, employee
// mark, the table's own conditions, a condition formula) and the result
// (fixed sums, percent, a result formula), with the add and edit executors
// the employees section installs on the tables.
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"

class TCustomSalaryTaxTable;

// One dialog serves the three tables; Build lays it out for the table's class.
class TSalaryTaxForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TSalaryTaxForm(QWidget *AParent = nullptr) : TSimpleEditForm(AParent) {}
    void Build(TCustomSalaryTaxTable *ATable);
};
class TSalaryShiftTaxForm : public TSalaryTaxForm
{
    Q_OBJECT
public:
    using TSalaryTaxForm::TSalaryTaxForm;
};
class TOrderCreateTaxForm : public TSalaryTaxForm
{
    Q_OBJECT
public:
    using TSalaryTaxForm::TSalaryTaxForm;
};

bool SalaryTaxFormExecuteAdd(TAddFormParams &AParams);
bool SalaryTaxFormExecuteEdit(TEditFormParams &AParams);
bool SalaryShiftTaxFormExecuteAdd(TAddFormParams &AParams);
bool SalaryShiftTaxFormExecuteEdit(TEditFormParams &AParams);
bool OrderCreateTaxFormExecuteAdd(TAddFormParams &AParams);
bool OrderCreateTaxFormExecuteEdit(TEditFormParams &AParams);
