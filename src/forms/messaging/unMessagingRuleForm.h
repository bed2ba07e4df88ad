#pragma once
// The window of a messaging rule: whether it runs on its own, the trigger
// event it answers, its templates and (e-mail) whether the event's files go
// along; its recipients; the conditions that must all hold; and the
// background mode with the time shifts. The event's options enable the
// controls that matter for it.
//
//   rules->SetAddFormExecute(&MessagingRuleFormExecuteAdd);
//   rules->SetEditFormExecute(&MessagingRuleFormExecuteEdit);
#include "forms/edit/unTriggerRuleForm.h"

class TMessagingRulesTable;

class TMessagingRuleForm : public TTriggerRuleForm
{
    Q_OBJECT
public:
    using TTriggerRuleForm::TTriggerRuleForm;
    void Build(TMessagingRulesTable *ATable);

    TCustomWrap *FRecipientsFirst = nullptr;
    TCustomWrap *FRecipientPromouter = nullptr;
    TCustomWrap *FHasPrePay = nullptr;
    TCustomWrap *FPrePayState = nullptr;
    TCustomWrap *FPayState = nullptr;

protected:
    void DoEventChanged(TTriggerEvent *AEvent) override;
};

bool MessagingRuleFormExecuteAdd(TAddFormParams &AParams);
bool MessagingRuleFormExecuteEdit(TEditFormParams &AParams);
