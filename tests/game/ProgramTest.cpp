// Runs the built program headless in a temporary folder: the first line of
// "game.ini" selects the game (byte-order mark, line ends, trailing blanks,
// letter case, missing file), settings land in the user data folder and a
// termination request ends the run through the normal shutdown. On a
// display of the test's own, the loss of the display ends the run as a
// quit does; the lost display's end stores the purchases of the running
// level or clinic as a quit stores them, and a kill finds them (and a won
// shift on its results panel, and the settings kept with OK) stored already. Saves into a full or
// read-only user folder are told and tried again; a run whose last save
// failed says so in its exit code. A start-up error box there ends
// with the program, however it ends, and a failed start stores nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/FailingDisk.h"
#include "common/ProfileStore.h"
#include "common/ProgramRun.h"
#include "common/WallTime.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "game/PrivateXDisplay.h"
#include "game/app/TApplication.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = fs::path(LARK_TEST_BIN_DIR) / "medvale";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class ProgramRun {
public:
    ProgramRun(const fs::path& folder, const fs::path& program, std::vector<std::string> args = {},
               const std::vector<std::pair<std::string, std::string>>& environment = {})
        : folder(folder) {
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            if (!freopen((folder / "stderr.txt").c_str(), "w", stderr)) _exit(126);
            // Not the test's own output: a run left behind would keep it open.
            if (!freopen("/dev/null", "w", stdout)) _exit(126);
            setenv("LARK_PLATFORM", "headless", 1);
            setenv("XDG_DATA_HOME", (folder / "xdg").c_str(), 1);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            std::string path = program.string();
            argv.push_back(path.data());
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ProgramRun() {
        if (pid > 0 && !waited) {
            int status = 0;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    // Exit code, or 128 + signal; a run that does not end within a
    // minute (in a plain build) is killed (-1).
    int Wait() {
        int status = 0;
        if (testsupport::WaitUntil(std::chrono::seconds(60), [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
            waited = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 128 + WTERMSIG(status);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        waited = true;
        return -1;
    }
    void Terminate() { kill(pid, SIGTERM); }
    bool Running() {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }
    std::string Errors() const { return ReadFile(folder / "stderr.txt"); }

    pid_t pid = -1;

private:
    fs::path folder;
    bool waited = false;
};

fs::path SettingsFile(const fs::path& folder) {
    return folder / "xdg" / "Ossimbra" / "Medvale Brisko" / "globalcfg.xml";
}

// A player named Ann, the current one, stored in the program's user folder
// as the game stores a new player (in a process of its own: the profile
// services are set for the whole process).
bool StoreCurrentPlayer(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(SettingsFile(folder).parent_path(), error);
    const pid_t child = fork();
    if (child == 0) {
        std::shared_ptr<Lark::ProfileManager> storage;
        std::shared_ptr<TProfileManager> profiles;
        testsupport::OpenProfileStore(std::make_shared<TApplication>(), SettingsFile(folder).parent_path(), storage,
                                      profiles);
        _exit(profiles->CreateNamedProfile(L"Ann") ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The stored player's playing time in seconds; -1 when it cannot be read.
long long StoredPlayingTime(const fs::path& folder) {
    Lark::ProfileManager reader(1, SettingsFile(folder).parent_path());
    std::shared_ptr<Lark::PlayerProfile> profile;
    if (!reader.ReadProfileFile(profile, Lark::MakeProfileFileName(0))) return -1;
    const std::string key = "PlayingTime";
    for (const auto& [name, value] : profile->GetVars())
        if (name.size() >= key.size() && name.compare(name.size() - key.size(), std::string::npos, key) == 0)
            return std::stoll(value);
    return -1;
}

// Waits (generously) until the file holds the text; false when the program
// ended first or it never came.
bool WaitForText(ProgramRun& run, const fs::path& file, const std::string& text) {
    bool found = false;
    testsupport::WaitUntil(std::chrono::seconds(60), [&] {
        found = ReadFile(file).find(text) != std::string::npos;
        return found || !run.Running();
    });
    return found;
}

const char kInProgress1[] = "<first>1.InProgress</first>\n\t\t\t<second>1</second>";
const char kInProgress0[] = "<first>1.InProgress</first>\n\t\t\t<second>0</second>";
const char kCorrupted[] = "Game data files were corrupted. Please reinstall the game.";

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
        folder = fs::temp_directory_path() /
                 ("lark_program_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static inline int counter = 0;
    fs::path folder;
};

TEST_F(ProgramTest, FirstLineOfGameIniSelectsTheGame) {
    struct Case {
        const char* name;
        std::string content;
        bool selects;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"bom and crlf", bom + "Medvale Brisko\r\n", true},
        {"bom, no line end", bom + "Medvale Brisko", true},
        {"trailing blanks and tab, more lines", "Medvale Brisko  \t\nOther Game\n", true},
        {"leading blank", " Medvale Brisko\n", false},
        {"letter case", "medvale brisko\n", false},
        {"empty first line", "\nMedvale Brisko\n", false},
        {"missing file", "", false},
        {"fifo", "", false},
        {"folder", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string name = c.name;
        // Only a regular file is read: a FIFO would wait for a writer.
        if (name == "fifo") ASSERT_EQ(mkfifo((folder / "game.ini").c_str(), 0600), 0);
        else if (name == "folder") fs::create_directories(folder / "game.ini");
        else if (name != "missing file") WriteFile(folder / "game.ini", c.content);
        ProgramRun run(folder, kProgram);
        if (c.selects) {
            ASSERT_TRUE(WaitForText(run, SettingsFile(folder), kInProgress1)) << run.Errors();
            run.Terminate();
            EXPECT_EQ(run.Wait(), 0) << run.Errors();
            EXPECT_EQ(run.Errors().find("Pelmont"), std::string::npos);
        } else {
            EXPECT_EQ(run.Wait(), 1);
            std::string errors = run.Errors();
            EXPECT_NE(errors.find("Pelmont"), std::string::npos) << errors;
            EXPECT_NE(errors.find(kCorrupted), std::string::npos) << errors;
            EXPECT_FALSE(fs::exists(folder / "xdg"));
        }
    }
}

TEST_F(ProgramTest, SettingsPersistAndASecondInstanceLeavesThemAlone) {
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    ProgramRun first(folder, kProgram, {"-null_renderer"});
    ASSERT_TRUE(WaitForText(first, SettingsFile(folder), kInProgress1)) << first.Errors();

    // A second start with the same user data signals the first and ends
    // without writing the settings (they still say the first is running).
    fs::create_directories(folder / "second");
    WriteFile(folder / "second" / "game.ini", "Medvale Brisko\n");
    fs::create_symlink(folder / "xdg", folder / "second" / "xdg");
    ProgramRun second(folder / "second", kProgram);
    EXPECT_EQ(second.Wait(), 0) << second.Errors();
    std::string after = ReadFile(SettingsFile(folder));
    EXPECT_NE(after.find(kInProgress1), std::string::npos) << after;

    first.Terminate();
    EXPECT_EQ(first.Wait(), 0) << first.Errors();
    std::string saved = ReadFile(SettingsFile(folder));
    EXPECT_NE(saved.find(kInProgress0), std::string::npos) << saved;
    EXPECT_NE(saved.find("<first>1.MasterVolume</first>\n\t\t\t<second>100</second>"), std::string::npos);
    // A first start opens a window on a screen that holds one.
    EXPECT_NE(saved.find("<first>1.ScreenMode</first>\n\t\t\t<second>0</second>"), std::string::npos) << saved;
}

TEST_F(ProgramTest, MissingOrUnreadableEnglishPackFailsTheStart) {
    // English is the fallback of every language: without it the texts would
    // show as their keys.
    fs::copy_file(kProgram, folder / "medvale");
    fs::permissions(folder / "medvale", fs::perms::owner_all);
    fs::copy_file(fs::path(LARK_TEST_BIN_DIR) / "Game.pak", folder / "Game.pak");
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    for (const char* form : {"missing", "folder", "not an archive"}) {
        SCOPED_TRACE(form);
        fs::remove_all(folder / "Game_en.pak");
        if (std::string(form) == "folder") fs::create_directories(folder / "Game_en.pak" / "properties");
        if (std::string(form) == "not an archive") WriteFile(folder / "Game_en.pak", "PK broken");
        ProgramRun run(folder, folder / "medvale", {"-lang=de"});
        EXPECT_EQ(run.Wait(), 1);
        std::string errors = run.Errors();
        EXPECT_NE(errors.find(kCorrupted), std::string::npos) << errors;
    }
}

TEST_F(ProgramTest, DisplayWithoutAServerEndsTheStart) {
    // SDL would fall back to a driver that draws off screen: the program
    // would run with no window to see or close.
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    std::map<std::string, std::string> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = getenv(name)) saved[name] = v;
    setenv("DISPLAY", ":9999", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    ProgramRun run(folder, kProgram, {"-platform=sdl"});
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(run.Wait(), 1);
    std::string errors = run.Errors();
    EXPECT_NE(errors.find("The game window could not be opened."), std::string::npos) << errors;
}

TEST_F(ProgramTest, MissingResourceManifestIsReportedAndEndsThroughShutdown) {
    // A copy of the program without its data archives beside it.
    fs::copy_file(kProgram, folder / "medvale");
    fs::permissions(folder / "medvale", fs::perms::owner_all);
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    ProgramRun run(folder, folder / "medvale");
    EXPECT_EQ(run.Wait(), 1);
    std::string errors = run.Errors();
    EXPECT_NE(errors.find("properties/ResourceManifest.xml"), std::string::npos) << errors;
    // A start that failed stores nothing.
    EXPECT_FALSE(fs::exists(SettingsFile(folder)));
}

TEST_F(ProgramTest, RunsWithSoundOnSdlsDummyDriverAndEndsCleanly) {
    // The SDL backend on the test display with SDL's sound driver that needs
    // no hardware: the mixer runs on SDL's audio thread while the menu music
    // and the chime play, and the run still ends through the normal shutdown.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs the test display";
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    ProgramRun run(folder, kProgram, {"-platform=sdl", "-null_renderer"}, {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(WaitForText(run, SettingsFile(folder), kInProgress1)) << run.Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(run.Running());
    run.Terminate();
    EXPECT_EQ(run.Wait(), 0) << run.Errors();
}

// SIGTERM ends the game through its quit. When the quit's saves cannot write
// (a folder with a file in it stands where each file's temporary copy goes),
// what the run held is not on the disk, and its exit code says so, so that a
// launcher can tell; the files keep what they held. Once the saves can write
// again before the signal, the quit's saves store everything and the run
// ends with 0.
TEST_F(ProgramTest, TheExitCodeSaysThatTheLastSaveFailed) {
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    ASSERT_TRUE(StoreCurrentPlayer(folder));
    const fs::path user = SettingsFile(folder).parent_path();
    const std::string profile = Lark::MakeProfileFileName(0) + ".xml";
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "the folder freed before the signal" : "the saves failing to the end");
        const std::string settingsBefore = ReadFile(SettingsFile(folder));
        const std::string profileBefore = ReadFile(user / profile);
        for (const std::string& file : {std::string("globalcfg.xml"), profile}) {
            fs::create_directories(user / (file + ".tmp"));
            WriteFile(user / (file + ".tmp") / "inside", "x");
        }
        fs::remove(folder / "stderr.txt");
        ProgramRun run(folder, kProgram);
        // The start's saves, of the settings and of the player, failed.
        for (const std::string& file : {std::string("globalcfg.xml"), profile})
            ASSERT_TRUE(WaitForText(run, folder / "stderr.txt", file + "\" could not be saved")) << run.Errors();
        if (freed)
            for (const std::string& file : {std::string("globalcfg.xml"), profile}) fs::remove_all(user / (file + ".tmp"));
        run.Terminate();
        EXPECT_EQ(run.Wait(), freed ? 0 : Lark::kExitSaveFailed) << run.Errors();
        if (freed) {
            EXPECT_NE(ReadFile(SettingsFile(folder)).find(kInProgress0), std::string::npos);
            EXPECT_GE(StoredPlayingTime(folder), 0);
        } else {
            EXPECT_EQ(ReadFile(SettingsFile(folder)), settingsBefore);
            EXPECT_EQ(ReadFile(user / profile), profileBefore);
        }
    }
}

// The display goes away under the program on the SDL backend, on an X
// server of the test's own: the server ends (the user logs out), the server
// cuts the program's connection (xkill), or another program destroys the
// game's window; as the window appears, and once the game runs (its
// settings read). And at the run's edges, at an exact moment (a library
// loaded into the program makes the loss then): the server ends as the
// window goes at the exit of a run asked to close (a logout: the session
// asks its programs to quit, and its server ends as their windows close),
// and another program destroys the window just before its OpenGL context is
// made. Each time the program ends as a quit ends it: the exit code of a
// lost display (or, at the exit, of a quit), one line on standard error
// that says why, and what a quit saves saved (the settings no longer mark
// the run as in progress, and hold the window's mode; the current player's
// profile holds the time played), never by a signal.
TEST_F(ProgramTest, ALostDisplayEndsTheRunAsAQuitDoes) {
    enum class Loss { kServerStopped, kConnectionCut, kWindowDestroyed, kServerStoppedAtExit, kWindowDestroyedBeforeContext };
    const char kConnectionLost[] = "The display was lost: the connection to the X server ended.\n";
    const char kWindowDestroyed[] = "The display was lost: another program destroyed the game's window.\n";
    enum Moment { kAsTheWindowAppears = 1, kOnceTheGameRuns = 2 };
    const struct {
        const char* what;
        Loss loss;
        const char* line;
        int moments;
    } losses[] = {
        {"the server stopped", Loss::kServerStopped, kConnectionLost, kAsTheWindowAppears | kOnceTheGameRuns},
        {"the connection cut", Loss::kConnectionCut, kConnectionLost, kAsTheWindowAppears | kOnceTheGameRuns},
        {"the window destroyed by another program", Loss::kWindowDestroyed, kWindowDestroyed,
         kAsTheWindowAppears | kOnceTheGameRuns},
        {"the server stopped as the window goes at the exit", Loss::kServerStoppedAtExit, kConnectionLost,
         kOnceTheGameRuns},
        {"the window destroyed just before its OpenGL context is made", Loss::kWindowDestroyedBeforeContext,
         kWindowDestroyed, kAsTheWindowAppears},
    };
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    for (const auto& loss : losses) {
        for (const Moment moment : {kAsTheWindowAppears, kOnceTheGameRuns}) {
            if ((loss.moments & moment) == 0) continue;
            const bool running = moment == kOnceTheGameRuns;
            SCOPED_TRACE(std::string(loss.what) + (running ? " once the game runs" : " as the window appears"));
            fs::remove_all(folder / "xdg");
            ASSERT_TRUE(StoreCurrentPlayer(folder));
            ASSERT_EQ(StoredPlayingTime(folder), 0);
            testsupport::PrivateXServer display;
            if (!display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
            std::vector<std::pair<std::string, std::string>> environment{{"SDL_AUDIODRIVER", "dummy"}};
            if (loss.loss == Loss::kServerStoppedAtExit)
                environment.insert(environment.end(), {{"LD_PRELOAD", LARK_WINDOW_EDGE_LOSS},
                                                       {"LARK_TEST_SERVER_GONE_AT_WINDOW_END",
                                                        std::to_string(display.Pid())}});
            if (loss.loss == Loss::kWindowDestroyedBeforeContext)
                environment.insert(environment.end(), {{"LD_PRELOAD", LARK_WINDOW_EDGE_LOSS},
                                                       {"LARK_TEST_WINDOW_GONE_BEFORE_CONTEXT", "1"}});
            long long playedBefore = 0;
            ProgramRun run(folder, kProgram, {"-platform=sdl"}, environment);
            if (loss.loss != Loss::kWindowDestroyedBeforeContext) {
                auto other = std::make_unique<testsupport::OtherXWindow>();
                ASSERT_TRUE(other->Open());
                ASSERT_TRUE(other->FindGame("Medvale")) << run.Errors();
                if (running) {
                    ASSERT_TRUE(WaitForText(run, SettingsFile(folder), kInProgress1)) << run.Errors();
                    // Ann's session goes on a whole second and more after
                    // the time her profile last stored.
                    playedBefore = StoredPlayingTime(folder);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                }
                switch (loss.loss) {
                    case Loss::kServerStopped:
                        // This program's own connection goes first.
                        other.reset();
                        display.Stop();
                        break;
                    case Loss::kConnectionCut: other->CutGameConnection(); break;
                    case Loss::kWindowDestroyed: other->DestroyGame(); break;
                    case Loss::kServerStoppedAtExit:
                        other.reset();
                        run.Terminate();
                        break;
                    case Loss::kWindowDestroyedBeforeContext: break;
                }
            }
            EXPECT_EQ(run.Wait(), Platform::kExitDisplayLost);
            EXPECT_EQ(run.Errors(), loss.line);
            const std::string saved = ReadFile(SettingsFile(folder));
            EXPECT_NE(saved.find("<first>1.ScreenMode</first>"), std::string::npos) << saved;
            EXPECT_EQ(saved.find(kInProgress1), std::string::npos) << saved;
            if (running) {
                EXPECT_NE(saved.find(kInProgress0), std::string::npos) << saved;
                EXPECT_GE(StoredPlayingTime(folder), playedBefore + 1);
            }
        }
    }
}

// What a quit saves is on the disk before anything of the exit that can
// hang: a run asked to close (SIGTERM) whose exit then hangs as its window
// goes, and is killed there, has stored what a quit stores (the settings no
// longer mark the run as in progress and hold the window's mode; the
// player's profile holds the time played).
TEST_F(ProgramTest, TheExitsSavesAreOnTheDiskBeforeItsWindowGoes) {
    WriteFile(folder / "game.ini", "Medvale Brisko\n");
    ASSERT_TRUE(StoreCurrentPlayer(folder));
    testsupport::PrivateXServer display;
    if (!display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
    const fs::path hung = folder / "exit-hangs";
    ProgramRun run(folder, kProgram, {"-platform=sdl"},
                   {{"SDL_AUDIODRIVER", "dummy"},
                    {"LD_PRELOAD", LARK_WINDOW_EDGE_LOSS},
                    {"LARK_TEST_HANG_AT_WINDOW_END", hung.string()}});
    ASSERT_TRUE(WaitForText(run, SettingsFile(folder), kInProgress1)) << run.Errors();
    const long long playedBefore = StoredPlayingTime(folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    run.Terminate();
    ASSERT_TRUE(testsupport::WaitUntil(std::chrono::seconds(60), [&] { return fs::exists(hung); })) << run.Errors();
    kill(run.pid, SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
    const std::string saved = ReadFile(SettingsFile(folder));
    EXPECT_NE(saved.find("<first>1.ScreenMode</first>"), std::string::npos) << saved;
    EXPECT_NE(saved.find(kInProgress0), std::string::npos) << saved;
    EXPECT_GE(StoredPlayingTime(folder), playedBefore + 1);
}

// What /proc says of a process after its name ("pid (name) state ppid
// ...": the name may hold blanks and brackets): " state ppid ...", or
// nothing when the process is gone.
std::string StatAfterName(const fs::path& process) {
    const std::string stat = ReadFile(process / "stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos ? std::string() : stat.substr(close + 1);
}

// The processes below a process (children, theirs, and so on).
std::vector<pid_t> ProcessesBelow(pid_t top) {
    std::vector<pid_t> found;
    std::vector<pid_t> parents{top};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::istringstream fields(StatAfterName(entry.path()));
            std::string state;
            long ppid = 0;
            if (fields >> state >> ppid && ppid == parent) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                parents.push_back(found.back());
            }
        }
    }
    return found;
}

// Whether the process has ended (gone, or a zombie that nobody reaped yet).
bool Ended(pid_t pid) {
    const std::string fields = StatAfterName(fs::path("/proc") / std::to_string(pid));
    if (fields.size() < 2) return true;
    const char state = fields[1];
    return state == 'Z' || state == 'X';
}

// Waits (generously) for the processes to end; false when one lives on.
bool WaitUntilEnded(const std::vector<pid_t>& processes) {
    return testsupport::WaitUntil(std::chrono::seconds(60),
                                  [&] { return std::all_of(processes.begin(), processes.end(), Ended); });
}

// What the program stores in the user data folder, by path: the settings
// and the players' profiles (the lock that keeps a second instance out is
// no stored data).
std::map<std::string, std::string> StoredFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / "xdg", error))
        if (entry.is_regular_file() && entry.path().extension() != ".lock")
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

// A start that fails shows why in a box, on an X server of the test's own:
// game.ini missing, the main archive cut short (its resource manifests
// cannot be read) or the English pack damaged. As the box shows, its text
// is on standard error and nothing stored has changed (the settings, the
// current player's profile). A close signal ends the program as the box's
// OK does; a SIGKILL of the program takes the box with it; the X server's
// end ends the program as a lost display, with one line, said by the
// program (the box's process says and saves nothing). No process of the
// box is left, and what was stored is as it was.
TEST_F(ProgramTest, AStartUpErrorBoxEndsWithTheProgramAndStoresNothing) {
    enum class Failure { kNoGameIni, kMainArchiveCut, kEnglishPackDamaged };
    const struct {
        const char* what;
        Failure failure;
        const char* caption;
        const char* text;
    } failures[] = {
        {"game.ini missing", Failure::kNoGameIni, "Pelmont", kCorrupted},
        {"main archive cut", Failure::kMainArchiveCut, "2D Game Message", "properties/ResourceManifest.xml"},
        {"English pack damaged", Failure::kEnglishPackDamaged, "Pelmont", kCorrupted},
    };
    const char kConnectionLost[] = "The display was lost: the connection to the X server ended.";
    const struct {
        const char* what;
        int signal;  // 0: the X server stops
        int code;
    } endings[] = {
        {"SIGTERM", SIGTERM, 1},
        {"SIGINT", SIGINT, 1},
        {"SIGHUP", SIGHUP, 1},
        {"SIGKILL", SIGKILL, 128 + SIGKILL},
        {"the X server stopped", 0, Platform::kExitDisplayLost},
    };
    fs::copy_file(kProgram, folder / "medvale");
    fs::permissions(folder / "medvale", fs::perms::owner_all);
    const std::string pak = ReadFile(fs::path(LARK_TEST_BIN_DIR) / "Game.pak");
    for (const auto& failure : failures) {
        for (const char* name : {"game.ini", "Game.pak", "Game_en.pak"}) fs::remove(folder / name);
        if (failure.failure != Failure::kNoGameIni) WriteFile(folder / "game.ini", "Medvale Brisko\n");
        if (failure.failure == Failure::kMainArchiveCut) WriteFile(folder / "Game.pak", pak.substr(0, pak.size() / 2));
        if (failure.failure == Failure::kEnglishPackDamaged) {
            WriteFile(folder / "Game.pak", pak);
            WriteFile(folder / "Game_en.pak", "PK broken");
        }
        for (const auto& ending : endings) {
            SCOPED_TRACE(std::string(failure.what) + ", ended by " + ending.what);
            fs::remove_all(folder / "xdg");
            ASSERT_TRUE(StoreCurrentPlayer(folder));
            const std::map<std::string, std::string> stored = StoredFiles(folder);
            testsupport::PrivateXServer display;
            if (!display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
            ProgramRun run(folder, folder / "medvale", {"-platform=sdl"}, {{"SDL_AUDIODRIVER", "dummy"}});
            {
                testsupport::OtherXWindow other;
                ASSERT_TRUE(other.Open());
                ASSERT_TRUE(other.FindGame(failure.caption)) << run.Errors();
            }
            EXPECT_NE(run.Errors().find(std::string(failure.caption) + ": "), std::string::npos) << run.Errors();
            EXPECT_NE(run.Errors().find(failure.text), std::string::npos) << run.Errors();
            EXPECT_EQ(StoredFiles(folder), stored);
            const std::vector<pid_t> box = ProcessesBelow(run.pid);
            EXPECT_FALSE(box.empty());
            if (ending.signal != 0)
                kill(run.pid, ending.signal);
            else
                display.Stop();
            EXPECT_EQ(run.Wait(), ending.code) << run.Errors();
            EXPECT_TRUE(WaitUntilEnded(box));
            EXPECT_EQ(StoredFiles(folder), stored);
            const std::string errors = run.Errors();
            size_t lines = 0;
            for (size_t at = errors.find(kConnectionLost); at != std::string::npos;
                 at = errors.find(kConnectionLost, at + 1))
                ++lines;
            EXPECT_EQ(lines, ending.signal == 0 ? 1u : 0u) << errors;
        }
    }
}

// A call of exit on the program's thread in the middle of a run (a
// library's error handler makes one) ends the process with the code it was
// given: no thread object is left joinable to end it with std::terminate,
// and nothing of the run is shut down or saved under its feet while the
// process's objects go. At the first frame the loader's thread waits to
// load behind it; at the main menu the player's profile is open.
class ProgramExitTest : public programrun::ProgramRunFixture {};

TEST_F(ProgramExitTest, ExitOnTheProgramsThreadEndsTheProcessWithItsCode) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            programrun::g_afterDrawing = [] { std::exit(7); };
            Run([](programrun::Script&) {});
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(Run([](programrun::Script& s) {
                    if (!s.SkipIntro() || !s.CreateProfile(L"Ann")) return;
                    programrun::g_afterDrawing = [] { std::exit(7); };
                    s.Frame();
                }),
                ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Every ending stores what a quit stores. A purchase between shifts (a step
// in the level's upgrade shop, the shop's Reset, an item in the clinic) is
// paid at once and belongs to the running game, the level or the clinic,
// which a quit ends before the profile's last save. A lost display ends
// nothing: its end runs here as the platform runs it once the loss is
// noticed, on the program's thread, in a process of its own. The profile it
// stores holds what the same play ended by a quit (the window closed)
// stores: the steps as the shop or the clinic left them, the points and
// hearts they cost, and every other value alike (a step bought in an
// endless run stays out of the career on both ways). A kill (SIGKILL, a
// power loss) saves nothing: what the player reached, a purchase or a won
// shift, is on the disk as it is reached.
class ProgramEndingTest : public programrun::ProgramRunFixture {
protected:
    // A death test's child runs this test again from its start in a process
    // of its own; its runs store into the test process's folder, which it
    // finds in its environment.
    static constexpr const char* kFolderVariable = "LARK_TEST_ENDING_FOLDER";

    void SetUp() override
    {
        ProgramRunFixture::SetUp();
        ownFolder = xdg;
        if (const char* parent = std::getenv(kFolderVariable)) {
            root = parent;
            fs::remove_all(ownFolder);
        } else {
            root = ownFolder;
            Platform::SetEnv(kFolderVariable, root.string());
        }
    }
    void TearDown() override
    {
        if (root == ownFolder) Platform::UnsetEnv(kFolderVariable);
        xdg = ownFolder;
        ProgramRunFixture::TearDown();
    }

    // The user data folder of a run, emptied first when asked.
    void UseRunFolder(const std::string& name, bool empty)
    {
        xdg = root / name;
        userFolder = xdg / "Ossimbra" / "Medvale Brisko";
        if (empty) {
            fs::remove_all(xdg);
            fs::create_directories(xdg);
        }
        Platform::SetEnv("XDG_DATA_HOME", xdg.string());
    }

    // The first level's file with a first stage of a few seconds, no goal
    // and no patient before its end, in a folder in front of the archives;
    // the folder.
    fs::path WriteShortFirstStage()
    {
        std::ifstream in(std::string(LARK_SOURCE_DIR) + "/data/Game/properties/level/Level_00.xml");
        std::stringstream original;
        original << in.rdbuf();
        std::string level = original.str();
        const size_t stage = level.find("<struct name=\"Level00Cfg\"");
        EXPECT_NE(stage, std::string::npos);
        const size_t rowEnd = level.find("/>", stage);
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"Time=\"180\"", "Time=\"3\""},
                                       {"GoalPoints=\"1000\"", "GoalPoints=\"0\""},
                                       {"Customers=\"2,", "Customers=\"60,"}}) {
            const size_t at = level.find(from, stage);
            EXPECT_LT(at, rowEnd) << from;
            if (at < rowEnd) level.replace(at, from.size(), to);
        }
        const fs::path front = root / "front";
        fs::create_directories(front / "properties" / "level");
        std::ofstream(front / "properties" / "level" / "level_00.xml") << level;
        return front;
    }

    // Every value of the stored profile (the run's only one) and of the
    // settings, by key, but for the times: each run takes its own.
    std::map<std::string, std::wstring> StoredValues()
    {
        std::map<std::string, std::wstring> values;
        Lark::ProfileManager reader(1, userFolder);
        std::shared_ptr<Lark::PlayerProfile> profile;
        if (!reader.ReadProfileFile(profile, Lark::MakeProfileFileName(0))) return values;
        reader.LoadGlobalProfile();
        const std::shared_ptr<Lark::PlayerProfile> settings = reader.GetGlobalProfile();
        for (const auto& [kind, stored] : {std::pair{"profile ", profile}, std::pair{"settings ", settings}})
            for (const auto& [key, value] : stored->GetVars())
                if (!key.ends_with("Time")) values[kind + key] = value;
        return values;
    }

    fs::path root;
    fs::path ownFolder;
};

// What the running game shows after the purchase: the profile key and index
// of each of its upgrade rows, the points of the first level, the hearts.
struct Purchase {
    std::map<std::string, int> steps;
    int points = -1;
    int hearts = -1;
};

// The lost display's end as the platform runs it when it notices the loss:
// long loads are asked to give up, what a quit saves is saved (the system's
// saves, as handed to Platform::SetDisplayLostSave) and the process ends
// with the lost display's code, without its exit handlers.
[[noreturn]] void EndAsALostDisplay()
{
    Platform::RequestCloseFromOutside();
    Lark::GetSystem()->SaveAtEnd();
    std::_Exit(Platform::kExitDisplayLost);
}

// The same end, taken inside an action whose saves a batch holds until its
// end, which the process never reaches.
[[noreturn]] void EndAsALostDisplayInsideABatch()
{
    Lark::ProfileSaveBatch held;
    EndAsALostDisplay();
}

// Notes the rows of the running game's configuration and the currencies.
void NotePurchase(programrun::Script& s, const std::shared_ptr<TMedvaleConfig>& config, Purchase& bought)
{
    if (!config) return;
    for (const auto& [key, row] : config->GetUpgradeConfigs())
        bought.steps[config->GetUpgradeProfileKey(key, *row)] = row->GetCurrentIndex();
    std::shared_ptr<TGameProfile> player = s.App()->GetCurrentGameProfile();
    bought.points = player->GetLevelPointCount(0);
    bought.hearts = player->GetSpecialPointCount();
}

// The first row on sale in the shop on top; empty (a failure) when none.
std::string FirstRowOnSale(programrun::Script& s)
{
    auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
    if (shop)
        for (const TMenuBase::ButtonPtr& button : shop->GetUpgradeButtons())
            if (button->IsVisible() && button->IsEnabled() && !button->IsChecked()) return button->GetName();
    ADD_FAILURE() << "nothing on sale; reached " << s.State();
    return std::string();
}

// From the main menu into the first level's shop, where the first row on
// sale is bought and, when asked, every step taken back with Reset.
bool BuyInTheShop(programrun::Script& s, bool reset, Purchase& bought)
{
    if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachUpgradeShop("NewGameButton")) return false;
    const std::string row = FirstRowOnSale(s);
    if (row.empty()) return false;
    if (!s.ClickButton(row) || (reset && !s.ClickButton("ResetButton"))) return false;
    NotePurchase(s, s.Level()->GetConfig(), bought);
    return true;
}

// From the main menu through a shift won at once (the front data's first
// stage lasts seconds and has no goal) into the clinic, where the first
// item on sale is bought at its first level.
bool BuyInTheClinic(programrun::Script& s, Purchase& bought)
{
    if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return false;
    bool won = false;
    if (!s.WaitForResults(won)) return false;
    if (!won) {
        ADD_FAILURE() << "the shift without a goal was lost; reached " << s.State();
        return false;
    }
    if (!s.ClickButton("ContinueButton")) return false;
    if (!s.WaitFor("the clinic", [&s] {
            if (s.IsReady(ID_TRY_EXPERT_MODE_DIALOG)) s.ClickButton("NoButton");
            if (s.IsReady(ID_CUTSCENE)) s.ClickButton("SkipButton");
            return s.IsReady(TApplication::kClinicGameId);
        }, 1200))
        return false;
    s.DismissTutorial();
    auto clinic = std::dynamic_pointer_cast<TClinicGame>(s.Top());
    const std::string item = programrun::FirstClinicItemOnSale(*clinic);
    if (item.empty()) {
        ADD_FAILURE() << "nothing on sale in the clinic; reached " << s.State();
        return false;
    }
    if (!s.ClickButton(item) || !s.WaitForScreen(TApplication::kBuyDialogId)) return false;
    const std::string itemClip = clinic->GetSelectedItemClip();
    if (!s.ClickButton("Upgrade1Button") || !s.WaitForScreen(TApplication::kClinicGameId)) return false;
    NotePurchase(s, clinic->GetConfig(), bought);
    bought.steps["Clinic." + itemClip] = 1;
    return true;
}

// From the main menu into an endless run, whose shop sells the bigger cart
// for points the run is given.
bool BuyInAnEndlessRun(programrun::Script& s, Purchase& bought)
{
    if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewEndlessButton")) return false;
    s.Level()->AddPoints(1000);
    s.Frames(2);
    if (!s.ClickButton("ShopButton") || !s.WaitForScreen(ID_UPGRADE_DIALOG) || !s.ClickButton("Cart")) return false;
    NotePurchase(s, s.Level()->GetConfig(), bought);
    return bought.steps["Level_00.Cart"] == 1;
}

TEST_F(ProgramEndingTest, ALostDisplayStoresThePurchasesAsAQuitDoesAndAKillFindsThemStored)
{
    // A short first stage, for the way to the clinic.
    const fs::path front = WriteShortFirstStage();

    constexpr int kPoints = 400;
    constexpr int kHearts = 12;
    const struct {
        const char* what;
        std::function<bool(programrun::Script&, Purchase&)> play;
        // Without points the shop does not open before the shift.
        int points;
        bool shortShift;
        // What the run buys stays bought (not in endless play).
        bool kept;
    } cases[] = {
        {"a step bought in the shop", [](auto& s, auto& b) { return BuyInTheShop(s, false, b); }, kPoints, false, true},
        {"a step bought and every step taken back with Reset",
         [](auto& s, auto& b) { return BuyInTheShop(s, true, b); }, kPoints, false, true},
        {"an item bought in the clinic", &BuyInTheClinic, 0, true, true},
        {"a step bought in an endless run", &BuyInAnEndlessRun, kPoints, false, false},
    };
    // A step of the nurse bought in an earlier run, which Reset takes back.
    const std::string earlierStep = "Common.Nurse";
    const auto prepare = [&](const std::string& folder, int points, bool shortShift) {
        UseRunFolder(folder, true);
        WriteProfiles({{L"Ann", [&](TGameProfile& p) {
                            p.SetDifficultySelected(true);
                            p.SetLevelPointCount(points, 0);
                            p.SetSpecialPointCount(kHearts);
                            p.SetInt(earlierStep, 0);
                        }}});
        programrun::g_frontData = shortShift ? front.string() : std::string();
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The endings in processes of their own first: the child of each runs
    // the test only up to its own. A kill comes with the shop or the clinic
    // still open, just after the purchase.
    const struct {
        const char* folder;
        std::function<void(programrun::Script&)> end;
        std::function<bool(int)> ended;
    } endings[] = {
        {"lost",
         [](programrun::Script& s) {
             programrun::g_afterDrawing = &EndAsALostDisplay;
             s.Frame();
         },
         ::testing::ExitedWithCode(Platform::kExitDisplayLost)},
        {"lostinbatch",
         [](programrun::Script& s) {
             programrun::g_afterDrawing = &EndAsALostDisplayInsideABatch;
             s.Frame();
         },
         ::testing::ExitedWithCode(Platform::kExitDisplayLost)},
        {"killed", [](programrun::Script&) { ::kill(::getpid(), SIGKILL); }, ::testing::KilledBySignal(SIGKILL)},
    };
    for (const auto& ending : endings) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string(cases[i].what) + ", " + ending.folder);
            EXPECT_EXIT(
                {
                    prepare(ending.folder + std::to_string(i), cases[i].points, cases[i].shortShift);
                    Run([&](programrun::Script& s) {
                        Purchase bought;
                        if (cases[i].play(s, bought)) ending.end(s);
                    });
                },
                ending.ended, "");
        }
    }
    GTEST_FLAG_SET(death_test_style, style);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        prepare("quit" + std::to_string(i), c.points, c.shortShift);
        Purchase bought;
        bool played = false;
        EXPECT_EQ(Run([&](programrun::Script& s) { played = c.play(s, bought); }), 0);
        ASSERT_TRUE(played);
        const std::map<std::string, std::wstring> quit = StoredValues();
        UseRunFolder("lost" + std::to_string(i), false);
        const std::map<std::string, std::wstring> lost = StoredValues();
        ASSERT_FALSE(quit.empty());
        EXPECT_EQ(lost, quit);
        UseRunFolder("lostinbatch" + std::to_string(i), false);
        EXPECT_EQ(StoredValues(), quit) << "the display lost inside a batch of saves";
        UseRunFolder("killed" + std::to_string(i), false);
        const std::map<std::string, std::wstring> killed = StoredValues();

        // What the game showed after the purchase is what each stored; an
        // endless run leaves the career's steps and points as they were.
        if (c.kept) {
            EXPECT_TRUE(bought.points < c.points || bought.hearts < kHearts);
        }
        for (const auto& [side, values] :
             {std::pair{"quit", &quit}, std::pair{"lost display", &lost}, std::pair{"killed", &killed}}) {
            SCOPED_TRACE(side);
            const std::map<std::string, std::wstring>& stored = *values;
            const auto value = [&stored](const std::string& key) {
                const auto found = stored.find("profile 1." + key);
                return found == stored.end() ? std::wstring(L"(none)") : found->second;
            };
            for (const auto& [key, index] : bought.steps) {
                const std::wstring before = key == earlierStep ? L"0" : L"(none)";
                EXPECT_EQ(value(key), c.kept ? std::to_wstring(index) : before) << key;
            }
            EXPECT_EQ(value("Level_00.PointCount"), std::to_wstring(c.kept ? bought.points : c.points));
            if (c.kept) {
                EXPECT_EQ(value("SpecialPointCount"), std::to_wstring(bought.hearts));
            }
        }
        if (std::string(c.what).find("Reset") != std::string::npos) {
            EXPECT_EQ(bought.steps[earlierStep], -1);
        }
    }
}

// Killed on a won shift's results panel, as soon as the panel shows, the
// game keeps the win: what the shift earned is on the disk before the panel
// shows. The next start finds the stage complete (and expert), the next one
// open, the shift's points banked and the expert streak counted.
TEST_F(ProgramEndingTest, AKillOnAWonShiftsResultsPanelKeepsTheWin)
{
    // A short first stage whose expert goal the shift's points pass by more
    // than a fifth.
    const fs::path front = WriteShortFirstStage();
    constexpr int kShiftPoints = 3000;
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UseRunFolder("killed", true);
            WriteProfiles({{L"Ann", [](TGameProfile& p) { p.SetDifficultySelected(true); }}});
            programrun::g_frontData = front.string();
            Run([&](programrun::Script& s) {
                if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return;
                s.Level()->AddPoints(kShiftPoints);
                bool won = false;
                if (s.WaitForResults(won) && won) ::kill(::getpid(), SIGKILL);
            });
        },
        ::testing::KilledBySignal(SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, style);

    UseRunFolder("killed", false);
    const std::map<std::string, std::wstring> stored = StoredValues();
    const std::pair<const char*, std::wstring> earned[] = {
        {"Level0Stage0Complete", L"1"}, {"Level0Stage", L"1"},  {"Level_00.PointCount", std::to_wstring(kShiftPoints)},
        {"Level_00.Stage0.Expert", L"1"}, {"ExpertInRow", L"1"},
    };
    for (const auto& [key, value] : earned) {
        const auto found = stored.find(std::string("profile 1.") + key);
        EXPECT_EQ(found == stored.end() ? std::wstring(L"(none)") : found->second, value) << key;
    }
}

// An answer the player gives is on the disk as she gives it: killed
// (SIGKILL) right after answering the first shift's questions by a click, or
// after Alt+Enter, the next start finds the answer stored (the difficulty
// chosen, the expert offer taken, the tutorial's question answered, the
// window's mode), so that the question does not come back.
TEST_F(ProgramEndingTest, AnAnswerAndAltEntersModeSurviveAKillRightAfter)
{
    // A short first stage whose expert goal the shift's points pass, so that
    // the expert offer follows its win.
    const fs::path front = WriteShortFirstStage();
    // Expert goals reached on the three shifts before, so that the next
    // one's leads to the offer.
    const auto player = [](bool difficultyChosen, bool tutorialsAsked) {
        return [=](TGameProfile& p) {
            if (difficultyChosen) p.SetDifficultySelected(true);
            if (tutorialsAsked) p.SetAllTutorialsFlags(true, true);
            p.SetExpertInRow(3);
        };
    };
    const struct {
        const char* what;
        std::function<void(TGameProfile&)> before;
        bool shortShift;
        std::function<bool(programrun::Script&)> answer;
        std::map<std::string, std::wstring> stored;
    } cases[] = {
        {"Expert chosen in the difficulty question", player(false, true), false,
         [](programrun::Script& s) {
             return s.SkipIntro() && s.WaitForScreen(ID_CHOOSE_DIFFICULTY_DIALOG) && s.ClickButton("ExpertButton");
         },
         {{"profile 1.DifficultySelected", L"1"}, {"profile 1.ExpertMode", L"1"}}},
        {"No to the tutorial's question", player(true, false), false,
         [](programrun::Script& s) {
             return s.SkipIntro() && s.WaitForScreen(ID_MAIN) && s.ReachBriefing("NewGameButton") &&
                    s.ClickButton("StartButton") && s.WaitForScreen(ID_SKIP_TUTORIAL_DIALOG) &&
                    s.ClickButton("NoButton");
         },
         {{"profile 1.Tutorial.All.Asked", L"1"}, {"profile 1.Tutorial.All.Skip", L"1"}}},
        {"Yes to the expert offer after a won shift", player(true, true), true,
         [](programrun::Script& s) {
             if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return false;
             s.Level()->AddPoints(3000);
             bool won = false;
             return s.WaitForResults(won) && won && s.ClickButton("ContinueButton") &&
                    s.WaitForScreen(ID_TRY_EXPERT_MODE_DIALOG) && s.ClickButton("YesButton");
         },
         {{"profile 1.ExpertInRowAsked", L"1"}, {"profile 1.ExpertMode", L"1"}}},
        {"Alt+Enter into full screen", player(true, true), false,
         [](programrun::Script& s) {
             return s.SkipIntro() && s.WaitForScreen(ID_MAIN) && s.AltEnterInto(Platform::WindowStyle::Fullscreen);
         },
         {{"settings 1.ScreenMode", L"1"}}},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EXIT(
            {
                UseRunFolder("answer" + std::to_string(i), true);
                WriteProfiles({{L"Ann", cases[i].before}});
                programrun::g_frontData = cases[i].shortShift ? front.string() : std::string();
                Run([&](programrun::Script& s) {
                    if (cases[i].answer(s)) ::kill(::getpid(), SIGKILL);
                });
            },
            ::testing::KilledBySignal(SIGKILL), "");
        UseRunFolder("answer" + std::to_string(i), false);
        const std::map<std::string, std::wstring> stored = StoredValues();
        for (const auto& [key, value] : cases[i].stored) {
            const auto found = stored.find(key);
            EXPECT_EQ(found == stored.end() ? std::wstring(L"(none)") : found->second, value) << key;
        }
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// The settings the player confirms with OK are on the disk as OK is
// pressed: the music volume (set from 44 % to about 89 %) and the window's
// mode (full screen) in the settings file, which keeps saying that the run
// is in progress, then the player's profile. A start takes the volumes from
// the settings file and copies them into the profile, so a kill after any
// of OK's writes, or after none, must never let an older value win there.
// Each case lets OK's first files into place and has the disk refuse to
// rename the others into theirs; then the program is killed (SIGKILL) and
// started again.
TEST_F(ProgramEndingTest, TheSettingsConfirmedWithOkSurviveAKillAndTheNextStart)
{
    constexpr int kEarlierMusic = 44;
    // Files let into place after OK; -1: all of them.
    const int cases[] = {0, 1, 2, -1};
    const auto folderOf = [](int writes) { return "settings" + std::to_string(writes + 1); };
    // The earlier run's player and music volume; the settings changed and
    // kept with OK, the disk refusing what comes after the first writes,
    // and the kill.
    const auto killAfterOk = [&](int writes) {
        UseRunFolder(folderOf(writes), true);
        WriteProfiles({{L"Ann", [](TGameProfile& p) { p.SetDifficultySelected(true); }}});
        {
            // Stored with the game's key prefix, through the installed store.
            auto settings = std::make_shared<Lark::ProfileManager>(1, userFolder);
            Lark::ProfileServices services;
            services.profileManager = [settings] { return settings; };
            Lark::SetProfileServices(services);
            settings->LoadGlobalProfile();
            settings->SetConfigInt("MusicVolume", kEarlierMusic);
            const bool saved = settings->SaveGlobalProfile();
            Lark::SetProfileServices({});
            if (!saved) std::_Exit(2);
        }
        std::atomic<bool> armed{false};
        std::atomic<int> renamed{0};
        const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
        Lark::ProfileFileCalls calls = system;
        calls.rename = [&, system](const char* from, const char* to, bool noReplace) {
            if (armed && writes >= 0 && renamed >= writes) {
                errno = ENOSPC;
                return -1;
            }
            const int done = system.rename(from, to, noReplace);
            if (armed && done == 0) ++renamed;
            return done;
        };
        Lark::SetProfileFileCalls(calls);
        Run([&](programrun::Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ClickButton("SettingsButton") ||
                !s.WaitForScreen(ID_SETTINGS_DIALOG))
                return;
            float x = 0.0f;
            float y = 0.0f;
            if (!s.ButtonCentre("MusicVolumeButton", x, y)) return;
            // Its track is 200 pixels long.
            s.Drag(x, y, x + 90.0f, y);
            if (!s.ClickButton("FullscreenButton")) return;
            s.Frames(2);
            armed = true;
            if (s.ClickButton("YesButton")) ::kill(::getpid(), SIGKILL);
        });
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int writes : cases) {
        SCOPED_TRACE(testing::Message() << writes << " files let into place");
        EXPECT_EXIT(killAfterOk(writes), ::testing::KilledBySignal(SIGKILL), "");
    }
    GTEST_FLAG_SET(death_test_style, style);

    // A stored value, by kind ("profile " or "settings ") and key.
    const auto value = [](const std::map<std::string, std::wstring>& stored, const std::string& key) {
        const auto found = stored.find(key);
        return found == stored.end() ? -1.0 : std::stod(found->second);
    };
    for (const int writes : cases) {
        SCOPED_TRACE(testing::Message() << writes << " files let into place");
        UseRunFolder(folderOf(writes), false);
        const std::map<std::string, std::wstring> killed = StoredValues();
        ASSERT_FALSE(killed.empty());
        const int settingsMusic = static_cast<int>(value(killed, "settings 1.MusicVolume"));
        const double profileMusic = value(killed, "profile 1.MusicVolume");
        // The newest value on the disk (the new one is the greater).
        const int newest = std::max(settingsMusic, static_cast<int>(std::trunc(profileMusic * 100.0 + 1e-4)));
        if (writes == 0) {
            EXPECT_EQ(newest, kEarlierMusic);
        } else if (writes < 0) {
            EXPECT_NEAR(settingsMusic, 89, 3);
            EXPECT_NEAR(profileMusic * 100.0, settingsMusic, 1.0);
            EXPECT_EQ(value(killed, "settings 1.ScreenMode"), 1.0);
            // The run was still going when it was killed.
            EXPECT_EQ(value(killed, "settings 1.InProgress"), 1.0);
        }

        // The next start: the volume shown is the newest one, and the
        // start's own saves write it into both files.
        float started = -1.0f;
        bool fullscreen = false;
        std::wstring shown;
        std::map<std::string, std::wstring> afterStart;
        EXPECT_EQ(Run([&](programrun::Script& s) {
                      if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN)) return;
                      started = s.App()->GetMusicVolume();
                      fullscreen = Lark::GetMainLoop()->IsFullscreen();
                      afterStart = StoredValues();
                      if (s.ClickButton("SettingsButton") && s.WaitForScreen(ID_SETTINGS_DIALOG))
                          shown = s.TextOf("Music.Text");
                  }),
                  0);
        EXPECT_EQ(static_cast<int>(std::trunc(started * 100.0f + 1e-4f)), newest);
        EXPECT_EQ(shown, std::to_wstring(newest) + L"%");
        EXPECT_EQ(static_cast<int>(value(afterStart, "settings 1.MusicVolume")), newest);
        EXPECT_NEAR(value(afterStart, "profile 1.MusicVolume"), started, 1e-6);
        if (writes < 0) {
            EXPECT_TRUE(fullscreen);
        }
    }
}

// OK pressed in the same frame's input as the tick of Full screen (a quick
// player, or a slow frame) keeps the new mode: the settings file holds it as
// OK is pressed, while the window still shows the old one (the main loop
// switches it at its next frame), so a kill then finds the new mode stored.
TEST_F(ProgramEndingTest, OkInTheFrameOfTheFullScreenTickKeepsTheNewMode)
{
    UseRunFolder("sameframe", true);
    WriteProfiles({{L"Ann", [](TGameProfile& p) { p.SetDifficultySelected(true); }}});
    bool fullscreenBefore = true;
    bool fullscreenAtOk = true;
    std::map<std::string, std::wstring> kept;
    EXPECT_EQ(Run([&](programrun::Script& s) {
                  if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ClickButton("SettingsButton") ||
                      !s.WaitForScreen(ID_SETTINGS_DIALOG))
                      return;
                  fullscreenBefore = Lark::GetMainLoop()->IsFullscreen();
                  float boxX = 0.0f, boxY = 0.0f, okX = 0.0f, okY = 0.0f;
                  if (!s.ButtonCentre("FullscreenButton", boxX, boxY) || !s.ButtonCentre("YesButton", okX, okY)) {
                      ADD_FAILURE() << "no full screen box or OK; reached " << s.State();
                      return;
                  }
                  s.MoveTo(boxX, boxY);
                  s.LetDoubleClickTimePass(boxX, boxY);
                  // The tick, then OK, all in one frame's input.
                  s.Post(Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, s.PointerAt(boxX, boxY));
                  s.Post(Platform::WM_LBUTTONUP, 0, s.PointerAt(boxX, boxY));
                  s.Post(Platform::WM_MOUSEMOVE, 0, s.PointerAt(okX, okY));
                  s.Post(Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, s.PointerAt(okX, okY));
                  s.Post(Platform::WM_LBUTTONUP, 0, s.PointerAt(okX, okY));
                  s.Frame();
                  fullscreenAtOk = Lark::GetMainLoop()->IsFullscreen();
                  kept = StoredValues();
              }),
              0);
    EXPECT_FALSE(fullscreenBefore);
    EXPECT_FALSE(fullscreenAtOk);
    const auto mode = kept.find("settings 1.ScreenMode");
    EXPECT_EQ(mode == kept.end() ? std::wstring(L"(none)") : mode->second, L"1");
}

// The user folder is full, or cannot be written, from the start of a run:
// the start's saves, a setting changed and kept with OK, a step bought in
// the upgrade shop and the shift left all fail. Each of these is told on
// screen, and each file once on standard error; the files keep what they
// held. Once the folder takes files again, the next save (the quit's) stores
// the setting and the purchase.
class ProgramSaveFailureTest : public programrun::ProgramRunFixture {
protected:
    void TearDown() override
    {
        Lark::SetProfileFileCalls({});
        ProgramRunFixture::TearDown();
    }
};

TEST_F(ProgramSaveFailureTest, ASaveIntoAFullOrReadOnlyFolderIsToldKeepsTheFilesAndIsTriedAgain)
{
    const struct {
        const char* what;
        bool full;
    } folders[] = {{"a full disk", true}, {"a read-only folder", false}};
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.what);
        fs::remove_all(userFolder);
        // Asked about the tutorials before (an answer is saved as it is
        // given, and told here when that fails).
        WriteProfiles({{L"Ann", [](TGameProfile& p) {
                            p.SetDifficultySelected(true);
                            p.SetAllTutorialsFlags(true, true);
                            p.SetLevelPointCount(400, 0);
                        }}});
        const fs::path settingsFile = userFolder / "globalcfg.xml";
        const fs::path profileFile = userFolder / (Lark::MakeProfileFileName(0) + ".xml");
        const std::string settingsBefore = ReadFile(settingsFile);
        const std::string profileBefore = ReadFile(profileFile);
        ASSERT_FALSE(profileBefore.empty());

        std::atomic<bool> failing{true};
        Lark::SetProfileFileCalls(testsupport::FailingDiskCalls(
            folder.full ? testsupport::DiskFailure::kFull : testsupport::DiskFailure::kReadOnly, &failing));

        Purchase bought;
        bool played = false;
        testing::internal::CaptureStderr();
        const int code = Run([&](programrun::Script& s) {
            // The notice is on top, read, and closed with its OK.
            const auto told = [&s](const char* after) {
                if (!s.WaitForScreen(TApplication::kSaveFailedDialogId)) {
                    ADD_FAILURE() << "no notice after " << after << "; reached " << s.State();
                    return false;
                }
                EXPECT_EQ(s.TextOf("Heading"), L"Your game could not be saved") << after;
                return s.ClickButton("OKButton") &&
                       s.WaitFor("the notice closed", [&s] { return s.TopId() != TApplication::kSaveFailedDialogId; },
                                 60);
            };
            if (!s.SkipIntro() || !told("the start") || !s.WaitForScreen(ID_MAIN)) return;
            if (!s.ClickButton("SettingsButton") || !s.WaitForScreen(ID_SETTINGS_DIALOG)) return;
            if (!s.ClickButton("UseGameCursorsButton") || !s.ClickButton("YesButton") || !told("the settings' OK"))
                return;
            if (!s.WaitForScreen(ID_MAIN) || !s.ReachUpgradeShop("NewGameButton")) return;
            const std::string row = FirstRowOnSale(s);
            if (row.empty() || !s.ClickButton(row)) return;
            NotePurchase(s, s.Level()->GetConfig(), bought);
            // The purchase is saved as it is made; then the shift is left for
            // the main menu, which saves again.
            if (!told("the purchase")) return;
            if (!s.ClickButton("BackButton") || !s.WaitForRunningShift() || !s.ClickButton("PauseButton") ||
                !s.WaitForScreen(ID_IN_GAME) || !s.ClickButton("MainMenuButton") || !told("leaving the shift") ||
                !s.WaitForScreen(ID_MAIN))
                return;
            // Nothing stored before is lost.
            EXPECT_EQ(ReadFile(settingsFile), settingsBefore);
            EXPECT_EQ(ReadFile(profileFile), profileBefore);
            played = true;
            failing = false;
        });
        const std::string errors = testing::internal::GetCapturedStderr();
        Lark::SetProfileFileCalls({});
        EXPECT_EQ(code, 0);
        ASSERT_TRUE(played);
        int settingsLines = 0;
        int profileLines = 0;
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("could not be saved") == std::string::npos) continue;
            settingsLines += line.find(settingsFile.string()) != std::string::npos;
            profileLines += line.find(profileFile.string()) != std::string::npos;
        }
        EXPECT_EQ(settingsLines, 1) << errors;
        EXPECT_EQ(profileLines, 1) << errors;

        // Both files hold what the run ended with.
        std::shared_ptr<TGameProfile> stored = ReadProfileFromDisk();
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->GetBool("UseGameCursors", true));
        int cursors = 1;
        EXPECT_TRUE(storage->GetConfigInt("CustomCursors", cursors, 1));
        EXPECT_EQ(cursors, 0);
        ASSERT_FALSE(bought.steps.empty());
        for (const auto& [key, index] : bought.steps) EXPECT_EQ(stored->GetInt(key, -1), index) << key;
        EXPECT_EQ(stored->GetLevelPointCount(0), bought.points);
        EXPECT_LT(bought.points, 400);
        profiles->Release();
        profiles.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
    }
}

}  // namespace
