/*
 * Tracks the order in which each thread takes ranked locks, wraps atomic operations and starts
 * threads through Platform. Lock users report each taking and release, and the per-thread counts
 * kept from these show whether a later rank is already held. A thread start runs through
 * StartThreadHandle to Trampoline, which signals back through a shared record before it calls the
 * given function.
 */
#include "framework/data/Threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

std::atomic<LockOrderHook> g_lockOrderHook{nullptr};
// The ranked locks this thread holds, by rank (a lock taken again counts
// again).
thread_local int t_ranksHeld[static_cast<int>(LockRank::kCount)] = {};

}  // namespace

const char* LockRankName(LockRank rank)
{
    switch (rank) {
        case LockRank::kImageLoad: return "the image lock";
        case LockRank::kResourceManager: return "a resource manager's lock";
        case LockRank::kCount: break;
    }
    return "an unknown lock";
}

// Returns the previous hook so that a caller can put it back; null turns reports off while
// counting goes on.
LockOrderHook SetLockOrderHook(LockOrderHook hook) { return g_lockOrderHook.exchange(hook); }

void NoteRankedLockTaken(LockRank rank)
{
    const int taken = static_cast<int>(rank);
    // Looks only above the taken rank, so taking the same rank again is not reported. The break
    // limits a taking to one report, for the lowest later rank held.
    for (int later = taken + 1; later < static_cast<int>(LockRank::kCount); ++later) {
        if (t_ranksHeld[later] == 0) continue;
        if (const LockOrderHook hook = g_lockOrderHook.load()) hook(static_cast<LockRank>(later), rank);
        break;
    }
    ++t_ranksHeld[taken];
}

// Must run on the thread that took the lock, once per taking, because the counts are thread-local.
void NoteRankedLockReleased(LockRank rank) { --t_ranksHeld[static_cast<int>(rank)]; }

int32_t AtomicExchange(std::atomic<int32_t>& target, int32_t value)
{
    return Platform::InterlockedExchange(target, value);
}

int32_t AtomicCompareExchange(std::atomic<int32_t>& target, int32_t comparand, int32_t value)
{
    return Platform::InterlockedCompareExchange(target, comparand, value);
}

int MapThreadPriority(int priority)
{
    // Out-of-range values fall to the ends: -3 gives idle, 5 gives highest.
    if (priority < -2) return Platform::kPriorityIdle;
    if (priority == -2) return Platform::kPriorityLowest;
    if (priority == -1) return Platform::kPriorityBelowNormal;
    if (priority == 0) return Platform::kPriorityNormal;
    if (priority == 1) return Platform::kPriorityAboveNormal;
    return Platform::kPriorityHighest;
}

namespace {

// Shared by the starter and the new thread; whichever lets go last frees it,
// so the starter never reads a record the thread has already released.
struct StartRecord {
    ThreadFunction function = nullptr;
    void* argument = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
};

void Trampoline(void* raw)
{
    // Take over the reference the starter handed us.
    std::shared_ptr<StartRecord> record(std::move(*static_cast<std::shared_ptr<StartRecord>*>(raw)));
    delete static_cast<std::shared_ptr<StartRecord>*>(raw);
    // Copied out because the record may be freed at the reset below.
    const ThreadFunction function = record->function;
    void* argument = record->argument;
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->started = true;
    }
    record->cv.notify_all();
    record.reset();
    function(argument);
}

}  // namespace

Platform::ThreadHandle StartThreadHandle(ThreadFunction function, void* argument, int priority)
{
    if (function == nullptr) {
        return nullptr;
    }
    auto record = std::make_shared<StartRecord>();
    record->function = function;
    record->argument = argument;
    // Carries one reference through the void pointer; Trampoline deletes it, or the starter does
    // when creation fails.
    auto* handOver = new std::shared_ptr<StartRecord>(record);
    Platform::ThreadHandle handle = Platform::CreateThread(&Trampoline, handOver, MapThreadPriority(priority));
    if (handle == nullptr) {
        delete handOver;
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(record->mutex);
    // The flag covers a signal sent before the wait begins, and spurious wake-ups.
    record->cv.wait(lock, [&] { return record->started; });
    return handle;
}

bool StartThread(ThreadFunction function, void* argument, int priority)
{
    Platform::ThreadHandle handle = StartThreadHandle(function, argument, priority);
    if (handle == nullptr) {
        return false;
    }
    Platform::CloseThreadHandle(handle);
    return true;
}

bool IsWindowsAboveVersion5() { return true; }
