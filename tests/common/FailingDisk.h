#pragma once
// The profile files' calls (Lark::SetProfileFileCalls) of a disk that fails
// the way a player meets it: a full disk, where no byte can be written, a
// used-up quota (the disk has room, the player's share of it has none), a
// folder that cannot be written, where no file can be made, or a small disk
// with a few pages left. Reading works on all. Tests reset the calls with
// Lark::SetProfileFileCalls({}).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "framework/data/ProfileManager.h"

namespace testsupport {

enum class DiskFailure { kFull, kQuotaUsedUp, kReadOnly };

// The calls in use, failing as said while the flag holds (always without
// one); the flag outlives the calls' use.
inline Lark::ProfileFileCalls FailingDiskCalls(DiskFailure failure, const std::atomic<bool>* failing = nullptr)
{
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls calls = system;
    const auto fails = [failing] { return !failing || failing->load(); };
    if (failure == DiskFailure::kFull || failure == DiskFailure::kQuotaUsedUp) {
        const int error = failure == DiskFailure::kFull ? ENOSPC : EDQUOT;
        calls.write = [fails, system, error](int fd, const void* data, std::size_t size) -> ssize_t {
            if (!fails()) return system.write(fd, data, size);
            errno = error;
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

// The calls in use on a small disk that holds the folder's files and has
// room for freePages more pages of 4096 bytes, nothing else being written
// to it: a write that would take the folder's files beyond that fails with
// ENOSPC, as on a small file system. Pages are counted from the files as
// they stand at each write, so a file replaced or deleted gives its pages
// back as it goes.
inline Lark::ProfileFileCalls SmallDiskCalls(const std::filesystem::path& folder, int freePages)
{
    constexpr off_t kPage = 4096;
    const auto pages = [](off_t bytes) { return static_cast<long>((bytes + kPage - 1) / kPage); };
    const auto used = [folder, pages] {
        long total = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec)) total += pages(static_cast<off_t>(entry.file_size(ec)));
        return total;
    };
    const long capacity = used() + freePages;
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls calls = system;
    calls.write = [system, used, pages, capacity](int fd, const void* data, std::size_t size) -> ssize_t {
        struct stat status {};
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (::fstat(fd, &status) != 0 || at < 0) return system.write(fd, data, size);
        const off_t end = std::max(status.st_size, at + static_cast<off_t>(size));
        if (used() + pages(end) - pages(status.st_size) > capacity) {
            errno = ENOSPC;
            return -1;
        }
        return system.write(fd, data, size);
    };
    return calls;
}

}  // namespace testsupport
