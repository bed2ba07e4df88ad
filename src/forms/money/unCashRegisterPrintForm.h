#pragma once
// The receipt print dialog "Печать чека через кассовый аппарат": what to
// print (every line of the order, a separate sale or a return, the latter two
// with the one line typed here) and how it is paid (cash or card). Its rules
// live in money/unCashRegisterPrintFormRules.
//
//   bool byCard = false, back = false;
//   if (CashRegisterPrintFormExecute(false, false, false, {}, items, byCard, back))
//       CashRegisterPrintFreeReceipt(items, back, byCard);
#include "base/cuMoney.h"
#include "controls/layout/baWrappedForm.h"
#include "money/unCashRegisterPrintFormRules.h"

#include <functional>

class TCustomInvoiceItemsTable;

class TCashRegisterPrintForm : public TWrappedForm
{
public:
    TCashRegisterPrintForm(bool AGivenSumm, bool AByCard, bool ABack, TMoney ASumm,
                           TCustomInvoiceItemsTable *AItems);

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
    // Checks the price and the count while they are shown.
    void DoOK() override;

private:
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
bool CashRegisterPrintFormExecute(bool AGivenSumm, bool AByCard, bool ABack, TMoney ASumm,
                                  TCustomInvoiceItemsTable *AItems, bool &AOutByCard,
                                  bool &AOutBack);

// Tests answer the dialog themselves: the procedure gets the prepared dialog
// and answers whether it was confirmed (empty: the dialog is shown).
using TCashRegisterPrintFormAnswer = std::function<bool(TCashRegisterPrintForm &AForm)>;
void SetCashRegisterPrintFormAnswer(TCashRegisterPrintFormAnswer AAnswer);
