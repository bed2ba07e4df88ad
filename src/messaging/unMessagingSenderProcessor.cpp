/*
 * Turns trigger events into stored tasks with recipients and sends them one recipient at a time on
 * a worker thread. Process collects the accepted rules and hands them to AddTaskByEvent or to a
 * dialog. ExecuteForCurrentTask later loads the current task into a thread, and
 * SenderThreadTerminate writes the thread's results back to the tables. FThread stays set until
 * that is done, which is how IsSending keeps the scheduler from starting another send. Several
 * methods work on a table's current record, so their callers have to locate it first and keep it
 * current.
 */
#include "messaging/unMessagingSenderProcessor.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unStoredFilesAccess.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "messaging/unMessaging.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

namespace
{

constexpr TLocalizedString sSelectTemplate{u"Select template", u"Выберите шаблон"};

TMessagingTemplatePicker &MessagingPickerSlot()
{
    // As a function's static the slot is built on first use, whatever the start-up order. It stays
    // empty until SetMessagingTemplatePicker fills it, which Process checks for.
    static TMessagingTemplatePicker picker;
    return picker;
}

QMutex &MessagingTempFoldersMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList &MessagingTempFoldersList()
{
    static QStringList folders;
    return folders;
}

void MessagingRememberTempFolder(const QString &AFolder)
{
    static bool routineAdded = false;
    // The lock guards routineAdded as well as the list, so the clean-up is registered once. Qt
    // runs a post routine when the application object is destroyed; as long as there is no such
    // object the folder is only listed, and a later call does the registering.
    QMutexLocker lock(&MessagingTempFoldersMutex());
    MessagingTempFoldersList().append(AFolder);
    if (!routineAdded && QCoreApplication::instance()) {
        routineAdded = true;
        qAddPostRoutine(&DeleteMessagingTempFolders);
    }
}

// What a rule asks for, taken while the rules table is read.
struct TMessagingAcceptedRule {
    TID ID;
    TIDs Templates;
    TIDs Persons;
    // Chooses between AddTaskByEvent (true) and AddTaskByEventInDialog (false).
    bool Background = false;
    bool AttachFiles = false;
    bool Contact = false;
    bool Agent = false;
};

} // namespace

void SetMessagingTemplatePicker(TMessagingTemplatePicker APicker)
{
    MessagingPickerSlot() = std::move(APicker);
}

QStringList MessagingTempFolders()
{
    // The caller gets a copy made under the lock, so it can walk the list while folders are being
    // added.
    QMutexLocker lock(&MessagingTempFoldersMutex());
    return MessagingTempFoldersList();
}

void DeleteMessagingTempFolders()
{
    // The swap empties the shared list under the lock, and the slow deletion runs outside it. A
    // folder added meanwhile goes into the new list, and a second call does not meet the same
    // folders again.
    QStringList folders;
    {
        QMutexLocker lock(&MessagingTempFoldersMutex());
        folders.swap(MessagingTempFoldersList());
    }
    for (const QString &folder : std::as_const(folders)) {
        try {
            QDir dir(folder);
            // The exception only has to reach the catch below: a folder that cannot be removed is
            // logged, and the remaining ones are still tried.
            if (dir.exists() && !dir.removeRecursively())
                throw Exception(QStringLiteral("Не удалось удалить папку \"%1\"").arg(folder));
        } catch (const std::exception &E) {
            LogException(E);
        }
    }
}

// ---------------------------------------------------------------- processor

TMessagingSenderProcessor::TMessagingSenderProcessor() = default;

TMessagingSenderProcessor::TMessagingSenderProcessor(const TChannelTables &ATables)
    : FTables(ATables)
{
}

namespace
{

template <class T> T *SenderChannelTable(TTlmTable **AVariable)
{
    // FTables holds the address of a table variable, not the table, so a table opened or replaced
    // later is seen at the next call. Null comes back when the address or the table is missing or
    // the table is of another class.
    return AVariable ? dynamic_cast<T *>(*AVariable) : nullptr;
}

} // namespace

TMessagingTemplatesTable *TMessagingSenderProcessor::TemplatesTable()
{
    return SenderChannelTable<TMessagingTemplatesTable>(FTables.Templates);
}

TMessagingRulesTable *TMessagingSenderProcessor::RulesTable()
{
    return SenderChannelTable<TMessagingRulesTable>(FTables.Rules);
}

TMessagingTasksTable *TMessagingSenderProcessor::TasksTable()
{
    return SenderChannelTable<TMessagingTasksTable>(FTables.Tasks);
}

TMessagingRecipientsTable *TMessagingSenderProcessor::RecipientsTable()
{
    return SenderChannelTable<TMessagingRecipientsTable>(FTables.Recipients);
}

TMessagingSenderProcessor::~TMessagingSenderProcessor()
{
    // The interruption is only a request, so the wait is needed: destroying a QThread that still
    // runs aborts the program.
    if (FThread) {
        FThread->requestInterruption();
        FThread->wait();
        delete FThread;
        FThread = nullptr;
    }
}

bool TMessagingSenderProcessor::IsSending() const
{
    // Until its results are written the thread counts as sending, so that no
    // second thread replaces it before then.
    return FThread != nullptr;
}

int TMessagingSenderProcessor::Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent,
                                       const TID &ARuleID, TTriggerEventParams &AParams)
{
    LogInfo(ClassName() + QStringLiteral(".ProcessTriggerEvent ") + AEvent->Caption() +
            QStringLiteral(" EventID ") + QString::number(AEvent->ID()) +
            QStringLiteral(" SourceTable ") +
            (AParams.FSourceTable ? AParams.FSourceTable->TableName() : QString()) +
            QStringLiteral(" Record ") + AParams.FSourceRecord);
    TMessagingTasksTable *tasks = TasksTable();
    TMessagingRulesTable *rules = RulesTable();
    // A closed or missing table, or a user who may not write tasks, is an ordinary result of zero
    // and not an error.
    if (!tasks || !rules || !tasks->Active() || !tasks->UserHasWriteAccess() || !rules->Active())
        return 0;
    // The rules' values are copied during the pass and used after it, because the steps that
    // follow may open a picker or a dialog, which should not happen while the rules are being
    // read.
    QList<TMessagingAcceptedRule> accepted;
    rules->ForEachAcceptingRule(AKind, AEvent, ARuleID, AParams, [&] {
        TMessagingAcceptedRule item;
        item.ID = rules->Cur();
        item.Templates = rules->Templates()->Value();
        item.Persons =
            rules->DefinePersonsByCurrentRule(AParams.FPersonsTable, AParams.FPersons);
        item.Background = rules->BackgroundMode()->Value();
        item.AttachFiles = rules->CurrentNeedAttachFiles();
        item.Contact = rules->RecipientContact()->Value();
        item.Agent = rules->RecipientPromouter()->Value();
        accepted.append(item);
    });
    int count = 0;
    for (const TMessagingAcceptedRule &rule : std::as_const(accepted)) {
        LogInfo(QStringLiteral("Rule ") + rule.ID);
        TID templateID;
        // Exactly one template is taken without asking. Two or more are passed on as the choice
        // for the picker, and none gives it an empty list. A cancelled or empty pick skips this
        // rule only.
        if (rule.Templates.size() == 1) {
            templateID = rule.Templates.first();
        } else {
            const TMessagingTemplatePicker &picker = MessagingPickerSlot();
            TTlmTable *templates = TemplatesTable();
            if (!picker || !templates) {
                LogWarning(ClassName() + QStringLiteral(".NoTemplatePicker"));
                continue;
            }
            if (!picker(LoadLocalizedString(sSelectTemplate), templates,
                        rule.Templates.size() >= 2 ? rule.Templates : TIDs(), templateID) ||
                templateID.isEmpty())
                continue;
        }
        if (rule.Background)
            AddTaskByEvent(AEvent, AParams, templateID, rule.AttachFiles, rule.Persons,
                           rule.Contact, rule.Agent, false, false);
        else
            AddTaskByEventInDialog(AEvent, AParams, templateID, rule.AttachFiles, rule.Persons,
                                   rule.Contact, rule.Agent);
        // Counts the rules carried out, not the tasks stored: AddTaskByEvent may find no
        // recipients and add nothing, and the rule still counts.
        ++count;
    }
    return count;
}

void TMessagingSenderProcessor::AddPersonByID(TTlmTable *APersonsTable, const TID &APerson,
                                              const TID &ATask, int &ACount)
{
    // Empty IDs are ignored, so callers can pass optional persons unchecked. The read lock stays
    // on while the person is copied, because AddCurrentPersonToRecipients reads the current record
    // of the persons table.
    if (!APersonsTable || APerson.isEmpty())
        return;
    TTableReadLock lock(APersonsTable);
    if (APersonsTable->Locate(APerson))
        AddCurrentPersonToRecipients(APersonsTable, ATask, ACount);
}

void TMessagingSenderProcessor::AddCurrentPersonToRecipients(TTlmTable *APersonsTable,
                                                             const TID &ATask, int &ACount)
{
    TMessagingRecipientsTable *recipients = RecipientsTable();
    const TID person = APersonsTable->Cur();
    LogInfo(QStringLiteral("AddCurrentPersonToRecipients ") + person);
    TTlmTable *tasks = TasksTable();
    recipients->Append();
    try {
        recipients->TaskID()->SetValue(ATask);
        // The table itself decides which ID column is filled. Persons from another table leave all
        // three columns empty, while their name and contact are still stored.
        if (APersonsTable == ExistingTable(tasks, QStringLiteral("Clients")))
            recipients->ClientID()->SetValue(person);
        else if (APersonsTable == ExistingTable(tasks, QStringLiteral("Persons")))
            recipients->EmployeeID()->SetValue(person);
        else if (APersonsTable == ExistingTable(tasks, QStringLiteral("Partners")))
            recipients->PartnerID()->SetValue(person);
        recipients->ToName()->SetValue(APersonsTable->NameField()
                                           ? APersonsTable->NameField()->Value()
                                           : APersonsTable->CurrentDisplayName());
        // Gets no recipient argument because it works on the record opened by Append, so it has to
        // stay between Append and Post.
        SetRecipientContactFromPerson(APersonsTable);
        recipients->SendStatus()->SetValue(mssNotDone);
        recipients->Post();
    } catch (...) {
        recipients->Cancel();
        throw;
    }
    // Raised only after Post went through, so ToCount never includes a row that failed.
    ++ACount;
}

void TMessagingSenderProcessor::AddCustomToRecipients(const QString &AEmail, const QString &APhone,
                                                      const TID &ATask, int &ACount)
{
    LogInfo(QStringLiteral("AddCustomToRecipients \"") + AEmail + QStringLiteral("\" \"") + APhone +
            u'"');
    TMessagingRecipientsTable *recipients = RecipientsTable();
    recipients->Append();
    try {
        recipients->TaskID()->SetValue(ATask);
        // With an empty email and the phone 123 the joined text is " 123", which the trim turns
        // into "123".
        recipients->ToName()->SetValue(QString(AEmail + u' ' + APhone).trimmed());
        SetRecipientContact(AEmail, APhone);
        recipients->SendStatus()->SetValue(mssNotDone);
        recipients->Post();
    } catch (...) {
        recipients->Cancel();
        throw;
    }
    ++ACount;
}

void TMessagingSenderProcessor::CopyTemplateFilesToCurrentTask(const TID &ATemplate)
{
    TMessagingTasksTable *tasks = TasksTable();
    TTlmCustomDataBase *db = tasks->DataBase();
    // The folder belongs to the current task, so the new task must be the current record. File
    // names are appended to it directly, which means that the path has to end with a separator.
    const QString folder = tasks->CurrentAttachedFilesPath();
    if (!db || folder.isEmpty())
        return;
    const QStringList files = MessagingTemplateFiles(TemplatesTable(), ATemplate);
    for (const QString &file : std::as_const(files)) {
        // The local copy is asked for before the existence test; a file still missing after that
        // is skipped without an error. The folder is created only once there is a file for it, so
        // a task without files gets none.
        StoredFilesAccess().MakeLocalCopyActual(file);
        if (!QFileInfo::exists(file))
            continue;
        QDir().mkpath(folder);
        // The ID in front of the name ties the file to its template. The copy lies in the task's
        // own folder and does not need it.
        CopyFileAtomically(file, folder + RemoveIDPrefix(QFileInfo(file).fileName()));
    }
}

TID TMessagingSenderProcessor::AddTaskByEvent(TTriggerEvent *AEvent, TTriggerEventParams &AParams,
                                              const TID &ATemplate, bool AAttachFiles,
                                              const TIDs &APersons, bool AContact, bool AAgent,
                                              bool AExecuteNow, bool AWait)
{
    TMessagingTasksTable *tasks = TasksTable();
    TMessagingRecipientsTable *recipients = RecipientsTable();
    TMessagingTemplatesTable *templates = TemplatesTable();
    const QString machine = ApplicationSession()->MachineID();
    LogInfo(ClassName() + QStringLiteral(".AddTaskByEvent ") +
            QString::number(AEvent ? AEvent->ID() : 0) + QStringLiteral(" Template ") + ATemplate +
            QStringLiteral(" Persons ") + IDsToCommaText(APersons) + QStringLiteral(" MID ") +
            machine);
    // The template's marks, when it is found.
    bool templateFound = false;
    TID clientMark, employeeMark, partnerMark;
    // -1 means that the template gives no delay; zero is a real value and makes the task due from
    // now.
    int sendAfterHours = -1;
    if (templates && !ATemplate.isEmpty()) {
        TTableReadLock lock(templates);
        if (templates->Locate(ATemplate)) {
            templateFound = true;
            // A group field may be absent or inactive; its mark then stays empty and adds nobody.
            if (templates->ClientGroup() && templates->ClientGroup()->Active())
                clientMark = templates->ClientGroup()->Value();
            if (templates->EmployeeGroup() && templates->EmployeeGroup()->Active())
                employeeMark = templates->EmployeeGroup()->Value();
            if (templates->PartnerGroup() && templates->PartnerGroup()->Active())
                partnerMark = templates->PartnerGroup()->Value();
            if (!templates->SendAfterHours()->IsNull())
                sendAfterHours = templates->SendAfterHours()->Value();
        }
    }
    // Tested before anything is appended, so an event with nobody to write to leaves no task
    // behind. It asks only for candidates: the persons may still turn out to be missing, and then
    // ToCount ends up as 0.
    const bool hasRecipients =
        !APersons.isEmpty() || !AParams.FEmails.isEmpty() || !AParams.FPhones.isEmpty() ||
        (AContact && (!AParams.FContactClient.isEmpty() || !AParams.FContactPartner.isEmpty())) ||
        (AAgent && (!AParams.FPromouterEmployee.isEmpty() || !AParams.FPromouterPartner.isEmpty() ||
                    !AParams.FPromouterClient.isEmpty())) ||
        (templateFound &&
         (!clientMark.isEmpty() || !employeeMark.isEmpty() || !partnerMark.isEmpty()));
    if (!hasRecipients) {
        LogInfo(QStringLiteral("NoRecipients"));
        return TID();
    }
    TTlmTable *clients = ExistingTable(tasks, QStringLiteral("Clients"));
    TTlmTable *employees = ExistingTable(tasks, QStringLiteral("Persons"));
    TTlmTable *partners = ExistingTable(tasks, QStringLiteral("Partners"));
    TID task;
    // The task and its recipients are written in one transaction. The catch blocks cancel the open
    // record and rethrow, so that a failure reaches the transaction instead of passing for a
    // complete task.
    RunAtomicTransaction(tasks->DataBase(), etpLow, [&] {
        TTableUpdateLock tasksLock(tasks, false);
        TTableUpdateLock recipientsLock(recipients, true);
        LogInfo(ClassName() + QStringLiteral(".Append"));
        const TDateTime now = LocalDateTimeNow();
        tasks->Append();
        try {
            // The ID is there right after Append. It is needed before the task is posted, because
            // the recipients added below are posted first and refer to it.
            task = tasks->ID()->Value();
            tasks->MachineID()->SetValue(machine);
            tasks->State()->SetValue(mtsRunning);
            int count = 0;
            if (templateFound) {
                TTableReadLock lock(templates);
                // The earlier read lock has been released since the marks were read, so the
                // template is located again before it is applied.
                templates->Locate(ATemplate);
                ApplyTemplateForCurrentTask();
                const std::pair<TTlmTable *, TID> groups[] = {
                    {clients, clientMark}, {employees, employeeMark}, {partners, partnerMark}};
                for (const auto &[table, mark] : groups) {
                    if (!table || mark.isEmpty())
                        continue;
                    LogInfo(QStringLiteral("AddGroup ") + table->TableName() + u' ' + mark);
                    const TIDs marked = table->CollectWithAnyOfMarks({mark});
                    for (const TID &person : marked)
                        AddPersonByID(table, person, task, count);
                }
                // TDateTime counts in days: a delay of 6 hours gives 360 / 1440.0 = 0.25. The
                // floating-point divisor matters, as whole-number division would drop every part
                // of a day. A caller that waits for the send gets no delay.
                if (sendAfterHours >= 0 && !AWait)
                    tasks->SendAfter()->SetValue(now + sendAfterHours * 60 / 1440.0);
                CopyTemplateFilesToCurrentTask(ATemplate);
            }
            LogInfo(QStringLiteral("ApplyMacrosForCurrentTask"));
            // Comes after the template, because the macros work on the current task and the
            // template has to fill it first.
            ApplyMacrosForCurrentTask(AParams.MacrosFilled());
            for (const TID &person : APersons)
                AddPersonByID(AParams.FPersonsTable, person, task, count);
            // Both IDs are passed without a test; AddPersonByID skips the empty one, so a contact
            // known only as a client adds one row.
            if (AContact) {
                AddPersonByID(clients, AParams.FContactClient, task, count);
                AddPersonByID(partners, AParams.FContactPartner, task, count);
            }
            if (AAgent) {
                AddPersonByID(employees, AParams.FPromouterEmployee, task, count);
                AddPersonByID(partners, AParams.FPromouterPartner, task, count);
                AddPersonByID(clients, AParams.FPromouterClient, task, count);
            }
            for (const QString &email : std::as_const(AParams.FEmails))
                AddCustomToRecipients(email, QString(), task, count);
            for (const QString &phone : std::as_const(AParams.FPhones))
                AddCustomToRecipients(QString(), phone, task, count);
            // The number is final only here. It equals the rows posted, even when one person was
            // reached in several ways, and SenderThreadTerminate compares SentCount with it to see
            // whether the task is finished.
            tasks->ToCount()->SetValue(count);
            tasks->Post();
        } catch (...) {
            tasks->Cancel();
            throw;
        }
        LogInfo(ClassName() + QStringLiteral(".Cur ") + task);
        if (AAttachFiles) {
            const QString folder = tasks->CurrentAttachedFilesPath();
            for (int i = 0; i < AParams.FFilesToAttach.size() && !folder.isEmpty(); ++i) {
                const QString &file = AParams.FFilesToAttach[i];
                StoredFilesAccess().MakeLocalCopyActual(file);
                if (!QFileInfo::exists(file))
                    continue;
                // The short names match the files by index, but the list may be shorter or hold
                // empty entries. With two files and one short name, the second file keeps its own
                // name.
                const QString shortName = i < AParams.FNewFileNamesShort.size() &&
                                                  !AParams.FNewFileNamesShort[i].isEmpty()
                                              ? AParams.FNewFileNamesShort[i]
                                              : QFileInfo(file).fileName();
                QDir().mkpath(folder);
                CopyFileAtomically(file, folder + shortName);
            }
        }
    });
    // Runs after the transaction has ended, because ExecuteForCurrentTask opens transactions of
    // its own. The task is located again under a new lock, since the one held during the adding is
    // gone.
    if (AExecuteNow) {
        TTableUpdateLock lock(tasks, true);
        tasks->Locate(task, etloRaiseException);
        ExecuteForCurrentTask(AWait);
    }
    return task;
}

void TMessagingSenderProcessor::SetCurrentTaskState(int AState, int APauseMode)
{
    TMessagingTasksTable *tasks = TasksTable();
    RunAtomicTransaction(tasks->DataBase(), etpLow, [&] {
        tasks->Edit();
        try {
            tasks->State()->SetValue(AState);
            // Zero leaves the stored pause mode as it is; it does not clear it.
            if (APauseMode > 0)
                tasks->PauseMode()->SetValue(APauseMode);
            tasks->Post();
        } catch (...) {
            tasks->Cancel();
            throw;
        }
    });
}

void TMessagingSenderProcessor::InitThreadByCurrentTask(TMessagingSenderThread *AThread)
{
    TMessagingTasksTable *tasks = TasksTable();
    TMessagingRecipientsTable *recipients = RecipientsTable();
    const TID task = tasks->Cur();
    AThread->SetTask(task);
    {
        TTableReadLock lock(recipients);
        // The scan starts at the first row of the task instead of the first row of the table. Rows
        // of other tasks may lie in between, so each row's task is still compared.
        if (recipients->LocateFirst(recipients->TaskID(), {task})) {
            TTlmField::PrepareWholePass({recipients->TaskID(), recipients->SendStatus(),
                                         recipients->ClientID(), recipients->EmployeeID(),
                                         recipients->PartnerID(), recipients->ToName(),
                                         recipients->Contact(), recipients->ID()});
            const qint32 rows = recipients->RecordCount();
            for (qint32 row = recipients->CurrentRecordIndex(); row < rows; ++row) {
                if (recipients->TaskID()->TextAt(row) != task)
                    continue;
                // A row without a status counts as not sent, the same as mssNotDone.
                if (recipients->SendStatus()->HasValueAt(row) &&
                    recipients->SendStatus()->ValueAt(row) != mssNotDone)
                    continue;
                TRecipient recipient;
                recipient.RecipientID = recipients->ID()->IDAt(row);
                recipient.ClientID = recipients->ClientID()->TextAt(row);
                recipient.EmployeeID = recipients->EmployeeID()->TextAt(row);
                recipient.PartnerID = recipients->PartnerID()->TextAt(row);
                recipient.Name = recipients->ToName()->TextAt(row);
                recipient.Contact = recipients->Contact()->TextAt(row);
                AThread->AddRecipient(recipient);
                // One send carries one recipient: with the statuses success, failure and not done,
                // the third row is taken and the scan stops. The recipients after it wait for
                // later sends.
                break;
            }
        }
    }
    AThread->SetBody(tasks->Body()->Value());
    QStringList files;
    TMessageFiles::GetFiles(tasks->CurrentAttachedFilesPath(), files);
    if (files.isEmpty())
        return;
    // A folder of its own for each send lets the copies keep their file names without colliding
    // with those of another send.
    const QString folder =
        QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithBraces));
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));
    // Remembered before any file is written, so that the folder is on the clean-up list even when
    // decoding fails halfway.
    MessagingRememberTempFolder(folder);
    AThread->SetDeleteFilesOnFinish(true);
    for (const QString &file : std::as_const(files)) {
        const QString dest = QDir(folder).filePath(QFileInfo(file).fileName());
        // The thread is given the decoded copy, and the stored file stays as it is.
        StoredFilesAccess().DecodeToFile(file, dest);
        AThread->Files().append(dest);
    }
}

void TMessagingSenderProcessor::ExecuteForCurrentTask(bool AWait)
{
    LogInfo(ClassName() + QStringLiteral(".ExecuteForCurrentTask.Begin"));
    TMessagingTasksTable *tasks = TasksTable();
    // An empty text means that the settings are complete. Otherwise the task is paused and so
    // leaves the running ones, instead of failing again at every tick.
    const QString missing = CheckParams();
    if (!missing.isEmpty()) {
        LogError(ClassName() + QStringLiteral(": ") + missing);
        SetCurrentTaskState(mtsPaused, mpmNoSettings);
        return;
    }
    // Until FThread takes the thread over, this local pointer is its only owner, so each way out
    // before that has to delete it.
    TMessagingSenderThread *thread = CreateSenderThread();
    try {
        InitThreadParams(thread, tasks->CurrentSenderID());
        InitThreadByCurrentTask(thread);
    } catch (...) {
        delete thread;
        // The pause keeps a task that cannot be prepared from being tried at every tick; the
        // exception still goes on to the caller, for a tick to the scheduler's error handler.
        SetCurrentTaskState(mtsPaused, mpmError);
        throw;
    }
    if (thread->Recipients().isEmpty()) {
        // Every recipient left was processed or deleted: nothing will ever be
        // sent, so the task is finished rather than tried at every tick.
        delete thread;
        LogInfo(ClassName() + QStringLiteral(".NoUnsentRecipients ") + tasks->Cur());
        SetCurrentTaskState(mtsFinished, 0);
        LogInfo(ClassName() + QStringLiteral(".ExecuteForCurrentTask.End"));
        return;
    }
    // The scheduler asks IsSending before it comes here, but AddTaskByEvent does not, so an
    // earlier thread may still be set. Its deletion empties the QPointer held by its own
    // connection, and a finished signal still queued for it then does nothing.
    if (FThread) {
        FThread->requestInterruption();
        FThread->wait();
        delete FThread;
    }
    FThread = thread;
    // After a waited send the thread is deleted before its queued signal arrives. The guard is
    // null by then, so the results are not written twice and no freed pointer is used.
    const QPointer<TMessagingSenderThread> guard(thread);
    // The signal is emitted on the worker thread; the queued connection moves the table writes to
    // the thread of the processor.
    connect(
        thread, &QThread::finished, this,
        [this, guard] {
            if (guard)
                SenderThreadTerminate(guard.data());
        },
        Qt::QueuedConnection);
    thread->start();
    if (AWait) {
        // The queued call cannot arrive while this thread is blocked, so the results are written
        // directly. The thread object no longer exists after that.
        thread->wait();
        SenderThreadTerminate(thread);
    }
    LogInfo(ClassName() + QStringLiteral(".ExecuteForCurrentTask.End"));
}

void TMessagingSenderProcessor::SenderThreadTerminate(TMessagingSenderThread *AThread)
{
    // QThread emits finished shortly before the thread has really ended, so the wait comes before
    // its results are read and it is deleted.
    AThread->wait();
    const TID task = AThread->Task();
    TMessagingTasksTable *tasks = TasksTable();
    TMessagingRecipientsTable *recipients = RecipientsTable();
    try {
        if (tasks && recipients && tasks->DataBase()) {
            RunAtomicTransaction(tasks->DataBase(), etpLow, [&] {
                int successes = 0;
                int failures = 0;
                {
                    TTableUpdateLock lock(recipients, true);
                    for (const TRecipient &recipient : AThread->Recipients()) {
                        // A recipient the thread did not process keeps its stored status, and one
                        // deleted during the send is passed over. Neither counts as a success or a
                        // failure.
                        if (recipient.SendStatus == mssNotDone ||
                            !recipients->Locate(recipient.RecipientID))
                            continue;
                        recipients->Edit();
                        try {
                            recipients->SendStatus()->SetValue(recipient.SendStatus);
                            if (recipient.SendError.isEmpty())
                                recipients->SendError()->Clear();
                            else
                                recipients->SendError()->SetValue(recipient.SendError);
                            recipients->Post();
                        } catch (...) {
                            recipients->Cancel();
                            throw;
                        }
                        if (recipient.SendStatus == mssSuccess) {
                            RecipientSent(recipient);
                            ++successes;
                        } else {
                            ++failures;
                        }
                    }
                }
                TTableUpdateLock lock(tasks, true);
                // When the task was deleted during the send, the recipients' results posted above
                // stay, and only the counters are left out.
                if (!tasks->Locate(task))
                    return;
                const int sent = AThread->SentCount();
                // With ToCount 3, SentCount 2 and one message processed now, 2 + 1 reaches 3 and
                // the task is finished. Failures count as processed too, so a task with bad
                // addresses also comes to an end.
                const bool finished = tasks->SentCount()->Value() + sent >= tasks->ToCount()->Value();
                // Logging is held back for the steps in between, while the post that ends the task
                // is logged. The lock has to be released on both ways out, with the same
                // condition.
                if (!finished)
                    tasks->LockLogging();
                try {
                    tasks->Edit();
                    try {
                        const int sentAll = tasks->SentCount()->Value() + sent;
                        const int successesAll = tasks->SuccessCount()->Value() + successes;
                        tasks->SentCount()->SetValue(sentAll);
                        tasks->SuccessCount()->SetValue(successesAll);
                        if (finished && successesAll < sentAll) {
                            // Processed, but not every message went: the task
                            // is not done, and says so.
                            tasks->State()->SetValue(mtsPaused);
                            // This mode is what makes the start command in MessagingSetTasksState
                            // put the failed recipients back. With 10 processed and 9 successful,
                            // one of them is tried again.
                            tasks->PauseMode()->SetValue(mpmFailedRecipients);
                        } else if (finished) {
                            tasks->State()->SetValue(mtsFinished);
                        } else if (failures == AThread->Recipients().size()) {
                            // Reached when nothing in this send succeeded. As a send carries one
                            // recipient, the row grows by one each time, and at the limit the task
                            // pauses before the remaining recipients are used up on the same
                            // trouble.
                            const int inRow = tasks->LastFailCount()->Value() + failures;
                            tasks->LastFailCount()->SetValue(inRow);
                            if (inRow >= MessagingFailsToPause) {
                                tasks->State()->SetValue(mtsPaused);
                                tasks->PauseMode()->SetValue(mpmFailedInRow);
                            }
                        } else {
                            // A success ends the row, so only failures without one in between add
                            // up to the limit.
                            tasks->LastFailCount()->Clear();
                        }
                        tasks->Post();
                    } catch (...) {
                        tasks->Cancel();
                        throw;
                    }
                } catch (...) {
                    if (!finished)
                        tasks->UnlockLogging();
                    throw;
                }
                if (!finished)
                    tasks->UnlockLogging();
            });
        }
    } catch (const std::exception &E) {
        // Logged and not rethrown, because the thread has to be released below in any case. With
        // FThread left set, IsSending would stay true and the scheduler would start no further
        // send.
        LogError(ClassName() + QStringLiteral(".SenderThreadTerminate"));
        LogException(E);
    }
    // Cleared before the handler is called, so that the handler already finds IsSending false. The
    // comparison leaves FThread alone when it holds another thread.
    if (FThread == AThread)
        FThread = nullptr;
    delete AThread;
    // Uses the ID copied at the start, since the thread is already deleted. It is also called when
    // writing the results failed and was only logged.
    if (FOnSendWritten)
        FOnSendWritten(task);
}

TMessagingTaskDialogParams MessagingTaskDialogParamsOf(TTriggerEventParams &AParams,
                                                       const TID &ATemplate, const TIDs &APersons,
                                                       bool AAttachFiles)
{
    TMessagingTaskDialogParams params;
    params.Template = ATemplate;
    // The class of the persons table decides which list receives the IDs. With no table, or one of
    // another class, the casts all give null and the persons are left out.
    TTlmTable *persons = AParams.FPersonsTable;
    if (dynamic_cast<TClientsTable *>(persons))
        params.Clients = APersons;
    else if (dynamic_cast<TEmployeesTable *>(persons))
        params.Employees = APersons;
    else if (dynamic_cast<TPartnersTable *>(persons))
        params.Partners = APersons;
    if (AAttachFiles) {
        // Both lists go over together, because the short names belong to the files by index.
        params.FilesToAttach = AParams.FFilesToAttach;
        params.FilesShortNames = AParams.FNewFileNamesShort;
    }
    params.Macros = AParams.MacrosFilled();
    return params;
}

QStringList MessagingTemplateFiles(TTlmTable *ATemplates, const TID &ATemplate)
{
    QStringList files;
    TTlmCustomDataBase *db = ATemplates ? ATemplates->DataBase() : nullptr;
    // Without a table or a database the result is an empty list, which the callers treat like a
    // template without files.
    if (!db)
        return files;
    if (auto *full = dynamic_cast<TTlmDataBase *>(db)) {
        full->GetAttachedFiles(ATemplates, ATemplate, files);
    } else {
        // Other databases are searched by file name in the table's folder. For the ID 42 the
        // prefix is "42-", so "42-price.pdf" belongs to the template and "421-price.pdf" does not.
        // Sorting by name keeps the order the same from call to call.
        const QString own = db->AttachedFilesPath(ATemplates);
        const QString prefix = ATemplate + u'-';
        if (!own.isEmpty())
            for (const QString &name : QDir(own).entryList(QDir::Files, QDir::Name))
                if (name.startsWith(prefix))
                    files.append(own + name);
    }
    return files;
}
