#pragma once
// The order dialog: the booking of rooms or beds (or of services and goods
// only) over a period, with its guests, agent, state and price calculation.
// It never shows itself: it drives a record edit window, puts its head into
// the window's first tab and its calculation into the "Расчет" tab, and
// answers the window's steps of opening and saving. Its data and rules live
// in TOrderFormModel (src/orders), which the controls here mirror.
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"
#include "orders/form/unOrderFormModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class TDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TBarcodeNotifier;
class TBinds;
class TComEdit;
class TGridSubForm;
class TMessagingWaveSubForm;
class TOrderBSOSubForm;
class TTriggerEventParams;
class TOrderInvoicesSubForm;
class TRefsSubForm;
class TWrapperDB;
class TCustomWrap;
class TOrderForm;
class TEnumInComboBoxBind;
class TRefInEditBind;
class TTlmCustomRefField;

// The payments tab's panel: the order's stored payments and those taken in
// the dialog before saving.
class IOrderPaymentsPanel
{
public:
    virtual ~IOrderPaymentsPanel() = default;
    virtual QWidget *Widget() = 0;
    // The cash box's reference that ties a payment to its order.
    virtual void Init(TTlmCustomRefField *ASourceField) = 0;
    // Refills from the stored payments of the orders (the chain).
    virtual void ShowValues(const TIDs &ASources, bool AHasPriceReceived, TMoney APriceReceived) = 0;
    // A payment taken in the dialog and not stored yet.
    virtual void AddPayment(const TMoneyTransaction &ATransaction) = 0;
    // The tab shows or hides.
    virtual void SetShowing(bool AValue) = 0;
};

// The later parts of the program the dialog opens; each stays empty until
// that part installs it, and the command that needs it stays hidden.
struct TOrderFormHooks {
    // The payments tab's panel, made in AParent; the tab stays away without it.
    std::function<IOrderPaymentsPanel *(QWidget *AParent)> PaymentsPanel;
    // The payment dialog: true when confirmed (with the transaction filled)
    // and, in APrintReceipt, whether a fiscal receipt is asked for.
    std::function<bool(const TIDs &AClients, TMoneyTransaction &ATransaction, bool &APrintReceipt)>
        PaymentFormExecute;
    // The order's fiscal receipt ("Чек", and after a payment that asked for
    // one, once the payment is saved).
    std::function<void(TOrderFormModel &AModel)> PrintReceipt;
    // The services and goods picker: the chosen services (several), those
    // with an orders mark the order does not carry hidden, with AIndependent
    // only the ones sold on their own.
    std::function<bool(const TIDs &AMarks, bool AIndependent, TIDs &AServices)> SelectServices;
    // The promo-code prompt: asks until a code passes the check or the user
    // cancels; true with the code.
    std::function<bool(const std::function<TID(const QString &ACode)> &ACheck, TID &APromoCode)>
        SelectPromoCode;
    // The occupancy matrix showing the order on an item.
    std::function<void(const TID &AOrder, const TID &AItem)> ShowInMatrix;
    // The messages tab's communication history, made initialised in AParent;
    // the tab stays away without it.
    std::function<TMessagingWaveSubForm *(QWidget *AParent)> MessagesPanel;
};
TOrderFormHooks &OrderFormHooks();

// The order dialog's edit window: Enter of the items list (a barcode
// control) finishes a scanned code.
class TOrderEditForm : public TEditForm
{
    Q_OBJECT
public:
    TOrderEditForm(TOrderForm *AOrderForm, QWidget *AParent);

    // Fires the event with the order's guests (as saving does).
    void FireTrigger(int AEvent) override;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    QPointer<TOrderForm> FOrderForm;
};

class TOrderForm : public QObject
{
    Q_OBJECT
public:
    TOrderForm();
    ~TOrderForm() override;

    TOrderFormModel &Model() { return FModel; }
    TEditForm *EditForm() const;

    // Makes the edit window and builds the dialog on it for an order kind,
    // its binds actual on the date.
    void Initialize(int AOrderKind, TDateTime AActualOnDate);
    // The edit window's steps.
    void NewRecord();
    void ShowValues(bool AIsCopy);
    void CheckValues();
    void ApplyValues();
    void AfterApply();
    void AfterTransaction(bool AWasNew);

    // The period of an add executor: whole days into the pickers, the times
    // into the time edits when given (and the hourly module is on).
    void SetAddPeriod(const TDateTimePeriod &APeriod, bool ATimeSpecified);
    void AddItem(const TID &AItem);

    // ---- the head, for the window's handlers and tests
    QWidget *HeadPanel() const { return FHead; }
    QWidget *CalcPanel() const { return FCalcPage; }
    TDateEdit *DateFrom() const { return FDateFrom; }
    TDateEdit *DateTo() const { return FDateTo; }
    TComEdit *TimeFrom() const { return FTimeFrom; }
    TComEdit *TimeTo() const { return FTimeTo; }
    QRadioButton *StateRadio(int AState) const;
    TRefsSubForm *ItemsList() const { return FItems; }
    TRefsSubForm *ClientsList() const { return FClients; }
    QPushButton *SelectItemsButton() const { return FSelectItems; }
    QPushButton *AddItemsButton() const { return FAddItems; }
    QPushButton *DeleteItemButton() const { return FDeleteItem; }
    TComEdit *PlacesEdit() const { return FPlaces; }
    TComEdit *PromouterEdit() const { return FPromouter; }
    QLabel *CleaningWarning() const { return FCleaningWarn; }
    QPushButton *StaleBar() const { return FStaleBar; }
    TGridSubForm *CalcGrid() const { return FCalcGrid; }
    QRadioButton *PricePerDay() const { return FPricePerDay; }
    QRadioButton *PricePerHour() const { return FPricePerHour; }
    QRadioButton *PricePerMonth() const { return FPricePerMonth; }
    QComboBox *PriceNumberBox() const { return FPriceNumber; }
    const QList<QCheckBox *> &FastSelectBoxes() const { return FFastSelectBoxes; }
    QLabel *PriceLabel() const { return FPriceLabel; }
    QLabel *PriceReceivedLabel() const { return FPriceReceivedLabel; }
    QLabel *PriceNeedLabel() const { return FPriceNeedLabel; }
    QPushButton *PayButton() const { return FPay; }
    QPushButton *PrintCashRegButton() const { return FPrintCashReg; }
    QPushButton *PrintButton() const { return FPrint; }
    const QList<QAction *> &PrintClientOrderCommands() const { return FPrintClientOrders; }
    // "Чек", a template of "Order" (or "ClientOrder" with a client).
    void PrintCashRegClicked();
    void PrintOrderClicked(const QString &AFile, const TID &AClient);
    void PrintClientOrderClicked(const QString &AFile);
    // The payments tab's panel once made (at the tab's first showing or the
    // first payment), else nullptr.
    IOrderPaymentsPanel *PaymentsPanel() const
    {
        return FPaymentsWidget ? FPaymentsPanel : nullptr;
    }
    TEditFormTabObject *PaymentsTab() const { return FPaymentsTab; }
    // The messages tab and its panel (made at the tab's first showing).
    TEditFormTabObject *MessagingWaveTab() const { return FMessagingWaveTab; }
    TMessagingWaveSubForm *MessagingWaveSubForm() const { return FMessagingWaveSubForm; }
    void MessagingTabShow();
    void MessagingTabHide();
    // The parameters of an event of this order: the order as the source, its
    // guests as the persons (with AAskRecipients and more than one guest the
    // user picks them, "Выберите получателей"), the order's files to attach.
    // False when the user cancelled the choice.
    bool FillTriggerEventParams(TTriggerEventParams &AParams, bool AAskRecipients);
    // The panel shows the history of the clients of the list.
    void ShowMessagingClients();
    TBarcodeNotifier *BarcodeNotifier() const { return FBarcodeNotifier.get(); }

    // The state selected by the radios (2 when none of the others is).
    int GetOrderState() const;
    void SetOrderState(int AState);
    // The controls into the model's head.
    void ReadHead();
    void UpdateCaption();
    void UpdateCleaningWarning();
    void UpdateMoneyLabels();
    void UpdateFastSelectBoxes();

    // ---- handlers
    void DateChanged(QObject *ASender);
    void TimeChanged();
    void StateClicked();
    // After the user clicked a state: the questions on finishing and the
    // cancel dialog.
    void StateChosenByUser();
    void PriceNumberChanged();
    void TimeModeClicked();
    void StaleBarClicked();
    void ItemsChanged();
    void ItemsDeleting();
    void ItemsDeleted();
    void ClientAdded();
    void ClientDeleted();
    void PlacesChanged();
    void PlacesExit();
    void PromouterChanged();
    void SelectItemsClicked();
    void ItemsAssocsClicked();
    // The migration service's online notice of the selected guest.
    void CreateXMLFMSClicked();
    // The migration-service notices of the selected client: 0 arrival, 1
    // departure (both with the order's end), 2 and 3 the employment contract.
    void PrintFMSNoticeClicked(int ANotice);
    void ResettleClicked();
    void BarcodeScanned(const QString &ACode);
    // The line commands.
    void AddServicesClicked();
    void AddCustomClicked();
    void AddPromoCodeClicked();
    void DiscountClicked(bool AClientDiscount);
    void RecalcClicked();
    void DepositBackClicked();
    void PayClicked();
    void FastSelectClicked(int AIndex);
    // The item picker of the dialog; true when confirmed.
    bool SelectItems(bool AAddMode, const TDateTimePeriod &APeriod, TIDs &AIDs);
    // Asks the execution date of a service line (today, or the order's
    // start when later, when 0); true when confirmed.
    bool SelectServiceDate(const QString &ACaption, TDateTime &ADate);
    bool EditLineNotes(const QString &ATitle, QString &ANotes);

    // The states the cancel dialog put back (posted, then selected).
    Q_INVOKABLE void RestoreState(int AState);

protected:
    // The notes row follows the size of its panel.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void BuildHead();
    void BuildCalcPage();
    void BuildTabs();
    void BuildAdditsTab();
    void CreateFastSelectBoxes();
    void FinishShowValues();
    void UpdateVisibility();
    void UpdateAdditsTab();
    void UpdateItemsCommands();
    void UpdateClientsCommands();
    void NeedUpdateCalc(TNeedUpdateCalcs AReasons);
    void Changed();
    void ShowItems();
    void ShowClients();
    // Places, caption and the per-guest prices after the guests changed.
    void ClientsChanged();
    // Selects a new line of the calculation and edits the field.
    void FocusLine(const TID &ALine, TTlmField *AField);
    void CalcGridCanEditCell(TTlmField *AField, bool &ACanEdit);
    void CalcGridBeforeDeleting(TIDs &ALines);
    void CalcGridCellDblClick(TTlmField *AField);
    TDateTimePeriod PickerPeriod() const;
    TIDs Chain() const;
    // The forms tab's panel, made when missing; nullptr without the tab.
    TOrderBSOSubForm *FormsPanel();
    // The payments tab's panel, made when missing; nullptr without the tab.
    IOrderPaymentsPanel *MakePaymentsPanel();

    // Saves with the checks locked.
    void ApplyWithoutChecks();
    void SetTabVisible(TEditFormTabObject *ATab, bool AVisible);
    bool EditWindowShowing() const;

    TOrderFormModel FModel;
    QPointer<TOrderEditForm> FEditWindow;
    int FLockCount = 0;
    // While the model loads an order, the controls do not speak for it.
    int FLoadingCount = 0;
    bool FRepairHidden = false;

    QPointer<QWidget> FHead;
    QPointer<QWidget> FCalcPage;
    TDateEdit *FDateFrom = nullptr;
    TDateEdit *FDateTo = nullptr;
    QLabel *FDash = nullptr;
    TComEdit *FTimeFrom = nullptr;
    TComEdit *FTimeTo = nullptr;
    QToolButton *FFastStart = nullptr;
    QToolButton *FFastFinish = nullptr;
    QToolButton *FAutoProlong = nullptr;
    QLabel *FCleaningWarn = nullptr;
    QRadioButton *FStateRadios[7] = {};
    QLabel *FItemsLabel = nullptr;
    TRefsSubForm *FItems = nullptr;
    QPushButton *FSelectItems = nullptr;
    QPushButton *FAddItems = nullptr;
    QPushButton *FDeleteItem = nullptr;
    QAction *FShowInMatrix = nullptr;
    TIDs FDeletingItems;
    QLabel *FClientsLabel = nullptr;
    TRefsSubForm *FClients = nullptr;
    QPushButton *FAddClient = nullptr;
    QAction *FApplyClientDiscount = nullptr;
    QAction *FXMLFMS = nullptr;
    QAction *FPrintFMSNotify = nullptr;
    QAction *FPrintFMSOutNotify = nullptr;
    QAction *FPrintFMSHireNotify = nullptr;
    QAction *FPrintFMSDismissNotify = nullptr;
    QLabel *FPlacesLabel = nullptr;
    TComEdit *FPlaces = nullptr;
    QLabel *FPromouterLabel = nullptr;
    TComEdit *FPromouter = nullptr;
    TIDs FPromouterRecords;
    QToolButton *FPromoSalaryOnSale = nullptr;
    TWrapperDB *FNotesWrapper = nullptr;

    TEditFormTabObject *FMainTab = nullptr;
    TEditFormTabObject *FCalcTab = nullptr;
    TEditFormTabObject *FInvoicesTab = nullptr;
    TEditFormTabObject *FFormsTab = nullptr;
    TEditFormTabObject *FAdditsTab = nullptr;
    TEditFormTabObject *FPaymentsTab = nullptr;
    TEditFormTabObject *FMessagingWaveTab = nullptr;
    QWidget *FMessagingWavePage = nullptr;
    TMessagingWaveSubForm *FMessagingWaveSubForm = nullptr;
    QWidget *FPaymentsPage = nullptr;
    IOrderPaymentsPanel *FPaymentsPanel = nullptr;
    QPointer<QWidget> FPaymentsWidget;
    QLabel *FPricePerLabel = nullptr;
    QRadioButton *FPricePerDay = nullptr;
    QRadioButton *FPricePerHour = nullptr;
    QRadioButton *FPricePerMonth = nullptr;
    QComboBox *FPriceNumber = nullptr;
    TEnumInComboBoxBind *FPriceNumberBind = nullptr;
    TGridSubForm *FCalcGrid = nullptr;
    QWidget *FFastSelectPanel = nullptr;
    QList<QCheckBox *> FFastSelectBoxes;
    QLabel *FPriceLabel = nullptr;
    QLabel *FPriceReceivedLabel = nullptr;
    QLabel *FPriceNeedLabel = nullptr;
    QLabel *FPriceNeedCaption = nullptr;
    QPushButton *FPay = nullptr;
    QPushButton *FPrintCashReg = nullptr;
    QPushButton *FPrint = nullptr;
    QList<QAction *> FPrintClientOrders;
    QWidget *FPrePriceRow = nullptr;
    TComEdit *FPrePrice = nullptr;
    TComEdit *FLoyaltyCard = nullptr;
    TRefInEditBind *FLoyaltyCardBind = nullptr;
    QPushButton *FStaleBar = nullptr;
    TOrderInvoicesSubForm *FInvoicesSubForm = nullptr;
    // The forms tab's panel (made at its first showing, or for the cancel
    // dialog) and what the save sees of it.
    TOrderBSOSubForm *FFormsPanel = nullptr;
    std::unique_ptr<IOrderFormForms> FFormsAdapter;
    QWidget *FFormsPage = nullptr;
    TCustomWrap *FProlongCalcMode = nullptr;
    std::unique_ptr<TBarcodeNotifier> FBarcodeNotifier;
};

// "NewOrdersDateTo" of the database: today's order ends today (1) or tomorrow.
TDateTimePeriod NewOrderPeriodToday();

// The executors of the Orders table (add, add with a kind, an item and a
// period, edit). A modal add answers whether the order was saved.
bool OrderFormExecuteAdd(TAddFormParams &AParams);
bool OrderFormExecuteAddEx(TAddFormParams &AParams, int AOrderKind, const TID &AItem,
                           bool ATimeSpecified, const TDateTimePeriod &APeriod);
bool OrderFormExecuteEdit(TEditFormParams &AParams);
// The order dialog as the Orders table's add and edit executor and the
// chessboard's add hook; the scanner module's description.
void RegisterOrderForms();
