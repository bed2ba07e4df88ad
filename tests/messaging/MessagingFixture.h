/*
 * Sends run through the real processor base class, but nothing is handed to an outside service.
 * For each send TTestSMSProcessor makes a TTestSenderThread, which takes its answer from the
 * MessagingScript inside that processor and writes there what it was given, under the script's
 * mutex. MessagingDataBase builds the tables, holds the processor and fills in templates, rules
 * and tasks; a test then sends with SendOnce and reads states, counters and statuses back. Time
 * comes from MessagingNow, which is shared by all tests of the program.
 */
#pragma once
// A database of the business tables with both messaging channels, and a test
// channel on the SMS tables: its sender thread answers each message with the
// next status of a script (success when the script is empty) and records
// what it was asked to send; its processor records the dialogs it would
// open, can lack its settings or fail while preparing.
#include "../common/ClockScope.h"
#include "../orders/BusinessFixture.h"
#include "base/process/cuApplicationSession.h"
#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "messaging/unEmail.h"
#include "messaging/unMessaging.h"
#include "messaging/unMessagingSenderProcessor.h"
#include "messaging/unMessagingTables.h"
#include "messaging/unSMS.h"
#include "messaging/phone/unPhoneCallsTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <deque>

#include <gtest/gtest.h>

// The fixed local time of the messaging tests; tests move it.
inline TDateTime &MessagingNow()
{
    // A static lives as long as the program, so a test that moves the time must move it back, or
    // the next test starts from the moved value.
    static TDateTime now = EncodeDate(2024, 3, 5) + EncodeTime(10, 15, 0, 0);
    return now;
}
// ClockScope is given the address of this function; as it reads MessagingNow on each call, a time
// moved by a test is seen at once.
inline TDateTime MessagingClock()
{
    return MessagingNow();
}

// The statuses the test sender answers and what it was asked to send.
struct MessagingScript {
    // The sender thread writes the fields below while the test thread may be running. Tests read
    // the lists without the lock, but only after waiting for the thread.
    QMutex Mutex;
    std::deque<int> Statuses;
    QStringList Contacts;
    QStringList Bodies;
    // The contents of the attached files, not their names: one inner list per message, empty for a
    // message without files.
    QList<QStringList> FileLists;
    int Pauses = 0;
    // The reason a failed send gives (none: the status's general one).
    QString FailReason;

    // Appends, so several pushes play in order: {mssSuccess, mssFailure} makes the first send
    // succeed and the second fail, and later ones succeed because the script is empty again.
    void Push(std::initializer_list<int> AStatuses)
    {
        QMutexLocker lock(&Mutex);
        Statuses.insert(Statuses.end(), AStatuses);
    }
};

class TTestSenderThread : public TMessagingSenderThread
{
public:
    TTestSenderThread(TMessagingJournal *ALog, MessagingScript *AScript)
        : TMessagingSenderThread(ALog), FScript(AScript)
    {
        // The pause is only counted and takes no time. The handler locks the script, so it must
        // not be called while SendMessage holds the same mutex, which is not recursive.
        SetPauseProc([this](int) {
            QMutexLocker lock(&FScript->Mutex);
            ++FScript->Pauses;
        });
    }
    QString ClassName() const override { return QStringLiteral("TTestSenderThread"); }
    // The message is recorded before its status is chosen, so failed sends appear in the lists
    // too, and the same index in Contacts, Bodies and FileLists means the same message.
    int SendMessage(const QString &AContact, const QString &, const QStringList &AFiles,
                    const QString &ABody) override
    {
        QMutexLocker lock(&FScript->Mutex);
        FScript->Contacts << AContact;
        FScript->Bodies << ABody;
        QStringList contents;
        for (const QString &file : AFiles) {
            // Read during the send, so the record shows the file as it was at that moment. A file
            // that can't be opened leaves a marker text, which keeps one entry per attached file.
            QFile f(file);
            contents << (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                                      : QStringLiteral("<нет>"));
        }
        FScript->FileLists << contents;
        // Returns before the log line below, so only scripted answers are logged.
        if (FScript->Statuses.empty())
            return mssSuccess;
        const int status = FScript->Statuses.front();
        FScript->Statuses.pop_front();
        AddLogLine(QStringLiteral("Отправлено ") + AContact + QStringLiteral(": ") +
                   QString::number(status));
        if (status != mssSuccess)
            SetSendError(FScript->FailReason);
        return status;
    }
    void GetTestSendInfo(QString &AName, QString &AContact) override
    {
        AName = QStringLiteral("Я");
        AContact.clear();
    }

private:
    // Not owned: it points into the processor that made the thread, so the thread must have
    // finished before that processor is destroyed.
    MessagingScript *FScript;
};

struct MessagingDialogCall {
    TID Template;
    TIDs Persons;
};

class TTestSMSProcessor : public TMessagingSenderProcessor
{
public:
    // Threads keep pointers to this script and to the processor's log, so both are shared by all
    // sends of one processor.
    MessagingScript Script;
    QList<MessagingDialogCall> Dialogs;
    QString MissingSettings;
    bool FailPreparing = false;
    int ThreadsMade = 0;

    // The SMS tables unless others are given.
    explicit TTestSMSProcessor(
        const TChannelTables &ATables = {&SMSTemplatesTable, &SMSRulesTable, &SMSTasksTable,
                                         &SMSRecipientsTable})
        : TMessagingSenderProcessor(ATables)
    {
    }
    QString ClassName() const override { return QStringLiteral("TTestSMSProcessor"); }
    TMessagingSenderThread *CreateSenderThread() override
    {
        ++ThreadsMade;
        return new TTestSenderThread(&Log(), &Script);
    }
    QString CheckParams() override { return MissingSettings; }

protected:
    void AddTaskByEventInDialog(TTriggerEvent *, TTriggerEventParams &, const TID &ATemplate, bool,
                                const TIDs &APersons, bool, bool) override
    {
        Dialogs.append({ATemplate, APersons});
    }
    // Works on the current task record: its own body is replaced by the expanded text, and the
    // template stays as it was.
    void ApplyMacrosForCurrentTask(TMacros *AMacros) override
    {
        TMessagingTasksTable *tasks = TasksTable();
        tasks->Body()->SetValue(AMacros->ReplaceMacrosInText(tasks->Body()->Value()));
    }
    // Carries over the body alone. Both tables must already stand on the right records, as nothing
    // is located here.
    void ApplyTemplateForCurrentTask() override
    {
        TasksTable()->Body()->SetValue(TemplatesTable()->Body()->Value());
    }
    void SetRecipientContact(const QString &, const QString &APhone) override
    {
        RecipientsTable()->Contact()->SetValue(APhone);
    }
    void InitThreadParams(TMessagingSenderThread *, const QString &) override
    {
        if (FailPreparing)
            throw Exception(QStringLiteral("сбой подготовки"));
    }
};

class MessagingDataBase : public BusinessDataBase
{
public:
    // The tests' own time, uncorrected (a store's clock may move the
    // correction while a test runs): put back as it was at the end.
    ClockScope Clock{&MessagingClock};
    TSMSTemplatesTable *templates = nullptr;
    TSMSRulesTable *rules = nullptr;
    TSMSTasksTable *tasks = nullptr;
    TSMSRecipientsTable *recipients = nullptr;
    TTestSMSProcessor processor;
    QString PreviousMachine;

    static TIntegerDynArray Modules()
    {
        TIntegerDynArray modules = BusinessModules();
        modules << ModuleSMS << ModuleEmail << ModulePhone;
        return modules;
    }

    // The comma operator registers the messaging tables before the base constructor runs; a call
    // in the body would come too late for the base.
    MessagingDataBase() : BusinessDataBase((RegisterMessagingTables(), Modules()))
    {
        PreviousMachine = ApplicationSession()->MachineID();
        // The same machine as the default of AddTask, so tasks added without a machine belong to
        // this workstation, while "C0D" in the tests stands for another one.
        ApplicationSession()->SetMachineID(QStringLiteral("A1B"));
        Make({&SMSTemplatesTable, &SMSRulesTable, &SMSTasksTable, &SMSRecipientsTable,
              &EmailTemplatesTable, &EmailRulesTable, &EmailAccountsTable, &EmailTasksTable,
              &EmailRecipientsTable, &PhoneCallsTable},
             Modules());
        // Make is given the addresses of these global pointers, so they are read only after it.
        templates = static_cast<TSMSTemplatesTable *>(SMSTemplatesTable);
        rules = static_cast<TSMSRulesTable *>(SMSRulesTable);
        tasks = static_cast<TSMSTasksTable *>(SMSTasksTable);
        recipients = static_cast<TSMSRecipientsTable *>(SMSRecipientsTable);
    }
    // The recordings of calls are kept beside the attached files.
    QTemporaryDir AttachedFiles;
    QString AttachedFilesPath(const TTlmTable *ATable) const override
    {
        // Gives each table a folder of its own under the temporary one, which QTemporaryDir
        // removes together with this object.
        return AttachedFiles.path() + u'/' + ATable->TableName() + QStringLiteral("Files/");
    }
    // The session and the template picker outlive this object, so what was set for one test must
    // not reach the next.
    ~MessagingDataBase() override
    {
        ApplicationSession()->SetMachineID(PreviousMachine);
        SetMessagingTemplatePicker({});
    }

    // AMore runs within the same AddRecord, after the name and body are set, so it can add further
    // fields or replace those two.
    TID AddTemplate(const QString &AName, const QString &ABody,
                    const std::function<void()> &AMore = {})
    {
        return InTransaction([&] {
            return AddRecord(templates, [&] {
                templates->NameField()->SetValue(AName);
                templates->Body()->SetValue(ABody);
                if (AMore)
                    AMore();
            });
        });
    }
    TID AddRule(int AEvent, const TIDs &ATemplates, bool ABackground, int AProcessKind = 0)
    {
        return InTransaction([&] {
            return AddRecord(rules, [&] {
                rules->Event()->SetValue(AEvent);
                rules->ProcessKind()->SetValue(AProcessKind);
                rules->Templates()->SetValue(ATemplates);
                rules->BackgroundMode()->SetValue(ABackground);
            });
        });
    }
    // A running task of the machine with recipients given by their phones.
    TID AddTask(const QStringList &APhones, const QString &AMachine = QStringLiteral("A1B"),
                const QString &ABody = QStringLiteral("Здравствуйте, {DESTNAME}!"))
    {
        // One transaction covers the task and its recipients, so the task is not committed without
        // them.
        BeginTransaction(etpLow);
        const TID task = AddRecord(tasks, [&] {
            tasks->Body()->SetValue(ABody);
            tasks->MachineID()->SetValue(AMachine);
            // Taken from the list, repeats included: QStringList(3, "1") gives a count of 3 and
            // three recipients with the same phone.
            tasks->ToCount()->SetValue(int(APhones.size()));
        });
        for (const QString &phone : APhones)
            AddRecord(recipients, [&] {
                recipients->TaskID()->SetValue(task);
                recipients->ToName()->SetValue(QStringLiteral("Гость ") + phone);
                recipients->Contact()->SetValue(phone);
                recipients->SendStatus()->SetValue(mssNotDone);
            });
        EndTransaction();
        return task;
    }
    // The read lock is held over both the Locate and ARead, so ARead sees the located record. The
    // result of Locate is not checked, so the task must exist. Callers name T themselves, since it
    // can't be deduced from a lambda.
    template <class T> T TaskValue(const TID &ATask, const std::function<T()> &ARead)
    {
        TTableReadLock lock(tasks);
        tasks->Locate(ATask);
        return ARead();
    }
    int State(const TID &ATask)
    {
        return TaskValue<int>(ATask, [&] { return int(tasks->State()->Value()); });
    }
    int PauseMode(const TID &ATask)
    {
        return TaskValue<int>(ATask, [&] { return int(tasks->PauseMode()->Value()); });
    }
    // AField must be a field of the tasks table, the only table that TaskValue positions.
    int Counter(const TID &ATask, TTlmIntegerField *AField)
    {
        return TaskValue<int>(ATask, [&] { return int(AField->Value()); });
    }
    QList<int> Statuses(const TID &ATask)
    {
        // Walks the whole recipients table and keeps the task's own rows, in the order of the
        // walk.
        QList<int> result;
        recipients->ForEachRead(
            [&] {
                if (recipients->TaskID()->Value() == ATask)
                    result << recipients->SendStatus()->Value();
            },
            feoNoSetWaitCursor);
        return result;
    }
    // Runs one send of the task and waits for it.
    void SendOnce(const TID &ATask)
    {
        // The processor acts on the current record, so the lock is held from the Locate to the
        // send. A failed ASSERT_TRUE leaves only this method; the calling test goes on.
        TTableUpdateLock lock(tasks, true);
        ASSERT_TRUE(tasks->Locate(ATask));
        processor.ExecuteForCurrentTask(true);
    }
};
