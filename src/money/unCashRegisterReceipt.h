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

// What one receipt prints.
struct TCashRegisterReceiptJob {
    // The lines; each is printed with its payment object, department, name,
    // price, count and unit, and their Summ adds up to the amount paid.
    TCustomInvoiceItemsTable *Items = nullptr;
    TID Order; // the order it belongs to; empty for a free receipt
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

// Prints one receipt in the order every caller keeps: connect (and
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
