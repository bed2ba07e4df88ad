#pragma once
// Timings a benchmark quotes on a machine whose other work comes and goes:
// the best or the median of several runs of AWork, in milliseconds.
#include <algorithm>
#include <chrono>
#include <ctime>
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

// The best wall time and the best CPU time of this thread over the rounds,
// in milliseconds: the CPU time hardly moves when other programs load the
// machine, so a benchmark run beside builds quotes both.
struct BenchTimes {
    double WallMs = 1e9;
    double CpuMs = 1e9;
};

inline double BenchThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

template <class F> BenchTimes BenchBestTimes(int ARounds, F &&AWork)
{
    BenchTimes best;
    for (int r = 0; r < ARounds; ++r) {
        const double cpu = BenchThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        AWork();
        best.WallMs = std::min(best.WallMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
        best.CpuMs = std::min(best.CpuMs, BenchThreadCpuMs() - cpu);
    }
    return best;
}
