#pragma once
// Tasks for employees: a text, a target (a client, an order or an item), an
// executor or none (a free task anyone may take), a deadline, an importance
// flag, and the finish moment with the executor's remarks. Templates prepare
// recurring tasks; rules make tasks from templates when trigger events
// happen. The tasks table fires its own events, keeps the current user's
// count of open tasks for the main window (through OnUserTasksChange), and
// limits what a user may see and change.
//
//   tasks->SetOnUserTasksChange([&] { ShowCount(tasks->UserTaskCount()); });
//   tasks->SetWatchUserTasks(true);
#include "engine/services/unCustomRulesTable.h"
#include "engine/tables/unTlmRecordAccess.h"

#include <functional>

class TTlmBooleanField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmMemoField;
class TTlmRefField;
class TTlmRefsField;
class TTlmStringField;

// The tasks module.
constexpr int ModuleTasks = 630;

// The trigger events of the tasks.
enum : int {
    TriggerTaskCreated = 570,
    TriggerTaskFinished = 575,
    TriggerTaskReturned = 576,
    TriggerTaskDeleting = 578,
};

// Values of ExecutorMode of a template.
enum TTaskExecutorMode : int {
    temAsk = 0,         // "Спросить"
    temCurrentUser = 1, // "Текущий пользователь"
    temListed = 2,      // "Указанные"
    temFree = 3,        // "Свободное задание"
};

class TTaskTemplatesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTaskTemplatesTable"); }

    TTlmMemoField *Body() const { return FBody; }
    TTlmEnumField *ExecutorMode() const { return FExecutorMode; }
    TTlmRefsField *Executors() const { return FExecutors; }
    TTlmIntegerField *TargetMinutes() const { return FTargetMinutes; }
    TTlmBooleanField *IsImportant() const { return FIsImportant; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmMemoField *FBody = nullptr;
    TTlmEnumField *FExecutorMode = nullptr;
    TTlmRefsField *FExecutors = nullptr;
    TTlmIntegerField *FTargetMinutes = nullptr;
    TTlmBooleanField *FIsImportant = nullptr;
};

class TTaskRulesTable : public TCustomRulesWithBackgroundModeTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTaskRulesTable"); }

    TTlmRefField *Template() const { return FTemplate; }
    TTlmBooleanField *AttachRecord() const { return FAttachRecord; }

protected:
    void Create() override;
    void CreateMainFields() override;

private:
    TTlmRefField *FTemplate = nullptr;
    TTlmBooleanField *FAttachRecord = nullptr;
};

class TTasksTable : public TTlmTable, public TTlmRecordAccessHooks
{
public:
    QString ClassName() const override { return QStringLiteral("TTasksTable"); }

    // References; plain ones while the database lacks the table.
    TTlmRefField *Client() const { return FClient; }
    TTlmRefField *Order() const { return FOrder; }
    TTlmRefField *Item() const { return FItem; }
    TTlmStringField *Target() const { return FTarget; }
    TTlmMemoField *Body() const { return FBody; }
    TTlmRefField *Executor() const { return FExecutor; }
    TTlmDateTimeFields *TargetDateTime() const { return FTargetDateTime; }
    TTlmBooleanField *IsImportant() const { return FIsImportant; }
    TTlmDateTimeFields *FinishDateTime() const { return FFinishDateTime; }
    TTlmBooleanField *Finished() const { return FFinished; }
    TTlmBooleanField *PrevFinished() const { return FPrevFinished; }
    TTlmMemoField *FinishNotes() const { return FFinishNotes; }
    TTlmStringField *FullName() const { return FFullName; }

    // Checks the write access to every task first; then each task without an
    // executor gets AExecutor. Tasks already taken stay as they are.
    void TakeTasks(const TIDs &ATasks, const TID &AExecutor);
    // Checks the write access; then each finished task loses its finish date
    // and time (and fires its event). Open tasks stay as they are.
    void ReturnTasks(const TIDs &ATasks);

    // 40 when finished; 196 with the overlay 46 when important; else 196.
    static int GetImageIndexEx(bool AIsImportant, bool AFinished);
    int CurrentImageIndex() override;
    // A free task is important, another employee's task background.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // A finished task is grey and struck out.
    void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs) override;

    // The user's count of open tasks and whether one of them is important
    // and due today or earlier; kept while watched.
    bool WatchUserTasks() const { return FWatchUserTasks; }
    // Turning it on counts at once.
    void SetWatchUserTasks(bool AValue);
    int UserTaskCount() const { return FUserTaskCount; }
    bool HasNearImportantTasks() const { return FHasNearImportantTasks; }
    // Called when either value changes.
    void SetOnUserTasksChange(std::function<void()> AHandler)
    {
        FOnUserTasksChange = std::move(AHandler);
    }

    // Deleting needs the right "Tasks.Delete" (or the administrator session);
    // without it false, or with ARaiseException the refusal.
    bool CurrentCheckDeleteAccess(bool ARaiseException, bool AForceDisabled);
    // Without the read or write right "Tasks.OtherEmployees" only free tasks
    // and the user's own.
    bool CurrentCheckReadAccessEx() override;
    bool CurrentCheckWriteAccessEx(bool ARaise) override;
    // The finish moment and the executor are read-only without their rights.
    void UpdateAccessByUser() override;
    void AfterLoad() override;

protected:
    void Create() override;
    void CreateFields() override;
    void SetNewRecordValues() override;
    void BeforeEdit() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void BeforeDelete() override;
    void AfterDelete() override;
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;
    // The task figures of the employees go stale.
    void DataChanged() override;

private:
    void UpdateUserTaskCount();
    // Edit, the change, Post; a failure cancels the edit and passes on.
    void EditCurrent(const std::function<void()> &ASet);
    // The current task is free or the user's own.
    bool CurrentIsFreeOrOwn();
    TID CurrentExecutor();

    TTlmRefField *FClient = nullptr;
    TTlmRefField *FOrder = nullptr;
    TTlmRefField *FItem = nullptr;
    TTlmStringField *FTarget = nullptr;
    TTlmMemoField *FBody = nullptr;
    TTlmRefField *FExecutor = nullptr;
    TTlmCustomDataCell *FExecutorCell = nullptr;
    TTlmDateTimeFields *FTargetDateTime = nullptr;
    TTlmBooleanField *FIsImportant = nullptr;
    TTlmDateTimeFields *FFinishDateTime = nullptr;
    TTlmBooleanField *FFinished = nullptr;
    TTlmBooleanField *FPrevFinished = nullptr;
    TTlmMemoField *FFinishNotes = nullptr;
    TTlmStringField *FFullName = nullptr;

    bool FWatchUserTasks = false;
    int FUserTaskCount = 0;
    bool FHasNearImportantTasks = false;
    std::function<void()> FOnUserTasksChange;
};

extern TTlmTable *TaskTemplatesTable;
extern TTlmTable *TaskRulesTable;
extern TTlmTable *TasksTable;

// The text of a task's name: the body in quotes (cut to 64 characters and
// "..."), " для " and the executor's name or " свободно", then the creation
// moment's text.
QString TaskFullName(const QString &ABody, const QString &AExecutorName,
                     const QString &ACreateText);

// Registers the module 630, "TaskTemplates", "TaskRules", "Tasks" and the
// trigger events of the tasks (once).
void RegisterTasksTables();
