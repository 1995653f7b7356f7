#pragma once

#include <cstdint>

// A millisecond stopwatch on the high-resolution counter.
class PerfTimer {
public:
    PerfTimer() = default;

    void Start();
    // Updates the elapsed time and stops, when running.
    void Stop();
    // elapsed = (now - start) * 1000 / frequency.
    void UpdateElapsed();

    double GetElapsedMs() const { return elapsedMs_; }
    bool IsRunning() const { return running_; }

private:
    int64_t startCount_ = 0;
    double elapsedMs_ = 0.0;
    bool running_ = false;
};
