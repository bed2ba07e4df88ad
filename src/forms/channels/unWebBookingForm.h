#pragma once
// The settings of the booking page on the customer's site: the service
// switch and notification address, the texts of the wizard's steps, the
// confirmation and online payment (TWebConfirmationForm), the design files,
// and the embed code with the link to the shared public page. The record is
// the one "WebBooking" record; the switch, the address, the agent of web
// orders, the no-items message, the map and the promo-code input are general
// values written with it.
#include "forms/edit/unEditForm.h"

#include <functional>

class QMenu;
class QTabWidget;
class QToolButton;
class TCheckBoxWrap;
class TCheckListBoxWrap;
class TComboBoxFixedWrap;
class TEditWrap;
class TLabelWrap;
class TMemoWrap;
class TWebConfirmationFields;
class TWebBookingTable;
class TWrapContainer;
class TWrapperDB;

// The payment services of the list, by index: list text and stored key.
struct TWebPaymentService {
    QString Caption;
    QString Key;
};
const QList<TWebPaymentService> &WebPaymentServices();
// The list index of a stored key: unknown and empty keys give 0.
int WebPaymentServiceIndex(const QString &AKey);

// The confirmation and payment rows, added into the host's edit window.
class TWebConfirmationForm
{
public:
    // Builds the rows into AWrapper of the host's window and binds them.
    void Initialize(TEditForm *AEditForm, TWrapperDB *AWrapper, TWebConfirmationFields *AConfirmation);
    void ShowValues();
    void CheckValues() {}
    void ApplyValues();
    // Raised on every change (the host marks its record changed).
    std::function<void()> OnDataChanged;
    // Shows a hint to the user (a tool tip by default; tests record it).
    std::function<void(const QString &AHint)> ShowHint;

    TComboBoxFixedWrap *PaymentService() const { return FPaymentService; }
    TWrapContainer *Group(int AIndex) const { return FGroups.value(AIndex); }
    TCustomWrap *CustomPage() const { return FCustomPage; }
    // Inserts the macro text of the menu's item as its click does.
    void InsertMacro(const QString &AMacro);
    QMenu *MacrosMenu() const { return FMacrosMenu; }

private:
    void ServiceChanged();

    TEditForm *FEditForm = nullptr;
    TWebConfirmationFields *FConfirmation = nullptr;
    TComboBoxFixedWrap *FPaymentService = nullptr;
    QList<TWrapContainer *> FGroups;
    TCustomWrap *FCustomPage = nullptr;
    QMenu *FMacrosMenu = nullptr;
    bool FShowing = false;
};

class TWebBookingForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    TWebBookingForm();
    ~TWebBookingForm() override;
    void Build(TWebBookingTable *ATable);

    TWebConfirmationForm *ConfirmationForm() const { return FConfirmationForm.get(); }
    TCheckBoxWrap *EnabledBox() const { return FEnabled; }
    TEditWrap *EmailEdit() const { return FEmail; }
    TComboBoxFixedWrap *PartnerBox() const { return FPartner; }
    TMemoWrap *NoItemsMemo() const { return FNoItems; }
    TCheckBoxWrap *UseItemPositionsBox() const { return FUseItemPositions; }
    TEditWrap *ItemPositionsMapEdit() const { return FItemPositionsMap; }
    TCheckBoxWrap *ShowPromoCodeBox() const { return FShowPromoCode; }
    TCustomWrap *InitialQueryRow() const { return FInitialQuery; }
    TCustomWrap *StylesRow() const { return FStyles; }
    TCustomWrap *ScriptRow() const { return FScript; }
    TComboBoxFixedWrap *FilialBox() const { return FFilial; }
    TCheckListBoxWrap *ItemsList() const { return FItems; }
    TComboBoxFixedWrap *PromouterBox() const { return FPromouter; }
    TMemoWrap *CodeMemo() const { return FCode; }
    // The code as made (lines ended by CR LF), as the memo shows it.
    const QString &CodeText() const { return FCodeText; }
    TEditWrap *WebPagePubEdit() const { return FWebPagePub; }
    TCustomWrap *Row(const QString &AFieldName) const { return FRows.value(AFieldName); }
    // The pages of the wizard's six steps.
    QTabWidget *StepPages() const { return FSteps; }

    // Makes the code and the link anew; a change of the code warns once
    // while warnings are allowed.
    void GenerateCode();
    // The warning box (tests record it).
    std::function<void(const QString &AText, const QString &ACaption)> Warn;
    // The database account the booking page serves (the active store
    // account; tests give their own).
    static void SetAccountNameProc(std::function<QString()> AProc);

protected:
    void DoShowValues(bool AIsRecordCopy) override;
    void DoApplyValues() override;

private:
    void AddMainTab();
    void AddStepsTab();
    void AddDesignTab();
    void AddCodeTab();
    TCustomWrap *AddRow(TWrapperDB *AWrapper, const QString &AFieldName, TWrapOptions AOptions = {});
    // Runs AProc with warnings held back, then allows them again.
    void RegenerateQuietly();
    QString BindText(TCustomWrap *ARow);

    TWebBookingTable *FTable = nullptr;
    std::unique_ptr<TWebConfirmationForm> FConfirmationForm;
    QTabWidget *FSteps = nullptr;
    QHash<QString, TCustomWrap *> FRows;
    TCheckBoxWrap *FEnabled = nullptr;
    TEditWrap *FEmail = nullptr;
    TComboBoxFixedWrap *FPartner = nullptr;
    QList<QString> FPartnerIDs;
    TMemoWrap *FNoItems = nullptr;
    TCheckBoxWrap *FUseItemPositions = nullptr;
    TEditWrap *FItemPositionsMap = nullptr;
    TCheckBoxWrap *FShowPromoCode = nullptr;
    TCustomWrap *FInitialQuery = nullptr;
    TCustomWrap *FStyles = nullptr;
    TCustomWrap *FScript = nullptr;
    TComboBoxFixedWrap *FFilial = nullptr;
    QList<QString> FFilialIDs;
    TCheckListBoxWrap *FItems = nullptr;
    QList<QString> FItemIDs;
    TComboBoxFixedWrap *FPromouter = nullptr;
    QList<QString> FPromouterIDs;
    TMemoWrap *FCode = nullptr;
    QString FCodeText;
    TEditWrap *FWebPagePub = nullptr;
    bool FAllowInform = false;
    bool FShowingValues = false;
};

// "Настройки": opens the settings of the one record, or brings its open
// window to the front.
bool WebBookingFormExecute();
