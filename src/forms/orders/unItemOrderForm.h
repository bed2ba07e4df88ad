#pragma once
// The resource-use order dialog: one resource over a time interval, paid by
// a client or charged to a guest's accommodation order, with its own
// calculation (the main line priced by the resource per hour, day or month,
// plus service and goods lines), payments, a fiscal receipt and a printed
// order. Like the order dialog it drives a record window and never shows
// itself; its rules are ResourceOrder::TItemOrderModel.
//
//   TAddFormParams params(executions);
//   ResourceExecutionFormExecuteAddEx(params, sauna, {from, to}, order);
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "engine/tables/unAddFormParams.h"
#include "orders/resources/unResourceOrderModel.h"

#include <QObject>
#include <QPointer>

class QComboBox;
class TDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TEditForm;
class TEditFormTabObject;
class TGridSubForm;
class TOrderBSOSubForm;
class TOrderInvoicesSubForm;
class TPaymentsSubForm;

class TItemOrderForm : public QObject
{
    Q_OBJECT
public:
    TItemOrderForm();
    ~TItemOrderForm() override;

    ResourceOrder::TItemOrderModel &Model() { return *FModel; }
    TEditForm *EditForm() const { return FEditForm; }

    // The resource tables' dialog.
    void InitializeForResources();
    // Presets of a new order.
    void SetAddValues(const TID &AItem, const TDateTimePeriod &APeriod, const TID &AAttachToOrder);
    void AttachToOrder(const TID &AOrder);

    // ---- parts, for tests and screenshots
    QComboBox *ItemBox() const { return FItem; }
    TDateEdit *DateFromEdit() const { return FDateFrom; }
    TDateEdit *DateToEdit() const { return FDateTo; }
    QLineEdit *TimeFromEdit() const { return FTimeFrom; }
    QLineEdit *TimeToEdit() const { return FTimeTo; }
    QRadioButton *ClientRadio() const { return FRbClient; }
    QRadioButton *OrderRadio() const { return FRbOrder; }
    QRadioButton *PerHourRadio() const { return FPerHour; }
    QRadioButton *PerDayRadio() const { return FPerDay; }
    QRadioButton *PerMonthRadio() const { return FPerMonth; }
    QPushButton *PayButton() const { return FPay; }
    QPushButton *PrintCashRegButton() const { return FPrintCashReg; }
    QPushButton *PrintButton() const { return FPrint; }
    QPushButton *AddServiceButton() const { return FAddService; }
    QPushButton *DeleteServiceButton() const { return FDeleteService; }
    TGridSubForm *CalcGrid() const { return FCalcGrid; }
    QLabel *PriceLabel() const { return FPriceLabel; }
    QLabel *PriceNeedLabel() const { return FPriceNeedLabel; }
    // The strict-report forms, invoices and payments tabs (nullptr when the
    // dialog has none) and their panels (made when first shown).
    TEditFormTabObject *BSOTab() const { return FBSOTab; }
    TEditFormTabObject *InvoicesTab() const { return FInvoicesTab; }
    TEditFormTabObject *PaymentsTab() const { return FPaymentsTab; }
    TOrderBSOSubForm *BSOSubForm() const;
    TOrderInvoicesSubForm *InvoicesSubForm() const;
    TPaymentsSubForm *PaymentsSubForm() const;

    // The commands.
    void AddServiceClicked();
    void DeleteServiceClicked();
    void PayClicked();
    void PrintCashRegClicked();
    void PrintClicked();

private:
    void BuildMain(QWidget *APage);
    void BuildCalc(QWidget *APage);
    void BuildTabs();
    void BSOTabShow();
    void InvoicesTabShow();
    void PaymentsTabShow();
    TPaymentsSubForm *MakePaymentsSubForm();
    void InvoiceAdding(bool AIsPrePrice, TIDs &AClients, QString &APrePriceItem);
    void ReadHead();
    void WriteHead();
    void HeadChanged(bool AInterval);
    void PayerChanged();
    void UpdateMoney();
    void UpdateCaption();
    void NewRecord();
    void ShowValues();
    void CheckValues();
    void ApplyValues();
    void AfterApply();
    void AfterTransaction();

    std::unique_ptr<ResourceOrder::TItemOrderModel> FModel;
    QPointer<TEditForm> FEditForm;
    int FLockCount = 0;
    QComboBox *FItem = nullptr;
    TDateEdit *FDateFrom = nullptr;
    TDateEdit *FDateTo = nullptr;
    QLineEdit *FTimeFrom = nullptr;
    QLineEdit *FTimeTo = nullptr;
    QLineEdit *FPlaces = nullptr;
    QRadioButton *FRbClient = nullptr;
    QRadioButton *FRbOrder = nullptr;
    QLineEdit *FClient = nullptr;
    QLineEdit *FOrder = nullptr;
    QPushButton *FClientButton = nullptr;
    QPushButton *FOrderButton = nullptr;
    QLineEdit *FNotes = nullptr;
    TGridSubForm *FCalcGrid = nullptr;
    QPushButton *FAddService = nullptr;
    QPushButton *FDeleteService = nullptr;
    QRadioButton *FPerHour = nullptr;
    QRadioButton *FPerDay = nullptr;
    QRadioButton *FPerMonth = nullptr;
    QPushButton *FPay = nullptr;
    QPushButton *FPrintCashReg = nullptr;
    QPushButton *FPrint = nullptr;
    QLabel *FPriceLabel = nullptr;
    QLabel *FPriceReceivedLabel = nullptr;
    QLabel *FPriceReceivedCaption = nullptr;
    QLabel *FPriceNeedLabel = nullptr;
    QLabel *FPriceNeedCaption = nullptr;
    TEditFormTabObject *FBSOTab = nullptr;
    TEditFormTabObject *FInvoicesTab = nullptr;
    TEditFormTabObject *FPaymentsTab = nullptr;
    QWidget *FBSOPage = nullptr;
    QWidget *FInvoicesPage = nullptr;
    QWidget *FPaymentsPage = nullptr;
    QPointer<TOrderBSOSubForm> FBSOSubForm;
    QPointer<TOrderInvoicesSubForm> FInvoicesSubForm;
    QPointer<TPaymentsSubForm> FPaymentsSubForm;
};

// The executors of the resource-use orders table: a new order from today at
// the default arrival time for 60 minutes, a new order of an item and
// interval (charged to an order when given), and the edit.
bool ResourceExecutionFormExecuteAdd(TAddFormParams &AParams);
bool ResourceExecutionFormExecuteAddEx(TAddFormParams &AParams, const TID &AItem,
                                       const TDateTimePeriod &APeriod, const TID &AAttachToOrder);
bool ResourceExecutionFormExecuteEdit(TEditFormParams &AParams);

// Installs the executors (RegisterOrderForms calls it).
void RegisterItemOrderForms();

// "Чек" of a resource order (ARecord, not yet stored while AAppending): the
// print dialog offers a sale or a return for the last payment, or every
// line, no more than the order's room leaves (CashRegisterReceiptRoom: its
// receipts' sales less returns between nothing and what it received), and
// the receipt is recorded with the order. True when a receipt was printed.
bool ItemOrderPrintCashRegisterCheck(ResourceOrder::TItemOrderModel &AModel, const TID &ARecord,
                                     bool AAppending);
