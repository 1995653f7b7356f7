#pragma once
// Frame timing shared by the drawing benchmarks: frames per second of
// wall-clock time and processor time per frame of the whole process, after
// a warm-up, and the median of several runs.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace benchtiming {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpFrames = 30;
constexpr double kWarmUpSeconds = 1.0;

inline double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Processor time of the whole process (every driver thread included).
inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Rate {
    double fps = -1;   // timed frames per second of wall-clock time
    double cpuMs = 0;  // processor milliseconds per frame, all threads
};

// Runs frames until the warm-up is over (kWarmUpFrames and kWarmUpSeconds),
// then until at least `seconds` of timed frames have passed.
template <typename DrawFrame>
Rate TimeFrames(double seconds, DrawFrame&& frame)
{
    const auto warmStart = Clock::now();
    int warm = 0;
    while (warm < kWarmUpFrames || Seconds(warmStart, Clock::now()) < kWarmUpSeconds) {
        frame();
        ++warm;
    }
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    int frames = 0;
    double elapsed = 0;
    do {
        frame();
        ++frames;
        elapsed = Seconds(start, Clock::now());
    } while (elapsed < seconds);
    Rate r;
    r.fps = frames / elapsed;
    r.cpuMs = (CpuSeconds() - cpuStart) * 1000.0 / frames;
    return r;
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace benchtiming
