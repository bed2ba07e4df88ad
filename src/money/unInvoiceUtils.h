#pragma once
// Paying an invoice and the invoice's document files.
//
// Payment books money against an invoice: the invoice's received sum grows,
// the money is spread over the invoice's orders by their shares (the sums of
// the invoice lines that name them), one cash box record per part. Every
// record, the received sums and a preceding take-out from the client's
// personal account belong to one atomic transaction: a failure leaves
// nothing booked. The orders' payment events fire after it.
//
//   TIDs added;
//   TInvoiceUtils::Payment(invoice, transaction, added);
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "model/money/unMoneyTransaction.h"

#include <QStringList>

class TTlmTable;

// The invoice events of the invoices table.
enum : int {
    TriggerInvoiceIssued = 440,
    TriggerInvoicePrePriceIssued = 441,
    TriggerInvoiceBalanceIssued = 442,
};

// What sending an invoice's file came to.
enum TInvoiceEmailResult {
    ierSent,   // a rule took it
    ierNoFile, // the invoice has no file
    ierNoRule, // no rule handled the event
};

class TInvoiceUtils
{
public:
    // The attached files of the invoice (named AInvoice + "-…"), with their
    // folder.
    static QStringList InvoiceAttachedFiles(const TID &AInvoice);
    // Books ATransaction.Money against the invoice; AIDs gets every cash box
    // record added, in the order added. With ABalancePop the payment comes
    // from the client's personal account (ATransaction.BalanceClient) and
    // its take-out is booked first, in the same transaction.
    // With ADeferredEvents the orders' events are handed back there instead
    // of fired (a caller inside a larger transaction fires them after it).
    static void Payment(const TID &AInvoice, const TMoneyTransaction &ATransaction, TIDs &AIDs,
                        bool ABalancePop = false,
                        QList<struct TOrderPaymentEvent> *ADeferredEvents = nullptr);
    // The current invoice's files go to its payer by the rules of event 440,
    // 441 or 442 (by the kind of its first line).
    static TInvoiceEmailResult EmailFileOfCurrent(TTlmTable *AInvoices);
    // The invoice event its first line's kind calls for.
    static int InvoiceEventOf(const TID &AInvoice);
};

// Registers the invoice events (with the invoices section).
void RegisterInvoiceEvents();
