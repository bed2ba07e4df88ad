/*
 * Builds the tasks section: its nodes, grid commands, access items and a notification that counts
 * the user's open tasks. CreateNodes wires it together, giving the tables their dialogs and the
 * grid its commands; a command that runs later finds the tasks table and the selected records anew
 * and hands them to the table or to a task dialog. The tasks table reports a changed count through
 * a callback to UserTasksChanged, which updates the notification item, and a click on that item
 * opens a filtered grid. The callback holds the view, so the destructor has to unhook it.
 */
#include "backoffice/tasks/unTasksView.h"

#include "backoffice/tasks/unTaskForms.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuUpdateScope.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unTasksTables.h"
#include "model/rights/unAccessItems.h"
#include "shell/main/unMainForm.h"
#include "shell/unNotifyItems.h"

namespace
{

constexpr int kTvViewOrder = 110;
// Stands in for the templates table's own picture when that table does not exist.
constexpr int kTvTemplateImage = 197;
// The command bar's pictures (the large list): a task for oneself, one from a
// template, taking, finishing and returning tasks.
constexpr int kTvForMyselfImage40 = 87;
constexpr int kTvFromTemplateImage40 = 86;
constexpr int kTvTakeImage40 = 56;
constexpr int kTvFinishImage40 = 59;
constexpr int kTvReturnImage40 = 60;

// Looked up on each use instead of being kept, because the commands run long after the nodes were
// built. A table of another type, a missing one and an inactive one all answer nullptr, so callers
// need one check.
TTasksTable *TvTasks()
{
    auto *tasks = dynamic_cast<TTasksTable *>(TasksTable);
    return tasks && tasks->Active() ? tasks : nullptr;
}

// Without a session reading is allowed, but a null table is refused in either case.
bool TvMayRead(TTlmTable *ATable)
{
    ITlmUserSession *session = TableUserSession();
    return ATable && (!session || session->HasReadAccess(ATable));
}

// Three ways lead to a yes: no session, a session in god mode, or write access to the named item.
// The name has to match one that FillAccessItems registers, such as Tasks.OtherEmployees.
bool TvMayWriteItem(const QString &AItem)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->GodMode() || session->HasWriteAccessItem(AItem);
}

TID TvUserEmployee()
{
    ITlmUserSession *session = TableUserSession();
    return session ? session->UserEmployee() : TID();
}

// Answers an empty list when the sender does not lead to a grid, which the commands treat like an
// empty selection and do nothing.
TIDs TvSelected(QObject *ASender)
{
    TGridSubForm *grid = GridSubFormFromSender(ASender);
    return grid ? grid->Core().SelectedIDs() : TIDs();
}

// Puts back the selection read before a command changed the records, so the user can go on with
// the same tasks.
void TvRestoreSelection(QObject *ASender, const TIDs &AIDs)
{
    if (TGridSubForm *grid = GridSubFormFromSender(ASender))
        grid->Core().SetSelectedIDs(AIDs);
}

} // namespace

// A count of 0 or less switches the blinking off and hides the item. Otherwise the count and the
// blinking are set before the item is made visible, so it does not appear with the values of an
// earlier state.
void ShowUserTasksOnNotifyItem(TNotifyItem *AItem, int ACount, bool AHasNearImportant)
{
    if (!AItem)
        return;
    if (ACount <= 0) {
        AItem->SetBlink(false);
        AItem->SetVisible(false);
        return;
    }
    AItem->SetCount(ACount);
    AItem->SetBlink(AHasNearImportant);
    AItem->SetVisible(true);
}

TTasksView::~TTasksView()
{
    // A non-null item means that CreateNodes also set the callback, so this view unhooks just what
    // it installed. The callback captures this view and would otherwise be called on a destroyed
    // object.
    if (TTasksTable *tasks = TvTasks(); tasks && FUserTasksNotifyItem) {
        tasks->SetOnUserTasksChange({});
        tasks->SetWatchUserTasks(false);
    }
    // The item goes with the bar when the bar went first.
    if (FUserTasksNotifyItem && Container() && Container()->NotifyItems()) {
        TNotifyItems *items = Container()->NotifyItems();
        // The pointer is only compared with the items the bar still has, and is deleted once found
        // there; if the bar is gone, the pointer is left alone.
        for (int i = 0; i < items->ItemCount(); ++i)
            if (items->Items(i) == FUserTasksNotifyItem) {
                delete FUserTasksNotifyItem;
                break;
            }
    }
}

void TTasksView::Create()
{
    TView::Create();
    FTakeButtonIndex = -1;
    FFinishButtonIndex = -1;
    FReturnButtonIndex = -1;
}

// The feature items become children of the item for the tasks table, so the rights list shows them
// beneath it. The option on that parent item makes the restriction dialog offer its mark rows for
// tasks.
void TTasksView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    TTasksTable *tasks = TvTasks();
    if (!tasks)
        return;
    TAccessItem *item = AItems.Add(tasks, nullptr, nullptr, aioCanRestrictByMark);
    auto own = [&](TAccessItem *AChild) {
        if (AChild && item)
            AChild->SetOwner(item);
    };
    own(AItems.AddWriteFeature(QStringLiteral("Tasks.FinishDateTime"),
                               QStringLiteral("Изменение даты и времени завершения"), 53));
    own(AItems.Add(QStringLiteral("Tasks.OtherEmployees"), QStringLiteral("Задания другим сотрудникам"),
                   tasks->ImageIndex()));
    own(AItems.AddWriteFeature(QStringLiteral("Tasks.Delete"), QStringLiteral("Удаление заданий"), 1));
    own(AItems.Add(QStringLiteral("Tasks.Dicts"), QStringLiteral("Шаблоны и правила"),
                   TaskTemplatesTable ? TaskTemplatesTable->ImageIndex() : kTvTemplateImage));
}

// Shared path of the two add commands. The grid's own OnAdding handler is asked first and may take
// over the whole request; otherwise the grid's initial values are collected and the task dialog
// opens with them and the template, which is empty for a task for oneself.
void TTasksView::AddFromView(QObject *ASender, bool AForSelf, const TID &ATemplate)
{
    TTasksTable *tasks = TvTasks();
    TGridSubForm *grid = GridSubFormFromSender(ASender);
    if (!tasks)
        return;
    if (grid && grid->Core().OnAdding) {
        bool handled = false;
        grid->Core().OnAdding(&grid->Core(), false, handled);
        if (handled)
            return;
    }
    TAddFormParams params(tasks);
    // Fields and values are paired by position and the shorter list sets the end: three fields
    // with two values give two initial values.
    if (grid)
        for (int i = 0; i < grid->Core().AddingInitialValuesFields.size() &&
                        i < grid->Core().AddingInitialValues.size();
             ++i)
            params.AddInitialValue(grid->Core().AddingInitialValuesFields[i],
                                   grid->Core().AddingInitialValues[i]);
    if (AForSelf)
        params.AddInitialValue(tasks->Executor(), IDToVar(TvUserEmployee()));
    TaskFormExecuteAddEx(params, ATemplate, {});
}

void TTasksView::CreateNodes()
{
    TView::CreateNodes();
    TTasksTable *tasks = TvTasks();
    if (!tasks)
        return;
    // The dialogs are attached to the tables rather than to this view's grid, so adding or editing
    // through the table finds them.
    tasks->SetAddFormExecute(&TaskFormExecuteAdd);
    tasks->SetEditFormExecute(&TaskFormExecuteEdit);
    TViewCell *cell = Container()->Columns(0)->AddCell();
    TViewItem *item = cell->Add(tasks);
    TViewNode *node = AddNode(item);
    // An inactive dictionary gets no node, while its dialogs below are attached whenever the table
    // exists.
    for (TTlmTable *dict : {TaskTemplatesTable, TaskRulesTable})
        if (dict && dict->Active())
            AddNode(cell->Add(dict), node);
    if (TaskTemplatesTable) {
        TaskTemplatesTable->SetAddFormExecute(&TaskTemplateFormExecuteAdd);
        TaskTemplatesTable->SetEditFormExecute(&TaskTemplateFormExecuteEdit);
    }
    if (TaskRulesTable) {
        TaskRulesTable->SetAddFormExecute(&TaskRuleFormExecuteAdd);
        TaskRulesTable->SetEditFormExecute(&TaskRuleFormExecuteEdit);
    }

    // Decided once, while the nodes are built: without this right the command is not added at all,
    // rather than shown disabled.
    if (TvMayWriteItem(QStringLiteral("Tasks.OtherEmployees")))
        item->AddCommand(
            QStringLiteral("Себе"), QStringLiteral("Добавить задание для себя"), kTvForMyselfImage40,
            [this](QObject *ASender) { RunHandlingExceptions([&] { AddFromView(ASender, true, TID()); }); },
            cpAfterAdd, coNeedWriteAccess);
    // Also fixed while the nodes are built, but here the command stays in the bar and is disabled
    // when the templates cannot be read.
    const bool templatesReadable = TaskTemplatesTable && TaskTemplatesTable->Active() &&
                                   TvMayRead(TaskTemplatesTable);
    item->AddCommand(
        QStringLiteral("По шаблону"), QStringLiteral("Добавить задание на основе шаблона..."),
        kTvFromTemplateImage40,
        [this](QObject *ASender) {
            RunHandlingExceptions([&] {
                TID picked;
                // A cancelled picker and an empty pick both end the command before the task dialog
                // opens.
                if (!SelectRecordFormExecute(QStringLiteral("Выберите шаблон"), TaskTemplatesTable, picked,
                                             nullptr) ||
                    picked.isEmpty())
                    return;
                AddFromView(ASender, false, picked);
            });
        },
        cpAfterAdd, TCommandOptions(coNeedWriteAccess) | (templatesReadable ? TCommandOption(0) : coDisabled));
    // The index is kept so that the update handler below can tell this command from the others of
    // the same grid.
    FTakeButtonIndex = item->AddCommand(
        QStringLiteral("Взять"), QStringLiteral("Взять выбранное свободное задание на себя"),
        kTvTakeImage40,
        [](QObject *ASender) {
            RunHandlingExceptions([&] {
                TTasksTable *t = TvTasks();
                const TIDs ids = TvSelected(ASender);
                if (!t || ids.isEmpty())
                    return;
                // Comes before TakeTasks because whether a task is still free depends on what
                // other users have done in the meantime.
                CheckDataBaseUpdatesSynchronized(true);
                t->TakeTasks(ids, TvUserEmployee());
                TvRestoreSelection(ASender, ids);
            });
        },
        cpAfterMore, TCommandOptions(coNeedAnySelected) | coNeedWriteAccess);
    // Finishing goes through the edit dialog with the current time passed in, so it works on
    // exactly one task, whereas taking and returning pass the whole selection to the table.
    FFinishButtonIndex = item->AddCommand(
        QStringLiteral("Завершить"), QStringLiteral("Завершить выбранное задание"), kTvFinishImage40,
        [](QObject *ASender) {
            RunHandlingExceptions([&] {
                const TIDs ids = TvSelected(ASender);
                if (ids.size() != 1 || !TvTasks())
                    return;
                TEditFormParams params(TvTasks(), ids.first());
                TaskFormExecuteEditFinishing(params, LocalDateTimeNow());
            });
        },
        cpAfterMore, TCommandOptions(coNeedSingleSelected) | coNeedWriteAccess);
    FReturnButtonIndex = item->AddCommand(
        QStringLiteral("Вернуть в работу"), QStringLiteral("Вернуть в работу выбранные задания"),
        kTvReturnImage40,
        [](QObject *ASender) {
            RunHandlingExceptions([&] {
                TTasksTable *t = TvTasks();
                const TIDs ids = TvSelected(ASender);
                if (!t || ids.isEmpty())
                    return;
                t->ReturnTasks(ids);
                TvRestoreSelection(ASender, ids);
            });
        },
        cpAfterMore, TCommandOptions(coNeedAnySelected) | coNeedWriteAccess);
    // Copied into locals so that the handler captures three numbers and does not depend on the
    // view.
    const int take = FTakeButtonIndex, finish = FFinishButtonIndex, ret = FReturnButtonIndex;
    // Refines the state of the three commands for a single selected task. A free unfinished task
    // allows taking and finishing; a finished one with an executor allows only returning. With two
    // or more tasks selected the state is left as the command options set it.
    item->OnUpdateCommand = [take, finish, ret](QObject *ASender, int ACommand, bool &, bool &AEnabled) {
        if (ACommand != take && ACommand != finish && ACommand != ret)
            return;
        const TIDs ids = TvSelected(ASender);
        TTasksTable *t = TvTasks();
        if (ids.size() != 1 || !t || !AEnabled)
            return;
        // Locate moves the table's current record and the fields read after it belong to that
        // record, so the lock has to cover all the reads down to the access check.
        TTableReadLock lock(t);
        // A selected record may have disappeared from the table; the command is then disabled.
        if (!t->Locate(ids.first())) {
            AEnabled = false;
            return;
        }
        const bool finished = t->Finished()->Value();
        if (ACommand == take)
            AEnabled = t->Executor()->Value().isEmpty();
        else if (ACommand == finish)
            AEnabled = !finished;
        else
            AEnabled = finished;
        AEnabled = AEnabled && t->CurrentCheckWriteAccessEx(false);
    };

    // The tasks waiting for the user.
    if (TvMayRead(tasks) && Container()->NotifyItems()) {
        FUserTasksNotifyItem = Container()->NotifyItems()->Add();
        FUserTasksNotifyItem->SetVisible(false);
        FUserTasksNotifyItem->SetImageIndex(tasks->ImageIndex());
        FUserTasksNotifyItem->SetHint(QStringLiteral("Есть задания для выполнения"));
        FUserTasksNotifyItem->SetOnExecute([this](TNotifyItem *) {
            RunHandlingExceptions([&] { ShowUserTasks(); });
        });
        tasks->SetOnUserTasksChange([this] { UserTasksChanged(); });
        tasks->SetWatchUserTasks(true);
        // Called once by hand, because the callback reports changes and the count that already
        // exists has to be shown too.
        UserTasksChanged();
    }
}

void TTasksView::UserTasksChanged()
{
    if (TTasksTable *tasks = TvTasks())
        ShowUserTasksOnNotifyItem(FUserTasksNotifyItem, tasks->UserTaskCount(),
                                  tasks->HasNearImportantTasks());
}

void TTasksView::ShowUserTasks()
{
    TTasksTable *tasks = TvTasks();
    TMainForm *main = MainForm();
    const TID me = TvUserEmployee();
    if (!tasks || !main || me.isEmpty())
        return;
    // Filters rather than a list of records: a task given or finished while
    // the tab stays open comes and goes.
    auto *grid = qobject_cast<TGridSubForm *>(main->ShowTable(tasks, TID(), tasks->TableCaption()));
    if (!grid)
        return;
    TGridFilters &filters = grid->Core().GridFilters();
    // Groups the removal and the two additions into one update, which ends when the function
    // returns.
    const TUpdateScope update(filters);
    // Earlier user filters are dropped first, so repeated clicks on the notification do not pile
    // up conditions in a tab that is already open.
    filters.DeleteUserFilters();
    filters.Add(tasks->Finished(), false, gfkUser);
    filters.Add(tasks->Executor(), me, gfkUser);
}

void TTasksView::FirstTimer()
{
    TView::FirstTimer();
    TTasksTable *tasks = TvTasks();
    if (!tasks || !TvMayRead(tasks))
        return;
    // Loaded soon after the start, so that the count is known.
    tasks->IncRefCount();
    // Balances the call above; the view keeps no lasting reference to the table.
    tasks->DecRefCount();
}

void RegisterTasksView()
{
    RegisterView(kTvViewOrder, ViewClassOf<TTasksView>());
}
