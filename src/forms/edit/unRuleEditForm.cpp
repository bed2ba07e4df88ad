/*
 * Builds the shared rows of a rule dialog and carries the rule's enabled state and trigger event
 * between the controls and the rules table. A descendant calls AddRuleMainRows first, because it
 * sets FRules and the two controls that loading, checking and saving rely on. A choice made by the
 * user and one made by SelectEvent both end in EventChosen, which repoints the formula and then
 * enables or disables rows. The Do methods run the base step first and then handle these two
 * values, which are copied here by hand and not through AddField.
 */
#include "forms/edit/unRuleEditForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unTriggerEvents.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/binds/unWrapperDB.h"
#include "shell/unGlobal.h"

#include <QIcon>
#include <QPixmap>

namespace
{

constexpr TLocalizedString sRuleEditMain{u"Main", u"Основное"};
constexpr TLocalizedString sRuleEditRequired{u"Value is required: %1", u"Значение нужно задать: %1"};
constexpr int kRuleEditAdditionalImage = 169;

} // namespace

// Stores ATable in FRules before adding rows, since the tab methods and the Do methods read the
// rules from there. The returned wrapper lets the caller put its own rows on the same tab.
TWrapperDB *TRuleEditForm::AddRuleMainRows(TCustomRulesTable *ATable)
{
    FRules = ATable;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sRuleEditMain), -1, 0, true)->Wrapper;
    FEnabled = main->AddCheckBox(ATable->Enabled()->Caption(), woDescription,
                                 ATable->Enabled()->Description());
    // A click only redraws the icon and marks the dialog changed; ProcessKind is written later, in
    // DoApplyValues.
    FEnabled->OnClick = [this](TCustomWrap *) {
        UpdateIcon();
        SetChanged();
    };
    FEvent = main->AddComboBoxFixedImaged(ATable->Event()->ControlCaption(),
                                          Global() ? Global()->iml16() : nullptr, woWidthFull);
    // The list is filled before OnChange is attached, so filling it cannot run EventChosen.
    FillTriggerEventsComboBox(FEvent);
    FEvent->OnChange = [this](TCustomWrap *) { EventChosen(); };
    return main;
}

TWrapperDB *TRuleEditForm::AddRuleConditionsTab()
{
    TWrapperDB *conditions = AddWrapper(QStringLiteral("Обязательные условия"), -1, 0, true)->Wrapper;
    conditions->AddLabel(QStringLiteral("Все перечисленные ниже условия должны быть удовлетворены. Если "
                                        "хотя бы одно из условий не выполняется, правило не будет "
                                        "отработано."),
                         woWidthFull);
    AddField(conditions, FRules->ActualFrom());
    AddField(conditions, FRules->ActualTo(), woContinuesRow);
    FFormula = AddField(conditions, FRules->Formula(), woWidthFull);
    // A service field may be absent or inactive. Its row pointer then stays nullptr, which
    // EnableRow accepts.
    if (FRules->HasService() && FRules->HasService()->Active())
        FHasService = AddLookupField(conditions, FRules->HasService(), woWidthFull);
    if (FRules->HasServiceMarks() && FRules->HasServiceMarks()->Active())
        FHasServiceMarks = AddRefsFieldAsEdit(conditions, FRules->HasServiceMarks(), woWidthFull);
    return conditions;
}

TWrapperDB *TRuleEditForm::AddRuleAdditionalTab()
{
    return AddWrapper(QStringLiteral("Дополнительно"), StyleDependentImageIndex(kRuleEditAdditionalImage), 0, true)->Wrapper;
}

void TRuleEditForm::AddRuleTimeRows(TWrapperDB *AWrapper)
{
    FDayDelta = AddField(AWrapper, FRules->DayDelta());
    FExactTime = AddField(AWrapper, FRules->ExactTime(), woContinuesRow);
    FTimeDeltaMinutes = AddField(AWrapper, FRules->TimeDeltaMinutes());
}

int TRuleEditForm::SelectedEvent() const
{
    // Item data holds the event's number in a pointer-sized value, hence the cast through qintptr.
    // No selection gives a negative index and reads as 0.
    const int index = FEvent->ItemIndex();
    return index < 0 ? 0 : int(qintptr(FEvent->ItemData(index)));
}

void TRuleEditForm::SelectEvent(int AEvent)
{
    // Searches by number, because a list position says nothing about the event. If the rule stores
    // event 7 and the list has no such item, found stays -1, the selection is cleared,
    // SelectedEvent returns 0 and DoCheckValues refuses the rule.
    int found = -1;
    for (int i = 0; i < FEvent->Items().size(); ++i)
        if (int(qintptr(FEvent->ItemData(i))) == AEvent)
            found = i;
    FEvent->SetItemIndex(found);
    EventChosen();
}

void TRuleEditForm::EventChosen()
{
    const int id = SelectedEvent();
    TTriggerEvent *event = id ? TriggerEvents().ItemByID(id) : nullptr;
    // The formula names the fields of the event's table, as it is evaluated.
    if (auto *formula = FFormula ? dynamic_cast<TFormulaInEditBind *>(Binds()->Get(FFormula)) : nullptr)
        formula->SetFixedLinksTable(event ? event->BaseTable() : nullptr);
    EventChanged(event);
    SetChanged();
}

void TRuleEditForm::EventChanged(TTriggerEvent *AEvent)
{
    // Without an event the option set is empty, so the time and service rows are all disabled. An
    // event with only meoTimePast enables the three time rows and leaves the two service rows
    // disabled.
    const TTriggerEventOptions options = AEvent ? AEvent->Options() : TTriggerEventOptions();
    const bool time = options.testFlag(meoTimePast) || options.testFlag(meoTimeFuture);
    for (TCustomWrap *wrap : {FDayDelta, FExactTime, FTimeDeltaMinutes})
        EnableRow(wrap, time);
    for (TCustomWrap *wrap : {FHasService, FHasServiceMarks})
        EnableRow(wrap, options.testFlag(meoServices));
}

void TRuleEditForm::EnableRow(TCustomWrap *AWrap, bool AEnabled)
{
    if (AWrap)
        AWrap->SetCustomEnabled(AEnabled);
}

void TRuleEditForm::UpdateIcon()
{
    if (Global() && FRules && FEnabled)
        setWindowIcon(QIcon(
            QPixmap::fromImage(Global()->iml16()->Image(FRules->GetImageIndexEx(FEnabled->Checked())))));
}

void TRuleEditForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    FEnabled->SetChecked(true);
    SelectEvent(0);
}

void TRuleEditForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    // A null ProcessKind counts as enabled, just like 0; other values clear the box.
    FEnabled->SetChecked(FRules->ProcessKind()->IsNull() || FRules->ProcessKind()->Value() == 0);
    SelectEvent(FRules->Event()->IsNull() ? 0 : int(FRules->Event()->Value()));
    UpdateIcon();
}

void TRuleEditForm::DoCheckValues()
{
    // The base checks come first, so the missing event is reported only once they have passed.
    TSimpleEditForm::DoCheckValues();
    if (SelectedEvent() == 0)
        throw Exception(FormatLocalizedString(sRuleEditRequired, {FRules->Event()->Caption()}));
}

void TRuleEditForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    FRules->ProcessKind()->SetValue(FEnabled->Checked() ? 0 : 1);
    FRules->Event()->SetValue(SelectedEvent());
}
