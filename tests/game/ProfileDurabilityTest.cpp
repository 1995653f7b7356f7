// A save that has returned is on disk: a child process saves the game's
// profile again and again through the game's profile classes and reports
// each save that returned through a pipe; it is killed at a random moment,
// and the file must then hold at least the last reported save.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "common/ProfileStore.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "game/app/TApplication.h"

namespace fs = std::filesystem;

namespace {

const char* const kCountKey = "SaveCount";

// The child: counts on from what the file holds, saving after each step.
[[noreturn]] void SaveUntilKilled(const fs::path& folder, int reportFd) {
    auto app = std::make_shared<TApplication>();
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> profiles;
    testsupport::OpenProfileStore(app, folder, storage, profiles);
    std::shared_ptr<TProfile> profile = profiles->GetCurrentProfile();
    if (!profile) profile = profiles->CreateNamedProfile(L"Ada");
    if (!profile) _exit(2);
    for (int count = profile->GetInt(kCountKey, 0) + 1;; ++count) {
        profile->SetInt(kCountKey, count);
        profiles->SaveCurrentProfile();
        if (::write(reportFd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) _exit(3);
    }
}

// The count the profile file holds; -1 when it cannot be read.
int StoredCount(const fs::path& folder) {
    Lark::ProfileManager reader(1, folder);
    std::shared_ptr<Lark::PlayerProfile> profile;
    if (!reader.ReadProfileFile(profile, Lark::MakeProfileFileName(0))) return -1;
    for (const auto& [key, value] : profile->GetVars()) {
        if (key.size() >= std::string(kCountKey).size() &&
            key.compare(key.size() - std::string(kCountKey).size(), std::string::npos, kCountKey) == 0)
            return std::stoi(value);
    }
    return 0;
}

TEST(ProfileDurabilityTest, AReturnedSaveSurvivesAKillAtAnyMoment) {
    const fs::path folder = fs::temp_directory_path() / ("lark_profile_kills_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::mt19937 random(std::random_device{}());
    int saved = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            SaveUntilKilled(folder, fds[1]);
        }
        ::close(fds[1]);
        // Kill after a random number of returned saves, at a random moment
        // of the save that follows.
        const int wanted = std::uniform_int_distribution<int>(1, 20)(random);
        int last = -1;
        int reports = 0;
        int value = 0;
        while (reports < wanted && ::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            last = value;
            ++reports;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Saves that returned before the kill and were not read yet.
        while (::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) last = value;
        ::close(fds[0]);
        ASSERT_EQ(reports, wanted) << "the saving child ended early";
        ASSERT_GT(last, saved);
        const int stored = StoredCount(folder);
        // The last reported save, or the one after it that returned without
        // being reported.
        EXPECT_GE(stored, last);
        EXPECT_LE(stored, last + 1);
        saved = stored;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
