// How soon the program ends on SIGTERM or on its window's close, state by
// state, and how long the frames of a briefing with an 8 MB text take.
//
//   bin/bench_close_latency [--window] [--close] [--slow-fsync MS] [rounds] [state ...]
//
// Each round of each state runs the whole program in a child process of its
// own, from the program's folder (this timing program is built into bin/,
// beside the archives), with a fresh user folder holding one player and the
// program's handlers of termination signals. In front of the archives stands
// a folder of the state's files: the first level's file whose first stage's
// BriefingText is a key no text table has, "L#" and 8 MB of letters in words,
// shown as it stands (the list, missing and cursors states have files of
// their own, below). A driver in the child walks the program to the state
// (showing the menus as their buttons would) and then tells the parent
// through a pipe; the parent sends SIGTERM at once, or with --close asks the
// program's window to close as a window manager's close button does (an X
// client of its own sends WM_DELETE_WINDOW; --close implies --window), and
// times until the child has ended, with its exit code. Headless on the real
// clock by default; with --window the program opens its window (a display is
// needed, Xvfb will do).
//
// States: loading (the first frame, while the common resources load on the
// loader thread), menu (the main menu), selection (the level selection),
// cutscene (the first level's opening cutscene), build (the level's build:
// the signal is sent as its resources are loaded and its file is about to be
// read), wrap (the briefing dialog on top, its 8 MB text set in the update
// that added it, and the frame's drawing, which wraps it, to come),
// briefing (the briefing panel with the text; the child first times 60 of
// its frames, update and drawing, and prints them), shift (the first shift running: the briefing's start button
// clicked, the tutorial's question answered no, 30 frames of play), pause
// (the pause menu shown over the running shift as the Escape key shows it),
// list (the level's stage build after its scene loaded, with a first stage
// whose "Customers" list is 64 MB: the signal is sent as the configuration's
// rows are read, before the stage row's), missing and missingshown (as
// wrap and briefing, for a briefing whose text, from the text table, is
// 8 MB of CJK characters the fonts lack), cursors (the settings dialog opening, its SETTINGS_CURSORS
// text 1 MB of backslashes: the signal is sent as the button made before
// the text's label reports its unknown picture).
//
// When the state is reached, the player's clock moves a minute on (as if
// she had played a minute there), so that the exit has her playing time to
// save. With --slow-fsync every fsync of the profile files takes MS ms
// longer (a slow or network disk), and each round prints which files the
// exit wrote (renamed into place, how many times each) and how many syncs it
// made.
//
// Printed per state: the median and the highest time from SIGTERM (or the
// close) to the child's end, and the exit codes seen.
//
// --help (or -h) prints the usage and the state names. An argument that is
// none of the above is an error that names it (exit code 2): nothing runs.

#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <physfs.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/WindowMessages.h"
#include "framework/app/ZoomManager.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Widget.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"
#include "platform/Platform.h"
#include "ProgramBench.h"
#include "common/FailingDisk.h"
#include "game/PrivateXDisplay.h"

namespace {

using programbench::BinFolder;
using programbench::MakeHeadlessRenderer;
using programbench::RunProgram;
using programbench::WritePlayer;

using Clock = std::chrono::steady_clock;

const char* const kStates[] = {"loading", "menu",  "selection", "cutscene", "build",  "wrap",
                               "briefing", "shift", "pause",     "list",     "missing", "missingshown",
                               "cursors"};

// The usage line and the state names.
void PrintUsage(std::FILE* to)
{
    std::fprintf(to, "usage: bench_close_latency [--window] [--close] [--slow-fsync MS] [rounds] [state ...]\nstates:");
    for (const char* state : kStates) std::fprintf(to, " %s", state);
    std::fprintf(to, "\n");
}

// A file of an archive beside the program; empty when it cannot be read.
std::string ReadFromArchive(const char* archive, const char* path)
{
    const std::filesystem::path bin = BinFolder();
    if (!PHYSFS_init((bin / "medvale").c_str())) return {};
    PHYSFS_mount((bin / archive).c_str(), nullptr, 1);
    std::string bytes;
    if (PHYSFS_File* file = PHYSFS_openRead(path)) {
        bytes.resize(static_cast<size_t>(PHYSFS_fileLength(file)));
        PHYSFS_readBytes(file, bytes.data(), bytes.size());
        PHYSFS_close(file);
    }
    PHYSFS_deinit();
    return bytes;
}

// Replaces the first `from` in text by `to`; false when there is none.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

bool WriteFrontFile(const std::filesystem::path& front, const std::string& path, const std::string& bytes)
{
    const std::filesystem::path file = front / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// The first level's file with the 8 MB briefing, from the archive.
bool WriteLongBriefingLevel(const std::filesystem::path& front)
{
    std::string level = ReadFromArchive("Game.pak", "properties/level/Level_00.xml");
    std::string text = "BriefingText=\"L#";
    size_t word = 0;
    while (text.size() < (8u << 20)) {
        const size_t letters = 4 + word % 8;
        for (size_t i = 0; i < letters; ++i) text.push_back(static_cast<char>('a' + (word + i) % 26));
        text.push_back(' ');
        ++word;
    }
    text.push_back('"');
    return ReplaceOnce(level, "BriefingText=\"L#LEVEL_00_STAGE_00_BRIEFING\"", text) &&
           WriteFrontFile(front, "properties/level/level_00.xml", level);
}

// The variable whose row is read just before the stage rows: its report
// tells the driver that the rows are being read.
const char kListMarkerRow[] = "ElevatorXXCfg";

// The first level's file whose first stage brings a 64 MB list of patients,
// of the kinds the stage brings.
bool WriteLongListLevel(const std::filesystem::path& front)
{
    std::string level = ReadFromArchive("Game.pak", "properties/level/Level_00.xml");
    const size_t row = level.find("name=\"Level00Cfg\"");
    const size_t list = row == std::string::npos ? row : level.find("Customers=\"", row);
    const size_t end = list == std::string::npos ? list : level.find('"', list + 11);
    if (end == std::string::npos) return false;
    const std::string stage = level.substr(list + 11, end - list - 11);
    std::string customers;
    customers.reserve((64u << 20) + stage.size());
    while (customers.size() < (64u << 20)) customers += (customers.empty() ? "" : ", ") + stage;
    level.replace(list + 11, end - list - 11, customers);
    return ReplaceOnce(level, "<variables>",
                       std::string("<variables>\n<struct name=\"") + kListMarkerRow + "\"/>") &&
           WriteFrontFile(front, "properties/level/level_00.xml", level);
}

// The English text table with one text replaced; false without it.
bool WriteTextTableWith(const std::filesystem::path& front, const std::string& key, const std::string& text)
{
    std::string table = ReadFromArchive("Game_en.pak", "properties/localized/Text.xml");
    const std::string cell = "<Data ss:Type=\"String\">" + key + "</Data></Cell>";
    const size_t at = table.find(cell);
    const size_t data = at == std::string::npos ? at : table.find("<Data ss:Type=\"String\">", at + cell.size());
    const size_t end = data == std::string::npos ? data : table.find("</Data>", data);
    if (end == std::string::npos) return false;
    const size_t from = data + std::strlen("<Data ss:Type=\"String\">");
    table.replace(from, end - from, text);
    return WriteFrontFile(front, "properties/localized/text.xml", table);
}

// 8 MB of CJK characters (UTF-8) as the first stage's briefing.
bool WriteMissingGlyphBriefing(const std::filesystem::path& front)
{
    std::string text;
    for (uint32_t c = 0; text.size() < (8u << 20); ++c) {
        const uint32_t ideograph = 0x4E00 + c % 0x5000;
        text.push_back(static_cast<char>(0xE0 | (ideograph >> 12)));
        text.push_back(static_cast<char>(0x80 | ((ideograph >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (ideograph & 0x3F)));
    }
    return WriteTextTableWith(front, "LEVEL_00_STAGE_00_BRIEFING", text);
}

// The button made just before the cursor text's label (buttons are made in
// the order of their names): its unknown picture's report tells the driver
// that the label comes next.
const char kCursorsMarkerButton[] = "UseGameCursorsKButton";

// 1 MB of backslashes as the settings dialog's cursor text, and the marker
// button in the dialog's layout.
bool WriteBackslashCursorsText(const std::filesystem::path& front)
{
    std::string layout = ReadFromArchive("Game.pak", "properties/menu/MenuSettingsDialog.xml");
    return WriteTextTableWith(front, "SETTINGS_CURSORS", std::string(1u << 20, '\\')) &&
           ReplaceOnce(layout, "</variables>",
                       std::string("<struct name=\"") + kCursorsMarkerButton +
                           "\" normal=\"NO_SUCH_PICTURE\"/></variables>") &&
           WriteFrontFile(front, "properties/menu/menusettingsdialog.xml", layout);
}

// The folder in front of the archives for the state, written once.
std::filesystem::path FrontFor(const std::string& state, const std::filesystem::path& root)
{
    const std::string name = state == "missingshown"                                     ? "missing"
                             : state == "list" || state == "missing" || state == "cursors" ? state
                                                                                             : "words";
    const std::filesystem::path front = root / ("front_" + name);
    if (std::filesystem::exists(front)) return front;
    bool written = false;
    if (name == "list")
        written = WriteLongListLevel(front);
    else if (name == "missing")
        written = WriteMissingGlyphBriefing(front);
    else if (name == "cursors")
        written = WriteBackslashCursorsText(front);
    else
        written = WriteLongBriefingLevel(front);
    if (!written) {
        std::fprintf(stderr, "close_latency: the files of state %s could not be made\n", state.c_str());
        std::error_code ec;
        std::filesystem::remove_all(front, ec);
        return {};
    }
    return front;
}

// ---------------------------------------------------------- the child

// The state is reached (the signal is about to come).
std::atomic<bool> g_reached{false};
// What the profile files' calls wrote (with --slow-fsync), counted anew
// from the state's reach on.
std::shared_ptr<testsupport::DiskCounts> g_exitWrites;

// Walks the program to its state; then writes one byte to the pipe.
class Driver {
public:
    Driver(std::string state, int pipe) : state(std::move(state)), pipe(pipe) {}

    void AfterFrame(TApplication& app)
    {
        std::shared_ptr<TMenuManager> menus = app.GetMenuManager();
        if (told || !menus) return;
        ++frames;
        if (state == "loading") return Tell();
        const int top = menus->TopEntry() ? menus->TopEntry()->id : -1;
        if (!Ready(app, -1)) return;
        if (state == "menu" || state == "cursors") {
            if (top == ID_MAIN && state == "menu") return Tell();
            if (top == ID_MAIN) openSettings = true;  // at the start of the next update
            if (!asked) menus->ShowMenu(ID_MAIN);
            asked = true;
            return;
        }
        if (top != ID_SELECT_LEVEL && !playing && top != ID_CUTSCENE && top != ID_BREIFING &&
            top != TApplication::kMedvaleGameId) {
            menus->ShowMenu(ID_SELECT_LEVEL);
            return;
        }
        if (top == ID_SELECT_LEVEL && !playing) {
            if (state == "selection") return Tell();
            play = true;  // at the start of the next update
            return;
        }
        if (state == "cutscene" && top == ID_CUTSCENE) return Tell();
        if (top == ID_BREIFING && (state == "briefing" || state == "missingshown")) TimeFramesThenTell(app);
        if (state == "shift" || state == "pause") IntoTheShift(app, top);
    }

    void BeforeUpdate(TApplication& app)
    {
        if (openSettings && !settingsAsked) {
            // The dialog is made in this update, as its button makes it;
            // the marker button's report tells.
            app.GetMenuManager()->ShowDialog(ID_SETTINGS_DIALOG);
            settingsAsked = true;
            return;
        }
        if (!play) return;
        play = false;
        playing = true;
        std::shared_ptr<TMenuManager> menus = app.GetMenuManager();
        app.SetCurrentLevel(0);
        app.SetCurrentStage(0);
        app.SetCurrentGameId(app.GetDefaultGameId());
        // The opening cutscene only where it is the state.
        app.SetCutsceneShown(state != "cutscene");
        menus->ShowMenu(ID_NEXT);
    }

    // After an update, before the frame's drawing: the briefing's text is
    // set in the update that adds the dialog, and its first drawing lays it
    // out.
    void AfterUpdate(TApplication& app)
    {
        if (told || (state != "wrap" && state != "missing")) return;
        std::shared_ptr<TMenuBase> top = app.GetMenuManager() ? app.GetMenuManager()->GetTopMenu() : nullptr;
        const MenuStackEntry* entry = app.GetMenuManager() ? app.GetMenuManager()->TopEntry() : nullptr;
        if (entry && entry->id == ID_BREIFING && top && top->IsLoaded() && app.GetTopScreen() == top) Tell();
    }

    // Where a background load has ended, before the screen it held is added
    // (and a level screen built) in the same update.
    void LoadEnded(TApplication& app)
    {
        if (state == "build" && playing && !told && !app.GetCurrentGame()) Tell();
    }

    void NoteFrame(double ms)
    {
        if (timing) frameMs.push_back(ms);
    }

    // A data problem: the list state's marker row, read just before the
    // stage rows, or the cursors state's marker button, made just before the
    // cursor text's label.
    void NoteProblem(const std::string& message)
    {
        const char* marker = state == "list" ? kListMarkerRow : state == "cursors" ? kCursorsMarkerButton : nullptr;
        if (marker && !told && message.find(marker) != std::string::npos) Tell();
    }

private:
    static bool Ready(TApplication& app, int id)
    {
        std::shared_ptr<TMenuManager> menus = app.GetMenuManager();
        const MenuStackEntry* entry = menus->TopEntry();
        std::shared_ptr<TMenuBase> top = menus->GetTopMenu();
        return entry && (id < 0 || entry->id == id) && top && app.GetTopScreen() == top && top->IsLoaded() &&
               !app.IsLoadingResources() && !Lark::IsResourceLoaderRunning();
    }

    // The shift started as a player starts it, then left running or paused.
    void IntoTheShift(TApplication& app, int top)
    {
        if (!pending.empty()) {
            // One message a frame, as a hand gives them.
            const Pending next = pending.front();
            pending.erase(pending.begin());
            Platform::PostMessage(Lark::GetMainWindow(), next.message, next.wParam, next.lParam);
            return;
        }
        if (top == ID_BREIFING && Ready(app, ID_BREIFING)) return Click(app, top, "StartButton");
        if (top == ID_SKIP_TUTORIAL_DIALOG && Ready(app, ID_SKIP_TUTORIAL_DIALOG)) return Click(app, top, "NoButton");
        if (top == ID_IN_GAME && state == "pause" && Ready(app, ID_IN_GAME)) return Tell();
        if (top != TApplication::kMedvaleGameId || !app.GetCurrentGame()) return;
        if (++shiftFrames < 30) return;
        if (state == "shift") return Tell();
        // The pause menu, shown as the Escape key shows it.
        if (!paused) app.GetMenuManager()->ShowDialog(ID_IN_GAME);
        paused = true;
    }

    // A click on the top screen's button: over it, pressed, let go.
    void Click(TApplication& app, int id, const std::string& name)
    {
        std::shared_ptr<TMenuBase> top = app.GetMenuManager()->GetTopMenu();
        TMenuBase::ButtonPtr button = top ? top->GetButton(name) : nullptr;
        std::shared_ptr<Lark::Widget> widget = button ? button->GetWidget() : nullptr;
        if (!widget || widget->width <= 0 || widget->height <= 0 || clicked == std::make_pair(id, name))
            return;
        clicked = {id, name};
        const float x = static_cast<float>(widget->GetAbsPos().mX) + static_cast<float>(widget->width) / 2.0f;
        const float y = static_cast<float>(widget->GetAbsPos().mY) + static_cast<float>(widget->height) / 2.0f;
        double windowX = 0.0;
        double windowY = 0.0;
        Lark::GetZoomManager()->ViewToWindow(x, y, windowX, windowY);
        const int wx = static_cast<int>(std::lround(windowX));
        const int wy = static_cast<int>(std::lround(windowY));
        const Platform::Rect outer = Platform::GetWindowRect(Lark::GetMainWindow());
        Platform::WindowTest::SetPointer(outer.left + wx, outer.top + wy);
        const Platform::LParam at = Platform::MakeLParam(wx, wy);
        pending.push_back({Platform::WM_MOUSEMOVE, 0, at});
        pending.push_back({Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, at});
        pending.push_back({Platform::WM_LBUTTONUP, 0, at});
    }

    void TimeFramesThenTell(TApplication&)
    {
        timing = true;
        if (frameMs.size() < 60) return;
        std::vector<double> sorted = frameMs;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  briefing with the 8 MB text%s: %zu frames, median %.2f ms, highest %.2f ms\n",
                    state == "missingshown" ? " of missing characters" : "", sorted.size(), sorted[sorted.size() / 2],
                    sorted.back());
        std::fflush(stdout);
        timing = false;
        Tell();
    }

    void Tell()
    {
        told = true;
        g_reached = true;
        if (g_exitWrites) g_exitWrites->Take();
        const char byte = 1;
        if (write(pipe, &byte, 1) != 1) std::_Exit(3);
    }

    std::string state;
    int pipe;
    int frames = 0;
    bool told = false;
    bool asked = false;
    bool play = false;
    bool playing = false;
    bool timing = false;
    bool openSettings = false;
    bool settingsAsked = false;
    std::vector<double> frameMs;
    struct Pending {
        uint32_t message;
        Platform::WParam wParam;
        Platform::LParam lParam;
    };
    std::vector<Pending> pending;
    std::pair<int, std::string> clicked{-1, ""};  // the screen and button clicked last
    int shiftFrames = 0;
    bool paused = false;
};

Driver* g_driver = nullptr;
std::string g_front;

// The profile files' calls of a disk whose every fsync takes ms longer,
// counting what they write.
void UseSlowDisk(int ms)
{
    Lark::ProfileFileCalls slow = Lark::GetProfileFileCalls();
    slow.fsync = [realFsync = slow.fsync, ms](int fd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return realFsync(fd);
    };
    Lark::SetProfileFileCalls(slow);
    g_exitWrites = std::make_shared<testsupport::DiskCounts>();
    Lark::SetProfileFileCalls(testsupport::CountingDiskCalls(g_exitWrites));
}

class DrivenApp : public TApplication {
public:
    // The state's folder stands in front of the archives before the text
    // tables are read.
    bool MountDataPaks() override
    {
        const bool mounted = TApplication::MountDataPaks();
        Lark::MountArchive(g_front.c_str(), nullptr, false);
        return mounted;
    }
    void Update(float seconds) override
    {
        frameStart = Clock::now();
        if (g_driver) g_driver->BeforeUpdate(*this);
        TApplication::Update(seconds);
        if (g_driver) g_driver->AfterUpdate(*this);
    }
    void OnLoadingDone() override
    {
        if (g_driver) g_driver->LoadEnded(*this);
        TApplication::OnLoadingDone();
    }
    void DrawFrame() override
    {
        TApplication::DrawFrame();
        if (!g_driver) return;
        g_driver->NoteFrame(std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
        g_driver->AfterFrame(*this);
    }

private:
    Clock::time_point frameStart = Clock::now();
};

std::shared_ptr<Lark::IApplication> MakeDrivenApp()
{
    auto app = std::make_shared<DrivenApp>();
    if (!app->Initialize(app)) return nullptr;
    return app;
}

[[noreturn]] void RunChild(const std::string& state, int pipe, bool window, const std::filesystem::path& xdg,
                          int slowFsyncMs)
{
    Platform::SetEnv("XDG_DATA_HOME", xdg.string());
    // A minute played once the state is reached.
    SetProfileClock([] {
        return static_cast<std::int64_t>(std::time(nullptr)) + (g_reached ? 60 : 0);
    });
    if (slowFsyncMs > 0) UseSlowDisk(slowFsyncMs);
    if (!window) {
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Headless::UseRealClock(true);
        Lark::SetGlRendererFactory(&MakeHeadlessRenderer);
    }
    Platform::InstallCloseSignalHandlers();
    Driver driver(state, pipe);
    g_driver = &driver;
    Lark::SetDataProblemHook([&driver](const std::string& message) {
        driver.NoteProblem(message);
        std::fprintf(stderr, "Data problem: %s\n", message.c_str());
    });
    SetApplicationFactory(&MakeDrivenApp);
    const int code = RunProgram(window);
    if (g_exitWrites) std::printf("  the exit wrote %s\n", g_exitWrites->Take().c_str());
    // The child ends as the program does when its main returns: through
    // exit, whose handlers stop the OpenGL driver's helper threads. (Ended
    // by _Exit instead, the last thread to go can be the driver's shader
    // cache thread, which runs at idle priority: on a busy machine the
    // process then lingers seconds after the program has finished.)
    std::fflush(stdout);
    std::exit(code);
}

// ---------------------------------------------------------- the parent

struct Round {
    double ms = -1.0;
    int code = -1;
};

Round RunRound(const std::string& state, bool window, bool byClose, int slowFsyncMs, const std::filesystem::path& root)
{
    g_front = FrontFor(state, root).string();
    if (g_front.empty()) return {};
    const std::filesystem::path xdg = root / ("xdg_" + state);
    std::filesystem::remove_all(xdg);
    if (!WritePlayer(xdg / "Ossimbra" / "Medvale Brisko")) return {};
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        RunChild(state, fds[1], window, xdg, slowFsyncMs);
    }
    close(fds[1]);
    Round round;
    // A state not reached within two minutes counts as not reached.
    char byte = 0;
    pollfd wait{fds[0], POLLIN, 0};
    const bool reached = poll(&wait, 1, 120000) == 1 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
    if (!reached) std::fprintf(stderr, "close_latency: %s was not reached\n", state.c_str());
    // The window's close comes from another program, as a window manager's
    // close button sends it; found before the time starts.
    testsupport::OtherXWindow manager;
    const bool closable = byClose && reached && manager.Open() && manager.FindGame("Medvale");
    if (byClose && reached && !closable) std::fprintf(stderr, "close_latency: no window of the program\n");
    const Clock::time_point sent = Clock::now();
    if (closable)
        manager.CloseGame();
    else
        kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (reached) round.ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    round.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::error_code ec;
    std::filesystem::remove_all(xdg, ec);
    return round;
}

}  // namespace

int main(int argc, char** argv)
{
    bool window = false;
    bool byClose = false;
    int slowFsyncMs = 0;
    int rounds = 3;
    std::vector<std::string> states;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == "--window")
            window = true;
        else if (arg == "--close")
            byClose = window = true;
        else if (arg == "--slow-fsync" && i + 1 < argc)
            slowFsyncMs = std::max(0, std::atoi(argv[++i]));
        else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0])))
            rounds = std::max(1, std::atoi(arg.c_str()));
        else if (std::find(std::begin(kStates), std::end(kStates), arg) != std::end(kStates))
            states.push_back(arg);
        else {
            std::fprintf(stderr, "bench_close_latency: %s: %s\n", arg.c_str(),
                         arg == "--slow-fsync" ? "needs MS, a number of ms" : "no such flag or state");
            PrintUsage(stderr);
            return 2;
        }
    }
    if (states.empty()) states.assign(std::begin(kStates), std::end(kStates));

    char pattern[] = "/tmp/lark_close_latency_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path root(pattern);
    std::printf("close_latency: %s, %s to the program's end, %d rounds a state", window ? "in a window" : "headless",
                byClose ? "the window's close" : "SIGTERM", rounds);
    if (slowFsyncMs > 0) std::printf(", every fsync of the profile files %d ms slower", slowFsyncMs);
    std::printf("\n");
    bool allZero = true;
    for (const std::string& state : states) {
        std::vector<double> times;
        std::string codes;
        for (int r = 0; r < rounds; ++r) {
            const Round round = RunRound(state, window, byClose, slowFsyncMs, root);
            if (round.ms >= 0) times.push_back(round.ms);
            if (!codes.empty()) codes += ' ';
            codes += std::to_string(round.code);
            allZero = allZero && round.code == 0;
        }
        std::sort(times.begin(), times.end());
        if (times.empty())
            std::printf("%-10s not reached; exit codes %s\n", state.c_str(), codes.c_str());
        else
            std::printf("%-10s median %7.1f ms, highest %7.1f ms; exit codes %s\n", state.c_str(),
                        times[times.size() / 2], times.back(), codes.c_str());
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return allZero ? 0 : 1;
}
