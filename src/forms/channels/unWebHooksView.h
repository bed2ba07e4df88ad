#pragma once
// The web-hooks section: the history of the calls with the rules under it,
// and the rule dialog (the event, its conditions, the address and, for a
// POST, the content type and the body).
#include "forms/edit/unRuleEditForm.h"
#include "shell/unViews.h"

struct TAddFormParams;
struct TEditFormParams;
class TWebHookRulesTable;

class TWebHookRuleForm : public TRuleEditForm
{
    Q_OBJECT
public:
    using TRuleEditForm::TRuleEditForm;
    void Build(TWebHookRulesTable *ATable);

    TCustomWrap *FURL = nullptr;
    TCustomWrap *FMethod = nullptr;
    TCustomWrap *FPostContentType = nullptr;
    TCustomWrap *FPostContent = nullptr;
};

bool WebHookRuleFormExecuteAdd(TAddFormParams &AParams);
bool WebHookRuleFormExecuteEdit(TEditFormParams &AParams);

class TWebHooksView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    // The calls still queued get a few seconds to end and write their rows
    // before the database closes; the rest are broken off.
    void Terminate() override;
};

// Registers the section (once).
void RegisterWebHooksView();
