#pragma once
// The scheduling of a channel's sends, which the channel's view runs from the
// main window's first timer: the send timer first ticks after 3,000 ms, then
// every send interval; at each tick, unless a send is under way, it picks at
// random one running task of this workstation whose send time has come and
// starts its next send. It also keeps the view's three notification items
// (sending, sent successfully, failures) in step with the tasks table's
// watch; the result items hide 12 s after the last result.
//
// The timers and the random pick are injectable (tests drive them by hand);
// time comes from the network-corrected clock.
#include "base/values/cuID.h"

#include <functional>
#include <memory>

class TMessagingSenderProcessor;
class TMessagingTasksTable;

// A timer the scheduler drives.
class IMessagingTimer
{
public:
    virtual ~IMessagingTimer() = default;
    virtual void SetInterval(qint64 AMilliseconds) = 0;
    virtual qint64 Interval() const = 0;
    virtual void SetEnabled(bool AValue) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetOnTimer(std::function<void()> AHandler) = 0;
};
using TMessagingTimerFactory = std::function<std::unique_ptr<IMessagingTimer>()>;
// A timer over QTimer (the default).
std::unique_ptr<IMessagingTimer> CreateMessagingTimer();

// What the scheduler shows: the sending item (with the messages left), the
// success item and the fail item.
struct TMessagingSchedulerItems {
    std::function<void(bool AVisible, int ACount)> Processing;
    std::function<void(bool AVisible)> Success;
    std::function<void(bool AVisible)> Fail;
};

class TMessagingScheduler
{
public:
    static constexpr qint64 FirstSendInterval = 3000;
    static constexpr qint64 ResultInterval = 12000;

    // AInterval gives the channel's send interval; ARandom an index below its
    // argument (QRandomGenerator when empty); AOnError gets what a tick
    // raised (logged when empty).
    TMessagingScheduler(TMessagingSenderProcessor *AProcessor, TMessagingTasksTable *ATasks,
                        std::function<qint64()> AInterval, TMessagingSchedulerItems AItems,
                        TMessagingTimerFactory ATimers = {},
                        std::function<int(int ACount)> ARandom = {},
                        std::function<void()> AOnError = {});
    // Stops watching the tasks table.
    ~TMessagingScheduler();
    TMessagingScheduler(const TMessagingScheduler &) = delete;
    TMessagingScheduler &operator=(const TMessagingScheduler &) = delete;

    // Creates the timers, switches the watch on and shows the items' state.
    void Start();

    // The send timer's tick (see the header comment).
    void SendNextMessageTimerTimer();
    // The tasks table's watch changed.
    void ProcessingTasksChange();
    // The result timer's tick: hides the result items and resets the
    // finished tasks.
    void ResultTimerTimer();
    // Under the tasks table's update lock: picks a due task at random and
    // starts its send; false when there is none.
    bool LocateSendTask();

    IMessagingTimer *SendTimer() const { return FSendTimer.get(); }
    IMessagingTimer *ResultTimer() const { return FResultTimer.get(); }
    TMessagingTasksTable *Tasks() const { return FTasks; }

private:
    void RestartResultTimer();

    TMessagingSenderProcessor *FProcessor;
    TMessagingTasksTable *FTasks;
    std::function<qint64()> FInterval;
    TMessagingSchedulerItems FItems;
    TMessagingTimerFactory FTimers;
    std::function<int(int)> FRandom;
    std::function<void()> FOnError;
    std::unique_ptr<IMessagingTimer> FSendTimer;
    std::unique_ptr<IMessagingTimer> FResultTimer;
};

// Sends a task once more: every recipient back to "not done" (the successful
// ones too), the task running with its counters cleared; its machine stays.
// Raises when the task is missing.
void MessagingSendAgain(TMessagingTasksTable *ATasks, const TID &ATask);

// The section's state commands, each task edited and posted on its own in a
// transaction of its own; a missing task is skipped.
enum TMessagingTaskCommand { mtcStart, mtcPause, mtcStop };
// Start: running, and a task paused after failures in a row gets its failure
// count cleared (its pause mode stays). Pause: paused. Stop: finished. Pause
// and stop clear the pause mode.
void MessagingSetTasksState(TMessagingTasksTable *ATasks, const TIDs &ATaskIDs,
                            TMessagingTaskCommand ACommand);
// Whether a state command stays enabled for the selection: any command for
// more than one task; for one, start when it is paused, pause and stop when
// it runs.
bool MessagingTaskCommandEnabled(TMessagingTaskCommand ACommand, int ASelectedCount,
                                 int ACurrentState);
