// Tasks: their names, taking and returning, the trigger events, the user's
// count of open tasks, and the rights of deleting and of other employees'
// tasks.
#include "TestUserSession.h"
#include "SettingsFixture.h"
#include "TriggerRecorder.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/persons/unTasksTables.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace
{

constexpr TDateTime kTasksTablesToday = 45292; // 2024-01-01

// The clock handed to TDateTimeObject. The whole part of a TDateTime is the day and the fraction
// the time, so this is 12:00; the finish moments used below, +0.25 and +0.6, are 6:00 and 14:24 of
// the same day.
TDateTime FixedNoon()
{
    return kTasksTablesToday + 0.5;
}

// Employees with one task figure, calculated on demand.
class EmployeesStandIn : public PersonsTestTable
{
public:
    TTlmFloatField *TaskFigure = nullptr;
    // Counts the runs of the handler below. The value is the same each time, so this counter is
    // what tells a fresh calculation from a remembered value.
    int Calculations = 0;

protected:
    void CreateFields() override
    {
        // The base class creates the ordinary person fields first, NameField among them, which the
        // fixture writes to.
        PersonsTestTable::CreateFields();
        TaskFigure = AddFloatField(QStringLiteral("TaskValuesByMACRO1"), QStringLiteral("Сумма"));
        TaskFigure->InitCalcByEvent({}, [this] {
            ++Calculations;
            TaskFigure->SetValue(1);
        });
    }
};

// The member initializer adds the persons before the constructor body runs, so they are in the
// database when Make creates the tasks table that refers to them.
struct TasksDataBase : ModelDataBase {
    EmployeesStandIn *persons = Add<EmployeesStandIn>(QStringLiteral("Persons"), QStringLiteral("P"));
    TTasksTable *tasks = nullptr;
    TID ann, bob;

    TasksDataBase()
    {
        // The clock belongs to a singleton that outlives the fixture. It is fixed before the first
        // record is added, and the destructor has to put the machine's clock back or later tests
        // would run on 2024-01-01.
        TDateTimeObject::Instance().SetMachineClock(&FixedNoon);
        RegisterTasksTables();
        Make({&TasksTable}, {ModuleTasks, 16777216});
        // The global pointer is filled by Make, so this cast must come after it.
        tasks = static_cast<TTasksTable *>(TasksTable);
        ann = Person(QStringLiteral("Анна"));
        bob = Person(QStringLiteral("Борис"));
    }
    ~TasksDataBase() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    TID Person(const QString &AName)
    {
        return AddRecord(persons, [&] { persons->NameField()->SetValue(AName); });
    }
    // The defaults give a free, open, unimportant task: an empty executor means nobody has taken
    // it, and a due date of 0 means none is set. With AFinished the finish moment goes into the
    // same post as the other fields, so the record is created finished and never passes through an
    // open state.
    TID AddTask(const QString &ABody = QStringLiteral("Проверить номер"),
                const TID &AExecutor = {}, bool AFinished = false, bool AImportant = false,
                TDateTime ADue = 0)
    {
        return AddRecord(tasks, [&] {
            tasks->Body()->SetValue(ABody);
            tasks->Executor()->SetValue(AExecutor);
            tasks->IsImportant()->SetValue(AImportant);
            tasks->TargetDateTime()->Date()->SetValue(ADue);
            if (AFinished)
                tasks->FinishDateTime()->SetValue(kTasksTablesToday + 0.25);
        });
    }
    void SetFinished(const TID &ATask, bool AFinished)
    {
        // Finishing and returning are both plain edits of the finish moment: a nonzero value
        // finishes the task, and 0 clears the moment and opens the task again.
        EditRecord(tasks, ATask,
                   [&] { tasks->FinishDateTime()->SetValue(AFinished ? kTasksTablesToday + 0.6 : 0); });
    }
    bool FinishedOf(const TID &ATask)
    {
        // Moves the table's current record to ATask and leaves it there, as ExecutorOf does. A
        // test that reads current values after either call has to locate its own record again.
        tasks->Locate(ATask);
        return tasks->Finished()->Value();
    }
    TID ExecutorOf(const TID &ATask)
    {
        tasks->Locate(ATask);
        return tasks->Executor()->Value();
    }
};

} // namespace

// The name is the quoted body cut to 64 QChars, then the executor or the word for a free task,
// then the date text. The first half checks the function alone, the second the table's FullName
// field built from a record.
TEST(TasksTable, FullNameCutsTheBodyAndNamesTheExecutor)
{
    const QString body64(64, QLatin1Char('a'));
    const struct {
        // 64 letters fit and stay whole, and a 65th brings the cut and the dots. An emoji takes
        // two QChars: after 63 letters it would occupy 64 and 65, so the cut drops it entirely and
        // keeps 63; after 62 letters it ends exactly at 64 and stays, and the letter b behind it
        // goes.
        QString Body, Executor, Expected;
    } cases[] = {
        {body64, QStringLiteral("Анна"), QLatin1Char('"') + body64 + QStringLiteral("\" для Анна 1.1")},
        {body64 + QLatin1Char('b'), {}, QLatin1Char('"') + body64 + QStringLiteral("...\" свободно 1.1")},
        {QStringLiteral("Убрать"), {}, QStringLiteral("\"Убрать\" свободно 1.1")},
        // The cut keeps whole characters: never half of an emoji.
        {body64.left(63) + QStringLiteral("\U0001F9F9"), {},
         QLatin1Char('"') + body64.left(63) + QStringLiteral("...\" свободно 1.1")},
        {body64.left(62) + QStringLiteral("\U0001F9F9b"), {},
         QLatin1Char('"') + body64.left(62) + QStringLiteral("\U0001F9F9...\" свободно 1.1")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TaskFullName(c.Body, c.Executor, QStringLiteral("1.1")), c.Expected) << c.Body.toStdString();

    // Declared before the database here and in the tests below, so it is destroyed after it: the
    // tables have a user session for their whole life.
    TestUserSession session;
    TasksDataBase db;
    const TID task = db.AddTask(QStringLiteral("Позвонить"), db.ann);
    const TID free = db.AddTask(body64 + QStringLiteral("xyz"));
    db.tasks->Locate(task);
    // The creation moment is set by the table and not by the test, so the end of the expected name
    // is taken from the record's own field.
    EXPECT_EQ(db.tasks->FullName()->Value(),
              QStringLiteral("\"Позвонить\" для Анна ") + db.tasks->CreateDateTime()->AsDisplayText());
    EXPECT_EQ(db.tasks->CurrentDisplayName(), db.tasks->FullName()->Value());
    db.tasks->Locate(free);
    EXPECT_TRUE(db.tasks->FullName()->Value().startsWith(QLatin1Char('"') + body64 +
                                                        QStringLiteral("...\" свободно ")));
}

TEST(TasksTable, TakingLeavesTakenTasksAndReturningLeavesOpenOnes)
{
    TestUserSession session;
    TasksDataBase db;
    const TID free = db.AddTask();
    const TID taken = db.AddTask(QStringLiteral("Чужое"), db.bob);
    const TID open = db.AddTask(QStringLiteral("Открытое"), db.ann);
    const TID done = db.AddTask(QStringLiteral("Готово"), db.ann, true);
    // Taken after the four tasks are added, so the differences below count just what TakeTasks and
    // ReturnTasks write.
    const int written = db.WrittenCount();

    // Created after the tasks too, so their creation events are not in its list.
    TriggerRecorder triggers;
    db.tasks->TakeTasks({free, taken}, db.ann);
    EXPECT_EQ(db.ExecutorOf(free), db.ann);
    EXPECT_EQ(db.ExecutorOf(taken), db.bob);
    // Two tasks were passed but one transaction was written: the free task got its executor, and
    // the one Борис holds was skipped without an error.
    EXPECT_EQ(db.WrittenCount(), written + 1);

    db.tasks->ReturnTasks({open});
    // Empty after both calls, so taking a task fires no event, and neither does returning a task
    // that is still open.
    EXPECT_TRUE(triggers.Events().isEmpty());
    EXPECT_EQ(db.WrittenCount(), written + 1);
    db.tasks->ReturnTasks({done});
    EXPECT_FALSE(db.FinishedOf(done));
    EXPECT_EQ(triggers.Events(), QList<int>{TriggerTaskReturned});
    db.tasks->Locate(done);
    // Returning has to clear the time part together with the date, or a finish time would remain
    // without its day.
    EXPECT_TRUE(db.tasks->FinishDateTime()->Time()->IsNull());
}

TEST(TasksTable, EventsFollowCreationFinishingReturningAndDeleting)
{
    TestUserSession session;
    // An id that is neither Анна's nor Борис's, so the user is not the executor of the tasks
    // below.
    session.Employee = QStringLiteral("nobody");
    TasksDataBase db;
    TriggerRecorder triggers;
    const TID task = db.AddTask(QStringLiteral("Заменить лампу"), db.bob);
    const TID finishedAtOnce = db.AddTask(QStringLiteral("Сделано"), db.bob, true);
    db.SetFinished(task, true);
    db.SetFinished(task, true); // already finished: nothing new
    db.SetFinished(task, false);
    // An edit that leaves the finish moment alone; it must add no event to the list.
    EditRecord(db.tasks, task, [&] { db.tasks->IsImportant()->SetValue(true); });
    db.tasks->BeginUpdate();
    db.tasks->Locate(task);
    db.tasks->Delete();
    db.tasks->EndUpdate();

    // The previous state is never stored, the finish moment is.
    QStringList stored;
    // Collects the parameters of the top-level actions of all transactions written so far, to see
    // which fields really go to the database.
    for (const auto &transaction : db.Written)
        for (TKnot *action = transaction->Data()->FirstKnot(); action;
             action = action->NextSiblingKnot())
            stored << FakeDataBase::Params(action);
    // The pattern is anchored and ends with the equals sign, so it catches Finished and
    // PrevFinished but not FinishDate, which the next check requires.
    EXPECT_TRUE(stored.filter(QRegularExpression(QStringLiteral("^(Prev)?Finished="))).isEmpty());
    EXPECT_FALSE(stored.filter(QRegularExpression(QStringLiteral("^FinishDate="))).isEmpty());

    // Two creations, then finishing, returning and deleting of the first task. The task posted
    // already finished gives a creation event but no finishing one, and the second finishing and
    // the importance edit give nothing.
    const QList<int> expected{TriggerTaskCreated, TriggerTaskCreated, TriggerTaskFinished,
                              TriggerTaskReturned, TriggerTaskDeleting};
    EXPECT_EQ(triggers.Events(), expected);
    // Guards the access to Fired[1] below.
    ASSERT_EQ(triggers.Fired.size(), expected.size());
    EXPECT_EQ(triggers.Fired[1].Record, finishedAtOnce);
    for (const FiredTrigger &f : std::as_const(triggers.Fired)) {
        EXPECT_EQ(f.Kind, tepkAutomatic);
        EXPECT_EQ(f.PersonsTable, db.persons);
        // The persons of an event are the executors of its task, and both tasks here belong to
        // Борис.
        EXPECT_EQ(f.Persons, TIDs{db.bob});
    }
}

TEST(TasksTable, UserTaskCountFollowsPostsAndDeletes)
{
    TestUserSession session;
    TasksDataBase db;
    // Set after the database is built, because Анна's id exists only then, and before watching
    // starts, so that the first count is already hers.
    session.Employee = db.ann;
    int changes = 0;
    db.tasks->SetOnUserTasksChange([&] { ++changes; });
    db.tasks->SetWatchUserTasks(true);
    EXPECT_EQ(db.tasks->UserTaskCount(), 0);
    // Turning the watching on makes the first count but does not report it as a change.
    EXPECT_EQ(changes, 0);

    const TID mine = db.AddTask(QStringLiteral("Моё"), db.ann);
    EXPECT_EQ(db.tasks->UserTaskCount(), 1);
    EXPECT_FALSE(db.tasks->HasNearImportantTasks());
    db.AddTask(QStringLiteral("Борису"), db.bob);
    db.AddTask(QStringLiteral("Свободное"));
    EXPECT_EQ(db.tasks->UserTaskCount(), 1);
    // The tasks of Борис and of nobody leave the count at 1, so the handler has been called once,
    // for Анна's own task.
    EXPECT_EQ(changes, 1);

    // Posted already finished: the count is left alone.
    db.AddTask(QStringLiteral("Сделано"), db.ann, true);
    EXPECT_EQ(db.tasks->UserTaskCount(), 1);

    // Important and due later, then due today.
    const TID urgent = db.AddTask(QStringLiteral("Срочно"), db.ann, false, true, kTasksTablesToday + 3);
    EXPECT_EQ(db.tasks->UserTaskCount(), 2);
    EXPECT_FALSE(db.tasks->HasNearImportantTasks());
    EditRecord(db.tasks, urgent, [&] { db.tasks->TargetDateTime()->Date()->SetValue(kTasksTablesToday); });
    EXPECT_TRUE(db.tasks->HasNearImportantTasks());
    // The third call comes from the edit of the due date: the count stayed at 2, but the near
    // important flag turned on, so the handler follows the flag as well as the number.
    EXPECT_EQ(changes, 3);

    db.SetFinished(urgent, true);
    EXPECT_EQ(db.tasks->UserTaskCount(), 1);
    EXPECT_FALSE(db.tasks->HasNearImportantTasks());
    db.tasks->BeginUpdate();
    db.tasks->Locate(mine);
    db.tasks->Delete();
    db.tasks->EndUpdate();
    EXPECT_EQ(db.tasks->UserTaskCount(), 0);
    // Finishing the urgent task was the fourth change and deleting the first task the fifth; the
    // task posted as finished never counted.
    EXPECT_EQ(changes, 5);
}

// Here both the user's employee and the task's executor are empty. Comparing the two ids alone
// would find them equal and count the free task as the user's.
TEST(TasksTable, WithoutAnEmployeeFreeTasksAreNotTheUsers)
{
    TestUserSession session;
    TasksDataBase db;
    db.tasks->SetWatchUserTasks(true);
    db.AddTask(QStringLiteral("Свободное"));
    EXPECT_EQ(db.tasks->UserTaskCount(), 0);
}

TEST(TasksTable, DeletingNeedsItsRight)
{
    TestUserSession session;
    TasksDataBase db;
    const TID task = db.AddTask();
    db.tasks->Locate(task);
    EXPECT_TRUE(db.tasks->CurrentCheckDeleteAccess(true, false));

    session.DeniedWrite << QStringLiteral("Tasks.Delete");
    // The first argument chooses how a refusal is told: false returns it as the result, true
    // throws an exception carrying the message checked below.
    EXPECT_FALSE(db.tasks->CurrentCheckDeleteAccess(false, false));
    try {
        db.tasks->CurrentCheckDeleteAccess(true, false);
        FAIL() << "no refusal";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("У вас нет прав на удаление заданий.\r\n\r\n"
                                              "Для удаления такого задания обратитесь к "
                                              "администратору программы"));
    }
    // The right is still in the denied list; God mode overrules it.
    session.God = true;
    EXPECT_TRUE(db.tasks->CurrentCheckDeleteAccess(true, false));
}

TEST(TasksTable, OtherEmployeesTasksNeedTheirRight)
{
    TestUserSession session;
    TasksDataBase db;
    session.Employee = db.ann;
    const TID free = db.AddTask();
    const TID own = db.AddTask(QStringLiteral("Моё"), db.ann);
    const TID other = db.AddTask(QStringLiteral("Борису"), db.bob);
    // Both lambdas check the current record, so they locate the task first and leave the table on
    // it.
    const auto readable = [&](const TID &ATask) {
        db.tasks->Locate(ATask);
        return CurrentCheckReadAccess(db.tasks, false);
    };
    const auto writable = [&](const TID &ATask) {
        db.tasks->Locate(ATask);
        return CurrentCheckWriteAccess(db.tasks, false);
    };
    EXPECT_TRUE(readable(other));

    session.DeniedRead << QStringLiteral("Tasks.OtherEmployees");
    EXPECT_TRUE(readable(free));
    EXPECT_TRUE(readable(own));
    EXPECT_FALSE(readable(other));
    // The reading and writing rights are separate: denying the first hides the task of Борис from
    // reading but does not yet forbid writing.
    EXPECT_TRUE(writable(other));
    TTlmRecordNames names;
    db.tasks->FillNames(names, true);
    // The free task and Анна's own; the unreadable one is left out of the names.
    EXPECT_EQ(names.size(), 2);

    session.DeniedWrite << QStringLiteral("Tasks.OtherEmployees");
    EXPECT_TRUE(writable(free));
    EXPECT_FALSE(writable(other));
    db.tasks->Locate(other);
    EXPECT_THROW(CurrentCheckWriteAccess(db.tasks, true), Exception);
    // With the right denied, somebody else's task makes TakeTasks throw, while in the test of
    // taking, where nothing was denied, it was skipped quietly.
    EXPECT_THROW(db.tasks->TakeTasks({other}, db.ann), Exception);
}

TEST(TasksTable, ColoursAndImagesFollowTheTask)
{
    TestUserSession session;
    TasksDataBase db;
    session.Employee = db.ann;
    const TID free = db.AddTask();
    const TID other = db.AddTask(QStringLiteral("Борису"), db.bob);
    const TID own = db.AddTask(QStringLiteral("Моё"), db.ann, true);
    db.tasks->Locate(free);
    // A free task stands out, another employee's gets tclBack, and the user's own finished one
    // gets no colouring of its own, just the font colour and strikeout checked below.
    EXPECT_EQ(db.tasks->CurrentColoring(nullptr), tclImportant);
    db.tasks->Locate(other);
    EXPECT_EQ(db.tasks->CurrentColoring(nullptr), tclBack);
    db.tasks->Locate(own);
    EXPECT_EQ(db.tasks->CurrentColoring(nullptr), tclNone);
    TTlmTableColoringAttribs attribs;
    db.tasks->CurrentColoringAttribs(db.tasks->Body(), attribs);
    EXPECT_EQ(attribs.FontColor, 8421504);
    EXPECT_TRUE(attribs.SetStrikeout);
    EXPECT_EQ(db.tasks->CurrentImageIndex(), 40);
    EXPECT_EQ(TTasksTable::GetImageIndexEx(false, false), 196);
    EXPECT_EQ(TTasksTable::GetImageIndexEx(true, true), 40);
}

TEST(TasksTable, FinishAndExecutorAreReadOnlyWithoutTheirRights)
{
    TestUserSession session;
    TasksDataBase db;
    db.tasks->UpdateAccessByUser();
    EXPECT_TRUE(db.tasks->FinishDateTime()->Date()->UserHasWriteAccess());
    EXPECT_TRUE(db.tasks->Executor()->UserHasWriteAccess());

    session.DeniedWrite << QStringLiteral("Tasks.FinishDateTime")
                        << QStringLiteral("Tasks.OtherEmployees");
    // The fields took their rights at the first call, so it is repeated after the denials.
    db.tasks->UpdateAccessByUser();
    EXPECT_FALSE(db.tasks->FinishDateTime()->Date()->UserHasWriteAccess());
    EXPECT_FALSE(db.tasks->FinishDateTime()->Time()->UserHasWriteAccess());
    // The executor falls under the right to other employees' tasks, as changing it hands a task to
    // someone else. Body depends on neither denied right and stays writable.
    EXPECT_FALSE(db.tasks->Executor()->UserHasWriteAccess());
    EXPECT_TRUE(db.tasks->Body()->UserHasWriteAccess());
}

TEST(TasksTable, ChangedTasksMakeTheEmployeesFiguresStale)
{
    TestUserSession session;
    TasksDataBase db;
    // Locates Анна before reading, since the figure is calculated for the current person when its
    // value is asked for.
    const auto figure = [&] {
        db.persons->Locate(db.ann);
        return db.persons->TaskFigure->Value();
    };
    EXPECT_EQ(figure(), 1);
    EXPECT_EQ(figure(), 1);
    // Two reads and one calculation: the value is remembered until something makes it stale.
    EXPECT_EQ(db.persons->Calculations, 1);
    const TID task = db.AddTask(QStringLiteral("Позвонить"), db.ann);
    EXPECT_EQ(figure(), 1);
    EXPECT_EQ(db.persons->Calculations, 2);
    db.SetFinished(task, true);
    // The result is not needed; the read is there to trigger the calculation. Editing a task makes
    // the figure stale just as adding one does.
    figure();
    EXPECT_EQ(db.persons->Calculations, 3);
}
