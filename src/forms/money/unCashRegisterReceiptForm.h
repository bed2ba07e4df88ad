#pragma once
// The record window of a printed receipt (table "CashRegisterReceipts"): its
// date, employee, number, register, order, amounts, payment and notes, the
// date it was handed over, and the payments that refer to it.
//
//   receipts->SetAddFormExecute(&CashRegisterReceiptFormExecuteAddEx);
//   receipts->SetEditFormExecute(&CashRegisterReceiptFormExecuteEdit);
#include "forms/edit/unEditForm.h"

#include <functional>

class TCashRegisterReceiptsTable;
class TTlmField;

// The payment history of a receipt, a panel of the payment part of the
// program (empty until it installs it; the payments tab stays away meanwhile).
struct TCashRegisterReceiptFormHooks {
    // Made in AParent: the records of ACashbox whose field AReceiptField holds
    // the receipt, its grid titled ATitle; filled with the payments of
    // AReceipt when it is not empty (an edited receipt).
    std::function<QWidget *(QWidget *AParent, TTlmTable *ACashbox, TTlmField *AReceiptField,
                            const TID &AReceipt, const QString &ATitle)>
        PaymentsPanel;
};
TCashRegisterReceiptFormHooks &CashRegisterReceiptFormHooks();

class TCashRegisterReceiptForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TCashRegisterReceiptsTable *ATable, const TID &AReceipt);
    // The payments tab, nullptr when it is not offered.
    TEditFormTabObject *PaymentsTab() const { return FPaymentsTab; }
    QWidget *PaymentsPanel() const { return FPaymentsPanel; }

private:
    void PaymentsTabShow();
    void PaymentsTabHide();

    TID FReceipt;
    TEditFormTabObject *FPaymentsTab = nullptr;
    QWidget *FPaymentsPanel = nullptr;
};

bool CashRegisterReceiptFormExecuteAddEx(TAddFormParams &AParams);
bool CashRegisterReceiptFormExecuteEdit(TEditFormParams &AParams);
