/*
 * Builds the add and edit window of a receipt record from the fields its table offers. The two
 * execute functions create the form and hand it to CrrfOpen, which checks the table, calls Build
 * and then opens the window; Build has to come first because it creates the controls. Build also
 * decides whether a payments tab is offered, and the panel on that tab is made by an installed
 * hook when the tab is first shown.
 */
#include "forms/money/unCashRegisterReceiptForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCashboxTables.h"

#include <QWidget>

namespace
{

constexpr TLocalizedString sCrrfMain{u"Main", u"Основное"};

// Builds and opens the window; one that fails is freed and the error passes on.
void CrrfOpen(TCashRegisterReceiptForm *AForm, TTlmTable *ATable, const TID &AReceipt,
              const std::function<void()> &AOpen)
{
    try {
        // A dynamic_cast of a null pointer gives null, so a missing table and a table of another
        // type end in the same error.
        auto *receipts = dynamic_cast<TCashRegisterReceiptsTable *>(ATable);
        if (!receipts)
            throw Exception(QStringLiteral("Не задана таблица чеков"));
        AForm->Build(receipts, AReceipt);
        AOpen();
    } catch (...) {
        delete AForm;
        throw;
    }
}

void CrrfAddDateTime(TWrapperDB *AWrapper, TTlmDateTimeFields *AFields)
{
    // A table without this pair of fields gets no row for it.
    if (!AFields)
        return;
    AddField(AWrapper, AFields->Date());
    AddField(AWrapper, AFields->Time(), woContinuesRow);
}

} // namespace

TCashRegisterReceiptFormHooks &CashRegisterReceiptFormHooks()
{
    // One shared object for the program: the payment part writes its function here, and the form
    // reads it in Build and again when the tab is shown.
    static TCashRegisterReceiptFormHooks hooks;
    return hooks;
}

void TCashRegisterReceiptForm::Build(TCashRegisterReceiptsTable *ATable, const TID &AReceipt)
{
    TWaitCursor wait;
    // Kept for later, because the payments panel is made after Build has returned. For a new
    // receipt it is an empty ID.
    FReceipt = AReceipt;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sCrrfMain), -1, 0, true)->Wrapper;
    CrrfAddDateTime(main, ATable->CreateDateTime());
    // Fields tested for null here are optional in the table; their rows are left out and the
    // others close up.
    if (ATable->OwnerEmployee())
        AddLookupField(main, ATable->OwnerEmployee(), woWidthHalf);
    AddField(main, ATable->NameField(), woWidthHalf);
    if (ATable->Device())
        AddField(main, ATable->Device(), TWrapOptions(woContinuesRow) | woWidthFull);
    if (ATable->Order())
        AddField(main, ATable->Order(), woWidthFull);
    AddField(main, ATable->MoneyIn());
    AddField(main, ATable->MoneyOut(), woContinuesRow);
    AddField(main, ATable->PayByCard());
    if (ATable->Notes())
        AddFieldAsMemo(main, ATable->Notes(), woWidthFull);
    // The hand-over, a group of its own.
    main->AddSpace(8, 8);
    CrrfAddDateTime(main, ATable->ReceiveDateTime());

    // The tab needs an installed hook, an active cash box table that has the receipt reference
    // field, and the right to read that table. Without a user session the right is taken as given.
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    ITlmUserSession *session = TableUserSession();
    if (CashRegisterReceiptFormHooks().PaymentsPanel && cashbox && cashbox->Active() &&
        cashbox->CashRegisterReceiptID() && (!session || session->HasReadAccess(cashbox)))
        FPaymentsTab = AddTab(QStringLiteral("Платежи"), -1, 0,
                              [this](TEditFormTabObject *) { PaymentsTabShow(); },
                              [this](TEditFormTabObject *) { PaymentsTabHide(); });
}

void TCashRegisterReceiptForm::PaymentsTabShow()
{
    // The panel is made once and then reused. If the hook returns null, the next showing of the
    // tab asks it again.
    if (!FPaymentsPanel) {
        LogInfo(QStringLiteral("PaymentsTab.Showing"));
        // The plain cast relies on Build, which adds this tab only after a dynamic_cast of the
        // same table has succeeded.
        auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
        QWidget *parent = GetTabContainerControl(FPaymentsTab);
        FPaymentsPanel = CashRegisterReceiptFormHooks().PaymentsPanel(
            parent, cashbox, cashbox->CashRegisterReceiptID(), FReceipt,
            QStringLiteral("Чек – ") + GetTabCaption(FPaymentsTab));
        if (FPaymentsPanel)
            InitTabFormMargins(FPaymentsPanel);
        LogInfo(QStringLiteral("PaymentsTab.Showed"));
    }
    if (FPaymentsPanel)
        FPaymentsPanel->show();
}

void TCashRegisterReceiptForm::PaymentsTabHide()
{
    if (FPaymentsPanel)
        FPaymentsPanel->hide();
}

bool CashRegisterReceiptFormExecuteAddEx(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("CashRegisterReceiptFormExecuteAddEx"));
    auto *form = new TCashRegisterReceiptForm();
    bool stored = false;
    // The lambda runs inside CrrfOpen, before this function returns, so capturing the locals by
    // reference is valid. An exception passes through and no result is returned.
    CrrfOpen(form, AParams.Table, TID(), [&] {
        stored = form->ExecuteAdd(AParams, QStringLiteral("Добавление чека"));
    });
    return stored;
}

bool CashRegisterReceiptFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("CashRegisterReceiptFormExecuteEdit"));
    auto *form = new TCashRegisterReceiptForm();
    CrrfOpen(form, AParams.Table, AParams.RecordID,
             [&] { form->ExecuteEdit(AParams, QStringLiteral("Чек")); });
    return false;
}
