#pragma once
// Work spread over the global thread pool: RunParallel calls AJob(i) for
// every i from 0 to ACount - 1, on pool threads and on the calling thread,
// and returns when all calls have returned. The calling thread takes jobs
// itself, so it never waits for a pool that is busy (also when it is a pool
// thread). AJob must not throw: jobs keep their own failures.
#include <functional>

void RunParallel(int ACount, const std::function<void(int AIndex)> &AJob);
