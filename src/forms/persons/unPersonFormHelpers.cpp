// The person card's input helpers: name case and warning, suggestions of
// names and companies, the gender guess, the phone list and call, the SNILS
// edit, the actual address following the registration address, the
// dictionary pickers, a scanned document and the conversion into a company.
#include "forms/persons/unPersonForm.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/paint/baCanvas.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "documents/unFMSNotify.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unSuggestionsLookup.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditForm.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/pickers/unFieldAdditsForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unDictionaries.h"
#include "model/settings/unGeneralValues.h"
#include "shell/unFieldRows.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace
{

// Handles input on an open person card. Handlers read and write the form's edits, mostly through
// FieldEdit and SetEditText, so that values reach the record when the form applies its changes. A
// typed name goes from StartSuggestions through a task to SuggestionsDone and, once an item is
// picked, to SuggestionChosen; FFillTask and FSuggestions carry the state between them. A scan
// goes from ScanClicked through the scanner's finish event to ScanFinished and FillFromScan.
// Printing a notice and converting into a company work on the stored record instead, so both have
// the form apply its changes before they locate it.
constexpr TLocalizedString sPersonHelpersWarning{u"Warning", u"Внимание"};
constexpr int kPersonHelpersScanImage = 53;
constexpr int kPersonHelpersScanningImage = 25;

// The identifier of the dictionary entry named AName, empty when none.
TID PersonHelpersDictID(TTlmTable *ADict, const QString &AName)
{
    // The match is exact, letter case included, and the first of several equal names wins.
    for (const TTlmRecordName &n : ADict->NamesAll())
        if (n.Name == AName)
            return n.ID;
    return {};
}

// The reverse lookup: the name of the entry with the identifier AID, empty when there is none.
QString PersonHelpersDictName(TTlmTable *ADict, const TID &AID)
{
    for (const TTlmRecordName &n : ADict->NamesAll())
        if (n.ID == AID)
            return n.Name;
    return {};
}

} // namespace

// ---------------------------------------------------------------- name

void TPersonForm::SetGenderByName(const QString &AName)
{
    // When the guess succeeds, just the male flag is read: set, it gives GenderMale, otherwise
    // GenderFemale. A failed guess leaves the present choice alone.
    bool male = false, female = false;
    if (FGender && DetectGenderByName(AName, male, female))
        FGender->SetSelectedValue(male ? GenderMale : GenderFemale);
}

// Brings the mixed-alphabet warning in line with the name. It is the name edit's OnChange handler,
// and FillFromScan calls it as well.
void TPersonForm::NameChanged()
{
    if (!FLatinWarn || !FName)
        return;
    const QString warning = LatinWarningText(FName->Value());
    FLatinWarn->SetLabelCaption(warning);
    // The tab is laid out again just when the label appears or disappears; a change from one
    // warning text to another replaces the caption without a new layout.
    if (FLatinWarn->CustomVisible() != !warning.isEmpty()) {
        FLatinWarn->SetCustomVisible(!warning.isEmpty());
        if (FMainWrapper)
            FMainWrapper->Render();
    }
}

// Runs from the name edit's OnDelayedTyping. One request counts at a time: a new one cancels the
// one before it.
void TPersonForm::StartSuggestions()
{
    // Raising the shared flag tells the running task to stop. This comes before the early returns,
    // so that a late result is dropped even when no new request follows, for example because the
    // edit has lost the focus.
    if (FFillTask) {
        *FFillTask = true;
        FFillTask.reset();
    }
    if (!FName || !FName->Edit() || !FName->Edit()->hasFocus())
        return;
    std::shared_ptr<TSuggestions> source = CurrentSuggestions();
    if (!source)
        return;
    // The work gets copies and the shared source but nothing of the card itself, so further typing
    // cannot alter a request under way, and the source lives as long as the work needs it.
    const QString text = FName->Value();
    const bool company = FIsCompany;
    TSuggestionsTask::TWork work = [source, text, company](TSuggestionList &AList) {
        return company ? SuggestCompanies(source.get(), text, AList)
                       : SuggestNames(source.get(), text, AList);
    };
    // The callback must recognise its own task, but Start returns that task after the callback has
    // been handed over. This extra pointer is a box for it: empty when captured, filled once Start
    // has returned. A result delivered before that would be dropped, as FFillTask is still empty
    // then.
    auto task = std::make_shared<std::shared_ptr<std::atomic_bool>>();
    FFillTask = TSuggestionsTask::Start(
        FName->Edit(), std::move(work), [this, task](bool, const TSuggestionList &AList) {
            // A result of a task the card no longer waits for is dropped.
            if (!FFillTask || FFillTask != *task)
                return;
            FFillTask.reset();
            SuggestionsDone(AList);
        });
    *task = FFillTask;
}

// Puts the suggestions into the name edit's drop-down. The focus is tested again because the user
// may have moved on while the request ran, and the list must not open then.
void TPersonForm::SuggestionsDone(const TSuggestionList &AList)
{
    TComEdit *edit = FName ? FName->Edit() : nullptr;
    if (!edit || !edit->hasFocus())
        return;
    // Drawing and SuggestionChosen use an index in the drop-down as an index into FSuggestions, so
    // the two lists have to be replaced together and keep the same order.
    FSuggestions = AList;
    edit->SetItems(SuggestionTexts(AList));
    // Two lines a suggestion: its text and, in grey, its details.
    edit->OnDropDownDrawItem = [this, edit](TCustomComEdit *, int AIndex, TCanvas &ACanvas,
                                            const QRect &ARect, QStyle::State AState) {
        QPainter *painter = ACanvas.Painter();
        const QString text =
            AIndex >= 0 && AIndex < edit->Items().size() ? edit->Items()[AIndex] : QString();
        // The details are drawn just when the suggestion at this index still has the item's text;
        // if the lists disagree, or the suggestion has no Item, the text is drawn alone.
        const TSuggestionItem *item =
            AIndex >= 0 && AIndex < FSuggestions.size() && FSuggestions[AIndex].Text == text
                ? FSuggestions[AIndex].Item.get()
                : nullptr;
        const QColor color = ToQColor(ACanvas.Font.Color());
        painter->save();
        painter->setFont(ACanvas.Font.ToQFont());
        painter->setPen(color);
        if (!item || item->SubText.isEmpty()) {
            painter->drawText(ARect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            // The lower half takes what the division leaves over, so an odd height loses no pixel:
            // of 33, the upper half gets 16 and the lower one 33 - 16 = 17. The texts are aligned
            // towards each other and meet at the middle.
            const QRect upper(ARect.left() + 2, ARect.top(), ARect.width() - 4, ARect.height() / 2);
            const QRect lower(ARect.left() + 2, ARect.top() + ARect.height() / 2,
                              ARect.width() - 4, ARect.height() - ARect.height() / 2);
            painter->drawText(upper, Qt::AlignLeft | Qt::AlignBottom, text);
            painter->setPen(AState & QStyle::State_Selected ? color : ToQColor(clGrayText));
            painter->drawText(lower, Qt::AlignLeft | Qt::AlignTop, item->SubText);
        }
        painter->restore();
    };
    // A list that is already open is refilled in place. Otherwise it is opened, or closed when the
    // edit is empty or nothing was found.
    const bool show = !edit->text().isEmpty() && !AList.isEmpty();
    if (edit->DroppedDown() && show)
        edit->RefillPopup();
    else
        edit->SetDroppedDown(show);
}

// Takes over what comes along with the chosen name: a company's requisites and address, or a
// person's gender. The name itself is not set here.
void TPersonForm::SuggestionChosen(int AIndex)
{
    if (AIndex < 0 || AIndex >= FSuggestions.size())
        return;
    const TSuggestionItem *item = FSuggestions[AIndex].Item.get();
    // A cast of a null Item gives null, so a suggestion without one passes both branches and
    // changes nothing. Company data is taken over on a company's card alone.
    if (auto *company = dynamic_cast<const TCompanySuggestionItem *>(item); company && FIsCompany) {
        auto *ext = dynamic_cast<TCustomExtPersonsTable *>(FTable);
        if (!ext)
            return;
        // Each pair joins a field with its new value, and FieldEdit finds the edit bound to that
        // field. A further requisite needs just one more pair.
        const std::pair<TTlmField *, QString> values[] = {
            {ext->Director(), company->Director}, {ext->DirectorPost(), company->DirectorPost},
            {ext->INN(), company->INN},           {ext->OGRN(), company->OGRN},
            {ext->KPP(), company->KPP},           {ext->OKPO(), company->OKPO},
            {ext->RS(), company->RS},             {ext->Bank(), company->Bank},
            {ext->BIK(), company->BIK},           {ext->KS(), company->KS},
        };
        for (const auto &[field, value] : values)
            SetEditText(FieldEdit(field), value);
        // The legal address without its post index.
        SetEditText(FRegistrationEdits[1], company->Country);
        // The positions are those that AddAddressRows fills: 0 post index, 1 country, 2 region, 3
        // city, 4 street address.
        SetEditText(FRegistrationEdits[2], company->Region);
        SetEditText(FRegistrationEdits[3], company->City);
        SetEditText(FRegistrationEdits[4], company->StreetAddress);
        return;
    }
    // A gender other than the two known values means that the suggestion cannot tell, and the
    // present choice stays.
    if (auto *name = dynamic_cast<const TNameSuggestionItem *>(item); name && FGender)
        if (name->Gender == GenderMale || name->Gender == GenderFemale) {
            FGender->SetSelectedValue(name->Gender);
            Changed();
        }
}

// ---------------------------------------------------------------- phone

void TPersonForm::PhoneChanged()
{
    // Punctuation without a digit is no number to call, so the button stays disabled for it.
    if (FPhoneCallButton)
        FPhoneCallButton->SetCustomEnabled(FPhone && HasDigit(FPhone->Value()));
}

void TPersonForm::PhoneListClicked()
{
    // The dialog works on local copies. The card takes them over after an accepted dialog with a
    // real change, so cancelling leaves it as it was.
    if (!FPhone || !FTable->AdditPhones()->Active())
        return;
    QString main = FieldAdditsMainValue(FPhone->Value(), FPhoneFormat);
    TPhoneFormat format = FPhoneFormat;
    QString addits = FAdditPhones;
    // The main number has been converted for the dialog and may differ from the edit's text, so a
    // change is judged against the value that went in.
    const QString mainBefore = main, additsBefore = addits;
    // The edit can be read-only by itself, for want of the right to contacts, or with the whole
    // form. The dialog still opens then, to show the numbers.
    const bool readOnly = FPhone->ReadOnly() || (FEditForm && FEditForm->ReadOnly());
    const QString caption = QStringLiteral("Телефоны"), mainCaption = QStringLiteral("Номер телефона");
    const bool ok = PersonFormHooks().PhoneList
                        ? PersonFormHooks().PhoneList(caption, mainCaption, readOnly, main, format,
                                                      addits)
                        : FieldAdditsFormExecute(fakPhone, readOnly, caption, addits, main, format,
                                                 mainCaption);
    if (!ok || readOnly || (main == mainBefore && format == FPhoneFormat && addits == additsBefore))
        return;
    // The format goes first, so that the phone input already follows it when the number arrives.
    // For pfRussiaShort the number is reduced to its phone characters and laid out anew; with
    // other formats it is set as it came.
    SetPhoneFormat(format);
    FPhone->SetValue(format == pfRussiaShort ? PhoneShownText(ExtractPhoneChars(main), format)
                                             : main);
    FAdditPhones = addits;
    // A change to the further numbers alone alters no visible text, so the form is told directly.
    if (FEditForm)
        FEditForm->SetChanged();
}

void TPersonForm::CallClicked()
{
    if (!FPhone || !PersonFormHooks().PhoneCall)
        return;
    const QString number = PhoneCallNumber(FPhone->Value(), FPhoneFormat);
    TWaitCursor wait;
    TGeneralValuesTable *values = GeneralValues();
    // The request reads its settings by key through this function; without a table of general
    // values each key yields an empty text.
    PersonFormHooks().PhoneCall(PhoneCallRequestOf(number, [values](const QString &AKey) {
        return values ? values->GetValues(AKey) : QString();
    }));
}

void TPersonForm::FMSNoticeClicked(TPersonFMSNotice ANotice)
{
    if (!FEditForm)
        return;
    // The notice is printed from the stored record, so the edits are applied first, and the
    // identifier is asked for after that.
    FEditForm->NeedChangesApplied();
    const TID id = FEditForm->RecordID();
    const bool client = ANotice == pfnArrival || ANotice == pfnDeparture;
    // Arrival and departure notices are printed from the clients table, whichever table the card
    // uses; hire and dismissal notices from the card's own.
    TTlmTable *table = client ? static_cast<TTlmTable *>(Clients()) : FTable;
    if (!table)
        return;
    // The lock lasts to the end of the method and so covers both the search and the printing. The
    // printing is given no identifier and depends on the record the table now stands on.
    TTableReadLock read(table);
    if (!table->Locate(id))
        throw Exception(QStringLiteral("Запись не найдена"));
    if (PersonFormHooks().PrintFMSNotice) {
        PersonFormHooks().PrintFMSNotice(ANotice, table);
        return;
    }
    switch (ANotice) {
    case pfnArrival:
        PrintFMSNotify(0);
        break;
    case pfnDeparture:
        PrintFMSOutNotify(0);
        break;
    case pfnHire:
        PrintFMSHireNotify(table);
        break;
    case pfnDismiss:
        PrintFMSDismissNotify(table);
        break;
    }
}

// ---------------------------------------------------------------- SNILS

void TPersonForm::SNILSKeyReleased(int AKey)
{
    if (!FSNILS || (AKey != Qt::Key_Backspace && AKey != Qt::Key_Delete))
        return;
    // One remaining digit means that the number is still being edited. The mask's separators do
    // not count as content.
    if (HasDigit(FSNILS->Value()))
        return;
    // An emptied mask starts again from its first position.
    FSNILS->SetEditMask(QString());
    // The text is emptied between taking the mask off and putting it back, so the fresh mask meets
    // no leftovers.
    FSNILS->SetValue(QString());
    FSNILS->SetEditMask(SNILSMask());
    if (FSNILS->Edit())
        FSNILS->Edit()->setCursorPosition(0);
}

// ---------------------------------------------------------------- addresses

void TPersonForm::SameAddressClicked(bool AByUser)
{
    if (!FSameAddr)
        return;
    // AByUser tells a click from a call that merely brings the enabled state in line with the box;
    // such a call neither copies texts nor reports a change.
    const bool same = FSameAddr->Checked();
    for (TCustomWrap *wrap : std::as_const(FActualWraps))
        wrap->SetCustomEnabled(!same);
    // Unchecking copies nothing back: the actual address keeps its text and can be edited again.
    // Parts with no edit on either side are passed over.
    if (AByUser && same)
        for (int i = 0; i < 5; ++i)
            if (FRegistrationEdits[size_t(i)] && FActualEdits[size_t(i)])
                SetEditText(FActualEdits[size_t(i)], FRegistrationEdits[size_t(i)]->Value());
    if (AByUser)
        Changed();
}

// Called by a registration edit with its position, 0 for the post index up to 4 for the street
// address.
void TPersonForm::RegistrationAddressChanged(int APart)
{
    // While the card is loading, FLoading is above 0 and nothing is copied, so filling in the
    // registration address does not overwrite the actual one.
    if (FLoading > 0 || !FSameAddr || !FSameAddr->Checked() || APart < 0 || APart > 4)
        return;
    if (FRegistrationEdits[size_t(APart)] && FActualEdits[size_t(APart)])
        SetEditText(FActualEdits[size_t(APart)], FRegistrationEdits[size_t(APart)]->Value());
}

// ---------------------------------------------------------------- pickers

bool TPersonForm::PickFromDict(TEditWrap *AWrap, TTlmTable *ADict, QString &AName)
{
    // False tells the caller that nothing was chosen, so it looks for no matching code. A
    // read-only edit is refused here because its button and double click can still lead to this
    // point.
    if (!AWrap || !ADict || AWrap->ReadOnly())
        return false;
    // The present text selects the entry to start from; a text not in the dictionary starts with
    // an empty identifier.
    TID id = PersonHelpersDictID(ADict, AWrap->Value());
    if (!SelectRecordFormExecute(AWrap->PreLabelCaption(), ADict, id) || id.isEmpty())
        return false;
    AName = PersonHelpersDictName(ADict, id);
    SetEditText(AWrap, AName);
    return true;
}

void TPersonForm::PickPassportKind()
{
    QString name;
    PickFromDict(FieldEdit(FTable->PassportKind()), DocumentTypeDict(), name);
}

void TPersonForm::PickIssuedBy()
{
    QString name;
    TOfficialOrganFMSDict *offices = OfficialOrganFMSDict();
    if (!PickFromDict(FieldEdit(FTable->PassportGivenBy()), offices, name))
        return;
    QString code;
    // An office without a known code leaves the code edit as it was.
    if (offices->GetFMSCodeByName(name, code))
        SetEditText(FieldEdit(FTable->PassportGivenByCode()), code);
}

void TPersonForm::PickNationality()
{
    QString name;
    PickFromDict(FieldEdit(FTable->Nationality()), CountryDict(), name);
}

// Works as PickIssuedBy does, for the checkpoint and its code.
void TPersonForm::PickKPP()
{
    QString name;
    TOfficialOrganKPPDict *checkpoints = OfficialOrganKPPDict();
    if (!PickFromDict(FieldEdit(FTable->VisitKPPName()), checkpoints, name))
        return;
    QString code;
    if (checkpoints->GetKPPCodeByName(name, code))
        SetEditText(FieldEdit(FTable->VisitKPPCode()), code);
}

// ---------------------------------------------------------------- foreign

void TPersonForm::ForeignChanged()
{
    // A card that has the tab but no foreign box keeps the tab hidden.
    if (FForeignTab && FEditForm)
        FEditForm->SetTabVisible(FForeignTab, FForeign && FForeign->Checked());
}

// ---------------------------------------------------------------- scanning

void TPersonForm::ScanClicked()
{
    LogInfo(QStringLiteral("PersonForm.ScanClick.Begin"));
    // The scanner is made on the first click and kept with its handlers for later ones. A
    // MakeScanner hook decides which scanner that is.
    if (!FPassportScanner) {
        const auto make = PersonFormHooks().MakeScanner;
        FPassportScanner = make ? make() : std::make_unique<TRegulaPassportScanner>();
        FPassportScanner->SetOnLog([](TCustomPassportScanner *, const QString &AText) {
            LogInfo(QStringLiteral("RegulaPS: ") + AText);
        });
        FPassportScanner->SetOnScanFinish([this](TCustomPassportScanner *) { ScanFinished(); });
    }
    // The picture changes before Scan is called, so that ScanFinished, however early it comes,
    // restores the idle picture afterwards and not before.
    if (FPassportScannerButton)
        FPassportScannerButton->Button()->SetImageIndex(kPersonHelpersScanningImage);
    try {
        FPassportScanner->Scan();
    } catch (...) {
        // The idle picture comes back here when Scan throws, and the exception then goes on to the
        // caller.
        if (FPassportScannerButton)
            FPassportScannerButton->Button()->SetImageIndex(kPersonHelpersScanImage);
        throw;
    }
    LogInfo(QStringLiteral("PersonForm.ScanClick.End"));
}

void TPersonForm::ScanFinished()
{
    LogInfo(QStringLiteral("PersonForm.PassportScanner.ScanFinish.Begin"));
    // Restored before the result is looked at, so the picture is right for an empty result too and
    // while the message is open.
    if (FPassportScannerButton)
        FPassportScannerButton->Button()->SetImageIndex(kPersonHelpersScanImage);
    const TPassportScanResult result = FPassportScanner->ScanResult();
    if (result.IsEmpty()) {
        LogInfo(QStringLiteral("PersonForm.RegulaPassportScanner.ScanResult.Empty"));
        ShowMessageBox(QStringLiteral("Не удалось получить данные со сканера документов"),
                       LoadLocalizedString(sPersonHelpersWarning), MB_OK | MB_ICONWARNING);
        return;
    }
    FillFromScan(result);
    LogInfo(QStringLiteral("PersonForm.PassportScanner.ScanFinish.End"));
}

void TPersonForm::FillFromScan(const TPassportScanResult &AResult)
{
    // A page image is kept as an attached file, which needs the files tab, a form in editing and
    // the AttachFile hook. Without them the texts and the photo are still filled in.
    if (!AResult.FullImage.isEmpty() && FEditForm && FEditForm->FilesTab() && FEditForm->Editing() &&
        PersonFormHooks().AttachFile) {
        LogInfo(QStringLiteral("PersonForm.PassportScanner.ScanFinish.AttachFullImage"));
        // The hook takes a file name, so the image passes through a temporary folder. The folder
        // is deleted with its contents at the end of this block, so the hook must be done with the
        // file when it returns.
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("Scan.bmp"));
        const QImage page = QImage::fromData(AResult.FullImage);
        if (folder.isValid() && !page.isNull() && page.save(file, "BMP")) {
            // The unlock stands on both the normal and the throwing path, so that each lock is
            // matched by one unlock.
            FEditForm->LockCheckValues();
            try {
                PersonFormHooks().AttachFile(FEditForm, file);
            } catch (...) {
                FEditForm->UnlockCheckValues();
                throw;
            }
            FEditForm->UnlockCheckValues();
        }
    }
    const TPersonScanFill fill = PersonScanFill(AResult, FSNILS != nullptr);
    if (fill.Photo && FImage && FImage->ImageSubForm()) {
        LogInfo(QStringLiteral("PersonForm.PassportScanner.ScanFinish.Photo"));
        // QBuffer needs an array it may modify, and AResult is constant, hence the copy, which has
        // to outlive the stream.
        QByteArray bytes = AResult.Photo;
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        FImage->ImageSubForm()->SetFromStream(stream, false, 300, 300);
    }
    // A missing value, as opposed to an empty text, is what leaves an edit untouched, so a scan
    // does not wipe what it could not read.
    const auto put = [this](TTlmField *AField, const std::optional<QString> &AText) {
        if (AText)
            SetEditText(FieldEdit(AField), *AText);
    };
    if (fill.Name) {
        SetEditText(FName, *fill.Name);
        NameChanged();
    }
    if (fill.Gender && FGender) {
        FGender->SetSelectedValue(fill.Gender);
        Changed();
    }
    put(FTable->Birthday(), fill.Birthday);
    put(FTable->BirthAddr()->City(), fill.BirthCity);
    put(FTable->Nationality(), fill.Nationality);
    put(FTable->PassportKind(), fill.PassportKind);
    put(FTable->PassportNumber(), fill.PassportNumber);
    put(FTable->PassportGivenBy(), fill.IssuedBy);
    put(FTable->PassportGivenByCode(), fill.IssuedByCode);
    put(FTable->PassportFrom(), fill.IssuedFrom);
    put(FTable->PassportTo(), fill.IssuedTo);
    if (fill.SNILS && FSNILS)
        SetEditText(FSNILS, *fill.SNILS);
}

// ---------------------------------------------------------------- conversion

void TPersonForm::ConvertToCompanyClicked()
{
    auto *ext = dynamic_cast<TCustomExtPersonsTable *>(FTable);
    if (!ext || !FEditForm)
        return;
    if (ShowMessageBox(QStringLiteral("Действительно преобразовать эту запись в организацию?") +
                           QStringLiteral("\n\n") +
                           QStringLiteral("Обратное преобразование сделать нельзя."),
                       LoadLocalizedString(sPersonHelpersWarning),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // Stored first, so that the conversion starts from what the card shows and closing the form
    // loses no edits.
    FEditForm->NeedChangesApplied();
    const TID id = FEditForm->RecordID();
    {
        // The block releases the table before the form is closed and opened again.
        TTableUpdateLock lock(ext, true);
        ext->Locate(id, etloRaiseException);
        // The right is checked on the current record, so this has to follow Locate and precede the
        // conversion.
        CurrentCheckWriteAccess(ext, true);
        ext->ConvertCurrentToCompany();
    }
    // From here on just local copies are used: ForceClose ends the form this card belongs to, so
    // no member may be read after it.
    const TEditFormExecute executor = ext->EditFormExecute();
    FEditForm->ForceClose();
    // The record opens again, now as a company.
    if (executor)
        ExecuteEditFormOnce(executor, TEditFormParams(ext, id));
}
