/*
 * Lets the user pick a trigger event as a record of a locally filled table, translating between
 * event numbers and record ids on the way in and out. RegisterMessagingForms() installs this
 * picker and one for messaging templates as callbacks for other windows.
 */
#include "forms/messaging/unSelectTriggerEventForm.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "messaging/unMessagingSenderProcessor.h"
#include "messaging/unTriggerEventsTable.h"

bool SelectTriggerEventFormExecute(const QString &ACaption, int &AEventID,
                                   const TIntegerDynArray &AEvents, TTlmCustomDataBase *ADataBase)
{
    LogInfo(QStringLiteral("SelectTriggerEventFormExecute.Begin"));
    TTriggerEventsTable table;
    table.CreateEx();
    // The record picker works with ids, so Fill() returns the one to preselect for AEventID;
    // EventOf() makes the way back.
    TID record = table.Fill(ADataBase ? ADataBase : ActiveDataBase(), AEvents, AEventID);
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    data.MinWidth = 520;
    data.InitializingProc = [&table](TGridSubForm *AGrid) {
        AGrid->Core().GridFilters().Add(table.IsUsedAnywhere(), true, gfkUser);
    };
    // Closing with OK but without a record counts as no choice, and AEventID then keeps its
    // incoming value.
    const bool chosen =
        SelectRecordFormExecute(ACaption, &table, record, &data) && !record.isEmpty();
    if (chosen)
        AEventID = table.EventOf(record);
    LogInfo(QStringLiteral("SelectTriggerEventFormExecute.End ") +
            QString::number(chosen ? 1 : 0));
    return chosen;
}

void RegisterMessagingForms()
{
    EditFormHooks().EventPicker = [](const QString &ACaption, TTlmTable *ATable, int &AEventID) {
        const TIntegerDynArray events = TriggerEvents().GetTriggersForTable(ATable);
        // An empty list would mean every event to the form, so a table without triggers has to
        // stop here.
        if (events.isEmpty())
            return false;
        return SelectTriggerEventFormExecute(ACaption, AEventID, events,
                                             ATable ? ATable->DataBase() : nullptr);
    };
    SetMessagingTemplatePicker(
        [](const QString &ACaption, TTlmTable *ATable, const TIDs &ALimit, TID &AChosen) {
            // An empty limit means no restriction, not an empty choice.
            if (ALimit.isEmpty())
                return SelectRecordFormExecute(ACaption, ATable, AChosen, nullptr);
            return PickRecordAmong(ATable, ACaption, ALimit, AChosen);
        });
}
