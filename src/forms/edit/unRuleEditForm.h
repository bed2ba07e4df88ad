#pragma once
// The common ground of the rule dialogs (messages, tasks, promo codes): the
// check box that runs the rule on its own, the trigger event with its
// table's image, the conditions tab and the time shifts. Choosing an event
// enables the rows that matter for it; a rule without an event is refused.
//
//   TWrapperDB *main = AddRuleMainRows(table);        // enabled, event
//   AddRefsFieldAsEdit(main, table->Templates(), woWidthFull);
//   AddRuleConditionsTab(table);
//   AddRuleTimeRows(AddRuleAdditionalTab());
#include "forms/edit/unEditForm.h"

class TCheckBoxWrap;
class TComboBoxFixedImagedWrap;
class TCustomRulesTable;
class TTriggerEvent;
class TWrapperDB;

class TRuleEditForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;

    TCheckBoxWrap *EnabledRow() const { return FEnabled; }
    TComboBoxFixedImagedWrap *EventRow() const { return FEvent; }
    TCustomWrap *DayDeltaRow() const { return FDayDelta; }
    // The chosen event's number, 0 without one; choosing runs the event's
    // change as the user's choice would.
    int SelectedEvent() const;
    void SelectEvent(int AEvent);

protected:
    // Initialises the dialog on the rules and opens the first tab with the
    // enabled box and the event.
    TWrapperDB *AddRuleMainRows(TCustomRulesTable *ATable);
    // "Обязательные условия": the period, the formula and the service rows.
    TWrapperDB *AddRuleConditionsTab();
    // The last tab, an image without caption.
    TWrapperDB *AddRuleAdditionalTab();
    void AddRuleTimeRows(TWrapperDB *AWrapper);
    // Enables the time and service rows for the event (nullptr: none
    // chosen); descendants enable their own rows after calling it. The
    // formula's links are the event's table's fields by then.
    virtual void EventChanged(TTriggerEvent *AEvent);
    // Enables a row the rules or the database may lack (nullptr).
    static void EnableRow(TCustomWrap *AWrap, bool AEnabled);
    void UpdateIcon();

    void DoNewRecord() override;
    void DoShowValues(bool AIsRecordCopy) override;
    void DoCheckValues() override;
    void DoApplyValues() override;

    TCustomRulesTable *FRules = nullptr;

public:
    // The rows, nullptr where the rules or the database lack them.
    TCheckBoxWrap *FEnabled = nullptr;
    TComboBoxFixedImagedWrap *FEvent = nullptr;
    TCustomWrap *FFormula = nullptr;
    TCustomWrap *FHasService = nullptr;
    TCustomWrap *FHasServiceMarks = nullptr;
    TCustomWrap *FDayDelta = nullptr;
    TCustomWrap *FExactTime = nullptr;
    TCustomWrap *FTimeDeltaMinutes = nullptr;

private:
    void EventChosen();
};
