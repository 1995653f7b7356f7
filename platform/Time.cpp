#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/Platform.h"

namespace Platform {

namespace {

// The fake clock counts in 64 bits; the 32-bit clock shows its low half.
std::atomic<uint64_t> g_fakeClockMs{0};
std::atomic<bool> g_realHeadlessClock{false};
std::atomic<bool> g_fakeClockHeld{false};

int64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

bool UsesFakeClock() { return IsHeadless() && !g_realHeadlessClock.load(); }

uint32_t TimeGetTime()
{
    return static_cast<uint32_t>(TimeGetTime64());
}

uint64_t TimeGetTime64()
{
    if (UsesFakeClock()) {
        return g_fakeClockMs.load();
    }
    return static_cast<uint64_t>(MonotonicNanoseconds() / 1000000LL);
}

int64_t QueryPerformanceCounter()
{
    if (UsesFakeClock()) {
        return static_cast<int64_t>(static_cast<uint32_t>(g_fakeClockMs.load())) * 1000;
    }
    return MonotonicNanoseconds();
}

int64_t QueryPerformanceFrequency() { return UsesFakeClock() ? 1000000LL : 1000000000LL; }

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void TimeBeginPeriod(uint32_t) {}
void TimeEndPeriod(uint32_t) {}

void FramePacer::Wait()
{
    if (clock_ == nullptr && UsesFakeClock()) {
        return;
    }
    auto now = [this] { return clock_ != nullptr ? clock_() : MonotonicNanoseconds(); };
    const int64_t rest = frameStart_ < 0 ? 0 : frameStart_ + kFrameNs - now();
    if (rest > 0) {
        if (sleeper_ != nullptr) {
            sleeper_(rest);
        } else {
            std::this_thread::sleep_for(std::chrono::nanoseconds(rest));
        }
    }
    // The next frame counts from when this one really starts, so that a
    // display slightly faster than 1/60 s never makes the waits add up.
    frameStart_ = now();
}

namespace Headless {

void SetClock(uint32_t milliseconds) { g_fakeClockMs.store(milliseconds); }
void AdvanceClock(uint32_t milliseconds) { g_fakeClockMs.fetch_add(milliseconds); }
void UseRealClock(bool real) { g_realHeadlessClock.store(real && !g_fakeClockHeld.load()); }
void HoldFakeClock(bool hold)
{
    g_fakeClockHeld.store(hold);
    if (hold) g_realHeadlessClock.store(false);
}

}  // namespace Headless

}  // namespace Platform
