/*
 * Turns timer ticks into message sends, and state commands on tasks into table edits. Start wires
 * two timers and the tasks table's watch; a send tick leads through LocateSendTask to the
 * processor, which works on whichever task record is current at that moment. The watch brings
 * control back to ProcessingTasksChange, which updates the items and restarts the hiding timer.
 * The free functions at the end do not use the scheduler: they rewrite states, counters and
 * recipient statuses in the tables, where a later tick finds them.
 */
#include "messaging/unMessagingScheduler.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "messaging/unMessaging.h"
#include "messaging/unMessagingSenderProcessor.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace
{

class TMessagingQTimer : public IMessagingTimer
{
public:
    // The connection has no context object, but it ends together with FTimer, which is a member,
    // so the lambda cannot run once this object is gone.
    TMessagingQTimer() { QObject::connect(&FTimer, &QTimer::timeout, [this] { Fire(); }); }
    // QTimer takes an int here, so the value has to stay within 2,147,483,647 ms, a little under
    // 25 days.
    void SetInterval(qint64 AMilliseconds) override { FTimer.setInterval(int(AMilliseconds)); }
    qint64 Interval() const override { return FTimer.interval(); }
    void SetEnabled(bool AValue) override
    {
        if (AValue)
            FTimer.start();
        else
            FTimer.stop();
    }
    bool Enabled() const override { return FTimer.isActive(); }
    void SetOnTimer(std::function<void()> AHandler) override { FHandler = std::move(AHandler); }

private:
    void Fire()
    {
        if (FHandler)
            FHandler();
    }

    QTimer FTimer;
    std::function<void()> FHandler;
};

} // namespace

std::unique_ptr<IMessagingTimer> CreateMessagingTimer()
{
    return std::make_unique<TMessagingQTimer>();
}

TMessagingScheduler::TMessagingScheduler(TMessagingSenderProcessor *AProcessor,
                                         TMessagingTasksTable *ATasks,
                                         std::function<qint64()> AInterval,
                                         TMessagingSchedulerItems AItems,
                                         TMessagingTimerFactory ATimers,
                                         std::function<int(int)> ARandom,
                                         std::function<void()> AOnError)
    : FProcessor(AProcessor), FTasks(ATasks), FInterval(std::move(AInterval)),
      FItems(std::move(AItems)), FTimers(ATimers ? std::move(ATimers) : &CreateMessagingTimer),
      FRandom(std::move(ARandom)), FOnError(std::move(AOnError))
{
    // The default pick yields 0 to ACount - 1, so ACount must be above zero; LocateSendTask sees
    // to that by leaving early on an empty list.
    if (!FRandom)
        FRandom = [](int ACount) { return int(QRandomGenerator::global()->bounded(ACount)); };
}

TMessagingScheduler::~TMessagingScheduler()
{
    // The handler held by the table captures this object, so it is taken away before the members
    // die. The table is not owned and has to outlive the scheduler.
    if (FTasks) {
        FTasks->SetOnProcessingTasksChange({});
        FTasks->SetWatchProcessingTasks(false);
    }
}

void TMessagingScheduler::Start()
{
    // Keeps exceptions of a tick out of Qt's event loop, which does not support them. A failed
    // send tick leaves its timer on, so the next tick tries again.
    auto guarded = [this](void (TMessagingScheduler::*AHandler)()) {
        return [this, AHandler] {
            try {
                (this->*AHandler)();
            } catch (const std::exception &E) {
                if (FOnError)
                    FOnError();
                else
                    LogException(E);
            }
        };
    };
    FSendTimer = FTimers();
    FSendTimer->SetInterval(FirstSendInterval);
    FSendTimer->SetOnTimer(guarded(&TMessagingScheduler::SendNextMessageTimerTimer));
    FSendTimer->SetEnabled(true);
    FTasks->SetOnProcessingTasksChange([this] { ProcessingTasksChange(); });
    FTasks->SetWatchProcessingTasks(true);
    FResultTimer = FTimers();
    FResultTimer->SetInterval(ResultInterval);
    FResultTimer->SetOnTimer(guarded(&TMessagingScheduler::ResultTimerTimer));
    // Called by hand so that the items show what the table already holds. The result timer must
    // exist by now, or results found here would get no hiding time.
    ProcessingTasksChange();
}

void TMessagingScheduler::SendNextMessageTimerTimer()
{
    if (!FSendTimer || !FSendTimer->Enabled())
        return;
    // Read again at every tick, so a changed setting counts from the next tick on. After the first
    // tick, with 7,000 ms given, the timer goes from 3,000 to 7,000 and starts a full new period.
    const qint64 interval = FInterval ? FInterval() : 7000;
    if (FSendTimer->Interval() != interval) {
        FSendTimer->SetEnabled(false);
        FSendTimer->SetInterval(interval);
        FSendTimer->SetEnabled(true);
    }
    // A tick that falls into a send is dropped, not kept for later.
    if (FProcessor->IsSending())
        return;
    if (FTasks->ProcessingCount() <= 0)
        return;
    LocateSendTask();
}

bool TMessagingScheduler::LocateSendTask()
{
    // The lock covers the search, the Locate and the start, because the processor takes the
    // current record. True only means that a due task was handed over: the processor may pause or
    // finish it instead of starting a thread.
    TTableUpdateLock lock(FTasks, true);
    const TIDs due = FTasks->CollectSendTasks();
    if (due.isEmpty())
        return false;
    const TID task = due[FRandom(int(due.size()))];
    if (!FTasks->Locate(task))
        return false;
    FProcessor->ExecuteForCurrentTask(false);
    return true;
}

void TMessagingScheduler::RestartResultTimer()
{
    // Start connects the watch before it creates this timer, so a change reported in between has
    // to find the pointer empty without failing.
    if (!FResultTimer)
        return;
    FResultTimer->SetEnabled(false);
    FResultTimer->SetEnabled(true);
}

void TMessagingScheduler::ProcessingTasksChange()
{
    // Result items are only shown here, and both may be visible at once; hiding them is left to
    // ResultTimerTimer.
    if (!FTasks->LastSuccessTasks().isEmpty()) {
        RestartResultTimer();
        if (FItems.Success)
            FItems.Success(true);
    }
    if (!FTasks->LastFailTasks().isEmpty()) {
        RestartResultTimer();
        if (FItems.Fail)
            FItems.Fail(true);
    }
    if (FItems.Processing)
        FItems.Processing(!FTasks->ProcessingTasks().isEmpty(), FTasks->ProcessingCount());
}

void TMessagingScheduler::ResultTimerTimer()
{
    if (!FResultTimer || !FResultTimer->Enabled())
        return;
    // Switching off first makes the repeating timer fire once; RestartResultTimer turns it on
    // again at the next result.
    FResultTimer->SetEnabled(false);
    if (FItems.Success)
        FItems.Success(false);
    if (FItems.Fail)
        FItems.Fail(false);
    FTasks->ResetLastResultTasks();
}

namespace
{

// The recipients of a task (with AFailedOnly only the failed ones) go back
// to the unsent ones, their reasons cleared; how many.
int MessagingResetRecipients(TMessagingTasksTable *ATasks, const TID &ATask, bool AFailedOnly)
{
    TMessagingRecipientsTable *recipients = ATasks->RecipientsTableOf();
    if (!recipients)
        return 0;
    TTableUpdateLock lock(recipients, true);
    // The IDs are collected first, so that the scan by row number is over before the first post
    // changes the table.
    TIDs rows;
    {
        TTableReadLock read(recipients);
        recipients->TaskID()->PrepareWholePass();
        recipients->ID()->PrepareWholePass();
        recipients->SendStatus()->PrepareWholePass();
        const qint32 count = recipients->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            if (recipients->TaskID()->TextAt(row) != ATask)
                continue;
            const int status =
                recipients->SendStatus()->HasValueAt(row) ? recipients->SendStatus()->ValueAt(row) : 0;
            if (!AFailedOnly || status == mssFailure || status == mssNotSupported)
                rows.append(recipients->ID()->IDAt(row));
        }
    }
    int reset = 0;
    for (const TID &id : std::as_const(rows)) {
        if (!recipients->Locate(id))
            continue;
        recipients->Edit();
        try {
            recipients->SendStatus()->SetValue(mssNotDone);
            recipients->SendError()->Clear();
            recipients->Post();
        } catch (...) {
            recipients->Cancel();
            throw;
        }
        ++reset;
    }
    return reset;
}

} // namespace

void MessagingSendAgain(TMessagingTasksTable *ATasks, const TID &ATask)
{
    RunAtomicTransaction(ATasks->DataBase(), etpLow, [&] {
        TTableUpdateLock tasksLock(ATasks, true);
        // Located before the recipients are touched, so a missing task raises with nothing
        // changed. ToCount stays as it is, and SentCount climbs towards it again from zero.
        ATasks->Locate(ATask, etloRaiseException);
        MessagingResetRecipients(ATasks, ATask, false);
        ATasks->Edit();
        try {
            ATasks->State()->SetValue(mtsRunning);
            ATasks->PauseMode()->Clear();
            ATasks->SentCount()->Clear();
            ATasks->SuccessCount()->Clear();
            ATasks->LastFailCount()->Clear();
            ATasks->Post();
        } catch (...) {
            ATasks->Cancel();
            throw;
        }
    });
}

void MessagingSetTasksState(TMessagingTasksTable *ATasks, const TIDs &ATaskIDs,
                            TMessagingTaskCommand ACommand)
{
    for (const TID &id : ATaskIDs)
        RunAtomicTransaction(ATasks->DataBase(), etpNormal, [&] {
            TTableUpdateLock lock(ATasks, true);
            if (!ATasks->Locate(id))
                return;
            const int pauseMode = ATasks->PauseMode()->IsNull() ? 0 : ATasks->PauseMode()->Value();
            // A task stopped for its failed recipients tries them again.
            const int requeued = ACommand == mtcStart && pauseMode == mpmFailedRecipients
                                     ? MessagingResetRecipients(ATasks, id, true)
                                     : 0;
            // The edit below needs this task as the current record, so it is located again after
            // the recipients were rewritten. The return leaves only the lambda, and the loop goes
            // on with the next ID.
            if (requeued > 0 && !ATasks->Locate(id))
                return;
            ATasks->Edit();
            try {
                switch (ACommand) {
                case mtcStart:
                    ATasks->State()->SetValue(mtsRunning);
                    // With the old count kept, the very next failure would reach the limit and
                    // pause the task again.
                    if (pauseMode == mpmFailedInRow)
                        ATasks->LastFailCount()->Clear();
                    if (pauseMode == mpmFailedRecipients) {
                        ATasks->PauseMode()->Clear();
                        ATasks->LastFailCount()->Clear();
                        // With ToCount 10, SentCount 10 and three failures put back, SentCount
                        // becomes 7 and three more sends finish the task. Without the subtraction
                        // the first retry would already pass the total and leave two recipients
                        // unsent.
                        ATasks->SentCount()->SetValue(
                            std::max(0, ATasks->SentCount()->Value() - requeued));
                    }
                    break;
                case mtcPause:
                    ATasks->State()->SetValue(mtsPaused);
                    ATasks->PauseMode()->Clear();
                    break;
                case mtcStop:
                    ATasks->State()->SetValue(mtsFinished);
                    ATasks->PauseMode()->Clear();
                    break;
                }
                ATasks->Post();
            } catch (...) {
                ATasks->Cancel();
                throw;
            }
        });
}

bool MessagingTaskCommandEnabled(TMessagingTaskCommand ACommand, int ASelectedCount,
                                 int ACurrentState)
{
    if (ASelectedCount > 1)
        return true;
    if (ASelectedCount < 1)
        return false;
    // A single finished task matches neither state, so all three commands are off for it.
    return ACommand == mtcStart ? ACurrentState == mtsPaused : ACurrentState == mtsRunning;
}
