// The sender processor: rules turn events into tasks (or dialogs), sends are
// written back, a task finishes or pauses, missing settings and errors pause
// it, and a task with nothing left to send finishes.
#include "MessagingFixture.h"
#include "messaging/unMessagingScheduler.h"
#include "engine/services/unStoredFilesAccess.h"
#include "engine/services/unTriggerEvents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Drives the sender processor from a trigger event down to the written result, against a fresh
// MessagingDataBase in each test. A task comes from a rule fired through Process, from
// AddTaskByEvent or from the fixture's AddTask. Outcomes are pushed into the processor's Script
// before the sends that use them, and SendOnce then works on the task. The tests read the result
// back from the task's counters, state and pause mode and from the recipients' statuses, so an
// outcome pushed too late would not reach the send it is meant for.
constexpr int kMessagingTestEvent = 60;

// Answers the template question in place of a user and keeps the limit passed with it. Limits
// grows by one entry per question, so its size also tells whether a run asked at all.
struct MessagingPickerCalls {
    QList<TIDs> Limits;
    TID Answer;
    bool Confirm = true;
    void Install()
    {
        // The installed function captures this, so the object has to stay where it is for as long
        // as a rule may still ask for a template.
        SetMessagingTemplatePicker(
            [this](const QString &ACaption, TTlmTable *, const TIDs &ALimit, TID &AChosen) {
                EXPECT_EQ(ACaption, QStringLiteral("Выберите шаблон"));
                Limits << ALimit;
                // The answer is filled in even when Confirm is false. A cancelled run therefore
                // checks that the processor goes by the returned flag and not by whether a
                // template was chosen.
                AChosen = Answer;
                return Confirm;
            });
    }
};

// Returns what Process returns, which the tests read as the number of rules that ran. A cancelled
// picker or a rule of the wrong kind gives 0, while a rule that ran but found no recipients still
// gives 1.
int MessagingFire(MessagingDataBase &ADb, TTriggerEventParams &AParams,
                  TTriggerEventProcessKind AKind = tepkAutomatic)
{
    return ADb.processor.Process(AKind, TriggerEvents().ItemByID(kMessagingTestEvent), TID(),
                                 AParams);
}

TEST(MessagingProcessor, TheTemplatePickerIsLimitedToTheRulesTemplates)
{
    MessagingDataBase db;
    const TID one = db.AddTemplate(QStringLiteral("Один"), QStringLiteral("1"));
    const TID two = db.AddTemplate(QStringLiteral("Два"), QStringLiteral("2"));
    db.AddTemplate(QStringLiteral("Три"), QStringLiteral("3"));
    const TID ann = db.AddClient(QStringLiteral("Анна"));
    MessagingPickerCalls picker;
    picker.Install();
    // The last argument decides how the rule ends: with false it leaves an entry in Dialogs, with
    // true it makes the task straight away.
    const TID rule = db.AddRule(kMessagingTestEvent, {one, two}, false);
    TTriggerEventParams params;
    params.FPersonsTable = db.clients;
    params.FPersons = {ann};
    picker.Answer = two;
    EXPECT_EQ(MessagingFire(db, params), 1);
    // An assertion that stops the test, because the next line indexes into the list.
    ASSERT_EQ(picker.Limits.size(), 1);
    EXPECT_EQ(picker.Limits[0], (TIDs{one, two}));
    ASSERT_EQ(db.processor.Dialogs.size(), 1);
    EXPECT_EQ(db.processor.Dialogs[0].Template, two);
    EXPECT_EQ(db.processor.Dialogs[0].Persons, TIDs{ann});
    // No template: every template is offered.
    EditRecord(db.rules, rule, [&] { db.rules->Templates()->SetValue({}); });
    // The empty limit passed on here means no restriction; it does not mean that nothing may be
    // chosen.
    EXPECT_EQ(MessagingFire(db, params), 1);
    EXPECT_EQ(picker.Limits.last(), TIDs());
    // A cancelled picker skips the rule and makes nothing.
    picker.Confirm = false;
    EXPECT_EQ(MessagingFire(db, params), 0);
    // The two dialogs are those of the first two runs; the cancelled run added none. No task
    // exists either, since this rule goes through dialogs.
    EXPECT_EQ(db.processor.Dialogs.size(), 2);
    EXPECT_EQ(db.tasks->RecordCount(), 0);
    // One template: no question.
    EditRecord(db.rules, rule, [&] { db.rules->Templates()->SetValue({one}); });
    EXPECT_EQ(MessagingFire(db, params), 1);
    // Three runs have asked so far: with two templates, with none, and the cancelled one. The
    // fourth run leaves the size at 3, because a single template needs no choice.
    EXPECT_EQ(picker.Limits.size(), 3);
}

TEST(MessagingProcessor, ABackgroundRuleWithAClientMarkSendsToEveryMarkedClient)
{
    MessagingDataBase db;
    TTlmTable *marks = db.clients->MarksTable();
    ASSERT_NE(marks, nullptr);
    // The mark is a record of the clients' own marks table; its ID is what both the clients and
    // the template refer to below.
    const TID vip = db.InTransaction([&] {
        return AddRecord(marks, [&] { marks->NameField()->SetValue(QStringLiteral("VIP")); });
    });
    const TID ann = db.AddClient(QStringLiteral("Анна"));
    db.AddClient(QStringLiteral("Борис"));
    const TID cyril = db.AddClient(QStringLiteral("Кирилл"));
    db.BeginTransaction(etpNormal);
    for (const TID &id : {ann, cyril})
        EditRecord(db.clients, id, [&] { db.clients->Marks()->SetValue({vip}); });
    db.EndTransaction();
    // The template's group holds the same mark as two of the three clients. That shared ID is the
    // whole link between the message and its recipients here.
    const TID tpl = db.AddTemplate(QStringLiteral("Акция"), QStringLiteral("Скидка, {DESTNAME}"),
                                   [&] { db.templates->ClientGroup()->SetValue(vip); });
    db.AddRule(kMessagingTestEvent, {tpl}, true);
    // No person, contact client or phone is passed, so the recipients can come from the template's
    // group alone. Anna and Cyril carry the mark and Boris does not, hence a count of 2.
    TTriggerEventParams params;
    EXPECT_EQ(MessagingFire(db, params), 1);
    ASSERT_EQ(db.tasks->RecordCount(), 1);
    db.tasks->SetCurrentRecordIndex(0);
    const TID task = db.tasks->Cur();
    EXPECT_EQ(db.Counter(task, db.tasks->ToCount()), 2);
    EXPECT_EQ(db.State(task), mtsRunning);
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->MachineID()->Value(); }),
              QStringLiteral("A1B"));
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->RecipientNames()->Value(); }),
              QStringLiteral("Анна, Кирилл"));
    // Making the task sends nothing by itself: it is running, but both recipients still wait for
    // their turn.
    EXPECT_EQ(db.Statuses(task), (QList<int>{mssNotDone, mssNotDone}));
}

TEST(MessagingProcessor, NoRecipientNoTaskAndDuplicatesStay)
{
    MessagingDataBase db;
    const TID tpl = db.AddTemplate(QStringLiteral("Т"), QStringLiteral("Текст"));
    db.AddRule(kMessagingTestEvent, {tpl}, true);
    TTriggerEventParams none;
    // The rule counts as run although it had nobody to write to; the absence of a task shows in
    // the record count.
    EXPECT_EQ(MessagingFire(db, none), 1);
    EXPECT_EQ(db.tasks->RecordCount(), 0);
    // The same client as person and as contact client: two recipients.
    const TID ann = db.AddClient(QStringLiteral("Анна"));
    TTriggerEventParams params;
    params.FPersonsTable = db.clients;
    params.FPersons = {ann};
    params.FContactClient = ann;
    params.FPhones = {QStringLiteral("+79990001122")};
    // Three sources each add a recipient: the person, the contact client and the phone. Ann is
    // behind the first two and is not merged, which gives 3.
    const TID task = db.processor.AddTaskByEvent(TriggerEvents().ItemByID(kMessagingTestEvent),
                                                 params, tpl, false, {ann}, true, false, false,
                                                 false);
    // An empty ID would mean that no task was made, and the reads below need a real one.
    ASSERT_FALSE(task.isEmpty());
    EXPECT_EQ(db.Counter(task, db.tasks->ToCount()), 3);
    // The two client entries have no contact and stay as empty strings. Joined with a comma and a
    // space they give ", , " before the phone, so positions in this list still match the
    // recipients.
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->RecipientContacts()->Value(); }),
              QStringLiteral(", , +79990001122"));
}

TEST(MessagingProcessor, SendAfterHoursDelaysTheTask)
{
    MessagingDataBase db;
    // Fixes the current time before the task is made, because the send time is worked out from it.
    MessagingNow() = EncodeDate(2024, 3, 5) + EncodeTime(10, 15, 0, 0);
    const TID tpl = db.AddTemplate(QStringLiteral("Т"), QStringLiteral("Текст"),
                                   [&] { db.templates->SendAfterHours()->SetValue(3); });
    TTriggerEventParams params;
    params.FPhones = {QStringLiteral("1")};
    const TID task = db.processor.AddTaskByEvent(nullptr, params, tpl, false, {}, false, false,
                                                 false, false);
    const TDateTime after =
        db.TaskValue<TDateTime>(task, [&] { return db.tasks->SendAfter()->Value(); });
    // 10:15 plus 3 hours is 13:15. A TDateTime is a floating-point number of days, so the
    // comparison allows 1e-6 of a day, a little under a tenth of a second.
    EXPECT_NEAR(after, EncodeDate(2024, 3, 5) + EncodeTime(13, 15, 0, 0), 1e-6);
    // The clock still stands at 10:15, before the send time, so the running task shows that it
    // waits.
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->StateText()->Value(); }),
              QStringLiteral("Ожидание времени отправки..."));
    // The event's macros fill the template's text.
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->Body()->Value(); }),
              QStringLiteral("Текст"));
}

TEST(MessagingProcessor, TenFailuresInARowPause)
{
    MessagingDataBase db;
    // Twenty recipients leave eight unsent after the twelve sends below. The pause can then come
    // from the run of failures alone and not from the end of the list.
    const TID task = db.AddTask(QStringList(20, QStringLiteral("5")));
    db.processor.Script.Push({mssFailure});
    db.SendOnce(task);
    // The success breaks the run. Without it the first failure and the nine that follow would
    // already make ten, and the task would pause one send earlier than expected.
    db.processor.Script.Push({mssSuccess});
    db.SendOnce(task);
    // Nine more failures, one outcome for each pass of the loop below.
    db.processor.Script.Push({2, 2, 2, 2, 2, 2, 2, 2, 2});
    for (int i = 0; i < 9; ++i)
        db.SendOnce(task);
    EXPECT_EQ(db.State(task), mtsRunning);
    // The count starts again after the success, so it is 9 although ten sends have failed by now.
    // One below the limit, the task keeps running.
    EXPECT_EQ(db.Counter(task, db.tasks->LastFailCount()), 9);
    // An unsupported recipient extends the run just as a failed send does, and makes it ten.
    db.processor.Script.Push({mssNotSupported});
    db.SendOnce(task);
    EXPECT_EQ(db.State(task), mtsPaused);
    EXPECT_EQ(db.PauseMode(task), mpmFailedInRow);
    // 1 failure, 1 success, 9 failures and 1 unsupported recipient make 12 sends. Of these 11
    // count as failed, while the run that caused the pause is 10.
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 12);
    EXPECT_EQ(db.Counter(task, db.tasks->SuccessCount()), 1);
    EXPECT_EQ(db.Counter(task, db.tasks->FailCount()), 11);
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->StateText()->Value(); }),
              QStringLiteral("Приостановлено из-за 10 неудачных отправок подряд"));
    EXPECT_FALSE(db.processor.IsSending());
}

// Every recipient processed, one failed: the task is not done. It stops
// with the failure counted in its state, the recipient keeps the reason, and
// starting the task again tries that recipient once more.
TEST(MessagingProcessor, ALastRecipientThatFailsLeavesTheTaskNotDoneWithItsReason)
{
    MessagingDataBase db;
    const TID task = db.AddTask({QStringLiteral("1"), QStringLiteral("2")});
    db.processor.Script.FailReason = QStringLiteral("Сервер отклонил логин или пароль");
    // Both outcomes are queued at once and taken in order, one per SendOnce.
    db.processor.Script.Push({mssSuccess, mssFailure});
    db.SendOnce(task);
    EXPECT_EQ(db.State(task), mtsRunning);
    db.SendOnce(task);
    EXPECT_EQ(db.State(task), mtsPaused);
    // One failure is far from the ten in a row, so the pause has its own mode: the list is used up
    // but not everyone was reached.
    EXPECT_EQ(db.PauseMode(task), mpmFailedRecipients);
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->StateText()->Value(); }),
              QStringLiteral("Не отправлено 1 из 2"));
    EXPECT_EQ(db.Statuses(task), (QList<int>{mssSuccess, mssFailure}));
    QStringList reasons;
    // Reads the whole recipients table. This works as a list for the task because it is the only
    // task in the database.
    db.recipients->ForEachRead([&] { reasons << db.recipients->SendError()->Value(); },
                               feoNoSetWaitCursor);
    // The reasons stand in recipient order; the successful one has an empty string, so the failure
    // is the second entry.
    EXPECT_EQ(reasons, (QStringList{QString(), QStringLiteral("Сервер отклонил логин или пароль")}));
    EXPECT_EQ(db.processor.Script.Contacts, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(db.processor.Script.Bodies.first(), QStringLiteral("Здравствуйте, Гость 1!"));
    // The journal shows both sends.
    EXPECT_EQ(db.processor.Log().Count(), 2);

    // Started again: the failed recipient alone goes again, and now the task
    // is done.
    MessagingSetTasksState(db.tasks, {task}, mtcStart);
    EXPECT_EQ(db.State(task), mtsRunning);
    // Starting resets the failed recipient to not done and leaves the delivered one alone, so
    // nobody gets the message twice.
    EXPECT_EQ(db.Statuses(task), (QList<int>{mssSuccess, mssNotDone}));
    // The failed attempt is taken back from the count, 2 to 1. The new attempt then brings it to 2
    // again, in line with the number of recipients.
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 1);
    db.processor.Script.Push({mssSuccess});
    db.SendOnce(task);
    EXPECT_EQ(db.State(task), mtsFinished);
    EXPECT_EQ(db.processor.Script.Contacts.last(), QStringLiteral("2"));
    // One success from the first round and one from the second cover both recipients, which is
    // what lets the task finish instead of pausing.
    EXPECT_EQ(db.Counter(task, db.tasks->SuccessCount()), 2);
    reasons.clear();
    db.recipients->ForEachRead([&] { reasons << db.recipients->SendError()->Value(); },
                               feoNoSetWaitCursor);
    // The old reason does not outlive the successful second attempt.
    EXPECT_EQ(reasons, (QStringList{QString(), QString()}));
}

// A failure without a reason of its channel still names one.
TEST(MessagingProcessor, AFailedSendWithoutItsOwnReasonGetsTheGeneralOne)
{
    MessagingDataBase db;
    const TID task = db.AddTask({QStringLiteral("1"), QStringLiteral("2")});
    // FailReason is left unset, so the texts below must come from the status itself: one for a
    // failed send and another for an unsupported recipient.
    db.processor.Script.Push({mssFailure, mssNotSupported});
    db.SendOnce(task);
    db.SendOnce(task);
    QStringList reasons;
    db.recipients->ForEachRead([&] { reasons << db.recipients->SendError()->Value(); },
                               feoNoSetWaitCursor);
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("Не удалось отправить сообщение"),
                                    QStringLiteral("Получатель не поддерживает этот метод отправки")}));
    // Two failures are below the limit of ten; the task pauses because no unsent recipient is
    // left.
    EXPECT_EQ(db.State(task), mtsPaused);
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->StateText()->Value(); }),
              QStringLiteral("Не отправлено 2 из 2"));
}

TEST(MessagingProcessor, MissingSettingsPauseWithoutAThread)
{
    MessagingDataBase db;
    const TID task = db.AddTask({QStringLiteral("1")});
    db.processor.MissingSettings = QStringLiteral("Задайте настройки отправки сообщений");
    db.SendOnce(task);
    // The settings are checked before a thread is made, so a task that cannot be sent costs none
    // and no recipient is touched.
    EXPECT_EQ(db.processor.ThreadsMade, 0);
    EXPECT_EQ(db.State(task), mtsPaused);
    EXPECT_EQ(db.PauseMode(task), mpmNoSettings);
    // The state shows the fixed text of the pause mode, not the longer message given in
    // MissingSettings.
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->StateText()->Value(); }),
              QStringLiteral("Не заданы настройки"));
}

TEST(MessagingProcessor, AnErrorWhilePreparingPausesAndGoesOn)
{
    MessagingDataBase db;
    const TID task = db.AddTask({QStringLiteral("1")});
    db.processor.FailPreparing = true;
    // The exception still reaches the caller, but by then the task has been paused. Otherwise it
    // would stay running and be picked for sending again.
    EXPECT_THROW(db.SendOnce(task), Exception);
    EXPECT_EQ(db.State(task), mtsPaused);
    EXPECT_EQ(db.PauseMode(task), mpmError);
    // The processor has to be free after the error, or no other task could be sent.
    EXPECT_FALSE(db.processor.IsSending());
    EXPECT_TRUE(db.processor.Script.Contacts.isEmpty());
}

TEST(MessagingProcessor, ATaskWithoutUnsentRecipientsFinishes)
{
    MessagingDataBase db;
    const TID task = db.AddTask({QStringLiteral("1"), QStringLiteral("2")});
    // Sends to the first recipient. This send has to succeed, since a failed recipient would leave
    // the task paused instead of finished.
    db.SendOnce(task);
    // The last unsent recipient is deleted: nothing is left to send.
    db.BeginTransaction(etpLow);
    db.recipients->BeginUpdate();
    // Index 1 is the second recipient, the one not yet sent to.
    db.recipients->SetCurrentRecordIndex(1);
    db.recipients->Delete();
    db.recipients->EndUpdate();
    db.EndTransaction();
    // This call finds nobody to send to. It finishes the task without a send, so the contacts and
    // the sent count both stay at 1.
    db.SendOnce(task);
    EXPECT_EQ(db.processor.Script.Contacts.size(), 1);
    EXPECT_FALSE(db.processor.IsSending());
    EXPECT_EQ(db.State(task), mtsFinished);
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 1);
}

TEST(MessagingProcessor, AResultWaitsForTheMainThreadAndADeletedRecipientCountsNothing)
{
    MessagingDataBase db;
    const TID task = db.AddTask({QStringLiteral("1"), QStringLiteral("2")});
    TID written;
    // Called once the result is in the tables; the test keeps the task ID to see that this
    // happened.
    db.processor.SetOnSendWritten([&](const TID &ATask) { written = ATask; });
    {
        // The lock is held just for the start. It ends with the block, before the test waits for
        // the thread and deletes a recipient.
        TTableUpdateLock lock(db.tasks, true);
        // The processor works on the table's current record, so the task must be located first.
        ASSERT_TRUE(db.tasks->Locate(task));
        db.processor.ExecuteForCurrentTask(false);
    }
    EXPECT_TRUE(db.processor.IsSending());
    // Waiting lets the thread end but runs no events here, so its result stays queued for the main
    // thread.
    db.processor.Thread()->wait();
    // Still sending until the main thread has written the result.
    EXPECT_TRUE(db.processor.IsSending());
    // The message has gone out, yet the tables know nothing of it until the queued result is
    // handled.
    EXPECT_EQ(db.Statuses(task), (QList<int>{mssNotDone, mssNotDone}));
    // The recipient goes before the result is written.
    db.BeginTransaction(etpLow);
    db.recipients->BeginUpdate();
    db.recipients->SetCurrentRecordIndex(0);
    db.recipients->Delete();
    db.recipients->EndUpdate();
    db.EndTransaction();
    // Delivers the queued result. Its recipient no longer exists, and the write has to cope with
    // that.
    QCoreApplication::processEvents();
    EXPECT_EQ(written, task);
    EXPECT_FALSE(db.processor.IsSending());
    // The attempt itself still counts as sent, but with no recipient to hold the outcome it is
    // neither a success nor part of a run of failures.
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 1);
    EXPECT_EQ(db.Counter(task, db.tasks->SuccessCount()), 0);
    EXPECT_EQ(db.Counter(task, db.tasks->LastFailCount()), 0);
}

// The stored form of files is decoded through the installed access.
class MessagingDecodingAccess : public IStoredFilesAccess
{
public:
    // The files passed to MakeLocalCopyActual, in call order, so a test can see that the source
    // was refreshed.
    QStringList Actualized;
    void MakeLocalCopyActual(const QString &AFullName) override { Actualized << AFullName; }
    // Puts a prefix before the content, so the text of a file tells which conversions it went
    // through. The assertions leave this method alone, not the calling test.
    void DecodeToFile(const QString &AStoredFile, const QString &ADest) override
    {
        QFile in(AStoredFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(ADest);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("plain:" + in.readAll());
    }
    // Marks the opposite direction. A file encoded and then decoded would read "plain:stored:" and
    // its content, which tells it apart from one that was just decoded.
    void EncodeFromFile(const QString &AFile, const QString &AStoredFile) override
    {
        QFile in(AFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(AStoredFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("stored:" + in.readAll());
    }
};

// E-mail tasks keep files; a test channel on the e-mail tables sends them.
class TTestEmailProcessor : public TTestSMSProcessor
{
public:
    // Hands over the addresses of the four e-mail table variables in the order templates, rules,
    // tasks, recipients; all other behaviour is inherited.
    TTestEmailProcessor()
        : TTestSMSProcessor(
              {&EmailTemplatesTable, &EmailRulesTable, &EmailTasksTable, &EmailRecipientsTable})
    {
    }
};

TEST(MessagingProcessor, TaskFilesAreDecodedIntoTemporaryCopiesThatGoAfterTheSend)
{
    MessagingDataBase db;
    QTemporaryDir folder;
    // The closing slash is needed, because further path parts are appended to Folder as plain
    // text.
    db.Folder = folder.path() + u'/';
    MessagingDecodingAccess access;
    // The access is a local object set by address, so it is taken out again at the end of the
    // test.
    SetStoredFilesAccess(&access);
    const QString source = folder.filePath(QStringLiteral("счет.pdf"));
    {
        // The block closes the file, so its content is on disk before the task copies it.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stored");
    }
    TTestEmailProcessor email;
    TTriggerEventParams params;
    params.FPhones = {QStringLiteral("7")};
    // The second list gives the names shown to the recipient. The task's copy is stored under that
    // name, not under the name of the source file.
    params.SetFilesToAttach({source}, {QStringLiteral("Счет на оплату.pdf")});
    const TID task =
        email.AddTaskByEvent(nullptr, params, TID(), true, {}, false, false, true, true);
    ASSERT_FALSE(task.isEmpty());
    EXPECT_EQ(access.Actualized, QStringList{source});
    // The task's ID is a folder of its own, so equal file names in different tasks do not collide.
    const QString kept = db.Folder + QStringLiteral("EmailTasks/") + task +
                         QStringLiteral("/Счет на оплату.pdf");
    EXPECT_TRUE(QFile::exists(kept));
    ASSERT_EQ(email.Script.FileLists.size(), 1);
    // The list holds the content read at the time of sending. "plain:stored" is the source text
    // decoded once, so the channel got the decoded copy and not the stored file.
    EXPECT_EQ(email.Script.FileLists[0], QStringList{QStringLiteral("plain:stored")});
    // The temporary folder is empty again; the task's own copy stays.
    const QStringList temps = MessagingTempFolders();
    // Guards the calls to last() below, which need at least one folder.
    ASSERT_FALSE(temps.isEmpty());
    EXPECT_TRUE(QDir(temps.last()).entryList(QDir::Files).isEmpty());
    // The send removes the files and leaves their folder; this call removes the folder too. The
    // task's own copy lies elsewhere and survives both.
    DeleteMessagingTempFolders();
    EXPECT_FALSE(QDir(temps.last()).exists());
    EXPECT_TRUE(QFile::exists(kept));
    SetStoredFilesAccess(nullptr);
}

} // namespace

namespace
{

TEST(MessagingProcessor, ARuleRunByHandOnlyNeverRunsOnItsOwn)
{
    MessagingDataBase db;
    const TID tpl = db.AddTemplate(QStringLiteral("Т"), QStringLiteral("Текст"));
    // The rule would make a task at once, so the record count shows directly whether it ran.
    db.AddRule(kMessagingTestEvent, {tpl}, true, TCustomRulesTable::rpkManualOnly);
    TTriggerEventParams params;
    params.FPhones = {QStringLiteral("1")};
    // Refused because of the way it was started; the parameters are the same as in the successful
    // run below.
    EXPECT_EQ(MessagingFire(db, params, tepkAutomatic), 0);
    EXPECT_EQ(db.tasks->RecordCount(), 0);
    EXPECT_EQ(MessagingFire(db, params, tepkManual), 1);
    // One task and not two: the automatic attempt left nothing behind.
    EXPECT_EQ(db.tasks->RecordCount(), 1);
}

} // namespace
