#pragma once
// The cleaning section: the cleanings with the maids, the kinds of cleaning
// (with the command that chooses a kind's icon), the zones and the rules,
// whose dialog shows the event rows only for zones tied to the room stock.
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

#include <functional>

class QMenu;
class TCheckBoxWrap;
class TCustomWrap;
class TCleaningRulesTable;
class TEditWrap;
class TGridSubForm;

class TCleaningView : public TView
{
public:
    ~TCleaningView() override;
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    QMenu *CleaningTypesMenu() const { return FCleaningTypesMenu; }

private:
    void SetKindImage(int AImage);

    QMenu *FCleaningTypesMenu = nullptr;
    TGridSubForm *FMenuGrid = nullptr;
};

// Sets the kind's icon (1 to 4; 0 clears it for the default one) in a
// transaction of its own.
void SetCleaningTypeImage(const TID &AKind, int AImage);

class TCleaningRuleForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TCleaningRuleForm(QWidget *AParent = nullptr) : TSimpleEditForm(AParent) {}
    // Lays the rows out for a rule of the zone.
    void Prepare(TCleaningRulesTable *ATable, const TID &AZone);

    bool Independent() const { return FIndependent; }
    TCheckBoxWrap *AddForEmptyRow() const { return FAddForEmpty; }
    TCheckBoxWrap *AddOnLivingRow() const { return FAddOnLiving; }
    TEditWrap *StepRow() const { return FStep; }
    // The check before saving (what OK runs first).
    void CheckStep();

protected:
    void DoCheckValues() override;
    void DoShowValues(bool AIsRecordCopy) override;
    void DoNewRecord() override;

private:
    void UpdateStepEnabled();

    TCleaningRulesTable *FRules = nullptr;
    bool FIndependent = false;
    TCheckBoxWrap *FAddForEmpty = nullptr;
    TCheckBoxWrap *FAddOnLiving = nullptr;
    TEditWrap *FStep = nullptr;
    TCustomWrap *FOwnerEvents = nullptr;
    TCustomWrap *FChildEvents = nullptr;
};

// The zone picker of a new rule; tests stand in for it.
using TCleaningZonePicker = std::function<bool(TID &AZone)>;
void SetCleaningRuleZonePicker(TCleaningZonePicker APicker);

bool CleaningRuleFormExecuteAdd(TAddFormParams &AParams);
bool CleaningRuleFormExecuteEdit(TEditFormParams &AParams);

void RegisterCleaningView();
