// The trigger-event picker and the record window's "Вызвать событие...", and
// the messaging view's notification items.
#include "../messaging/MessagingFixture.h"
#include "../common/Screenshots.h"
#include "../common/TestFolder.h"
#include "../shell/ShellFixture.h"
#include "RecordFormFixture.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unTriggerEvents.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingView.h"
#include "forms/messaging/unSelectTriggerEventForm.h"
#include "forms/pickers/unGridForm.h"
#include "messaging/unTriggerEventsTable.h"
#include "shell/unNotifyItems.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Tests the choice and manual firing of trigger events, then the notification items of a channel
// view. The picker is modal, so its tests queue a callback first and work the window from inside
// the blocking call; the record window's test replaces the picker with a hook instead. The
// registered events outlive each test and refer to the table through the address of this pointer,
// which the fixture aims at its own table and clears at the end. Hooks, trigger processor and
// scheduling are global too and are put back after use.
TTlmTable *MessagingFormsThings = nullptr;

// Handling an event can post further ones, so a single pass may leave the grid half updated.
void MessagingFormsSettle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Four events on the things table; a rule uses 902.
struct MessagingPickerFixture : ::testing::Test {
    RecordFormDataBase db;
    TCustomRulesTable *rules = db.Add<TCustomRulesTable>(QStringLiteral("TestRules"),
                                                         QStringLiteral("R9"));

    MessagingPickerFixture()
    {
        MessagingFormsThings = db.things;
        // The count taken here is given back in the destructor; the two calls must stay paired.
        rules->IncRefCount();
        // The registry lives as long as the test program: the events are
        // registered once, as the program registers its own (a second
        // registration would list each event twice).
        TTriggerEvents &events = TriggerEvents();
        const struct {
            int ID;
            const char16_t *Caption;
        } things[] = {{901, u"Вещь создана"},
                      {902, u"Вещь продана"},
                      {903, u"Вещь списана"},
                      {904, u"Вещь потеряна"}};
        // Each ID is checked on its own, so an event already in the registry is left as it is.
        for (const auto &thing : things)
            if (!events.ItemByID(thing.ID))
                events.Add(&MessagingFormsThings, thing.ID, QString::fromUtf16(thing.Caption));
        db.BeginTransaction(etpNormal);
        // This single rule makes 902 the used event; 901, 903 and 904 stay unused, which the
        // picker's counts depend on.
        AddRecord(rules, [&] { rules->Event()->SetValue(902); });
        db.EndTransaction();
        RegisterMessagingForms();
    }
    ~MessagingPickerFixture() override
    {
        rules->DecRefCount();
        // Tests put lambdas holding references to their locals into these hooks, so they are
        // emptied before the next test can reach them.
        EditFormHooks() = {};
        SetMessagingTemplatePicker({});
        MessagingFormsThings = nullptr;
    }
};

TEST_F(MessagingPickerFixture, ThreeNumbersListThreeAndUnusedShowAfterTheFilterAsImportant)
{
    EXPECT_TRUE(IsTriggerEventUsedAnywhere(&db, 902));
    EXPECT_FALSE(IsTriggerEventUsedAnywhere(&db, 901));
    int firstShown = -1, allShown = -1, importantRows = 0;
    QString caption;
    // Must be queued before the picker is called: the call below blocks in the window's own event
    // loop, and that loop runs this lambda. An ASSERT in here leaves only the lambda, not the
    // test.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        MessagingFormsSettle();
        TGridCore &core = form->GridSubForm()->Core();
        // Of the offered 901, 902 and 904 only 902 has a rule, so the filtered grid shows 1 row;
        // without the filter it shows all 3.
        firstShown = core.Model().NodeCount();
        core.ResetUserFilters();
        MessagingFormsSettle();
        allShown = core.Model().NodeCount();
        auto *table = dynamic_cast<TTriggerEventsTable *>(core.Table());
        ASSERT_NE(table, nullptr);
        table->ForEachRead(
            [&] {
                // Counts the rows coloured as important. These should be the offered events
                // without a rule, 901 and 904, which gives 2.
                if (table->CurrentColoring(table->NameField()) == tclImportant)
                    ++importantRows;
            },
            feoNoSetWaitCursor);
        core.SetSelectedIDs({});
        table->BeginRead();
        // The index counts from zero, so 2 is the third row, event 904. The current record is
        // moved and read between BeginRead and EndRead, and only its ID is carried out.
        table->SetCurrentRecordIndex(2);
        const TID third = table->Cur();
        table->EndRead();
        core.SetSelectedIDs({third});
        // Accepting the window ends its loop, and the blocked call returns with the selected
        // event.
        form->OKButton()->click();
    });
    int event = 0;
    EXPECT_TRUE(SelectTriggerEventFormExecute(QStringLiteral("Выберите событие"), event,
                                              {901, 902, 904}, &db));
    EXPECT_EQ(caption, QStringLiteral("Выберите событие"));
    EXPECT_EQ(firstShown, 1);
    EXPECT_EQ(allShown, 3);
    EXPECT_EQ(importantRows, 2);
    EXPECT_EQ(event, 904);
    // Cancelled: no choice, the event as it was.
    QTimer::singleShot(0, [] {
        QWidget *form = QApplication::activeModalWidget();
        ASSERT_NE(form, nullptr);
        form->close();
    });
    // The variable still holds 904 from the first choice, so this shows that closing the window
    // neither clears nor replaces it.
    EXPECT_FALSE(SelectTriggerEventFormExecute(QStringLiteral("Выберите событие"), event, {}, &db));
    EXPECT_EQ(event, 904);
}

TEST_F(MessagingPickerFixture, TheRecordWindowFiresThePickedEventByHandForItsRecord)
{
    const TID thing = db.AddThing([&] { db.things->Name->SetValue(QStringLiteral("Лодка")); });
    QList<std::pair<int, TTriggerEventProcessKind>> fired;
    TID firedFor;
    // Takes the place of the real processing and records what reaches it. It refers to locals of
    // this test and is therefore removed again below.
    TTlmTable::SetTriggerProcessor(
        [&](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind AKind) {
            fired.append({AEvent, AKind});
            firedFor = AParams.FSourceRecord;
        });
    auto *form = new TSimpleEditForm();
    // The guard becomes null if the window deletes itself, and deleting null does nothing, so the
    // cleanup below holds either way.
    QPointer<TEditForm> guard(form);
    form->Initialize(db.things, {});
    form->ExecuteEdit(TEditFormParams(db.things, thing), QStringLiteral("Вещь"));
    MessagingFormsSettle();
    ASSERT_NE(form->CallTriggerAction(), nullptr);
    EXPECT_TRUE(form->CallTriggerAction()->isVisible());
    QStringList asked;
    // Answers as a user who picks 903. The caption is noted to prove that the command asked once
    // and with the right title.
    EditFormHooks().EventPicker = [&](const QString &ACaption, TTlmTable *, int &AEvent) {
        asked << ACaption;
        AEvent = 903;
        return true;
    };
    form->CallTriggerAction()->trigger();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Выберите событие")});
    // Exactly one firing is required, and the assert also protects the indexing that follows.
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired[0].first, 903);
    EXPECT_EQ(fired[0].second, tepkManual);
    EXPECT_EQ(firedFor, thing);
    TTlmTable::SetTriggerProcessor({});
    delete guard.data();

    // A table without events shows no command.
    auto *tags = new TSimpleEditForm();
    QPointer<TEditForm> tagsGuard(tags);
    tags->Initialize(db.tags, {});
    const TID tag = db.AddTag(QStringLiteral("Синяя"));
    tags->ExecuteEdit(TEditFormParams(db.tags, tag), QStringLiteral("Метка"));
    MessagingFormsSettle();
    EXPECT_FALSE(tags->CallTriggerAction()->isVisible());
    delete tagsGuard.data();
}

TEST_F(MessagingPickerFixture, AManualOnlyRuleRunsByHandNeverAutomatically)
{
    db.BeginTransaction(etpNormal);
    const TID manual = AddRecord(rules, [&] {
        rules->Event()->SetValue(901);
        rules->ProcessKind()->SetValue(TCustomRulesTable::rpkManualOnly);
    });
    db.EndTransaction();
    TTriggerEvent *event = TriggerEvents().ItemByID(901);
    TTriggerEventParams params;
    // The rule is judged as the table's current record, so the lock is held from Locate through
    // both questions.
    TTableReadLock lock(rules);
    ASSERT_TRUE(rules->Locate(manual));
    // Rule, event and parameters are the same in both calls; only the kind of firing differs, so
    // it alone decides the answer.
    EXPECT_FALSE(rules->CurrentAcceptTriggerEvent(tepkAutomatic, event, params));
    EXPECT_TRUE(rules->CurrentAcceptTriggerEvent(tepkManual, event, params));
}

// A channel view over the test channel of the messaging tests.
class TTestMessagingView : public TMessagingView
{
public:
    // Not owned. The overrides dereference it without a check, so it must be set before CreateEx
    // and the database must outlive the view.
    MessagingDataBase *Db = nullptr;
    TMessagingSenderProcessor *MessagingProcessor() override { return &Db->processor; }
    TTlmTable *RecipientsTable() override { return Db->recipients; }
    TMessagingTasksTable *TasksTable() override { return Db->tasks; }
    TTlmTable *TemplatesTable() override { return Db->templates; }
};

TEST(MessagingView, NotificationItemsFollowTheTasks)
{
    MessagingDataBase db;
    TNotifyItems items;
    TViewsContainer container(nullptr, &items);
    TViewDescriptor descriptor;
    TTestMessagingView view;
    view.Db = &db;
    view.CreateEx(&descriptor, &container);
    QList<std::function<void()>> fire;
    // Supplies timers that remember their interval and enabled state but drop the callback, so
    // they never fire. The test makes the first step itself through FirstTimer, and the interval
    // the scheduler sets can still be read back.
    TMessagingView::SetSchedulingForTests(
        [] {
            struct Timer : IMessagingTimer {
                qint64 I = 0;
                bool E = false;
                void SetInterval(qint64 A) override { I = A; }
                qint64 Interval() const override { return I; }
                void SetEnabled(bool A) override { E = A; }
                bool Enabled() const override { return E; }
                void SetOnTimer(std::function<void()>) override {}
            };
            return std::unique_ptr<IMessagingTimer>(new Timer);
        },
        {});
    // One task with three recipients, all the same string. The expected count of 3 shows that
    // recipients are counted, not tasks, and that equal ones are not merged.
    db.AddTask(QStringList(3, QStringLiteral("1")));
    view.FirstTimer();
    ASSERT_NE(view.ProcessingNotifyItem(), nullptr);
    EXPECT_EQ(items.ItemCount(), 3);
    EXPECT_TRUE(view.ProcessingNotifyItem()->Visible());
    EXPECT_EQ(view.ProcessingNotifyItem()->Count(), 3);
    EXPECT_EQ(view.ProcessingNotifyItem()->Hint(), QStringLiteral("Выполняется отправка..."));
    EXPECT_FALSE(view.SuccessResultNotifyItem()->Visible());
    // The hint is checked without regard to whether the item is visible.
    EXPECT_EQ(view.FailResultNotifyItem()->Hint(), QStringLiteral("Есть неуспешные отправки"));
    EXPECT_EQ(view.Scheduler()->SendTimer()->Interval(), 3000);
    // The timer factory is static and would otherwise stay in force for later tests.
    TMessagingView::SetSchedulingForTests({}, {});
}

} // namespace

namespace
{

// The picker as it opens (only the events some rule uses) and with the filter
// removed (the unused ones coloured).
struct MessagingPickerPictures : MessagingPickerFixture {
    GlobalFixture global;
    TestFolder temp;
};

TEST_F(MessagingPickerPictures, TriggerEventPicker)
{
    // Queued ahead of the modal call for the same reason as in the picker's test; closing the
    // window at the end lets that call return.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // The grid has to finish loading before the picture is taken, and again after the filter
        // is removed.
        MessagingFormsSettle();
        SaveScreenshot(form, QStringLiteral("trigger-event-picker"), temp.path());
        form->GridSubForm()->Core().ResetUserFilters();
        MessagingFormsSettle();
        SaveScreenshot(form, QStringLiteral("trigger-event-picker-all"), temp.path());
        form->close();
    });
    // Passed only because the call needs a variable to write to; the window is closed without a
    // choice and the result is not checked.
    int event = 902;
    SelectTriggerEventFormExecute(QStringLiteral("Выберите событие"), event, {}, &db);
}

} // namespace
