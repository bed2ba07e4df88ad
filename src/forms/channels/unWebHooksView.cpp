/*
 * Puts the history of web-hook calls and the grid of their rules into one section, and supplies
 * the dialog that edits a rule. RegisterWebHooksView makes the section known to the shell;
 * CreateNodes then builds the grids and hands the rules table its add and edit functions, which
 * open TWebHookRuleForm through the shared record-window helpers. Without an active history table
 * the section stays empty, rules included.
 */
#include "forms/channels/unWebHooksView.h"

#include "base/process/cuSystemUtils.h"
#include "channels/unWebHooks.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/messaging/unMessagingFormRunner.h"
#include "model/rights/unAccessItems.h"
#include "shell/unGridFormTypes.h"

namespace
{

constexpr int kWhvViewOrder = 9100;

// Null when no table is active or it is of another type, so both callers test the result first.
TWebHooksTable *WhvHistory()
{
    return dynamic_cast<TWebHooksTable *>(ActiveTableOfVar(&WebHooksTable));
}

} // namespace

void TWebHookRuleForm::Build(TWebHookRulesTable *ATable)
{
    TWaitCursor wait;
    TWrapperDB *main = AddRuleMainRows(ATable);
    FURL = AddField(main, ATable->URL(), woWidthFull);
    FMethod = AddField(main, ATable->Method());
    FPostContentType = AddField(main, ATable->PostContentType(), woWidthFull);
    FPostContent = AddField(main, ATable->PostContent(), woWidthFull);
    // The cast succeeds only for a fixed-list combo box; the content type and body rows are then
    // shown only while the method has value 1.
    if (auto *method = dynamic_cast<TComboBoxFixedWrap *>(FMethod)) {
        FPostContentType->SetVisibleDependent(method, 1);
        FPostContent->SetVisibleDependent(method, 1);
    }
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    AddRuleConditionsTab();
    AddRuleTimeRows(AddRuleAdditionalTab());
    UpdateIcon();
}

bool WebHookRuleFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TWebHookRuleForm, TWebHookRulesTable>(
        AParams, QStringLiteral("WebHookRuleFormExecuteAdd"), QStringLiteral("Добавление правила"));
}

bool WebHookRuleFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TWebHookRuleForm, TWebHookRulesTable>(
        AParams, QStringLiteral("WebHookRuleFormExecuteEdit"), QStringLiteral("Правило"));
}

void TWebHooksView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TWebHooksTable *history = WhvHistory())
        AItems.Add(history, nullptr, nullptr);
}

void TWebHooksView::Terminate()
{
    TView::Terminate();
    // Runs after the base class has shut the view down; the argument limits how long the queue may
    // hold up closing.
    TWebHookSender::Instance().Finish(5000);
}

void TWebHooksView::CreateNodes()
{
    TView::CreateNodes();
    TWebHooksTable *history = WhvHistory();
    if (!history)
        return;
    TViewCell *cell = Container()->Columns(1)->AddCell();
    TViewItem *item =
        cell->Add(history, {gfoHideAddButton, gfoHideEditButton, gfoHideAddCopyButton});
    TViewNode *node = AddNode(item);
    if (WebHookRulesTable && WebHookRulesTable->Active()) {
        // The dialog functions are set before the grid is added, and the rules node hangs under
        // the history node.
        WebHookRulesTable->SetAddFormExecute(&WebHookRuleFormExecuteAdd);
        WebHookRulesTable->SetEditFormExecute(&WebHookRuleFormExecuteEdit);
        AddNode(cell->Add(WebHookRulesTable), node);
    }
}

void RegisterWebHooksView()
{
    RegisterView(kWhvViewOrder, ViewClassOf<TWebHooksView>());
}
