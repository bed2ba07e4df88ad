/*
 * Shows a modal dialog whose rows depend on the class of one field, and on OK changes that field
 * in the given records. The form owns the binds and the sub-form; Initialize has the sub-form
 * build its rows, and OK runs the check and then the write. The chosen mode decides which rows are
 * visible, by positions in the mode list, so the list has to be worked out before the dependent
 * rows are made. The rows are read once into a TFillByValueParams, and FillByValueApply does the
 * walk over the records.
 */
#include "forms/pickers/unFillByValueForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unWrapperDB.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QLabel>

namespace {

constexpr TLocalizedString sFillFormMode{u"Fill mode", u"Режим заполнения"};
constexpr TLocalizedString sFillFormSource{u"Source field", u"Поле-источник"};
constexpr TLocalizedString sFillFormSearch{u"Substring to find", u"Искомая подстрока"};
constexpr TLocalizedString sFillFormCase{u"Match case", u"С учетом регистра"};
constexpr TLocalizedString sFillFormNewValue{u"New value", u"Новое значение"};
constexpr TLocalizedString sFillFormValue{u"Value", u"Значение"};
constexpr TLocalizedString sFillFormStep{u"Step", u"Шаг"};
constexpr TLocalizedString sFillFormNoSource{u"A source field must be chosen",
                                             u"Нужно выбрать поле-источник"};
constexpr TLocalizedString sFillFormInfo{u"Values will be changed only in the selected rows (%1).",
                                         u"Будут изменены значения только в выделенных строках (%1)."};
// The image before each source field in the list.
constexpr int FillFormSourceImage = 158;
constexpr int FillFormWidth = 560;
constexpr int FillFormHeight = 420;

// The new-value row takes the caption "Новое значение" whatever its kind.
void FillFormSetRowCaption(TCustomWrap *AWrap, const QString &ACaption)
{
    if (auto *labeled = dynamic_cast<TCustomLabeledEditWrap *>(AWrap))
        labeled->SetPreLabelCaption(ACaption);
    else if (auto *check = dynamic_cast<TCustomCheckWrap *>(AWrap))
        check->SetCaption(ACaption);
    else if (auto *refs = dynamic_cast<TRefsSubFormWrap *>(AWrap); refs && refs->PreLabel()) {
        // A label outside a layout keeps its size when its text changes, so without adjustSize a
        // longer caption would be cut off.
        refs->PreLabel()->setText(ACaption);
        refs->PreLabel()->adjustSize();
    }
}

// The positions of the modes in the list, leaving out those not offered.
TIntegerDynArray FillFormPositions(const TFillByValueSubForm &AForm,
                                   std::initializer_list<TFillByValueFillMode> AModes)
{
    // An integer field without source fields offers Replace, Add, Increase and Percent at 0 to 3,
    // so the new-value row gets positions 0 and 2. A mode at -1 is dropped because -1 is also the
    // list's index for no choice.
    TIntegerDynArray result;
    for (TFillByValueFillMode mode : AModes)
        if (AForm.ModePosition(mode) >= 0)
            result.append(AForm.ModePosition(mode));
    return result;
}

} // namespace

// ---- TFillByValueSubForm

TFillByValueSubForm::TFillByValueSubForm(TCustomWrapContainer *AContainer, TBinds *ABinds)
    : FContainer(AContainer), FBinds(ABinds)
{
    // The array starts with zeros, which would read as "first in the list"; -1 stands for a mode
    // that is not offered.
    FModePositions.fill(-1);
}

void TFillByValueSubForm::ClearRows()
{
    FBinds->Clear();
    // Rows go from the last added to the first, and each frees its controls before the wrap itself
    // is deleted. Rows the form put into the container on its own, such as the info button, are
    // not in FRows and stay.
    while (!FRows.isEmpty()) {
        TCustomWrap *wrap = FRows.takeLast();
        wrap->FreeControls();
        delete wrap;
    }
    // These pointed at the rows just deleted. The next field may not need the same rows, and a
    // pointer left unassigned would then dangle in the accessors and in ReadParams.
    FFillMode = nullptr;
    FCopyFromField = nullptr;
    FSearchSubStr = nullptr;
    FSearchSubStrCaseSensitive = nullptr;
    FNumberDelta = nullptr;
    FIncrementStep = nullptr;
    FNewValue = nullptr;
    FModePositions.fill(-1);
    FModes.clear();
    FSourceFields.clear();
}

void TFillByValueSubForm::ShowValues(TTlmField *AField, const TID &ARecord)
{
    ClearRows();
    FField = AField;
    FTable = static_cast<TTlmTable *>(AField->Table());
    // The sources come before the modes, because the copy mode is offered just when there is at
    // least one source.
    FSourceFields = FillByValueSourceFields(AField, ApplicationSession()->LowLevelMode());
    FModes = FillByValueModes(AField, !FSourceFields.isEmpty());
    QStringList captions;
    for (int i = 0; i < FModes.size(); ++i) {
        // The mapping is kept both ways: FModes gives the mode at a list index, FModePositions the
        // index of a mode. Both must be filled before a row is made dependent on a mode.
        FModePositions[FModes[i]] = i;
        captions << FillByValueModeCaption(FModes[i]);
    }
    FFillMode = Row(FContainer->AddComboBoxFixed(LoadLocalizedString(sFillFormMode), woWidthFull));
    FFillMode->SetItems(captions);
    // Index 0 is Replace, which FillByValueModes puts first for every field.
    FFillMode->SetItemIndex(0);

    if (!FSourceFields.isEmpty()) {
        FCopyFromField = Row(FContainer->AddComboBoxFixedImaged(
            LoadLocalizedString(sFillFormSource), Global() ? Global()->iml16() : nullptr,
            woWidthFull));
        // The field pointer travels as the item's data, and ReadParams casts it back to TTlmField.
        for (TTlmField *f : std::as_const(FSourceFields))
            FCopyFromField->AddItem(FillFormSourceImage, f->Caption(), f);
        // No source is preselected, so CheckValues can insist on a deliberate choice.
        FCopyFromField->SetItemIndex(-1);
        FCopyFromField->SetVisibleDependent(FFillMode, ModePosition(fbvfmCopyFromField));
    }
    if (FillByValueIsStringField(AField)) {
        FSearchSubStr = Row(FContainer->AddEdit(LoadLocalizedString(sFillFormSearch), woWidthFull));
        FSearchSubStr->SetVisibleDependent(FFillMode, ModePosition(fbvfmReplaceSubStr));
        FSearchSubStrCaseSensitive =
            Row(FContainer->AddCheckBox(LoadLocalizedString(sFillFormCase)));
        FSearchSubStrCaseSensitive->SetChecked(true);
        FSearchSubStrCaseSensitive->SetVisibleDependent(FFillMode,
                                                        ModePosition(fbvfmReplaceSubStr));
    }

    TWrapOptions options;
    if (dynamic_cast<TTlmCustomStringBasedField *>(AField) || dynamic_cast<TTlmEnumField *>(AField))
        options |= woWidthFull;
    if (dynamic_cast<TTlmMemoField *>(AField) || AField->Options().Contains(foRefsCheck))
        options |= woHeightFull;
    FNewValue = Row(AddField(FContainer, AField, options));
    if (FNewValue) {
        FillFormSetRowCaption(FNewValue, LoadLocalizedString(sFillFormNewValue));
        FNewValue->SetVisibleDependent(
            FFillMode, FillFormPositions(*this, {fbvfmReplace, fbvfmReplaceSubStr, fbvfmAddRefs,
                                                 fbvfmDeleteRefs, fbvfmNumberIncrement}));
        // The record's value is proposed if the record can still be located. A password field is
        // left out, so that the stored password is not loaded into the edit.
        if (!ARecord.isEmpty() && !AField->Options().Contains(foPassword)) {
            TTableReadLock lock(FTable);
            if (FTable->Locate(ARecord))
                FBinds->ShowValues(false);
        }
    }
    if (FillByValueIsNumberField(AField)) {
        FNumberDelta = Row(FContainer->AddEdit(LoadLocalizedString(sFillFormValue)));
        // One edit serves two modes: 100 is added to each number in the add mode, while in the
        // percent mode it leaves the number as it was.
        FNumberDelta->SetValue(QStringLiteral("100"));
        FNumberDelta->SetVisibleDependent(
            FFillMode, FillFormPositions(*this, {fbvfmNumberAdd, fbvfmNumberSetPercent}));
        FIncrementStep = Row(FContainer->AddEdit(LoadLocalizedString(sFillFormStep)));
        FIncrementStep->SetValue(QStringLiteral("1"));
        FIncrementStep->SetVisibleDependent(FFillMode, ModePosition(fbvfmNumberIncrement));
    }
    // The layout is done once here, after the last row has been added, instead of after each one.
    if (TWrapper *root = FContainer->GetWrapper())
        root->Render();
}

TBind *TFillByValueSubForm::NewValueBind() const
{
    return FNewValue ? FBinds->Get(FNewValue) : nullptr;
}

TFillByValueFillMode TFillByValueSubForm::SelectedMode() const
{
    // Without a list or a choice the answer is Replace, so callers need not handle a missing mode.
    const int index = FFillMode ? FFillMode->ItemIndex() : -1;
    return index >= 0 && index < FModes.size() ? FModes[index] : fbvfmReplace;
}

void TFillByValueSubForm::SelectMode(TFillByValueFillMode AMode)
{
    // Asking for a mode that is not offered leaves the present choice as it is.
    if (FFillMode && ModePosition(AMode) >= 0)
        FFillMode->SetItemIndex(ModePosition(AMode));
}

void TFillByValueSubForm::CheckValues()
{
    // Only the rows the mode uses are checked.
    if (FNewValue && FNewValue->Visible())
        FBinds->CheckValues();
    // The copy mode has no bind to do the checking, so its source is tested by hand. The exception
    // leaves DoOK before a record is touched.
    if (SelectedMode() == fbvfmCopyFromField &&
        (!FCopyFromField || FCopyFromField->ItemIndex() < 0))
        throw Exception(LoadLocalizedString(sFillFormNoSource));
}

TFillByValueParams TFillByValueSubForm::ReadParams() const
{
    // Just the parameters of the chosen mode are filled in; what stands in the hidden rows is
    // ignored.
    TFillByValueParams params;
    params.Mode = SelectedMode();
    TBind *bind = NewValueBind();
    switch (params.Mode) {
    case fbvfmCopyFromField:
        if (FCopyFromField && FCopyFromField->ItemIndex() >= 0)
            params.SourceField = static_cast<TTlmField *>(
                FCopyFromField->ItemData(FCopyFromField->ItemIndex()));
        break;
    case fbvfmReplaceSubStr:
        params.SearchSubStr = FSearchSubStr ? FSearchSubStr->Value() : QString();
        // Without the check box the search counts as case-sensitive, the same as the box's initial
        // state.
        params.CaseSensitive =
            !FSearchSubStrCaseSensitive || FSearchSubStrCaseSensitive->Checked();
        params.NewText = bind ? VarToText(bind->AsVariant()) : QString();
        break;
    case fbvfmAddRefs:
    case fbvfmDeleteRefs:
        params.Refs = bind ? VarToIDs(bind->AsVariant()) : TIDs();
        break;
    case fbvfmNumberAdd:
    case fbvfmNumberSetPercent:
        params.Delta = FillByValueNumber(FNumberDelta ? FNumberDelta->Value() : QString());
        break;
    case fbvfmNumberIncrement: {
        const TVariant first = bind ? bind->AsVariant() : TVariant();
        // A numeric value is taken directly; anything else goes through its text, which
        // FillByValueNumber parses.
        params.First = first.IsNumeric() ? first.ToFloat() : FillByValueNumber(VarToText(first));
        params.Step = FillByValueNumber(FIncrementStep ? FIncrementStep->Value() : QString());
        break;
    }
    case fbvfmReplace:
        // Replace hands over an action instead of a value: the walk calls it for each record, once
        // that record is in edit mode. It holds the bind pointer, so the parameters must not be
        // used after ClearRows.
        if (bind)
            params.WriteNewValue = [bind] { bind->ApplyValue(); };
        break;
    }
    return params;
}

void TFillByValueSubForm::ApplyValues(const TIDs &AIDs)
{
    const TFillByValueParams params = ReadParams();
    FillByValueApply(FField, AIDs, params);
}

// ---- TFillByValueForm

TFillByValueForm::TFillByValueForm(const QString &ACaption)
    : TWrappedForm(ACaption, FillFormWidth, FillFormHeight, wfoLargePaddings, wfsSizeable)
{
    TWrapper *root = Wrapper();
    FInfo = new TUserButton(Form());
    FInfo->setObjectName(QStringLiteral("btInfo"));
    FInfo->SetOptions(boAutoHeight);
    if (Global())
        FInfo->SetPainter(Global()->InfoPainter);
    FInfo->resize(FillFormWidth - root->PaddingLeft() - root->PaddingRight(), FInfo->height());
    // The info button is added before the sub-form's rows and so stands above them.
    root->AddControl(FInfo, woWidthFull)->SetMarginBottom(12);
    AddFooterWithOKCancelButtons();
    FSubForm = std::make_unique<TFillByValueSubForm>(root, &FBinds);
}

TFillByValueForm::~TFillByValueForm()
{
    // The binds go before the rows they watch.
    FBinds.Clear();
    // Clearing here, in the destructor's body, means that FBinds and FSubForm still exist; as
    // members they are destroyed before the base class.
    Wrapper()->Clear(true);
}

std::unique_ptr<TWrapper> TFillByValueForm::CreateWrapper(QWidget *AParent, TWrapOptions AOptions)
{
    // The wrapper gets the same FBinds as the sub-form, which is how the sub-form finds the bind
    // of a row the wrapper's container made.
    return std::make_unique<TWrapperDB>(AParent, &FBinds, AOptions);
}

void TFillByValueForm::Initialize(TTlmField *AField, const TIDs &AIDs)
{
    FIDs = AIDs;
    FInfo->SetCaption(FormatLocalizedString(sFillFormInfo, {IntToGroupedStr(AIDs.size())}));
    FInfo->AdjustButtonSize();
    // For the records 5, 8 and 12 the proposed values are those of 12. Without records an empty id
    // is passed, and nothing is proposed.
    FSubForm->ShowValues(AField, AIDs.isEmpty() ? TID() : AIDs.last());
    SetInitialControl(FSubForm->NewValue());
}

void TFillByValueForm::DoOK()
{
    FSubForm->CheckValues();
    FSubForm->ApplyValues(FIDs);
}

void TFillByValueForm::DoShow()
{
    // The button's height is settled before the layout, which places the rows below it.
    FInfo->AdjustButtonSize();
    Wrapper()->Render(true);
}

bool FillByValueFormExecute(const QString &ACaption, TTlmField *AField, const TIDs &AIDs)
{
    // Logged before the dialog opens, so an entry appears even when the user cancels.
    LogInfo(QStringLiteral("FillByValueFormExecute ") + AField->FieldName() + u' ' +
            IDsToCommaText(AIDs));
    TFillByValueForm form(ACaption);
    form.Initialize(AField, AIDs);
    return form.ShowModal() == mrOk;
}
