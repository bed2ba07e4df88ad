// The person card's tabs: the main tab, a company's requisites, a person's
// passport and foreign-visitor tabs, the further tab and the "more" menu.
#include "forms/persons/unPersonForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "shell/unDateForms.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPhoneEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditForm.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "forms/pickers/unSelectClient.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QAction>
#include <QDate>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>

namespace
{

// Builds the card's tabs row by row from the fields of FTable and the flags in FLayout. Inactive
// fields yield no row, so members that hold rows may stay null, and the handlers test them. Rows
// made from a field are bound to it and found again through FieldEdit, while the phone, the
// same-address box and the delay of the document checks are plain controls that report their
// changes by their own handlers. The order in which rows are added is the layout itself: an option
// such as woContinuesRow refers to the row added just before.
constexpr TLocalizedString sPersonLayoutMain{u"Main", u"Основное"};
// The main tab is as wide as the address rows; the passport tab a little
// wider.
constexpr int kPersonLayoutMainWidth = 660;
// Follows the main width: 660 + 20 gives 680.
constexpr int kPersonLayoutPassportWidth = kPersonLayoutMainWidth + 20;
// The warning's colour ($007171FF).
constexpr TColor kPersonLayoutWarnColor = 0x007171FF;

// Calls a handler on a double click, or on the release of a key, of a widget;
// the filter ends with the widget.
class TPersonLayoutFilter : public QObject
{
public:
    // The watched widget becomes the QObject parent and so owns the filter, which is why callers
    // use new and keep no pointer.
    TPersonLayoutFilter(QObject *AWatched, QEvent::Type AType, std::function<void(QEvent *)> AProc)
        : QObject(AWatched), FType(AType), FProc(std::move(AProc))
    {
        AWatched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() == FType)
            FProc(AEvent);
        // False passes the event on, so the handler runs before the widget's own reaction and does
        // not replace it.
        return false;
    }

private:
    QEvent::Type FType;
    std::function<void(QEvent *)> FProc;
};

// The picker's button beside an edit: "…".
TButtonWrap *PersonLayoutPickButton(TCustomWrapContainer *AContainer, const QString &AHint,
                                    std::function<void()> AOnClick)
{
    // The button continues the row of the control added just before it, so it has to be made
    // straight after its edit.
    TButtonWrap *wrap = AddButton(AContainer, QStringLiteral("…"), -1, nullptr, AHint, QString(),
                                  woContinuesRow | woButtonNoTabStop | woButtonFixedWidth,
                                  [AOnClick](QObject *) { AOnClick(); });
    wrap->Button()->resize(28, 24);
    return wrap;
}

// A bold caption over a group of rows.
void PersonLayoutSubTitle(TCustomWrapContainer *AContainer, const QString &ACaption)
{
    TLabelWrap *wrap = AContainer->AddLabel(ACaption);
    QFont font = wrap->Label()->font();
    font.setBold(true);
    wrap->Label()->setFont(font);
    // Bold text is wider than the text the label was first measured for, so its size is computed
    // again after the font is set.
    wrap->Label()->adjustSize();
    wrap->SetMarginBottom(8);
}

// Whether the user may write the named item. Without a session nothing is restricted.
bool PersonLayoutWriteItem(const char *AItem)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccessItem(QString::fromLatin1(AItem));
}

} // namespace

// Adds a row bound to the field as text. The result is null for a missing or inactive field and
// also when the control made is not an edit, so callers test it before use.
TEditWrap *TPersonForm::AddEditRow(TCustomWrapContainer *AContainer, TTlmField *AField,
                                   TWrapOptions AOptions)
{
    if (!AField || !AField->Active())
        return nullptr;
    return dynamic_cast<TEditWrap *>(AddFieldAsString(AContainer, AField, AOptions));
}

// Searches the form's binds, so it works across the tabs but finds bound controls alone. Null
// comes back when the form, the field or its bind is missing, or when the bound control is not an
// edit.
TEditWrap *TPersonForm::FieldEdit(TTlmField *AField) const
{
    if (!FEditForm || !AField)
        return nullptr;
    TBind *bind = FEditForm->Binds()->FindByField(AField);
    return bind ? dynamic_cast<TEditWrap *>(bind->Wrap()) : nullptr;
}

// Returns a copy of the five pointers, from post index to street address; any of them may be null.
std::array<TEditWrap *, 5> TPersonForm::AddressEdits(bool ARegistration) const
{
    return ARegistration ? FRegistrationEdits : FActualEdits;
}

// Adds an address group and remembers its edits by position. SuggestionChosen, SameAddressClicked
// and RegistrationAddressChanged depend on that order, so it must change in all of them together.
void TPersonForm::AddAddressRows(TCustomWrapContainer *AContainer, TTlmAddressFields *AGroup,
                                 bool ARegistration, TWrapOptions AOptions)
{
    if (!AGroup || !AGroup->Active())
        return;
    // A reference, because the loop has to fill the member array and not a copy.
    std::array<TEditWrap *, 5> &edits = ARegistration ? FRegistrationEdits : FActualEdits;
    TTlmStringField *const fields[5] = {AGroup->PostIndex(), AGroup->Country(), AGroup->Region(),
                                        AGroup->City(), AGroup->Address()};
    // With all five fields present, post index, country, region and city share one row, with the
    // city taking the rest of its width, and the street address gets a full row of its own. A part
    // whose preceding field pointer is null starts a new row.
    for (int i = 0; i < 5; ++i) {
        TWrapOptions options = AOptions;
        if (i == 4)
            options |= woWidthFull;
        else if (i > 0 && fields[i - 1])
            options |= woContinuesRow;
        if (i == 3)
            options |= woWidthFull;
        edits[size_t(i)] = AddEditRow(AContainer, fields[i], options);
        // Collected for SameAddressClicked, which enables or disables the actual address as a
        // whole.
        if (!ARegistration && edits[size_t(i)])
            FActualWraps << edits[size_t(i)];
        // The position is captured by value, so that each handler keeps its own part number after
        // the loop has moved on.
        if (ARegistration && edits[size_t(i)])
            edits[size_t(i)]->OnChange = [this, i](TCustomWrap *) { RegistrationAddressChanged(i); };
    }
}

// Lays out the picture with the head container beside it, then marks and notes below. The head
// holds the name, the contacts and the boxes.
void TPersonForm::BuildMainTab()
{
    FMainTab = FEditForm->AddWrapper(LoadLocalizedString(sPersonLayoutMain), -1,
                                     kPersonLayoutMainWidth, true);
    FMainWrapper = FMainTab->Wrapper;
    TWrapperDB *w = FMainWrapper;
    // Only an existing client's contacts, birthday and notes follow the
    // named rights.
    const bool clientRights = FKind == ptkClients && FEditing;
    // A missing right locks rows and does not hide them: without Clients.Contact the phone, e-mail
    // and website are still shown.
    const TWrapOptions contact =
        ForceReadOnlyOption(clientRights && !PersonLayoutWriteItem("Clients.Contact"));
    const TWrapOptions birthday =
        ForceReadOnlyOption(clientRights && !PersonLayoutWriteItem("Clients.Birthday"));
    const TWrapOptions notes =
        ForceReadOnlyOption(clientRights && !PersonLayoutWriteItem("Clients.Notes"));

    if (FTable->Image()->Active()) {
        FImage = AddFieldAsImage(w, FTable->Image(),
                                 woNoPreLabel | (FIsCompany ? TWrapOptions(woImageIsCompany)
                                                            : TWrapOptions()));
        if (TImageSubForm *image = FImage->ImageSubForm())
            image->resize(193, 177);
    }
    // Continues the picture's row, so that the fields stand beside the picture.
    TWrapContainer *head = w->AddContainer(0, woContinuesRow | woWidthFull);

    // The name.
    FName = AddEditRow(head, FTable->NameField(), woWidthFull);
    if (FName) {
        FName->SetPreLabelCaption(FIsCompany ? QStringLiteral("Наименование организации")
                                             : QStringLiteral("ФИО"));
        // The options are changed in a local copy, so they have to be written back to the bind to
        // take effect.
        if (TBind *bind = FEditForm->Binds()->Get(FName)) {
            TTlmFieldOptions options = bind->FieldOptions();
            if (!FLayout.NameWordsFirstCaps)
                options.Exclude(foWordsFirstCaps);
            bind->SetFieldOptions(options);
        }
        TComEdit *edit = FName->Edit();
        // Suggestions start from the delayed typing event and not from OnChange, so that fast
        // typing does not begin a request for each letter.
        edit->OnDelayedTyping = [this](TCustomComEdit *) { StartSuggestions(); };
        edit->OnDropDownItemSelected = [this](TCustomComEdit *, QString &, int AIndex) {
            SuggestionChosen(AIndex);
        };
        FName->OnChange = [this](TCustomWrap *) { NameChanged(); };
    }
    if (FLayout.Gender) {
        // Captions and values are matched by position: the first button stands for GenderMale, the
        // second for GenderFemale.
        FGender = head->AddRadioButtons({QStringLiteral("муж"), QStringLiteral("жен")},
                                        {GenderMale, GenderFemale}, 0,
                                        woContinuesRow | woTopIndentLabelsHeight);
        FGender->OnChange = [this](TCustomWrap *) { Changed(); };
    }
    if (FLayout.ScanButton) {
        // Picture 53 is the same idle picture that ScanFinished puts back after a scan.
        FPassportScannerButton = AddLargeButton(
            head, QString(), 53, nullptr, QStringLiteral("Получить данные со сканера документов"),
            QString(), woContinuesRow, [this](QObject *) { ScanClicked(); });
    }
    // Phone, e-mail, birthday.
    FPhone = head->AddEdit(FTable->Phone()->ControlCaption(), contact);
    FPhone->SetWidth(150);
    // AddEdit is given no field, so the read-only state is set by hand, from the right to contacts
    // or from the form.
    FPhone->SetReadOnly(bool(contact & woForceReadOnly) || FEditForm->ReadOnly());
    // The input gets functions and not a value, so it reads the format in force at the moment, and
    // a format it recognises itself goes through SetPhoneFormat like any other change.
    FPhoneInput = new TPhoneEditInput(
        FPhone->Edit(), [this] { return FPhoneFormat; },
        [this](TPhoneFormat AFormat) { SetPhoneFormat(AFormat); });
    // The list of further numbers is offered under the same condition that PhoneListClicked tests,
    // by the edit's button and by a double click.
    if (FTable->AdditPhones()->Active()) {
        FPhone->Edit()->SetEditKind(ekEllipsis);
        FPhone->Edit()->OnButtonClick = [this](TCustomComEdit *) { PhoneListClicked(); };
        new TPersonLayoutFilter(FPhone->Edit(), QEvent::MouseButtonDblClick,
                                [this](QEvent *) { PhoneListClicked(); });
    }
    // PhoneChanged updates the call button, and Changed reports the edit, which has no bound field
    // to do so.
    FPhone->OnChange = [this](TCustomWrap *) {
        PhoneChanged();
        Changed();
    };
    if (FLayout.CallButton) {
        FPhoneCallButton = AddButton(head, QString(), 91, nullptr, QStringLiteral("Позвонить"),
                                     QString(), woContinuesRow | woButtonFixedWidth,
                                     [this](QObject *) { CallClicked(); });
        FPhoneCallButton->Button()->resize(23, FPhoneCallButton->Button()->height());
    }
    FEmail = AddEditRow(head, FTable->Email(), woContinuesRow | contact);
    if (FEmail)
        FEmail->SetWidth(180);
    if (FLayout.Birthday)
        FBirthday = dynamic_cast<TEditWrap *>(
            AddFieldAsDate(head, FTable->Birthday(), woContinuesRow | birthday));
    // The mixed-alphabet warning shows only with a text.
    if (FLayout.LatinWarning) {
        FLatinWarn = head->AddLabel(QString(), woWidthFull);
        FLatinWarn->SetLabelFontColor(kPersonLayoutWarnColor);
        // Hidden from the start, as its text is empty; NameChanged shows it and lays out the tab
        // again.
        FLatinWarn->SetCustomVisible(false);
    }
    if (FLayout.PersonalDataAgreement)
        if (auto *clients = dynamic_cast<TClientsTable *>(FTable))
            FPersonalDataAgreement = dynamic_cast<TCheckBoxWrap *>(
                AddFieldAsBoolean(head, clients->PersonalDataAgreement()));
    // The box joins the row of the agreement box if that one was made and starts a row otherwise,
    // so the agreement has to be added first.
    if (FLayout.ForeignBox) {
        FForeign = dynamic_cast<TCheckBoxWrap *>(AddFieldAsBoolean(
            head, FTable->IsForeign(), FPersonalDataAgreement ? TWrapOptions(woContinuesRow)
                                                              : TWrapOptions()));
        if (FForeign)
            FForeign->OnClick = [this](TCustomWrap *) { ForeignChanged(); };
    }
    if (FLayout.Website)
        if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(FTable))
            AddEditRow(head, ext->Website(), woWidthHalf | contact);

    // Marks and notes fill the rest.
    if (FLayout.Marks)
        AddField(w, FTable->Marks(), woWidthThird | woHeightFull);
    // Notes stand beside the marks when the layout has them, and begin their own row when it does
    // not.
    if (FTable->Notes())
        AddField(w, FTable->Notes(),
                 woWidthFull | woHeightFull | notes |
                     (FLayout.Marks ? TWrapOptions(woContinuesRow) : TWrapOptions()));
}

// Builds the company tab. The requisites exist just in tables derived from TCustomExtPersonsTable;
// for another table no tab is added.
void TPersonForm::BuildRequisitesTab()
{
    auto *ext = dynamic_cast<TCustomExtPersonsTable *>(FTable);
    if (!ext)
        return;
    FRequisitesTab = FEditForm->AddWrapper(QStringLiteral("Реквизиты"), -1, kPersonLayoutMainWidth,
                                           true);
    TWrapperDB *w = FRequisitesTab->Wrapper;
    // The long fields come in pairs: the first takes half the width, the second continues the row
    // and fills what is left.
    AddEditRow(w, ext->Director(), woWidthHalf);
    AddEditRow(w, ext->DirectorRP(), woWidthFull | woContinuesRow);
    AddEditRow(w, ext->DirectorPost(), woWidthHalf);
    AddEditRow(w, ext->DirectorByDoc(), woWidthFull | woContinuesRow);
    AddEditRow(w, ext->INN(), {});
    AddEditRow(w, ext->OGRN(), woContinuesRow);
    AddEditRow(w, ext->KPP(), woContinuesRow);
    AddEditRow(w, ext->OKPO(), woContinuesRow);
    AddHeaderLabel(w, QStringLiteral("Юридический и фактический адреса"));
    // Uses the test that AddAddressRows makes for the group, so no title is left standing without
    // rows.
    if (ext->YAddr()->Active())
        PersonLayoutSubTitle(w, QStringLiteral("Юридический адрес"));
    // Passing true files the legal address under FRegistrationEdits, which is where
    // SuggestionChosen puts a chosen company's address. The actual address below goes to
    // FActualEdits.
    AddAddressRows(w, ext->YAddr(), true, {});
    if (ext->LAddr()->Active())
        PersonLayoutSubTitle(w, QStringLiteral("Фактический адрес"));
    AddAddressRows(w, ext->LAddr(), false, {});
    AddHeaderLabel(w, QStringLiteral("Банковские реквизиты"));
    AddEditRow(w, ext->RS(), woWidthHalf);
    AddEditRow(w, ext->Bank(), woWidthFull | woContinuesRow);
    AddEditRow(w, ext->BIK(), woWidthHalf);
    AddEditRow(w, ext->KS(), woWidthFull | woContinuesRow);
}

// Builds the tab with both addresses, the passport, the place of birth and the personal numbers.
// The scan, the pickers and the same-address box later work on the edits made here.
void TPersonForm::BuildPassportTab()
{
    FPassportTab = FEditForm->AddWrapper(QStringLiteral("Паспорт"), -1, kPersonLayoutPassportWidth,
                                         true);
    TWrapperDB *w = FPassportTab->Wrapper;
    AddHeaderLabel(w, QStringLiteral("Адрес регистрации"));
    AddAddressRows(w, FTable->YAddr(), true, {});
    if (FTable->YAddrDate()->Active())
        AddFieldAsDate(w, FTable->YAddrDate(), woContinuesRow | woAlignRight);
    AddHeaderLabel(w, QStringLiteral("Место жительства"));
    FSameAddr = w->AddCheckBox(QStringLiteral("Совпадает с адресом регистрации"));
    // A box that is set while the card loads can raise this event too. The test keeps such a call
    // from copying the address over the stored one and from marking the card as changed.
    FSameAddr->OnClick = [this](TCustomWrap *) {
        if (FLoading == 0)
            SameAddressClicked(true);
    };
    AddAddressRows(w, FTable->LAddr(), false, {});

    AddHeaderLabel(w, QStringLiteral("Паспортные данные"));
    // The drop-down offers a ready list, and the button opens the full dictionary. The button is
    // made just when the edit was, because it continues that edit's row.
    if (TEditWrap *kind = AddEditRow(w, FTable->PassportKind(), woWidthFull)) {
        kind->SetItems(PersonPassportKinds());
        kind->Edit()->SetEditKind(ekDropDownItems);
        PersonLayoutPickButton(w, QStringLiteral("Выбрать из справочника"),
                               [this] { PickPassportKind(); });
    }
    AddEditRow(w, FTable->PassportNumber(), {});
    // The edit's button and a double click lead to the same picker, which also fills the code in
    // the row below.
    if (TEditWrap *by = AddEditRow(w, FTable->PassportGivenBy(), woWidthFull | woContinuesRow)) {
        by->Edit()->SetEditKind(ekEllipsis);
        by->Edit()->OnButtonClick = [this](TCustomComEdit *) { PickIssuedBy(); };
        new TPersonLayoutFilter(by->Edit(), QEvent::MouseButtonDblClick,
                                [this](QEvent *) { PickIssuedBy(); });
    }
    AddEditRow(w, FTable->PassportGivenByCode(), {});
    if (TEditWrap *nationality = AddEditRow(w, FTable->Nationality(), woContinuesRow)) {
        // The drop-down holds a single entry for quick input; other countries come from the
        // dictionary button.
        nationality->SetItems({QStringLiteral("Россия")});
        nationality->Edit()->SetEditKind(ekDropDownItems);
        PersonLayoutPickButton(w, QStringLiteral("Выбрать из справочника стран"),
                               [this] { PickNationality(); });
    }
    if (FTable->PassportFrom()->Active())
        AddFieldAsDate(w, FTable->PassportFrom(), {});
    if (FTable->PassportTo()->Active())
        AddFieldAsDate(w, FTable->PassportTo(), woContinuesRow);

    // The city of this group is where FillFromScan puts the scanned place of birth.
    if (FTable->BirthAddr()->Active()) {
        AddHeaderLabel(w, QStringLiteral("Место рождения"));
        AddEditRow(w, FTable->BirthAddr()->Country(), {});
        AddEditRow(w, FTable->BirthAddr()->Region(), woContinuesRow);
        AddEditRow(w, FTable->BirthAddr()->City(), woContinuesRow | woWidthFull);
    }
    FSNILS = AddEditRow(w, FTable->SNILS(), {});
    if (FSNILS) {
        // SNILSKeyReleased takes this mask off and sets it again when the number has been emptied,
        // so both places must use the same mask.
        FSNILS->SetEditMask(SNILSMask());
        // The release of the key is watched because the edit has carried out the deletion by then
        // and its text can be tested. The cast holds since the filter passes on KeyRelease events
        // alone.
        new TPersonLayoutFilter(FSNILS->Edit(), QEvent::KeyRelease, [this](QEvent *AEvent) {
            SNILSKeyReleased(static_cast<QKeyEvent *>(AEvent)->key());
        });
    }
    // Continues the SNILS row, or starts a row when that field gave no edit.
    AddEditRow(w, FTable->INN(), FSNILS ? TWrapOptions(woContinuesRow) : TWrapOptions());
    if (FLayout.Medicine)
        if (auto *employees = dynamic_cast<TEmployeesTable *>(FTable)) {
            AddHeaderLabel(w, QStringLiteral("Медицинская справка"));
            AddEditRow(w, employees->MedicineNumber(), {});
            AddFieldAsDate(w, employees->MedicineFrom(), woContinuesRow);
            AddFieldAsDate(w, employees->MedicineTo(), woContinuesRow);
        }
}

// Builds the visitor's tab without regard to the foreign box; ForeignChanged shows or hides it as
// a whole.
void TPersonForm::BuildForeignTab()
{
    FForeignTab = FEditForm->AddWrapper(QStringLiteral("Иностранец"), -1,
                                        kPersonLayoutPassportWidth, true);
    TWrapperDB *w = FForeignTab->Wrapper;
    AddEditRow(w, FTable->NameEng(), woWidthFull);
    if (TEditWrap *type = AddEditRow(w, FTable->VisitDocType(), woWidthFull)) {
        type->SetItems(PersonVisitDocTypes());
        type->Edit()->SetEditKind(ekDropDownItems);
    }
    AddEditRow(w, FTable->VisitDocNumber(), {});
    AddFieldAsDate(w, FTable->VisitDocFrom(), woContinuesRow);
    AddFieldAsDate(w, FTable->VisitDocTo(), woContinuesRow);
    // The drop-down lists in this tab have no dictionary button, unlike the kind and nationality
    // rows of the passport tab.
    if (TEditWrap *target = AddEditRow(w, FTable->VisitTarget(), {})) {
        target->SetItems(PersonVisitTargets());
        target->Edit()->SetEditKind(ekDropDownItems);
    }
    AddEditRow(w, FTable->Profession(), woContinuesRow | woWidthFull);
    AddFieldAsDate(w, FTable->VisitFrom(), {});
    AddFieldAsDate(w, FTable->VisitTo(), woContinuesRow);
    AddEditRow(w, FTable->MigCard(), woContinuesRow);
    AddEditRow(w, FTable->VisitKPPCode(), {});
    // PickKPP fills this name together with the code in front of it.
    if (TEditWrap *kpp = AddEditRow(w, FTable->VisitKPPName(), woContinuesRow | woWidthFull)) {
        kpp->Edit()->SetEditKind(ekEllipsis);
        kpp->Edit()->OnButtonClick = [this](TCustomComEdit *) { PickKPP(); };
        new TPersonLayoutFilter(kpp->Edit(), QEvent::MouseButtonDblClick,
                                [this](QEvent *) { PickKPP(); });
    }
    AddEditRow(w, FTable->Patent(), {});
    AddEditRow(w, FTable->PatentBy(), woContinuesRow | woWidthFull);
    AddFieldAsDate(w, FTable->PatentFrom(), {});
    AddFieldAsDate(w, FTable->PatentTo(), woContinuesRow);
    TTlmAddressFields *prev = FTable->PrevLivingAddr();
    if (prev->Active()) {
        // These rows are added one by one and not by AddAddressRows, which would store them over
        // the registration or actual edits and draw them into the copying between the two
        // addresses.
        AddHeaderLabel(w, QStringLiteral("Адрес прежнего места пребывания в стране"));
        AddEditRow(w, prev->Region(), {});
        AddEditRow(w, prev->City(), woContinuesRow | woWidthFull);
        AddEditRow(w, prev->Address(), woWidthFull);
    }
}

// Collects the optional parts. A part needs its layout flag and, where it belongs to one kind of
// table, a cast that succeeds, so a flag set for an unsuitable table adds nothing.
void TPersonForm::BuildFurtherTab()
{
    FFurtherTab = FEditForm->AddWrapper(QStringLiteral("Дополнительно"), 169, kPersonLayoutMainWidth, true);
    TWrapperDB *w = FFurtherTab->Wrapper;
    if (auto *clients = dynamic_cast<TClientsTable *>(FTable)) {
        // For a reference, its ID field tells whether it is active.
        if (FLayout.Guardian && clients->Guardian()->ID()->Active())
            AddLookupField(w, clients->Guardian(), woWidthFull);
        if (FLayout.Discount)
            AddField(w, clients->Discount());
        if (FLayout.BlackList && clients->BlackList()->Active()) {
            FBlackList = dynamic_cast<TCheckBoxWrap *>(AddFieldAsBoolean(w, clients->BlackList()));
            // The client's picture depends on the black list, so the icon is drawn anew at once.
            if (FBlackList)
                FBlackList->OnClick = [this](TCustomWrap *) { RefreshIcon(); };
        }
    }
    if (FLayout.HideInSchedule)
        if (auto *employees = dynamic_cast<TEmployeesTable *>(FTable))
            AddFieldAsBoolean(w, employees->HideInEmployeeWorkSchedule());
    if (FLayout.Relations && FTable->Relations()->Active()) {
        FRelations = AddRefsSubForm(w, FTable->Relations()->Caption(), woWidthFull);
        BuildRelations(FRelations->RefsSubForm());
        if (FEditForm->ReadOnly())
            FRelations->SetReadOnly(true);
    }
    if (FLayout.DocumentWatch && FTable->DocumentLimitsDelay()->Active()) {
        AddHeaderLabel(w, QStringLiteral("Контроль сроков действия документов"));
        // The box, the number and the word after it read as one sentence: do not check for so many
        // days. The number can be entered just while the box is checked.
        FDocumentLimitsDelay = w->AddCheckBox(QStringLiteral("Не проверять в течение"));
        FDocumentLimitsDelayDays =
            w->AddEdit(QString(), woContinuesRow | woNoPreLabel, QStringLiteral("дней"));
        FDocumentLimitsDelayDays->SetWidth(40);
        FDocumentLimitsDelayDays->SetEnabledDependent(FDocumentLimitsDelay, true);
        // Neither control is bound to a field, so both report their changes themselves.
        FDocumentLimitsDelay->OnClick = [this](TCustomWrap *) { Changed(); };
        FDocumentLimitsDelayDays->OnChange = [this](TCustomWrap *) { Changed(); };
    }
    BuildFMSButtons(w);
}

// Sets up the list of related persons: how lines are made, how they get their flags and picture,
// and how new ones are picked.
void TPersonForm::BuildRelations(TRefsSubForm *AList)
{
    // This factory makes a TClientIDObject for a line, and the static casts in the handlers below
    // depend on it.
    AList->Initialize(FTable->Relations(), erfUnique, nullptr,
                      [](const TID &AID) { return new TClientIDObject(AID); });
    // Each line keeps the flags its icon and text are drawn from.
    AList->OnFillIDObjectByCurrent = [](TRefsSubForm *ASender, bool AFound, TIDObject *AObject,
                                        QString &) {
        auto *line = static_cast<TClientIDObject *>(AObject);
        // A line whose record was not found keeps the flags its object was created with.
        if (!AFound)
            return;
        // One line type serves several tables, so the casts decide which flags can be read. An
        // inactive field counts as false.
        if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(ASender->Table()))
            line->IsCompany = ext->IsCompany()->Active() && ext->IsCompany()->Value();
        if (auto *clients = dynamic_cast<TClientsTable *>(ASender->Table())) {
            // A discount that is inactive or null becomes 0.
            line->Discount = clients->Discount()->Active() && !clients->Discount()->IsNull()
                                 ? clients->Discount()->Value()
                                 : 0;
            line->BlackList = clients->BlackList()->Active() && clients->BlackList()->Value();
            line->PersonalDataAgreement = clients->PersonalDataAgreement()->Active() &&
                                          clients->PersonalDataAgreement()->Value();
        }
    };
    AList->OnGetDrawData = [](TRefsSubForm *ASender, TIDObject *AObject, QString &,
                              int &AImageIndex) {
        auto *line = static_cast<TClientIDObject *>(AObject);
        // For a table that is neither clients nor partners the picture index stays as it was
        // passed in.
        if (dynamic_cast<TClientsTable *>(ASender->Table()))
            AImageIndex = TClientsTable::GetImageIndexEx(line->IsCompany, line->BlackList);
        else if (dynamic_cast<TPartnersTable *>(ASender->Table()))
            AImageIndex = TPartnersTable::GetImageIndexEx(line->IsCompany);
    };
    // A relation is picked with the picker of the card's own kind.
    const TPersonTableKind kind = FKind;
    AList->OnSelectToAdd = [kind](TRefsSubForm *, TIDs &AIDs, bool &AHandled) {
        // Kinds without a picker give a null pointer, and the handler then returns with AHandled
        // and AIDs untouched.
        bool (*picker)(TID &) = kind == ptkClients    ? &SelectClient
                                : kind == ptkPartners ? &SelectPartner
                                : kind == ptkEmployees ? &SelectEmployee
                                                       : nullptr;
        if (!picker)
            return;
        // Set before the picker opens, so that cancelling counts as handled too; the list of
        // identifiers is emptied then and no relation is added.
        AHandled = true;
        TID chosen;
        if (picker(chosen) && !chosen.isEmpty())
            AIDs = {chosen};
        else
            AIDs.clear();
    };
    AList->OnChanged = [this](TRefsSubForm *) { Changed(); };
}

void TPersonForm::BuildFMSButtons(TWrapperDB *AWrapper)
{
    // The act needs its hook as well as the layout flag, since nothing else can print it.
    const bool act = FLayout.VerificationAct && PersonFormHooks().VerificationAct;
    if (!FLayout.FMSNotices && !FLayout.FMSEmployment && !act)
        return;
    // One row of large buttons.
    bool first = true;
    // The shared flag makes the first button that is really added start the row and the later ones
    // continue it: with FMSEmployment alone, the hire button starts it. The notice kind is copied
    // into the click handler, which runs long after this method has ended.
    const auto add = [&](const QString &ACaption, const QString &AHint, TPersonFMSNotice ANotice) {
        AddLargeButton(AWrapper, ACaption, 6, nullptr, AHint, QString(),
                       first ? TWrapOptions() : TWrapOptions(woContinuesRow),
                       [this, ANotice](QObject *) { FMSNoticeClicked(ANotice); });
        first = false;
    };
    if (FLayout.FMSNotices) {
        add(QStringLiteral("Уведомление о прибытии"), QStringLiteral("Распечатать уведомление о прибытии для ФМС"),
            pfnArrival);
        add(QStringLiteral("Уведомление об убытии"), QStringLiteral("Распечатать уведомление об убытии для ФМС"),
            pfnDeparture);
    }
    if (FLayout.FMSEmployment) {
        add(QStringLiteral("Уведомление о заключении трудового договора"),
            QStringLiteral("Распечатать уведомление о заключении трудового договора для ФМС"), pfnHire);
        add(QStringLiteral("Уведомление о расторжении трудового договора"),
            QStringLiteral("Распечатать уведомление о расторжении трудового договора для ФМС"), pfnDismiss);
    }
    if (act)
        AddLargeButton(AWrapper, QStringLiteral("Акт сверки"), 6, nullptr,
                       QStringLiteral("Распечатать акт сверки"), QString(),
                       first ? TWrapOptions() : TWrapOptions(woContinuesRow),
                       [this](QObject *) { RunHandlingExceptions([this] { VerificationActClicked(); }); });
}

void TPersonForm::VerificationActClicked()
{
    // The act is made from the stored record, so the form's changes are applied before its
    // identifier is passed on.
    FEditForm->NeedChangesApplied();
    // The dialog opens with 1 January 2010 up to today and changes the period in place; cancelling
    // it prints nothing.
    TDatePeriod period{DateFromQDate(QDate(2010, 1, 1)), LocalDateToday()};
    if (!DatePeriodFormExecute(QStringLiteral("Выберите период для печати акта"), period))
        return;
    // Tested again at the click, because the earlier test was made when the button was built.
    if (PersonFormHooks().VerificationAct)
        PersonFormHooks().VerificationAct(FTable, FEditForm->RecordID(), period);
}

void TPersonForm::BuildMoreMenu()
{
    QMenu *more = FEditForm->RecordMoreMenu();
    if (!FLayout.ConvertMenu || !more)
        return;
    // In an empty menu this is null, and inserting before null appends, so the item is added in
    // that case too.
    QAction *first = more->actions().value(0);
    FConvertToCompanyMenuItem = new QAction(QStringLiteral("Преобразовать в организацию..."), more);
    more->insertAction(first, FConvertToCompanyMenuItem);
    // Inserted before the same action as the item, the separator falls between them: new item,
    // separator, former first item.
    more->insertSeparator(first);
    // The item stays visible but disabled for a company, without the right to write, or on a
    // read-only form.
    FConvertToCompanyMenuItem->setEnabled(!FIsCompany && FTable->UserHasWriteAccess() &&
                                          !FEditForm->ReadOnly());
    // With the card as the receiver, the connection ends when the card is destroyed.
    connect(FConvertToCompanyMenuItem, &QAction::triggered, this,
            [this] { ConvertToCompanyClicked(); });
}
