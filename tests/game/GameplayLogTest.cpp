// The gameplay log on the fake clock: the line format, the time base set by
// the run's first line, appending to earlier runs, long texts, and a folder
// that cannot take the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/data/StringUtils.h"
#include "game/app/GameplayLog.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace {

// Checks the gameplay log by writing lines through its two entry points and reading the file back
// from a scratch folder. Each test starts with the log's time base cleared and the headless clock
// at a known value, so stamps depend only on how far the test moves the clock. The app data
// folder, the time base and the clock are process-wide, so they are put back after each test.
class GameplayLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetBackend(Platform::Backend::Headless);
        previousFolder = GetAppDataFolder();
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("lark_gameplay_log_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        SetAppDataFolder(ToWideString(folder.string() + "/"));
        ResetGameplayLogClock();
        // A start other than zero shows that stamps count from the first line, not from the
        // clock's own zero.
        Platform::Headless::SetClock(5000);
    }
    void TearDown() override
    {
        SetAppDataFolder(previousFolder);
        ResetGameplayLogClock();
        Platform::Headless::SetClock(0);
        fs::remove_all(folder);
    }

    fs::path LogPath() const { return folder / "GameplayLog.txt"; }

    // A missing file gives an empty list, which the size checks in the tests catch before any line
    // is indexed.
    std::vector<std::string> Lines() const
    {
        std::ifstream in(LogPath(), std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

    std::wstring previousFolder;
    fs::path folder;
};

}  // namespace

TEST_F(GameplayLogTest, LinesCountFromTheFirstLineOfTheRun)
{
    struct Step {
        uint32_t advance;  // ms after the previous line
        std::string stamp;
    };
    // Advances add up: 187456 ms is 3:07.456, cut to .45; 999 more makes 188455, again .45; the
    // next brings exactly 6000000 ms, or 100 minutes.
    const Step steps[] = {
        {0, "[  0:00.00]"},
        {3 * 60000 + 7456, "[  3:07.45]"},       // hundredths truncated
        {999, "[  3:08.45]"},
        {97 * 60000 - 8455, "[100:00.00]"},       // three places filled
        {900 * 60000, "[1000:00.00]"},            // a fourth digit, nothing cut
    };
    int i = 0;
    for (const Step& s : steps) {
        Platform::Headless::AdvanceClock(s.advance);
        LogGameplay("\tevent %d", i++);
    }
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k], steps[k].stamp + ": : \tevent " + std::to_string(k));
    }
}

TEST_F(GameplayLogTest, TimesRunOnPastTheThirtyTwoBitClock)
{
    Platform::Headless::SetClock(0xFFFF0000u);
    AppendGameplayLogLine(" Level 1 started");
    Platform::Headless::AdvanceClock(0x20000u);  // the 32-bit clock wraps here
    AppendGameplayLogLine(" goal reached");
    // The total is 4295027296 ms: 71583 minutes and 47.296 seconds. Elapsed time kept in 32 bits
    // would show 1:00.00 instead.
    Platform::Headless::AdvanceClock(4294896224u);  // 2^32 + 60000 ms in all
    AppendGameplayLogLine(" shift over");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[  0:00.00]: :  Level 1 started");
    EXPECT_EQ(lines[1], "[  2:11.07]: :  goal reached");
    EXPECT_EQ(lines[2], "[71583:47.29]: :  shift over");
}

TEST_F(GameplayLogTest, AppendsCutsLongTextsAndIgnoresNulls)
{
    {
        // The inner scope closes the stream, so this line is on disk before the log appends.
        std::ofstream earlier(LogPath(), std::ios::binary);
        earlier << "[  9:00.00]: : an earlier run\n";
    }
    LogGameplay(nullptr);
    AppendGameplayLogLine(nullptr);
    LogGameplay(" bought %s for %d hearts", "Coffee machine", 12);
    const std::string longText(3000, 'x');
    LogGameplay("%s", longText.c_str());
    // Unlike a null, an empty text still gets its stamped line.
    LogGameplay("%s", "");

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[  9:00.00]: : an earlier run");
    EXPECT_EQ(lines[1], "[  0:00.00]: :  bought Coffee machine for 12 hearts");
    EXPECT_EQ(lines[2], "[  0:00.00]: : " + std::string(2047, 'x'));
    EXPECT_EQ(lines[3], "[  0:00.00]: : ");
}

TEST_F(GameplayLogTest, AFolderThatCannotTakeTheFileLosesTheLineQuietly)
{
    SetAppDataFolder(ToWideString((folder / "missing" / "deeper").string() + "/"));
    LogGameplay(" tutorial skipped");
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // Without a user data folder nothing lands in the working folder either.
    SetAppDataFolder(L"");
    // A bare file name would resolve against the working folder, so that is moved to where
    // LogPath() looks, then restored before TearDown deletes it.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    LogGameplay(" tutorial skipped");
    fs::current_path(previous);
    EXPECT_FALSE(fs::exists(LogPath()));
}
