#include "forms/messaging/unMessagingRuleForm.h"

#include "base/cuLayerImageIndexes.h"
#include "base/cuLocalization.h"
#include "base/cuLog.h"
#include "base/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unTriggerEvents.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/messaging/unMessagingFormRunner.h"
#include "messaging/unEmail.h"
#include "messaging/unMessaging.h"
#include "shell/unGlobal.h"

#include <QComboBox>

namespace
{

constexpr TLocalizedString sRuleFormMain{u"Main", u"Основное"};
constexpr TLocalizedString sRuleFormRequired{u"Value is required: %1", u"Значение нужно задать: %1"};
constexpr int RuleFormAdditionalImage = 169;


void RuleFormEnable(TCustomWrap *AWrap, bool AEnabled)
{
    if (AWrap)
        AWrap->SetCustomEnabled(AEnabled);
}

} // namespace

void TMessagingRuleForm::Build(TMessagingRulesTable *ATable)
{
    TWaitCursor wait;
    FTable = ATable;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sRuleFormMain), -1, 0, true)->Wrapper;
    FEnabled = main->AddCheckBox(ATable->Enabled()->Caption(), woDescription,
                                 ATable->Enabled()->Description());
    FEnabled->OnClick = [this](TCustomWrap *) {
        DrawIcon();
        SetChanged();
    };
    FEvent = main->AddComboBoxFixedImaged(ATable->Event()->ControlCaption(),
                                          Global() ? Global()->iml16() : nullptr, woWidthFull);
    FillTriggerEventsComboBox(FEvent);
    FEvent->OnChange = [this](TCustomWrap *) { EventChange(); };
    AddRefsFieldAsEdit(main, ATable->Templates(), woWidthFull);
    if (auto *email = dynamic_cast<TEmailRulesTable *>(ATable))
        AddField(main, email->AttachFiles(), woDescription);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);

    TWrapperDB *recipients = AddWrapper(QStringLiteral("Получатели"), -1, 0, true)->Wrapper;
    AddField(recipients, ATable->RecipientMode(), woDescription);
    FRecipientsFirst = AddField(recipients, ATable->RecipientsFirst(), woDescription);
    FRecipientPromouter = AddField(recipients, ATable->RecipientPromouter(), woDescription);

    TWrapperDB *conditions = AddWrapper(QStringLiteral("Обязательные условия"), -1, 0, true)->Wrapper;
    conditions->AddLabel(QStringLiteral(
                             "Все перечисленные ниже условия должны быть удовлетворены. Если хотя бы "
                             "одно из условий не выполняется, правило не будет отработано."),
                         woWidthFull);
    AddField(conditions, ATable->ActualFrom());
    AddField(conditions, ATable->ActualTo(), woContinuesRow);
    FFormula = AddField(conditions, ATable->Formula(), woWidthFull);
    if (ATable->HasService() && ATable->HasService()->Active())
        FHasService = AddLookupField(conditions, ATable->HasService(), woWidthFull);
    if (ATable->HasServiceMarks() && ATable->HasServiceMarks()->Active())
        FHasServiceMarks = AddRefsFieldAsEdit(conditions, ATable->HasServiceMarks(), woWidthFull);
    FHasPrePay = AddField(conditions, ATable->HasPrePay());
    FPrePayState = AddField(conditions, ATable->PrePayState(), woContinuesRow);
    FPayState = AddField(conditions, ATable->PayState());

    TWrapperDB *more =
        AddWrapper(QString(), StyleDependentImageIndex(RuleFormAdditionalImage), 0, true)->Wrapper;
    AddField(more, ATable->BackgroundMode(), woDescription);
    FDayDelta = AddField(more, ATable->DayDelta());
    FExactTime = AddField(more, ATable->ExactTime(), woContinuesRow);
    FTimeDeltaMinutes = AddField(more, ATable->TimeDeltaMinutes());
    DrawIcon();
}

int TMessagingRuleForm::ChosenEvent() const
{
    const int index = FEvent->ItemIndex();
    return index < 0 ? 0 : int(qintptr(FEvent->ItemData(index)));
}

void TMessagingRuleForm::ChooseEvent(int AEvent)
{
    int found = -1;
    for (int i = 0; i < FEvent->Items().size(); ++i)
        if (int(qintptr(FEvent->ItemData(i))) == AEvent)
            found = i;
    FEvent->SetItemIndex(found);
    EventChange();
}

void TMessagingRuleForm::EventChange()
{
    const int id = ChosenEvent();
    TTriggerEvent *event = id ? TriggerEvents().ItemByID(id) : nullptr;
    const TTriggerEventOptions options = event ? event->Options() : TTriggerEventOptions();
    RuleFormEnable(FRecipientsFirst, options.testFlag(meoMultiPersons));
    RuleFormEnable(FRecipientPromouter, options.testFlag(meoPromouter));
    const bool time = options.testFlag(meoTimePast) || options.testFlag(meoTimeFuture);
    RuleFormEnable(FDayDelta, time);
    RuleFormEnable(FExactTime, time);
    RuleFormEnable(FTimeDeltaMinutes, time);
    RuleFormEnable(FHasService, options.testFlag(meoServices));
    RuleFormEnable(FHasServiceMarks, options.testFlag(meoServices));
    RuleFormEnable(FHasPrePay, options.testFlag(meoPrePayState));
    RuleFormEnable(FPrePayState, options.testFlag(meoPrePayState));
    RuleFormEnable(FPayState, options.testFlag(meoPayState));
    SetChanged();
}

void TMessagingRuleForm::DrawIcon()
{
    if (!Global() || !FTable)
        return;
    setWindowIcon(QIcon(QPixmap::fromImage(
        Global()->iml16()->Image(FTable->GetImageIndexEx(FEnabled->Checked())))));
}

void TMessagingRuleForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    FEnabled->SetChecked(true);
    ChooseEvent(0);
}

void TMessagingRuleForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    FEnabled->SetChecked(FTable->ProcessKind()->IsNull() || FTable->ProcessKind()->Value() == 0);
    ChooseEvent(FTable->Event()->IsNull() ? 0 : int(FTable->Event()->Value()));
    DrawIcon();
}

void TMessagingRuleForm::DoCheckValues()
{
    TSimpleEditForm::DoCheckValues();
    if (ChosenEvent() == 0)
        throw Exception(FormatLocalizedString(sRuleFormRequired, {FTable->Event()->Caption()}));
}

void TMessagingRuleForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    FTable->ProcessKind()->SetValue(FEnabled->Checked() ? 0 : 1);
    FTable->Event()->SetValue(ChosenEvent());
}

bool MessagingRuleFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TMessagingRuleForm, TMessagingRulesTable>(AParams, QStringLiteral("MessagingRuleFormExecuteAdd"),
                                          QStringLiteral("Добавление правила"));
}

bool MessagingRuleFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TMessagingRuleForm, TMessagingRulesTable>(AParams, QStringLiteral("MessagingRuleFormExecuteEdit"),
                                           QStringLiteral("Правило"));
}
