// The SMS channel's processor: the gateway "54" names, the settings each
// gateway needs, and the section's state commands on the tasks.
#include "MessagingFixture.h"
#include "engine/services/unTriggerEvents.h"
#include "messaging/unEmailProcessor.h"
#include "messaging/unMessagingScheduler.h"
#include "messaging/unSMSProcessor.h"

#include <QHash>

#include <memory>

namespace
{

// The SMS processor on the test database's tables with a table of general
// values.
struct SMSProcessorFixture : ::testing::Test {
    MessagingDataBase db;
    TSMSProcessor processor;
    // Keys are the numbers of the general values as text. A key that was never set reads as an
    // empty string, just like one that was cleared.
    QHash<QString, QString> values;

    SMSProcessorFixture()
    {
        // The lambda looks into the table each time it is called, so a test may change a value at
        // any moment without building the processor again.
        processor.SetGeneralValues([this](const QString &AKey) { return values.value(AKey); });
    }
    void SendOnce(const TID &ATask)
    {
        // ExecuteForCurrentTask takes no task: it works on the record under the table's cursor.
        // The lock therefore has to span both Locate and the tick. If Locate fails, the ASSERT
        // leaves this helper only, and the test that called it goes on.
        TTableUpdateLock lock(db.tasks, true);
        ASSERT_TRUE(db.tasks->Locate(ATask));
        processor.ExecuteForCurrentTask(true);
    }
    QString ThreadClass()
    {
        // The caller owns the new thread. Here it is asked for its class name and destroyed on
        // return, without being started.
        std::unique_ptr<TMessagingSenderThread> thread(processor.CreateSenderThread());
        return thread->ClassName();
    }
};

TEST_F(SMSProcessorFixture, EachGatewayNeedsItsOwnValues)
{
    const struct {
        const char *Service;
        QStringList Needed;
        const char *Thread;
    } cases[] = {
        {"VirIzorir", {"51", "50", "52"}, "TVirIzorirSMSThread"},
        {"SMSRU", {"53"}, "TSMSRUThread"},
        {"P1SMS2", {"60"}, "TP1SMS2Thread"},
        {"IQSMS", {"68", "69"}, "TIQSMSThread"},
        {"wappi", {"79", "80"}, "TWappiThread"},
        {"GreenApi", {"104", "105"}, "TGreenApiThread"},
        {"Zadarma", {"73", "74"}, "TZadarmaSMSThread"},
        {"", {"57", "58"}, "TP1SMSThread"},
        // Names are compared exactly: another letter case is the old gateway.
        {"WAPPI", {"57", "58"}, "TP1SMSThread"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Service);
        // Settings of the previous row must go, or a gateway could pass CheckParams on values left
        // over from another one.
        values.clear();
        values[QStringLiteral("54")] = QString::fromLatin1(c.Service);
        EXPECT_EQ(SMSGatewayRequiredValues(QString::fromLatin1(c.Service)), c.Needed);
        // At this point only "54" is filled, which shows that the thread is chosen by the
        // gateway's name alone and does not wait for complete settings.
        EXPECT_EQ(ThreadClass(), QString::fromLatin1(c.Thread));
        for (const QString &key : c.Needed)
            values[key] = QStringLiteral("v") + key;
        EXPECT_EQ(processor.CheckParams(), QString());
        // One value at a time is emptied and then put back, so each refusal is caused by a single
        // key. VirIzorir gets three rounds, without "51", then "50", then "52", with the other two
        // filled each time.
        for (const QString &key : c.Needed) {
            values[key].clear();
            EXPECT_EQ(processor.CheckParams(), QStringLiteral("Задайте настройки отправки сообщений"))
                << qPrintable(key);
            values[key] = QStringLiteral("v") + key;
        }
    }
}

TEST_F(SMSProcessorFixture, WappiWithoutItsTokenPausesEveryRunningTaskAtItsFirstTick)
{
    values[QStringLiteral("54")] = QStringLiteral("wappi");
    // Only the first of the two values wappi needs is given: "79" is filled and "80" stays empty,
    // so the settings are incomplete.
    values[QStringLiteral("79")] = QStringLiteral("profile");
    const TID first = db.AddTask({QStringLiteral("79990000001")});
    const TID second = db.AddTask({QStringLiteral("79990000002")});
    // Each task gets a tick of its own. Pausing the first one must not keep the second from being
    // examined and paused with the same mode.
    for (const TID &task : {first, second}) {
        SendOnce(task);
        EXPECT_EQ(db.State(task), mtsPaused);
        EXPECT_EQ(db.PauseMode(task), mpmNoSettings);
    }
    EXPECT_FALSE(processor.IsSending());
    EXPECT_EQ(db.Statuses(first), QList<int>{mssNotDone});
}

TEST_F(SMSProcessorFixture, AnEmptyGatewayIsTheOldP1SMSAndNeedsItsLoginAndPassword)
{
    // "54" is left unset, which reads as the empty name and selects the old gateway. That one
    // needs "57" and "58", and since "58" is missing the task is paused.
    values[QStringLiteral("57")] = QStringLiteral("login");
    const TID task = db.AddTask({QStringLiteral("79990000001")});
    SendOnce(task);
    EXPECT_EQ(db.State(task), mtsPaused);
    EXPECT_EQ(ThreadClass(), QStringLiteral("TP1SMSThread"));
}

TEST(SMSProcessorRegistry, BothChannelsRegisterOnceAndForgetFreedProcessors)
{
    // The registry is shared by the whole process, so whatever earlier tests registered is freed
    // first, and the result is checked as a difference from the count taken here.
    FreeTriggerProcessors();
    const int before = TriggerProcessorCount();
    RegisterMessagingProcessors();
    // The second call must add nothing: the count grows by 2, not by 4.
    RegisterMessagingProcessors();
    EXPECT_EQ(TriggerProcessorCount(), before + 2);
    ASSERT_NE(SMSProcessor(), nullptr);
    ASSERT_NE(EmailProcessor(), nullptr);
    EXPECT_EQ(SMSProcessor()->ClassName(), QStringLiteral("TSMSProcessor"));
    // Freeing must also reset what the two accessors return, otherwise they would hand out
    // pointers to deleted processors.
    FreeTriggerProcessors();
    EXPECT_EQ(SMSProcessor(), nullptr);
    EXPECT_EQ(EmailProcessor(), nullptr);
}

TEST_F(SMSProcessorFixture, StopFinishesEverySelectedTaskAndPauseClearsThePauseMode)
{
    const TID first = db.AddTask({QStringLiteral("1")});
    const TID second = db.AddTask({QStringLiteral("2")});
    MessagingSetTasksState(db.tasks, {first, second}, mtcPause);
    EXPECT_EQ(db.State(first), mtsPaused);
    EXPECT_EQ(db.State(second), mtsPaused);
    // Both tasks are paused by now, so this is a stop from the paused state, which the commands
    // allow for a selection of two but not for a single task.
    MessagingSetTasksState(db.tasks, {first, second}, mtcStop);
    EXPECT_EQ(db.State(first), mtsFinished);
    EXPECT_EQ(db.State(second), mtsFinished);
    // A task gone meanwhile is skipped.
    EXPECT_NO_THROW(MessagingSetTasksState(db.tasks, {TID(QStringLiteral("ZZZ"))}, mtcStart));
}

TEST_F(SMSProcessorFixture, StartingATaskPausedAfterTenFailuresClearsItsCount)
{
    const TID failed = db.AddTask({QStringLiteral("1")});
    const TID byUser = db.AddTask({QStringLiteral("2")});
    // Both tasks get the same state and the same count and differ only in the pause mode, so a
    // different outcome after the start can come from that mode alone.
    db.InTransaction([&] {
        TTableUpdateLock lock(db.tasks, true);
        for (const TID &task : {failed, byUser}) {
            db.tasks->Locate(task);
            db.tasks->Edit();
            db.tasks->State()->SetValue(mtsPaused);
            db.tasks->LastFailCount()->SetValue(MessagingFailsToPause);
            if (task == failed)
                db.tasks->PauseMode()->SetValue(mpmFailedInRow);
            db.tasks->Post();
        }
        return TID();
    });
    MessagingSetTasksState(db.tasks, {failed, byUser}, mtcStart);
    EXPECT_EQ(db.State(failed), mtsRunning);
    EXPECT_EQ(db.Counter(failed, db.tasks->LastFailCount()), 0);
    // The count is emptied, not set to zero. A null field also reads as 0, so the check above
    // could not tell the two apart.
    EXPECT_TRUE(db.TaskValue<bool>(failed, [&] { return db.tasks->LastFailCount()->IsNull(); }));
    // Its pause mode stays; a task paused otherwise keeps its count.
    EXPECT_EQ(db.PauseMode(failed), mpmFailedInRow);
    EXPECT_EQ(db.Counter(byUser, db.tasks->LastFailCount()), MessagingFailsToPause);
}

TEST(MessagingTaskCommands, EnabledBySelectionAndState)
{
    // Stop is refused for one paused task but offered for two, since State describes a single task
    // and tells nothing sure about a larger selection. With nothing selected, Start is refused
    // even though the state given would allow it.
    const struct {
        TMessagingTaskCommand Command;
        int Selected, State;
        bool Enabled;
    } cases[] = {
        {mtcStop, 1, mtsPaused, false},   {mtcStop, 2, mtsPaused, true},
        {mtcStop, 1, mtsRunning, true},   {mtcPause, 1, mtsRunning, true},
        {mtcPause, 1, mtsFinished, false}, {mtcStart, 1, mtsPaused, true},
        {mtcStart, 1, mtsRunning, false}, {mtcStart, 0, mtsPaused, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessagingTaskCommandEnabled(c.Command, c.Selected, c.State), c.Enabled)
            << c.Command << ' ' << c.Selected << ' ' << c.State;
}

} // namespace
