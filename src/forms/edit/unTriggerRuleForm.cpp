/*
 * Builds the head, conditions and timing tabs of a rule window and keeps its rows, formula and
 * icon in step with the enabled box and the chosen event. BuildRuleHead has to run first, since it
 * stores the table and creates the two controls the rest works on. ChooseEvent and the user's own
 * choice both lead to EventChange, which updates the shared rows and the formula before it calls
 * the derived window's DoEventChanged. Loading turns ProcessKind and Event into control states,
 * and saving turns them back after the check that an event is chosen.
 */
#include "forms/edit/unTriggerRuleForm.h"

#include "base/cuLayerImageIndexes.h"
#include "base/cuLocalization.h"
#include "base/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unTriggerEvents.h"
#include "forms/binds/unDialogBinds.h"
#include "shell/unGlobal.h"

#include <QIcon>
#include <QPixmap>

namespace
{

constexpr TLocalizedString sRuleFormMain{u"Main", u"Основное"};
// %1 takes the caption of the Event field: with the caption "Event" the English text reads "Value
// is required: Event".
constexpr TLocalizedString sRuleFormRequired{u"Value is required: %1", u"Значение нужно задать: %1"};

// Rows are optional, so a nullptr row is skipped here and callers need no check of their own.
void RuleRowEnable(TCustomWrap *AWrap, bool AEnabled)
{
    if (AWrap)
        AWrap->SetCustomEnabled(AEnabled);
}

} // namespace

TWrapperDB *TTriggerRuleForm::BuildRuleHead(TCustomRulesTable *ATable)
{
    FRulesTable = ATable;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sRuleFormMain), -1, 0, true)->Wrapper;
    FEnabled = main->AddCheckBox(ATable->Enabled()->Caption(), woDescription,
                                  ATable->Enabled()->Description());
    // The handler reads the box through DrawIcon, so the window icon shows the new state at once,
    // before anything is saved.
    FEnabled->OnClick = [this](TCustomWrap *) {
        DrawIcon();
        SetChanged();
    };
    // With no Global() the combo box gets no image list but is still created, so the event can be
    // chosen without pictures.
    FEvent = main->AddComboBoxFixedImaged(ATable->Event()->ControlCaption(),
                                           Global() ? Global()->iml16() : nullptr, woWidthFull);
    FillTriggerEventsComboBox(FEvent);
    FEvent->OnChange = [this](TCustomWrap *) { EventChange(); };
    return main;
}

TWrapperDB *TTriggerRuleForm::BuildRuleConditions()
{
    TWrapperDB *conditions = AddWrapper(QStringLiteral("Обязательные условия"), -1, 0, true)->Wrapper;
    conditions->AddLabel(QStringLiteral("Все перечисленные ниже условия должны быть удовлетворены. Если "
                                        "хотя бы одно из условий не выполняется, правило не будет "
                                        "отработано."),
                         woWidthFull);
    AddField(conditions, FRulesTable->ActualFrom());
    AddField(conditions, FRulesTable->ActualTo(), woContinuesRow);
    FFormula = AddField(conditions, FRulesTable->Formula(), woWidthFull);
    // Both tests are needed: the table may have no such field, or have it inactive. The row
    // pointer stays nullptr in either case.
    if (FRulesTable->HasService() && FRulesTable->HasService()->Active())
        FHasService = AddLookupField(conditions, FRulesTable->HasService(), woWidthFull);
    if (FRulesTable->HasServiceMarks() && FRulesTable->HasServiceMarks()->Active())
        FHasServiceMarks = AddRefsFieldAsEdit(conditions, FRulesTable->HasServiceMarks(), woWidthFull);
    return conditions;
}

TWrapperDB *TTriggerRuleForm::BuildRuleTiming(int AImageIndex)
{
    TWrapperDB *more = AddWrapper(QString(), StyleDependentImageIndex(AImageIndex), 0, true)->Wrapper;
    // Only tables derived from TCustomRulesWithBackgroundModeTable have this field; for others the
    // cast gives nullptr and the tab starts with the time shifts.
    if (auto *background = dynamic_cast<TCustomRulesWithBackgroundModeTable *>(FRulesTable))
        AddField(more, background->BackgroundMode(), woDescription);
    FDayDelta = AddField(more, FRulesTable->DayDelta());
    FExactTime = AddField(more, FRulesTable->ExactTime(), woContinuesRow);
    FTimeDeltaMinutes = AddField(more, FRulesTable->TimeDeltaMinutes());
    // Sets the icon as soon as the tabs are built; DoShowValues draws it again from the loaded
    // record.
    DrawIcon();
    return more;
}

int TTriggerRuleForm::ChosenEvent() const
{
    // The combo box keeps event numbers as item data, so the result does not depend on the order
    // of the list. A negative index means no selection and gives 0.
    const int index = FEvent->ItemIndex();
    return index < 0 ? 0 : int(qintptr(FEvent->ItemData(index)));
}

void TTriggerRuleForm::ChooseEvent(int AEvent)
{
    // If several items carried the same number, the last one would win. A number that is not in
    // the list leaves -1, which clears the selection and makes ChosenEvent return 0.
    int found = -1;
    for (int i = 0; i < FEvent->Items().size(); ++i)
        if (int(qintptr(FEvent->ItemData(i))) == AEvent)
            found = i;
    FEvent->SetItemIndex(found);
    // Run explicitly so that the rows and the formula are updated for a cleared selection too.
    EventChange();
}

void TTriggerRuleForm::EventChange()
{
    const int id = ChosenEvent();
    // Number 0 is never looked up. The event is then nullptr, its options are empty, the shared
    // rows are disabled and the formula loses its fixed table.
    TTriggerEvent *event = id ? TriggerEvents().ItemByID(id) : nullptr;
    const TTriggerEventOptions options = event ? event->Options() : TTriggerEventOptions();
    const bool time = options.testFlag(meoTimePast) || options.testFlag(meoTimeFuture);
    RuleRowEnable(FDayDelta, time);
    RuleRowEnable(FExactTime, time);
    RuleRowEnable(FTimeDeltaMinutes, time);
    RuleRowEnable(FHasService, options.testFlag(meoServices));
    RuleRowEnable(FHasServiceMarks, options.testFlag(meoServices));
    // The formula names the fields of the event's table, as it is evaluated.
    if (auto *formula = FFormula ? dynamic_cast<TFormulaInEditBind *>(Binds()->Get(FFormula)) : nullptr)
        formula->SetFixedLinksTable(event ? event->BaseTable() : nullptr);
    // Comes after the shared rows and the formula are set, so an override can change their state
    // without being overwritten in this call.
    DoEventChanged(event);
    SetChanged();
}

void TTriggerRuleForm::DrawIcon()
{
    // The icon needs the global images, the table and the box, so a call before BuildRuleHead has
    // created them does nothing.
    if (!Global() || !FRulesTable || !FEnabled)
        return;
    setWindowIcon(QIcon(QPixmap::fromImage(
        Global()->iml16()->Image(FRulesTable->GetImageIndexEx(FEnabled->Checked())))));
}

void TTriggerRuleForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    FEnabled->SetChecked(true);
    ChooseEvent(0);
}

void TTriggerRuleForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    FEnabled->SetChecked(FRulesTable->ProcessKind()->IsNull() || FRulesTable->ProcessKind()->Value() == 0);
    // A null event is passed as 0. ChooseEvent also refreshes the dependent rows, so they match
    // the record as soon as it is shown.
    ChooseEvent(FRulesTable->Event()->IsNull() ? 0 : int(FRulesTable->Event()->Value()));
    DrawIcon();
}

void TTriggerRuleForm::DoCheckValues()
{
    TSimpleEditForm::DoCheckValues();
    if (ChosenEvent() == 0)
        throw Exception(FormatLocalizedString(sRuleFormRequired, {FRulesTable->Event()->Caption()}));
}

void TTriggerRuleForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    // The reverse of DoShowValues: a checked box is stored as 0 and a cleared one as 1. A null
    // that was shown as checked is therefore saved as 0.
    FRulesTable->ProcessKind()->SetValue(FEnabled->Checked() ? 0 : 1);
    FRulesTable->Event()->SetValue(ChosenEvent());
}
