// The person card: opening, the new record's defaults, showing and storing
// what is not a plain bind, the checks on OK and the relations kept
// one-sided.
#include "forms/persons/unPersonForm.h"

#include "base/values/cuMoneyText.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPhoneEdit.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditForm.h"
#include "model/money/unCashboxTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPassportScanner.h"
#include "model/persons/unPartnersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/unGlobal.h"

#include <QApplication>

namespace
{

constexpr TLocalizedString sPersonFormContinue{u"Continue?", u"Продолжить?"};
constexpr TLocalizedString sPersonFormConfirmation{u"Confirmation", u"Подтверждение"};

} // namespace

// The one set of hooks lives in a function-local static, made at the first call. The reference is
// mutable, so whatever is installed through it is seen by every later call. Each hook is an empty
// std::function until then and has to be tested before it is called.
TPersonFormHooks &PersonFormHooks()
{
    static TPersonFormHooks hooks;
    return hooks;
}

TPersonForm::TPersonForm() = default;

// The stop flag is held by shared_ptr, so any other holder can still read it after the card is
// gone.
TPersonForm::~TPersonForm()
{
    // A running suggestion task hands nothing back any more.
    if (FFillTask)
        *FFillTask = true;
    // Released here while the card's other members still exist; left to member destruction, it
    // would go only after the members declared below it.
    FPassportScanner.reset();
    // FBalanceListening tells whether the card listens to the cash table. A listener left
    // registered would be called on a destroyed card.
    if (FBalanceListening && CashboxTable)
        CashboxTable->UnregisterListener(
            TItfNotifyEvent::Method(this, &TPersonForm::BalanceTableNotify));
}

// The member is a QPointer, so this gives nullptr before Initialize and again once the window has
// been destroyed.
TEditForm *TPersonForm::EditForm() const
{
    return FEditForm;
}

// FLoading counts nested stretches in which the card itself sets values. Only at zero does a
// change count as the user's, so each increment needs its decrement.
void TPersonForm::Changed()
{
    if (FLoading == 0 && FEditForm)
        FEditForm->SetChanged();
}

// An equal text returns early, so setting the same value again marks nothing.
void TPersonForm::SetEditText(TEditWrap *AWrap, const QString &AText)
{
    if (!AWrap || AWrap->Value() == AText)
        return;
    AWrap->SetValue(AText);
    // The bind is marked separately because Changed does nothing while FLoading is raised. That is
    // the case in NewRecord, whose presets must still count as changed.
    if (FEditForm)
        if (TBind *bind = FEditForm->Binds()->Get(AWrap))
            bind->MarkChanged();
    Changed();
}

// The order matters: the table's kind feeds the layout, the layout decides which tabs are built,
// and the edit window must exist before the Build methods fill it. The texts and phone are shown
// later, through the steps handed to the window.
void TPersonForm::Initialize(TCustomPersonsTable *ATable, bool AIsCompany, bool AEditing)
{
    TWaitCursor wait;
    LogInfo(QStringLiteral("PersonForm.Initialize.Begin"));
    FTable = ATable;
    FIsCompany = AIsCompany;
    FEditing = AEditing;
    // A table that matches none of these keeps FKind at ptkOther. The own companies have no cast
    // of their own here: they are recognised by asking an extended persons table.
    if (dynamic_cast<TClientsTable *>(ATable))
        FKind = ptkClients;
    else if (dynamic_cast<TPartnersTable *>(ATable))
        FKind = ptkPartners;
    else if (dynamic_cast<TEmployeesTable *>(ATable))
        FKind = ptkEmployees;
    else if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(ATable); ext && ext->IsOwnCompany())
        FKind = ptkOwnCompanies;

    TPersonCardInput input;
    input.Kind = FKind;
    input.IsCompany = AIsCompany;
    input.Editing = AEditing;
    input.InDataBase = !ATable->GetIsIndependent();
    input.ExtPersons = dynamic_cast<TCustomExtPersonsTable *>(ATable) != nullptr;
    input.ForeignActive = ATable->IsForeign()->Active();
    if (auto *clients = dynamic_cast<TClientsTable *>(ATable))
        input.DiscountActive = clients->Discount()->Active();
    if (auto *employees = dynamic_cast<TEmployeesTable *>(ATable))
        input.HideInScheduleActive = employees->HideInEmployeeWorkSchedule()->Active();
    if (auto *marks = dynamic_cast<TMarksTable *>(ATable->MarksTable()))
        input.ManualMarks = ATable->Marks() && ATable->Marks()->Active() && marks->HasManualMarks(0);
    // The settings are read inside a lambda so that the lock covers both the move to record 0 and
    // the read, and is released before the window is built. An empty settings table gives an empty
    // variant, which counts as false.
    if (TGenTable *gen = Gen(); gen && gen->ClientsNameNoFirstCaps()->Active())
        input.ClientsNameNoFirstCaps = VarToBoolOrFalse(
            [&] {
                TTableReadLock lock(gen);
                gen->SetCurrentRecordIndex(0);
                return gen->RecordCount() > 0 ? gen->ClientsNameNoFirstCaps()->AsVariant()
                                              : TVariant();
            }());
    // The hook is looked at once, when the card opens; installing it later does not change the
    // layout of a card already built.
    input.CallAvailable = bool(PersonFormHooks().PhoneCall);
    TTlmCustomDataBase *db = ATable->DataBase();
    // Without a database the list is empty, so ModuleOn answers false for every module. The lambda
    // holds its own copy of the list and does not depend on this local variable.
    const TIntegerDynArray modules = db ? db->EnabledModules() : TIntegerDynArray();
    input.ModuleOn = [modules](int AModule) { return modules.contains(AModule); };
    FLayout = PersonCardLayout(input);

    FEditForm = new TEditForm(QApplication::activeWindow());
    // The window drives the card through these callbacks, and each captures the bare this pointer.
    // The card therefore has to exist for as long as the window may call them.
    FEditForm->Initialize(
        this, ATable, [this](TEditForm *) { NewRecord(); },
        [this](TEditForm *, bool) { ShowValues(); }, [this](TEditForm *) { CheckValues(); },
        [this](TEditForm *) { ApplyValues(); }, [this](TEditForm *) { AfterApply(); },
        [this](TEditForm *) {
            // Stored: what the edit shows now is what the record holds.
            FShownPhone = FPhone ? FPhone->Value() : QString();
            FShownPhoneFormat = FPhoneFormat;
        });
    // Outside a database only a user who may change the settings changes
    // the record.
    if (!db && GeneralValuesTable && !GeneralValuesTable->UserHasWriteAccess())
        FEditForm->SetReadOnly(true);
    // Raised for the whole building, so that values set on new controls do not mark the record as
    // changed. If a Build method throws, the count stays raised, but the executors then delete the
    // card.
    ++FLoading;
    LogInfo(QStringLiteral("PersonForm.Initialize.Main"));
    BuildMainTab();
    LogInfo(QStringLiteral("PersonForm.Initialize.Main.3"));
    // A company gets the requisites tab in place of the passport tab, and the foreign tab is
    // considered for persons only. Code shared by both kinds must therefore test the controls of
    // these tabs for nullptr.
    if (AIsCompany) {
        LogInfo(QStringLiteral("PersonForm.IsCompany"));
        BuildRequisitesTab();
    } else {
        LogInfo(QStringLiteral("PersonForm.NotIsCompany"));
        BuildPassportTab();
        if (FLayout.ForeignTab) {
            LogInfo(QStringLiteral("PersonForm.Foreign"));
            BuildForeignTab();
        }
    }
    LogInfo(QStringLiteral("PersonForm.Initialize.Main.4"));
    if (FLayout.FurtherTab)
        BuildFurtherTab();
    LogInfo(QStringLiteral("PersonForm.Initialize.Main.5"));
    BuildListTabs();
    if (ATable->UserDataFields())
        FEditForm->AddUserDataFieldsTabs();
    LogInfo(QStringLiteral("PersonForm.Initialize.Main.6"));
    BuildMoreMenu();
    LogInfo(QStringLiteral("PersonForm.Initialize.Main.7"));
    // Chosen after all the tabs have been added, so the card opens on the main tab with the name
    // ready for typing.
    FEditForm->SetActiveTab(FMainTab);
    FEditForm->SetInitialControl(FName);
    --FLoading;
    LogInfo(QStringLiteral("PersonForm.Initialize.End"));
}

// The format is remembered even when the card has no phone edit; the edit's mask follows it when
// there is one.
void TPersonForm::SetPhoneFormat(TPhoneFormat AFormat)
{
    FPhoneFormat = AFormat;
    if (FPhone)
        FPhone->SetEditMask(PhoneFormatMask(AFormat));
}

// The text is laid out by the current FPhoneFormat, so SetPhoneFormat has to come first, as in
// ShowValues and SetGivenPhone.
void TPersonForm::ShowPhone(const QString &AStored)
{
    if (FPhone)
        FPhone->SetValue(PhoneShownText(AStored, FPhoneFormat));
}

// The bind is marked by hand because FLoading holds back the usual change mark. The gender is
// guessed from the text the edit now holds, which is the name after any change of case.
void TPersonForm::SetGivenName(const QString &AName, bool ANormalize)
{
    if (!FName)
        return;
    ++FLoading;
    FName->SetValue(ANormalize ? NormalizeNameCase(AName) : AName);
    if (TBind *bind = FEditForm->Binds()->Get(FName))
        bind->MarkChanged();
    --FLoading;
    SetGenderByName(FName->Value());
}

void TPersonForm::SetGivenPhone(const QString &APhone)
{
    ++FLoading;
    // A phone laid out as the short Russian form, or given as its digits,
    // keeps that form; any other takes the format its punctuation matches.
    TPhoneFormat format = GetPhoneFormat(APhone, true);
    // When the punctuation matches no format, the phone's characters are laid out anew; a result
    // of exactly 14 characters is taken as a complete short Russian number.
    if (format == pfFree && FormatPhoneNumber(ExtractPhoneChars(APhone)).size() == 14)
        format = pfRussiaShort;
    SetPhoneFormat(format);
    // The short form is shown from the extracted characters alone, while any other format keeps
    // the punctuation it was recognised by.
    ShowPhone(format == pfRussiaShort ? ExtractPhoneChars(APhone) : APhone);
    --FLoading;
}

void TPersonForm::NewRecord()
{
    ++FLoading;
    TGenTable *gen = Gen();
    // Held to the end of the method, because all the reads below depend on the settings table
    // staying at record 0.
    TTableReadLock lock(gen);
    const bool genRecord = gen && gen->RecordCount() > 0;
    if (genRecord)
        gen->SetCurrentRecordIndex(0);
    // A phone handed over by SetGivenPhone already has digits and a format of its own, which the
    // default for new records must not replace.
    if (FPhone && !HasDigit(FPhone->Value())) {
        TPhoneFormat format = pfRussiaShort;
        // The setting is a plain number, so it is clamped before the cast: anything above pfFree
        // becomes pfFree, anything below pfRussiaShort becomes pfRussiaShort.
        if (genRecord && gen->NewClientsPhoneFormat()->Active() &&
            !gen->NewClientsPhoneFormat()->IsNull())
            format = TPhoneFormat(std::clamp(gen->NewClientsPhoneFormat()->Value(), int(pfRussiaShort),
                                             int(pfFree)));
        SetPhoneFormat(format);
    }
    if (genRecord && FPersonalDataAgreement && gen->NewClientsPersonalDataAgreement()->Active())
        FPersonalDataAgreement->SetChecked(gen->NewClientsPersonalDataAgreement()->Value());
    if (genRecord && !FIsCompany) {
        // Presets fill only what the caller's values left empty.
        const auto preset = [this](TEditWrap *AWrap, TTlmStringField *AFrom) {
            if (AWrap && AFrom && AFrom->Active() && AWrap->Value().isEmpty() && !AFrom->IsNull())
                SetEditText(AWrap, AFrom->Value());
        };
        const auto presetAddress = [&](const std::array<TEditWrap *, 5> &AEdits,
                                       TTlmAddressFields *AFrom) {
            if (!AFrom)
                return;
            // Parts 1 to 3 are preset. Part 0, the post index, and part 4, the street address, are
            // left as they are.
            preset(AEdits[1], AFrom->Country());
            preset(AEdits[2], AFrom->Region());
            preset(AEdits[3], AFrom->City());
        };
        presetAddress(FRegistrationEdits, gen->NewClientsYAddr());
        presetAddress(FActualEdits, gen->NewClientsLAddr());
        preset(FieldEdit(FTable->PassportKind()), gen->NewClientsPassportKind());
        preset(FieldEdit(FTable->Nationality()), gen->NewClientsNationality());
    }
    --FLoading;
    CommonRefresh();
    if (FName)
        if (auto *edit = FName->Edit()) {
            // With the selection dropped and the cursor at the end, typing continues a name
            // already given and does not replace it.
            edit->deselect();
            edit->setCursorPosition(int(edit->text().size()));
        }
}

void TPersonForm::ShowValues()
{
    ++FLoading;
    if (FGender && !FTable->Gender()->IsNull())
        FGender->SetSelectedValue(FTable->Gender()->Value());
    // The format is worked out from the stored text and the FullPhoneSpecified flag that
    // ApplyValues writes, and is set before the phone is shown.
    const QString phone = FTable->Phone()->Value();
    SetPhoneFormat(PhoneShownFormat(phone, FTable->FullPhoneSpecified()->Value()));
    ShowPhone(phone);
    // Taken back from the edit and not from the record, because CheckValues and ApplyValues later
    // compare it with the edit's text, which may be laid out differently from the stored one.
    FShownPhone = FPhone ? FPhone->Value() : QString();
    FShownPhoneFormat = FPhoneFormat;
    FAdditPhones = FTable->AdditPhones()->Value();
    if (FDocumentLimitsDelay && FDocumentLimitsDelayDays) {
        const TDocumentWatchShown watch =
            DocumentWatchShown(FTable->DocumentLimitsDelay()->AsVariant(), LocalDateToday());
        FDocumentLimitsDelay->SetChecked(watch.Checked);
        FDocumentLimitsDelayDays->SetValue(watch.Days);
    }
    // The list shows the relations in both directions. If this record A holds B, and C holds A,
    // the list is B and C. The contains test keeps a record that is related both ways from
    // appearing twice.
    if (FRelations) {
        const TID self = FTable->Cur();
        FRelationsInitial = FTable->Relations()->Value();
        FRelationsUnited = FRelationsInitial;
        // Every other record that names this one.
        const qint32 keep = FTable->CurrentRecordIndex();
        TTlmRefsField *relations = FTable->Relations();
        FTable->ForEachRead(
            [&] {
                const TID other = FTable->Cur();
                if (other != self && !FRelationsUnited.contains(other) &&
                    relations->Value().contains(self))
                    FRelationsUnited.append(other);
            },
            feoNoSetWaitCursor);
        // The scan moves the table's current record; without this the field reads that follow
        // would come from another person.
        FTable->SetCurrentRecordIndex(keep);
        FRelations->RefsSubForm()->SetValue(FRelationsUnited);
    }
    --FLoading;
    CommonRefresh();
}

// The handlers are run as if their controls had just changed, to bring the dependent controls into
// line. FLoading is raised so that this does not count as an edit by the user.
void TPersonForm::CommonRefresh()
{
    LogInfo(QStringLiteral("PersonForm.Activating"));
    ++FLoading;
    NameChanged();
    PhoneChanged();
    ForeignChanged();
    UpdateSameAddress();
    --FLoading;
    RefreshIcon();
}

// The check box is derived by comparing the five address parts pairwise, with a missing edit
// counting as empty text. Passing false tells SameAddressClicked that the user did not click.
void TPersonForm::UpdateSameAddress()
{
    if (!FSameAddr)
        return;
    TAddressTexts5 registration, actual;
    for (int i = 0; i < 5; ++i) {
        registration[size_t(i)] = FRegistrationEdits[size_t(i)] ? FRegistrationEdits[size_t(i)]->Value() : QString();
        actual[size_t(i)] = FActualEdits[size_t(i)] ? FActualEdits[size_t(i)]->Value() : QString();
    }
    FSameAddr->SetChecked(AddressesSame(registration, actual));
    SameAddressClicked(false);
}

// Each check stops the storing by throwing. The phone is checked only for a new record or when its
// text or format differs from what was shown, so an old phone that fails the check does not block
// other changes.
void TPersonForm::CheckValues()
{
    // A number typed or pasted that cannot be kept with its digits is not
    // written as something else.
    if (FPhoneInput && !FPhone->ReadOnly() &&
        (!FEditForm || FEditForm->Appending() || FPhone->Value() != FShownPhone ||
         FPhoneFormat != FShownPhoneFormat)) {
        const QString problem = FPhoneInput->Finish();
        if (!problem.isEmpty()) {
            // The main tab is brought forward first, since the focus would not be visible on a
            // hidden page.
            if (FEditForm && FMainTab)
                FEditForm->SetActiveTab(FMainTab);
            FPhone->Edit()->setFocus();
            throw Exception(problem);
        }
    }
    // A value without digits is passed over here, and ApplyValues then clears the field. A wrong
    // number can still be kept, but only by answering Yes; the second button is the default, so
    // pressing Enter at once refuses.
    if (FSNILS && HasDigit(FSNILS->Value()) && !IsValidSNILS(FSNILS->Value())) {
        const QString text = QStringLiteral("Некорректно введено значение СНИЛС.") +
                             QStringLiteral("\n\n") + LoadLocalizedString(sPersonFormContinue);
        if (ShowMessageBox(text, LoadLocalizedString(sPersonFormConfirmation),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            throw EAbort();
    }
    // The number is not kept here; ApplyValues reads the text again when it works out the delay.
    if (FDocumentLimitsDelay && FDocumentLimitsDelay->Checked() && FDocumentLimitsDelayDays)
        TextToInt(FDocumentLimitsDelayDays->Value());
}

void TPersonForm::ApplyValues()
{
    if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(FTable); ext && ext->IsCompany()->Active())
        ext->IsCompany()->SetValue(FIsCompany);
    // Both -1, for a card without the radios, and any value other than the two genders end in a
    // cleared field.
    const int gender = FGender ? FGender->SelectedValue() : -1;
    if (gender == GenderMale || gender == GenderFemale)
        FTable->Gender()->SetValue(gender);
    else
        FTable->Gender()->Clear();
    // A phone left as it was shown keeps its stored text: the card writes
    // nothing it did not change.
    const bool phoneKept = FEditForm && !FEditForm->Appending() && FPhone &&
                           FPhone->Value() == FShownPhone && FPhoneFormat == FShownPhoneFormat;
    if (FPhone && !phoneKept) {
        FTable->Phone()->SetAsVariant(PhoneStoredValue(FPhone->Value(), FPhoneFormat));
        // The flag is false for the short Russian form alone, and ShowValues needs it to choose
        // the same format again. Phone and flag are therefore written together or not at all.
        FTable->FullPhoneSpecified()->SetValue(FPhoneFormat != pfRussiaShort);
    }
    // The additional numbers are written even when the main phone is kept, since they can change
    // on their own. An empty list is stored as null.
    if (FPhone) {
        FTable->AdditPhones()->SetAsVariant(FAdditPhones.isEmpty() ? TVariant()
                                                                   : TVariant(FAdditPhones));
    }
    if (FSNILS && !HasDigit(FSNILS->Value()))
        FTable->SNILS()->Clear();
    // The days are counted from today, both here and in ShowValues, so the same stored watch can
    // show another number on another day.
    if (FDocumentLimitsDelay && FDocumentLimitsDelayDays)
        FTable->DocumentLimitsDelay()->SetAsVariant(DocumentWatchDelay(
            FDocumentLimitsDelay->Checked(), FDocumentLimitsDelayDays->Value(), LocalDateToday()));
    // The whole list is stored, including relations that were shown only because the other record
    // names this one. With B held here and C found by the scan, an untouched list stores both B
    // and C.
    if (FRelations)
        FTable->Relations()->SetValue(FRelations->RefsSubForm()->Value());
}

void TPersonForm::AfterApply()
{
    if (!FRelations)
        return;
    // Relations stay one-sided: a record taken off the list loses this
    // record from its own relations; one added is stored here only.
    const TID self = FEditForm->RecordID();
    const TIDs now = FRelations->RefsSubForm()->Value();
    // Locate below moves the table's current record, so the lock covers the whole loop of moves,
    // reads and writes.
    TTableUpdateLock lock(FTable, true);
    for (const TID &other : std::as_const(FRelationsUnited)) {
        // If the list opened with B and C and now holds only B, C alone is located and edited. A
        // related record that can no longer be found is skipped.
        if (now.contains(other) || !FTable->Locate(other))
            continue;
        TIDs relations = FTable->Relations()->Value();
        // removeAll gives the number removed, so zero means that the other record never named this
        // one and needs no write.
        if (!relations.removeAll(self))
            continue;
        FTable->Edit();
        try {
            FTable->Relations()->SetValue(relations);
            FTable->Post();
        } catch (...) {
            // The other record must not be left in edit mode. The exception passes on before the
            // lists below are renewed, so they still describe the earlier state.
            FTable->Cancel();
            throw;
        }
    }
    // Storing again from the same window must compare with the list as it is now, not as it was
    // when the card opened.
    FRelationsInitial = now;
    FRelationsUnited = now;
}

void TPersonForm::RefreshIcon()
{
    if (!FEditForm || !FTable)
        return;
    int index = FTable->ImageIndex();
    // For clients and partners the icon follows the card itself: FIsCompany and, for clients, the
    // black list check box as it stands, stored or not. Other tables give the index themselves.
    if (FKind == ptkClients)
        index = TClientsTable::GetImageIndexEx(FIsCompany, FBlackList && FBlackList->Checked());
    else if (FKind == ptkPartners)
        index = TPartnersTable::GetImageIndexEx(FIsCompany);
    FEditForm->setProperty("PersonFormImageIndex", index);
    // A negative index leaves the window's icon as it was.
    if (TGlobal *global = Global(); global && index >= 0)
        FEditForm->setWindowIcon(QIcon(QPixmap::fromImage(global->iml16()->Image(index))));
}

// ---------------------------------------------------------------- executors

bool PersonFormExecuteAdd(TAddFormParams &AParams, const QString &ACaption)
{
    LogInfo(QStringLiteral("PersonFormExecuteAdd"));
    auto *table = dynamic_cast<TCustomPersonsTable *>(AParams.Table);
    if (!table)
        throw Exception(QStringLiteral("Карточка персоны открывается только для таблиц персон"));
    // The values are removed from a copy, so the caller's parameters keep them; only CopyBasedOn
    // is handed back after the window has run.
    TAddFormParams params = AParams;
    bool isCompany = false;
    if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(table)) {
        isCompany = VarToBoolOrFalse(params.GetInitialValue(ext->IsCompany()));
        params.RemoveInitialValue(ext->IsCompany());
    }
    // Name and phone are withheld from the window because the card enters them itself, with the
    // change of case, the guess of gender and the choice of phone format.
    const QString name = VarToText(params.GetInitialValue(table->NameField()));
    params.RemoveInitialValue(table->NameField());
    const QString phone = VarToText(params.GetInitialValue(table->Phone()));
    params.RemoveInitialValue(table->Phone());
    auto *form = new TPersonForm;
    QPointer<TEditForm> window;
    try {
        form->Initialize(table, isCompany, false);
        window = form->EditForm();
        if (!name.isEmpty()) {
            bool noFirstCaps = false;
            if (TGenTable *gen = Gen(); gen && gen->ClientsNameNoFirstCaps()->Active()) {
                TTableReadLock lock(gen);
                gen->SetCurrentRecordIndex(0);
                noFirstCaps = gen->RecordCount() > 0 && gen->ClientsNameNoFirstCaps()->Value();
            }
            const auto shift = PersonFormHooks().ShiftHeld;
            const bool shiftHeld = shift ? shift()
                                         : QGuiApplication::queryKeyboardModifiers().testFlag(
                                               Qt::ShiftModifier);
            // The case is changed only when the record is a person, the setting is off and Shift
            // is not held. A company's name stays exactly as given.
            form->SetGivenName(name, !isCompany && !noFirstCaps && !shiftHeld);
        }
        if (!phone.isEmpty())
            form->SetGivenPhone(phone);
    } catch (...) {
        delete form;
        throw;
    }
    const bool saved = window->ExecuteAdd(params, ACaption);
    AParams.CopyBasedOn = params.CopyBasedOn;
    return saved;
}

// The parameters are const, so nothing comes back to the caller but the result. The e-mail stays
// among the initial values for the window, as PersonFormExecuteAdd takes out only the company
// mark, name and phone. A table of another type gets no values here and is refused there.
bool PersonFormExecuteAddEx(const TAddFormParams &AParams, const QString &ACaption,
                            bool AIsCompany, const QString &AEmail, const QString &APhone,
                            const QString &AName)
{
    TAddFormParams params = AParams;
    if (auto *table = dynamic_cast<TCustomPersonsTable *>(params.Table)) {
        if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(table); ext && AIsCompany)
            params.AddInitialValue(ext->IsCompany(), TVariant(true));
        if (!AName.isEmpty())
            params.AddInitialValue(table->NameField(), TVariant(AName));
        if (!AEmail.isEmpty())
            params.AddInitialValue(table->Email(), TVariant(AEmail));
        if (!APhone.isEmpty())
            params.AddInitialValue(table->Phone(), TVariant(APhone));
    }
    return PersonFormExecuteAdd(params, ACaption);
}

bool PersonFormExecuteEdit(TEditFormParams &AParams, const QString &ACaption)
{
    LogInfo(QStringLiteral("PersonFormExecuteEdit"));
    auto *table = dynamic_cast<TCustomPersonsTable *>(AParams.Table);
    if (!table)
        throw Exception(QStringLiteral("Карточка персоны открывается только для таблиц персон"));
    bool isCompany = false;
    if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(table)) {
        // The layout depends on what the record holds, so it is read before the card is built. The
        // lock keeps Locate and the read together and ends with this block; a record that is not
        // found opens as a person.
        TTableReadLock lock(ext);
        isCompany = ext->Locate(AParams.RecordID) && ext->IsCompany()->Value();
    }
    auto *form = new TPersonForm;
    try {
        form->Initialize(table, isCompany, true);
        form->EditForm()->ExecuteEdit(AParams, ACaption);
    } catch (...) {
        delete form;
        throw;
    }
    return true;
}
