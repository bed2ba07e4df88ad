#pragma once
// Timings a benchmark quotes on a machine whose other work comes and goes:
// the best or the median of several runs of AWork, in milliseconds.
#include <algorithm>
#include <chrono>
#include <vector>

// APrepare runs untimed before each round.
template <class F, class P> double BenchBestMs(int ARounds, F &&AWork, P &&APrepare)
{
    double best = 1e9;
    for (int r = 0; r < ARounds; ++r) {
        APrepare();
        const auto start = std::chrono::steady_clock::now();
        AWork();
        best = std::min(best, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
    }
    return best;
}

template <class F> double BenchBestMs(int ARounds, F &&AWork)
{
    return BenchBestMs(ARounds, AWork, [] {});
}

template <class F> double BenchMedianMs(int ARuns, F &&AWork)
{
    std::vector<double> times;
    for (int i = 0; i < ARuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        AWork();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
