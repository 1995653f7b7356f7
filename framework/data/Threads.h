#pragma once

// Locks, atomics and the thread starter of the framework.

#include <atomic>
#include <cstdint>

#include "platform/Platform.h"

// A re-entrant lock.
class CriticalSection {
public:
    CriticalSection() = default;
    ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { lock_.Enter(); }
    void Leave() { lock_.Leave(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    Platform::RecursiveLock lock_;
};

// Holds a CriticalSection for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~CriticalSectionLock() { cs_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& cs_;
};

// ---------------------------------------------------------- lock order
// The locks that the loader thread and the main thread share are taken in
// one order (written in framework/resources/ResourceManager.h); these are
// the ranks of those that carry one. A thread that holds a ranked lock takes
// only locks of a later rank, or one of the same rank again. Each thread
// counts the ranked locks it holds: a lock taken against the order is told
// to the lock-order hook before the thread waits for it, so an inversion
// shows the first time it happens, whether or not another thread is there
// to wait for. Without a hook it goes untold.
enum class LockRank { kImageLoad, kResourceManager, kCount };
const char* LockRankName(LockRank rank);
using LockOrderHook = void (*)(LockRank held, LockRank taken);
// Returns the previous hook; null for none.
LockOrderHook SetLockOrderHook(LockOrderHook hook);
// The thread is about to wait for a lock of the rank, or has let one go.
void NoteRankedLockTaken(LockRank rank);
void NoteRankedLockReleased(LockRank rank);

// A lock of a rank (std::lock_guard takes it).
template <class Lock, LockRank Rank>
class RankedLock {
public:
    void lock()
    {
        NoteRankedLockTaken(Rank);
        lock_.lock();
    }
    void unlock()
    {
        lock_.unlock();
        NoteRankedLockReleased(Rank);
    }

private:
    Lock lock_;
};

// Both return the old value; the compare-exchange stores value only when the
// old value equals comparand.
int32_t AtomicExchange(std::atomic<int32_t>& target, int32_t value);
int32_t AtomicCompareExchange(std::atomic<int32_t>& target, int32_t comparand, int32_t value);

using ThreadFunction = void (*)(void* argument);

// Maps the program's priority value to a thread priority: below -2 idle
// (-15), -2 lowest, -1 below normal, 0 normal, 1 above normal, 2 and above
// highest (2).
int MapThreadPriority(int priority);

// Starts function(argument) on a new thread at the mapped priority and waits
// until the thread has begun running it. Null when no thread was made. The
// handle belongs to the caller (Platform::JoinThread or
// Platform::CloseThreadHandle).
Platform::ThreadHandle StartThreadHandle(ThreadFunction function, void* argument, int priority);
// The same, leaving the thread to run on its own; true when it was started.
bool StartThread(ThreadFunction function, void* argument, int priority);

// Always true here: the Windows version tests only ever chose between NT and
// the 95 family.
bool IsWindowsAboveVersion5();
