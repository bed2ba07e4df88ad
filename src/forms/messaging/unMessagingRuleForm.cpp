/*
 * Builds and runs the window that edits one messaging rule. Build lays out the main, recipients,
 * conditions and additional pages from the fields of the rules table and keeps the rows that
 * depend on the trigger event, so that a change of event can switch them on or off. The two
 * functions at the end open the window through the shared record window runner.
 */
#include "forms/messaging/unMessagingRuleForm.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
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

void TMessagingRuleForm::Build(TMessagingRulesTable *ATable)
{
    TWaitCursor wait;
    TWrapperDB *main = AddRuleMainRows(ATable);
    AddRefsFieldAsEdit(main, ATable->Templates(), woWidthFull);
    // The cast doubles as the channel test: the row for attached files exists just for e-mail
    // rules.
    if (auto *email = dynamic_cast<TEmailRulesTable *>(ATable))
        AddField(main, email->AttachFiles(), woDescription);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);

    TWrapperDB *recipients = AddWrapper(QStringLiteral("Получатели"), -1, 0, true)->Wrapper;
    AddField(recipients, ATable->RecipientMode(), woDescription);
    FRecipientsFirst = AddField(recipients, ATable->RecipientsFirst(), woDescription);
    FRecipientPromouter = AddField(recipients, ATable->RecipientPromouter(), woDescription);

    TWrapperDB *conditions = AddRuleConditionsTab();
    FHasPrePay = AddField(conditions, ATable->HasPrePay());
    FPrePayState = AddField(conditions, ATable->PrePayState(), woContinuesRow);
    FPayState = AddField(conditions, ATable->PayState());

    TWrapperDB *more = AddRuleAdditionalTab();
    AddField(more, ATable->BackgroundMode(), woDescription);
    AddRuleTimeRows(more);
    UpdateIcon();
}

void TMessagingRuleForm::EventChanged(TTriggerEvent *AEvent)
{
    TRuleEditForm::EventChanged(AEvent);
    // No event means empty options, so all five rows are disabled. An event with just
    // meoPrePayState enables FHasPrePay and FPrePayState and leaves the other three off.
    const TTriggerEventOptions options = AEvent ? AEvent->Options() : TTriggerEventOptions();
    EnableRow(FRecipientsFirst, options.testFlag(meoMultiPersons));
    EnableRow(FRecipientPromouter, options.testFlag(meoPromouter));
    EnableRow(FHasPrePay, options.testFlag(meoPrePayState));
    EnableRow(FPrePayState, options.testFlag(meoPrePayState));
    EnableRow(FPayState, options.testFlag(meoPayState));
}

// Returns false without opening a window when the table in AParams is not a TMessagingRulesTable.
bool MessagingRuleFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TMessagingRuleForm, TMessagingRulesTable>(AParams, QStringLiteral("MessagingRuleFormExecuteAdd"),
                                          QStringLiteral("Добавление правила"));
}

// The result is false even after a successful edit, because the runner has no outcome to pass on;
// callers must not read it as a failure.
bool MessagingRuleFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TMessagingRuleForm, TMessagingRulesTable>(AParams, QStringLiteral("MessagingRuleFormExecuteEdit"),
                                           QStringLiteral("Правило"));
}
