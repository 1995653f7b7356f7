#pragma once
// The profile files' calls (Lark::SetProfileFileCalls) of a disk that fails
// the way a player meets it: a full disk, where no byte can be written, or a
// folder that cannot be written, where no file can be made. Reading works on
// both. Tests reset the calls with Lark::SetProfileFileCalls({}).

#include <fcntl.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "framework/data/ProfileManager.h"

namespace testsupport {

enum class DiskFailure { kFull, kReadOnly };

// The calls in use, failing as said while the flag holds (always without
// one); the flag outlives the calls' use.
inline Lark::ProfileFileCalls FailingDiskCalls(DiskFailure failure, const std::atomic<bool>* failing = nullptr)
{
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls calls = system;
    const auto fails = [failing] { return !failing || failing->load(); };
    if (failure == DiskFailure::kFull) {
        calls.write = [fails, system](int fd, const void* data, std::size_t size) -> ssize_t {
            if (!fails()) return system.write(fd, data, size);
            errno = ENOSPC;
            return -1;
        };
    } else {
        calls.open = [fails, system](const char* path, int flags, mode_t mode) {
            if (!fails() || (flags & O_CREAT) == 0) return system.open(path, flags, mode);
            errno = EACCES;
            return -1;
        };
    }
    return calls;
}

}  // namespace testsupport
