#pragma once
// The dialogs of tasks, task templates and task rules. A task may be given
// for several targets and several executors at once: the dialog stores one
// task and writes the extra ones (one per pair of target and executor) in
// the same transaction; saving again edits those same extra tasks.
//
//   TAddFormParams params(TasksTable);
//   TaskFormExecuteAddForTarget(params, TID(), tasks->Client(), {ann, bob});
#include "base/values/cuDateTime.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"
#include "forms/edit/unRuleEditForm.h"

#include <QPointer>

#include <functional>

class TCheckBoxWrap;
class TFilesSubForm;
class TPanelWrap;
class TEditWrap;
class TComboBoxFixedImagedWrap;
class TTasksTable;
class TTaskRulesTable;
class TTaskTemplatesTable;
class TTlmRefField;

// The deadlines of the "Установить срок исполнения" menu.
enum TTaskDeadlineKind : int {
    tdkIn1Hour,
    tdkIn2Hours,
    tdkIn3Hours,
    tdkTomorrow,
    tdkAfterTomorrow,
    tdkIn3Days,
    tdkInWeek,
    tdkInMonth,
};
// The deadline AKind gives from the local moment ANow: hours are added as
// they are, days end at noon, a month is a calendar month (31 January gives
// the last day of February).
TDateTime TaskDeadline(TTaskDeadlineKind AKind, TDateTime ANow);

// "[%d]: %s" over the number of records and their names joined by ", ".
QString TaskListText(int ACount, const QStringList &ANames);

class TTaskForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TTaskForm(QWidget *AParent = nullptr);

    // Lays the rows out. ATargetField: Client, Order or Item of the task, or
    // nullptr; AFinishing: 0, or the moment at which the task is finished.
    void Prepare(TTasksTable *ATable, TTlmRefField *ATargetField, const TIDs &AAdditTargets,
                 const TIDs &AAdditExecutors, bool AAdding, TDateTime AFinishing);

    // Puts the deadline of the menu item into the date and time rows.
    void SetDeadline(TTaskDeadlineKind AKind);
    // The dialog's image for the values shown.
    int CurrentIconIndex();

    const TIDs &AdditTasks() const { return FAdditTasks; }
    TDateTime Finishing() const { return FFinishing; }
    TEditFormTabObject *FinishTab() const { return FFinishTab; }
    // The read-only row of the task's target (or of all its targets).
    TCustomWrap *TargetRow() const { return FTarget; }
    TCustomWrap *BodyRow() const { return FBody; }
    TCustomWrap *TargetDateRow() const { return FTargetDate; }
    TCustomWrap *TargetTimeRow() const { return FTargetTime; }
    TCustomWrap *IsImportantRow() const { return FIsImportant; }
    TCustomWrap *FinishDateRow() const { return FFinishDate; }
    TCustomWrap *FinishTimeRow() const { return FFinishTime; }
    TCustomWrap *FinishNotesRow() const { return FFinishNotes; }
    // The result files, made when the "Завершение" tab first shows.
    TFilesSubForm *FinishFilesSubForm() const;
    // The lines of "Быстрая вставка" (empty: no button).
    const QStringList &FinishTemplates() const { return FFinishTemplates; }
    // A line's caption in the menu of "Быстрая вставка": a long line is cut
    // (whole characters) and ends in "...", its whole text is the hint.
    static QString FinishTemplateCaption(const QString &ALine);
    // Puts a line of "Быстрая вставка" at the cursor of the notes.
    void InsertFinishTemplate(const QString &ALine);
    // Shows the target item or order on the occupancy matrix.
    void ShowTargetInMatrix();
    // The stored names of a task's result files begin with this.
    static QString ResultFilesPrefix(const TID &ATask);

protected:
    void DoNewRecord() override;
    void DoShowValues(bool AIsRecordCopy) override;
    void DoApplyValues() override;
    void DoAfterApply() override;
    void showEvent(QShowEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dragMoveEvent(QDragMoveEvent *AEvent) override;
    void dragLeaveEvent(QDragLeaveEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;

private:
    void UpdateIcon();
    void FinishTabShow();
    void FinishTabHide();
    // The standard files tab leaves the result files out (and is read-only
    // while finishing), however late its panel is made.
    void HookFilesTab();
    void SetUpFilesTab();
    template <class E> void ForwardDrop(E *AEvent);
    void WriteAdditTasks();
    QString NamesText(TTlmRefField *AField, const TIDs &AIDs);

    TTasksTable *FTasks = nullptr;
    TTlmRefField *FTargetField = nullptr;
    TIDs FAdditTargets;
    TIDs FAdditExecutors;
    TIDs FAdditTasks;
    TCustomWrap *FTarget = nullptr;
    TEditWrap *FExecutors = nullptr;
    TCustomWrap *FBody = nullptr;
    TCustomWrap *FTargetDate = nullptr;
    TCustomWrap *FTargetTime = nullptr;
    TCustomWrap *FIsImportant = nullptr;
    TCustomWrap *FFinishDate = nullptr;
    TCustomWrap *FFinishTime = nullptr;
    TCustomWrap *FFinishNotes = nullptr;
    TEditFormTabObject *FFinishTab = nullptr;
    TPanelWrap *FFinishFilesPanel = nullptr;
    QPointer<QWidget> FFinishFilesWidget;
    QStringList FFinishTemplates;
    bool FFilesTabHooked = false;
    bool FForwardingDrop = false;
    TDateTime FFinishing = 0;
};

class TTaskTemplateForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TTaskTemplateForm(QWidget *AParent = nullptr) : TSimpleEditForm(AParent) {}
    void Build(TTaskTemplatesTable *ATable);
};

class TTaskRuleForm : public TRuleEditForm
{
    Q_OBJECT
public:
    explicit TTaskRuleForm(QWidget *AParent = nullptr) : TRuleEditForm(AParent) {}
    void Build(TTaskRulesTable *ATable);

    TCustomWrap *AttachRecordRow() const { return FAttachRecord; }

protected:
    void EventChanged(TTriggerEvent *AEvent) override;

private:
    TCustomWrap *FAttachRecord = nullptr;
};

bool TaskFormExecuteAdd(TAddFormParams &AParams);
// Adds a task, from the template ATemplate when given, for the further
// targets too. False when the user cancels an executor picker.
bool TaskFormExecuteAddEx(TAddFormParams &AParams, const TID &ATemplate,
                          const TIDs &AAdditTargets);
bool TaskFormExecuteAddForTarget(TAddFormParams &AParams, const TID &ATemplate,
                                 TTlmRefField *ATargetField, const TIDs &ATargets);
bool TaskFormExecuteEdit(TEditFormParams &AParams);
void TaskFormExecuteEditFinishing(TEditFormParams &AParams, TDateTime AFinishing);
void TaskFormExecuteEditEx(TEditFormParams &AParams, TDateTime AFinishing);
bool TaskTemplateFormExecuteAdd(TAddFormParams &AParams);
bool TaskTemplateFormExecuteEdit(TEditFormParams &AParams);
bool TaskRuleFormExecuteAdd(TAddFormParams &AParams);
bool TaskRuleFormExecuteEdit(TEditFormParams &AParams);

// The employee picker of a task's executors; tests replace it. Empty: the
// multiple-record picker over the employees.
using TTaskExecutorsPicker = std::function<bool(TIDs &AIDs)>;
void SetTaskExecutorsPicker(TTaskExecutorsPicker APicker);
// Picks executors among the employees (AIDs comes pre-selected and goes
// back picked); false when the user cancels.
bool PickTaskExecutors(const QString &ACaption, const QString &AInfo, TIDs &AIDs);

// What a template gives a new task; Found false when there is no such
// template.
struct TTaskTemplateValues {
    bool Found = false;
    QString Body;
    int ExecutorMode = 0;
    TIDs Executors;
    bool HasTargetMinutes = false;
    int TargetMinutes = 0;
    bool IsImportant = false;
};
TTaskTemplateValues ReadTaskTemplate(const TID &ATemplate);
// The current user's employee (empty when none) and whether the user may
// give tasks to other employees ("Tasks.OtherEmployees").
TID TaskUserEmployee();
bool TaskMayGiveOthers();
