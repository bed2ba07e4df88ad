/*
 * Turns a trigger event into tasks through the task rules that accept it. Process first gathers
 * the accepting rules, then reads each one's template, works out the record to attach and fills
 * the macros in the body. A background rule then writes one task per executor straight to the
 * table, while other rules hand the prepared values to the task dialog. The helpers choose the
 * reference field for the attached record and the list of executors. RegisterTaskProcessor makes
 * the class known to the trigger engine.
 */
#include "backoffice/tasks/unTaskProcessor.h"

#include "backoffice/tasks/unTaskForms.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unAddFormParams.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unTasksTables.h"

namespace
{

// What the walk over the rules keeps of an accepting rule.
struct TTpAcceptedRule {
    TID ID;
    TID Template;
    bool AttachRecord = false;
    bool Background = false;
};

// The task's field that refers to the event's table: Client, Order or Item,
// the first that does; nullptr when none.
TTlmRefField *TpTargetField(TTasksTable *ATasks, TTlmTable *ASource)
{
    if (!ASource)
        return nullptr;
    // Inactive fields are passed over. With no match the task is still created, just without an
    // attached record.
    for (TTlmRefField *field : {ATasks->Client(), ATasks->Order(), ATasks->Item()})
        if (field && field->Active() && field->RefTo() == ASource)
            return field;
    return nullptr;
}

// The executors a background rule gives its tasks; false when the user
// cancels the picker. An empty identifier stands for a free task.
bool TpExecutors(const TTaskTemplateValues &ATemplate, TIDs &AExecutors)
{
    const TID me = TaskUserEmployee();
    AExecutors.clear();
    // Without the right to give tasks to others, the template's executor mode is ignored and no
    // picker opens. If the user has no employee, the empty identifier makes a free task.
    if (!TaskMayGiveOthers()) {
        AExecutors << me;
        return true;
    }
    switch (ATemplate.ExecutorMode) {
    case temAsk:
        // The user's own employee comes pre-selected in the picker.
        if (!me.isEmpty())
            AExecutors << me;
        if (!PickTaskExecutors(QStringLiteral("Выберите исполнителей для задания"), QString(),
                               AExecutors))
            return false;
        break;
    case temCurrentUser:
        AExecutors << me;
        break;
    case temListed:
        AExecutors = ATemplate.Executors;
        break;
    default:
        break;
    }
    // An empty list, from the template or from a picker confirmed with nobody chosen, becomes one
    // empty identifier, so the caller's loop still writes one task instead of none.
    if (AExecutors.isEmpty())
        AExecutors << TID();
    return true;
}

} // namespace

// Returns the number of rules handled, not of tasks: a rule with three executors adds 1.
int TTaskProcessor::Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                            TTriggerEventParams &AParams)
{
    LogInfo(ClassName() + QStringLiteral(".ProcessTriggerEvent: ") + AEvent->Caption());
    auto *tasks = dynamic_cast<TTasksTable *>(TasksTable);
    auto *rules = dynamic_cast<TTaskRulesTable *>(TaskRulesTable);
    if (!tasks || !tasks->Active() || !rules || !rules->Active())
        return 0;

    // The accepting rules first: their tasks are written (or their dialogs
    // shown) once the rules are no longer read.
    QList<TTpAcceptedRule> accepted;
    rules->ForEachAcceptingRule(AKind, AEvent, ARuleID, AParams, [&] {
        accepted.append({rules->Cur(), rules->Template()->Value(), rules->AttachRecord()->Value(),
                         rules->BackgroundMode()->Value()});
    });

    int result = 0;
    TTlmTable *source = AParams.FSourceTable ? AParams.FSourceTable : AEvent->BaseTable();
    for (const TTpAcceptedRule &rule : std::as_const(accepted)) {
        LogInfo(QStringLiteral("Rule ") + rule.ID);
        const TTaskTemplateValues t = ReadTaskTemplate(rule.Template);
        // A rule whose template is gone counts as handled though it creates nothing.
        if (!t.Found) {
            ++result;
            continue;
        }
        TTlmRefField *target = nullptr;
        if (rule.AttachRecord && !AParams.FSourceRecord.isEmpty())
            target = TpTargetField(tasks, source);
        const QString body = AParams.MacrosFilled()->ReplaceMacrosInText(t.Body);

        if (rule.Background) {
            TIDs executors;
            // Cancelling the picker drops only this rule, uncounted; the remaining rules still
            // run.
            if (!TpExecutors(t, executors))
                continue;
            const bool hasDeadline = t.HasTargetMinutes;
            // Date-times count in days, so 90 minutes add 90 / 1440 = 0.0625. Computed once, the
            // deadline is the same for all executors of the rule.
            const TDateTime deadline = LocalDateTimeNow() + t.TargetMinutes / 1440.0;
            // The picker has already closed here, so this transaction never waits for the user. It
            // covers all the rule's executors together.
            RunAtomicTransaction(tasks->DataBase(), etpNormal, [&] {
                TTableUpdateLock lock(tasks, true);
                for (const TID &executor : std::as_const(executors)) {
                    const TID task = AppendPosted(tasks, [&] {
                        if (target)
                            target->SetValue(AParams.FSourceRecord);
                        tasks->Body()->SetValue(body);
                        tasks->Executor()->SetValue(executor);
                        if (hasDeadline)
                            tasks->TargetDateTime()->SetValueLocal(deadline);
                        tasks->IsImportant()->SetValue(t.IsImportant);
                    });
                    LogInfo(QStringLiteral("CreatedTask ") + task);
                }
            });
        } else {
            TAddFormParams params(tasks);
            params.AddInitialValue(tasks->Body(), TVariant(body));
            if (target)
                TaskFormExecuteAddForTarget(params, rule.Template, target, {AParams.FSourceRecord});
            else
                TaskFormExecuteAddEx(params, rule.Template, {});
        }
        // Reached after a dialog too, whatever it returned, so a cancelled dialog still counts.
        ++result;
    }
    return result;
}

void RegisterTaskProcessor()
{
    // The check makes repeated calls harmless: the processor is registered once.
    if (!FindTriggerProcessor<TTaskProcessor>())
        RegisterTriggerProcessor<TTaskProcessor>();
}
