#pragma once
// What every window of a rule on trigger events shares: the box that makes
// the rule run on its own (ProcessKind 0) or by hand only (1), the event
// picked from the active trigger events with their tables' images, the tab
// of conditions that must all hold, and the tab of timing. Choosing an event
// enables the rows that matter for it and points the formula at the event's
// table. A rule window derives from it and adds its own rows:
//
//   TWrapperDB *main = BuildRuleHead(table);   // enabled box and event
//   AddField(main, table->Template(), woWidthFull);
//   TWrapperDB *conditions = BuildRuleConditions();
//   BuildRuleTiming(imageIndex);
#include "forms/edit/unEditForm.h"

class TCheckBoxWrap;
class TComboBoxFixedImagedWrap;
class TCustomRulesTable;
class TTriggerEvent;

class TTriggerRuleForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;

    // The chosen event's number, 0 without one; choosing runs the event's
    // change as the user's choice would.
    int ChosenEvent() const;
    void ChooseEvent(int AEvent);

    TCheckBoxWrap *FEnabled = nullptr;
    TComboBoxFixedImagedWrap *FEvent = nullptr;
    TCustomWrap *FFormula = nullptr;
    TCustomWrap *FDayDelta = nullptr;
    TCustomWrap *FExactTime = nullptr;
    TCustomWrap *FTimeDeltaMinutes = nullptr;
    TCustomWrap *FHasService = nullptr;
    TCustomWrap *FHasServiceMarks = nullptr;

protected:
    // Initialises the window on ATable and makes the tab "Основное" with the
    // enabled box and the event; the caller adds its rows below them.
    TWrapperDB *BuildRuleHead(TCustomRulesTable *ATable);
    // The tab "Обязательные условия": validity, formula and the services rows
    // the services module gives; the caller may add rows of its own.
    TWrapperDB *BuildRuleConditions();
    // The last tab, shown by an image: background mode and the time shifts.
    TWrapperDB *BuildRuleTiming(int AImageIndex);

    // Called after the shared rows followed the event AEvent (nullptr: none).
    virtual void DoEventChanged(TTriggerEvent *AEvent) { Q_UNUSED(AEvent); }
    void DrawIcon();

    void DoNewRecord() override;
    void DoShowValues(bool AIsRecordCopy) override;
    void DoCheckValues() override;
    void DoApplyValues() override;

    TCustomRulesTable *RulesTable() const { return FRulesTable; }

private:
    void EventChange();

    TCustomRulesTable *FRulesTable = nullptr;
};
