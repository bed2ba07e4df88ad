#pragma once
// The tables both messaging channels keep (SMS and WhatsApp messages, e-mail):
// message templates, the rules that make send tasks when a trigger event
// fires, the send tasks, and each task's recipients with their send status.
// The channels derive their tables from these bases (unSMS, unEmail).
//
// A task is running (State 1), paused (2) or finished (0). Only the
// workstation whose machine identifier the task carries sends it; the tasks
// table keeps, while watched, the running tasks of this workstation and the
// tasks that finished since the last reset, for the channel's view.
//
//   tasks->SetOnProcessingTasksChange([&] { ShowCount(tasks->ProcessingCount()); });
//   tasks->SetWatchProcessingTasks(true);
#include "base/values/cuDateTime.h"
#include "engine/services/unCustomRulesTable.h"

#include <QHash>
#include <QStringList>

#include <functional>

class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmLookupArrField;
class TTlmMemoField;
class TTlmRefField;
class TTlmRefsField;
class TTlmStringField;
class TMessagingRecipientsTable;

// The modules of the two channels.
constexpr int ModuleSMS = 0x20000001;
constexpr int ModuleEmail = 4096;
// The clients and the partners modules, which some template fields need.
constexpr int MessagingClientsModule = 0x1000000;
constexpr int MessagingPartnersModule = 32;

// The trigger events "the sending status changed" of the channels.
enum : int { TriggerSMSTaskState = 60, TriggerEmailTaskState = 50 };

// Values of a task's State.
enum TMessagingTaskState : int { mtsFinished = 0, mtsRunning = 1, mtsPaused = 2 };
// Values of a task's PauseMode (no value: paused by the user).
enum TMessagingPauseMode : int {
    mpmNoSettings = 1,
    mpmFailedInRow = 2,
    // Every recipient was processed, and some of them failed: the task is
    // not done, and starting it again tries those recipients once more.
    mpmFailedRecipients = 3,
    mpmError = 10,
};
// Values of a recipient's SendStatus.
enum TMessagingSendStatus : int {
    mssNotDone = 0,
    mssSuccess = 1,
    mssFailure = 2,
    mssNotSupported = 3,
};
// Values of a rule's RecipientMode.
enum TMessagingRecipientMode : int {
    mrmAll = 0,
    mrmCompanies = 1,
    mrmIndividuals = 2,
    mrmCompaniesElseIndividuals = 3,
    mrmIndividualsElseCompanies = 4,
    mrmNone = 100,
};
// A task pauses after this many failed sends in a row.
constexpr int MessagingFailsToPause = 10;

class TMessagingTemplatesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TMessagingTemplatesTable"); }

    TTlmMemoField *Body() const { return FBody; }
    // nullptr for a channel without the field.
    TTlmRefField *ClientGroup() const { return FClientGroup; }
    TTlmRefField *EmployeeGroup() const { return FEmployeeGroup; }
    TTlmRefField *PartnerGroup() const { return FPartnerGroup; }
    TTlmIntegerField *SendAfterHours() const { return FSendAfterHours; }

protected:
    void CreateGeneralFields() override;
    // The channel's fields before the body (e-mail: the subject).
    virtual void CreateFieldsBeforeBody() {}
    // The channel's fields after the body (e-mail: source texts, the account
    // mark).
    virtual void CreateFieldsAfterBody() {}

    TTlmMemoField *FBody = nullptr;
    TTlmRefField *FClientGroup = nullptr;
    TTlmRefField *FEmployeeGroup = nullptr;
    TTlmRefField *FPartnerGroup = nullptr;
    TTlmIntegerField *FSendAfterHours = nullptr;
};

class TMessagingRulesTable : public TCustomRulesWithBackgroundModeTable
{
public:
    QString ClassName() const override { return QStringLiteral("TMessagingRulesTable"); }

    TTlmRefsField *Templates() const { return FTemplates; }
    TTlmEnumField *RecipientMode() const { return FRecipientMode; }
    TTlmBooleanField *RecipientsFirst() const { return FRecipientsFirst; }
    TTlmBooleanField *RecipientContact() const { return FRecipientContact; }
    TTlmBooleanField *RecipientPromouter() const { return FRecipientPromouter; }

    // The channel's templates table.
    virtual TTlmTable *TemplatesTableOf() = 0;
    // Whether the rule's task takes the event's files: never here.
    virtual bool CurrentNeedAttachFiles() { return false; }
    // The persons of APersons (records of APersonsTable) who receive the
    // message by the current rule's recipient mode and "first only" flag.
    TIDs DefinePersonsByCurrentRule(TTlmTable *APersonsTable, const TIDs &APersons);

protected:
    // The base's fields, then the template, the recipients and their flags.
    void CreateAdditFields() override;

    TTlmRefsField *FTemplates = nullptr;
    TTlmEnumField *FRecipientMode = nullptr;
    TTlmBooleanField *FRecipientsFirst = nullptr;
    TTlmBooleanField *FRecipientContact = nullptr;
    TTlmBooleanField *FRecipientPromouter = nullptr;
};

// The persons a rule's recipient mode keeps of APersons, given which of them
// are companies; with AFirstOnly only the first when more than one remains.
TIDs MessagingPersonsByMode(int AMode, bool AFirstOnly, const TIDs &APersons,
                            const TIDs &ACompanies, const TIDs &AIndividuals);

// What a task's state shows ("Состояние"): ASendTimeReached is the task's
// CheckSendTime, APauseMode 0 when it has no value; AFailCount (the failed
// recipients) counts in "Не отправлено %1 из %2" of a task paused for them.
QString MessagingTaskStateText(int AState, bool ASendTimeReached, int APauseMode, int ASentCount,
                               int AToCount, int ALastFailCount, int AFailCount = 0);
// Whether a task with these parts of SendAfter may be sent at ANow (local
// time): no part set, both passed, only a date not later than today, only a
// time not later than the time of day (whatever the date).
bool MessagingSendTimeReached(bool AHasDate, TDateTime ADate, bool AHasTime, TDateTime ATime,
                              TDateTime ANow);

class TMessagingTasksTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TMessagingTasksTable"); }

    TTlmEnumField *State() const { return FState; }
    TTlmEnumField *PrevState() const { return FPrevState; }
    TTlmIntegerField *PauseMode() const { return FPauseMode; }
    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmStringField *MachineID() const { return FMachineID; }
    TTlmMemoField *Body() const { return FBody; }
    TTlmDateTimeFields *SendAfter() const { return FSendAfter; }
    TTlmStringField *RecipientNames() const { return FRecipientNames; }
    TTlmStringField *RecipientContacts() const { return FRecipientContacts; }
    TTlmIntegerField *ToCount() const { return FToCount; }
    TTlmIntegerField *SentCount() const { return FSentCount; }
    TTlmIntegerField *SuccessCount() const { return FSuccessCount; }
    TTlmIntegerField *FailCount() const { return FFailCount; }
    TTlmIntegerField *LastFailCount() const { return FLastFailCount; }
    TTlmStringField *StateText() const { return FStateText; }

    // The channel's recipients table and status event.
    virtual TMessagingRecipientsTable *RecipientsTableOf() = 0;
    virtual int StateTriggerEvent() const = 0;
    // The folder of the current task's attached files (with a trailing
    // separator); empty for a channel without files.
    virtual QString CurrentAttachedFilesPath() { return QString(); }
    // What the processor's InitThreadParams receives: empty here.
    virtual QString CurrentSenderID() { return QString(); }
    TDateTime CurrentCreateDate() override;

    // The current task may be sent now (network-corrected local time).
    bool CurrentCheckSendTime();
    // 96 running, 97 paused, the table's image otherwise.
    int GetImageIndexEx(int AState) const;
    int CurrentImageIndex() override;

    // ---- the watch of running tasks (not stored)
    bool WatchProcessingTasks() const { return FWatchProcessingTasks; }
    // Turning it on recomputes the watch at once.
    void SetWatchProcessingTasks(bool AValue);
    // The running tasks of this workstation and the messages still to send
    // for them.
    const TIDs &ProcessingTasks() const { return FProcessingTasks; }
    int ProcessingCount() const { return FProcessingCount; }
    // Tasks finished since the last reset: without and with failures.
    const TIDs &LastSuccessTasks() const { return FLastSuccessTasks; }
    const TIDs &LastFailTasks() const { return FLastFailTasks; }
    void ResetLastResultTasks();
    void SetOnProcessingTasksChange(std::function<void()> AHandler)
    {
        FOnProcessingTasksChange = std::move(AHandler);
    }
    // Recomputes the watch while it is on (see the header comment).
    void UpdateProcessingTasks();
    // The running tasks of this workstation whose send time has come, in
    // table order.
    TIDs CollectSendTasks();

    // The recipients of the current task in table order: names and contacts
    // (at most ToCount of them).
    void CurrentRecipientTexts(QString &ANames, QString &AContacts);
    // The recipient rows go stale (the recipients table changed).
    void RecipientsChanged();

protected:
    void Create() override;
    void CreateFields() override;
    // "Body"; the e-mail tasks add their subject and source fields.
    virtual void CreateBodyFields();
    void SetNewRecordValues() override;
    void BeforeEdit() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void DuplicateFieldValue(TTlmField *AField, TVariant &AValue) override;
    void DataChanged() override;
    void AfterLoad() override;
    // Fires the channel's status event for the current task with the macro
    // "PREVSTATE".
    virtual void CurrentTaskStateChanged();

    TTlmMemoField *FBody = nullptr;

private:
    const QList<qint32> &RecipientRowsOf(const TID &ATask);

    TTlmEnumField *FState = nullptr;
    TTlmEnumField *FPrevState = nullptr;
    TTlmIntegerField *FPauseMode = nullptr;
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmStringField *FMachineID = nullptr;
    TTlmDateTimeFields *FSendAfter = nullptr;
    TTlmStringField *FRecipientNames = nullptr;
    TTlmStringField *FRecipientContacts = nullptr;
    TTlmIntegerField *FToCount = nullptr;
    TTlmIntegerField *FSentCount = nullptr;
    TTlmIntegerField *FSuccessCount = nullptr;
    TTlmIntegerField *FFailCount = nullptr;
    TTlmIntegerField *FLastFailCount = nullptr;
    TTlmStringField *FStateText = nullptr;

    bool FWatchProcessingTasks = false;
    int FUpdatingProcessingTasks = 0;
    TIDs FProcessingTasks;
    int FProcessingCount = 0;
    TIDs FLastSuccessTasks;
    TIDs FLastFailTasks;
    std::function<void()> FOnProcessingTasksChange;

    // The recipient rows of every task, kept until the recipients change.
    QHash<TID, QList<qint32>> FRecipientRows;
    bool FRecipientRowsValid = false;
};

class TMessagingRecipientsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TMessagingRecipientsTable"); }

    TTlmRefField *TaskID() const { return FTaskID; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmRefField *EmployeeID() const { return FEmployeeID; }
    TTlmRefField *PartnerID() const { return FPartnerID; }
    TTlmStringField *ToName() const { return FToName; }
    TTlmStringField *Contact() const { return FContact; }
    TTlmEnumField *SendStatus() const { return FSendStatus; }
    // Why the send failed, in Russian ("SendError"); empty unless it failed.
    TTlmStringField *SendError() const { return FSendError; }

    // The channel's tasks table.
    virtual TMessagingTasksTable *TasksTableOf() = 0;

protected:
    void Create() override;
    void CreateFields() override;
    // The tasks' recipient texts go stale.
    void DataChanged() override;

private:
    TTlmRefField *FTaskID = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmRefField *FEmployeeID = nullptr;
    TTlmRefField *FPartnerID = nullptr;
    TTlmStringField *FToName = nullptr;
    TTlmStringField *FContact = nullptr;
    TTlmEnumField *FSendStatus = nullptr;
    TTlmStringField *FSendError = nullptr;
};

// The files of a task's folder.
class TMessageFiles
{
public:
    // Every file of the folder (no sub-folders), full paths, sorted by name;
    // nothing for an empty path or a missing folder.
    static void GetFiles(const QString &AFolder, QStringList &AFiles);
    // Copies each file of the source folder into the destination folder,
    // replacing files of the same name.
    static void CopyFiles(const QString &ASourceFolder, const QString &ADestFolder);
    // Deletes each file of the folder; a failure is logged and the next file
    // tried.
    static void DeleteFiles(const QString &AFolder);
};
