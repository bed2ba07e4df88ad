#pragma once
// Work spread over the global thread pool: RunParallel calls AJob(i) for
// every i from 0 to ACount - 1, on pool threads and on the calling thread,
// and returns when all calls have returned. The calling thread takes jobs
// itself, so it never waits for a pool that is busy (also when it is a pool
// thread). AJob must not throw: jobs keep their own failures.
#include <functional>
#include <vector>

void RunParallel(int ACount, const std::function<void(int AIndex)> &AJob);

// RunParallel over jobs in chains: AChains[i] (from 0 on) names the chain of
// job i, and the jobs of one chain run one after another in their order,
// never side by side. Each thread takes the first job in order whose chain
// is free (waiting while every job left has its chain busy), so the work
// moves forward as one front however the chains interleave: what the first
// jobs hold can go back early.
void RunParallelChains(int ACount, const std::vector<int> &AChains,
                       const std::function<void(int AIndex)> &AJob);
