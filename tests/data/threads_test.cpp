#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/WallTime.h"
#include "framework/data/Threads.h"
#include "framework/data/Timer.h"
#include "platform/Platform.h"

namespace {

TEST(Threads, PriorityMapping)
{
    const std::pair<int, int> table[] = {{-7, -15}, {-3, -15}, {-2, -2}, {-1, -1},
                                         {0, 0},    {1, 1},    {2, 2},    {5, 2}};
    for (const auto& [value, mapped] : table) {
        EXPECT_EQ(MapThreadPriority(value), mapped) << value;
    }
}

struct Shared {
    std::atomic<int> ran{0};
    std::atomic<bool> release{false};
};

void Worker(void* raw)
{
    auto* s = static_cast<Shared*>(raw);
    s->ran.fetch_add(1);
    while (!s->release.load()) {
        std::this_thread::yield();
    }
}

TEST(Threads, StartThreadHandleWaitsUntilTheFunctionRuns)
{
    Shared shared;
    Platform::ThreadHandle h = StartThreadHandle(&Worker, &shared, -7);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Platform::GetThreadPriority(h), Platform::kPriorityIdle);
    // The starter returned, so the thread has begun; wait for the counter.
    while (shared.ran.load() == 0) {
        std::this_thread::yield();
    }
    shared.release.store(true);
    Platform::JoinThread(h);
    EXPECT_EQ(shared.ran.load(), 1);

    Shared quick;
    quick.release.store(true);
    Platform::ThreadHandle high = StartThreadHandle(&Worker, &quick, 5);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(Platform::GetThreadPriority(high), Platform::kPriorityHighest);
    Platform::JoinThread(high);
    EXPECT_EQ(StartThreadHandle(nullptr, nullptr, 0), nullptr);
}

std::atomic<int> g_detachedRuns{0};
void CountRun(void*) { g_detachedRuns.fetch_add(1); }

TEST(Threads, ManyShortThreadsStartSafely)
{
    // Threads that end at once free their start record while the starter may
    // still be looking at it.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(StartThread(&CountRun, nullptr, 0));
    }
    while (g_detachedRuns.load() < 200) {
        std::this_thread::yield();
    }
    EXPECT_EQ(g_detachedRuns.load(), 200);
}

// A thread kept in a static, as the loader's and the sound opening's are,
// and the exit handler that asks it to give up, registered after it was
// made. The lock is held by the thread that calls exit.
std::thread g_keptThread;
std::atomic<bool> g_keptGiveUp{false};
std::atomic<bool> g_keptEnded{false};
std::mutex g_heldAtExit;

void LetKeptThreadGoAtExit()
{
    g_keptGiveUp.store(true);
    g_keptGiveUp.notify_all();
    Platform::JoinOrLetGoAtExit(g_keptThread, [] { return g_keptEnded.load(); });
}

// An exit from any point (a library's error handler calls exit) while the
// thread may still run: one that gives up when asked is waited for and
// joined; one that still runs after the wait, as it waits for a lock the
// exiting thread holds, is let go rather than joined (which would wait for
// ever). Either way the process ends with the code exit was given, not with
// std::terminate as the thread object goes. (A case that waited for ever is
// ended by an alarm after 30 s, in a plain build.)
TEST(Threads, AnExitFromAnyPointJoinsAThreadThatEndsAndLetsGoOneThatRunsOn)
{
    const struct {
        const char* what;
        void (*work)();
    } cases[] = {
        {"gives up when asked", [] { g_keptGiveUp.wait(false); }},
        {"waits for the exiting thread", [] { std::lock_guard<std::mutex> wait(g_heldAtExit); }},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                testsupport::EndProcessAfter(std::chrono::seconds(30));
                g_heldAtExit.lock();
                g_keptThread = std::thread([work = c.work] {
                    work();
                    g_keptEnded.store(true);
                });
                std::atexit(LetKeptThreadGoAtExit);
                std::exit(7);
            },
            ::testing::ExitedWithCode(7), "^$");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(Locks, CriticalSectionIsReentrantAndExcludesOthers)
{
    CriticalSection cs;
    cs.Enter();
    cs.Enter();
    std::atomic<bool> gotIt{false};
    std::thread other([&] {
        CriticalSectionLock lock(cs);
        gotIt.store(true);
    });
    Platform::Sleep(20);
    EXPECT_FALSE(gotIt.load());
    cs.Leave();
    Platform::Sleep(20);
    EXPECT_FALSE(gotIt.load());
    cs.Leave();
    other.join();
    EXPECT_TRUE(gotIt.load());
}

// The ranked locks taken, as the lock-order hook heard of them.
std::vector<std::pair<LockRank, LockRank>> g_inversions;
void NoteInversion(LockRank held, LockRank taken) { g_inversions.emplace_back(held, taken); }

// A lock that never waits: the hook is told before any wait, and the race
// check sees no real locks taken against the order.
struct NeverWaits {
    void lock() {}
    void unlock() {}
};

// Locks taken in the order, or one again, go untold; one taken against the
// order is told once, naming the later lock held, before the thread waits.
TEST(Locks, TheHookHearsOfALockTakenAgainstTheOrder)
{
    using Image = RankedLock<NeverWaits, LockRank::kImageLoad>;
    using Manager = RankedLock<NeverWaits, LockRank::kResourceManager>;
    Image image;
    Manager manager;
    g_inversions.clear();
    struct Hooked {
        LockOrderHook previous = SetLockOrderHook(&NoteInversion);
        ~Hooked() { SetLockOrderHook(previous); }
    } hooked;
    {
        std::lock_guard<Image> first(image);
        std::lock_guard<Manager> second(manager);
        std::lock_guard<Manager> again(manager);
    }
    EXPECT_TRUE(g_inversions.empty());
    {
        std::lock_guard<Manager> first(manager);
        std::lock_guard<Image> second(image);
    }
    ASSERT_EQ(g_inversions.size(), 1u);
    EXPECT_EQ(g_inversions[0].first, LockRank::kResourceManager);
    EXPECT_EQ(g_inversions[0].second, LockRank::kImageLoad);
    // Both let go: nothing is held any more.
    {
        std::lock_guard<Image> first(image);
        std::lock_guard<Image> again(image);
    }
    EXPECT_EQ(g_inversions.size(), 1u);
}

TEST(Atomics, ExchangeAndCompareExchangeReturnOldValue)
{
    std::atomic<int32_t> v{5};
    EXPECT_EQ(AtomicExchange(v, 9), 5);
    EXPECT_EQ(v.load(), 9);
    EXPECT_EQ(AtomicCompareExchange(v, 1, 3), 9);  // no match, unchanged
    EXPECT_EQ(v.load(), 9);
    EXPECT_EQ(AtomicCompareExchange(v, 9, 3), 9);
    EXPECT_EQ(v.load(), 3);
    EXPECT_EQ(Platform::InterlockedIncrement(v), 4);
    EXPECT_EQ(Platform::InterlockedDecrement(v), 3);
}

TEST(PerfTimer, MeasuresTheFakeClockInMilliseconds)
{
    // The headless backend's clock, whatever backend the run chose (by
    // hand in a desktop session that is SDL's); the choice is given back.
    const Platform::Backend chosen = Platform::GetBackend();
    Platform::SetBackend(Platform::Backend::Headless);
    struct GiveBack {
        Platform::Backend backend;
        ~GiveBack() { Platform::SetBackend(backend); }
    } giveBack{chosen};
    Platform::Headless::SetClock(1000);
    PerfTimer t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetElapsedMs(), 0.0);
    t.Start();
    EXPECT_TRUE(t.IsRunning());
    Platform::Headless::AdvanceClock(250);
    t.UpdateElapsed();
    EXPECT_DOUBLE_EQ(t.GetElapsedMs(), 250.0);
    Platform::Headless::AdvanceClock(5);
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_DOUBLE_EQ(t.GetElapsedMs(), 255.0);
    Platform::Headless::AdvanceClock(100);
    t.Stop();  // not running: unchanged
    EXPECT_DOUBLE_EQ(t.GetElapsedMs(), 255.0);
}

}  // namespace
