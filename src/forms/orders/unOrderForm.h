#pragma once
// The order dialog: the booking of rooms or beds (or of services and goods
// only) over a period, with its guests, agent, state and price calculation.
// It never shows itself: it drives a record edit window, puts its head into
// the window's first tab and its calculation into the "Расчет" tab, and
// answers the window's steps of opening and saving. Its data and rules live
// in TOrderFormModel (src/orders), which the controls here mirror.
#include "base/cuID.h"
#include "base/cuPeriods.h"
#include "engine/tables/unAddFormParams.h"
#include "orders/unOrderFormModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TBarcodeNotifier;
class TBinds;
class TComEdit;
class TGridSubForm;
class TOrderInvoicesSubForm;
class TRefsSubForm;
class TWrapperDB;
class TEnumInComboBoxBind;
class TRefInEditBind;

// What the order dialog needs of the record edit window it drives.
class IOrderEditWindow
{
public:
    virtual ~IOrderEditWindow() = default;
    virtual QWidget *Window() = 0;
    // The window's binds: rows bound here are shown and written with the
    // record.
    virtual TBinds *Binds() = 0;
    // A tab showing APanel; answers its number.
    virtual int AddTab(const QString &ACaption, QWidget *APanel, int AImageIndex, int AMinWidth,
                       std::function<void()> AOnShow = {}, std::function<void()> AOnHide = {}) = 0;
    virtual void SetTabVisible(int ATab, bool AVisible) = 0;
    virtual void SetActiveTab(int ATab) = 0;
    // A panel along the window's bottom (nullptr removes it).
    virtual void SetBottomPanel(QWidget *APanel) = 0;
    virtual void SetCaption(const QString &ACaption) = 0;
    virtual void SetIconImage(int AImageIndex) = 0;
    // The record's values changed: closing asks to save.
    virtual void SetChanged() = 0;
    virtual bool Appending() const = 0;
    virtual bool Showing() const = 0;
    virtual TID RecordID() const = 0;
    // A new or changed record is saved first (the user is asked; No aborts).
    virtual void NeedChangesApplied() = 0;
    virtual void NeedRecordExisting() = 0;
    // Saves the record, without its checks when asked.
    virtual void ApplyValues(bool ALockChecks) = 0;
    // OK: saves and closes.
    virtual void PressOK() = 0;
    // Enter on the control goes to the window's key handling, not OK.
    virtual void SetBarcodeControl(QWidget *AControl) = 0;
};

// The later parts of the program the dialog opens; each stays empty until
// that part installs it, and the command that needs it stays hidden.
struct TOrderFormHooks {
    // The payment dialog: true when confirmed (with the transaction filled)
    // and, in APrintReceipt, whether a fiscal receipt is asked for.
    std::function<bool(const TIDs &AClients, TMoneyTransaction &ATransaction, bool &APrintReceipt)>
        PaymentFormExecute;
    // The order's fiscal receipt of a payment.
    std::function<void(const TID &AOrder, const TMoneyTransaction &ATransaction)> PrintReceipt;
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
    // The order's strict-report forms tab (issued forms, free ones).
    std::function<IOrderFormForms *(QWidget *AParent, const TIDs &AChain)> CreateFormsPanel;
    std::function<void(TIDs &AFree, TID &ARecommended)> FreeForms;
    std::function<void(const TID &AForm, TMoney AMoney)> AddPenaltyForm;
};
TOrderFormHooks &OrderFormHooks();

class TOrderForm : public QObject
{
    Q_OBJECT
public:
    TOrderForm();
    ~TOrderForm() override;

    TOrderFormModel &Model() { return FModel; }
    IOrderEditWindow *EditWindow() const { return FEditWindow; }

    // Builds the dialog on the edit window for an order kind, its binds
    // actual on the date.
    void Initialize(int AOrderKind, TDateTime AActualOnDate, IOrderEditWindow *AEditWindow);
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
    QDateEdit *DateFrom() const { return FDateFrom; }
    QDateEdit *DateTo() const { return FDateTo; }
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

    TOrderFormModel FModel;
    IOrderEditWindow *FEditWindow = nullptr;
    int FLockCount = 0;
    // While the model loads an order, the controls do not speak for it.
    int FLoadingCount = 0;
    bool FRepairHidden = false;

    QPointer<QWidget> FHead;
    QPointer<QWidget> FCalcPage;
    QDateEdit *FDateFrom = nullptr;
    QDateEdit *FDateTo = nullptr;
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
    QLabel *FPlacesLabel = nullptr;
    TComEdit *FPlaces = nullptr;
    QLabel *FPromouterLabel = nullptr;
    TComEdit *FPromouter = nullptr;
    TIDs FPromouterRecords;
    QToolButton *FPromoSalaryOnSale = nullptr;
    TWrapperDB *FNotesWrapper = nullptr;

    int FMainTab = -1;
    int FCalcTab = -1;
    int FInvoicesTab = -1;
    int FFormsTab = -1;
    int FAdditsTab = -1;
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
    QWidget *FPrePriceRow = nullptr;
    TComEdit *FPrePrice = nullptr;
    TComEdit *FLoyaltyCard = nullptr;
    TRefInEditBind *FLoyaltyCardBind = nullptr;
    QPushButton *FStaleBar = nullptr;
    TOrderInvoicesSubForm *FInvoicesSubForm = nullptr;
    IOrderFormForms *FFormsPanel = nullptr;
    QWidget *FFormsPage = nullptr;
    QWidget *FAdditsPage = nullptr;
    TWrapperDB *FAdditsWrapper = nullptr;
    std::unique_ptr<TBarcodeNotifier> FBarcodeNotifier;
};

// "NewOrdersDateTo" of the database: today's order ends today (1) or tomorrow.
TDateTimePeriod NewOrderPeriodToday();
