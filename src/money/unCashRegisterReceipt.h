#pragma once
// One fiscal receipt printed on the register through the bridge
// (unCashRegister): connected, the cashier registered, opened as a sale or a
// return, its free text lines and receipt lines printed, closed with the
// amount paid in cash or by card, or cancelled; every closed receipt is
// recorded in the receipts table while its module is on.
//
// Every caller keeps one order, which PrintCashRegisterReceipt runs:
//
//   TCashRegisterReceiptJob job;
//   job.Items = items;             // the lines, each printed with Print
//   job.Order = order;             // empty for a free receipt
//   job.ByCard = true;
//   PrintCashRegisterReceipt(job); // raises after cancelling on the register
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

class TCustomInvoiceItemsTable;
class TVariant;

// The tax rates of receipt lines, by their number ("TaxType").
QStringList CashRegisterTaxTypes();
// The quantity measure code of the fiscal data format for a unit text: the
// spelling must match exactly except for the case of Latin letters; 255 for
// anything else, the empty text included.
int KKMMeasureCode(const QString &AMeasure);
// Price × count rounded to cents, halves away from zero.
TMoney CashRegisterLineSumm(TMoney APrice, double ACount);

class TCashRegisterReceipt
{
public:
    TCashRegisterReceipt() = default;
    TCashRegisterReceipt(const TCashRegisterReceipt &) = delete;
    TCashRegisterReceipt &operator=(const TCashRegisterReceipt &) = delete;

    bool Connected() const { return FConnected; }
    bool Opened() const { return FOpened; }
    bool Back() const { return FBack; }

    void Connect();
    void Disconnect();
    void OperatorLogin(const TID &AEmployee);
    void SetParam(int AParam, const TVariant &AValue);
    // Opens a sale, or a return with ABack.
    void Open(bool ABack);
    // One line: the richest line function of the library, with the tax rate
    // of the settings and the measure code of the unit. ADepartment is an
    // integer or null.
    void Print(int AObjectType, const TVariant &ADepartment, const QString &AName, TMoney APrice,
               double ACount, const QString &AMeasure);
    void PrintString(const QString &AItem);
    // Closes with the amount paid (whole currency units) and records the
    // receipt: MoneyIn for a sale, MoneyOut for a return.
    void Close(const TID &AOrder, bool ACard, double ASumm);
    void Cancel();

private:
    void CheckResult();

    bool FConnected = false;
    bool FOpened = false;
    bool FBack = false;
};

// What the receipts of one order may still record, the rule every receipt
// of an order keeps: its receipts' sales less their returns lie between
// nothing and what it received. An order here is every part of one stay,
// or one resource order.
struct TCashRegisterReceiptRoom {
    TMoney Received;  // what it received (with the payment just taken)
    TMoney Receipted; // its receipts' sales less their returns
    // A sale records at most what was received and no receipt took yet.
    TMoney SaleLeft() const { return std::max(Received - Receipted, TMoney()); }
    // A return takes back at most what receipts took and none gave back yet.
    TMoney BackLeft() const { return std::max(Receipted, TMoney()); }
    // What a refund left receipted above what was received: the return it
    // calls for, offered once.
    TMoney BackOwed() const { return std::max(Receipted - Received, TMoney()); }
};
// The room of the orders (the parts of a stay, or a resource order) that
// received AReceived, their receipts read from the records.
TCashRegisterReceiptRoom CashRegisterReceiptRoom(const TIDs &AOrders, TMoney AReceived);
// Empty when a receipt of ATotal (a return with ABack; every line of the
// order with AAllItems) keeps to ARoom, else the message saying by how much
// it does not.
QString CashRegisterReceiptOverRoom(const TCashRegisterReceiptRoom &ARoom, TMoney ATotal,
                                    bool ABack, bool AAllItems);

// What one receipt prints.
struct TCashRegisterReceiptJob {
    // The lines; each is printed with its payment object, department, name,
    // price, count and unit, and their Summ adds up to the amount paid.
    TCustomInvoiceItemsTable *Items = nullptr;
    TID Order; // the order it belongs to; empty for a free receipt
    // A receipt of an order keeps to the order's room: one that does not is
    // refused before the register is touched.
    std::optional<TCashRegisterReceiptRoom> Room;
    bool Back = false;
    bool ByCard = false;
    // The buyer's telephone or e-mail (tag 1008) and taxpayer number (tag
    // 1228); empty: not passed.
    QString BuyerContact;
    QString BuyerINN;
    // Free text lines before the receipt lines, and after them.
    QStringList HeadStrings;
    QStringList TailStrings;
};

// Prints one receipt in the order every caller keeps: the room checked
// (the message of CashRegisterReceiptOverRoom and "Такой чек не может быть
// напечатан." raised when the lines do not keep to it), connect (and
// disconnect at the end whatever happens), the cashier when "PrintUser" is
// set, the buyer's tags, open, then — cancelled on the register when
// anything fails, and the error passed on — the head strings, the lines, the
// tail strings and the close with the total of the lines. Returns that total.
TMoney PrintCashRegisterReceipt(const TCashRegisterReceiptJob &AJob);

// The free receipt of the register section: the one line of the print
// dialog, printed and recorded with an empty order, under the progress
// window "Печать чека...".
void CashRegisterPrintFreeReceipt(TCustomInvoiceItemsTable *AItems, bool ABack, bool AByCard);

// The actions of the register section's shift buttons.
enum TCashRegisterSessionAction { crsaOpenSession, crsaXReport, crsaZReport };
// Connects, logs the cashier in when "PrintUser" is set, runs the action and
// disconnects in a final step.
void CashRegisterSessionAction(TCashRegisterSessionAction AAction);

// What the receipts recorded for the orders (the parts of one stay) took:
// their sales less their returns; nothing while the receipts table is off.
TMoney CashRegisterReceiptsOfOrders(const TIDs &AOrders);

// Whether receipts can be printed in this session: the register module is
// on and the user has the right "CashRegister". The payment dialog offers its
// receipt box on it.
bool CashRegisterAvailable();
