/*
 * Hands out job numbers from an atomic counter to pool helpers and the calling thread, and counts
 * finished jobs under a mutex so that the caller knows when to return. The chained variant runs on
 * top of this: a number handed out there is only a permit to run one job, and the job itself is
 * picked under a second lock. The chain state lives on the caller's stack, which holds because
 * RunParallel returns only after the last job.
 */
#include "engine/storage/unParallel.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
struct TParallelRun {
    std::atomic<int> Next{0};
    int Count = 0;
    int Done = 0;
    std::mutex Lock;
    std::condition_variable AllDone;
};

// Takes jobs until none is left; the job function is only touched while a
// job remains, so a helper that starts late never reaches it.
void ParallelTakeJobs(TParallelRun &ARun, const std::function<void(int)> &AJob)
{
    for (;;) {
        // Each index goes to one thread only. With 3 jobs, the values 3, 4 and on merely end the
        // loop of whoever draws them.
        const int i = ARun.Next.fetch_add(1);
        if (i >= ARun.Count)
            return;
        AJob(i);
        std::lock_guard<std::mutex> guard(ARun.Lock);
        // Counted under the lock the waiter holds while it tests Done, so the last notification
        // cannot slip in between its test and its sleep.
        if (++ARun.Done == ARun.Count)
            ARun.AllDone.notify_all();
    }
}
} // namespace

void RunParallel(int ACount, const std::function<void(int AIndex)> &AJob)
{
    if (ACount <= 0)
        return;
    if (ACount == 1) {
        AJob(0);
        return;
    }
    auto run = std::make_shared<TParallelRun>();
    run->Count = ACount;
    QThreadPool *pool = QThreadPool::globalInstance();
    const int helpers = qMin(ACount - 1, qMax(pool->maxThreadCount() - 1, 1));
    // Each helper shares ownership of the run, since it may start after this function has returned
    // and still reads the counter.
    for (int h = 0; h < helpers; ++h)
        pool->start([run, &AJob] { ParallelTakeJobs(*run, AJob); });
    ParallelTakeJobs(*run, AJob);
    std::unique_lock<std::mutex> guard(run->Lock);
    run->AllDone.wait(guard, [&] { return run->Done == run->Count; });
}

void RunParallelChains(int ACount, const std::vector<int> &AChains,
                       const std::function<void(int AIndex)> &AJob)
{
    if (ACount <= 0)
        return;
    struct TChains {
        std::mutex Lock;
        std::condition_variable Freed;
        std::vector<char> Taken, Busy;
        int First = 0; // no job before it is left
    } chains;
    chains.Taken.assign(size_t(ACount), 0);
    // One flag per chain number up to the highest: chains 0, 2, 0 give three flags.
    chains.Busy.assign(size_t(*std::max_element(AChains.begin(), AChains.begin() + ACount)) + 1,
                       0);
    // Each call runs one job, the first one free when it asks.
    RunParallel(ACount, [&](int) {
        int job = -1;
        {
            std::unique_lock<std::mutex> guard(chains.Lock);
            for (;;) {
                for (int i = chains.First; i < ACount && job < 0; ++i)
                    if (!chains.Taken[size_t(i)] && !chains.Busy[size_t(AChains[size_t(i)])])
                        job = i;
                if (job >= 0)
                    break;
                // There are as many calls as jobs, so a job is still left for this call; it waits
                // for a chain, not for work.
                chains.Freed.wait(guard);
            }
            chains.Taken[size_t(job)] = 1;
            chains.Busy[size_t(AChains[size_t(job)])] = 1;
            while (chains.First < ACount && chains.Taken[size_t(chains.First)])
                ++chains.First;
        }
        AJob(job);
        {
            std::lock_guard<std::mutex> guard(chains.Lock);
            chains.Busy[size_t(AChains[size_t(job)])] = 0;
        }
        chains.Freed.notify_all();
    });
}
