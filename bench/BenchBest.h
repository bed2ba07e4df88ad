#pragma once
// The best of ARounds runs of AWork in milliseconds: what a benchmark quotes
// on a machine whose other work comes and goes.
#include <algorithm>
#include <chrono>

template <class F> double BenchBestMs(int ARounds, F &&AWork)
{
    double best = 1e9;
    for (int r = 0; r < ARounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        AWork();
        best = std::min(best, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
    }
    return best;
}
