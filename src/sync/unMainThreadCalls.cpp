/*
 * Passes work to the main thread through one locked queue of shared call records. A caller appends
 * its record and posts an event that drains the queue. The main thread takes records oldest first,
 * runs each outside the lock and wakes every waiter, which then looks at its own record's Done.
 * Started, changed only under the lock, settles whether the main thread runs a call or its waiter
 * withdraws it.
 */
#include "sync/unMainThreadCalls.h"

#include "base/process/cuLog.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <exception>
#include <memory>

namespace
{

// Held by the queue and the waiter together, so a record withdrawn by its waiter stays valid until
// the queue pops it.
struct TMainThreadCall {
    std::function<void()> Work;
    std::exception_ptr Error;
    bool Posted = false; // nobody waits: a failure is only logged
    bool Started = false;
    bool Done = false;
};

struct TMainThreadQueue {
    QMutex Lock;
    QWaitCondition Finished;
    std::deque<std::shared_ptr<TMainThreadCall>> Calls;
};

TMainThreadQueue &MainThreadQueue()
{
    static TMainThreadQueue queue;
    return queue;
}

void MainThreadRun(const std::shared_ptr<TMainThreadCall> &ACall)
{
    try {
        ACall->Work();
    } catch (const std::exception &e) {
        if (ACall->Posted)
            LogException(e);
        else
            ACall->Error = std::current_exception();
    } catch (...) {
        if (!ACall->Posted)
            ACall->Error = std::current_exception();
    }
    TMainThreadQueue &queue = MainThreadQueue();
    QMutexLocker lock(&queue.Lock);
    ACall->Done = true;
    // Drops the work's captures before the waiter can go on, since it needs this lock to see Done.
    ACall->Work = nullptr;
    queue.Finished.wakeAll();
}

// Takes the oldest call that has not started; nullptr when none waits.
std::shared_ptr<TMainThreadCall> MainThreadTakeNext()
{
    TMainThreadQueue &queue = MainThreadQueue();
    QMutexLocker lock(&queue.Lock);
    while (!queue.Calls.empty()) {
        std::shared_ptr<TMainThreadCall> call = queue.Calls.front();
        queue.Calls.pop_front();
        if (!call->Started) {
            call->Started = true;
            return call;
        }
    }
    return nullptr;
}

void MainThreadWake()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { RunPendingMainThreadCalls(); },
                                  Qt::QueuedConnection);
}

} // namespace

bool IsMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object every thread counts as the main one, so RunOnMainThread runs
    // the work in place.
    return !app || QThread::currentThread() == app->thread();
}

bool RunOnMainThread(const std::function<void()> &AWork, const std::function<bool()> &AGiveUp)
{
    if (IsMainThread()) {
        AWork();
        return true;
    }
    auto call = std::make_shared<TMainThreadCall>();
    call->Work = AWork;
    TMainThreadQueue &queue = MainThreadQueue();
    {
        QMutexLocker lock(&queue.Lock);
        queue.Calls.push_back(call);
    }
    MainThreadWake();
    {
        QMutexLocker lock(&queue.Lock);
        while (!call->Done) {
            if (AGiveUp && !call->Started) {
                // The main thread needs this lock to take or finish calls, so it is not held
                // during the caller's function.
                lock.unlock();
                const bool giveUp = AGiveUp();
                lock.relock();
                // The main thread may have started the call while the lock was open; then the
                // answer is ignored and the wait goes on.
                if (giveUp && !call->Started) {
                    call->Started = true; // never run: the queue drops it
                    return false;
                }
                // A wakeAll sent while the lock was open is lost; without this check the thread
                // would sleep up to 20 ms for nothing.
                if (!call->Done)
                    queue.Finished.wait(&queue.Lock, 20);
                continue;
            }
            queue.Finished.wait(&queue.Lock, AGiveUp ? 20 : 1000);
        }
    }
    if (call->Error)
        std::rethrow_exception(call->Error);
    return true;
}

void PostToMainThread(std::function<void()> AWork)
{
    auto call = std::make_shared<TMainThreadCall>();
    call->Work = std::move(AWork);
    call->Posted = true;
    {
        TMainThreadQueue &queue = MainThreadQueue();
        QMutexLocker lock(&queue.Lock);
        queue.Calls.push_back(call);
    }
    MainThreadWake();
}

void RunPendingMainThreadCalls()
{
    if (!IsMainThread())
        return;
    while (std::shared_ptr<TMainThreadCall> call = MainThreadTakeNext())
        MainThreadRun(call);
}
