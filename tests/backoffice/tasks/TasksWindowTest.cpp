// The tasks section in the main window: its nodes and commands, the task
// dialog giving one task to several targets and executors, finishing, the
// deadline menu, the rule dialog's required event and the notification of
// the user's open tasks.
#include "../SectionWindowFixture.h"
#include "backoffice/tasks/unTasksView.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/files/unFilesSubForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/persons/unPersonForms.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unTasksTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainForm.h"
#include "shell/unNotifyItems.h"
#include "shell/unViews.h"

#include "../../model/TestUserSession.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

// Checks the tasks section in the main window and the dialogs behind it. The dialog tests open a
// form through the same functions as the commands, set its rows through the binds and call
// ApplyValues, then mostly read the tables back under a read lock. Tests that need another user
// swap the table session and restore the former one afterwards. The plain tests in between need no
// window and check caption cutting, deadline arithmetic and the state of the notification item.
TEST_F(TasksWindow, TheSectionHoldsTemplatesAndRulesWithItsCommands)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    TViewsContainer *views = Window.ViewsContainer();
    TViewItem *tasks = views->FindItem(TasksTable);
    ASSERT_NE(tasks, nullptr);
    QStringList captions;
    for (const TCommand &c : tasks->Commands())
        captions << c.Caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Себе"), QStringLiteral("По шаблону"),
                                     QStringLiteral("Взять"), QStringLiteral("Завершить"),
                                     QStringLiteral("Вернуть в работу")}));
    TViewNode *node = views->FindNode(TasksTable->TableCaption());
    ASSERT_NE(node, nullptr);
    QList<TTlmTable *> under;
    for (TNode *n = node->FirstSub(); n; n = n->NextSibling())
        under << static_cast<TViewNode *>(n)->Item()->Table();
    // List equality also compares the order, so the templates must come before the rules and
    // nothing else may stand under the node.
    EXPECT_EQ(under, (QList<TTlmTable *>{TaskTemplatesTable, TaskRulesTable}));
    // Only asks whether a handler is assigned; neither form is opened here.
    EXPECT_TRUE(bool(TasksTable->AddFormExecute()));
    EXPECT_TRUE(bool(TaskRulesTable->EditFormExecute()));
}

TEST_F(TasksWindow, ThreeTargetsAndTwoExecutorsGiveSixTasksEvenAfterAnEarlySave)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TIDs clients{Named(ClientsTable, QStringLiteral("Иванов")), Named(ClientsTable, QStringLiteral("Петров")),
                       Named(ClientsTable, QStringLiteral("Сидоров"))};
    const TIDs staff{Named(PersonsTable, QStringLiteral("Анна")), Named(PersonsTable, QStringLiteral("Борис"))};
    // Replaces the dialog that asks for executors, so the test does not block on it; true means
    // that the choice was confirmed.
    SetTaskExecutorsPicker([&](TIDs &AIDs) {
        AIDs = staff;
        return true;
    });
    TAddFormParams params(TasksTable);
    TaskFormExecuteAddForTarget(params, TID(), Tasks()->Client(), clients);
    TTaskForm *form = OpenTaskForm();
    ASSERT_NE(form, nullptr);
    form->Binds()->Get(form->BodyRow())->SetAsVariant(TVariant(QStringLiteral("Поздравить")));
    form->ApplyValues(); // stored early, as attaching a file asks
    // Three clients times two employees make six tasks.
    EXPECT_EQ(TaskCount(), 6);
    form->ApplyValues(); // OK
    // The second save must update the six tasks already written; adding them again would give
    // twelve.
    EXPECT_EQ(TaskCount(), 6);
    // The form edits one task as its own record and keeps the other five as additional ones.
    EXPECT_EQ(form->AdditTasks().size(), 5);
    QSet<QPair<TID, TID>> expected;
    for (const TID &c : clients)
        for (const TID &e : staff)
            expected.insert({c, e});
    // A set hides duplicates, so it is the count of six above together with these six distinct
    // pairs that proves each combination occurs once.
    EXPECT_EQ(TaskPairs(), expected);
    TTableReadLock lock(Tasks());
    for (Tasks()->First(); !Tasks()->Eof(); Tasks()->Next())
        EXPECT_EQ(VarToText(Tasks()->Body()->AsVariant()), QStringLiteral("Поздравить"));
}

TEST_F(TasksWindow, CancellingTheExecutorPickerAddsNothing)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    // The picker is cancelled, so adding has to stop before the dialog opens and before anything
    // is written.
    SetTaskExecutorsPicker([](TIDs &) { return false; });
    TAddFormParams params(TasksTable);
    EXPECT_FALSE(TaskFormExecuteAdd(params));
    EXPECT_EQ(OpenTaskForm(), nullptr);
    EXPECT_EQ(TaskCount(), 0);
}

TEST_F(TasksWindow, FinishingStampsTheMomentWhateverTheFinishRowsHold)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TID task = InTransaction([&] {
        return AppendPosted(Tasks(), [&] { Tasks()->Body()->SetAsVariant(TVariant(QStringLiteral("Убрать"))); });
    });
    // A fixed 14:30 in the past, so a finish stamped with the current time would not match.
    const TDateTime moment = EncodeDate(2024, 3, 5) + 14.5 / 24;
    TEditFormParams params(Tasks(), task);
    TaskFormExecuteEditFinishing(params, moment);
    TTaskForm *form = OpenTaskForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ActiveTab(), form->FinishTab());
    // Empties the finish date on the form; the moment handed over at opening must still be the one
    // that is stored.
    form->Binds()->Get(form->FinishDateRow())->SetAsVariant(TVariant());
    form->ApplyValues();
    TTableReadLock lock(Tasks());
    ASSERT_TRUE(Tasks()->Locate(task));
    EXPECT_NEAR(Tasks()->FinishDateTime()->ValueLocal(), moment, 1.0 / 86400);
    EXPECT_TRUE(Tasks()->Finished()->Value());
}

TEST_F(TasksWindow, FinishingWithoutTheRightToTheFinishMomentStillStampsIt)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TID task = InTransaction([&] {
        return AppendPosted(Tasks(), [&] { Tasks()->Body()->SetAsVariant(TVariant(QStringLiteral("Полить цветы"))); });
    });
    // Kept so that it can be set back after the block, where the clerk's session object ends.
    ITlmUserSession *admin = TableUserSession();
    const TDateTime moment = EncodeDate(2025, 11, 2) + 9.25 / 24;
    {
        TestUserSession clerk;
        clerk.DeniedWrite << QStringLiteral("Tasks.FinishDateTime");
        // The table's access has to be worked out again after the user changes; the same call
        // follows the return of the first session below.
        Tasks()->UpdateAccessByUser();
        TEditFormParams params(Tasks(), task);
        TaskFormExecuteEditFinishing(params, moment);
        TTaskForm *form = OpenTaskForm();
        ASSERT_NE(form, nullptr);
        form->ApplyValues();
        // Closed while the clerk's session still exists, so the form does not outlive the user it
        // was opened for.
        form->ForceClose();
    }
    SetTableUserSession(admin);
    Tasks()->UpdateAccessByUser();
    TTableReadLock lock(Tasks());
    ASSERT_TRUE(Tasks()->Locate(task));
    EXPECT_NEAR(Tasks()->FinishDateTime()->ValueLocal(), moment, 1.0 / 86400);
    EXPECT_TRUE(Tasks()->Finished()->Value());
}

TEST_F(TasksWindow, ResultFilesDroppedWhileFinishingStayOutOfTheFilesTab)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    const TID task = InTransaction([&] {
        return AppendPosted(Tasks(), [&] { Tasks()->Body()->SetAsVariant(TVariant(QStringLiteral("Снять показания"))); });
    });
    // Registered before the dialog opens, since the test needs the form to have its files tab.
    RegisterFilesSubForm();
    TEditFormParams params(Tasks(), task);
    TaskFormExecuteEditFinishing(params, LocalDateTimeNow());
    TTaskForm *form = OpenTaskForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->FilesTab(), nullptr);
    // Starts from another tab, so the move to the finishing tab on drag can be seen.
    form->SetActiveTab(form->Tabs(0));

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("счётчик.txt"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1234");
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(source)});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(form->ActiveTab(), form->FinishTab());
    TFilesSubForm *results = form->FinishFilesSubForm();
    ASSERT_NE(results, nullptr);
    // Row and column -1 with an invalid parent are Qt's way of saying that the drop landed on the
    // view and not on an item.
    results->Model()->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex());
    results->Fill();
    ASSERT_EQ(results->Panel().Count(), 1);
    // A result file is stored under the task's ID followed by "-Result-"; this prefix is what
    // marks it as a result.
    EXPECT_TRUE(results->Panel().Entries(0)->RealName.startsWith(task + QStringLiteral("-Result-")))
        << results->Panel().Entries(0)->RealName.toStdString();

    // The record's own files tab leaves the results out and is read-only.
    form->SetActiveTab(form->FilesTab());
    auto *files = qobject_cast<TFilesSubForm *>(form->FilesSubForm());
    ASSERT_NE(files, nullptr);
    files->Fill();
    EXPECT_EQ(files->Panel().Count(), 0);
    EXPECT_TRUE(files->Panel().ReadOnly());
}

TEST_F(TasksWindow, QuickInsertPutsTheWholeLineIntoTheNotes)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active() && Gen()->TaskFinishTemplates()->Active());
    // 11 characters plus 70 make 81, longer than the 64 at which the menu cuts its captions, so
    // inserting the caption in place of the line would be noticed.
    const QString longLine = QStringLiteral("Проверено, ") + QString(70, u'ж');
    Window.DataBase()->BeginTransaction(etpNormal);
    {
        TTableUpdateLock lock(Gen(), true);
        Gen()->First();
        Gen()->Edit();
        // Mixes a CR LF with an extra bare LF: the list must come out as two lines, with no empty
        // entry and no stray CR.
        Gen()->TaskFinishTemplates()->SetAsVariant(TVariant(QStringLiteral("Сделано\r\n\n") + longLine));
        Gen()->Post();
    }
    Window.DataBase()->EndTransaction();
    const TID task = InTransaction([&] {
        return AppendPosted(Tasks(), [&] { Tasks()->Body()->SetAsVariant(TVariant(QStringLiteral("Вынести мусор"))); });
    });
    TEditFormParams params(Tasks(), task);
    TaskFormExecuteEditFinishing(params, LocalDateTimeNow());
    TTaskForm *form = OpenTaskForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FinishTemplates(), (QStringList{QStringLiteral("Сделано"), longLine}));
    form->InsertFinishTemplate(longLine);
    form->ApplyValues();
    TTableReadLock lock(Tasks());
    ASSERT_TRUE(Tasks()->Locate(task));
    EXPECT_EQ(VarToText(Tasks()->FinishNotes()->AsVariant()), longLine);
}

// The menu of "Быстрая вставка" shows a long line cut to 64 units and "...":
// the cut keeps whole characters, never half of an emoji.
TEST(TaskFinishTemplates, ALongLinesCaptionIsCutBetweenCharacters)
{
    const QString a63(63, u'а');
    // Lies outside the basic plane, so it takes two UTF-16 units in a QString, and a cut by units
    // could fall inside it.
    const QString broom = QStringLiteral("\U0001F9F9");
    // Exactly 64 units stay whole and 65 are cut to 64 plus dots. With 63 letters and the broom,
    // unit 64 is half of the pair, so the cut moves back to 63. With 62 letters the pair ends
    // right at 64 and is kept.
    const struct {
        QString Line, Caption;
    } cases[] = {
        {QStringLiteral("Сделано"), QStringLiteral("Сделано")},
        {a63 + u'б', a63 + u'б'},
        {a63 + QStringLiteral("бв"), a63 + QStringLiteral("б...")},
        {a63 + broom, a63 + QStringLiteral("...")},
        {a63.left(62) + broom + u'в', a63.left(62) + broom + QStringLiteral("...")},
        {a63.left(62) + broom, a63.left(62) + broom},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTaskForm::FinishTemplateCaption(c.Line), c.Caption) << c.Line.toStdString();
}

TEST_F(TasksWindow, TheNotificationOpensTheUsersOpenTasksByLiveFilters)
{
    ASSERT_TRUE(Tasks() && Tasks()->Active());
    // Found by its hint text, not by position; it stays null when no item carries that hint, which
    // the assertion catches.
    TNotifyItem *item = nullptr;
    for (int i = 0; i < Window.NotifyItems()->ItemCount(); ++i)
        if (Window.NotifyItems()->Items(i)->Hint() == QStringLiteral("Есть задания для выполнения"))
            item = Window.NotifyItems()->Items(i);
    ASSERT_NE(item, nullptr);
    ITlmUserSession *admin = TableUserSession();
    {
        TestUserSession clerk;
        clerk.Employee = QStringLiteral("E-CLERK");
        // Calls the item's handler directly while the clerk is the current user, as a click on the
        // notification would.
        item->OnExecute()(item);
    }
    SetTableUserSession(admin);
    // Without an active tab the cast gets a null pointer and returns null, so the assertion
    // reports it.
    auto *grid = qobject_cast<TGridSubForm *>(Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr);
    ASSERT_NE(grid, nullptr);
    TGridFilters &filters = grid->Core().GridFilters();
    // Exactly two user filters are expected, one on the finished flag and one on the executor; a
    // further one would narrow the list unnoticed.
    EXPECT_EQ(filters.UserFilterCount(), 2);
    EXPECT_NE(filters.Find(Tasks()->Finished(), {gfkUser}), nullptr);
    EXPECT_NE(filters.Find(Tasks()->Executor(), {gfkUser}), nullptr);
}

TEST_F(TasksWindow, ARuleWithoutAnEventIsNotSaved)
{
    ASSERT_TRUE(TaskRulesTable && TaskRulesTable->Active());
    auto *rules = static_cast<TTaskRulesTable *>(TaskRulesTable);
    const TID check = Named(TaskTemplatesTable, QStringLiteral("Проверка"));
    auto *form = new TTaskRuleForm;
    form->Build(rules);
    form->ExecuteAdd(TAddFormParams(rules), QStringLiteral("Добавление правила"));
    // Only the template is filled in, so the event is the one required value still missing.
    form->Binds()->FindByField(rules->Template())->SetAsVariant(IDToVar(check));
    try {
        form->ApplyValues();
        // Reached only when ApplyValues returns without throwing, that is, when the incomplete
        // rule was accepted.
        ADD_FAILURE() << "saved without an event";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Значение нужно задать: ") + rules->Event()->Caption());
    }
    // The formula names the fields of the chosen event's table.
    auto *formula = dynamic_cast<TFormulaInEditBind *>(form->Binds()->FindByField(rules->Formula()));
    ASSERT_NE(formula, nullptr);
    form->SelectEvent(TriggerClientCreated);
    EXPECT_EQ(formula->LinksTable(), ClientsTable);
    EXPECT_TRUE(form->AttachRecordRow()->CustomEnabled()) << "a task points at a client";
    form->SelectEvent(TriggerTaskCreated);
    EXPECT_EQ(formula->LinksTable(), TasksTable);
    EXPECT_FALSE(form->AttachRecordRow()->CustomEnabled()) << "a task points at no task";
    // The same form saves once an event is chosen: a refused save leaves it usable with its values
    // kept.
    form->ApplyValues();
    TTableReadLock lock(TaskRulesTable);
    // One record also shows that the refused attempt left nothing behind.
    EXPECT_EQ(TaskRulesTable->RecordCount(), 1);
    form->ForceClose();
}

TEST(TaskDeadlines, TheMenuCountsHoursAsTheyAreAndDaysToNoon)
{
    // The last day of January in a leap year: a month later there is no 31st, so the date must
    // fall back to 29 February. The 2023 case expects the 28th.
    const TDateTime morning = EncodeDate(2024, 1, 31) + 10.0 / 24;
    // Hours are added to the moment itself, so 10:00 becomes 11:00 or 13:00. The day kinds drop
    // the time and take noon, which is the added 0.5; the last case starts at 0.9 of a day, 21:36,
    // and still ends at noon.
    struct Case {
        TTaskDeadlineKind Kind;
        TDateTime Now;
        TDateTime Expected;
    } const cases[] = {
        {tdkIn1Hour, morning, morning + 1.0 / 24},
        {tdkIn3Hours, morning, morning + 3.0 / 24},
        {tdkTomorrow, morning, EncodeDate(2024, 2, 1) + 0.5},
        {tdkInWeek, morning, EncodeDate(2024, 2, 7) + 0.5},
        {tdkInMonth, morning, EncodeDate(2024, 2, 29) + 0.5},
        {tdkInMonth, EncodeDate(2023, 1, 31) + 0.9, EncodeDate(2023, 2, 28) + 0.5},
    };
    // Compared to within a second, because fractions of a day such as 1/24 are not exact in
    // floating point.
    for (const Case &c : cases)
        EXPECT_NEAR(TaskDeadline(c.Kind, c.Now), c.Expected, 1.0 / 86400) << int(c.Kind);
}

TEST(TaskNotification, HiddenWithoutTasksBlinkingForAnImportantOneDue)
{
    TNotifyItems items;
    TNotifyItem *item = items.Add();
    ShowUserTasksOnNotifyItem(item, 0, false);
    EXPECT_FALSE(item->Visible());
    ShowUserTasksOnNotifyItem(item, 2, true);
    EXPECT_TRUE(item->Visible());
    EXPECT_EQ(item->Count(), 2);
    EXPECT_TRUE(item->Blink());
    // The same item is used again after blinking, so the call must switch the blinking off and not
    // only on.
    ShowUserTasksOnNotifyItem(item, 1, false);
    EXPECT_FALSE(item->Blink());
    // A count of zero hides the item even when the important flag is set.
    ShowUserTasksOnNotifyItem(item, 0, true);
    EXPECT_FALSE(item->Visible());
}
