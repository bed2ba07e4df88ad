#pragma once
// The person card: the one record dialog of every person table (clients,
// partners, employees, own companies). It drives a record edit window: its
// tabs hold the person's or the company's rows, the window binds them to the
// record and stores it; the card adds what is not a plain bind (gender,
// phone and its additional numbers, the document watch, relations kept
// one-sided), the checks on OK and the conversion of a person into a
// company. Whether it shows a person or a company is decided when it opens.
//
// The input helpers of the main and passport tabs (name case and
// suggestions, phone list and call, SNILS, addresses, dictionary pickers, a
// scanned document) are in unPersonFormHelpers.cpp.
//
//   TAddFormParams params(Clients());
//   PersonFormExecuteAdd(params, QStringLiteral("Добавление клиента"));
#include "base/knots/cuNode.h"
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "base/values/cuPhoneText.h"
#include "controls/layout/baWrapper.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/binds/unSuggestions.h"
#include "forms/persons/unPersonFormRules.h"

#include <QObject>
#include <QPointer>

class TPhoneEditInput;

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QWidget;
class TGridCore;
class TGridSubForm;
class TMacros;
class TMessagingWaveSubForm;
class TItfObject;
class TCheckBoxWrap;
class TCustomPersonsTable;
class TCustomWrap;
class TEditForm;
class TEditFormTabObject;
class TEditWrap;
class TImageSubFormWrap;
class TLabelWrap;
class TMessagingWaveSubForm;
class TButtonWrap;
class TRadioButtonsWrap;
class TRefsSubForm;
class TRefsSubFormWrap;
class TTlmField;
class TWrapperDB;
class TCustomWrapContainer;
class TCustomPassportScanner;

// The migration-service notices of the further tab.
enum TPersonFMSNotice { pfnArrival, pfnDeparture, pfnHire, pfnDismiss };

// What later parts give the card; each stays empty until its part installs
// it, and its control stays away meanwhile.
struct TPersonFormHooks {
    // Stands in for the phone list (the extras dialog of a main number and
    // its additional numbers; tests give their own): caption, caption of the
    // main number, read-only, the main number as stored, its format and the
    // additional numbers (the "Addits" knot text); true on OK.
    std::function<bool(const QString &ACaption, const QString &AMainCaption, bool AReadOnly,
                       QString &AMain, TPhoneFormat &AFormat, QString &AAddits)>
        PhoneList;
    // Connects the user with a number through the telephony service chosen
    // by general value "70" (with its credentials).
    std::function<void(const TPhoneCallRequest &ARequest)> PhoneCall;
    // Adds a file to the record's attached files (the window's files tab).
    std::function<void(TEditForm *AForm, const QString &AFileName)> AttachFile;
    // Makes the scanner of the card (tests give one of their own); empty:
    // the document reader's scanner.
    std::function<std::unique_ptr<TCustomPassportScanner>()> MakeScanner;
    // Whether Shift is held (a name given to a new card is then left as
    // it is); empty: the keyboard's state. Tests replace it.
    std::function<bool()> ShiftHeld;
    // Prints the reconciliation act with the card's person (a client or a
    // partner) for the period; the command is there while it is installed
    // and its module is on.
    std::function<void(TTlmTable *ATable, const TID &APerson, const TDatePeriod &APeriod)>
        VerificationAct;
    // Prints a notice for the located record of the table; empty: the
    // spreadsheet notices themselves. Tests replace it.
    std::function<void(TPersonFMSNotice ANotice, TTlmTable *ATable)> PrintFMSNotice;
    // Makes the communication-history panel of a client's messages tab,
    // initialised in AParent; the tab stays away while it is empty.
    std::function<TMessagingWaveSubForm *(QWidget *AParent)> MessagesPanel;
};
TPersonFormHooks &PersonFormHooks();

class TPersonForm : public QObject
{
    Q_OBJECT
public:
    TPersonForm();
    ~TPersonForm() override;

    // Builds the card on a new edit window for the table and the kind of
    // record; AEditing: an existing record will be shown.
    void Initialize(TCustomPersonsTable *ATable, bool AIsCompany, bool AEditing);
    TEditForm *EditForm() const;
    TCustomPersonsTable *Table() const { return FTable; }
    bool IsCompany() const { return FIsCompany; }
    const TPersonCardLayout &Layout() const { return FLayout; }

    // The edit window's steps.
    void NewRecord();
    void ShowValues();
    void CheckValues();
    void ApplyValues();
    void AfterApply();

    // The add routine's given values: a name (capitalised unless asked not
    // to) with the gender guessed from it, and a phone.
    void SetGivenName(const QString &AName, bool ANormalize);
    void SetGivenPhone(const QString &APhone);

    // ---- helpers (unPersonFormHelpers.cpp)
    // Selects the gender a name gives, when the card has the radios.
    void SetGenderByName(const QString &AName);
    void NameChanged();
    // A pause in typing: one suggestion task at a time.
    void StartSuggestions();
    bool SuggestionsRunning() const { return FFillTask != nullptr; }
    void SuggestionChosen(int AIndex);
    void PhoneChanged();
    void PhoneListClicked();
    void CallClicked();
    // A notice button: the record stored first, then located and printed.
    void FMSNoticeClicked(TPersonFMSNotice ANotice);
    // The verification act: the record stored first, a period asked, the
    // act printed for it.
    void VerificationActClicked();
    // The related persons' list: flagged lines, their icons, the card's own
    // picker for a new relation.
    void BuildRelations(TRefsSubForm *AList);
    void SNILSKeyReleased(int AKey);
    void SameAddressClicked(bool AByUser);
    void RegistrationAddressChanged(int APart);
    void PickPassportKind();
    void PickIssuedBy();
    void PickNationality();
    void PickKPP();
    void ScanClicked();
    void ScanFinished();
    void ForeignChanged();
    void ConvertToCompanyClicked();
    void RefreshIcon();

    // ---- the card's controls, for its handlers and tests (nullptr when the
    // layout has none)
    TEditWrap *NameWrap() const { return FName; }
    TLabelWrap *LatinWarnWrap() const { return FLatinWarn; }
    TRadioButtonsWrap *GenderWrap() const { return FGender; }
    TEditWrap *PhoneWrap() const { return FPhone; }
    TButtonWrap *PhoneCallWrap() const { return FPhoneCallButton; }
    TButtonWrap *ScanButtonWrap() const { return FPassportScannerButton; }
    TEditWrap *EmailWrap() const { return FEmail; }
    TEditWrap *BirthdayWrap() const { return FBirthday; }
    TCheckBoxWrap *ForeignWrap() const { return FForeign; }
    TCheckBoxWrap *SameAddrWrap() const { return FSameAddr; }
    TEditWrap *SNILSWrap() const { return FSNILS; }
    TCheckBoxWrap *DocumentLimitsDelayWrap() const { return FDocumentLimitsDelay; }
    TEditWrap *DocumentLimitsDelayDaysWrap() const { return FDocumentLimitsDelayDays; }
    TCheckBoxWrap *BlackListWrap() const { return FBlackList; }
    TRefsSubFormWrap *RelationsWrap() const { return FRelations; }
    TImageSubFormWrap *ImageWrap() const { return FImage; }
    TEditFormTabObject *MainTab() const { return FMainTab; }
    TEditFormTabObject *RequisitesTab() const { return FRequisitesTab; }
    TEditFormTabObject *PassportTab() const { return FPassportTab; }
    TEditFormTabObject *ForeignTab() const { return FForeignTab; }
    TEditFormTabObject *FurtherTab() const { return FFurtherTab; }
    QAction *ConvertToCompanyAction() const { return FConvertToCompanyMenuItem; }
    TCustomPassportScanner *PassportScanner() const { return FPassportScanner.get(); }
    TPhoneFormat PhoneFormat() const { return FPhoneFormat; }
    const QString &AdditPhones() const { return FAdditPhones; }
    // ---- list tabs (unPersonFormTabs.cpp; nullptr when the card has none)
    TEditFormTabObject *ScheduleTab() const { return FScheduleTab; }
    TEditFormTabObject *TasksTab() const { return FTasksTab; }
    TEditFormTabObject *PromoCodesTab() const { return FPromoCodesTab; }
    TEditFormTabObject *LoyaltyCardsTab() const { return FLoyaltyCardsTab; }
    TEditFormTabObject *BalanceTab() const { return FBalanceTab; }
    TEditFormTabObject *AgreementsTab() const { return FAgreementsTab; }
    TEditFormTabObject *OrdersTab() const { return FOrdersTab; }
    // The communication history of a client, its panel made at the first
    // showing.
    TEditFormTabObject *MessagingWaveTab() const { return FMessagingWaveTab; }
    TMessagingWaveSubForm *MessagingWaveSubForm() const { return FMessagingWaveSubForm; }
    // The card's main phone and e-mail as the history looks them up
    // (each empty when the card holds none that can be used).
    QString MessagingPhone() const;
    QString MessagingEmail() const;
    // The grids of the tabs once shown.
    TGridSubForm *LoyaltyCardsGrid() const { return FLoyaltyCardsGrid; }
    TGridSubForm *BalanceGrid() const { return FBalanceGrid; }
    TGridSubForm *OrdersGrid() const { return FOrdersGrid; }
    QWidget *BalanceSummaryPanel() const { return pnBalanceSummary; }
    QLabel *BalanceLabel() const { return FBalanceValue; }
    QLabel *InitialBalanceLabel() const { return FInitialBalanceValue; }
    QLabel *FinalBalanceLabel() const { return FFinalBalanceValue; }
    // "Выдать карту": a card without an owner becomes this client's.
    void IssueLoyaltyCard();
    // "Пополнение" (ARefund false) and "Возврат" of the balance.
    void BalanceMove(bool ARefund);
    // "Все движения средств": every money movement, or the balance ones.
    void ToggleAllMoves();
    bool AllMovesShown() const { return FAllMoves; }
    // Recomputes the summary over the balance tab.
    void RefreshBalanceSummary();
    // The macros of the balance and orders grids' printouts: the stored
    // person under "PERSON.", the grid's date-filter period as START and
    // FINISH, and for the balance the two period balances.
    void FillListPrintMacros(TGridCore *AGrid, TMacros *AMacros, TTlmField *ADateField,
                             bool ABalance);

    // The edit of a field's row, nullptr when the card has none.
    TEditWrap *FieldEdit(TTlmField *AField) const;
    // The five edits of an address group's row (post index to street
    // address; nullptr where the group has none).
    std::array<TEditWrap *, 5> AddressEdits(bool ARegistration) const;

private:
    // ---- building (unPersonFormLayout.cpp)
    void BuildMainTab();
    void BuildRequisitesTab();
    void BuildPassportTab();
    void BuildForeignTab();
    void BuildFurtherTab();
    void BuildFMSButtons(TWrapperDB *AWrapper);
    void BuildMoreMenu();
    void BuildListTabs();
    void BalanceGridInit(TGridSubForm *AGrid);
    void OrdersGridInit(TGridSubForm *AGrid);
    void MessagingTabShow();
    void BalanceTableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                            NativeInt AParam2);
    void AddAddressRows(TCustomWrapContainer *AContainer, class TTlmAddressFields *AGroup,
                        bool ARegistration, TWrapOptions AOptions);
    TEditWrap *AddEditRow(TCustomWrapContainer *AContainer, TTlmField *AField,
                          TWrapOptions AOptions);

    void CommonRefresh();
    void SetPhoneFormat(TPhoneFormat AFormat);
    void ShowPhone(const QString &AStored);
    void UpdateSameAddress();
    void SetEditText(TEditWrap *AWrap, const QString &AText);
    bool ApplyingSuggestion() const { return FLoading > 0; }
    void Changed();
    void SuggestionsDone(const TSuggestionList &AList);
    void FillFromScan(const TPassportScanResult &AResult);
    bool PickFromDict(TEditWrap *AWrap, class TTlmTable *ADict, QString &AName);

    QPointer<TEditForm> FEditForm;
    TCustomPersonsTable *FTable = nullptr;
    bool FIsCompany = false;
    bool FEditing = false;
    TPersonTableKind FKind = ptkOther;
    TPersonCardLayout FLayout;
    TWrapperDB *FMainWrapper = nullptr;
    TEditFormTabObject *FMainTab = nullptr;
    TEditFormTabObject *FRequisitesTab = nullptr;
    TEditFormTabObject *FPassportTab = nullptr;
    TEditFormTabObject *FForeignTab = nullptr;
    TEditFormTabObject *FFurtherTab = nullptr;
    TImageSubFormWrap *FImage = nullptr;
    TEditWrap *FName = nullptr;
    TLabelWrap *FLatinWarn = nullptr;
    TButtonWrap *FPassportScannerButton = nullptr;
    TRadioButtonsWrap *FGender = nullptr;
    TEditWrap *FPhone = nullptr;
    TPhoneEditInput *FPhoneInput = nullptr; // owned by the phone's edit
    TButtonWrap *FPhoneCallButton = nullptr;
    QString FAdditPhones;
    TPhoneFormat FPhoneFormat = pfRussiaShort;
    // The phone as the record showed it: OK keeps the stored text then.
    QString FShownPhone;
    TPhoneFormat FShownPhoneFormat = pfRussiaShort;
    TEditWrap *FEmail = nullptr;
    TEditWrap *FBirthday = nullptr;
    TCheckBoxWrap *FPersonalDataAgreement = nullptr;
    TCheckBoxWrap *FForeign = nullptr;
    TCheckBoxWrap *FSameAddr = nullptr;
    TEditWrap *FSNILS = nullptr;
    TCheckBoxWrap *FDocumentLimitsDelay = nullptr;
    TEditWrap *FDocumentLimitsDelayDays = nullptr;
    TCheckBoxWrap *FBlackList = nullptr;
    TRefsSubFormWrap *FRelations = nullptr;
    TIDs FRelationsInitial, FRelationsUnited;
    std::array<TEditWrap *, 5> FRegistrationEdits{};
    std::array<TEditWrap *, 5> FActualEdits{};
    QList<TCustomWrap *> FActualWraps;
    std::shared_ptr<std::atomic_bool> FFillTask;
    TSuggestionList FSuggestions;
    std::unique_ptr<TCustomPassportScanner> FPassportScanner;
    QAction *FConvertToCompanyMenuItem = nullptr;
    int FLoading = 0;
    TEditFormTabObject *FScheduleTab = nullptr;
    TEditFormTabObject *FTasksTab = nullptr;
    TEditFormTabObject *FPromoCodesTab = nullptr;
    TEditFormTabObject *FLoyaltyCardsTab = nullptr;
    TEditFormTabObject *FBalanceTab = nullptr;
    TEditFormTabObject *FAgreementsTab = nullptr;
    TEditFormTabObject *FOrdersTab = nullptr;
    TEditFormTabObject *FMessagingWaveTab = nullptr;
    QWidget *FMessagingWavePage = nullptr;
    TMessagingWaveSubForm *FMessagingWaveSubForm = nullptr;
    TGridSubForm *FLoyaltyCardsGrid = nullptr;
    TGridSubForm *FBalanceGrid = nullptr;
    TGridSubForm *FOrdersGrid = nullptr;
    QWidget *pnBalanceSummary = nullptr;
    QLabel *FBalanceValue = nullptr;
    QLabel *FInitialBalanceCaption = nullptr;
    QLabel *FInitialBalanceValue = nullptr;
    QLabel *FFinalBalanceCaption = nullptr;
    QLabel *FFinalBalanceValue = nullptr;
    bool FAllMoves = false;
    bool FBalanceListening = false;
};

// The card's executors. Each answers what the edit window answers (a new
// record stored); a failure while the card is prepared frees it and passes
// on.
//
// Initial values of the parameters: IsCompany (for tables that may hold
// companies) decides the layout; Name is capitalised for a person unless
// "ClientsNameNoFirstCaps" is on or Shift is held, and gives the gender;
// Phone decides the phone's format. All three are taken out of the
// parameters.
bool PersonFormExecuteAdd(TAddFormParams &AParams, const QString &ACaption);
// Adds the initial values given (IsCompany only when true; the texts when
// not empty) to a copy of the parameters.
bool PersonFormExecuteAddEx(const TAddFormParams &AParams, const QString &ACaption,
                            bool AIsCompany, const QString &AEmail, const QString &APhone,
                            const QString &AName);
bool PersonFormExecuteEdit(TEditFormParams &AParams, const QString &ACaption);
