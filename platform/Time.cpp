#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/Platform.h"

namespace Platform {

namespace {

std::atomic<uint32_t> g_fakeClockMs{0};

int64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

uint32_t TimeGetTime()
{
    if (IsHeadless()) {
        return g_fakeClockMs.load();
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000LL));
}

int64_t QueryPerformanceCounter()
{
    if (IsHeadless()) {
        return static_cast<int64_t>(g_fakeClockMs.load()) * 1000;
    }
    return MonotonicNanoseconds();
}

int64_t QueryPerformanceFrequency() { return IsHeadless() ? 1000000LL : 1000000000LL; }

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void TimeBeginPeriod(uint32_t) {}
void TimeEndPeriod(uint32_t) {}

namespace Headless {

void SetClock(uint32_t milliseconds) { g_fakeClockMs.store(milliseconds); }
void AdvanceClock(uint32_t milliseconds) { g_fakeClockMs.fetch_add(milliseconds); }

}  // namespace Headless

}  // namespace Platform
