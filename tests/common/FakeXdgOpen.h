#pragma once
// An xdg-open of the test's own, first on PATH while the object lives, for
// the links the SDL backend opens: each run notes its process id and ends as
// the test says (an exit code, a signal), as a real one ends that finds no
// program to open the link or opens it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/WallTime.h"

namespace testsupport {

class FakeXdgOpen {
public:
    FakeXdgOpen()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("lark_xdg_open_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (const char* path = std::getenv("PATH")) previousPath = path;
        ::setenv("PATH", (folder.string() + ":" + previousPath.value_or("/usr/bin:/bin")).c_str(), 1);
        EndWith("exit 0");
    }
    ~FakeXdgOpen()
    {
        if (previousPath)
            ::setenv("PATH", previousPath->c_str(), 1);
        else
            ::unsetenv("PATH");
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    // How the runs from now on end: a shell command ("exit 4", "kill -TERM
    // $$").
    void EndWith(const std::string& ending)
    {
        const std::filesystem::path script = folder / "xdg-open";
        std::filesystem::remove(script);
        std::ofstream(script) << "#!/bin/sh\necho $$ >> '" << (folder / "runs").string() << "'\n" << ending << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // How the runs from now on end: the first of them one way (a shell
    // command), every later one the other, also one started at the same
    // moment.
    void EndFirstWith(const std::string& first, const std::string& later)
    {
        const std::filesystem::path mark = folder / ("first" + std::to_string(endings++));
        EndWith("if mkdir '" + mark.string() + "' 2>/dev/null; then " + first + "; else " + later + "; fi");
    }
    // Waits until as many runs as that have started and every one has ended
    // and been reaped (its process is gone, not a zombie); false when they
    // have not within the bound, which allows a machine busy with other work
    // (a run that sleeps a few seconds is among them).
    bool WaitUntilRunsEnded(size_t runs) const
    {
        return WaitUntil(std::chrono::seconds(60), [&] {
            std::ifstream noted(folder / "runs");
            const std::vector<pid_t> pids{std::istream_iterator<pid_t>(noted), std::istream_iterator<pid_t>()};
            if (pids.size() < runs) return false;
            for (pid_t pid : pids)
                if (std::filesystem::exists("/proc/" + std::to_string(pid))) return false;
            return true;
        });
    }

private:
    static inline int counter = 0;
    std::filesystem::path folder;
    std::optional<std::string> previousPath;
    int endings = 0;
};

}  // namespace testsupport
