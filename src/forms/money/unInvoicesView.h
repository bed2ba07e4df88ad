#pragma once
// The invoices section: the invoices grid with the invoice dialog, a balance
// top-up invoice, the invoice's document file made or opened, sent to the
// payer, and the invoice paid. Also the batch commands on selected orders:
// one invoice for them and one payment spread over them.
//
//   RegisterInvoicesView();   // view order 550, the invoice events
#include "base/values/cuID.h"
#include "shell/unViews.h"

class TTlmTable;

class TInvoicesView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    TViewItem *Item() const { return FItem; }

private:
    TViewItem *FItem = nullptr;
};

// The commands' bodies, also for tests. Each makes the invoice current
// first (an error when it is gone).
// The document file of the invoice: made, or the existing one opened.
void InvoicePrintFile(const TID &AInvoice);
// Opens an invoice's file made just now in its program; when no program
// opens it, says where it was saved.
void InvoiceShowFile(const QString &AFile);
// Sends the invoice's files by the rules; a message when there is no file
// or no rule took it.
void InvoiceEmailFile(const TID &AInvoice);
// The payment dialog for what the invoice still needs, then the payment;
// true when booked.
bool InvoicePayment(const TID &AInvoice);
// A client picked, the amount asked, the invoice dialog with one top-up
// line.
bool InvoiceBalanceTopUp();

// The batch commands on orders.
class TTlmCustomRefField;
class TOrdersUtils
{
public:
    // One invoice for the orders through the invoices' order list AOrderField.
    static void AddInvoice(TTlmCustomRefField *AOrderField, const TIDs &AOrders);
    // One payment spread over the orders; returns them unchanged.
    static TIDs MultiPay(const TIDs &AOrders);
};

void RegisterInvoicesView();
