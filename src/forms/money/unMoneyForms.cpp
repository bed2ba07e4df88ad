#include "forms/money/unMoneyForms.h"

#include "controls/images/baQRCode.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForm.h"
#include "model/money/unInvoicesTable.h"
#include "money/unInvoice.h"
#include "money/unVerificationAct.h"
#include "forms/money/unCashboxView.h"
#include "forms/money/unInvoiceForm.h"
#include "forms/money/unPaymentForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "shell/main/unMainFormHooks.h"

void RegisterMoneyForms()
{
    TOrderFormHooks &hooks = OrderFormHooks();
    hooks.PaymentFormExecute = [](const TIDs &AClients, TMoneyTransaction &ATransaction,
                                  bool &APrintReceipt) {
        // The receipt box only while a receipt can be printed.
        const TPaymentFormOptions options =
            pfoUseLoyaltyCard | (OrderFormHooks().PrintReceipt ? pfoUsePrintCheck : 0u);
        return PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата"), options, AClients,
                                                APrintReceipt, ATransaction);
    };
    hooks.PaymentsPanel = [](QWidget *AParent) -> IOrderPaymentsPanel * {
        return new TPaymentsSubForm(AParent);
    };
    SetCashboxExamProc([](bool AOnEnter) {
        if (AOnEnter)
            TCashboxUtils::ExamOnEnter();
        else
            TCashboxUtils::ExamOnExit();
    });
    RegisterInvoiceForms();
    RegisterInvoicePrinting();
    RegisterVerificationActs();
    SetInvoiceQRCodeImageProc([](const QString &AText, int AModuleSize) {
        QString file;
        CreateQRCodeImageFile(AText, AModuleSize, file);
        return file;
    });
    PersonFormHooks().VerificationAct = [](TTlmTable *ATable, const TID &APerson, const TDatePeriod &APeriod) {
        PrintVerificationAct(ATable, APerson, APeriod);
    };
    RegisterCashboxView();
    RegisterBudgetView();
}
