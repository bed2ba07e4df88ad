// Jobs in chains on the thread pool: each chain's jobs run in their order and
// never side by side, and a job starts only when every job before it has
// started or waits for its chain.
#include "engine/storage/unParallel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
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
    RunParallelChains(count, chains, [&](int AJob) {
        const int chain = chains[size_t(AJob)];
        {
            std::lock_guard<std::mutex> guard(lock);
            if (busy[size_t(chain)])
                failures.push_back("job " + std::to_string(AJob) + " beside its chain's");
            if (lastOfChain[size_t(chain)] + Chains != AJob)
                failures.push_back("job " + std::to_string(AJob) + " out of its chain's order");
            // Every job before it has started, or waits for its chain: a job of
            // its chain has started. (Whether that one still runs cannot be told
            // from here: the chain is freed only after the job function returns.)
            for (int before = 0; before < AJob; ++before)
                if (!started[size_t(before)] && !started[size_t(before % Chains)])
                    failures.push_back("job " + std::to_string(AJob) + " before job " +
                                       std::to_string(before));
            started[size_t(AJob)] = 1;
            busy[size_t(chain)] = 1;
        }
        // The first chain's jobs are slow: the others go on meanwhile.
        std::this_thread::sleep_for(std::chrono::microseconds(chain == 0 ? 2000 : 100));
        std::lock_guard<std::mutex> guard(lock);
        busy[size_t(chain)] = 0;
        lastOfChain[size_t(chain)] = AJob;
    });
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
