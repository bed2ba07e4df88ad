#pragma once
// What the payment dialog decides, without a window: which ways of payment,
// rows and choices it offers for a mode and options, which operation
// subtypes fit the chosen way and operation, the texts under the amount, the
// checks of OK in their order and what goes back into the transaction.
// TPaymentForm renders it; tests drive it directly.
//
//   TPaymentFormModel m;
//   m.Initialize("Расход", cashbox, t, nullptr, 0, pfmDeletion, nullptr);
//   m.AmountText = "500";
//   if (m.CheckOK())          // raises on bad input, false: stays open
//       m.WriteBack(t);       // t.Money == -500
#include "base/values/cuID.h"
#include "model/money/unMoneyTransaction.h"

#include <QList>
#include <QString>

#include <functional>

class TCustomCashboxTable;
class TTlmBooleanField;

enum TPaymentFormMode : int {
    pfmAddition = 0, // income
    pfmDeletion = 1, // expense
    pfmPayment = 2,  // payment of something
};

enum TPaymentFormOption : unsigned {
    pfoUseLoyaltyCard = 1, // points shown and spendable
    pfoUsePrintCheck = 2,  // the fiscal-receipt box offered
    pfoSummReadOnly = 4,   // the amount is fixed
    pfoBackAsDeletion = 8, // "Возврат" reads "Расход", without hint
};
using TPaymentFormOptions = unsigned;

// The way-of-payment buttons: "Наличные", "Карта", "Расч. счет", "Баланс",
// "Баллы".
constexpr int PaymentFormButtonCount = 5;
int PaymentFormButtonCashMode(int AButton);
// The button of a cash mode; 0 for an unknown mode.
int PaymentFormButtonOfCashMode(int ACashMode);
QString PaymentFormButtonCaption(int AButton);
QString PaymentFormButtonHint(int AButton);

// An entry of a list: its text and the record it stands for.
struct TPaymentFormEntry {
    QString Caption;
    TID ID;
};

struct TPaymentFormSubtype {
    QString Caption;
    TID ID;
    bool Checked = false;
};

// The database settings the dialog follows (the Gen record).
struct TPaymentFormSettings {
    bool LockCashMode = false;
    bool AllowNegativeBalance = false;
    // "OrdersCashRegisterCheckOnPay": 0 "Нет", 1 "Да", 2 "Обязательно".
    int CheckOnPay = 0;
    // Read from the open database's Gen record.
    static TPaymentFormSettings Load();
};

class TPaymentFormModel
{
public:
    TPaymentFormModel();

    // Read at construction; tests may change them before Initialize.
    TPaymentFormSettings Settings;

    // Prepares every choice from the caller's transaction. AFilterField is a
    // Boolean field of the operations dictionary an operation must have set
    // to be offered (nullptr: none); AClients the client list of the balance
    // row (nullptr: none).
    void Initialize(const QString &ACaption, TCustomCashboxTable *ATarget,
                    const TMoneyTransaction &ATransaction, const TIDs *AClients,
                    TPaymentFormOptions AOptions, TPaymentFormMode AMode,
                    TTlmBooleanField *AFilterField);

    QString Caption;
    TCustomCashboxTable *Target = nullptr;
    TPaymentFormMode Mode = pfmAddition;
    TPaymentFormOptions Options = 0;
    // The cash box module: without it only the amount and "Возврат" remain.
    bool CashboxOn = false;

    // ---- the way of payment
    bool ButtonVisible[PaymentFormButtonCount] = {true, true, true, true, true};
    bool ButtonEnabled[PaymentFormButtonCount] = {true, true, true, true, true};
    bool BarEnabled = true;
    int CheckedButton = 0;
    int CashMode() const { return PaymentFormButtonCashMode(CheckedButton); }
    // Checks a button and rebuilds the panels.
    void SetCheckedButton(int AButton);

    // ---- amount and "Возврат"
    QString AmountText;
    bool AmountReadOnly = false;
    bool BackVisible = false;
    bool BackEnabled = true;
    bool BackChecked = false;
    QString BackCaption;
    QString BackHint;
    void SetBackChecked(bool AValue);
    // The amount in words followed by "." for a non-zero amount, else empty.
    QString MoneyWordsText() const;
    // The amount as shown after editing; the text unchanged when it is no
    // amount.
    QString AmountDisplayText() const;
    // The dialog is tinted red while "Возврат" is checked.
    bool Tinted() const { return BackChecked; }

    // ---- the client of the balance way of payment (module 47, payments)
    bool HasClientRow = false;
    // The clients, then "Выбрать...".
    QList<TPaymentFormEntry> Clients;
    int ClientIndex = -1;
    TID SelectedBalanceClient;
    // The user chose an entry: a client, or the last one, which asks
    // APicker (SelectClient) and puts the picked client in its place. False
    // when the picker was cancelled.
    bool ChooseClient(int AIndex, const std::function<bool(TID &)> &APicker);

    // ---- loyalty points
    TID LoyaltyCard;
    bool HasPointsLabel = false;
    QString PointsText() const;

    // ---- the operation
    bool HasOperationRow = false;
    // The empty entry, then the operations by name.
    QList<TPaymentFormEntry> Operations;
    int OperationIndex = 0;
    void SetOperationIndex(int AIndex);
    TID ChosenOperation() const;

    // ---- subtypes (rebuilt by UpdatePanels)
    QList<TPaymentFormSubtype> Subtypes;
    bool HasSubtypesRow = false;
    // Rebuilds the subtypes for the checked way of payment and operation.
    void UpdatePanels();

    // ---- "Дополнительно"
    bool HasEmployeeRow = false;
    QList<TPaymentFormEntry> Employees;
    TID Employee;
    bool HasInvoiceRow = false;
    QString InvoiceDateText;
    bool HasPrintCheck = false;
    bool PrintCheck = false;
    bool PrintCheckEnabled = true;
    bool HasNotes = false;
    QString NotesCaption;
    QString Notes;

    bool OKEnabled = false;

    // Rows shown for the current choices.
    bool SubtypesRowVisible() const { return HasSubtypesRow && !Subtypes.isEmpty(); }
    bool ClientRowVisible() const { return HasClientRow && CheckedButton == 3; }
    bool InvoiceRowVisible() const { return HasInvoiceRow && CheckedButton == 2 && !BackChecked; }

    // The checks of OK in their order: raises the errors the user sees;
    // false when a warning or a question keeps the dialog open.
    bool CheckOK();
    // The confirmed values into the transaction.
    void WriteBack(TMoneyTransaction &ATransaction) const;
    // The receipt box's state as the executor hands it back.
    bool PrintCheckResult() const { return HasPrintCheck && PrintCheck; }

private:
    void FillOperations(TTlmBooleanField *AFilterField, const TID &AOperation);
    void FillClients(const TIDs *AClients);
    QString ClientEntryCaption(const TID &AClient, bool &AFound) const;
    void FillEmployees();
    TMoney FAmount;
};

// The default text of notes: leading and trailing characters below code 33
// removed.
QString PaymentFormTrimNotes(const QString &ANotes);
