/*
 * Runs the program's threads on std::thread behind a handle, with priorities mapped to nice values
 * of single kernel threads. CreateThread starts the thread, and the handle is then given up once,
 * through JoinThread or CloseThreadHandle, which both delete it. Priority and kernel id live in a
 * state shared by handle and thread, so a detached thread keeps it after the handle is gone. The
 * Interlocked functions are thin wrappers over std::atomic.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/Platform.h"

namespace Platform {

namespace {

// Shared between the handle and the running thread, so that either may go
// first.
struct ThreadState {
    std::atomic<int> priority{0};
    // Zero until the thread runs and stores its own id; ApplyNice does nothing for zero.
    std::atomic<pid_t> tid{0};
};

}  // namespace

struct Thread {
    std::thread thread;
    std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
};

namespace {

// The kernel's thread id, not the pthread one: on Linux setpriority with PRIO_PROCESS accepts it
// and changes that thread alone.
pid_t OwnTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Nice values for the framework's priorities.
int NiceFor(int priority)
{
    if (priority <= kPriorityIdle) return 19;
    if (priority <= kPriorityLowest) return 10;
    if (priority <= kPriorityBelowNormal) return 5;
    if (priority <= kPriorityNormal) return 0;
    if (priority <= kPriorityAboveNormal) return -5;
    return -10;
}

void ApplyNice(pid_t tid, int priority)
{
    if (tid != 0) {
        // Raising priority needs privileges; a refusal leaves the thread as it is.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
    }
}

}  // namespace

ThreadHandle CreateThread(ThreadFunction function, void* argument, int priority)
{
    if (function == nullptr) {
        return nullptr;
    }
    auto* t = new Thread;
    t->state->priority.store(priority);
    try {
        t->thread = std::thread([state = t->state, function, argument] {
            // The id is stored before the priority is read, while SetThreadPriority stores the
            // priority before it reads the id. So at least one side sees the other's value when
            // both run at once.
            state->tid.store(OwnTid());
            ApplyNice(state->tid.load(), state->priority.load());
            function(argument);
        });
    } catch (const std::system_error&) {
        delete t;
        return nullptr;
    }
    return t;
}

void SetThreadPriority(ThreadHandle thread, int priority)
{
    if (thread == nullptr) {
        return;
    }
    thread->state->priority.store(priority);
    ApplyNice(thread->state->tid.load(), priority);
}

int GetThreadPriority(ThreadHandle thread) { return thread != nullptr ? thread->state->priority.load() : kPriorityNormal; }

void JoinThread(ThreadHandle thread)
{
    if (thread == nullptr) {
        return;
    }
    if (thread->thread.joinable()) {
        if (thread->thread.get_id() == std::this_thread::get_id()) {
            // A thread that joins itself would wait for its own end, so it is let go instead.
            thread->thread.detach();
        } else {
            thread->thread.join();
        }
    }
    delete thread;
}

void CloseThreadHandle(ThreadHandle thread)
{
    if (thread == nullptr) {
        return;
    }
    if (thread->thread.joinable()) {
        thread->thread.detach();
    }
    delete thread;
}

uint64_t CurrentThreadId() { return static_cast<uint64_t>(OwnTid()); }

// Polls ended for up to two seconds, so that a stuck thread cannot block the process's exit; join
// runs once ended reports true.
void JoinOrLetGoAtExit(std::thread& thread, const std::function<bool()>& ended)
{
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() != std::this_thread::get_id()) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!ended() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (ended()) {
            thread.join();
            return;
        }
    }
    thread.detach();
}

int32_t InterlockedExchange(std::atomic<int32_t>& target, int32_t value) { return target.exchange(value); }

int32_t InterlockedCompareExchange(std::atomic<int32_t>& target, int32_t comparand, int32_t value)
{
    // A failed exchange writes the current value here and a successful one leaves the comparand,
    // so the old value is returned either way.
    int32_t expected = comparand;
    target.compare_exchange_strong(expected, value);
    return expected;
}

// fetch_add returns the old value; adding one gives the new: 4 becomes 5 and 5 is returned.
int32_t InterlockedIncrement(std::atomic<int32_t>& target) { return target.fetch_add(1) + 1; }
int32_t InterlockedDecrement(std::atomic<int32_t>& target) { return target.fetch_sub(1) - 1; }

}  // namespace Platform
