#pragma once
// The profile files' calls (Lark::SetProfileFileCalls) of a disk that fails
// the way a player meets it: a full disk, where no byte can be written, a
// used-up quota (the disk has room, the player's share of it has none), a
// folder that cannot be written, where no file can be made, or a small disk
// with a few pages left. Reading works on all. Beside them, calls that count
// what the saves write. Tests reset the calls with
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
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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

// What saves wrote through CountingDiskCalls: the files renamed into place
// (by file name, how many times each), and the syncs of files and of their
// folder. The calls may come from several threads at once.
struct DiskCounts {
    std::mutex lock;
    std::map<std::string, int> renamed;
    int fileSyncs = 0;
    int folderSyncs = 0;

    // What was counted so far, as "file xN" in the order of the names, and
    // the counts start again.
    std::string Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::string said;
        for (const auto& [file, times] : renamed) said += (said.empty() ? "" : ", ") + file + " x" + std::to_string(times);
        said += "; file syncs " + std::to_string(fileSyncs) + ", folder syncs " + std::to_string(folderSyncs);
        renamed.clear();
        fileSyncs = 0;
        folderSyncs = 0;
        return said;
    }
};

// The calls in use, counting into counts (which must outlive their use).
inline Lark::ProfileFileCalls CountingDiskCalls(const std::shared_ptr<DiskCounts>& counts)
{
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls calls = system;
    auto folders = std::make_shared<std::set<int>>();
    calls.open = [system, counts, folders](const char* path, int flags, mode_t mode) {
        const int fd = system.open(path, flags, mode);
        std::lock_guard<std::mutex> hold(counts->lock);
        if (fd >= 0 && (flags & O_DIRECTORY) != 0) folders->insert(fd);
        return fd;
    };
    calls.fsync = [system, counts, folders](int fd) {
        {
            std::lock_guard<std::mutex> hold(counts->lock);
            ++(folders->count(fd) != 0 ? counts->folderSyncs : counts->fileSyncs);
        }
        return system.fsync(fd);
    };
    calls.close = [system, counts, folders](int fd) {
        {
            std::lock_guard<std::mutex> hold(counts->lock);
            folders->erase(fd);
        }
        return system.close(fd);
    };
    calls.rename = [system, counts](const char* from, const char* to, bool noReplace) {
        const int done = system.rename(from, to, noReplace);
        std::lock_guard<std::mutex> hold(counts->lock);
        if (done == 0) ++counts->renamed[std::filesystem::path(to).filename().string()];
        return done;
    };
    return calls;
}

}  // namespace testsupport
