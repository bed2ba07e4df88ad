#pragma once
// The engine of a messaging channel. As a trigger processor it receives every
// fired trigger event, applies the channel's rules and turns each accepted
// rule into a send task with its recipients (or, for a rule not in background
// mode, opens the channel's task dialog). As the channel's runner it starts
// one sender thread for the current task, and when that thread has finished
// it writes the recipients' statuses and the task's counters back in one
// low-priority transaction on the main thread: the task finishes once every
// recipient was processed and pauses after ten failed sends in a row.
//
// A channel derives from it (the e-mail and the SMS processor) and registers
// one object with RegisterTriggerProcessor at start; the channel's view calls
// ExecuteForCurrentTask on its timer while IsSending is false.
#include "engine/services/unTriggerEvents.h"
#include "messaging/unMessagingSenderThread.h"

#include <QObject>
#include <QPointer>

#include <functional>

class TMacros;
class TMessagingRecipientsTable;
class TMessagingRulesTable;
class TMessagingTasksTable;
class TMessagingTemplatesTable;

// What a rule outside background mode hands to its channel's task dialog:
// the task's template, its recipients by kind, the event's files with their
// short names (e-mail, when the rule attaches files) and the event's macros.
struct TMessagingTaskDialogParams {
    TID Template;
    TIDs Clients;
    TIDs Employees;
    TIDs Partners;
    QStringList FilesToAttach;
    QStringList FilesShortNames;
    TMacros *Macros = nullptr;
};

// The dialog's parameters of a rule's event: the persons split by the class
// of the event's persons table, the event's files when AAttachFiles and its
// macros.
TMessagingTaskDialogParams MessagingTaskDialogParamsOf(TTriggerEventParams &AParams,
                                                       const TID &ATemplate, const TIDs &APersons,
                                                       bool AAttachFiles);

// The stored files attached to a template (full paths, their names starting
// with the template's identifier).
QStringList MessagingTemplateFiles(TTlmTable *ATemplates, const TID &ATemplate);

// The record picker a rule asks for its template with (the forms install
// it): ALimit empty offers every record, else only those; true with the
// choice in AChosen.
using TMessagingTemplatePicker = std::function<bool(
    const QString &ACaption, TTlmTable *ATable, const TIDs &ALimit, TID &AChosen)>;
void SetMessagingTemplatePicker(TMessagingTemplatePicker APicker);

// The temporary folders made for sender threads; each is deleted with its
// contents at the end of the run (or here, for tests). A failure is logged
// and the next folder tried.
QStringList MessagingTempFolders();
void DeleteMessagingTempFolders();

class TMessagingSenderProcessor : public QObject, public TTriggerProcessor
{
    Q_OBJECT
public:
    // The variables that hold a channel's templates, rules, tasks and
    // recipients tables (registration fills them).
    struct TChannelTables {
        TTlmTable **Templates = nullptr;
        TTlmTable **Rules = nullptr;
        TTlmTable **Tasks = nullptr;
        TTlmTable **Recipients = nullptr;
    };
    TMessagingSenderProcessor();
    explicit TMessagingSenderProcessor(const TChannelTables &ATables);
    // A running thread is asked to stop and waited for.
    ~TMessagingSenderProcessor() override;

    virtual QString ClassName() const { return QStringLiteral("TMessagingSenderProcessor"); }

    // ProcessTrigger: the number of rules that made a task or opened the
    // dialog.
    int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                TTriggerEventParams &AParams) override;

    // Makes one running task of this workstation with its recipients (see the
    // source). Returns the task, empty when there was no recipient.
    TID AddTaskByEvent(TTriggerEvent *AEvent, TTriggerEventParams &AParams, const TID &ATemplate,
                       bool AAttachFiles, const TIDs &APersons, bool AContact, bool AAgent,
                       bool AExecuteNow, bool AWait);
    // Starts a sender thread for the current record of the tasks table (the
    // caller holds its update lock); with AWait it returns once the thread
    // has finished and its results are written.
    void ExecuteForCurrentTask(bool AWait);
    // A sender thread exists and has not finished.
    bool IsSending() const;
    // The text saying which settings are missing; empty when the channel can
    // send.
    virtual QString CheckParams() { return QString(); }

    // The channel's settings into a thread made for a test send (the account
    // of the mark for e-mail).
    void InitTestThread(TMessagingSenderThread *AThread, const QString &ASenderID)
    {
        InitThreadParams(AThread, ASenderID);
    }

    TMessagingJournal &Log() { return FLog; }
    TMessagingSenderThread *Thread() const { return FThread; }

    // ---- what a channel gives
    // The channel's tables as its variables hold them now (nullptr when
    // a table is not made).
    virtual TMessagingTemplatesTable *TemplatesTable();
    virtual TMessagingRulesTable *RulesTable();
    virtual TMessagingTasksTable *TasksTable();
    virtual TMessagingRecipientsTable *RecipientsTable();
    // A new, unstarted thread of the channel's sender class on the journal.
    virtual TMessagingSenderThread *CreateSenderThread() = 0;

    // The result of a written-back send, for those who wait for it (tests,
    // views): the task and the thread's processed count.
    void SetOnSendWritten(std::function<void(const TID &ATask)> AHandler)
    {
        FOnSendWritten = std::move(AHandler);
    }

protected:
    // Shows the channel's task dialog prefilled for a rule not in background
    // mode; it does not make the task itself.
    virtual void AddTaskByEventInDialog(TTriggerEvent *AEvent, TTriggerEventParams &AParams,
                                        const TID &ATemplate, bool AAttachFiles,
                                        const TIDs &APersons, bool AContact, bool AAgent) = 0;
    // The task's texts with the event's macros; nothing here.
    virtual void ApplyMacrosForCurrentTask(TMacros *AMacros) {}
    // The template's texts into the task (both current); nothing here.
    virtual void ApplyTemplateForCurrentTask() {}
    // The current recipient's contact from the current person of the table.
    virtual void SetRecipientContactFromPerson(TTlmTable *APersonsTable) {}
    // The current recipient's contact from an address or a phone number.
    virtual void SetRecipientContact(const QString &AEmail, const QString &APhone) {}
    // A recipient was sent to successfully.
    virtual void RecipientSent(const TRecipient &ARecipient) {}
    // The task, the next unsent recipient, the body and decoded temporary
    // copies of the task's files into the thread.
    virtual void InitThreadByCurrentTask(TMessagingSenderThread *AThread);
    // The channel's settings for the thread by the task's sender text.
    virtual void InitThreadParams(TMessagingSenderThread *AThread, const QString &ASenderID) {}

    // The thread has finished (main thread): its results into the tables.
    void SenderThreadTerminate(TMessagingSenderThread *AThread);

private:
    // Pauses (or, with AState 0, finishes) the current task.
    void SetCurrentTaskState(int AState, int APauseMode);
    void AddCurrentPersonToRecipients(TTlmTable *APersonsTable, const TID &ATask, int &ACount);
    void AddCustomToRecipients(const QString &AEmail, const QString &APhone, const TID &ATask,
                               int &ACount);
    void AddPersonByID(TTlmTable *APersonsTable, const TID &APerson, const TID &ATask,
                       int &ACount);
    void CopyTemplateFilesToCurrentTask(const TID &ATemplate);

    TChannelTables FTables;
    TMessagingJournal FLog;
    TMessagingSenderThread *FThread = nullptr;
    std::function<void(const TID &)> FOnSendWritten;
};
