/*
 * Builds and runs the dialogs in which expenses, expense rules and expense types are added and
 * edited. An executor casts the table from its parameters to the type it needs, returns false when
 * that fails, and otherwise gives a build step and a run step to one shared helper. The build step
 * has to come first, because it binds the form to the table and lays out the rows. The add
 * executors pass on the dialog's result, while the edit executors return false whatever the user
 * did. The payments list of an expense is created late, when its tab is first shown.
 */
#include "backoffice/expenses/unExpenseForms.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"

#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sExpenseFormMain{u"Main", u"Основное"};
constexpr int kEfPaymentsImage = 27;

// Gives the table back only if it is a fund and is active, so callers need to test a single
// pointer. A null table is fine too, since dynamic_cast of null gives null.
TCustomCashboxTable *EfActiveFund(TTlmTable *ATable)
{
    auto *fund = dynamic_cast<TCustomCashboxTable *>(ATable);
    return fund && fund->Active() ? fund : nullptr;
}

// Builds the window with ABuild and runs it with ARun; a window that fails
// while built or opened is freed and the error passes on.
template <class TForm, class TBuild, class TRun> bool EfRun(TBuild &&ABuild, TRun &&ARun)
{
    // The form is created without a parent, so no Qt parent would free it when a step throws.
    auto *form = new TForm();
    try {
        ABuild(form);
        return ARun(form);
    } catch (...) {
        delete form;
        // A bare throw passes on the same exception object, so its type and text reach the caller
        // unchanged.
        throw;
    }
}

// An unknown kind gets the caption of a rule of expenses in orders, which matches
// TExpenseRuleForm::Build: there too it gets the layout without step, start date and price.
QString EfRuleCaption(int AKind, bool AAdding)
{
    switch (AKind) {
    case erkRegularNew:
        return AAdding ? QStringLiteral("Добавление правила регулярного добавления расхода")
                       : QStringLiteral("Правило регулярного добавления расхода");
    case erkCopyPrevious:
        return AAdding ? QStringLiteral("Добавление правила регулярного копирования расходов")
                       : QStringLiteral("Правило регулярного копирования расходов");
    default:
        return AAdding ? QStringLiteral("Добавление правила расхода в заказах")
                       : QStringLiteral("Правило расхода в заказах");
    }
}

} // namespace

// ---- the expense dialog

void TExpenseForm::Build(TCustomExpensesTable *ATable, bool AEditing)
{
    TWaitCursor wait;
    FTable = ATable;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sExpenseFormMain), -1, 0, true)->Wrapper;
    // A table that has no such reference returns null and gets no row, which lets one Build serve
    // the different expense tables.
    if (TTlmRefField *attached = ATable->AttachedTo())
        AddField(main, attached, woWidthFull);
    // Date and time are two halves of one field, so one test covers both, and the time continues
    // the row of the date.
    if (ATable->DateTime()) {
        AddField(main, ATable->DateTime()->Date());
        AddField(main, ATable->DateTime()->Time(), woContinuesRow);
    }
    AddField(main, ATable->ExpenseType(), woWidthFull);
    FCount = AddField(main, ATable->Count());
    // The row is kept because DoNewRecord puts the cursor into it.
    FPrice = AddField(main, ATable->Price(), woContinuesRow);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);

    // An expense that is still being added has no record for payments to refer to, so it gets no
    // tab. One active fund is enough; with neither, FPaymentsTab stays null.
    if (AEditing && (EfActiveFund(CashboxTable) || EfActiveFund(BudgetTable)))
        FPaymentsTab = AddTab(
            QStringLiteral("Платежи"), kEfPaymentsImage, 0, [this](TEditFormTabObject *) { PaymentsTabShow(); },
            [this](TEditFormTabObject *) {
                // The sub-form is null until the tab has been shown once.
                if (FPaymentsSubForm)
                    FPaymentsSubForm->SetShowing(false);
            });
}

void TExpenseForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    // ExpenseFormExecuteAdd has the type chosen before this dialog opens, so typing can begin at
    // the price.
    SetInitialControl(FPrice);
}

void TExpenseForm::PaymentsTabShow()
{
    // The sub-form is built on the first visit and kept for later ones, so an expense opened
    // without a look at this tab does not pay for it.
    if (!FPaymentsSubForm) {
        LogInfo(QStringLiteral("PaymentsTab.Showing"));
        QWidget *panel = GetTabContainerControl(FPaymentsTab);
        FPaymentsSubForm = new TPaymentsSubForm(panel);
        // A widget holds one layout at a time and Qt refuses a second, so a layout that the panel
        // already has is used as it is.
        QLayout *layout = panel->layout();
        if (!layout) {
            layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(FPaymentsSubForm);
        InitTabFormMargins(FPaymentsSubForm);
        // Each active fund adds at most one field, and a fund that is off or has no source field
        // adds none. FTable picks the field, so the list fits whichever expenses table was given
        // to Build.
        QList<TTlmCustomRefField *> sources;
        if (TCustomCashboxTable *cashbox = EfActiveFund(CashboxTable))
            if (TTlmRefField *field = FTable->CashboxSourceField(cashbox))
                sources << field;
        if (TCustomCashboxTable *budget = EfActiveFund(BudgetTable))
            if (TTlmRefField *field = FTable->BudgetSourceField(budget))
                sources << field;
        FPaymentsSubForm->Init(sources);
        // With the tab's caption this reads "Расход – Платежи".
        if (TGridSubForm *grid = FPaymentsSubForm->GridSubForm())
            grid->Core().Caption = QStringLiteral("Расход – ") + GetTabCaption(FPaymentsTab);
        // The record is asked for here and not in Build, which runs before ExecuteEdit hands the
        // record to the form.
        FPaymentsSubForm->ShowValues(RecordID(), false, TMoney());
        LogInfo(QStringLiteral("PaymentsTab.Showed"));
    }
    // This stands outside the block above because leaving the tab switches the sub-form off, so
    // each return has to switch it on again.
    FPaymentsSubForm->SetShowing(true);
}

bool ExpenseFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("ExpenseFormExecuteAdd"));
    auto *table = dynamic_cast<TCustomExpensesTable *>(AParams.Table);
    if (!table)
        return false;
    // The chosen type is added to a copy, so the caller's parameters do not gain an initial value.
    TAddFormParams params = AParams;
    TID type;
    // Cancelling the pick and confirming it with nothing chosen both end here, before a form is
    // created.
    if (!SelectRecordFormExecute(QStringLiteral("Выберите вид расхода"), ExpenseTypesTable, type) ||
        type.isEmpty())
        return false;
    params.AddInitialValue(table->ExpenseType(), IDToVar(type));
    return EfRun<TExpenseForm>([&](TExpenseForm *AForm) { AForm->Build(table, false); },
                               [&](TExpenseForm *AForm) {
                                   return AForm->ExecuteAdd(params, QStringLiteral("Добавление расхода"));
                               });
}

bool ExpenseFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ExpenseFormExecuteEdit"));
    auto *table = dynamic_cast<TCustomExpensesTable *>(AParams.Table);
    if (!table)
        return false;
    return EfRun<TExpenseForm>([&](TExpenseForm *AForm) { AForm->Build(table, true); },
                               [&](TExpenseForm *AForm) {
                                   AForm->ExecuteEdit(AParams, QStringLiteral("Расход"));
                                   return false;
                               });
}

// ---- the expense rule dialog

void TExpenseRuleForm::Build(TExpenseRulesTable *ATable, int AKind)
{
    TWaitCursor wait;
    FRules = ATable;
    // The kind has no row on the form, so it is remembered for DoApplyValues.
    FKind = AKind;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sExpenseFormMain), -1, 0, true)->Wrapper;
    // The two regular kinds have a schedule, that is a step and a start date; a rule of expenses
    // in orders has neither.
    const bool regular = AKind == erkRegularNew || AKind == erkCopyPrevious;
    // A copying rule names a set of types, while the other kinds name one.
    if (AKind == erkCopyPrevious)
        AddFieldAsRefs(main, ATable->CopyExpenseTypes(), woWidthFull);
    else
        AddField(main, ATable->ExpenseType(), woWidthFull);
    if (AKind == erkRegularNew)
        AddFieldAsRefs(main, ATable->Items(), woWidthFull);
    TComboBoxFixedWrap *step = nullptr;
    if (regular) {
        // The cast gives null if the row is of another class; the week days below are then added
        // without depending on the step.
        step = dynamic_cast<TComboBoxFixedWrap *>(AddField(main, ATable->Step()));
        AddField(main, ATable->StartDate(), woContinuesRow);
    }
    if (AKind == erkRegularNew) {
        for (int day = 1; day <= 7; ++day) {
            // Day 1 begins a new row and days 2 to 7 continue it, so the whole week stands on one
            // line.
            TCustomWrap *row = AddField(main, ATable->WeekDays(day),
                                        day == 1 ? TWrapOptions(woDescription)
                                                 : TWrapOptions(woDescription) | woContinuesRow);
            // Shows the day only while the step is 1, the daily rule.
            if (step)
                row->SetVisibleDependent(step, 1);
            FWeekDays << row;
        }
        AddField(main, ATable->Price(), woWidthFull);
    }
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
}

void TExpenseRuleForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    // No row of the form writes the kind, so it is set here after the base class has applied the
    // rows. Without it a new copying rule would be stored with no kind, and
    // ExpenseRuleFormExecuteEdit would open it as regular adding.
    FRules->Kind()->SetValue(FKind);
}

bool ExpenseRuleFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("ExpenseRuleFormExecuteAdd"));
    auto *rules = dynamic_cast<TExpenseRulesTable *>(AParams.Table);
    if (!rules)
        return false;
    // The copying command of the expenses section passes erkCopyPrevious here; an add without an
    // initial kind finds null and gets erkRegularNew.
    const TVariant initial = AParams.GetInitialValue(rules->Kind());
    const int kind = initial.IsNull() ? int(erkRegularNew) : initial.ToInteger();
    return EfRun<TExpenseRuleForm>([&](TExpenseRuleForm *AForm) { AForm->Build(rules, kind); },
                                   [&](TExpenseRuleForm *AForm) {
                                       return AForm->ExecuteAdd(AParams, EfRuleCaption(kind, true));
                                   });
}

bool ExpenseRuleFormExecuteEdit(TEditFormParams &AParams)
{
    auto *rules = dynamic_cast<TExpenseRulesTable *>(AParams.Table);
    if (!rules)
        return false;
    // Stays in force when the record is not found or its kind is empty.
    int kind = erkRegularNew;
    {
        // Locate moves the table to the record and Kind is read from that position, so both have
        // to happen under one lock. The block ends before the dialog is built, so the lock is not
        // held while the user is editing.
        TTableReadLock lock(rules);
        if (rules->Locate(AParams.RecordID) && !rules->Kind()->IsNull())
            kind = int(rules->Kind()->Value());
    }
    return EfRun<TExpenseRuleForm>([&](TExpenseRuleForm *AForm) { AForm->Build(rules, kind); },
                                   [&](TExpenseRuleForm *AForm) {
                                       AForm->ExecuteEdit(AParams, EfRuleCaption(kind, false));
                                       return false;
                                   });
}

// ---- the expense type dialog

void TExpenseTypeForm::Build(TExpenseTypesTable *ATable)
{
    TWaitCursor wait;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sExpenseFormMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    // These four fields are taken to exist and are asked whether they are in use, while Notes may
    // be missing altogether and is tested as a pointer.
    if (ATable->Fund()->Active())
        AddField(main, ATable->Fund());
    if (ATable->CashboxOperation()->Active())
        AddField(main, ATable->CashboxOperation(), woWidthFull);
    if (ATable->CashboxSubtypes()->Active())
        AddFieldAsRefs(main, ATable->CashboxSubtypes(), woWidthFull);
    if (ATable->AddInBackgroundMode()->Active())
        AddField(main, ATable->AddInBackgroundMode(), woDescription);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
}

bool ExpenseTypeFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("ExpenseTypeFormExecuteAdd"));
    auto *types = dynamic_cast<TExpenseTypesTable *>(AParams.Table);
    if (!types)
        return false;
    return EfRun<TExpenseTypeForm>([&](TExpenseTypeForm *AForm) { AForm->Build(types); },
                                   [&](TExpenseTypeForm *AForm) {
                                       return AForm->ExecuteAdd(AParams, QStringLiteral("Добавление вида расхода"));
                                   });
}

bool ExpenseTypeFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ExpenseTypeFormExecuteEdit"));
    auto *types = dynamic_cast<TExpenseTypesTable *>(AParams.Table);
    if (!types)
        return false;
    return EfRun<TExpenseTypeForm>([&](TExpenseTypeForm *AForm) { AForm->Build(types); },
                                   [&](TExpenseTypeForm *AForm) {
                                       AForm->ExecuteEdit(AParams, QStringLiteral("Вид расхода"));
                                       return false;
                                   });
}
