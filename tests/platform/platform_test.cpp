/*
 * Checks the Platform layer through its public functions: backend choice, clocks and frame pacing,
 * files and folders, environment, message boxes and links, clipboard, text conversion and threads.
 * Much of what these calls change belongs to the whole process, such as the current backend, the
 * fake clock, environment variables and the working folder, so the tests share it. Tests that
 * switch to SDL2 go back to Headless before they end, because later tests count on the fake clock
 * and on recorded message boxes and links. Tests that read such a record usually take it once
 * beforehand to drop leftovers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Platform.h"
#include "common/FakeXdgOpen.h"

namespace fs = std::filesystem;

namespace {

// A private temporary folder, removed afterwards.
class TempFolder {
public:
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // within one process apart.
    TempFolder()
    {
        path_ = fs::temp_directory_path() /
                ("lark_platform_" + std::to_string(Platform::GetProcessId()) + "_" + std::to_string(counter_++));
        // A folder left behind by an earlier run that had the same process id would otherwise
        // bring its old files into this test.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Removes the folder with its contents, so tests need not delete the files they make in it.
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    // Shared by the whole process and increased per folder, so two folders alive at once get
    // different endings, such as _0 and _1.
    static inline int counter_ = 0;
    fs::path path_;
};

// Makes a one-byte file. The temporary stream closes at the end of the statement, so the file is
// on disk on return. The parent folder must exist, and a failure to write is not reported.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// The rows fix the order of precedence: a known switch beats the variable, a known variable beats
// the display, and an unknown value counts as absent. For example, switch "bogus" with variable
// "headless" and a display gives Headless, where the display alone would give SDL2.
TEST(Backend, ChoiceRules)
{
    using Platform::Backend;
    struct Case {
        // Null means that the switch was not given; the same goes for env below.
        const char* sw;
        const char* env;
        bool display;
        Backend expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, Backend::SDL2},
        {nullptr, nullptr, false, Backend::Headless},
        {nullptr, "headless", true, Backend::Headless},
        {nullptr, "sdl", false, Backend::SDL2},
        {nullptr, "SDL2", false, Backend::SDL2},
        {"headless", "sdl", true, Backend::Headless},
        {"sdl", "headless", false, Backend::SDL2},
        {"bogus", "headless", true, Backend::Headless},
        {nullptr, "bogus", false, Backend::Headless},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined, so an absent value is printed as a dash.
        EXPECT_EQ(Platform::ChooseBackend(c.sw, c.env, c.display), c.expected)
            << (c.sw ? c.sw : "-") << " " << (c.env ? c.env : "-") << " " << c.display;
    }
}

TEST(Backend, TestsRunHeadless)
{
    // The test runner sets LARK_PLATFORM=headless.
    EXPECT_EQ(Platform::GetBackend(), Platform::Backend::Headless);
    // An unrelated argument ahead of the platform switch must not disturb the choice. The switch
    // agrees with the variable set by the runner, so the rest of the run stays headless.
    const char* argv[] = {"prog", "-lang=de", "-platform=headless"};
    EXPECT_EQ(Platform::SelectBackendFromStartup(3, argv), Platform::Backend::Headless);
}

TEST(Clock, FakeClockMovesOnlyWhenStepped)
{
    // The fake clock is set in milliseconds, and the value comes straight back from TimeGetTime.
    Platform::Headless::SetClock(5000);
    EXPECT_EQ(Platform::TimeGetTime(), 5000u);
    // Under the fake clock a sleep moves no time, so the reading after it is still 5000.
    Platform::Sleep(2);
    EXPECT_EQ(Platform::TimeGetTime(), 5000u);
    Platform::Headless::AdvanceClock(16);
    EXPECT_EQ(Platform::TimeGetTime(), 5016u);
    EXPECT_EQ(Platform::QueryPerformanceFrequency(), 1000000);
    // Both clocks share one time: 5016 ms at 1000000 ticks per second is 5016 * 1000 = 5016000
    // ticks.
    EXPECT_EQ(Platform::QueryPerformanceCounter(), 5016000);
    Platform::Headless::SetClock(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the low 32 bits, 0x10, remain.
    Platform::Headless::AdvanceClock(0x20);
    EXPECT_EQ(Platform::TimeGetTime(), 0x10u);  // wraps like a 32-bit clock
    // Neither call returns something to check here; the pair just has to be callable on the
    // headless backend.
    Platform::TimeBeginPeriod(1);
    Platform::TimeEndPeriod(1);
}

namespace pacing {

// A clock that moves only by what the pacer sleeps and what a frame takes.
int64_t g_now = 0;
// Holds one entry per call in nanoseconds, which lets a test tell no sleep from a sleep of length
// 0.
std::vector<int64_t> g_sleeps;
int64_t Now() { return g_now; }
// Moves the clock by exactly the time asked for, with no overshoot as in a real sleep, so the
// expected values can be compared for equality.
void SleepFor(int64_t ns)
{
    g_sleeps.push_back(ns);
    g_now += ns;
}

}  // namespace pacing

// Feeds the pacer a scripted clock and compares its sleeps, then checks which of the platform's
// own clocks it paces on. A frame is measured from the end of the previous Wait, so the order of
// the cases matters.
TEST(Clock, FramePacerSleepsOutTheRestOfA60thOfASecond)
{
    using Platform::FramePacer;
    constexpr int64_t kMs = 1000000;
    pacing::g_now = 5 * kMs;
    pacing::g_sleeps.clear();
    FramePacer pacer(&pacing::Now, &pacing::SleepFor);
    // Besides not sleeping, this call sets the moment from which the first case's frame is
    // measured.
    pacer.Wait();  // the first frame has nothing to wait for
    // Lateness is not carried over: after the 40 ms frame, the 10 ms frame still gets its full
    // rest of kFrameNs - 10 ms instead of a shorter one to catch up.
    struct Case {
        int64_t frame;  // how long the frame took
        int64_t sleep;  // what the pacer sleeps after it (0: nothing)
    } cases[] = {
        {1 * kMs, FramePacer::kFrameNs - 1 * kMs},
        {0, FramePacer::kFrameNs},
        {FramePacer::kFrameNs, 0},       // a swap that waited for the display
        {40 * kMs, 0},                   // a slow frame is not slowed further
        {10 * kMs, FramePacer::kFrameNs - 10 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        pacing::g_sleeps.clear();
        // Stands for the work of the frame, done between two calls to Wait.
        pacing::g_now += c.frame;
        pacer.Wait();
        // A frame with no time left must cause no call at all, so the expected list is empty
        // instead of holding a 0.
        EXPECT_EQ(pacing::g_sleeps, c.sleep ? std::vector<int64_t>{c.sleep} : std::vector<int64_t>{});
    }

    // The fake clock of tests is never slowed; a headless program run keeps
    // the real time.
    Platform::SetBackend(Platform::Backend::Headless);
    EXPECT_TRUE(Platform::UsesFakeClock());
    pacing::g_sleeps.clear();
    // With a null clock function the pacer goes by the platform's clock, which is the fake one at
    // this point, so even the second Wait must not sleep.
    FramePacer onFakeClock(nullptr, &pacing::SleepFor);
    onFakeClock.Wait();
    onFakeClock.Wait();
    EXPECT_TRUE(pacing::g_sleeps.empty());
    Platform::Headless::UseRealClock(true);
    EXPECT_FALSE(Platform::UsesFakeClock());
    // SleepFor just records here and does not hold up the real clock. The first Wait has nothing
    // to wait for; the second comes almost at once and asks for nearly a whole frame, hence one
    // entry between 0 and kFrameNs.
    FramePacer onRealClock(nullptr, &pacing::SleepFor);
    onRealClock.Wait();
    onRealClock.Wait();
    // Put back before the ASSERT below, which leaves the test at once when it fails and would
    // leave later tests on the real clock.
    Platform::Headless::UseRealClock(false);
    ASSERT_EQ(pacing::g_sleeps.size(), 1u);
    EXPECT_GT(pacing::g_sleeps[0], 0);
    EXPECT_LE(pacing::g_sleeps[0], FramePacer::kFrameNs);
}

TEST(Clock, RealClocksAdvance)
{
    // The SDL2 backend is used for its real clocks; the headless one would stand still during the
    // sleep.
    Platform::SetBackend(Platform::Backend::SDL2);
    const int64_t c0 = Platform::QueryPerformanceCounter();
    const uint32_t t0 = Platform::TimeGetTime();
    Platform::Sleep(3);
    const int64_t c1 = Platform::QueryPerformanceCounter();
    const uint32_t t1 = Platform::TimeGetTime();
    const int64_t freq = Platform::QueryPerformanceFrequency();
    Platform::SetBackend(Platform::Backend::Headless);
    EXPECT_GT(freq, 0);
    // Turns ticks into milliseconds, multiplying first so that the division does not drop the
    // fraction: 3000 ticks at 1000000 per second give 3.
    EXPECT_GE((c1 - c0) * 1000 / freq, 3);
    // The unsigned difference stays right even if the 32-bit clock wraps between the two readings.
    EXPECT_GE(t1 - t0, 3u);
}

TEST(Files, FolderTreeDeleteAndExistence)
{
    TempFolder tmp;
    // Mixes both kinds of slash and ends in one. A backslash is an ordinary character in Linux
    // file names, so finding /a/b/c below proves that it was taken as a separator.
    const std::string tree = tmp.str() + "/a\\b/c/";
    EXPECT_TRUE(Platform::MakeFolderTree(tree));
    EXPECT_TRUE(Platform::FolderExists(tmp.str() + "/a/b/c"));
    EXPECT_TRUE(Platform::MakeFolderTree(tree));  // already there
    // An existing folder counts as success here too, so callers need not check for it first.
    EXPECT_TRUE(Platform::MakeFolder(tmp.str() + "/a"));
    EXPECT_FALSE(Platform::MakeFolderTree(""));

    const std::string file = tmp.str() + "/a/f.txt";
    Touch(file);
    EXPECT_TRUE(Platform::FileExists(file));
    // A file in the middle of the path cannot hold a folder, so the tree cannot be made.
    EXPECT_FALSE(Platform::MakeFolderTree(file + "/sub"));
    EXPECT_FALSE(Platform::DeleteFile(tmp.str() + "/a"));  // folders are not files
    EXPECT_TRUE(Platform::DeleteFile(file));
    EXPECT_FALSE(Platform::FileExists(file));
    // Deleting what is no longer there reports false, unlike making a folder that already exists.
    EXPECT_FALSE(Platform::DeleteFile(file));
}

TEST(Files, FindFilesByPattern)
{
    TempFolder tmp;
    Touch(tmp.path() / "Game.pak");
    Touch(tmp.path() / "Game_de.pak");
    // Differs from the pattern in case in both name and ending, and is still expected among the
    // matches.
    Touch(tmp.path() / "game_FR.PAK");
    Touch(tmp.path() / "other.txt");
    // A folder whose name fits the pattern is found as well, marked by isFolder.
    fs::create_directory(tmp.path() / "Game_dir.pak");

    std::vector<std::string> names;
    for (const auto& f : Platform::FindFiles(tmp.str() + "/Game_*.pak")) {
        names.push_back(f.name + (f.isFolder ? "/" : ""));
    }
    // The order in which a folder lists its entries is not fixed. Sorting by bytes puts the
    // capital G names before game_FR.PAK.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Game_de.pak", "Game_dir.pak/", "game_FR.PAK"}));

    // A backslash before the pattern separates the folder as a slash does.
    EXPECT_EQ(Platform::FindFiles(tmp.str() + "\\*.txt").size(), 1u);
    // A missing folder gives an empty list, as does a path that ends in a slash and so has no
    // pattern.
    EXPECT_TRUE(Platform::FindFiles(tmp.str() + "/missing/*").empty());
    EXPECT_TRUE(Platform::FindFiles(tmp.str() + "/").empty());
    // The four files plus the folder Game_dir.pak.
    EXPECT_EQ(Platform::FindFiles(tmp.str() + "/*").size(), 5u);  // no "." or ".."
}

TEST(Files, WorkingAndExecutableFolders)
{
    const std::string exe = Platform::GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(Platform::FileExists(exe));
    const std::string folder = Platform::GetExecutableFolder();
    // The executable folder comes without a closing slash, so callers add their own before a file
    // name.
    EXPECT_EQ(exe.substr(0, folder.size() + 1), folder + "/");

    const std::string before = Platform::GetWorkingFolder();
    ASSERT_FALSE(before.empty());
    TempFolder tmp;
    ASSERT_TRUE(Platform::SetWorkingFolder(tmp.str()));
    // The temporary path may run through symbolic links while the system reports the resolved
    // folder, so the expected side is resolved too.
    EXPECT_EQ(fs::path(Platform::GetWorkingFolder()), fs::canonical(tmp.path()));
    EXPECT_FALSE(Platform::SetWorkingFolder(tmp.str() + "/nope"));
    EXPECT_FALSE(Platform::SetWorkingFolder(""));
    // Must happen before tmp goes out of scope, since its destructor removes the folder the
    // process would still be working in.
    ASSERT_TRUE(Platform::SetWorkingFolder(before));
}

// Restores an environment variable on scope exit.
class EnvGuard {
public:
    // Members are initialised in the order of their declaration, so name_ is filled before old_
    // reads it. The parameter has been moved from by then and must not be used.
    explicit EnvGuard(std::string name) : name_(std::move(name)), old_(Platform::GetEnv(name_)) {}
    ~EnvGuard()
    {
        // A variable that was set to empty is set to empty again, while one that did not exist is
        // removed.
        if (old_) {
            Platform::SetEnv(name_, *old_);
        } else {
            Platform::UnsetEnv(name_);
        }
    }

private:
    std::string name_;
    // Empty when the variable did not exist, which differs from holding an empty string.
    std::optional<std::string> old_;
};

TEST(Environment, VariablesAndUserDataFolder)
{
    // The guards come before the first change, so they hold the values from outside the test and
    // restore them even if it ends early.
    EnvGuard g1("LARK_TEST_VAR");
    EnvGuard g2("XDG_DATA_HOME");
    EnvGuard g3("HOME");

    EXPECT_TRUE(Platform::SetEnv("LARK_TEST_VAR", "value 1"));
    EXPECT_EQ(Platform::GetEnv("LARK_TEST_VAR"), std::optional<std::string>("value 1"));
    // Setting an empty value is not the same as removing the variable: it reads back as an empty
    // string, not as nullopt.
    EXPECT_TRUE(Platform::SetEnv("LARK_TEST_VAR", ""));
    EXPECT_EQ(Platform::GetEnv("LARK_TEST_VAR"), std::optional<std::string>(""));
    EXPECT_TRUE(Platform::UnsetEnv("LARK_TEST_VAR"));
    EXPECT_FALSE(Platform::GetEnv("LARK_TEST_VAR").has_value());
    EXPECT_FALSE(Platform::SetEnv("", "x"));

    // The closing slash is dropped from the result.
    Platform::SetEnv("XDG_DATA_HOME", "/xdg/data/");
    EXPECT_EQ(Platform::GetUserDataFolder(), "/xdg/data");
    // A relative path is passed over, and the folder is derived from HOME as if the variable were
    // not set.
    Platform::SetEnv("XDG_DATA_HOME", "relative/ignored");
    Platform::SetEnv("HOME", "/home/player");
    EXPECT_EQ(Platform::GetUserDataFolder(), "/home/player/.local/share");
    Platform::UnsetEnv("XDG_DATA_HOME");
    EXPECT_EQ(Platform::GetUserDataFolder(), "/home/player/.local/share");
}

TEST(Environment, LocaleNameLeavesProcessLocaleAlone)
{
    EnvGuard g("LC_ALL");
    Platform::SetEnv("LC_ALL", "C");
    // A null second argument just asks for the current locale. The answer is copied because later
    // setlocale calls may overwrite the buffer it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(Platform::GetUserLocaleName(), "C");
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
    EXPECT_GT(Platform::GetProcessId(), 0u);

    // LC_ALL wins over LC_CTYPE, LC_CTYPE over LANG; a name the C library
    // cannot open counts as "C".
    EnvGuard ctype("LC_CTYPE");
    EnvGuard lang("LANG");
    Platform::UnsetEnv("LC_ALL");
    // This step needs a C library that can open C.UTF-8; otherwise the name would count as "C" and
    // the check would fail.
    Platform::SetEnv("LC_CTYPE", "C.UTF-8");
    Platform::SetEnv("LANG", "C");
    EXPECT_EQ(Platform::GetUserLocaleName(), "C.UTF-8");
    Platform::UnsetEnv("LC_CTYPE");
    EXPECT_EQ(Platform::GetUserLocaleName(), "C");
    Platform::SetEnv("LANG", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(Platform::GetUserLocaleName(), "C");
    // Looking up names, including one that could not be opened, has left the process locale as it
    // was at the start.
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

TEST(Interaction, MessageBoxIsRecordedHeadless)
{
    // Drops boxes recorded by earlier tests, so the count of 2 below is this test's own.
    Platform::Headless::TakeMessageBoxes();
    Platform::ShowMessageBox("Caption", "Some text");
    Platform::ShowMessageBox("Failed", "Start", Platform::MessageBoxIcon::Error);
    const auto boxes = Platform::Headless::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Caption");
    EXPECT_EQ(boxes[0].text, "Some text");
    // The first call gave no icon, so Information is the default.
    EXPECT_EQ(boxes[0].icon, Platform::MessageBoxIcon::Information);
    EXPECT_EQ(boxes[1].icon, Platform::MessageBoxIcon::Error);
    // Taking the boxes also empties the record.
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

TEST(Interaction, OnlyWebAndMailLinksOpen)
{
    struct Case {
        const char* target;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.org/a?b=c", true},
        {"https://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:?subject=hi&body=x%25", true},
        {"", false},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"-e http://x", false},
        {"ftp://example.org", false},
        {" https://example.org", false},
    };
    Platform::Headless::TakeOpenedUrls();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::IsOpenableUrl(c.target), c.opens) << c.target;
        // On the headless backend an accepted link is recorded instead of being handed to another
        // program. The answer must agree with IsOpenableUrl.
        EXPECT_EQ(Platform::OpenUrl(c.target), c.opens) << c.target;
        if (c.opens) {
            expected.push_back(c.target);
        }
    }
    EXPECT_EQ(Platform::Headless::TakeOpenedUrls(), expected);
}

TEST(Interaction, ALinkThatCannotBeOpenedSaysWhy)
{
    // On the SDL2 backend (which needs no display to open a link), on a
    // machine without xdg-open: nothing on the program's path.
    TempFolder emptyPath;
    const std::optional<std::string> path = Platform::GetEnv("PATH");
    Platform::SetBackend(Platform::Backend::SDL2);
    ASSERT_TRUE(Platform::SetEnv("PATH", emptyPath.str()));
    std::string missing;
    // The result is kept and checked further down, once PATH and the backend are back in place.
    const bool opened = Platform::OpenUrl("mailto:?subject=hi", &missing);
    if (path) Platform::SetEnv("PATH", *path);
    std::string refused;
    // This link is refused for its kind, with PATH already restored, so the reason differs: it
    // names the kinds that do open, mailto: among them.
    EXPECT_FALSE(Platform::OpenUrl("file:///etc/passwd", &refused));
    Platform::SetBackend(Platform::Backend::Headless);
    EXPECT_FALSE(opened);
    EXPECT_NE(missing.find("xdg-open"), std::string::npos) << missing;
    EXPECT_NE(refused.find("mailto:"), std::string::npos) << refused;
}

// An xdg-open that starts and then cannot open the link (no browser, no mail
// program) ends with another code than 0, after OpenUrl returned true: its
// failure, which says why, is kept until taken, with how long it ran (at
// least as long as it waited). One that opens its link (0) fails nothing.
TEST(Interaction, ALinkThatXdgOpenCannotOpenFailsOnceItEnds)
{
    const std::string cannot = "xdg-open, which opens links on this system, could not open it ";
    // The ending is a line of shell script. In the case with kill, $$ is the script's own process
    // id and TERM is signal 15, so it ends by a signal and has no exit code.
    const struct {
        const char* ending;
        std::string failure;  // empty: opened
        std::chrono::milliseconds waited{0};
    } cases[] = {
        {"exit 0", ""},
        {"exit 3", cannot + "(no program to open it was found; exit code 3)."},
        {"exit 4", cannot + "(the program that opens it failed; exit code 4)."},
        {"exit 1", cannot + "(exit code 1)."},
        {"kill -TERM $$", cannot + "(ended by signal 15)."},
        {"sleep 1; exit 4", cannot + "(the program that opens it failed; exit code 4).", std::chrono::seconds(1)},
    };
    testsupport::FakeXdgOpen xdgOpen;
    // Drops failures kept from earlier tests, which would be counted against the first case.
    Platform::TakeEndedLinkFailures();
    // Counts runs over the whole loop, because one fake serves all the cases and is asked for the
    // total ended so far.
    size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        xdgOpen.EndWith(c.ending);
        // On the SDL2 backend, which needs no display to open a link.
        Platform::SetBackend(Platform::Backend::SDL2);
        const bool opened = Platform::OpenUrl("mailto:?subject=hi");
        // Switching back does not lose the failure: it is collected below while the headless
        // backend is current.
        Platform::SetBackend(Platform::Backend::Headless);
        EXPECT_TRUE(opened);
        if (!xdgOpen.WaitUntilRunsEnded(++runs)) {
            ADD_FAILURE() << "xdg-open did not end";
            continue;
        }
        std::vector<Platform::EndedLinkFailure> failures;
        // The failure may turn up slightly after the script ends, so it is polled for up to 10
        // seconds. Where none is expected the limit is 0, which keeps the good case quick.
        testsupport::WaitUntil(std::chrono::seconds(c.failure.empty() ? 0 : 10), [&] {
            failures = Platform::TakeEndedLinkFailures();
            return !failures.empty();
        });
        std::vector<std::string> sentences;
        for (const Platform::EndedLinkFailure& failure : failures) {
            sentences.push_back(failure.sentence);
            EXPECT_GE(failure.ranFor, c.waited);
        }
        // Comparing whole lists also catches a failure that is reported twice.
        EXPECT_EQ(sentences, c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failure});
    }
}

// The headless clipboard must hand back the UTF-8 bytes unchanged, and an empty text is a valid
// value that replaces the former one.
TEST(Interaction, ClipboardRoundTrip)
{
    EXPECT_TRUE(Platform::SetClipboardText("caf\xC3\xA9 text"));
    EXPECT_EQ(Platform::GetClipboardText(), "caf\xC3\xA9 text");
    EXPECT_TRUE(Platform::SetClipboardText(""));
    EXPECT_EQ(Platform::GetClipboardText(), "");
}

TEST(Text, Utf8Conversions)
{
    // One character for each UTF-8 length from 1 to 4 bytes, so utf8 below has 1 + 2 + 3 + 4 = 10
    // bytes. The last one lies beyond 16 bits.
    const std::wstring wide = L"a\u00E9\u20AC\U0001F600";
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(Platform::WideToUtf8Text(wide), utf8);
    EXPECT_EQ(Platform::Utf8ToWide(utf8), wide);
    // Broken sequences, overlong forms and surrogates become U+FFFD.
    EXPECT_EQ(Platform::Utf8ToWide("x\xC3"), L"x\uFFFD");
    // C0 AF is an overlong form of "/". Its two bytes are replaced one by one, not as a single
    // character.
    EXPECT_EQ(Platform::Utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");
    // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow, so they
    // become three replacements.
    EXPECT_EQ(Platform::Utf8ToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(Platform::Utf8ToWide("\xFF"), L"\uFFFD");
    // 0x110000 is one past the last code point, and EF BF BD is U+FFFD in UTF-8. The cast needs a
    // 32-bit wchar_t to keep the value.
    EXPECT_EQ(Platform::WideToUtf8Text(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    // A lone surrogate (as a UTF-16 file can hold) is written as U+FFFD, so
    // the output is always valid UTF-8.
    EXPECT_EQ(Platform::WideToUtf8Text(std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b"), "a\xEF\xBF\xBD" "b");
}

TEST(Threads, PlatformThreadsRunAndJoin)
{
    // The thread writes here through a plain pointer, so the variable has to outlive it; the join
    // below sees to that.
    std::atomic<int> value{0};
    Platform::ThreadHandle h = Platform::CreateThread(
        [](void* p) { static_cast<std::atomic<int>*>(p)->store(7); }, &value, Platform::kPriorityBelowNormal);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Platform::GetThreadPriority(h), Platform::kPriorityBelowNormal);
    Platform::SetThreadPriority(h, Platform::kPriorityLowest);
    EXPECT_EQ(Platform::GetThreadPriority(h), Platform::kPriorityLowest);
    // Joining waits for the function to finish, so the load after it is certain to see the 7.
    Platform::JoinThread(h);
    EXPECT_EQ(value.load(), 7);
    // Without a function to run there is no thread, and the handle is null.
    EXPECT_EQ(Platform::CreateThread(nullptr, nullptr, 0), nullptr);
    EXPECT_NE(Platform::CurrentThreadId(), 0u);

    Platform::RecursiveLock lock;
    lock.Enter();
    // The thread already holds the lock, and a lock that is not recursive would refuse it. Two
    // entries need two calls to Leave.
    EXPECT_TRUE(lock.TryEnter());
    lock.Leave();
    lock.Leave();
}

}  // namespace

namespace {

// Switches to the SDL2 backend for one test when a display is available.
class SdlBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto display = Platform::GetEnv("DISPLAY");
        // An empty DISPLAY is treated like a missing one.
        if (!display || display->empty()) {
            // Skipping returns from SetUp before the switch and keeps the test body from running.
            // TearDown still runs, and sets the headless backend again to no effect.
            GTEST_SKIP() << "no display";
        }
        Platform::SetBackend(Platform::Backend::SDL2);
    }
    void TearDown() override { Platform::SetBackend(Platform::Backend::Headless); }
};

TEST_F(SdlBackend, ClipboardRoundTripThroughTheDisplay)
{
    ASSERT_TRUE(Platform::SetClipboardText("sdl clip \xC3\xA9"));
    EXPECT_EQ(Platform::GetClipboardText(), "sdl clip \xC3\xA9");
}

TEST_F(SdlBackend, RefusedLinksNeverStartAProgram)
{
    EXPECT_FALSE(Platform::OpenUrl(""));
    EXPECT_FALSE(Platform::OpenUrl("file:///etc/passwd"));
    // The record is not emptied first, so this check also relies on earlier tests having taken the
    // links they opened.
    EXPECT_TRUE(Platform::Headless::TakeOpenedUrls().empty());
}

}  // namespace
