#pragma once
// The agents and the advertising campaigns: their sections, the agent dialog
// (who the agent is is chosen before it opens) and the campaign dialog with
// the campaign's expenses.
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

#include <functional>

class TTlmTable;
class TViewCell;
class TViewNode;

class TPromoutersView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

protected:
    // Called at the end of CreateNodes with the cell, the agents item and its
    // node; nothing here.
    virtual void AfterCreateNodes(TViewCell *ACell, TViewItem *AItem, TViewNode *ANode);
};

class TAdvertisingCampaignsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

class TPromouterForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TTlmTable *ATable);
};

class TAdvertisingCampaignForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TTlmTable *ATable);
    TEditFormTabObject *ExpensesTab() const { return FExpensesTab; }
    TCustomWrap *ParentRow() const { return FParentAdvertisingCampaign; }

protected:
    void DoCheckValues() override;

private:
    TCustomWrap *FParentAdvertisingCampaign = nullptr;
    TEditFormTabObject *FExpensesTab = nullptr;
};

// The pickers the adding commands ask who becomes an agent; tests stand in
// for them. Each answers true with the chosen identifier.
struct TPromouterPickers {
    std::function<bool(TID &AID)> Employee;
    std::function<bool(TID &AID)> Client;
    std::function<bool(TID &AID)> Partner;
    std::function<bool(TID &AID)> Campaign;
    // Shows the prepared dialog; empty: the dialog itself, modally.
    std::function<bool(TAddFormParams &AParams, const QString &ACaption)> ShowAdd;
};
TPromouterPickers &PromouterPickers();

// The name of whom a new agent stands for (from the parameters; an employee
// is picked when none is given). False when the picker was cancelled.
bool PromouterAddCaption(TAddFormParams &AParams, QString &ACaption);

bool PromouterFormExecuteAdd(TAddFormParams &AParams);
bool PromouterFormExecuteEdit(TEditFormParams &AParams);
bool AddEmployeePromouter(TAddFormParams &AParams);
bool AddClientPromouter(TAddFormParams &AParams);
bool AddPartnerPromouter(TAddFormParams &AParams);
bool AddCampaignPromouter(TAddFormParams &AParams);
bool AdvertisingCampaignFormExecuteAdd(TAddFormParams &AParams);
bool AdvertisingCampaignFormExecuteEdit(TEditFormParams &AParams);

void RegisterPromoutersViews();
