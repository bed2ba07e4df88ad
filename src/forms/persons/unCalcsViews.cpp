/*
 * Puts salary and partner settlements into the program's sections and connects them to the
 * settlement dialog and to the fund that pays them. TCalcsView holds the common behaviour, while
 * its two subclasses supply the tables, the payment link fields and the fund setting. CreateNodes
 * installs the dialog executors on the settlement table and adds the commands for advances,
 * general settlements and payment. Paying leads from the selected record through the budget or
 * cashbox payment window to PayCalc. RegisterCalcsViews must run for the sections to appear.
 */
#include "forms/persons/unCalcsViews.h"

#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentForm.h"
#include "forms/persons/unCalcsForm.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCalcsDetailsTables.h"
#include "model/money/unCalcsWorksFiller.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unMoneyTransaction.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGenTable.h"
#include "shell/chrome/unMainStatusBar.h"

namespace
{

bool CvActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// Reads a setting from the first record of the general table through the given field getter. A
// missing or inactive table, a missing field and an empty table all give 0, which FundIsBudget
// takes as "not the budget".
int CvGenValue(TTlmEnumField *(TGenTable::*AField)() const)
{
    if (!CvActive(GenTable))
        return 0;
    TTlmEnumField *field = (Gen()->*AField)();
    if (!field)
        return 0;
    // Held over both the move to the first record and the read, so the value comes from that
    // record.
    TTableReadLock lock(Gen());
    if (Gen()->IsEmpty())
        return 0;
    Gen()->First();
    return field->Value();
}

// Null both when the budget is inactive and when it is not a cashbox-type table, so callers need a
// single test.
TCustomCashboxTable *CvBudget()
{
    return CvActive(BudgetTable) ? dynamic_cast<TCustomCashboxTable *>(BudgetTable) : nullptr;
}

TCustomCashboxTable *CvCashbox()
{
    return CvActive(CashboxTable) ? dynamic_cast<TCustomCashboxTable *>(CashboxTable) : nullptr;
}

constexpr int CvSalaryOrder = 7500;
constexpr int CvPartnerCalcsOrder = 7600;

} // namespace

// Collects the fields through which budget and cashbox records point at a settlement, budget
// first. A field is taken only if it belongs to the active table itself. An empty list is valid:
// the dialog then has no payments tab.
QList<TTlmCustomRefField *> TCalcsView::PaymentSourceFields()
{
    QList<TTlmCustomRefField *> fields;
    if (TCustomCashboxTable *budget = CvBudget())
        if (TTlmRefField *field = GetBudgetCalcField(); field && field->Table() == budget)
            fields.append(field);
    if (TCustomCashboxTable *cashbox = CvCashbox())
        if (TTlmRefField *field = GetCashboxCalcField(); field && field->Table() == cashbox)
            fields.append(field);
    return fields;
}

// There is no fallback: if the settings choose the budget and it is inactive, the result is null
// even when the cashbox is active.
TCustomCashboxTable *TCalcsView::GetFundTable()
{
    if (!GetCalcsTable())
        return nullptr;
    return FundIsBudget() ? CvBudget() : CvCashbox();
}

void TCalcsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (CvActive(GetCalcsTable()))
        AItems.Add(GetCalcsTable());
}

// The empty worker ID makes the executor ask for whom the advance is.
void TCalcsView::AddPrepay()
{
    TAddFormParams params(GetCalcsTable());
    CalcsFormExecuteAdd(params, GetCalcsDetailsTable(), cfmPrepay, TID(), PaymentSourceFields());
}

void TCalcsView::AddMultiSalary()
{
    TAddFormParams params(GetCalcsTable());
    CalcsFormExecuteAdd(params, GetCalcsDetailsTable(), cfmMultiSalary, TID(),
                        PaymentSourceFields());
}

// Pays what is still owed on one settlement. The owed sum is put into the transaction as the
// starting value, the user confirms it in the payment window, and PayCalc then books the
// transaction. Does nothing without a settlement table or a fund.
void TCalcsView::PayCurrentCalc(const TID &ACalc)
{
    TCustomCalcsTable *calcs = GetCalcsTable();
    TCustomCashboxTable *fund = GetFundTable();
    if (!calcs || !fund)
        return;
    const TMoney owed = CalcOwedMoney(calcs, ACalc);
    fund->CheckWriteAccess(true);
    TMoneyTransaction transaction = TMoneyTransaction::Create();
    transaction.Money = owed;
    // The lambda limits the lock to reading the name, so the table is not held locked while the
    // payment window is open.
    const QString name = [&] {
        TTableReadLock lock(calcs);
        calcs->Locate(ACalc);
        return calcs->FullName()->Value();
    }();
    // One flag picks both the payment window and, further down, the link field, so the payment is
    // booked through the field of the fund it was confirmed for.
    const bool budget = fund == CvBudget();
    bool confirmed = false;
    if (budget) {
        confirmed = PaymentFormExecuteBudgetPayment(QStringLiteral("Оплата из Бюджета за ") + name,
                                                    transaction, pfoBackAsDeletion);
    } else {
        bool printCheck = false;
        confirmed = PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата из Кассы за ") + name,
                                                     pfoBackAsDeletion, {}, printCheck,
                                                     transaction);
    }
    // Nothing has been booked up to this point, so cancelling leaves the settlement as it was.
    if (!confirmed)
        return;
    PayCalc(calcs, ACalc, fund, budget ? GetBudgetCalcField() : GetCashboxCalcField(),
            transaction);
}

void TCalcsView::CreateNodes()
{
    TView::CreateNodes();
    TCustomCalcsTable *calcs = GetCalcsTable();
    TCustomCalcsDetailsTable *details = GetCalcsDetailsTable();
    if (!CvActive(calcs))
        return;
    // The list is made once here and copied into both executors together with the details table,
    // so they do not depend on this view object. Funds that become active later do not get into
    // it.
    const QList<TTlmCustomRefField *> sources = PaymentSourceFields();
    calcs->SetAddFormExecute([details, sources](TAddFormParams &AParams) {
        return CalcsFormExecuteAdd(AParams, details, cfmSalary, TID(), sources);
    });
    calcs->SetEditFormExecute([details, sources](TEditFormParams &AParams) {
        return CalcsFormExecuteEdit(AParams, details, sources);
    });
    TViewCell *cell = Container()->Columns(1)->AddCell();
    TViewItem *item = cell->Add(calcs);
    item->AddCommand(QStringLiteral("Аванс"), QStringLiteral("Добавить запись о выдаче аванса..."),
                     27, [this](QObject *) { RunHandlingExceptions([this] { AddPrepay(); }); },
                     cpAfterAdd, coNeedWriteAccess);
    // Carries no write access option, unlike the advance command above.
    item->AddCommand(QStringLiteral("Общий расчет"),
                     QStringLiteral("Сумма к выплате по сотрудникам/партнерам..."), 26,
                     [this](QObject *) { RunHandlingExceptions([this] { AddMultiSalary(); }); },
                     cpAfterEdit);
    // Without a fund the payment command is not added at all. With a fund the user may not write
    // to, it is added but disabled; that answer is taken once, when the nodes are created.
    if (TCustomCashboxTable *fund = GetFundTable()) {
        const bool mayWriteFund = fund->CheckWriteAccess(false);
        item->AddCommand(QStringLiteral("Оплата"), QStringLiteral("Оплата начисления..."), 27,
                         [this](QObject *ASender) {
                             // The grid is found from the sender, because the command belongs to
                             // the item and not to one particular grid. The count is tested again
                             // here, as PayCurrentCalc takes a single ID.
                             RunHandlingExceptions([this, ASender] {
                                 TGridSubForm *grid = GridSubFormFromSender(ASender);
                                 if (!grid)
                                     return;
                                 const TIDs selected = grid->Core().SelectedIDs();
                                 if (selected.size() == 1)
                                     PayCurrentCalc(selected.first());
                             });
                         },
                         cpAfterMore,
                         mayWriteFund ? TCommandOptions(coNeedSingleSelected | coNeedWriteAccess)
                                      : TCommandOptions(coNeedSingleSelected | coNeedWriteAccess |
                                                        coDisabled));
    }
    // The list to delete is replaced before the deletion starts, so that the advance bookings
    // belonging to the chosen settlements go together with them.
    item->OnBeforeDeleting = [calcs](QObject *, TIDs &AIDs) {
        AIDs = CalcsWithTheirPrepayBookings(calcs, AIDs);
    };
    TViewNode *node = AddNode(item);
    if (CvActive(details)) {
        ITlmUserSession *session = TableUserSession();
        // No session counts as no god mode, so the details are then read-only. Adding is hidden
        // even in god mode, since the works of a settlement are made through its dialog.
        const bool god = session && session->GodMode();
        TGridFormOptions options{gfoHideAddButton};
        if (!god) {
            options.Include(gfoHideEditButton);
            options.Include(gfoHideDeleteButton);
        }
        TViewItem *detailsItem = cell->Add(details, options);
        if (!god)
            detailsItem->SetReadOnly();
        // Passing the parent node places the details beneath their settlements.
        AddNode(detailsItem, node);
    }
}

// ---------------------------------------------------------------- salary

void TSalaryView::FillAccessItems(TAccessItems &AItems)
{
    TCalcsView::FillAccessItems(AItems);
    // The feature is offered only when there is an active salary table to take the figures from.
    if (CvActive(SalaryTable))
        AItems.AddReadFeature(QStringLiteral("ExpectedSalary"),
                              QStringLiteral("Отображение ожидаемой зарплаты"), 30);
}

// The static cast is reached only for an active table; callers get null otherwise and must test
// for it.
TCustomCalcsTable *TSalaryView::GetCalcsTable()
{
    return CvActive(SalaryTable) ? static_cast<TCustomCalcsTable *>(SalaryTable) : nullptr;
}

TCustomCalcsDetailsTable *TSalaryView::GetCalcsDetailsTable()
{
    return static_cast<TCustomCalcsDetailsTable *>(ActiveTableOfVar(&SalaryDetailsTable));
}

TTlmRefField *TSalaryView::GetBudgetCalcField()
{
    TCustomCashboxTable *budget = CvBudget();
    return budget ? budget->SalaryID() : nullptr;
}

TTlmRefField *TSalaryView::GetCashboxCalcField()
{
    TCustomCashboxTable *cashbox = CvCashbox();
    return cashbox ? cashbox->SalaryID() : nullptr;
}

// A setting of 1 means salary is paid from the budget. Any other value, including the 0 CvGenValue
// returns when there is no setting, means the cashbox.
bool TSalaryView::FundIsBudget()
{
    return CvGenValue(&TGenTable::SalaryFund) == 1;
}

// ---------------------------------------------------------------- partners

TCustomCalcsTable *TPartnerCalcsView::GetCalcsTable()
{
    return CvActive(PartnerCalcsTable) ? static_cast<TCustomCalcsTable *>(PartnerCalcsTable)
                                       : nullptr;
}

TCustomCalcsDetailsTable *TPartnerCalcsView::GetCalcsDetailsTable()
{
    return static_cast<TCustomCalcsDetailsTable *>(ActiveTableOfVar(&PartnerCalcsDetailsTable));
}

TTlmRefField *TPartnerCalcsView::GetBudgetCalcField()
{
    TCustomCashboxTable *budget = CvBudget();
    return budget ? budget->PartnerCalcID() : nullptr;
}

TTlmRefField *TPartnerCalcsView::GetCashboxCalcField()
{
    TCustomCashboxTable *cashbox = CvCashbox();
    return cashbox ? cashbox->PartnerCalcID() : nullptr;
}

// Same rule as for salary but with a setting of its own, so the two kinds of settlement can be
// paid from different funds.
bool TPartnerCalcsView::FundIsBudget()
{
    return CvGenValue(&TGenTable::PartnerCalcsFund) == 1;
}

// Repeated calls do nothing, so each section is registered once.
void RegisterCalcsViews()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterView(CvSalaryOrder, ViewClassOf<TSalaryView>());
    RegisterView(CvPartnerCalcsOrder, ViewClassOf<TPartnerCalcsView>());
    // Both functions look at the tables when they are called, not now, so tables that become
    // active after registration are still taken into account. The first tells whether the figure
    // is available, the second calculates it.
    SetExpectedSalarySource(
        {[] { return CvActive(SalaryTable) && ActiveTableOfVar(&SalaryDetailsTable); },
         [] { return CalcUserExpectedSalary(); }});
}
