/*
 * Runs one dialog layout for three kinds of pay-rate table, to add or to edit a record. Six thin
 * executors pick a form class and a caption, and two templates do the shared work: check the
 * table, create the form, call Build, then run the form. Build has to come before the run, because
 * it binds the form to the table and places the fields. What it places depends on the table's
 * class and on which optional fields the table has, not on the form's class.
 */
#include "forms/persons/unSalaryTaxForms.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unWrapperDB.h"
#include "orders/tables/unOrderCreateTaxTable.h"
#include "shell/unFieldRows.h"

namespace
{

constexpr TLocalizedString sStfMain{u"Main", u"Основное"};

// Gives back the result of ExecuteAdd. False is also the answer for a table outside the
// TCustomSalaryTaxTable family, and then no form is created.
template <class TForm>
bool StfExecuteAdd(TAddFormParams &AParams, const QString &ACaption)
{
    auto *table = dynamic_cast<TCustomSalaryTaxTable *>(AParams.Table);
    if (!table)
        return false;
    auto *form = new TForm();
    try {
        form->Build(table);
        return form->ExecuteAdd(AParams, ACaption);
    } catch (...) {
        // Covers a throw from Build as well as from ExecuteAdd. On a normal return the form is not
        // deleted here.
        delete form;
        throw;
    }
}

// True means that the form was run, not that the record was changed: whatever ExecuteEdit reports
// is not passed on. The log line is written before the table check, so a refused call is logged
// too.
template <class TForm>
bool StfExecuteEdit(TEditFormParams &AParams, const QString &ALogLine, const QString &ACaption)
{
    LogInfo(ALogLine);
    auto *table = dynamic_cast<TCustomSalaryTaxTable *>(AParams.Table);
    if (!table)
        return false;
    auto *form = new TForm();
    try {
        form->Build(table);
        form->ExecuteEdit(AParams, ACaption);
    } catch (...) {
        delete form;
        throw;
    }
    return true;
}

} // namespace

void TSalaryTaxForm::Build(TCustomSalaryTaxTable *ATable)
{
    TWaitCursor wait;
    Initialize(ATable);
    // Each cast gives null for a table of another class, and the blocks below test these pointers
    // to add the rows of one class. Fields common to the family are taken from ATable itself.
    auto *monthly = dynamic_cast<TSalaryTaxTable *>(ATable);
    auto *shift = dynamic_cast<TSalaryShiftTaxTable *>(ATable);
    auto *orders = dynamic_cast<TOrderCreateTaxTable *>(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sStfMain), -1, 0, true)->Wrapper;

    AddHeaderLabel(main, QStringLiteral("Условие"));
    AddField(main, ATable->ActualFrom());
    AddField(main, ATable->ActualTo(), woContinuesRow);
    // An optional field comes back as null when the table has none, and its row is then left out.
    // The formulas and the notes below follow the same rule.
    if (ATable->EmployeeGroup())
        AddLookupField(main, ATable->EmployeeGroup(), woWidthFull);
    if (monthly)
        AddField(main, monthly->Day(), woDescription);
    if (orders) {
        AddField(main, orders->IncludeNonFinished());
        AddField(main, orders->IncludeCancelled(), woContinuesRow);
    }
    if (ATable->ConditionFormula()) {
        TExpandWrap *condition = AddExpand(main, QStringLiteral("Рассчитывать по формуле"));
        AddField(condition, ATable->ConditionFormula(), TWrapOptions(woWidthFull) | woDescription);
    }

    AddHeaderLabel(main, QStringLiteral("Результат"));
    if (monthly)
        AddField(main, monthly->SalaryNew());
    if (shift)
        AddField(main, shift->ShiftSalary());
    if (orders) {
        AddField(main, orders->SalaryPercent());
        AddField(main, orders->SalaryFixed(), woContinuesRow);
    }
    if (ATable->ResultFormula()) {
        TExpandWrap *result = AddExpand(main, QStringLiteral("Рассчитывать по формуле"));
        AddField(result, ATable->ResultFormula(), woWidthFull);
        // The details formula shares the expander of the result formula, so a table without a
        // result formula shows neither.
        if (ATable->ResultDetailsFormula())
            AddField(result, ATable->ResultDetailsFormula(), woWidthFull);
    }
    if (ATable->Notes())
        AddFieldAsMemo(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
}

bool SalaryTaxFormExecuteAdd(TAddFormParams &AParams)
{
    return StfExecuteAdd<TSalaryTaxForm>(
        AParams, QStringLiteral("Добавление ежемесячного тарифа оплат сотрудникам"));
}

bool SalaryTaxFormExecuteEdit(TEditFormParams &AParams)
{
    return StfExecuteEdit<TSalaryTaxForm>(AParams, QStringLiteral("SalaryTaxFormExecuteEdit"),
                                          QStringLiteral("Ежемесячный тариф оплат сотрудникам"));
}

// The shift and order forms inherit Build unchanged. A new table kind therefore needs its rows
// added in Build, besides a form class and a pair of executors.
bool SalaryShiftTaxFormExecuteAdd(TAddFormParams &AParams)
{
    return StfExecuteAdd<TSalaryShiftTaxForm>(
        AParams, QStringLiteral("Добавление тарифа оплат сотрудникам за смены"));
}

bool SalaryShiftTaxFormExecuteEdit(TEditFormParams &AParams)
{
    return StfExecuteEdit<TSalaryShiftTaxForm>(AParams,
                                               QStringLiteral("SalaryShiftTaxFormExecuteEdit"),
                                               QStringLiteral("Тариф оплат сотрудникам за смены"));
}

bool OrderCreateTaxFormExecuteAdd(TAddFormParams &AParams)
{
    return StfExecuteAdd<TOrderCreateTaxForm>(
        AParams, QStringLiteral("Добавление тарифа оплат сотрудникам за оформление заказов"));
}

bool OrderCreateTaxFormExecuteEdit(TEditFormParams &AParams)
{
    return StfExecuteEdit<TOrderCreateTaxForm>(
        AParams, QStringLiteral("OrderCreateTaxFormExecuteEdit"),
        QStringLiteral("Тариф оплат сотрудникам за оформление заказов"));
}
