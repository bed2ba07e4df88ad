// Jobs in chains on the thread pool: each chain's jobs run in their order and
// never side by side, and a job starts only when every job before it has
// started or waits for its chain.
#include "engine/storage/unParallel.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(ParallelChainsTest, ChainsKeepTheirOrderAndTheFrontMovesTogether)
{
    // Five chains of uneven jobs, interleaved as a load's blocks are: every
    // file's block of each field, file after file.
    constexpr int Chains = 5, Files = 8;
    std::vector<int> chains;
    for (int file = 0; file < Files; ++file)
        for (int chain = 0; chain < Chains; ++chain)
            chains.push_back(chain);
    const int count = int(chains.size());

    std::mutex lock;
    std::vector<char> started(size_t(count), 0);
    std::vector<char> busy(Chains, 0);
    // The job each chain ran last (before its first: one round earlier).
    std::vector<int> lastOfChain;
    for (int chain = 0; chain < Chains; ++chain)
        lastOfChain.push_back(chain - Chains);
    std::vector<std::string> failures;
    // Two threads, so that what one may see of the other's lag is bounded.
    constexpr int Threads = 2;
    QThreadPool *pool = QThreadPool::globalInstance();
    const int poolThreads = pool->maxThreadCount();
    pool->setMaxThreadCount(Threads);
    RunParallelChains(count, chains, [&](int AJob) {
        const int chain = chains[size_t(AJob)];
        {
            std::lock_guard<std::mutex> guard(lock);
            if (busy[size_t(chain)])
                failures.push_back("job " + std::to_string(AJob) + " beside its chain's");
            if (lastOfChain[size_t(chain)] + Chains != AJob)
                failures.push_back("job " + std::to_string(AJob) + " out of its chain's order");
            // Every job before it has started, or waits for its chain. Seen
            // from here a job may lag: the other thread may have taken one and
            // not come in yet, or have left a job of a chain the pool has not
            // freed yet; either holds back the jobs of one chain at most.
            std::set<int> behind;
            for (int before = 0; before < AJob; ++before)
                if (!started[size_t(before)] && !busy[size_t(chains[size_t(before)])])
                    behind.insert(chains[size_t(before)]);
            if (behind.size() > size_t(Threads - 1))
                failures.push_back("job " + std::to_string(AJob) + " before jobs of " +
                                   std::to_string(behind.size()) + " free chains");
            started[size_t(AJob)] = 1;
            busy[size_t(chain)] = 1;
        }
        // The first chain's jobs are slow: the others go on meanwhile.
        std::this_thread::sleep_for(std::chrono::microseconds(chain == 0 ? 2000 : 100));
        std::lock_guard<std::mutex> guard(lock);
        busy[size_t(chain)] = 0;
        lastOfChain[size_t(chain)] = AJob;
    });
    pool->setMaxThreadCount(poolThreads);
    for (const std::string &failure : failures)
        ADD_FAILURE() << failure;
    for (int chain = 0; chain < Chains; ++chain)
        EXPECT_EQ(lastOfChain[size_t(chain)], (Files - 1) * Chains + chain);
}

TEST(ParallelChainsTest, OneChainRunsItsJobsInOrder)
{
    const std::vector<int> chains(20, 3);
    std::vector<int> order;
    std::mutex lock;
    RunParallelChains(int(chains.size()), chains, [&](int AJob) {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(AJob);
    });
    ASSERT_EQ(order.size(), chains.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], int(i));
}
