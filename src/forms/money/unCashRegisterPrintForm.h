#pragma once
// The receipt print dialog "Печать чека через кассовый аппарат": what to
// print (every line of the order, a separate sale or a return, the latter two
// with the one line typed here) and how it is paid (cash or card). Its rules
// live in money/unCashRegisterPrintFormRules.
//
//   bool byCard = false, back = false;
//   if (CashRegisterPrintFormExecute(false, false, false, {}, items, byCard, back))
//       CashRegisterPrintFreeReceipt(items, back, byCard);
#include "base/values/cuMoney.h"
#include "controls/layout/baWrappedForm.h"
#include "money/unCashRegisterPrintFormRules.h"

#include <functional>
#include <optional>

class TCustomInvoiceItemsTable;

class TCashRegisterPrintForm : public TWrappedForm
{
public:
    // ARoom: what the order's receipts may still record; a receipt of every
    // line for more than is left is refused (the prepayment receipt for
    // ASumm offered instead when it is a payment), a separate sale or a
    // return for more too, and the sale or return offered for ASumm is no
    // more than is left of it.
    TCashRegisterPrintForm(bool AGivenSumm, bool AByCard, bool ABack, TMoney ASumm,
                           TCustomInvoiceItemsTable *AItems,
                           std::optional<TCashRegisterReceiptRoom> ARoom = std::nullopt);

    TRadioButtonWrap *AllItemsRadio() const { return FAllItems; }
    TRadioButtonWrap *SaleRadio() const { return FSale; }
    TRadioButtonWrap *BackRadio() const { return FBack; }
    TRadioButtonsWrap *PaymentButtons() const { return FPayment; }
    TComboBoxEditableWrap *NameEdit() const { return FName; }
    TComboBoxFixedWrap *ObjectTypeBox() const { return FObjectType; }
    TEditWrap *PriceEdit() const { return FPrice; }
    TEditWrap *CountEdit() const { return FCount; }
    TComboBoxEditableWrap *MeasureEdit() const { return FMeasure; }
    // What the user chose.
    TCashRegisterPrintFormData Data() const;

protected:
    // Checks the price and the count while they are shown, and the sum of a
    // receipt of every line against what was received.
    void DoOK() override;

private:
    // Shows the choice in the controls.
    void SetData(const TCashRegisterPrintFormData &AData);

    TCustomInvoiceItemsTable *FItems = nullptr;
    std::optional<TCashRegisterReceiptRoom> FRoom;
    TMoney FPaymentSumm;
    QList<TCashRegisterObjectType> FObjectTypes;
    TRadioButtonWrap *FAllItems = nullptr;
    TRadioButtonWrap *FSale = nullptr;
    TRadioButtonWrap *FBack = nullptr;
    TRadioButtonsWrap *FPayment = nullptr;
    TComboBoxEditableWrap *FName = nullptr;
    TComboBoxFixedWrap *FObjectType = nullptr;
    TEditWrap *FPrice = nullptr;
    TEditWrap *FCount = nullptr;
    TComboBoxEditableWrap *FMeasure = nullptr;
};

// The dialog: AItems holds the order's lines (it may be empty); a given sum
// preselects the separate sale, or with ABack the return, at that price. True
// when confirmed: AOutByCard is the payment, AOutBack whether it is a return,
// and after a separate sale or return AItems holds its one line.
// ARoom, when given, limits every receipt (see the dialog).
bool CashRegisterPrintFormExecute(bool AGivenSumm, bool AByCard, bool ABack, TMoney ASumm,
                                  TCustomInvoiceItemsTable *AItems, bool &AOutByCard,
                                  bool &AOutBack,
                                  std::optional<TCashRegisterReceiptRoom> ARoom = std::nullopt);

// The short confirmation shown once the register did what it was asked, and
// its text for a receipt of ATotal.
void ShowCashRegisterDone(const QString &AText);
QString CashRegisterReceiptDoneText(TMoney ATotal, bool ABack);

// Tests answer the dialog themselves: the procedure gets the prepared dialog
// and answers whether it was confirmed (empty: the dialog is shown).
using TCashRegisterPrintFormAnswer = std::function<bool(TCashRegisterPrintForm &AForm)>;
void SetCashRegisterPrintFormAnswer(TCashRegisterPrintFormAnswer AAnswer);
