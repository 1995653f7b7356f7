// How soon the program ends on SIGTERM, state by state, and how long the
// frames of a briefing with an 8 MB text take.
//
//   bin/bench_close_latency [--window] [rounds] [state ...]
//
// Each round of each state runs the whole program in a child process of its
// own, from the program's folder (this timing program is built into bin/,
// beside the archives), with a fresh user folder holding one player and the
// program's handlers of termination signals. In front of the archives stands
// a folder with the first level's file whose first stage's BriefingText is a
// key no text table has: "L#" and 8 MB of letters in words, shown as it
// stands. A driver in the child walks the program to the state (showing the
// menus as their buttons would) and then tells the parent through a pipe; the
// parent sends SIGTERM at once and times until the child has ended, with its
// exit code. Headless on the real clock by default; with --window the
// program opens its window (a display is needed, Xvfb will do).
//
// States: loading (the first frame, while the common resources load on the
// loader thread), menu (the main menu), selection (the level selection),
// cutscene (the first level's opening cutscene), build (the level's build:
// the signal is sent as its resources are loaded and its file is about to be
// read), wrap (the briefing dialog on top, its 8 MB text set and being
// wrapped for its first drawing), briefing (the briefing panel with the
// text; the child first times 60 of its frames, update and drawing, and
// prints them), shift (the first shift running: the briefing's start button
// clicked, the tutorial's question answered no, 30 frames of play), pause
// (the pause menu shown over the running shift as the Escape key shows it).
//
// Printed per state: the median and the highest time from SIGTERM to the
// child's end, and the exit codes seen.

#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <physfs.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/WindowMessages.h"
#include "framework/app/ZoomManager.h"
#include "framework/app/System.h"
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

namespace {

using programbench::BinFolder;
using programbench::MakeHeadlessRenderer;
using programbench::RunProgram;
using programbench::WritePlayer;

using Clock = std::chrono::steady_clock;

const char* const kStates[] = {"loading", "menu", "selection", "cutscene", "build",
                               "wrap",    "briefing", "shift",   "pause"};

// The first level's file with the 8 MB briefing, from the archive.
bool WriteLongBriefingLevel(const std::filesystem::path& front)
{
    const std::filesystem::path bin = BinFolder();
    if (!PHYSFS_init((bin / "medvale").c_str())) return false;
    PHYSFS_mount((bin / "Game.pak").c_str(), nullptr, 1);
    std::string level;
    if (PHYSFS_File* file = PHYSFS_openRead("properties/level/Level_00.xml")) {
        level.resize(static_cast<size_t>(PHYSFS_fileLength(file)));
        PHYSFS_readBytes(file, level.data(), level.size());
        PHYSFS_close(file);
    }
    PHYSFS_deinit();
    const std::string key = "BriefingText=\"L#LEVEL_00_STAGE_00_BRIEFING\"";
    const size_t at = level.find(key);
    if (at == std::string::npos) return false;
    std::string text = "BriefingText=\"L#";
    size_t word = 0;
    while (text.size() < (8u << 20)) {
        const size_t letters = 4 + word % 8;
        for (size_t i = 0; i < letters; ++i) text.push_back(static_cast<char>('a' + (word + i) % 26));
        text.push_back(' ');
        ++word;
    }
    text.push_back('"');
    level.replace(at, key.size(), text);
    std::filesystem::create_directories(front / "properties" / "level");
    std::ofstream(front / "properties" / "level" / "level_00.xml", std::ios::binary) << level;
    return true;
}

// ---------------------------------------------------------- the child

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
        if (state == "wrap" && top == ID_BREIFING && !wrapTold) {
            // The briefing's text is set: its first drawing wraps it.
            wrapTold = true;
            return Tell();
        }
        if (!Ready(app, -1)) return;
        if (state == "menu") {
            if (top == ID_MAIN) return Tell();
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
        if (top == ID_BREIFING && state == "briefing") TimeFramesThenTell(app);
        if (state == "shift" || state == "pause") IntoTheShift(app, top);
    }

    void BeforeUpdate(TApplication& app)
    {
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
        std::printf("  briefing with the 8 MB text: %zu frames, median %.2f ms, highest %.2f ms\n", sorted.size(),
                    sorted[sorted.size() / 2], sorted.back());
        std::fflush(stdout);
        timing = false;
        Tell();
    }

    void Tell()
    {
        told = true;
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
    bool wrapTold = false;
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

class DrivenApp : public TApplication {
public:
    void PrepareData() override
    {
        TApplication::PrepareData();
        Lark::MountArchive(g_front.c_str(), nullptr, false);
    }
    void Update(float seconds) override
    {
        frameStart = Clock::now();
        if (g_driver) g_driver->BeforeUpdate(*this);
        TApplication::Update(seconds);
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

[[noreturn]] void RunChild(const std::string& state, int pipe, bool window, const std::filesystem::path& xdg)
{
    Platform::SetEnv("XDG_DATA_HOME", xdg.string());
    if (!window) {
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Headless::UseRealClock(true);
        Lark::SetGlRendererFactory(&MakeHeadlessRenderer);
    }
    Platform::InstallCloseSignalHandlers();
    Driver driver(state, pipe);
    g_driver = &driver;
    SetApplicationFactory(&MakeDrivenApp);
    const int code = RunProgram(window);
    std::fflush(stdout);
    std::_Exit(code);
}

// ---------------------------------------------------------- the parent

struct Round {
    double ms = -1.0;
    int code = -1;
};

Round RunRound(const std::string& state, bool window, const std::filesystem::path& root)
{
    const std::filesystem::path xdg = root / ("xdg_" + state);
    std::filesystem::remove_all(xdg);
    if (!WritePlayer(xdg / "Ossimbra" / "Medvale Brisko")) return {};
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        RunChild(state, fds[1], window, xdg);
    }
    close(fds[1]);
    Round round;
    // A state not reached within two minutes counts as not reached.
    char byte = 0;
    pollfd wait{fds[0], POLLIN, 0};
    const bool reached = poll(&wait, 1, 120000) == 1 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
    if (!reached) std::fprintf(stderr, "close_latency: %s was not reached\n", state.c_str());
    const Clock::time_point sent = Clock::now();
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
    int rounds = 3;
    std::vector<std::string> states;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--window")
            window = true;
        else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0])))
            rounds = std::max(1, std::atoi(arg.c_str()));
        else
            states.push_back(arg);
    }
    if (states.empty()) states.assign(std::begin(kStates), std::end(kStates));

    char pattern[] = "/tmp/lark_close_latency_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path root(pattern);
    g_front = (root / "front").string();
    if (!WriteLongBriefingLevel(root / "front")) {
        std::fprintf(stderr, "close_latency: the first level's file could not be made\n");
        return 1;
    }
    std::printf("close_latency: %s, SIGTERM to the program's end, %d rounds a state\n",
                window ? "in a window" : "headless", rounds);
    bool allZero = true;
    for (const std::string& state : states) {
        std::vector<double> times;
        std::string codes;
        for (int r = 0; r < rounds; ++r) {
            const Round round = RunRound(state, window, root);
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
