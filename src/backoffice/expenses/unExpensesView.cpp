/*
 * Builds the expenses section and pays expenses from it. CreateNodes gives the tables their
 * dialogs, places the active ones as a tree under the general expenses, and then adds the payment
 * command to the items that hold expenses. That command hands the one selected record to
 * PayExpense, which prepares a payment, has the user confirm it and only then applies it. The
 * seldom timer runs the expense rules and writes their errors to the log.
 */
#include "backoffice/expenses/unExpensesView.h"

#include "backoffice/expenses/unExpenseForms.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentForm.h"
#include "model/money/unExpensePayment.h"
#include "model/money/unExpenseRulesJob.h"
#include "model/money/unExpensesTables.h"
#include "model/rights/unAccessItems.h"

namespace
{

constexpr int kEvViewOrder = 160;
constexpr int kEvPayImage = 27;
// The copying rule's picture on the command bar (the large list).
constexpr int kEvCopyImage40 = 99;

TCustomExpensesTable *EvActive(TTlmTable *ATable)
{
    auto *table = dynamic_cast<TCustomExpensesTable *>(ATable);
    return table && table->Active() ? table : nullptr;
}

// A null table is passed over, so the callers can go through their tables without testing each
// one.
void EvInstall(TTlmTable *ATable, TAddFormExecute AAdd, TEditFormExecute AEdit)
{
    if (ATable) {
        ATable->SetAddFormExecute(std::move(AAdd));
        ATable->SetEditFormExecute(std::move(AEdit));
    }
}

} // namespace

bool PayExpense(TCustomExpensesTable *AExpenses, const TID &AExpense)
{
    LogInfo(QStringLiteral("PayExpense ") + AExpense);
    TExpensePayment payment = PrepareExpensePayment(AExpenses, AExpense);
    bool confirmed = false;
    // The prepared payment already says which fund pays. Either dialog is given
    // payment.Transaction itself, and the same payment goes to ApplyExpensePayment once it is
    // confirmed.
    if (payment.Budget) {
        confirmed = PaymentFormExecuteBudgetPayment(QStringLiteral("Оплата из Бюджета за ") + payment.FullName,
                                                    payment.Transaction, {});
    } else {
        bool printCheck = false;
        confirmed = PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата из Кассы за ") + payment.FullName, {},
                                                     {}, printCheck, payment.Transaction);
    }
    if (!confirmed)
        return false;
    ApplyExpensePayment(AExpenses, AExpense, payment);
    return true;
}

void TExpensesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TCustomExpensesTable *expenses = EvActive(ExpensesTable))
        AItems.Add(expenses);
}

void TExpensesView::CreateNodes()
{
    TView::CreateNodes();
    TCustomExpensesTable *expenses = EvActive(ExpensesTable);
    // Without active general expenses the whole section stays empty, even if item or campaign
    // expenses are active, because their nodes hang under this one.
    if (!expenses)
        return;
    for (TTlmTable *table : {ExpensesTable, ItemExpensesTable, AdvCampExpensesTable})
        EvInstall(table, &ExpenseFormExecuteAdd, &ExpenseFormExecuteEdit);
    EvInstall(ExpenseTypesTable, &ExpenseTypeFormExecuteAdd, &ExpenseTypeFormExecuteEdit);
    EvInstall(ExpenseRulesTable, &ExpenseRuleFormExecuteAdd, &ExpenseRuleFormExecuteEdit);

    TViewCell *cell = Container()->Columns(0)->AddCell();
    TViewItem *rootItem = cell->Add(expenses);
    TViewNode *root = AddNode(rootItem);
    // Collects the items that get the payment command; types and rules are left out, since there
    // is nothing in them to pay.
    QList<TViewItem *> payable{rootItem};
    for (TTlmTable *table : {ItemExpensesTable, AdvCampExpensesTable})
        if (TCustomExpensesTable *attached = EvActive(table)) {
            TViewItem *item = cell->Add(attached);
            AddNode(item, root);
            payable << item;
        }
    for (TTlmTable *table : {ExpenseTypesTable, ExpenseRulesTable})
        if (table && table->Active()) {
            TViewItem *item = cell->Add(table);
            AddNode(item, root);
            if (table == ExpenseRulesTable)
                item->AddCommand(
                    QStringLiteral("Копирование"),
                    QStringLiteral("Добавить правило регулярного копирования расходов..."),
                    kEvCopyImage40,
                    [](QObject *) {
                        // The handler is called from Qt's event processing, which exceptions must
                        // not pass through, so they are dealt with inside it.
                        RunHandlingExceptions([] {
                            auto *rules = dynamic_cast<TExpenseRulesTable *>(ExpenseRulesTable);
                            if (!rules)
                                return;
                            TAddFormParams params(rules);
                            // ExpenseRuleFormExecuteAdd chooses the layout by this initial value;
                            // without it the dialog would open for regular adding.
                            params.AddInitialValue(rules->Kind(), TVariant(int(erkCopyPrevious)));
                            ExpenseRuleFormExecuteAdd(params);
                        });
                    },
                    cpAfterAdd, coNeedWriteAccess);
        }
    for (TViewItem *item : std::as_const(payable)) {
        // The static cast holds because only items made from a TCustomExpensesTable were put into
        // the list. The handler below captures the pointer by value, as this variable is gone by
        // the time of a click.
        auto *table = static_cast<TCustomExpensesTable *>(item->Table());
        item->AddCommand(
            QStringLiteral("Оплата"), QStringLiteral("Оплата расхода..."), kEvPayImage,
            [table](QObject *ASender) {
                RunHandlingExceptions([&] {
                    TGridSubForm *grid = GridSubFormFromSender(ASender);
                    const TIDs selected = grid ? grid->Core().SelectedIDs() : TIDs();
                    // The selection is counted again at the click. No grid gives an empty list, so
                    // nothing is paid then, nor with several records selected.
                    if (selected.size() == 1)
                        PayExpense(table, selected.first());
                });
            },
            cpAfterMore, TCommandOptions(coNeedSingleSelected) | coNeedWriteAccess);
    }
}

void TExpensesView::SeldomTimer()
{
    TView::SeldomTimer();
    // A failed run leaves the last processed date as it was: the next tick
    // runs again.
    try {
        RunExpenseRulesJob(RunningDBServerProcessor());
    } catch (const Exception &E) {
        LogError(QStringLiteral("ProcessExpenseRules.Error ") + E.Message());
    } catch (const std::exception &E) {
        // what() returns plain bytes, which are read here as UTF-8.
        LogError(QStringLiteral("ProcessExpenseRules.Error ") + QString::fromUtf8(E.what()));
    }
}

void RegisterExpensesView()
{
    RegisterView(kEvViewOrder, ViewClassOf<TExpensesView>());
}
