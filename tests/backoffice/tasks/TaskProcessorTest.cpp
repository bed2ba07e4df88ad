// Tasks made by rules when trigger events fire: executors by the template's
// mode and the user's rights, the target by the event's table, the macros of
// the event's record, the dialog of a foreground rule, and a rule on "a task
// was created" that makes one task per event while other processors still
// see every event.
#include "../../base/TestLog.h"
#include "../../model/TestUserSession.h"
#include "../SectionWindowFixture.h"
#include "backoffice/tasks/unTaskProcessor.h"
#include "base/net/cuDateTimeObject.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

namespace
{

// 10:15 of a fixed day when the test began, running on from there (the
// transactions' file names need a moving clock).
TDateTime gTaskProcessorStart = 0;
// The real machine time at the test's start; the clock below measures elapsed time from it.
TDateTime gTaskProcessorMachineStart = 0;
TDateTime TaskProcessorClock()
{
    // The fixed start plus the real time gone by: two seconds into a test it reads 10:15:02.
    return gTaskProcessorStart + (MachineLocalDateTime() - gTaskProcessorMachineStart);
}

// Records the events it is handed.
class TaskEventsRecorder : public TTriggerProcessor
{
public:
    // Keeps every event in order of arrival, repeats included, so two firings of one event leave
    // two entries. It returns 0 because it makes nothing itself.
    int Process(TTriggerEventProcessKind, TTriggerEvent *AEvent, const TID &,
                TTriggerEventParams &) override
    {
        Events << AEvent->ID();
        return 0;
    }
    QList<int> Events;
};

// Adds a controlled clock and short helpers to the tasks window: Template and Rule write the
// setup, Fire raises an event and MadeTasks reads back what the rules made. The clock is installed
// after the base constructor and removed before the base destructor, as C++ orders them.
class TaskProcessorTest : public TasksWindow
{
protected:
    TaskProcessorTest()
    {
        // Both start values are set before the clock is installed, because TaskProcessorClock
        // reads them on every call. The time part is 615 minutes out of 1440, that is 10:15.
        gTaskProcessorStart = EncodeDate(2024, 3, 5) + (10 * 60 + 15) / 1440.0;
        gTaskProcessorMachineStart = MachineLocalDateTime();
        TDateTimeObject::Instance().SetMachineClock(&TaskProcessorClock);
    }
    // The date-time object is a shared instance, so the real clock must be put back for the tests
    // that follow.
    ~TaskProcessorTest() override { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }

    // Adds a template in its own transaction and returns its ID. The one text serves as both name
    // and body. By default there are no executors, the minutes are null, which means no deadline,
    // and the task is not important.
    TID Template(int AMode, const TIDs &AExecutors = {}, const QString &ABody = QStringLiteral("Позвонить"),
                 const TVariant &AMinutes = {}, bool AImportant = false)
    {
        auto *templates = static_cast<TTaskTemplatesTable *>(TaskTemplatesTable);
        return InTransaction([&] {
            return AppendPosted(templates, [&] {
                templates->NameField()->SetAsVariant(TVariant(ABody));
                templates->Body()->SetAsVariant(TVariant(ABody));
                templates->ExecutorMode()->SetAsVariant(TVariant(AMode));
                templates->Executors()->SetAsVariant(IDsToVar(AExecutors));
                templates->TargetMinutes()->SetAsVariant(AMinutes);
                templates->IsImportant()->SetAsVariant(TVariant(AImportant));
            });
        });
    }
    // Adds a rule that joins an event to a template. Rules are background ones unless a test
    // passes false, which makes the rule open the task dialog instead of writing the task.
    TID Rule(int AEvent, const TID &ATemplate, bool ABackground = true, bool AAttach = true)
    {
        auto *rules = static_cast<TTaskRulesTable *>(TaskRulesTable);
        return InTransaction([&] {
            return AppendPosted(rules, [&] {
                rules->Event()->SetAsVariant(TVariant(AEvent));
                rules->ProcessKind()->SetAsVariant(TVariant(0));
                rules->Template()->SetAsVariant(IDToVar(ATemplate));
                rules->AttachRecord()->SetAsVariant(TVariant(AAttach));
                rules->BackgroundMode()->SetAsVariant(TVariant(ABackground));
            });
        });
    }
    // Raises the event for one record inside a transaction, as the rules may write tasks. The
    // result is the number of rules that did their work, not the number of tasks: one rule with
    // three executors gives 1.
    int Fire(int AEvent, TTlmTable *ASource, const TID &ARecord)
    {
        TTriggerEventParams params;
        params.SetSource(ASource, ARecord);
        Window.DataBase()->BeginTransaction(etpNormal);
        const int result = ProcessTriggerEvent(tepkAutomatic, AEvent, params);
        Window.DataBase()->EndTransaction();
        return result;
    }
    // Holds plain copies of a task's values, so they can be compared after the table's lock is
    // gone and its cursor has moved. MadeTasks fills it by position, so the order of the members
    // matters.
    struct Made {
        TID Executor, Client, Order, Item;
        QString Body;
        TDateTime Due = 0;
        bool Important = false;
    };
    // Reads all tasks in the table's own order under a read lock. A missing deadline comes back as
    // 0, which no real date in these tests equals.
    QList<Made> MadeTasks()
    {
        QList<Made> made;
        TTableReadLock lock(Tasks());
        for (Tasks()->First(); !Tasks()->Eof(); Tasks()->Next())
            made.append({Tasks()->Executor()->Value(), Tasks()->Client()->Value(), Tasks()->Order()->Value(),
                         Tasks()->Item()->Value(), VarToText(Tasks()->Body()->AsVariant()),
                         Tasks()->TargetDateTime()->Date()->IsNull() ? 0 : Tasks()->TargetDateTime()->ValueLocal(),
                         Tasks()->IsImportant()->Value()});
        return made;
    }
};

} // namespace

TEST_F(TaskProcessorTest, ListedExecutorsGetOneTaskEachInListOrderAndACancelledPickerSkipsItsRule)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    // The names are deliberately out of alphabetical order, so tasks sorted by name would not pass
    // for tasks in list order.
    const TIDs staff{Named(PersonsTable, QStringLiteral("Вера")), Named(PersonsTable, QStringLiteral("Анна")),
                     Named(PersonsTable, QStringLiteral("Борис"))};
    const TID client = Named(ClientsTable, QStringLiteral("Иванов"));
    Rule(TriggerClientCreated, Template(temListed, staff, QStringLiteral("Позвонить {NAME}"), TVariant(90), true));
    Rule(TriggerClientCreated, Template(temAsk));
    int asked = 0;
    // Returning false stands for the user cancelling the choice of executors; the counter shows
    // that only the temAsk template asks.
    SetTaskExecutorsPicker([&](TIDs &) {
        ++asked;
        return false;
    });
    EXPECT_EQ(Fire(TriggerClientCreated, ClientsTable, client), 1) << "the cancelled rule does not count";
    EXPECT_EQ(asked, 1);
    const QList<Made> made = MadeTasks();
    ASSERT_EQ(made.size(), 3);
    // 10:15 plus the template's 90 minutes is 11:45, or 705 minutes of the day. The check allows a
    // minute because the clock keeps running during the test.
    const TDateTime due = EncodeDate(2024, 3, 5) + (11 * 60 + 45) / 1440.0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made[i].Executor, staff[i]);
        EXPECT_EQ(made[i].Client, client);
        EXPECT_EQ(made[i].Body, QStringLiteral("Позвонить Иванов"));
        EXPECT_NEAR(made[i].Due, due, 1.0 / 1440) << "the test's own minute";
        EXPECT_TRUE(made[i].Important);
    }
}

TEST_F(TaskProcessorTest, FreeAndEmptyListedTemplatesMakeOneFreeTaskWithoutDeadline)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TID client = Named(ClientsTable, QStringLiteral("Петров"));
    Rule(TriggerClientCreated, Template(temFree));
    // The listed mode with an empty list has nobody to assign, yet it must still make one task,
    // just as the free mode does.
    Rule(TriggerClientCreated, Template(temListed));
    EXPECT_EQ(Fire(TriggerClientCreated, ClientsTable, client), 2);
    const QList<Made> made = MadeTasks();
    ASSERT_EQ(made.size(), 2);
    for (const Made &m : made) {
        EXPECT_TRUE(m.Executor.isEmpty());
        EXPECT_EQ(m.Due, 0);
    }
}

TEST_F(TaskProcessorTest, WithoutTheRightOfOtherEmployeesTheUserGetsTheTask)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TID me = Named(PersonsTable, QStringLiteral("Анна"));
    const TID other = Named(PersonsTable, QStringLiteral("Борис"));
    const TID client = Named(ClientsTable, QStringLiteral("Сидоров"));
    Rule(TriggerClientCreated, Template(temListed, {other}));
    // The current session is remembered because the test session lives only in the block below; it
    // has to be set back once that object is gone.
    ITlmUserSession *real = TableUserSession();
    {
        TestUserSession session;
        session.Employee = me;
        session.DeniedRead << QStringLiteral("Tasks.OtherEmployees");
        session.DeniedWrite << QStringLiteral("Tasks.OtherEmployees");
        EXPECT_EQ(Fire(TriggerClientCreated, ClientsTable, client), 1);
    }
    SetTableUserSession(real);
    const QList<Made> made = MadeTasks();
    ASSERT_EQ(made.size(), 1);
    // The template names the other employee, so finding the user here shows that the denied right
    // replaced the executor and did not drop the task.
    EXPECT_EQ(made[0].Executor, me);
}

TEST_F(TaskProcessorTest, TheRecordIsAttachedByTheEventsTable)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TID tmpl = Template(temFree);
    const TID client = Named(ClientsTable, QStringLiteral("Козлов"));
    const TID room = Named(RoomsTable, QStringLiteral("101"));
    // No order or user record is added for these IDs; the test needs only the ID to travel from
    // the event to the task.
    const TID order = QStringLiteral("order-1");
    const TID user = QStringLiteral("user-1");
    struct Case {
        int Event;
        TTlmTable *Source;
        TID Record;
        // A pointer to the member of Made that must hold the record, so one loop can check a
        // different field for each event.
        TID Made::*Field; // nullptr: no target
    } const cases[] = {
        {TriggerClientCreated, ClientsTable, client, &Made::Client},
        {TriggerOrderCreated, OrdersTable, order, &Made::Order},
        {TriggerRoomMarksChanged, RoomsTable, room, &Made::Item},
        {TriggerUserEntered, UsersTable, user, nullptr},
    };
    // All four rules exist before the first event, so one new task per firing also shows that the
    // rules of the other events stayed out.
    for (const Case &c : cases)
        Rule(c.Event, tmpl);
    for (const Case &c : cases) {
        const qsizetype before = MadeTasks().size();
        EXPECT_EQ(Fire(c.Event, c.Source, c.Record), 1) << c.Event;
        const QList<Made> made = MadeTasks();
        ASSERT_EQ(made.size(), before + 1) << c.Event;
        // Takes the new task to be the last one in the table's order; the size check above has
        // made sure that the list is not empty.
        const Made &m = made.last();
        // Gathers the target IDs and drops the empty one. For the room event this leaves only the
        // Item value, so the size is 1; for the user event nothing is left.
        const QSet<TID> filled = QSet<TID>{m.Client, m.Order, m.Item} - QSet<TID>{TID()};
        if (c.Field) {
            EXPECT_EQ(m.*c.Field, c.Record) << c.Event;
            EXPECT_EQ(filled.size(), 1) << c.Event;
        } else {
            EXPECT_TRUE(filled.isEmpty()) << c.Event;
        }
    }
}

TEST_F(TaskProcessorTest, AForegroundRuleOpensTheTaskDialogForItsRecord)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TID client = Named(ClientsTable, QStringLiteral("Орлов"));
    Rule(TriggerClientCreated, Template(temFree, {}, QStringLiteral("Встретить {NAME}")), false);
    // The foreground rule counts as done once the dialog is open, even though no task has been
    // written yet.
    EXPECT_EQ(Fire(TriggerClientCreated, ClientsTable, client), 1);
    TTaskForm *form = OpenTaskForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(VarToText(form->Binds()->Get(form->BodyRow())->AsVariant()), QStringLiteral("Встретить Орлов"));
    // The read-only target row shows the client it was given.
    TBind *target = form->Binds()->Get(form->TargetRow());
    ASSERT_NE(target, nullptr);
    // The bind holds the client's ID while the edit below shows the name, so the two are checked
    // separately.
    EXPECT_EQ(VarToText(target->AsVariant()), client);
    auto *targetEdit = dynamic_cast<TEditWrap *>(form->TargetRow());
    ASSERT_NE(targetEdit, nullptr);
    EXPECT_EQ(targetEdit->Edit()->text(), QStringLiteral("Орлов"));
    EXPECT_EQ(TaskCount(), 0) << "nothing is written before the user saves";
    form->ApplyValues();
    const QList<Made> made = MadeTasks();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].Client, client);
}

TEST_F(TaskProcessorTest, ARuleOnItsOwnEventMakesOneTaskPerEventAndOthersStillHearThem)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    auto *recorder = RegisterTriggerProcessor<TaskEventsRecorder>();
    Rule(TriggerTaskCreated, Template(temFree, {}, QStringLiteral("Проверить")));
    // Created before the task is posted, so that it catches the line logged while the events are
    // handled.
    TestLog log;
    // No Fire is needed here: posting a task raises the "task created" event by itself.
    InTransaction([&] {
        return AppendPosted(Tasks(), [&] { Tasks()->Body()->SetAsVariant(TVariant(QStringLiteral("Убрать"))); });
    });
    const int count = TaskCount();
    // Copied before the recorder is unregistered, so the checks below do not touch the processor
    // any more.
    const QList<int> heard = recorder->Events;
    UnregisterTriggerProcessor(recorder);
    // One task was posted by hand and one made by the rule. Were the rule to answer the event of
    // its own task too, each task would bring another without end.
    EXPECT_EQ(count, 2);
    // The event of the rule's own task is skipped by the rules only; another processor hears both.
    EXPECT_EQ(heard, (QList<int>{TriggerTaskCreated, TriggerTaskCreated}));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("ProcessTriggerEvent.OwnEventSkipped 570")));
}
