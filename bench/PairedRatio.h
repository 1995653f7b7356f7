#pragma once
// Side-by-side timing for the benchmarks that measure one of ours against a
// reference: each round runs both, in turn and in alternating order, so that
// a shared machine's drift touches both alike. Every run prints the median
// of each side and of the rounds' ratios (reference time / ours, so 1.0 is as
// fast as the reference), each with its spread (lowest to highest round), in
// wall-clock time and in processor time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace benchpair {

// Wall-clock and processor seconds (the whole process, every thread) of one
// run. On a machine shared with other work the processor time varies far
// less than the wall-clock time, which waits while others run.
struct Sample {
    double wall = 0;
    double cpu = 0;
};

inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename Run>
Sample Time(Run&& run)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    run();
    Sample s;
    s.cpu = ProcessCpuSeconds() - cpuStart;
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s;
}

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

class Pairs {
public:
    // Runs rounds of both, the reference first in every other round.
    template <typename Reference, typename Ours>
    void Run(int rounds, Reference&& reference, Ours&& ours)
    {
        for (int r = 0; r < rounds; ++r) {
            Sample a;
            Sample b;
            if (r % 2 == 0) {
                a = reference();
                b = ours();
            } else {
                b = ours();
                a = reference();
            }
            Add(a, b);
        }
    }

    void Add(const Sample& reference, const Sample& ours)
    {
        reference_.push_back(reference);
        ours_.push_back(ours);
    }

    // The rounds' ratios (reference / ours) of wall-clock or processor time.
    Spread Ratio(bool cpu) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < ours_.size(); ++i) {
            const double a = cpu ? reference_[i].cpu : reference_[i].wall;
            const double b = cpu ? ours_[i].cpu : ours_[i].wall;
            if (b > 0) ratios.push_back(a / b);
        }
        return SpreadOf(ratios);
    }

    // referenceName / oursName: what each side does; ratioName: how the
    // ratio reads, "direct / group" say.
    void Print(const char* referenceName, const char* oursName, const char* ratioName) const
    {
        PrintSide(referenceName, reference_);
        PrintSide(oursName, ours_);
        const Spread wall = Ratio(false);
        std::printf("  ratio (%s), wall-clock time: %.2f (%.2f-%.2f), median of %zu interleaved rounds\n", ratioName,
                    wall.median, wall.low, wall.high, ours_.size());
        const Spread cpu = Ratio(true);
        std::printf("  ratio (%s), processor time:  %.2f (%.2f-%.2f)\n", ratioName, cpu.median, cpu.low, cpu.high);
    }

private:
    static void PrintSide(const char* name, const std::vector<Sample>& samples)
    {
        std::vector<double> wall;
        std::vector<double> cpu;
        for (const Sample& s : samples) {
            wall.push_back(s.wall * 1e3);
            cpu.push_back(s.cpu * 1e3);
        }
        const Spread w = SpreadOf(wall);
        const Spread c = SpreadOf(cpu);
        std::printf("  %-38s wall %8.2f ms (%.2f-%.2f), processor %8.2f ms (%.2f-%.2f)\n", name, w.median, w.low,
                    w.high, c.median, c.low, c.high);
    }

    std::vector<Sample> reference_;
    std::vector<Sample> ours_;
};

}  // namespace benchpair
