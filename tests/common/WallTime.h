#pragma once
// Waits on wall time in tests. A test waits for the game (game time, its
// states), never for the machine; where it cannot (a window to appear on an
// X server, a process to end, another thread to get on), its bound is what
// a plain build needs on a busy machine, times the slowdown of the build
// the test runs in. The build sets that one factor (tests/CMakeLists.txt:
// the sanitizer builds run several times slower), so that no wait keeps a
// number of seconds of its own that a slower build outgrows.

#include <unistd.h>

#include <chrono>
#include <thread>

#ifndef LARK_TEST_SLOWDOWN
#error "LARK_TEST_SLOWDOWN: the build's slowdown, set by tests/CMakeLists.txt"
#endif

namespace testsupport {

// How many times slower than a plain build this build runs.
inline constexpr int kBuildSlowdown = LARK_TEST_SLOWDOWN;
static_assert(kBuildSlowdown >= 1, "a build is not faster than a plain one");
// A build the compiler instruments with ThreadSanitizer or AddressSanitizer
// (whatever the way its flags were given) has a factor of its own.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
static_assert(kBuildSlowdown > 1, "a sanitizer build sets its slowdown (tests/CMakeLists.txt)");
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
static_assert(kBuildSlowdown > 1, "a sanitizer build sets its slowdown (tests/CMakeLists.txt)");
#endif
#endif

// The bound of a wait on wall time in this build, from its bound in a plain
// build.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> WallBound(std::chrono::duration<Rep, Period> plain)
{
    return plain * kBuildSlowdown;
}

// The deadline of such a wait that starts now.
template <class Rep, class Period>
std::chrono::steady_clock::time_point WallDeadline(std::chrono::duration<Rep, Period> plain)
{
    return std::chrono::steady_clock::now() + WallBound(plain);
}

// Looks at the condition every interval until it holds, for at most the
// bound (a plain build's); whether it held. It is looked at once more as the
// bound runs out.
template <class Rep, class Period, class Condition>
bool WaitUntil(std::chrono::duration<Rep, Period> plain, Condition condition,
               std::chrono::milliseconds interval = std::chrono::milliseconds(20))
{
    const auto deadline = WallDeadline(plain);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

// A process of a test's own that might wait for ever (a death test's) is
// ended by SIGALRM once the bound (a plain build's) has passed.
inline void EndProcessAfter(std::chrono::seconds plain)
{
    alarm(static_cast<unsigned>(WallBound(plain).count()));
}

}  // namespace testsupport
