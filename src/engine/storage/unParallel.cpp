#include "engine/storage/unParallel.h"

#include <QThreadPool>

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
        const int i = ARun.Next.fetch_add(1);
        if (i >= ARun.Count)
            return;
        AJob(i);
        std::lock_guard<std::mutex> guard(ARun.Lock);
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
    for (int h = 0; h < helpers; ++h)
        pool->start([run, &AJob] { ParallelTakeJobs(*run, AJob); });
    ParallelTakeJobs(*run, AJob);
    std::unique_lock<std::mutex> guard(run->Lock);
    run->AllDone.wait(guard, [&] { return run->Done == run->Count; });
}
