// The scheduling of sends: the timers, the random pick among this
// workstation's due tasks, the notification items and their result timer,
// and sending a task once more.
#include "MessagingFixture.h"
#include "messaging/unMessagingScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Timers on a clock the test moves.
struct MessagingFakeClock;

// Has no time of its own: it fires only from within MessagingFakeClock::Advance, on the test's
// thread.
class MessagingFakeTimer : public IMessagingTimer
{
public:
    explicit MessagingFakeTimer(MessagingFakeClock *AClock) : FClock(AClock) {}
    // Leaves Due alone, so a new interval counts only from the next firing or the next
    // SetEnabled(true).
    void SetInterval(qint64 AMilliseconds) override { FInterval = AMilliseconds; }
    qint64 Interval() const override { return FInterval; }
    void SetEnabled(bool AValue) override;
    bool Enabled() const override { return FEnabled; }
    void SetOnTimer(std::function<void()> AHandler) override { FHandler = std::move(AHandler); }

    // A point on the fake clock in milliseconds, not a time left.
    qint64 Due = 0;
    std::function<void()> FHandler;
    int Restarts = 0;

private:
    MessagingFakeClock *FClock;
    qint64 FInterval = 0;
    bool FEnabled = false;
};

struct MessagingFakeClock {
    qint64 Now = 0;
    // Not owned: the timers belong to whoever called the factory, so Advance may be called only
    // while they live.
    std::vector<MessagingFakeTimer *> Timers;
    // Moves on, firing the timers that come due on the way.
    void Advance(qint64 AMilliseconds)
    {
        const qint64 end = Now + AMilliseconds;
        for (;;) {
            MessagingFakeTimer *next = nullptr;
            // Picks the earliest enabled timer due up to and including the end; on a tie the one
            // made first wins, as the comparison is strict. The search starts afresh after each
            // firing because a handler may start, stop or move timers.
            for (MessagingFakeTimer *t : Timers)
                if (t->Enabled() && t->Due <= end && (!next || t->Due < next->Due))
                    next = t;
            if (!next)
                break;
            // Time and the next due point are set before the handler runs, so a timer restarted in
            // the handler counts from the moment of firing and its new Due is not overwritten. An
            // enabled timer with interval 0 would keep the loop from ending unless its handler
            // changes that.
            Now = next->Due;
            next->Due = Now + next->Interval();
            if (next->FHandler)
                next->FHandler();
        }
        Now = end;
    }
    TMessagingTimerFactory Factory()
    {
        // The raw pointer is listed before ownership passes to the caller. The lambda holds the
        // clock's address, so the clock must outlive the factory.
        return [this] {
            auto timer = std::make_unique<MessagingFakeTimer>(this);
            Timers.push_back(timer.get());
            return timer;
        };
    }
};

void MessagingFakeTimer::SetEnabled(bool AValue)
{
    // Enabling a timer that already runs starts its count again, which is what lets a later result
    // prolong the display of the earlier ones.
    if (AValue) {
        ++Restarts;
        Due = FClock->Now + FInterval;
    }
    FEnabled = AValue;
}

struct MessagingItemsShown {
    bool Processing = false;
    int Count = 0;
    bool Success = false;
    bool Fail = false;
    // The callbacks write into this object, so it must outlive the scheduler that holds them.
    TMessagingSchedulerItems Items()
    {
        return {[this](bool AVisible, int ACount) {
                    Processing = AVisible;
                    Count = ACount;
                },
                [this](bool AVisible) { Success = AVisible; },
                [this](bool AVisible) { Fail = AVisible; }};
    }
};

struct MessagingSchedulerFixture : ::testing::Test {
    MessagingDataBase db;
    MessagingFakeClock clock;
    MessagingItemsShown shown;
    QList<int> picks;   // the random answers, in turn
    QList<int> offered; // the counts the random pick was asked for
    // Declared last and so destroyed first, while the processor, tables, clock and items it refers
    // to still exist.
    std::unique_ptr<TMessagingScheduler> scheduler;

    // Called after the test has added its tasks, so the scheduler finds them when it starts. The
    // random pick is replaced by the next value of picks, or 0 when there is none.
    void Start()
    {
        scheduler = std::make_unique<TMessagingScheduler>(
            &db.processor, db.tasks, [] { return qint64(7000); }, shown.Items(), clock.Factory(),
            [this](int ACount) {
                offered << ACount;
                return picks.isEmpty() ? 0 : picks.takeFirst();
            });
        scheduler->Start();
    }
    // Lets the queued write-back of a finished thread run.
    void SettleSend()
    {
        // Both steps are needed: the wait lets the thread finish, and only processEvents then runs
        // the write-back on this thread. Without the second the send would still count as under
        // way.
        if (TMessagingSenderThread *thread = db.processor.Thread())
            thread->wait();
        QCoreApplication::processEvents();
    }
};

TEST_F(MessagingSchedulerFixture, DueTasksAlternateAtRandomAndOtherWorkstationsAreLeft)
{
    const TID first = db.AddTask(QStringList(3, QStringLiteral("1")), QStringLiteral("A1B"),
                                 QStringLiteral("первое"));
    db.AddTask(QStringList(3, QStringLiteral("2")), QStringLiteral("C0D"), QStringLiteral("чужое"));
    const TID second = db.AddTask(QStringList(3, QStringLiteral("3")), QStringLiteral("A1B"),
                                  QStringLiteral("второе"));
    Start();
    EXPECT_TRUE(shown.Processing);
    // Three recipients in each of the two tasks of this machine; the three of "C0D" are not
    // counted.
    EXPECT_EQ(shown.Count, 6);
    // Indexes into the two due tasks: 1 is the second, 0 the first, so the bodies go out as
    // second, first, second, second. That gives the second task its three sends, and it finishes.
    picks = {1, 0, 1, 1};
    // The first tick after 3 s, then every 7 s.
    clock.Advance(2999);
    EXPECT_TRUE(db.processor.Script.Bodies.isEmpty());
    clock.Advance(1);
    EXPECT_EQ(scheduler->SendTimer()->Interval(), 7000);
    SettleSend();
    for (int i = 0; i < 3; ++i) {
        clock.Advance(7000);
        SettleSend();
    }
    EXPECT_EQ(db.processor.Script.Bodies,
              (QStringList{QStringLiteral("второе"), QStringLiteral("первое"),
                           QStringLiteral("второе"), QStringLiteral("второе")}));
    EXPECT_EQ(offered, (QList<int>{2, 2, 2, 2}));
    EXPECT_EQ(db.Counter(first, db.tasks->SentCount()), 1);
    EXPECT_EQ(db.Counter(second, db.tasks->SentCount()), 3);
    EXPECT_EQ(db.State(second), mtsFinished);
    // The first task has sent 1 of 3 and the second all 3, so 2 recipients are left.
    EXPECT_EQ(shown.Count, 2);
    EXPECT_TRUE(shown.Success);
}

TEST_F(MessagingSchedulerFixture, AFutureTaskIsSkippedButKeepsTheCount)
{
    const TID task = db.AddTask({QStringLiteral("1")});
    db.BeginTransaction(etpLow);
    EditRecord(db.tasks, task, [&] {
        // A TDateTime counts days, so 1.0 / 24 is one hour: 11:15 against the fixed 10:15.
        db.tasks->SendAfter()->SetValue(MessagingNow() + 1.0 / 24);
    });
    db.EndTransaction();
    Start();
    // Covers four ticks, at 3, 10, 17 and 24 s. No task is due at them, so the random pick is not
    // even asked.
    clock.Advance(3000 + 7000 * 3);
    SettleSend();
    EXPECT_TRUE(db.processor.Script.Bodies.isEmpty());
    EXPECT_EQ(db.tasks->ProcessingCount(), 1);
    EXPECT_EQ(offered.size(), 0);
    // Brings the time exactly to SendAfter, which already counts as due.
    MessagingNow() += 1.0 / 24;
    clock.Advance(7000);
    SettleSend();
    EXPECT_EQ(db.processor.Script.Bodies.size(), 1);
    EXPECT_EQ(db.State(task), mtsFinished);
    // The time is shared by the whole program, so the hour is taken back for the tests that
    // follow.
    MessagingNow() -= 1.0 / 24;
}

TEST_F(MessagingSchedulerFixture, NoSecondSendWhileOneIsUnderWay)
{
    db.AddTask(QStringList(2, QStringLiteral("1")));
    Start();
    clock.Advance(3000);
    ASSERT_TRUE(db.processor.IsSending());
    // Waits for the thread without processing events, so the write-back stays queued and the tick
    // at 10 s finds the send still open. After SettleSend the tick at 17 s sends to the second
    // recipient.
    db.processor.Thread()->wait();
    // The result is not written yet: the next tick starts nothing.
    clock.Advance(7000);
    EXPECT_EQ(db.processor.ThreadsMade, 1);
    SettleSend();
    clock.Advance(7000);
    SettleSend();
    EXPECT_EQ(db.processor.ThreadsMade, 2);
}

TEST_F(MessagingSchedulerFixture, ResultItemsHideTwelveSecondsAfterTheLastResult)
{
    const TID one = db.AddTask({QStringLiteral("1")});
    const TID two = db.AddTask({QStringLiteral("2")});
    // Only the first send is scripted; the second finds the script empty and succeeds.
    db.processor.Script.Push({mssFailure});
    picks = {0, 0};
    Start();
    clock.Advance(3000); // sends "one", which fails and stops for it
    SettleSend();
    EXPECT_EQ(db.State(one), mtsPaused);
    EXPECT_EQ(db.PauseMode(one), mpmFailedRecipients);
    EXPECT_TRUE(shown.Fail);
    EXPECT_FALSE(shown.Success);
    clock.Advance(7000); // 10 s: "two" succeeds, the count starts again
    SettleSend();
    EXPECT_EQ(db.State(two), mtsFinished);
    EXPECT_TRUE(shown.Success);
    EXPECT_FALSE(shown.Processing);
    // The second result came at 10 s, so the items stay until 22 s. This stops at 21.999 s, well
    // past the 15 s that the first result alone would have given.
    clock.Advance(11999);
    EXPECT_TRUE(shown.Fail);
    EXPECT_TRUE(shown.Success);
    clock.Advance(1);
    EXPECT_FALSE(shown.Fail);
    EXPECT_FALSE(shown.Success);
    // Hiding the items also empties both lists of results and stops the timer.
    EXPECT_TRUE(db.tasks->LastFailTasks().isEmpty());
    EXPECT_TRUE(db.tasks->LastSuccessTasks().isEmpty());
    EXPECT_FALSE(scheduler->ResultTimer()->Enabled());
}

TEST_F(MessagingSchedulerFixture, SendingAgainResetsEveryRecipientAndKeepsTheMachine)
{
    // Not this workstation's machine, so the later check shows that sending again leaves the task
    // with its old one. SendOnce goes straight to the processor, past the scheduler's choice of
    // tasks.
    const TID task = db.AddTask({QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("C0D"));
    db.processor.Script.Push({mssSuccess, mssFailure});
    // One call sends to one recipient, so two calls use up both statuses: a success, then the
    // failure that pauses the task.
    db.SendOnce(task);
    db.SendOnce(task);
    // Stopped for the failed recipient; sent again, every recipient goes again.
    ASSERT_EQ(db.State(task), mtsPaused);
    MessagingSendAgain(db.tasks, task);
    EXPECT_EQ(db.State(task), mtsRunning);
    EXPECT_TRUE(db.TaskValue<bool>(task, [&] { return db.tasks->PauseMode()->IsNull(); }));
    // The recipient who had already succeeded is reset as well, and the counters start from 0 with
    // it.
    EXPECT_EQ(db.Statuses(task), (QList<int>{mssNotDone, mssNotDone}));
    EXPECT_EQ(db.Counter(task, db.tasks->SentCount()), 0);
    EXPECT_EQ(db.Counter(task, db.tasks->SuccessCount()), 0);
    EXPECT_EQ(db.TaskValue<QString>(task, [&] { return db.tasks->MachineID()->Value(); }),
              QStringLiteral("C0D"));
    EXPECT_THROW(MessagingSendAgain(db.tasks, QStringLiteral("нет такого")), Exception);
}

} // namespace
