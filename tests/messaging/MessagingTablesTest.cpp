// The messaging tables: their registration, the recipients a rule keeps, the
// send time, the state text, the watch of running tasks and the status event.
#include "MessagingFixture.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "model/settings/unModuleDescriptors.h"

#include <gtest/gtest.h>

namespace
{

// Checks the messaging tables from their registration to the values they compute. The first tests
// compare descriptors, modules, events and field defaults with fixed expectations. Then come
// tables of cases for plain functions: which persons a rule keeps, when a send time is reached and
// how a state reads. The last tests follow changes to tasks through a MessagingDataBase: edits
// made in transactions drive the watch lists and the status event, so what matters there is the
// order of edits and checks.
TEST(MessagingRegistration, TablesModulesAndEventsAsListed)
{
    // No MessagingDataBase is made in this test, so the tables are registered explicitly before
    // they are looked up.
    RegisterMessagingTables();
    struct Expected {
        // The address of the global table variable is the key for finding a descriptor, so the
        // lookup does not depend on the table object itself.
        TTlmTable **Var;
        const char *Name;
        const char *Code;
        TTlmTableOptions Options;
    };
    // Names, codes and options are written out as literals, so a changed one fails here. The tasks
    // of the e-mail module are stored as "EmailSent", unlike the name of their variable.
    const Expected tables[] = {
        {&SMSTemplatesTable, "VirIzorirSMSTemplates", "Z5",
         etoUseMarksTable | etoAllowImport | etoSmallDictionary},
        {&SMSRulesTable, "VirIzorirSMSRules", "Z7", etoAllowImport},
        {&SMSTasksTable, "VirIzorirSMSTasks", "Z6",
         etoAllowTune | etoUseMarksTable | etoArchiving | etoUseAccessCanRestrictBy},
        {&SMSRecipientsTable, "VirIzorirSMSRecipients", "Z8", etoArchiving},
        {&EmailTemplatesTable, "EmailTemplates", "E5",
         etoUseMarksTable | etoAllowImport | etoAttachedFiles | etoSmallDictionary},
        {&EmailRulesTable, "EmailRules", "E7", etoAllowImport},
        {&EmailAccountsTable, "EmailAccounts", "E9",
         etoUseMarksTable | etoAllowImport | etoSmallDictionary},
        {&EmailTasksTable, "EmailSent", "E6",
         etoAllowTune | etoUseMarksTable | etoArchiving | etoUseAccessCanRestrictBy},
        {&EmailRecipientsTable, "EmailRecipients", "E8", etoArchiving},
    };
    for (const Expected &e : tables) {
        TTlmTableDescriptor *d = TableDescriptors().Find(e.Var);
        // Stops before the descriptor is used, and names the table that is missing.
        ASSERT_NE(d, nullptr) << e.Name;
        EXPECT_EQ(d->TableName(), QLatin1String(e.Name));
        EXPECT_EQ(d->CharName(), QLatin1String(e.Code));
        EXPECT_EQ(d->Options(), e.Options) << e.Name;
    }
    TModuleDescriptor *sms = ModuleDescriptors().ItemByCode(0x20000001);
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(sms->Caption, QStringLiteral("Рассылка сообщений"));
    EXPECT_TRUE(sms->Description.startsWith(QStringLiteral("Массовая рассылка сообщений")));
    TModuleDescriptor *email = ModuleDescriptors().ItemByCode(4096);
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->Caption, QStringLiteral("Рассылка E-mail"));

    TTriggerEvent *smsEvent = TriggerEvents().ItemByID(60);
    ASSERT_NE(smsEvent, nullptr);
    EXPECT_EQ(smsEvent->Caption(), QStringLiteral("Изменился статус отправки сообщения"));
    EXPECT_EQ(smsEvent->BaseTableVar(), &SMSTasksTable);
    // The event follows its own module: enabling the e-mail module alone leaves the message event
    // inactive.
    EXPECT_FALSE(smsEvent->ActiveForEnabledModules({4096}));
    EXPECT_TRUE(smsEvent->ActiveForEnabledModules({0x20000001}));
    TTriggerEvent *emailEvent = TriggerEvents().ItemByID(50);
    ASSERT_NE(emailEvent, nullptr);
    EXPECT_EQ(emailEvent->Caption(), QStringLiteral("Изменился статус отправки E-mail"));
    EXPECT_EQ(emailEvent->BaseTableVar(), &EmailTasksTable);
}

TEST(MessagingRegistration, TheAccountsMakeTheirGroupsAndTheTablesTheirFields)
{
    MessagingDataBase db;
    // The global is a pointer to the base class; the cast gives the accounts' own fields, and null
    // if another class was registered.
    auto *accounts = dynamic_cast<TEmailAccountsTable *>(EmailAccountsTable);
    ASSERT_NE(accounts, nullptr);
    ASSERT_NE(accounts->MarksTable(), nullptr);
    // The groups of accounts are the marks table under a name and code of its own.
    EXPECT_EQ(accounts->MarksTable()->TableName(), QStringLiteral("EmailAccountGroups"));
    EXPECT_EQ(accounts->MarksTable()->CharName(), QStringLiteral("E0"));
    EXPECT_TRUE(accounts->MarksTable()->HasOption(etoSmallDictionary));
    const TID account = db.InTransaction([&] {
        return AddRecord(accounts, [&] { accounts->FromEmail()->SetValue(QStringLiteral("a@b.ru")); });
    });
    // The reader locks and positions the accounts table itself, as the record is an account and
    // not a task. Port was not set when adding, so 465 is the default.
    EXPECT_EQ(db.TaskValue<int>(account, [&] {
        TTableReadLock lock(accounts);
        accounts->Locate(account);
        return int(accounts->Port()->Value());
    }),
              465);
    // The e-mail task's texts and where its files lie.
    auto *emails = dynamic_cast<TEmailTasksTable *>(EmailTasksTable);
    ASSERT_NE(emails, nullptr);
    db.Folder = QStringLiteral("/base/");
    // The two tasks differ in the number of recipients to cover both the grouping of thousands and
    // the singular form.
    const TID task = db.InTransaction([&] {
        return AddRecord(emails, [&] {
            emails->EmailFields().Subject->SetValue(QStringLiteral("Акция"));
            emails->ToCount()->SetValue(1500);
        });
    });
    const TID single = db.InTransaction([&] {
        return AddRecord(emails, [&] {
            emails->EmailFields().Subject->SetValue(QStringLiteral("Бронь"));
            emails->ToCount()->SetValue(1);
        });
    });
    TTableReadLock lock(emails);
    ASSERT_TRUE(emails->Locate(task));
    // 1500 is written with a space between the thousands and takes the plural noun; the count of 1
    // below takes the singular.
    EXPECT_EQ(emails->CurrentDisplayName(), QStringLiteral("Сообщение \"Акция\" для 1 500 получателей"));
    ASSERT_TRUE(emails->Locate(single));
    EXPECT_EQ(emails->CurrentDisplayName(), QStringLiteral("Сообщение \"Бронь\" для 1 получателя"));
    ASSERT_TRUE(emails->Locate(task));
    // The path ends with a slash, so a file name can be appended directly. It is built from
    // Folder, the tasks' folder and the task's ID.
    EXPECT_EQ(emails->CurrentAttachedFilesPath(), QStringLiteral("/base/EmailTasks/") + task + u'/');
    // Neither the machine nor the state was set when the task was added: a new task belongs to
    // this machine and is running.
    EXPECT_EQ(emails->MachineID()->Value(), QStringLiteral("A1B"));
    EXPECT_EQ(emails->State()->Value(), mtsRunning);
    // Fields in their places: the templates' subject before the body.
    auto *emailTemplates = dynamic_cast<TEmailTemplatesTable *>(EmailTemplatesTable);
    // Starting at -1 makes a missing field fail: a missing subject breaks the first check, and a
    // missing body the second, as no index is below -1.
    int subject = -1, body = -1;
    for (int i = 0; i < emailTemplates->FieldCount(); ++i) {
        // Compares field objects and not names, so this is the very field the accessor returns.
        if (emailTemplates->Fields(i) == emailTemplates->EmailFields().Subject)
            subject = i;
        if (emailTemplates->Fields(i) == emailTemplates->Body())
            body = i;
    }
    EXPECT_GE(subject, 0);
    EXPECT_LT(subject, body);
    EXPECT_EQ(emailTemplates->FieldByMacro(QStringLiteral("BODYPREPAREDHTML")),
              emailTemplates->EmailFields().BodyPreparedHTML);
}

TEST(MessagingRules, RecipientModesKeepCompaniesOrIndividuals)
{
    MessagingDataBase db;
    const TID ann = db.AddClient(QStringLiteral("Анна"));
    const TID bob = db.AddClient(QStringLiteral("Борис"));
    const TID firm = db.AddClient(QStringLiteral("ООО Ромашка"), true);
    // One setting of the rule with the persons passed in and those it should keep, in their given
    // order.
    struct Case {
        int Mode;
        bool First;
        TIDs Persons;
        TIDs Expected;
    };
    // The "else" modes fall back to the other kind when theirs is absent: Anna and Boris without a
    // company are both kept. The plain modes then give an empty list. "First" is applied after the
    // filter: of the firm, Boris and Anna, the individuals' mode keeps Boris; cutting first would
    // leave the firm and then nobody.
    const Case cases[] = {
        {mrmCompaniesElseIndividuals, false, {ann, bob}, {ann, bob}},
        {mrmCompanies, false, {ann, bob}, {}},
        {mrmCompanies, false, {ann, firm, bob}, {firm}},
        {mrmIndividuals, false, {ann, firm, bob}, {ann, bob}},
        {mrmIndividualsElseCompanies, false, {firm}, {firm}},
        {mrmAll, false, {ann, firm}, {ann, firm}},
        {mrmAll, true, {ann, firm}, {ann}},
        {mrmIndividuals, true, {firm, bob, ann}, {bob}},
        {mrmNone, false, {ann}, {}},
    };
    const TID rule = db.AddRule(100, {}, true);
    for (const Case &c : cases) {
        // The same rule is changed for each case, so both fields are set every time and nothing
        // carries over from the case before.
        EditRecord(db.rules, rule, [&] {
            db.rules->RecipientMode()->SetValue(c.Mode);
            db.rules->RecipientsFirst()->SetValue(c.First);
        });
        // The function works on the current rule, so the record is located under a read lock that
        // ends with each pass.
        TTableReadLock lock(db.rules);
        db.rules->Locate(rule);
        EXPECT_EQ(db.rules->DefinePersonsByCurrentRule(db.clients, c.Persons), c.Expected)
            << c.Mode << " " << c.First;
    }
    // Another persons table: everyone is an individual.
    EXPECT_TRUE(MessagingPersonsByMode(mrmCompanies, false, {ann}, {}, {ann}).isEmpty());
}

TEST(MessagingTasks, SendTimeOfEachPartOfSendAfter)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    const TDateTime nine = EncodeTime(9, 0, 0, 0);
    // The flags tell whether a date or a time was given, so a zero value need not stand for "not
    // set".
    struct Case {
        const char *Name;
        bool HasDate;
        TDateTime Date;
        bool HasTime;
        TDateTime Time;
        TDateTime Now;
        bool Expected;
    };
    // The fractions are parts of a day: 0.1 is 02:24 and 0.01 is 14.4 minutes. A time alone is
    // compared with the time of day on whatever date, so 08:59 a hundred days later still waits. A
    // date and a time together are one moment: 02:24 on the next day has passed it, though the
    // clock shows less than 09:00.
    const Case cases[] = {
        {"nothing set", false, 0, false, 0, day + 0.1, true},
        {"only 09:00, at 08:59 any day", false, 0, true, nine, day + 100 + EncodeTime(8, 59, 0, 0),
         false},
        {"only 09:00, at 09:00", false, 0, true, nine, day + nine, true},
        {"only 09:00, another day at 09:30", false, 0, true, nine,
         day - 40 + EncodeTime(9, 30, 0, 0), true},
        {"only a date, that day early", true, day, false, 0, day + 0.01, true},
        {"only a date, the day before", true, day, false, 0, day - 0.01, false},
        {"both, a minute early", true, day, true, nine, day + EncodeTime(8, 59, 0, 0), false},
        {"both, passed", true, day, true, nine, day + EncodeTime(9, 1, 0, 0), true},
        {"both, next day before the time", true, day, true, nine, day + 1 + 0.1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessagingSendTimeReached(c.HasDate, c.Date, c.HasTime, c.Time, c.Now), c.Expected)
            << c.Name;
}

TEST(MessagingTasks, StateTexts)
{
    struct Case {
        int State;
        bool Reached;
        int PauseMode;
        int Sent;
        int To;
        int LastFail;
        const char *Expected;
    };
    // The running text counts the recipient being sent to: 999 sent gives 1 000 of 1 500. A task
    // with one recipient shows no numbers. A pause with mode 0 has the plain text without a
    // reason, and a finished task has none at all.
    const Case cases[] = {
        {mtsRunning, true, 0, 0, 1, 0, "Отправляется..."},
        {mtsRunning, true, 0, 999, 1500, 0, "Отправляется 1 000 из 1 500..."},
        {mtsRunning, false, 0, 0, 5, 0, "Ожидание времени отправки..."},
        {mtsPaused, true, mpmNoSettings, 0, 5, 0, "Не заданы настройки"},
        {mtsPaused, true, mpmFailedInRow, 10, 50, 10,
         "Приостановлено из-за 10 неудачных отправок подряд"},
        {mtsPaused, true, mpmError, 0, 5, 0, "Неизвестная ошибка"},
        {mtsPaused, true, 0, 0, 5, 0, "Приостановлено"},
        {mtsFinished, true, 0, 5, 5, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessagingTaskStateText(c.State, c.Reached, c.PauseMode, c.Sent, c.To, c.LastFail),
                  QString::fromUtf8(c.Expected));
    // The computed field reads the task.
    MessagingDataBase db;
    const TID task = db.AddTask({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Nobody has been sent to yet, so the first of three recipients is the current one.
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->StateText()->Value(); }),
              QStringLiteral("Отправляется 1 из 3..."));
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->RecipientNames()->Value(); }),
              QStringLiteral("Гость 1, Гость 2, Гость 3"));
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->RecipientContacts()->Value(); }),
              QStringLiteral("1, 2, 3"));
}

// Finishes a task with the counts given.
void MessagingFinish(MessagingDataBase &ADb, const TID &ATask, int ASent, int ASuccess)
{
    ADb.BeginTransaction(etpLow);
    // Counts and state go into one edit, so whatever reacts to the finished state already finds
    // the final counts.
    EditRecord(ADb.tasks, ATask, [&] {
        ADb.tasks->SentCount()->SetValue(ASent);
        ADb.tasks->SuccessCount()->SetValue(ASuccess);
        ADb.tasks->State()->SetValue(mtsFinished);
    });
    ADb.EndTransaction();
}

TEST(MessagingTasks, TheWatchKeepsRunningTasksAndFinishedOnes)
{
    MessagingDataBase db;
    int changes = 0;
    // Counts the notifications. The test asks for at least one and not for an exact number, so
    // several per change are allowed.
    db.tasks->SetOnProcessingTasksChange([&] { ++changes; });
    // Switched on before any task exists, so the lists below are built from the changes that
    // follow.
    db.tasks->SetWatchProcessingTasks(true);
    const TID failed = db.AddTask(QStringList(10, QStringLiteral("7")));
    const TID silent = db.AddTask({QStringLiteral("8")});
    // A task of another machine: it is running as well, but must not appear in this machine's
    // list.
    const TID elsewhere = db.AddTask({QStringLiteral("9")}, QStringLiteral("C0D"));
    const TID fine = db.AddTask({QStringLiteral("6")});
    EXPECT_EQ(db.tasks->ProcessingTasks(), (TIDs{failed, silent, fine}));
    // The count is of recipients, not tasks: 10, 1 and 1. The task of the other machine adds
    // nothing.
    EXPECT_EQ(db.tasks->ProcessingCount(), 12);
    EXPECT_GT(changes, 0);
    // Nine successes out of ten sends are enough to list the task as failed.
    MessagingFinish(db, failed, 10, 9);
    // Nothing was sent, so this task leaves the running ones without entering either result list.
    MessagingFinish(db, silent, 0, 0);
    MessagingFinish(db, fine, 1, 1);
    EXPECT_EQ(db.tasks->ProcessingTasks(), TIDs());
    EXPECT_EQ(db.tasks->ProcessingCount(), 0);
    EXPECT_EQ(db.tasks->LastFailTasks(), TIDs{failed});
    EXPECT_EQ(db.tasks->LastSuccessTasks(), TIDs{fine});
    db.tasks->ResetLastResultTasks();
    EXPECT_TRUE(db.tasks->LastFailTasks().isEmpty());
    Q_UNUSED(elsewhere);
}

// Records the status events and their PREVSTATE.
struct MessagingStateEvents {
    QStringList Fired;
    MessagingStateEvents()
    {
        // The processor is set for the table class as a whole and captures this, so the object
        // must outlive any change made to tasks in the meantime.
        TTlmTable::SetTriggerProcessor(
            [this](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind) {
                // The macro may be missing; the entry then ends after the colon instead of
                // following a null pointer.
                TMacro *prev = AParams.AddMacros()->Find(QStringLiteral("PREVSTATE"));
                Fired << QString::number(AEvent) + u':' + (prev ? prev->Value() : QString());
            });
    }
    // Takes the processor out again, so later changes to any table do not call into a destroyed
    // object.
    ~MessagingStateEvents() { TTlmTable::SetTriggerProcessor({}); }
};

TEST(MessagingTasks, ChangingTheStateFiresTheEventOnce)
{
    MessagingDataBase db;
    // Declared after the database, so it is destroyed first and stops listening before the
    // database goes.
    MessagingStateEvents events;
    // Making a task changes no state.
    const TID task = db.AddTask({QStringLiteral("1")});
    EXPECT_TRUE(events.Fired.isEmpty());
    db.BeginTransaction(etpLow);
    // An edit that leaves the state alone must stay silent, even within the transaction that later
    // changes the state.
    EditRecord(db.tasks, task, [&] { db.tasks->Body()->SetValue(QStringLiteral("Другой текст")); });
    EXPECT_TRUE(events.Fired.isEmpty());
    EditRecord(db.tasks, task, [&] { db.tasks->State()->SetValue(mtsPaused); });
    db.EndTransaction();
    // One entry for the two edits. It carries the state's text before the change, running, and not
    // the pause just set.
    EXPECT_EQ(events.Fired, QStringList{QStringLiteral("60:Выполнение")});
}

TEST(MessagingTasks, ChangesGoIntoLowPriorityTransactionsAndRecipientsAreNotLogged)
{
    MessagingDataBase db;
    // Drops what was logged while the database was set up, so the check covers the actions of
    // AddTask alone.
    db.Log.clear();
    db.AddTask({QStringLiteral("1")});
    EXPECT_EQ(db.tasks->TransactionsPriority(), etpLow);
    EXPECT_EQ(db.recipients->TransactionsPriority(), etpLow);
    // The constant view keeps the loop from detaching the Qt container. It checks that adding a
    // task with a recipient logs nothing under the recipients' table name.
    for (const LoggedAction &action : std::as_const(db.Log))
        EXPECT_NE(action.Table, QStringLiteral("VirIzorirSMSRecipients"));
}

} // namespace
