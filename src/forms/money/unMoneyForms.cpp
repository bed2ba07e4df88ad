/*
 * Connects the money dialogs, printing and views to the hooks through which other parts of the
 * program call them. RegisterMoneyForms only installs callbacks and runs the registrations of the
 * individual money modules; the work happens later, when a hook is called. The order dialog gets
 * its payment dialog and payments panel here, and order documents get their payments and items
 * tables.
 */
#include "forms/money/unMoneyForms.h"

#include "controls/images/baQRCode.h"
#include "engine/fields/unTlmRefFields.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForm.h"
#include "model/money/unInvoicesTable.h"
#include "money/unInvoice.h"
#include "money/unVerificationAct.h"
#include "forms/money/unCashboxView.h"
#include "forms/money/unInvoiceForm.h"
#include "forms/money/unInvoicesView.h"
#include "forms/money/unPaymentForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "shell/main/unMainFormHooks.h"
#include "documents/unWordWriter.h"
#include "forms/money/unCashboxDocuments.h"
#include "forms/orders/unOrderReceipt.h"
#include "model/money/unCashboxTables.h"

void RegisterMoneyForms()
{
    TOrderFormHooks &hooks = OrderFormHooks();
    // PrintReceipt is looked up at each call, not at registration, so a receipt printer installed
    // later still brings up the box.
    hooks.PaymentFormExecute = [](const TIDs &AClients, TMoneyTransaction &ATransaction,
                                  bool &APrintReceipt) {
        // The receipt box only while a receipt can be printed.
        const TPaymentFormOptions options =
            pfoUseLoyaltyCard | (OrderFormHooks().PrintReceipt ? pfoUsePrintCheck : 0u);
        return PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата"), options, AClients,
                                                APrintReceipt, ATransaction);
    };
    // An order document's "PAYMENTSTABLE": the payments of the order's chain,
    // written where the macro stood.
    SetOrderPrintPaymentsTable([](TOfficeWriter *AWriter, const TIDs &AOrders, TMoney ASumm) {
        // Both casts must succeed: with another kind of writer or no suitable cashbox table the
        // macro gets no table.
        auto *word = dynamic_cast<TWordWriter *>(AWriter);
        auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
        if (!word || !cashbox)
            return;
        // Automatic cursor movement is off while the table is written and on again for the rest of
        // the document.
        word->SetAutoMoveCursor(false);
        PrintCashboxPaymentsTable(word, cashbox->Order(), AOrders, ASumm);
        word->SetAutoMoveCursor(true);
    });
    // An order document's "ITEMS" (and "ITEMSUA"): the order's items as the
    // invoice's table, the received sum as prepaid.
    SetOrderPrintItemsTable([](TOfficeWriter *AWriter, const QString &ASuffix,
                               TCustomInvoiceItemsTable *AItems, TMoney APaid) {
        auto *word = dynamic_cast<TWordWriter *>(AWriter);
        // An order without an items table, or a writer other than Word's, leaves the document as
        // it is.
        if (!word || !AItems)
            return;
        word->SetAutoMoveCursor(false);
        TInvoice::PrintInvoiceTable(word, AItems, APaid, {}, nullptr, ASuffix);
        word->SetAutoMoveCursor(true);
    });
    // Each call creates a new panel on AParent and returns it as the interface the order dialog
    // works with.
    hooks.PaymentsPanel = [](QWidget *AParent) -> IOrderPaymentsPanel * {
        return new TPaymentsSubForm(AParent);
    };
    // One callback serves both moments: true runs the cashbox check on entry, false the one on
    // exit.
    SetCashboxExamProc([](bool AOnEnter) {
        if (AOnEnter)
            TCashboxUtils::ExamOnEnter();
        else
            TCashboxUtils::ExamOnExit();
    });
    RegisterInvoiceForms();
    RegisterInvoicePrinting();
    RegisterVerificationActs();
    // CreateQRCodeImageFile reports the image's file name through its last argument, and the
    // invoice side receives that name. If none is set, the name returned is empty.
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
    RegisterInvoicesView();
}
