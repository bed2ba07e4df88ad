#pragma once
// The services and goods section: the catalogue with its dialog, the rules
// of automatic income and expense of goods once they have fields of their
// own, and the warehouse page.
#include "engine/tables/unAddFormParams.h"
#include "shell/unViews.h"

class TServiceRulesTable;

class TServicesView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// Whether the rules table has fields between its good and its notes.
bool ServiceRulesHaveOwnFields(TServiceRulesTable *ARules);
// The rules' adding: a good picked, then a rule of it appended.
bool ServiceRuleAdd(TAddFormParams &AParams);

void RegisterServicesView();
