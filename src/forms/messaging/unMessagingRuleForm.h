#pragma once
// The window of a messaging rule: whether it runs on its own, the trigger
// event it answers, its templates and (e-mail) whether the event's files go
// along; its recipients; the conditions that must all hold; and the
// background mode with the time shifts. The event's options enable the
// controls that matter for it.
//
//   rules->SetAddFormExecute(&MessagingRuleFormExecuteAdd);
//   rules->SetEditFormExecute(&MessagingRuleFormExecuteEdit);
#include "forms/edit/unEditForm.h"

class TCheckBoxWrap;
class TComboBoxFixedImagedWrap;
class TMessagingRulesTable;

class TMessagingRuleForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TMessagingRulesTable *ATable);

    // The chosen event's number, 0 without one; choosing runs the event's
    // change.
    int ChosenEvent() const;
    void ChooseEvent(int AEvent);

    TCheckBoxWrap *FEnabled = nullptr;
    TComboBoxFixedImagedWrap *FEvent = nullptr;
    TCustomWrap *FRecipientsFirst = nullptr;
    TCustomWrap *FRecipientPromouter = nullptr;
    TCustomWrap *FFormula = nullptr;
    TCustomWrap *FDayDelta = nullptr;
    TCustomWrap *FExactTime = nullptr;
    TCustomWrap *FTimeDeltaMinutes = nullptr;
    TCustomWrap *FHasService = nullptr;
    TCustomWrap *FHasServiceMarks = nullptr;
    TCustomWrap *FHasPrePay = nullptr;
    TCustomWrap *FPrePayState = nullptr;
    TCustomWrap *FPayState = nullptr;

protected:
    void DoNewRecord() override;
    void DoShowValues(bool AIsRecordCopy) override;
    void DoCheckValues() override;
    void DoApplyValues() override;

private:
    void EventChange();
    void DrawIcon();

    TMessagingRulesTable *FTable = nullptr;
};

bool MessagingRuleFormExecuteAdd(TAddFormParams &AParams);
bool MessagingRuleFormExecuteEdit(TEditFormParams &AParams);
