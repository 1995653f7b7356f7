#include "framework/data/Timer.h"

#include "platform/Platform.h"

void PerfTimer::Start()
{
    running_ = true;
    startCount_ = Platform::QueryPerformanceCounter();
}

void PerfTimer::Stop()
{
    if (running_) {
        UpdateElapsed();
        running_ = false;
    }
}

void PerfTimer::UpdateElapsed()
{
    const int64_t now = Platform::QueryPerformanceCounter();
    const int64_t frequency = Platform::QueryPerformanceFrequency();
    const int64_t scaled = (now - startCount_) * 1000;
    elapsedMs_ = frequency > 0 ? static_cast<double>(scaled) / static_cast<double>(frequency) : 0.0;
}
