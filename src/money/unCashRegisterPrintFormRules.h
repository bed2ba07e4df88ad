#pragma once
// The rules of the receipt print dialog "Печать чека через кассовый аппарат"
// without its window: the lists it offers, the mode it starts in, the check
// of its values and what a confirmation leaves in the lines to print.
//
//   const TCashRegisterPrintFormStart start = CashRegisterPrintFormStart(…);
//   … the user chooses …
//   CashRegisterPrintFormCheck(data);          // raises the number errors
//   CashRegisterPrintFormApply(data, items, byCard, back);
#include "base/values/cuMoney.h"
#include "money/unCashRegisterReceipt.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TCustomInvoiceItemsTable;

// The mode row: every line of the order, a separate sale, a return.
enum TCashRegisterPrintMode { crpmAllItems, crpmSale, crpmBack };

struct TCashRegisterPrintFormStart {
    TCashRegisterPrintMode Mode = crpmAllItems;
    bool AllItemsEnabled = false;
    bool ByCard = false;
    QString Price; // the given sum as money text without the currency, else empty
};
// How the dialog starts: a given sum preselects the return (ABack) or the
// separate sale with the sum as price; without one, no lines preselect the
// separate sale; "Все позиции заказа" is enabled only with lines. With the
// order's room the sale offered is for no more than was received and no
// receipt took yet, the return offered for no more than a refund left
// receipted above what was received: each is offered once, and none when
// nothing is left.
TCashRegisterPrintFormStart
CashRegisterPrintFormStart(bool AGivenSumm, bool AByCard, bool ABack, TMoney ASumm, bool AHasItems,
                           const std::optional<TCashRegisterReceiptRoom> &ARoom = {});

struct TCashRegisterObjectType {
    int Code;
    QString Caption;
};
// The payment objects offered: an empty entry (code 0), then the 26 with
// their codes; "Товар" (code 1) is preselected.
QList<TCashRegisterObjectType> CashRegisterObjectTypes();
constexpr int CashRegisterDefaultObjectType = 1;
// The units offered; the first ("шт.") is preselected.
QStringList CashRegisterReceiptUnits();
// The names offered: the names of the lines, then the lines of the database
// setting "CashRegisterReceiptCustomNames".
QStringList CashRegisterReceiptNames(TCustomInvoiceItemsTable *AItems);
// What a receipt of all the order's lines holds, as the dialog shows it:
// one line "name: count × price = sum" a line (at most AMaxLines, then how
// many more), and the total; empty without lines.
QString CashRegisterReceiptLinesText(TCustomInvoiceItemsTable *AItems, int AMaxLines = 6);

// What the user chose.
struct TCashRegisterPrintFormData {
    TCashRegisterPrintMode Mode = crpmAllItems;
    int ObjectType = CashRegisterDefaultObjectType;
    QString Name;
    QString Price;
    QString Count = QStringLiteral("1");
    QString Measure;
    bool ByCard = false;
};
// With the line fields shown (a separate sale or a return) the price must
// read as money and the count as a number; raises the localised errors.
void CashRegisterPrintFormCheck(const TCashRegisterPrintFormData &AData);
// A receipt of an order keeps to the order's room (CashRegisterReceiptOverRoom):
// every line or a separate sale records no more than the order received
// (with the payment just taken) and no receipt took yet, a return no more
// than receipts took and none gave back yet. Empty when the choice keeps to
// it (or nothing limits it), else the message saying so; for every line
// with APayment above zero the message offers the prepayment receipt for
// that payment (CashRegisterPrintFormPrepayment), which the dialog offers
// for no more than is left.
QString CashRegisterPrintFormOverReceived(const TCashRegisterPrintFormData &AData,
                                          TCustomInvoiceItemsTable *AItems,
                                          const std::optional<TCashRegisterReceiptRoom> &ARoom,
                                          TMoney APayment);
// The prepayment receipt for APayment: a separate sale of one line
// "Предоплата" of the payment object "Платеж", in the way of payment chosen.
constexpr int CashRegisterPaymentObjectType = 10;
void CashRegisterPrintFormPrepayment(TCashRegisterPrintFormData &AData, TMoney APayment);
// A separate sale or a return empties the lines and leaves the one typed;
// all lines stay as they are and are no return. Logs the choice.
void CashRegisterPrintFormApply(const TCashRegisterPrintFormData &AData,
                                TCustomInvoiceItemsTable *AItems, bool &AOutByCard,
                                bool &AOutBack);
