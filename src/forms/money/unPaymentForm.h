#pragma once
// The payment dialog: the one window in which a user enters a single money
// movement (an income, an expense or a payment of something). It edits the
// caller's TMoneyTransaction and hands it back; it never writes a table. Its
// rules live in TPaymentFormModel; the window mirrors them.
//
//   TMoneyTransaction t = TMoneyTransaction::Create();
//   if (PaymentFormExecuteCashboxAddition("Приход", 0, t))
//       cashbox->AddPayment(t);
#include "base/values/cuID.h"
#include "forms/pickers/unGridForm.h"
#include "forms/money/unPaymentFormRules.h"

#include <functional>

class QCheckBox;
class QComboBox;
class TDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TButtonsControl;
class TCustomCashboxTable;
class TTlmBooleanField;

class TPaymentForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPaymentForm(QWidget *AParent = nullptr);
    ~TPaymentForm() override;

    void Initialize(const QString &ACaption, TCustomCashboxTable *ATarget,
                    const TMoneyTransaction &ATransaction, const TIDs *AClients,
                    TPaymentFormOptions AOptions, TPaymentFormMode AMode,
                    TTlmBooleanField *AFilterField);
    TPaymentFormModel &Model() { return FModel; }

    // ---- handlers (tests call them as the controls do)
    void ModeButtonClick(int AButton);
    void MoneyChanged();
    void MoneyExit();
    void BackClicked(bool AByUser);
    void OperationChanged(int AIndex);
    void ClientChanged(int AIndex);
    // Runs the checks; the dialog closes with OK when they pass. Errors are
    // shown by the application's handler and the dialog stays open.
    void OKClicked();
    // Opens "Дополнительно" (its expander goes).
    void ExpandMore();

    // ---- the controls, for tests
    TButtonsControl *ModeBar() const { return FModeBar; }
    QLineEdit *MoneyEdit() const { return FMoney; }
    QLabel *MoneyText() const { return FMoneyText; }
    QCheckBox *BackBox() const { return FBack; }
    QComboBox *OperationBox() const { return FOperation; }
    QComboBox *ClientBox() const { return FClient; }
    QLabel *PointsLabel() const { return FPoints; }
    QScrollArea *SubtypesArea() const { return FSubtypesArea; }
    const QList<QCheckBox *> &SubtypeBoxes() const { return FSubtypeBoxes; }
    QWidget *MoreGroup() const { return FMoreGroup; }
    QPushButton *MoreButton() const { return FMoreButton; }
    QComboBox *EmployeeBox() const { return FEmployee; }
    TDateEdit *InvoiceDate() const { return FInvoiceDate; }
    QCheckBox *PrintCheckBox() const { return FPrintCheck; }
    QPlainTextEdit *NotesEdit() const { return FNotes; }
    QPushButton *OKButton() const { return FOK; }
    // The dialog's background as "Возврат" tints it.
    QColor BackgroundColor() const;

    // The values of the controls into the model (before the checks).
    void ReadControls();

private:
    void UpdatePanels();
    void UpdateRows();
    void RebuildSubtypes();

    TPaymentFormModel FModel;
    TButtonsControl *FModeBar = nullptr;
    QLineEdit *FMoney = nullptr;
    QLabel *FSuffix = nullptr;
    QLabel *FMoneyText = nullptr;
    QCheckBox *FBack = nullptr;
    QWidget *FClientRow = nullptr;
    QComboBox *FClient = nullptr;
    QLabel *FPoints = nullptr;
    QWidget *FOperationRow = nullptr;
    QComboBox *FOperation = nullptr;
    QScrollArea *FSubtypesArea = nullptr;
    QWidget *FSubtypesHost = nullptr;
    QList<QCheckBox *> FSubtypeBoxes;
    QPushButton *FMoreButton = nullptr;
    QWidget *FMoreGroup = nullptr;
    QWidget *FEmployeeRow = nullptr;
    QComboBox *FEmployee = nullptr;
    QWidget *FInvoiceRow = nullptr;
    TDateEdit *FInvoiceDate = nullptr;
    QCheckBox *FPrintCheck = nullptr;
    QWidget *FNotesRow = nullptr;
    QLabel *FNotesLabel = nullptr;
    QPlainTextEdit *FNotes = nullptr;
    QPushButton *FOK = nullptr;
    QPushButton *FCancel = nullptr;
    int FUpdating = 0;
};

// ---- executors: true only when the user confirmed; then the transaction
// holds the entered values.

// The dialog on a money table (the cash box or the budget); AFilterField a
// Boolean field of the operations an operation must have set (nullptr for
// none); APrintCheck (may be nullptr) gets the receipt box's state.
bool PaymentFormExecuteEx(const QString &ACaption, TCustomCashboxTable *ATarget,
                          TTlmBooleanField *AFilterField, bool *APrintCheck,
                          TMoneyTransaction &ATransaction, const TIDs *AClients,
                          TPaymentFormOptions AOptions, TPaymentFormMode AMode);
bool PaymentFormExecuteCashboxAddition(const QString &ACaption, TPaymentFormOptions AOptions,
                                       TMoneyTransaction &ATransaction);
bool PaymentFormExecuteCashboxDeletion(const QString &ACaption, TPaymentFormOptions AOptions,
                                       TMoneyTransaction &ATransaction);
bool PaymentFormExecuteCashboxPayment(const QString &ACaption, TPaymentFormOptions AOptions,
                                      const TIDs &AClients, bool &APrintCheck,
                                      TMoneyTransaction &ATransaction);
// The budget's three: the operations marked "UseInBudget"; the receipt flag
// is not used.
bool PaymentFormExecuteBudgetAddition(const QString &ACaption, TMoneyTransaction &ATransaction,
                                      TPaymentFormOptions AOptions);
bool PaymentFormExecuteBudgetDeletion(const QString &ACaption, TMoneyTransaction &ATransaction,
                                      TPaymentFormOptions AOptions);
bool PaymentFormExecuteBudgetPayment(const QString &ACaption, TMoneyTransaction &ATransaction,
                                     TPaymentFormOptions AOptions);

// Tests answer the dialog: the hook gets the initialised rules in place of
// the window and returns whether the user confirmed (the checks of OK run
// after it). An empty function brings the window back.
using TPaymentFormAnswer = std::function<bool(TPaymentFormModel &AModel)>;
void SetPaymentFormAnswer(TPaymentFormAnswer AAnswer);
