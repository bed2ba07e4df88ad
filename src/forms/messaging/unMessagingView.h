#pragma once
// The base of the channels' section views (SMS and e-mail): besides the
// sections a channel adds, it schedules the channel's sends from the main
// window's first timer on (TMessagingScheduler) and shows three notification
// items: sending in progress (with the messages left; a click shows those
// tasks), sent successfully and failures, the last two for 12 s after the
// last result. It also sends a finished task once more.
#include "base/values/cuID.h"
#include "messaging/unMessagingScheduler.h"
#include "shell/unViews.h"

#include <memory>

class TMessagingSenderProcessor;
class TViewItem;
class TViewNode;
class TAccessItems;
struct TAddFormParams;
struct TEditFormParams;
class TMessagingTasksTable;
class TNotifyItem;

class TMessagingView : public TView
{
public:
    // Frees the timers and the notification items it made.
    ~TMessagingView() override;

    // Sets up the scheduling when the channel's tasks table is active and the
    // user may write to it.
    void FirstTimer() override;

    virtual TMessagingSenderProcessor *MessagingProcessor() = 0;
    virtual TTlmTable *RecipientsTable() = 0;
    // 7,000 ms here; e-mail sends every 10,000 ms.
    virtual qint64 SendInterval() { return 7000; }
    virtual TMessagingTasksTable *TasksTable() = 0;
    virtual TTlmTable *TemplatesTable() = 0;
    // Shows the channel's settings; whether to go on. Nothing here: true.
    virtual bool ExecuteSettings() { return true; }

    // After "Действительно выполнить отправку еще раз?" is answered Yes.
    void SendAgainFor(const TID &ATask);
    // The tasks being sent, in a tab of the main window.
    void ShowProcessingTasks();

    // The channel's send-task dialog: a new task (from the template when
    // given) or the task of the parameters. None here: false.
    virtual bool TaskFormExecuteAdd(TAddFormParams &AParams, const TID &ATemplate) { return false; }
    virtual bool TaskFormExecuteEdit(TEditFormParams &AParams) { return false; }
    // "По шаблону": a template picked, then the task dialog with it.
    void AddByTemplateClick();

    // The sections' state commands on the selected tasks, the selection kept.
    void TaskStartClick(QObject *ASender);
    void TaskPauseClick(QObject *ASender);
    void TaskStopClick(QObject *ASender);
    // The processor's journal in a modeless window scrolled to its last line.
    void ShowJournal();
    // Switches off what does not fit the selection (the command-update
    // handler of the tasks section); ASelected and ACurrentState describe it.
    void UpdateTaskCommand(int ACommandIndex, int ASelectedCount, int ACurrentState, bool &AVisible,
                           bool &AEnabled) const;
    int TaskStartButtonIndex() const { return FTaskStartButtonIndex; }
    int TaskPauseButtonIndex() const { return FTaskPauseButtonIndex; }
    int TaskStopButtonIndex() const { return FTaskStopButtonIndex; }
    int SendAgainButtonIndex() const { return FSendAgainButtonIndex; }

    TMessagingScheduler *Scheduler() const { return FScheduler.get(); }
    TNotifyItem *ProcessingNotifyItem() const { return FProcessingNotifyItem; }
    TNotifyItem *SuccessResultNotifyItem() const { return FSuccessResultNotifyItem; }
    TNotifyItem *FailResultNotifyItem() const { return FFailResultNotifyItem; }

    // Tests replace the timers and the random pick of every view made later.
    static void SetSchedulingForTests(TMessagingTimerFactory ATimers,
                                      std::function<int(int)> ARandom);

protected:
    // The tasks section with its commands and executors, the templates and
    // the rules sections under it; the tasks section's item, nullptr when the
    // tasks table is not active. ADicts is the access item of the
    // dictionaries ("SMS.Dicts", "Email.Dicts").
    TViewItem *CreateChannelNodes(bool AWithSettings, TViewNode *&ATasksNode);
    void FillChannelAccessItems(TAccessItems &AItems, const QString &ADictsName,
                                const QString &ADictsCaption, int ADictsImage);

private:
    void SetSelectedTasksState(QObject *ASender, int ACommand);

    std::unique_ptr<TMessagingScheduler> FScheduler;
    int FTaskStartButtonIndex = -1;
    int FTaskPauseButtonIndex = -1;
    int FTaskStopButtonIndex = -1;
    int FSendAgainButtonIndex = -1;
    TNotifyItem *FProcessingNotifyItem = nullptr;
    TNotifyItem *FSuccessResultNotifyItem = nullptr;
    TNotifyItem *FFailResultNotifyItem = nullptr;
};
