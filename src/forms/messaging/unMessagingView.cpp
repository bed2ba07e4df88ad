/*
 * Implements the part of a messaging section that the channels share: its nodes and commands, its
 * access items and the start of scheduled sending. CreateChannelNodes adds the commands and
 * remembers the indexes of those that depend on a task's state; its update handler reads the
 * selection and lets UpdateTaskCommand switch them off. The state clicks all go through
 * SetSelectedTasksState. Separately, FirstTimer makes the notification items and then a scheduler
 * that shows and hides them through callbacks, which is why the destructor stops the scheduler
 * first. The tables and the processor come from virtual methods and may be null, so they are
 * checked before use.
 */
#include "forms/messaging/unMessagingView.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baWrappedForm.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingRuleForm.h"
#include "forms/messaging/unMessagingTemplateForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "messaging/unMessaging.h"
#include "messaging/unMessagingSenderProcessor.h"
#include "model/rights/unAccessItems.h"
#include "shell/main/unMainForm.h"
#include "shell/unNotifyItems.h"

namespace
{

constexpr TLocalizedString sMessagingConfirmation{u"Confirmation", u"Подтверждение"};
constexpr int kMessagingSuccessOverlay = 204;
constexpr int kMessagingFailOverlay = 177;
constexpr int kSettingsCommandImage = 18;
constexpr int kByTemplateImage = 0;
constexpr int kStartImage = 33;
constexpr int kPauseImage = 17;
constexpr int kStopImage = 72;
constexpr int kJournalImage = 16;

// A function-local static is built on first use, so the setting does not depend on the
// initialization order of other globals. It is shared by all views, as is the random pick below.
TMessagingTimerFactory &MessagingViewTimers()
{
    static TMessagingTimerFactory timers;
    return timers;
}

std::function<int(int)> &MessagingViewRandom()
{
    static std::function<int(int)> random;
    return random;
}

} // namespace

// FirstTimer hands both values to the scheduler it creates, so they have to be set before that
// call. They stay in force for later views until set again.
void TMessagingView::SetSchedulingForTests(TMessagingTimerFactory ATimers,
                                           std::function<int(int)> ARandom)
{
    MessagingViewTimers() = std::move(ATimers);
    MessagingViewRandom() = std::move(ARandom);
}

TMessagingView::~TMessagingView()
{
    // The scheduler's callbacks use the notification items and test them only for null, which a
    // deleted item would pass. As a member it would otherwise outlive this body, so it is released
    // explicitly before the items.
    FScheduler.reset();
    delete FProcessingNotifyItem;
    delete FSuccessResultNotifyItem;
    delete FFailResultNotifyItem;
}

// Starts the channel's sending once. The base class runs in any case; after that a missing or
// inactive table, a missing processor, a user without write access or an existing scheduler ends
// the call, so a repeated call adds no second set of items.
void TMessagingView::FirstTimer()
{
    TView::FirstTimer();
    TMessagingTasksTable *tasks = TasksTable();
    TMessagingSenderProcessor *processor = MessagingProcessor();
    if (!tasks || !processor || !tasks->Active() || !tasks->UserHasWriteAccess() || FScheduler)
        return;
    // Without a container there are no items, yet the scheduler is still created and sends without
    // notifications.
    TNotifyItems *items = Container() ? Container()->NotifyItems() : nullptr;
    if (items) {
        FProcessingNotifyItem = items->Add();
        FProcessingNotifyItem->SetVisible(false);
        FProcessingNotifyItem->SetImageIndex(tasks->ImageIndex());
        FProcessingNotifyItem->SetHint(QStringLiteral("Выполняется отправка..."));
        FProcessingNotifyItem->SetOnExecute([this](TNotifyItem *) {
            // Exceptions are handled here, so none leaves the click callback and passes into the
            // code that called it.
            try {
                ShowProcessingTasks();
            } catch (...) {
                ApplicationHandleException();
            }
        });
        FSuccessResultNotifyItem = items->Add();
        FSuccessResultNotifyItem->SetVisible(false);
        // Both result items show the tasks table's own icon and differ by the overlay in its top
        // left corner.
        FSuccessResultNotifyItem->SetImageIndex(
            ImageIndexWithOver16(tasks->ImageIndex(), kMessagingSuccessOverlay, locTopLeft));
        FSuccessResultNotifyItem->SetHint(QStringLiteral("Успешно отправлено"));
        FFailResultNotifyItem = items->Add();
        FFailResultNotifyItem->SetVisible(false);
        FFailResultNotifyItem->SetImageIndex(
            ImageIndexWithOver16(tasks->ImageIndex(), kMessagingFailOverlay, locTopLeft));
        FFailResultNotifyItem->SetHint(QStringLiteral("Есть неуспешные отправки"));
    }
    TMessagingSchedulerItems shown;
    // These callbacks tolerate missing items, the case of a view without a container. The count is
    // updated before the item is shown, and left alone when the item is being hidden.
    shown.Processing = [this](bool AVisible, int ACount) {
        if (!FProcessingNotifyItem)
            return;
        if (AVisible)
            FProcessingNotifyItem->SetCount(ACount);
        FProcessingNotifyItem->SetVisible(AVisible);
    };
    shown.Success = [this](bool AVisible) {
        if (FSuccessResultNotifyItem)
            FSuccessResultNotifyItem->SetVisible(AVisible);
    };
    shown.Fail = [this](bool AVisible) {
        if (FFailResultNotifyItem)
            FFailResultNotifyItem->SetVisible(AVisible);
    };
    // The interval is passed as a function, so the scheduler gets it through the virtual
    // SendInterval and a channel's override counts.
    FScheduler = std::make_unique<TMessagingScheduler>(
        processor, tasks, [this] { return SendInterval(); }, std::move(shown),
        MessagingViewTimers(), MessagingViewRandom(), [] { ApplicationHandleException(); });
    FScheduler->Start();
}

// Does nothing when there is no main window or no tasks table.
void TMessagingView::ShowProcessingTasks()
{
    TMessagingTasksTable *tasks = TasksTable();
    if (TMainForm *main = MainForm(); main && tasks)
        main->ShowTableFiltered(tasks, tasks->ProcessingTasks());
}

void TMessagingView::SendAgainFor(const TID &ATask)
{
    if (ShowMessageBox(QStringLiteral("Действительно выполнить отправку еще раз?"),
                       LoadLocalizedString(sMessagingConfirmation),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    MessagingSendAgain(TasksTable(), ATask);
}

// ------------------------------------------------------------ sections

TViewItem *TMessagingView::CreateChannelNodes(bool AWithSettings, TViewNode *&ATasksNode)
{
    // Cleared first, so that a caller who gets nullptr back also finds no node. On success it
    // becomes the parent of the templates and rules nodes.
    ATasksNode = nullptr;
    TMessagingTasksTable *tasks = TasksTable();
    if (!tasks || !tasks->Active() || !Container())
        return nullptr;
    TViewCell *cell = Container()->Columns(1)->AddCell();
    TViewItem *item = cell->Add(tasks);
    // An ordinary add passes an empty template ID; AddByTemplateClick calls the same dialog with
    // the chosen one.
    tasks->SetAddFormExecute(
        [this](TAddFormParams &AParams) { return TaskFormExecuteAdd(AParams, TID()); });
    tasks->SetEditFormExecute(
        [this](TEditFormParams &AParams) { return TaskFormExecuteEdit(AParams); });
    ATasksNode = AddNode(item);
    if (AWithSettings)
        item->AddCommand(
            QStringLiteral("Настройки"), QStringLiteral("Настройки отправки сообщений..."),
            kSettingsCommandImage, [this](QObject *) { ExecuteSettings(); }, cpBeforeAdd,
            coRightSeparator);
    item->AddCommand(
        QStringLiteral("По шаблону"), QStringLiteral("Добавить задание на основе шаблона..."),
        kByTemplateImage, [this](QObject *) { AddByTemplateClick(); }, cpAfterAdd,
        coNeedWriteAccess);
    const TCommandOptions stateOptions = TCommandOptions(coNeedAnySelected) | coNeedWriteAccess;
    // The returned indexes are kept because UpdateTaskCommand recognizes these commands by them; a
    // command whose index is not kept is left as it is by that method.
    FTaskStartButtonIndex = item->AddCommand(
        QStringLiteral("Запуск"), QStringLiteral("Продолжить выполнение отправки"), kStartImage,
        [this](QObject *ASender) { TaskStartClick(ASender); }, cpAfterEdit, stateOptions);
    FTaskPauseButtonIndex = item->AddCommand(
        QStringLiteral("Пауза"), QStringLiteral("Приостановить отправку"), kPauseImage,
        [this](QObject *ASender) { TaskPauseClick(ASender); }, cpAfterEdit, stateOptions);
    FTaskStopButtonIndex = item->AddCommand(
        QStringLiteral("Стоп"), QStringLiteral("Остановить отправку"), kStopImage,
        [this](QObject *ASender) { TaskStopClick(ASender); }, cpAfterEdit, stateOptions);
    item->AddCommand(
        QStringLiteral("Журнал"), QStringLiteral("Подробности отправки сообщений..."),
        kJournalImage, [this](QObject *) { ShowJournal(); }, cpAfterMore);
    FSendAgainButtonIndex = item->AddMenuItemCommand(
        QStringLiteral("Отправить еще раз..."), kStartImage,
        [this](QObject *ASender) {
            if (TGridSubForm *grid = GridSubFormFromSender(ASender)) {
                // The IDs are read at the moment of the click, and the send goes ahead with
                // exactly one; with none or several the click has no effect.
                const TIDs ids = grid->Core().SelectedIDs();
                if (ids.size() == 1)
                    SendAgainFor(ids.first());
            }
        },
        TCommandOptions(coNeedSingleSelected) | coNeedWriteAccess);
    // Describes the selection by its size and the state of its first task. With three tasks
    // selected, UpdateTaskCommand gets 3 and the state of the first of them.
    item->OnUpdateCommand = [this](QObject *ASender, int ACommand, bool &AVisible, bool &AEnabled) {
        TGridSubForm *grid = GridSubFormFromSender(ASender);
        TMessagingTasksTable *table = TasksTable();
        if (!grid || !table)
            return;
        const TIDs ids = grid->Core().SelectedIDs();
        // -1 stands for no known state: nothing is selected, the task is not found or its state is
        // null.
        int state = -1;
        if (!ids.isEmpty()) {
            // One lock covers both Locate and the reading of State, so the value read belongs to
            // the row just located.
            TTableReadLock read(table);
            if (table->Locate(ids.first()) && !table->State()->IsNull())
                state = table->State()->Value();
        }
        UpdateTaskCommand(ACommand, int(ids.size()), state, AVisible, AEnabled);
    };

    TMessagingSenderProcessor *processor = MessagingProcessor();
    TViewCell *dictsCell = cell;
    if (TTlmTable *templates = TemplatesTable(); templates && templates->Active()) {
        templates->SetAddFormExecute(&MessagingTemplateFormExecuteAdd);
        templates->SetEditFormExecute(&MessagingTemplateFormExecuteEdit);
        TViewItem *templatesItem = dictsCell->Add(templates);
        AddNode(templatesItem, ATasksNode);
        // Rules are nested in the templates' condition: they get a section when the templates are
        // active and the processor supplies an active rules table. Their node goes under the tasks
        // node, beside that of the templates.
        if (TTlmTable *rules =
                processor ? static_cast<TTlmTable *>(processor->RulesTable()) : nullptr;
            rules && rules->Active()) {
            rules->SetAddFormExecute(&MessagingRuleFormExecuteAdd);
            rules->SetEditFormExecute(&MessagingRuleFormExecuteEdit);
            TViewItem *rulesItem = dictsCell->Add(rules);
            rulesItem->SetSiblingTo(templatesItem);
            AddNode(rulesItem, ATasksNode);
        }
    }
    return item;
}

// Adds the base class's items first, then the tasks with the dictionaries' item beneath them. With
// no active tasks table neither of the two is added.
void TMessagingView::FillChannelAccessItems(TAccessItems &AItems, const QString &ADictsName,
                                            const QString &ADictsCaption, int ADictsImage)
{
    TView::FillAccessItems(AItems);
    TMessagingTasksTable *tasks = TasksTable();
    if (!tasks || !tasks->Active())
        return;
    TAccessItem *tasksItem = AItems.Add(tasks, nullptr, nullptr, aioCanRestrictByRecordDate);
    AItems.AddUnder(tasksItem, ADictsName, ADictsCaption, ADictsImage);
}

// Can only take away: each result is combined with the incoming flag, so a command already
// disabled or hidden stays so. Start, pause and stop are disabled, whereas sending again is hidden
// unless the state is mtsFinished.
void TMessagingView::UpdateTaskCommand(int ACommandIndex, int ASelectedCount, int ACurrentState,
                                       bool &AVisible, bool &AEnabled) const
{
    // The index fields hold -1 until their commands are added, so a negative index would otherwise
    // match the first of them.
    if (ACommandIndex < 0)
        return;
    if (ACommandIndex == FTaskStartButtonIndex)
        AEnabled = AEnabled && MessagingTaskCommandEnabled(mtcStart, ASelectedCount, ACurrentState);
    else if (ACommandIndex == FTaskPauseButtonIndex)
        AEnabled = AEnabled && MessagingTaskCommandEnabled(mtcPause, ASelectedCount, ACurrentState);
    else if (ACommandIndex == FTaskStopButtonIndex)
        AEnabled = AEnabled && MessagingTaskCommandEnabled(mtcStop, ASelectedCount, ACurrentState);
    else if (ACommandIndex == FSendAgainButtonIndex)
        AVisible = AVisible && ACurrentState == mtsFinished;
}

// ACommand must be a value of TMessagingTaskCommand, as it is cast without a check. The selected
// IDs are taken before the states change and set again afterwards, so the user keeps the same
// selection.
void TMessagingView::SetSelectedTasksState(QObject *ASender, int ACommand)
{
    TGridSubForm *grid = GridSubFormFromSender(ASender);
    TMessagingTasksTable *tasks = TasksTable();
    if (!grid || !tasks)
        return;
    const TIDs ids = grid->Core().SelectedIDs();
    MessagingSetTasksState(tasks, ids, TMessagingTaskCommand(ACommand));
    grid->Core().SetSelectedIDs(ids);
}

void TMessagingView::TaskStartClick(QObject *ASender)
{
    SetSelectedTasksState(ASender, mtcStart);
}

void TMessagingView::TaskPauseClick(QObject *ASender)
{
    SetSelectedTasksState(ASender, mtcPause);
}

void TMessagingView::TaskStopClick(QObject *ASender)
{
    SetSelectedTasksState(ASender, mtcStop);
}

void TMessagingView::AddByTemplateClick()
{
    TTlmTable *templates = TemplatesTable();
    TMessagingTasksTable *tasks = TasksTable();
    if (!templates || !tasks)
        return;
    TID chosen;
    // Cancelling and confirming without a record both end here, so the dialog below always gets a
    // real template ID.
    if (!SelectRecordFormExecute(QStringLiteral("Выберите шаблон"), templates, chosen) ||
        chosen.isEmpty())
        return;
    TAddFormParams params(tasks);
    TaskFormExecuteAdd(params, chosen);
}

void TMessagingView::ShowJournal()
{
    TMessagingSenderProcessor *processor = MessagingProcessor();
    TMemoFormParams params;
    // Clearing comes before Options is assigned, so that the chosen options are not wiped.
    ClearMemoFormParams(params);
    params.Options = TMemoFormOptions(mfoAsync) | mfoScrollLastLine;
    ShowMemoForm(QStringLiteral("Журнал"),
                 QStringLiteral("Ниже представлены подробности отправки сообщений."),
                 processor ? processor->Log().Lines() : QStringList(), &params);
}
