/*
 * The cash box and budget sections are put together here: their grids, commands, tree nodes and
 * access items. A command asks the user through a payment form and, once confirmed, writes the
 * payment in a transaction, so nothing is locked while the form is open. The global tables are
 * looked up anew at each use and count only while active; a section whose table is missing adds
 * nothing of its own. The cash count asked for on entering and leaving, and the totals printed
 * under the cash box's grid, are also run from here.
 */
#include "forms/money/unCashboxView.h"

#include "documents/unCSVTableLoader.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unBankImportForms.h"

#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridCore.h"
#include "forms/money/unCashboxDictionaryForms.h"
#include "forms/money/unCashboxTotals.h"
#include "forms/money/unPaymentForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"

namespace
{

constexpr int kCvCashboxViewOrder = 300;
constexpr int kCvBudgetViewOrder = 305;
// Command pictures of the shared 40-pixel list.
constexpr int kCvIncomeImage = 55;
constexpr int kCvExpenseImage = 45;
constexpr int kCvTotalsImage = 26;
constexpr int kCvExamImage = 16;
// One key for two places: FillAccessItems offers the right under it and CreateNodes checks it. If
// they differed, granting the right would have no effect on the grid.
const QString kCvFullEditing = QStringLiteral("Cashbox.FullEditing");

// Null also for a table that exists but is not active, so callers need a single test before they
// use its fields.
TCashboxTable *CvCashbox()
{
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    return cashbox && cashbox->Active() ? cashbox : nullptr;
}

TBudgetTable *CvBudget()
{
    auto *budget = dynamic_cast<TBudgetTable *>(BudgetTable);
    return budget && budget->Active() ? budget : nullptr;
}

// Asks the table's own database, or the active one if the table is null or has no database. With
// neither, the module counts as off.
bool CvModuleOn(TTlmTable *ATable, int AModule)
{
    TTlmCustomDataBase *db = ATable && ATable->DataBase() ? ATable->DataBase() : ActiveDataBase();
    return db && db->EnabledModules().contains(AModule);
}

bool CvHasWriteItem(const QString &AItem)
{
    ITlmUserSession *session = TableUserSession();
    // Without a session there is nobody to restrict, so the answer is yes.
    return !session || session->HasWriteAccessItem(AItem);
}

constexpr int ModuleImportPaymentsFromBank = 16385;

// The exchange import on the section's money table; the grid then shows
// what it added.
void CvImport1C(QObject *ASender, TCustomCashboxTable *ATable)
{
    TIDs ids;
    if (!ATable || !ImportPaymentsFrom1C(ATable, ids))
        return;
    // If the sender does not lead to a grid, the records are still imported; they are just not
    // shown.
    if (TGridSubForm *grid = GridSubFormFromSender(ASender))
        ShowImportedRecords(grid->Core(), ids);
}

// Adds the confirmed payment in a transaction of its own.
TID CvAddPayment(TCustomCashboxTable *ATable, const TMoneyTransaction &ATransaction)
{
    TID id;
    // The ID is carried out of the lambda by reference. A failure leaves as an exception, so a
    // caller that gets control back can rely on the payment being recorded.
    RunAtomicTransaction(ATable->DataBase(), etpNormal,
                         [&] { id = ATable->AddPayment(ATransaction); });
    return id;
}

} // namespace

// ---------------------------------------------------------------- commands

bool CashboxIncome()
{
    TCashboxTable *cashbox = CvCashbox();
    if (!cashbox)
        return false;
    TMoneyTransaction t = TMoneyTransaction::Create();
    if (!PaymentFormExecuteCashboxAddition(QStringLiteral("Приход"), 0, t))
        return false;
    // The transaction starts only after the form has closed with a confirmation, so it is never
    // held open while the user types.
    CvAddPayment(cashbox, t);
    return true;
}

// Differs from CashboxIncome only in the form. Both pass the transaction to AddPayment unchanged,
// so whether money comes in or goes out is settled by what the form leaves in it.
bool CashboxExpense()
{
    TCashboxTable *cashbox = CvCashbox();
    if (!cashbox)
        return false;
    TMoneyTransaction t = TMoneyTransaction::Create();
    if (!PaymentFormExecuteCashboxDeletion(QStringLiteral("Расход"), 0, t))
        return false;
    CvAddPayment(cashbox, t);
    return true;
}

bool BudgetIncome()
{
    TBudgetTable *budget = CvBudget();
    if (!budget)
        return false;
    TMoneyTransaction t = TMoneyTransaction::Create();
    // The budget forms take the transaction before the number, the cash box forms after it.
    if (!PaymentFormExecuteBudgetAddition(QStringLiteral("Приход"), t, 0))
        return false;
    CvAddPayment(budget, t);
    return true;
}

bool BudgetExpense()
{
    TBudgetTable *budget = CvBudget();
    if (!budget)
        return false;
    TMoneyTransaction t = TMoneyTransaction::Create();
    if (!PaymentFormExecuteBudgetDeletion(QStringLiteral("Расход"), t, 0))
        return false;
    CvAddPayment(budget, t);
    return true;
}

// Pays an advance in three steps: settle the employee, confirm the expense in the payment form,
// then write the cash box record and, if the salary table is active, the matching salary record.
// False means that a table was missing or the user cancelled; a failed write leaves as an
// exception instead.
bool CashboxAdvanceToEmployee(TID AEmployee)
{
    LogInfo(QStringLiteral("CashboxDeletionForEmployee.Begin"));
    bool paid = false;
    TCashboxTable *cashbox = CvCashbox();
    TEmployeesTable *employees = Employees();
    ITlmUserSession *session = TableUserSession();
    const TID userEmployee = session ? session->UserEmployee() : TID();
    if (cashbox && employees) {
        TID employee = AEmployee;
        if (employee.isEmpty()) {
            // The picker opens on the user's own employee and changes this variable. On cancel it
            // must be cleared, or the preselected employee would go on to the payment form.
            employee = userEmployee;
            if (!SelectRecordFormExecute(QStringLiteral("Выберите сотрудника"), employees,
                                         employee))
                employee.clear();
        }
        if (!employee.isEmpty()) {
            TMoneyTransaction t = TMoneyTransaction::Create();
            if (PaymentFormExecuteCashboxDeletion(
                    QStringLiteral("Аванс для ") + employees->DisplayNameByID(employee), 0, t)) {
                // The salary table is optional: when it is missing or inactive, only the cash box
                // expense is recorded.
                auto *salary = dynamic_cast<TSalaryTable *>(SalaryTable);
                if (salary && !salary->Active())
                    salary = nullptr;
                // The expense and the advance to deduct are saved together:
                // a failure leaves neither.
                RunAtomicTransaction(cashbox->DataBase(), etpNormal, [&] {
                    TID payment;
                    {
                        // AddPayment knows nothing of the employee, so the new record is found
                        // again and edited to add it. The lock covers both writes and ends with
                        // this block, before the salary table is locked.
                        TTableUpdateLock lock(cashbox, true);
                        payment = cashbox->AddPayment(t);
                        // Editing without this check could change whichever record happened to be
                        // current. The exception also makes the transaction fail.
                        if (!cashbox->Locate(payment))
                            throw Exception(QStringLiteral("Запись кассы не найдена"));
                        cashbox->Edit();
                        cashbox->EmployeeID()->SetValue(employee);
                        cashbox->Post();
                    }
                    if (salary) {
                        TTableUpdateLock lock(salary, true);
                        salary->Append();
                        // A failure must not leave the appended record half entered, so it is
                        // cancelled first. The exception is then passed on, because the
                        // transaction has to undo the cash box record as well.
                        try {
                            salary->Kind()->SetValue(ckPrepay);
                            // Two different people: Employee is the logged-in user's employee,
                            // empty without a session, and Worker is the one who receives the
                            // advance.
                            salary->Employee()->SetValue(userEmployee);
                            salary->Worker()->SetValue(employee);
                            salary->Text()->SetValue(QStringLiteral("Аванс"));
                            // The salary record carries the opposite sign of the cash box record:
                            // a t.Money of -5000 is stored as 5000 in both fields.
                            salary->Money()->SetValue(-t.Money);
                            salary->MoneySent()->SetValue(-t.Money);
                            salary->Notes()->SetValue(t.Notes);
                            salary->Post();
                        } catch (...) {
                            salary->Cancel();
                            throw;
                        }
                    }
                });
                // Reached only when the transaction returned without an exception.
                paid = true;
            }
        }
    }
    LogInfo(QStringLiteral("CashboxDeletionForEmployee.End"));
    return paid;
}

// Only asks: unlike CashboxIncome, no AddPayment follows here. The entered values come back in
// ATransaction, and recording them is up to the caller. If the operations dictionary is missing,
// null is passed in place of its ShowInAddition field.
bool CashboxAddition(const QString &ACaption, TMoneyTransaction &ATransaction)
{
    auto *ops = dynamic_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
    return PaymentFormExecuteEx(ACaption, CvCashbox(), ops ? ops->ShowInAddition() : nullptr,
                                nullptr, ATransaction, nullptr, 0, pfmAddition);
}

// The counterpart of CashboxAddition for money taken out, with the ShowInDeletion field and the
// deletion mode of the same form.
bool CashboxDeletion(const QString &ACaption, TMoneyTransaction &ATransaction)
{
    auto *ops = dynamic_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
    return PaymentFormExecuteEx(ACaption, CvCashbox(), ops ? ops->ShowInDeletion() : nullptr,
                                nullptr, ATransaction, nullptr, 0, pfmDeletion);
}

// ---------------------------------------------------------------- the cash count at login

namespace
{

// Reads the user's own setting, one flag for entering and another for leaving, and opens the count
// dialog if it is set. With no users table, no logged-in user or no record for that user, no count
// is asked for.
void CvExamOn(bool AEnter)
{
    auto *users = dynamic_cast<TUsersTable *>(UsersTable);
    if (!users)
        return;
    auto *session = dynamic_cast<TUserSession *>(TableUserSession());
    const TID user = session ? session->User() : TID();
    bool due = false;
    {
        // The reference count has to be balanced on both ways out, which is why the catch block
        // lowers it before passing the exception on.
        users->IncRefCount();
        try {
            TTableReadLock lock(users);
            if (!user.isEmpty() && users->Locate(user))
                due = AEnter ? users->CashboxExamOnEnter()->Value()
                             : users->CashboxExamOnExit()->Value();
        } catch (...) {
            users->DecRefCount();
            throw;
        }
        users->DecRefCount();
    }
    // The dialog waits for the user, so it opens only after the read lock and the reference have
    // been given back.
    if (due)
        CashboxExamFormExecute();
}

} // namespace

void TCashboxUtils::ExamOnEnter()
{
    CvExamOn(true);
}

void TCashboxUtils::ExamOnExit()
{
    CvExamOn(false);
}

// ---------------------------------------------------------------- the cash box view

void TCashboxView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    TCashboxTable *cashbox = CvCashbox();
    if (!cashbox)
        return;
    TAccessItem *item =
        AItems.Add(cashbox, nullptr, nullptr,
                   {aioCanRestrictByRecordOwner, aioCanRestrictByRecordDate, aioCanRestrictByMark});
    // The full editing right is placed under the cash box's own item, so it is added only if that
    // item was created.
    if (item)
        AItems
            .AddWriteFeature(kCvFullEditing, QStringLiteral("Полный доступ к редактированию"),
                             cashbox->ImageIndex())
            ->SetOwner(item);
}

// Called for the stages of printing a grid, but acts only after the table itself. The sums cover
// the records visible in the grid, so a filtered grid prints the totals of what it shows.
void CashboxGridPrint(QObject *ASender, TWordWriter *AWord, TExcelWriter *AExcel, TDateTime ADate,
                      TGridPrintStage AStage)
{
    auto *grid = qobject_cast<TGridCore *>(ASender);
    TCashboxTable *cashbox = CvCashbox();
    if (AStage != gpsAfterTable || !grid || !cashbox)
        return;
    const TCashboxPrintTexts texts = CashboxPrintTexts(cashbox, grid->VisibleIDs(), ADate,
                                                       CvModuleOn(cashbox, ModuleCashboxExam));
    if (AWord) {
        const QStringList paragraphs = texts.WordParagraphs();
        // The last paragraph is written without a line end: three paragraphs give two Writeln
        // calls and one Write, so no empty line trails the text.
        for (qsizetype i = 0; i < paragraphs.size(); ++i)
            if (i + 1 < paragraphs.size())
                AWord->Writeln(paragraphs[i]);
            else
                AWord->Write(paragraphs[i]);
    }
    if (AExcel)
        for (const QString &row : texts.ExcelRows()) {
            // Moving on before each value puts the first text on a new row below the table.
            AExcel->NextRow(true);
            AExcel->Put(TVariant(row));
        }
}

void TCashboxView::CreateNodes()
{
    TView::CreateNodes();
    TCashboxTable *cashbox = CvCashbox();
    if (!cashbox)
        return;
    TViewCell *cell = Container()->Columns(0)->AddCell();
    ITlmUserSession *session = TableUserSession();
    // A user who may read only their own records would see the same owner in each row, so the
    // column is hidden.
    if (session && cashbox->OwnerName())
        if (const TAccessItemAddits *addits = session->GetReadAccessItemAddits(cashbox);
            addits && addits->OwnerOnly)
            cashbox->OwnerName()->HideTheField();
    // Without this right the grid is read-only and has no delete button. The add button is hidden
    // for everyone, because new records come from the income and expense commands with their
    // payment form.
    const bool fullEditing = CvHasWriteItem(kCvFullEditing);
    TGridFormOptions options{gfoHideAddButton};
    if (!fullEditing)
        options.Include(gfoHideDeleteButton);
    FItem = cell->Add(cashbox, options);
    if (!fullEditing)
        FItem->SetReadOnly();
    // The handlers keep no pointer to the table. CashboxIncome looks it up again at each click and
    // does nothing if it is no longer active.
    FItem->AddCommand(
        QStringLiteral("Приход"), QStringLiteral("Добавить деньги в кассу..."), kCvIncomeImage,
        [](QObject *) { RunHandlingExceptions([] { CashboxIncome(); }); }, cpBeforeAdd,
        coNeedWriteAccess);
    FItem->AddCommand(
        QStringLiteral("Расход"), QStringLiteral("Взять деньги из кассы..."), kCvExpenseImage,
        [](QObject *) { RunHandlingExceptions([] { CashboxExpense(); }); }, cpBeforeAdd,
        coNeedWriteAccess);
    FItem->AddCommand(
        QStringLiteral("Итого"), QStringLiteral("Итого по кассе..."), kCvTotalsImage,
        [](QObject *) {
            RunHandlingExceptions(
                [] { CashboxTotalsFormExecute(QStringLiteral("Итого по кассе")); });
        },
        cpAfterMore);
    // Not marked as needing write access, unlike income and expense; the count dialog disables its
    // OK button itself.
    if (CvModuleOn(cashbox, ModuleCashboxExam))
        FItem->AddCommand(
            QStringLiteral("Сверка"),
            QStringLiteral("Сверить сумму денег по итого с реальной суммой в кассе..."),
            kCvExamImage,
            [](QObject *) { RunHandlingExceptions([] { CashboxExamFormExecute(); }); },
            cpAfterMore);
    if (CvModuleOn(cashbox, ModuleImportPaymentsFromBank))
        FItem->AddMenuItemCommand(
            QStringLiteral("Импортировать реестр платежей из 1С..."), -1,
            [](QObject *ASender) {
                RunHandlingExceptions([ASender] { CvImport1C(ASender, CvCashbox()); });
            },
            coNeedWriteAccess);
    FItem->AddMenuItemCommand(
        QStringLiteral("Выдать аванс сотруднику..."), -1,
        [](QObject *) { RunHandlingExceptions([] { CashboxAdvanceToEmployee(); }); },
        coNeedWriteAccess);
    FItem->OnPrint = &CashboxGridPrint;
    // The section node before the first of these, else last.
    TViewNode *before = nullptr;
    // The assignment inside the condition keeps the first caption found in the order of this list.
    // With no "Счета" but both "БСО" and "Номера" present, the node goes before "БСО". If none
    // exists, the pointer is null after the loop.
    for (const QString &caption : {QStringLiteral("Счета"), QStringLiteral("БСО"),
                                   QStringLiteral("Уборка"), QStringLiteral("Номера")})
        if ((before = Container()->FindNode(caption)))
            break;
    // The new node gets the same parent as the one it precedes, so that the two are siblings. Null
    // is passed if that owner is not a node itself.
    TViewNode *node =
        AddNode(FItem, before ? dynamic_cast<TViewNode *>(before->Owner()) : nullptr, before);
    // The dictionaries under it, with their own dialogs.
    InstallCashboxDictionaryForms();
    // The dictionaries are hidden in the view and reached through their nodes under the cash box.
    // One that is missing or inactive gets no node.
    for (TTlmTable *dictionary : {CashboxOperationsTable, CashboxSubtypesTable})
        if (dictionary && dictionary->Active()) {
            TViewItem *item = cell->Add(dictionary, {}, {vioHideInView});
            AddNode(item, node);
        }
}

void TCashboxView::FirstTimer()
{
    TView::FirstTimer();
    ReadTableFilesAhead(CvCashbox());
}

// ---------------------------------------------------------------- the budget view

void TBudgetView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // No separate full editing right here, unlike the cash box; accordingly CreateNodes leaves the
    // budget's grid editable.
    if (TBudgetTable *budget = CvBudget())
        AItems.Add(budget, nullptr, nullptr,
                   {aioCanRestrictByRecordOwner, aioCanRestrictByRecordDate, aioCanRestrictByMark});
}

void TBudgetView::CreateNodes()
{
    TView::CreateNodes();
    TBudgetTable *budget = CvBudget();
    if (!budget)
        return;
    TCashboxTable *cashbox = CvCashbox();
    // The budget shares the cell of the cash box if there is one, and otherwise gets a cell of its
    // own.
    TViewCell *cell = cashbox ? Container()->Columns(0)->FindCell(cashbox) : nullptr;
    if (!cell)
        cell = Container()->Columns(0)->AddCell();
    FItem = cell->Add(budget, {gfoHideAddButton});
    FItem->AddCommand(
        QStringLiteral("Приход"), QStringLiteral("Добавить деньги в бюджет..."), kCvIncomeImage,
        [](QObject *) { RunHandlingExceptions([] { BudgetIncome(); }); }, cpBeforeAdd,
        coNeedWriteAccess);
    FItem->AddCommand(
        QStringLiteral("Расход"), QStringLiteral("Взять деньги из бюджета..."), kCvExpenseImage,
        [](QObject *) { RunHandlingExceptions([] { BudgetExpense(); }); }, cpBeforeAdd,
        coNeedWriteAccess);
    // Both bank imports depend on the same module, so they appear or stay away together.
    if (CvModuleOn(budget, ModuleImportPaymentsFromBank)) {
        FItem->AddMenuItemCommand(
            QStringLiteral("Импортировать реестр платежей из 1С..."), -1,
            [](QObject *ASender) {
                RunHandlingExceptions([ASender] { CvImport1C(ASender, CvBudget()); });
            },
            coNeedWriteAccess);
        FItem->AddMenuItemCommand(
            QStringLiteral("Импортировать реестр платежей из Сбербанка..."), -1,
            [](QObject *ASender) {
                RunHandlingExceptions([ASender] {
                    QString file;
                    // Cancelling the choice of a file ends the command before anything is
                    // imported.
                    if (!TCSVTableLoader::AskFileName(file))
                        return;
                    TIDs ids;
                    ImportPaymentsFromSberbank(file, ids);
                    if (TGridSubForm *grid = GridSubFormFromSender(ASender))
                        ShowImportedRecords(grid->Core(), ids);
                });
            },
            coNeedWriteAccess);
    }
    // Null when the cash box section has not been built; the budget's node is then added without a
    // parent.
    TViewNode *cashboxNode = Container()->FindNode(QStringLiteral("Касса"));
    AddNode(FItem, cashboxNode);
}

void RegisterCashboxView()
{
    RegisterView(kCvCashboxViewOrder, ViewClassOf<TCashboxView>());
}

// The budget has the higher number, 305 against 300 for the cash box. Its CreateNodes looks for
// the cell and the node of the cash box, which can be found only if that section was built before
// it.
void RegisterBudgetView()
{
    RegisterView(kCvBudgetViewOrder, ViewClassOf<TBudgetView>());
}
