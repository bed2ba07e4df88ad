#pragma once
// What the order dialog prints from its calculation: the item list of the
// visible lines (for receipts, invoices' "ITEMS" tables and the two-column
// text "CALCLR"), the order's fiscal receipt on the cash register, the
// order document from a template of the "Order" or "ClientOrder" group, and
// the macro fillers of those two groups.
//
//   TOrderReceiptInput in = OrderReceiptInput(model);
//   OrderPrintCashRegisterCheck(model);          // "Чек"
//   OrderPrintDocument(model, templateFile, {});  // a template of "Order"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"

#include <QString>
#include <QStringList>

#include <functional>

class TCustomInvoiceItemsTable;
class TOfficeWriter;
struct TCashRegisterReceiptJob;
class TOrderFormModel;

// One item per visible line of the dialog's calculation, in table order: a
// service line whose service is "Скрыто в расчете" is left out. ADetailed
// names accommodation lines with the room type and the line's dates.
void FillInvoiceItemsFromCalc(TOrderFormModel &AModel, TCustomInvoiceItemsTable *AItems,
                              bool ADetailed);
// The items as two-column text: per item its name, a line break, and its sum
// padded on the left to 31 characters (a longer sum stays whole); items
// separated by a line break.
QString CalcLeftRightText(TCustomInvoiceItemsTable *AItems);

// The last payment of the order: the dialog's last unsaved one, else the
// cash box's last of the order's chain; card for cash mode 2 (and 1 with
// "InvoiceAsCard"), a negative amount a refund made positive.
struct TOrderLastPayment {
    bool Found = false;
    TMoney Money;
    bool Card = false;
    bool Back = false;
};
TOrderLastPayment OrderLastPayment(TOrderFormModel &AModel, bool AInvoiceAsCard);

// The buyer's tags of the receipt from the order's first client: the phone
// as digits (else the e-mail) with "PrintContact", a company's INN with
// "PrintINN".
void OrderReceiptBuyer(TOrderFormModel &AModel, bool APrintContact, bool APrintINN,
                       QString &AContact, QString &AINN);

// The discounts and returns taken off the other items before printing: the
// total taken off (0 without any). Raises "Скидки превышают стоимость
// позиций заказа: чек не может быть напечатан" when the negative items
// exceed the positive ones, so that no receipt opens with a negative line.
TMoney OrderReceiptExtractNegatives(TCustomInvoiceItemsTable *AItems);

// The receipt of the items: the order, the buyer's tags, "Заказ " + the key
// first (APrintOrderKey), the negatives taken off and "Применена скидка " +
// their total last.
void OrderReceiptJob(TOrderFormModel &AModel, TCustomInvoiceItemsTable *AItems, bool APrintOrderKey,
                     bool APrintContact, bool APrintINN, TCashRegisterReceiptJob &AJob);

// "Чек": the receipt dialog, then the receipt on the register; false when
// the dialog was cancelled.
bool OrderPrintCashRegisterCheck(TOrderFormModel &AModel);

// The "ITEMS" tables of an order document: fills the table of the items at
// the writer's macro with the suffix ("" for Russian, "UA"), the received
// sum as prepaid. Empty until the invoices' unit installs it; the macro then
// stays.
using TOrderPrintItemsTable = std::function<void(TOfficeWriter *AWriter, const QString &ASuffix,
                                                 TCustomInvoiceItemsTable *AItems, TMoney APaid)>;
void SetOrderPrintItemsTable(TOrderPrintItemsTable AProc);
// The "PAYMENTSTABLE" table of an order document: the cash-box payments of
// the order's chain, the received sum before the dialog as the sum. Empty
// until the cash box's unit installs it; the macro then stays.
using TOrderPrintPaymentsTable =
    std::function<void(TOfficeWriter *AWriter, const TIDs &AOrders, TMoney ASumm)>;
void SetOrderPrintPaymentsTable(TOrderPrintPaymentsTable AProc);

// The macros an order document gets besides the orders table's: "INFO"n
// renamed "ORDERINFO"n (the first of the set's macros from AFirst on),
// "PLACEMENT", "ROOM", "COMPANYNAME", "CALCLR", and the clients' (one chosen
// client, else the first client, company and person).
void OrderDocumentMacros(TOrderFormModel &AModel, TOfficeWriter *AWriter, const TID &AClient,
                         int AFirst = 0);
// The order document into a writer opened on its template, after the
// macros the caller put in the set: the orders table's and the document's
// macros, the "ITEMS" and "PAYMENTSTABLE" tables of a text document, all
// replaced (the writer replaces immediately from then on); false when the
// progress window was cancelled. The one way every window prints an order.
bool OrderWriteDocument(TOrderFormModel &AModel, TOfficeWriter *AWriter, const TID &AClient);
// The same for a stored order, read as its dialog shows it (raises when it
// is gone): the orders' grids and the chessboard's printouts.
bool OrderWriteStoredDocument(const TID &AOrder, TOfficeWriter *AWriter, const TID &AClient);
// The order document from the template file, for one client or all.
void OrderPrintDocument(TOrderFormModel &AModel, const QString &ATemplateFile, const TID &AClient);

// The fillers of the template groups "Order" and "ClientOrder".
void RegisterOrderTemplateFillers();
