// The main loop and the window procedure, headless: window-mode decisions,
// the deferred message queue, close requests, display changes, activation,
// input translation and the single running instance.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "framework/app/IApplication.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/WinMainLoop.h"
#include "framework/app/WindowMessages.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/DataProblems.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "platform/Platform.h"
#include "platform/window/Icon.h"
#include "platform/window/Window.h"
#include "tests/game/PrivateXDisplay.h"
#include "tests/window/WindowTestSupport.h"
#include "tools/common/IcoWriter.h"

using namespace Lark;
using namespace Platform;

namespace {

// Stands in for the game: it counts what the loop calls and answers the loop's questions from
// plain fields. A test sets a field, passes messages through the loop and then compares the
// counters.
class FakeApp : public IApplication {
public:
    bool ParseArguments(int, char**) override { return true; }
    void PrepareData() override { ++prepared; }
    void Init() override { ++inits; }
    void Shutdown() override {}
    float ComputeFrameTime() override { return 0.016f; }
    bool UpdateWithoutTime() override
    {
        ++updatesWithoutTime;
        // True as long as updates are still due. The value is taken before it is lowered, so 2
        // answers true, true, false: three calls in all. After that it runs below zero and stays
        // false.
        return updatesStillDue-- > 0;
    }
    void DrawFrame() override
    {
        ++frames;
        // A limit of 0 means no limit. Otherwise the frame that reaches the number asks to quit,
        // which ends WinMainLoop::Run.
        if (quitAfterFrames > 0 && frames >= quitAfterFrames) quitting = true;
    }
    void RequestQuit() override { quitting = true; }
    void CloseRequested() override
    {
        ++closeRequests;
        if (quitOnClose) quitting = true;
    }
    void EndSession() override { ++endSessions; }
    bool IsQuitting() override { return quitting; }
    // Fullscreen wins whenever a window is not allowed; otherwise it has to be both allowed and
    // requested. With the starting values, all false, the answer is true.
    bool WantsFullscreen() override { return !windowedAllowed || (fullscreenAllowed && fullscreenRequested); }
    bool IsRunning() override { return true; }
    // Kept as a list and not as a last value, so that tests can check the order and number of the
    // changes.
    void SetActive(bool a) override { activeCalls.push_back(a); }
    void SetMinimised(bool m) override { minimisedCalls.push_back(m); }
    bool IsForeground() override { return true; }
    bool AllowScreenSaver() override { return false; }
    bool HandlesMonitorPower() override { return true; }
    bool IsCursorSuppressed() override { return cursorSuppressed; }
    bool IsSingleInstance() override { return true; }
    std::wstring GetWindowTitle() override { return L"Medvale Test"; }
    std::wstring GetText(const std::string&) override { return L""; }
    int GetLogicalWidth() override { return 1024; }
    int GetLogicalHeight() override { return 768; }
    void OnTimer() override { ++timers; }
    void OnWindowModeChanged(bool fs) override { modeChanges.push_back(fs); }
    void SetFullscreenAllowed(bool a) override { fullscreenAllowed = a; }
    void SetWindowedAllowed(bool a) override { windowedAllowed = a; }
    void SetFullscreenRequested(bool r) override { fullscreenRequested = r; }
    bool ShouldActivateWindow() override { return activateWindow; }
    bool IsLoadingResources() override { return false; }
    std::string GetCompanyName() override { return "LarkTest"; }
    std::string GetProductName() override { return "MainLoopTest"; }
    void ReleaseHiddenScreenResources() override {}
    bool IsReleasingResources() override { return false; }
    bool UsesBackRenderTarget() override { return false; }
    bool DefaultsToFullscreen() override { return true; }
    std::string GetIconResource() override { return icon; }
    std::shared_ptr<IZoomManager> CreateZoomManager() override { return nullptr; }

    // frames and the other counters only grow unless a test sets them back. quitAfterFrames and
    // updatesStillDue are inputs a test sets, not counts of calls.
    int prepared = 0, inits = 0, frames = 0, quitAfterFrames = 0, closeRequests = 0, endSessions = 0,
        timers = 0, updatesWithoutTime = 0, updatesStillDue = 0;
    bool quitting = false, cursorSuppressed = false, activateWindow = true, quitOnClose = false;
    // Set by the loop through the three setters; WantsFullscreen combines them.
    bool fullscreenAllowed = false, windowedAllowed = false, fullscreenRequested = false;
    std::vector<bool> activeCalls, minimisedCalls, modeChanges;
    std::string icon;
};

// Settings held in memory. A test fills values before the start to play the stored settings and
// looks at values and saves after Shutdown to see what was written.
class MapSettings : public MainLoopSettings {
public:
    bool ReadInt(const std::string& key, int& value, int def) override
    {
        auto it = values.find(key);
        // The value is set in both cases, to the default when the key is absent; the return value
        // tells the two apart.
        value = it == values.end() ? def : it->second;
        return it != values.end();
    }
    void WriteInt(const std::string& key, int value) override { values[key] = value; }
    void Save() override { ++saves; }
    bool Available() override { return true; }
    std::map<std::string, int> values;
    // Counts Save calls, so a test can tell settings that were left alone from ones written back
    // with the same values.
    int saves = 0;
};

// Turns input calls into short texts in the order they arrive, so a whole sequence can be compared
// at once. Key codes and characters are written as numbers, and positions lose their fraction.
class KeyLog : public InputListenerInterface {
public:
    void KeyDown(int vk) override { log.push_back("down " + std::to_string(vk)); }
    void KeyUp(int vk) override { log.push_back("up " + std::to_string(vk)); }
    void KeyChar(wchar_t ch) override { log.push_back("char " + std::to_string(int(ch))); }
    void MouseDown(float x, float y, int code) override
    {
        log.push_back("press " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " +
                      std::to_string(code));
    }
    // Leaves out the position: a release is logged with its button code alone.
    void MouseUp(float, float, int code) override { log.push_back("release " + std::to_string(code)); }
    void MouseMove(float x, float y) override
    {
        log.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    std::vector<std::string> log;
};

// A renderer that cannot start on the window.
class FailingRenderer : public RecordingRenderer {
public:
    bool Init(OsData* data, int w, int h) override
    {
        // Lets the base class record the call before failing, so that the test can count the
        // attempt.
        RecordingRenderer::Init(data, w, h);
        return false;
    }
};

// A share of its own, so the call log can still be read after the loop has replaced this renderer
// in System. It is global because the factory is a plain function without a place for state.
std::shared_ptr<FailingRenderer> g_failing;
std::shared_ptr<Renderer> MakeFailingRenderer()
{
    g_failing = std::make_shared<FailingRenderer>();
    return g_failing;
}

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetBackend(Backend::Headless);
        WindowTest::Reset();
        // The clock stands still unless a test moves it, so timer and activation intervals are
        // exact.
        Headless::SetClock(10000);
        folder = ::testing::TempDir() + "lark_loop_" + std::to_string(::getpid());
        // Clears what an earlier run with the same process number may have left, above all the
        // files of the single-instance check.
        std::filesystem::remove_all(folder);
        System* system = GetSystem();
        // Taken before anything is replaced; TearDown puts these objects back into the System that
        // other tests use too.
        saved = *system;
        app = std::make_shared<FakeApp>();
        system->application = app;
        system->osServices = std::make_shared<WinServices>();
        system->inputManager = CreateWin32InputManager();
        // A null pointer here, as for the sound and profile managers: the loop has to run without
        // them.
        system->cursorManager.reset();
        system->zoomManager = std::make_shared<WinZoomManager>();
        renderer = std::make_shared<RecordingRenderer>();
        system->renderer = renderer;
        system->soundManager.reset();
        system->profileManager.reset();
        keys = std::make_shared<KeyLog>();
        // From here on keys logs the input that the loop passes to the input manager.
        system->inputManager->AddListener(keys);
        settings = std::make_shared<MapSettings>();
    }

    void TearDown() override
    {
        // Gives up the fixture's share. Where System holds the loop as well, it lives until the
        // saved mainLoop is put back further down.
        loop.reset();
        // Undoes a test's own factory here rather than in the test, so that it also happens when
        // the test stops at a failed ASSERT.
        SetGlRendererFactory(&CreateGlWinRenderer);
        System* system = GetSystem();
        system->application = saved.application;
        system->osServices = saved.osServices;
        system->inputManager = saved.inputManager;
        system->cursorManager = saved.cursorManager;
        system->zoomManager = saved.zoomManager;
        system->renderer = saved.renderer;
        system->soundManager = saved.soundManager;
        system->profileManager = saved.profileManager;
        system->mainLoop = saved.mainLoop;
        WindowTest::Reset();
        // Tests on a real window switch to SDL2; the next test starts headless again.
        SetBackend(Backend::Headless);
        std::filesystem::remove_all(folder);
    }

    // Builds and starts the loop. The ASSERTs leave this function alone when they fail, not the
    // calling test.
    void StartLoop(int screenW = 1920, int screenH = 1080)
    {
        // The work area leaves 40 rows at the bottom, as for a task bar: 1920 x 1080 gives 1920 x
        // 1040.
        WindowTest::SetScreen(screenW, screenH, Rect{0, 0, screenW, screenH - 40});
        loop = std::make_shared<WinMainLoop>();
        // Settings, folder and the entry in System all have to be in place before Init, which
        // reads the settings and opens the window.
        loop->SetSettings(settings);
        loop->SetInstanceFolder(folder);
        GetSystem()->mainLoop = loop;
        ASSERT_TRUE(loop->Init());
        ASSERT_NE(loop->GetWindow(), nullptr);
    }

    void Post(uint32_t message, WParam wParam = 0, LParam lParam = 0)
    {
        // Posted messages wait until the next PumpMessages. Tests that need the window procedure's
        // return value use SendMessage instead.
        PostMessage(loop->GetWindow(), message, wParam, lParam);
    }

    // Holds the members of System that SetUp may replace. A member that SetUp starts to replace
    // has to be added here, in the assignment and in TearDown, or it leaks into later tests.
    struct Saved {
        std::shared_ptr<IApplication> application;
        std::shared_ptr<OSServices> osServices;
        std::shared_ptr<InputManager> inputManager;
        std::shared_ptr<ICursorManager> cursorManager;
        std::shared_ptr<IZoomManager> zoomManager;
        std::shared_ptr<Renderer> renderer;
        std::shared_ptr<SoundManager> soundManager;
        std::shared_ptr<ProfileManager> profileManager;
        std::shared_ptr<IMainLoop> mainLoop;
        Saved& operator=(const System& s)
        {
            application = s.application;
            osServices = s.osServices;
            inputManager = s.inputManager;
            cursorManager = s.cursorManager;
            zoomManager = s.zoomManager;
            renderer = s.renderer;
            soundManager = s.soundManager;
            profileManager = s.profileManager;
            mainLoop = s.mainLoop;
            return *this;
        }
    } saved;

    std::string folder;
    std::shared_ptr<FakeApp> app;
    std::shared_ptr<RecordingRenderer> renderer;
    std::shared_ptr<KeyLog> keys;
    std::shared_ptr<MapSettings> settings;
    std::shared_ptr<WinMainLoop> loop;
};

}  // namespace

TEST_F(MainLoopTest, FirstStartIsFullscreenAtScreenSizeAndSavesTheModeAtExit)
{
    StartLoop();
    // The settings map is empty, so no mode is stored and the default, fullscreen, applies.
    EXPECT_TRUE(loop->IsFullscreen());
    EXPECT_EQ(GetWindowStyle(loop->GetWindow()), WindowStyle::Fullscreen);
    EXPECT_TRUE(app->fullscreenRequested);
    EXPECT_TRUE(app->windowedAllowed);
    EXPECT_EQ(app->prepared, 1);
    EXPECT_EQ(app->inits, 1);
    ASSERT_FALSE(app->modeChanges.empty());
    EXPECT_TRUE(app->modeChanges.back());

    auto viewport = renderer->CallsNamed("SetViewport");
    ASSERT_FALSE(viewport.empty());
    // The last viewport set is the whole screen and not the logical size of 1024 x 768.
    EXPECT_EQ(viewport.back()->args, (std::vector<float>{0, 0, 1920, 1080}));
    auto init = renderer->CallsNamed("Init");
    ASSERT_EQ(init.size(), 1u);

    loop->Shutdown();
    EXPECT_EQ(settings->values["ScreenMode"], 1);
    // -1 means that no window place is known; a later windowed start then centres the window.
    EXPECT_EQ(settings->values["PreferredX"], -1);
    EXPECT_EQ(settings->saves, 1);
    EXPECT_FALSE(IsWindow(loop->GetWindow()));
}

TEST_F(MainLoopTest, RendererThatCannotStartGivesWayToTheNextInTheAutomaticOrder)
{
    // "-gl" names a renderer that is made but fails on the window: the null
    // renderer, last of the order, takes its place for the rest of the run.
    SetGlRendererFactory(&MakeFailingRenderer);
    std::string program = "medvale", gl = "-gl";
    // Ends with a null pointer as the argv of main does; the count passed below leaves it out.
    char* argv[] = {program.data(), gl.data(), nullptr};
    // Goes through the replaced factory, so the object in System and g_failing are the same
    // renderer.
    GetSystem()->renderer = ChooseRenderer(2, argv);
    ASSERT_EQ(GetSystem()->renderer, g_failing);
    ASSERT_EQ(GetRendererChoiceName(), "gl");

    // The start as a whole succeeds although the first renderer does not: StartLoop asserts that
    // Init returned true.
    StartLoop();
    auto chosen = GetRenderer();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetRendererKind(), kRendererNull);
    EXPECT_EQ(GetRendererChoiceName(), "null");
    EXPECT_EQ(g_failing->CountCalls("Init"), 1u);
    EXPECT_EQ(g_failing->CountCalls("Shutdown"), 1u);
    // Nothing after the failed start reaches the renderer that gave way.
    EXPECT_EQ(g_failing->CallNames(true).back(), "Shutdown");
    // The application is initialised once, however many renderers were tried.
    EXPECT_EQ(app->inits, 1);
    // The global would otherwise keep the renderer alive beyond this test.
    g_failing.reset();
}

TEST_F(MainLoopTest, ShutdownWithoutAStartLeavesTheSettingsAlone)
{
    // Refused arguments end the run before the window exists.
    settings->values = {{"ScreenMode", 0}, {"PreferredX", 300}, {"PreferredY", 200}};
    // Made by hand because StartLoop would call Init, and this test is about Shutdown without it.
    loop = std::make_shared<WinMainLoop>();
    loop->SetSettings(settings);
    loop->Shutdown();
    // Comparing the whole map also catches a key that was added. Had Shutdown written the state of
    // a loop that never started, the stored mode and place would be lost.
    EXPECT_EQ(settings->values,
              (std::map<std::string, int>{{"ScreenMode", 0}, {"PreferredX", 300}, {"PreferredY", 200}}));
    EXPECT_EQ(settings->saves, 0);
}

TEST_F(MainLoopTest, WindowedOnAScreenThatCannotHoldTheWindowIsForcedFullscreen)
{
    settings->values["ScreenMode"] = 0;
    StartLoop(1024, 768);
    EXPECT_TRUE(loop->IsForcedFullscreen());
    EXPECT_TRUE(loop->IsFullscreen());
    EXPECT_FALSE(app->windowedAllowed);
    loop->Shutdown();
    // The forced mode is written back as if it had been chosen, so a stored 0 turns into 1.
    EXPECT_EQ(settings->values["ScreenMode"], 1);

    // The window must fit the work area with room to spare, and the screen
    // must be larger than the logical size in both directions.
    struct Case {
        // The first case passes all four comparisons, and each later one breaks a single one by
        // being exactly equal. Equality is not enough: a work area of 1024 cannot hold a window
        // 1024 wide with room to spare.
        int screenW, screenH;
        Rect work;
        bool forced;
    } cases[] = {
        {1030, 800, {0, 0, 1030, 800}, false},
        {1024, 900, {0, 0, 1100, 900}, true},   // screen as wide as the game
        {1100, 768, {0, 0, 1100, 800}, true},   // screen as high as the game
        {1920, 1080, {0, 0, 1024, 1000}, true}, // work area exactly as wide
        {1920, 1080, {0, 0, 1920, 768}, true},  // work area exactly as high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
        WindowTest::Reset();
        // Called directly rather than through StartLoop, which would derive the work area from the
        // screen and so could not vary the two apart.
        WindowTest::SetScreen(c.screenW, c.screenH, c.work);
        loop = std::make_shared<WinMainLoop>();
        loop->SetSettings(settings);
        loop->SetInstanceFolder(folder);
        GetSystem()->mainLoop = loop;
        // Has to be set again each round, because the Shutdown of the round before stored the mode
        // it ended in.
        settings->values["ScreenMode"] = 0;
        ASSERT_TRUE(loop->Init());
        EXPECT_EQ(loop->IsForcedFullscreen(), c.forced);
        EXPECT_EQ(loop->IsFullscreen(), c.forced);
        loop->Shutdown();
    }
}

TEST_F(MainLoopTest, HandEditedWindowSettingsAreBroughtIntoRange)
{
    struct Case {
        // mode, x and y are the stored settings; savedX and savedY are what Shutdown is expected
        // to write back. The limits are plus and minus 0x7FFF = 32767.
        int mode, x, y;
        bool fullscreen;
        int savedX, savedY;
    } cases[] = {
        {0, INT_MAX, INT_MAX, false, 0x7FFF, 0x7FFF},
        {0, INT_MIN, INT_MIN, false, -0x7FFF, -0x7FFF},
        {7, 100, 50, true, 100, 50},   // no such mode: the default, fullscreen
        {-1, 100, 50, true, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.x));
        WindowTest::Reset();
        settings->values = {{"ScreenMode", c.mode}, {"PreferredX", c.x}, {"PreferredY", c.y}};
        // Starting again from scratch replaces the loop of the case before, which was already shut
        // down.
        StartLoop();
        EXPECT_EQ(loop->IsFullscreen(), c.fullscreen);
        if (!c.fullscreen) {
            // Placed inside the work area (1920 x 1040), 4 pixels from its edge.
            const Rect r = GetWindowRect(loop->GetWindow());
            EXPECT_GE(r.left, 4);
            EXPECT_LE(r.right, 1920 - 4);
            EXPECT_GE(r.top, 4);
            EXPECT_LE(r.bottom, 1040 - 4);
        }
        loop->Shutdown();
        EXPECT_EQ(settings->values["ScreenMode"], c.fullscreen ? 1 : 0);
        // The value written back is the stored place brought into range, not the place the window
        // was given: INT_MAX is saved as 32767 although the window stands near the edge of the
        // work area.
        EXPECT_EQ(settings->values["PreferredX"], c.savedX);
        EXPECT_EQ(settings->values["PreferredY"], c.savedY);
    }
}

namespace {

// The close signals' handlers for the length of a test.
struct CloseSignals {
    // Takes any request left by an earlier test before the handlers go in, so the first count in a
    // test starts from nothing.
    CloseSignals()
    {
        TakeCloseRequest();
        InstallCloseSignalHandlers();
    }
    ~CloseSignals()
    {
        // Restores the default action, so that after the test a SIGTERM ends the process again,
        // and then drops a request nobody collected.
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
        TakeCloseRequest();
    }
};

}  // namespace

TEST_F(MainLoopTest, CloseSignalsReachTheLoopInactiveMinimisedAndBeforeTheWindow)
{
    CloseSignals handlers;
    // Before the window exists the request waits for it.
    std::raise(SIGTERM);
    // std::raise returns after the handler has run, so the request is already pending here while
    // neither loop nor window exists.
    settings->values["ScreenMode"] = 0;
    StartLoop();
    loop->PumpMessages();
    EXPECT_EQ(app->closeRequests, 1);

    // Moves well past the activation at the start. A deactivation only a few milliseconds after an
    // activation would count as an activation.
    Headless::AdvanceClock(100);
    Post(WM_ACTIVATEAPP, 0);
    loop->PumpMessages();
    ASSERT_FALSE(loop->IsActive());
    std::raise(SIGINT);
    loop->PumpMessages();
    EXPECT_EQ(app->closeRequests, 2);

    MinimiseWindow(loop->GetWindow());
    loop->PumpMessages();
    ASSERT_TRUE(loop->IsMinimisedNow());
    std::raise(SIGHUP);
    loop->PumpMessages();
    EXPECT_EQ(app->closeRequests, 3);
    // Another pass without a new signal: the request was used up by the pass that handled it and
    // is not reported twice.
    loop->PumpMessages();
    EXPECT_EQ(app->closeRequests, 3);
}

// A close request that quits ends the pass that handles it: no frame, and
// so no update that could start a long load, comes after the quit.
TEST_F(MainLoopTest, APassThatQuitsDrawsNoMoreFrame)
{
    settings->values["ScreenMode"] = 0;
    StartLoop();
    loop->PumpMessages();
    // One pass draws one frame while the window is active; this is the count that must not change
    // below.
    ASSERT_EQ(app->frames, 1);
    // Makes FakeApp quit inside CloseRequested, that is, in the middle of the pass.
    app->quitOnClose = true;
    PostMessage(loop->GetWindow(), WM_CLOSE, 0, 0);
    loop->PumpMessages();
    EXPECT_EQ(app->closeRequests, 1);
    EXPECT_TRUE(app->IsQuitting());
    EXPECT_EQ(app->frames, 1);
}

TEST_F(MainLoopTest, CloseSignalReachesARealWindowWhileAnotherHasTheFocus)
{
    if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
    // Declared before the loop starts, so the handlers are in place for the whole run and are
    // removed when the test body ends.
    CloseSignals handlers;
    SetBackend(Backend::SDL2);
    settings->values["ScreenMode"] = 0;
    StartLoop();
    Window* w = loop->GetWindow();
    loop->PumpMessages();
    // Another window takes the focus; where the display reports no focus
    // change in time, the loss is pushed as the display would report it.
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    ASSERT_NE(other, nullptr);
    SDL_RaiseWindow(other);
    SDL_SetWindowInputFocus(other);
    // Waits up to 50 times 10 milliseconds, half a second, for the focus change to arrive, and
    // stops as soon as the loop is inactive.
    for (int i = 0; i < 50 && loop->IsActive(); ++i) {
        loop->PumpMessages();
        SDL_Delay(10);
    }
    if (loop->IsActive()) {
        WindowTest::PushFocus(w, false);
        loop->PumpMessages();
    }
    // Without this the signal might reach an active window, and the test would show nothing about
    // an inactive one.
    ASSERT_FALSE(loop->IsActive());
    std::raise(SIGTERM);
    loop->PumpMessages();
    EXPECT_EQ(app->closeRequests, 1);
    SDL_DestroyWindow(other);
    // Closes the loop's window while the SDL2 backend is still selected; TearDown switches back to
    // headless.
    loop->Shutdown();
}

TEST_F(MainLoopTest, WindowedStartPlacesTheWindowAndRecordsWhereItIsDragged)
{
    settings->values["ScreenMode"] = 0;
    StartLoop();
    EXPECT_FALSE(loop->IsFullscreen());
    const Rect r = GetWindowRect(loop->GetWindow());
    EXPECT_EQ(r.Width(), 1024);
    EXPECT_EQ(r.Height(), 768);
    // No place is stored, so the window is centred across: (1920 - 1024) / 2 = 448.
    EXPECT_EQ(r.left, (1920 - 1024) / 2);
    // 38.2 % of the free height goes above the window: 0.382 * 272 = 103.9, cut to 103.
    EXPECT_EQ(r.top, static_cast<int>(0.382 * (1040 - 768)));

    // Moves the window itself; the WM_MOVE posted next carries no position. The loop must
    // therefore ask the window where it is.
    MoveWindow(loop->GetWindow(), 200, 100, 1024, 768);
    Post(WM_MOVE);
    loop->PumpMessages();
    EXPECT_EQ(loop->GetPreferredX(), 200);
    EXPECT_EQ(loop->GetPreferredY(), 100);

    // Minimised, a move does not count.
    Post(WM_SIZE, SIZE_MINIMIZED);
    // WM_SIZE tells the loop and the application that the window is minimised, but the headless
    // window itself does not change. MinimiseWindow below does that part.
    loop->PumpMessages();
    EXPECT_TRUE(loop->IsMinimised());
    EXPECT_EQ(app->minimisedCalls, std::vector<bool>{true});
    MinimiseWindow(loop->GetWindow());
    Post(WM_MOVE);
    loop->PumpMessages();
    // The position is the one recorded before minimising, so restoring or saving later does not
    // use the place of a minimised window.
    EXPECT_EQ(loop->GetPreferredX(), 200);

    // Nor in fullscreen.
    RestoreWindow(loop->GetWindow());
    loop->SetWindowed(false);
    loop->PumpMessages();
    // A place different from the recorded (200, 100), so a loop that counted this move would be
    // caught.
    MoveWindow(loop->GetWindow(), 300, 150, 1024, 768);
    Post(WM_MOVE);
    loop->PumpMessages();
    EXPECT_EQ(loop->GetPreferredX(), 200);
    EXPECT_EQ(loop->GetPreferredY(), 100);
}

TEST(WindowPlacement, CentredOrClampedInsideTheWorkArea)
{
    struct Case {
        // prefX and prefY are the stored place, x and y the expected one, for a 1024 x 768 window.
        // -1 asks for centring, while 0 is a real place and is moved to 4. The largest left edge
        // is 1920 - 1024 - 4 = 892, the largest top 1040 - 768 - 4 = 268.
        int prefX, prefY, x, y;
    } cases[] = {
        {-1, -1, 448, 103},      // centred, 38.2 % of the free height above
        {0, 0, 4, 4},            // at least 4 pixels inside the top-left
        {5000, 5000, 892, 268},  // clamped 4 pixels inside the bottom-right
        {100, 50, 100, 50},
    };
    const Rect work{0, 0, 1920, 1040};
    for (const Case& c : cases) {
        int x = 0, y = 0;
        WinMainLoop::ComputeWindowedPosition(work, 1024, 768, c.prefX, c.prefY, x, y);
        EXPECT_EQ(x, c.x) << c.prefX;
        EXPECT_EQ(y, c.y) << c.prefY;
    }
}

TEST_F(MainLoopTest, QueueKeepsOneTimerAndNothingAfterAClose)
{
    StartLoop();
    QueuedMessage timer;
    timer.message = WM_TIMER;
    QueuedMessage close;
    close.message = WM_CLOSE;
    close.window = loop->GetWindow();
    QueuedMessage move;
    move.message = WM_MOVE;
    loop->EnqueueMessage(timer);
    loop->EnqueueMessage(timer);
    // The second timer right behind the first is dropped: one tick is enough to say that time has
    // passed.
    EXPECT_EQ(loop->GetQueue().size(), 1u);
    loop->EnqueueMessage(move);
    loop->EnqueueMessage(timer);
    // Timer, move, timer: a timer behind another kind of message is kept.
    EXPECT_EQ(loop->GetQueue().size(), 3u);
    loop->EnqueueMessage(close);
    // After a close nothing more is taken in, neither this timer nor the move, so the queue ends
    // with the close as its fourth entry.
    loop->EnqueueMessage(timer);
    loop->EnqueueMessage(move);
    EXPECT_EQ(loop->GetQueue().size(), 4u);
    // With true a single message is handled, and the result says that more are waiting. The first
    // timer has run by then; the call with false works through the other three and returns false.
    EXPECT_TRUE(loop->ProcessQueuedMessages(true));
    EXPECT_EQ(app->timers, 1);
    EXPECT_FALSE(loop->ProcessQueuedMessages(false));
    EXPECT_EQ(app->timers, 2);
    EXPECT_EQ(app->closeRequests, 1);
}

TEST_F(MainLoopTest, CloseBoxAsksTheApplicationAndTheOneSecondTimerTicks)
{
    StartLoop();
    Post(WM_CLOSE);
    loop->PumpMessages();
    EXPECT_EQ(app->closeRequests, 1);
    // Asking to close does not destroy the window; that decision is left to the application.
    EXPECT_TRUE(IsWindow(loop->GetWindow()));

    // Alt+F4 reaches the input manager and asks to close once, however long
    // it is held; F4 without Alt does not ask.
    const LParam alt = LParam(1) | (LParam(1) << 29);
    // VK_F1 + 3 is F4, code 115. Bit 29 of the last argument says that Alt is held.
    Post(WM_SYSKEYDOWN, VK_F1 + 3, alt);
    // Bit 30 marks a key that was already down, which is how a held key repeats. This one must not
    // ask again.
    Post(WM_SYSKEYDOWN, VK_F1 + 3, alt | (LParam(1) << 30));
    Post(WM_KEYDOWN, VK_F1 + 3, 1);
    loop->PumpMessages();
    // One request from WM_CLOSE and one from the first Alt+F4; neither the repeat nor F4 alone
    // adds any.
    EXPECT_EQ(app->closeRequests, 2);
    EXPECT_TRUE(IsWindow(loop->GetWindow()));
    ASSERT_FALSE(keys->log.empty());
    EXPECT_EQ(keys->log.front(), "down 115");

    const int before = app->timers;
    // Exactly one second, the timer's interval, so one tick and no more is due.
    Headless::AdvanceClock(1000);
    loop->PumpMessages();
    EXPECT_EQ(app->timers, before + 1);

    // Run draws frames until the application quits.
    app->quitAfterFrames = app->frames + 3;
    loop->Run();
    EXPECT_EQ(app->frames, app->quitAfterFrames);
}

// A window that loses the focus is drawn on after updates in which no time
// passes, until the screens the application opened then (the pause menu)
// have taken their places, so that they show while another window has the
// focus; then not at all until it is active again. A minimised window is
// not drawn.
TEST_F(MainLoopTest, InactiveWindowDrawsFramesOfNoTimeUntilItsScreensSettleAndMinimisedNothing)
{
    StartLoop();
    loop->PumpMessages();
    // Drops the frame of the pass above, so the counts below start with the loss of focus.
    app->frames = 0;
    Headless::AdvanceClock(100);
    // UpdateWithoutTime will answer true twice and then false, which makes three updates.
    app->updatesStillDue = 2;
    Post(WM_ACTIVATEAPP, 0);
    // Six passes, twice as many as needed: the frames must stop by themselves after the third
    // update.
    for (int i = 0; i < 6; ++i) loop->PumpMessages();
    EXPECT_FALSE(loop->IsActive());
    EXPECT_EQ(app->updatesWithoutTime, 3);
    // Each update without time is followed by one frame, the last one included, so the settled
    // screens are shown.
    EXPECT_EQ(app->frames, 3);
    Post(WM_ACTIVATEAPP, 1);
    loop->PumpMessages();
    // Active again, a pass draws an ordinary frame, and the count of updates without time stays at
    // three.
    EXPECT_EQ(app->frames, 4);
    EXPECT_EQ(app->updatesWithoutTime, 3);

    // Minimised first: nothing is drawn, not even for the focus lost after.
    Post(WM_SIZE, SIZE_MINIMIZED);
    loop->PumpMessages();
    EXPECT_TRUE(loop->IsMinimisedNow());
    Headless::AdvanceClock(100);
    Post(WM_ACTIVATEAPP, 0);
    // Two passes, since one alone might miss a frame that the loss of focus put off to the next.
    loop->PumpMessages();
    loop->PumpMessages();
    EXPECT_FALSE(loop->IsActive());
    EXPECT_EQ(app->frames, 4);
    EXPECT_EQ(app->updatesWithoutTime, 3);
}

TEST(Backdrop, ScaledToFitAndCentredOnTheClientArea)
{
    struct Case {
        // cw and ch are the client area, bw and bh the picture. The smaller of the two ratios is
        // used: for 1920 x 1080 they are 1.875 and 1.40625, so the picture becomes 1440 x 1080
        // with (1920 - 1440) / 2 = 240 on either side. For 1280 x 1024 the ratio is 1.25, giving
        // 1280 x 960 and bars of 32.
        int cw, ch, bw, bh;
        Rect expected;
    } cases[] = {
        {1920, 1080, 1024, 768, {240, 0, 1680, 1080}},  // wider screen: bars left and right
        {1280, 1024, 1024, 768, {0, 32, 1280, 992}},    // taller screen: bars above and below
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},      // same size
        {1600, 1200, 800, 600, {0, 0, 1600, 1200}},     // same shape, larger
    };
    for (const Case& c : cases) {
        const Rect r = WinMainLoop::BackdropRect(c.cw, c.ch, c.bw, c.bh);
        EXPECT_EQ(r.left, c.expected.left) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.top, c.expected.top) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.right, c.expected.right) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.cw << "x" << c.ch;
    }
}

// Adds a back target holding a one-colour picture from which the loop can take its copy of the
// frame. The copy is requested with a modifier key through PressControl, and the recorded
// DrawImage calls tell whether it was painted.
class BackdropTest : public MainLoopTest {
protected:
    // Starts a fullscreen loop whose renderer answers kind, with a back
    // target of w x h.
    void StartWith(int kind, int w = 1024, int h = 768)
    {
        // Set before StartLoop, so that the loop finds this kind when it starts.
        renderer->kind = kind;
        target = std::make_shared<HeadlessImage>();
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF204060u);
        ASSERT_TRUE(target->CreateFromPixels(w, h, pixels.data()));
        StartLoop();
        // The loop gets a function and not the image, so it asks for the target when it needs one.
        // The function uses the fixture, which outlives the loop's use of it.
        loop->SetBackTargetSource([this] { return target; });
        // One pass settles the start; its calls are then cleared, so the tests count just what
        // they cause themselves.
        loop->PumpMessages();
        renderer->ClearRecords();
    }

    void PressControl()
    {
        Post(WM_KEYDOWN, VK_CONTROL);
        loop->PumpMessages();
    }

    std::shared_ptr<HeadlessImage> target;
};

TEST_F(BackdropTest, ModifierKeyCopiesTheFrameAtMostEveryFifteenSecondsAndPaintsIt)
{
    StartWith(kRendererDirect3D);
    EXPECT_TRUE(loop->IsBackdropEnabled());
    // Far beyond the start, so the age of a copy is measured from this press.
    Headless::SetClock(1000000);
    PressControl();
    ASSERT_TRUE(loop->HasBackdrop());
    EXPECT_EQ(loop->GetBackdropWidth(), 1024);
    EXPECT_EQ(loop->GetBackdropHeight(), 768);
    // Painted at once, in its own frame, fitted to the 1920 x 1080 screen.
    auto draws = renderer->CallsNamed("DrawImage");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->args, (std::vector<float>{240.0f, 0.0f}));
    // The 1024 x 768 copy is enlarged by 1.40625, the ratio of the heights, which leaves 240
    // pixels free on the left and on the right.
    EXPECT_FLOAT_EQ(draws[0]->params.width, 1440.0f);
    EXPECT_FLOAT_EQ(draws[0]->params.height, 1080.0f);
    // The paint opens and closes a frame of its own; an unmatched BeginFrame would make the game's
    // next one fail.
    EXPECT_EQ(renderer->CountCalls("EndFrame"), renderer->CountCalls("BeginFrame"));

    // A younger copy is kept; a stale one is taken again.
    app->frames = 0;
    renderer->ClearRecords();
    // One millisecond short of fifteen seconds: the copy still counts as fresh, so nothing is
    // copied or painted.
    Headless::AdvanceClock(14999);
    PressControl();
    EXPECT_EQ(renderer->CountCalls("DrawImage"), 0u);
    renderer->ClearRecords();
    // Now the copy is 15000 milliseconds old, and the limit itself already counts as stale. The
    // second press did not restart the interval.
    Headless::AdvanceClock(1);
    PressControl();
    EXPECT_EQ(renderer->CountCalls("DrawImage"), 1u);
}

TEST_F(BackdropTest, UncoveredWindowShowsTheCopyOnlyWhileNoFrameIsDrawnInFullscreen)
{
    StartWith(kRendererDirect3D);
    Headless::SetClock(2000000);
    PressControl();
    ASSERT_TRUE(loop->HasBackdrop());
    renderer->ClearRecords();

    // Frames are drawn: the next frame covers the window anyway.
    Post(WM_PAINT);
    loop->PumpMessages();
    EXPECT_EQ(renderer->CountCalls("DrawImage"), 0u);

    // Inactive: no frame comes, the copy stands in for it.
    renderer->SetClearColor(0xFF112233u);
    // The zoom of the game, 1920 / 1024 and 1080 / 768. Painting the copy needs a zoom and a clear
    // colour of its own, so different values are put in here to see whether they are restored.
    renderer->SetViewScale(1.875f, 1.40625f);
    Post(WM_ACTIVATEAPP, 0);
    loop->PumpMessages();
    // A precondition: the paint below has to happen while the loop draws no frames.
    ASSERT_FALSE(loop->DrawsFrames());
    Post(WM_PAINT);
    loop->PumpMessages();
    EXPECT_EQ(renderer->CountCalls("DrawImage"), 1u);
    // The zoom and the clear colour of the game come back.
    EXPECT_EQ(renderer->GetClearColor(), 0xFF112233u);
    EXPECT_FLOAT_EQ(renderer->GetViewScale().x, 1.875f);
    EXPECT_FLOAT_EQ(renderer->GetViewScale().y, 1.40625f);

    // Windowed: nothing is painted.
    renderer->ClearRecords();
    // The copy still exists and the window is again inactive, so it is the windowed mode alone
    // that prevents the paint.
    loop->SetWindowed(true);
    Post(WM_ACTIVATEAPP, 0);
    Post(WM_PAINT);
    loop->PumpMessages();
    EXPECT_EQ(renderer->CountCalls("DrawImage"), 0u);
}

TEST_F(BackdropTest, OnlyDirect3DKindsCopyAndOnlyWidthsInFours)
{
    struct Case {
        // enabled is decided by the kind of renderer, copied by kind and width together. 1022 is
        // not divisible by 4, so that case is enabled but takes no copy.
        int kind;
        int width;
        bool enabled;
        bool copied;
    } cases[] = {
        {kRendererDirect3D, 1024, true, true},
        {2, 1024, true, true},
        {kRendererOpenGL, 1024, false, false},
        {kRendererNull, 1024, false, false},
        {kRendererDirect3D, 1022, true, false},
    };
    uint32_t clock = 3000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.width));
        StartWith(c.kind, c.width);
        EXPECT_EQ(loop->IsBackdropEnabled(), c.enabled);
        // Adds 100 seconds per case, well over the fifteen, so the age of an earlier copy cannot
        // explain a missing one.
        Headless::SetClock(clock += 100000);
        PressControl();
        EXPECT_EQ(loop->HasBackdrop(), c.copied);
        EXPECT_EQ(renderer->CountCalls("DrawImage"), c.copied ? 1u : 0u);
        // Every case gets a new loop and a fresh window state, since the choice made at the start
        // would otherwise carry over.
        loop->Shutdown();
        loop.reset();
        WindowTest::Reset();
    }
}

TEST_F(MainLoopTest, QuickDeactivationCountsAsActivationAndResetsTheDevice)
{
    StartLoop();
    Headless::AdvanceClock(100);
    Post(WM_ACTIVATEAPP, 1);
    loop->PumpMessages();
    renderer->ClearRecords();
    // Three milliseconds after the activation the deactivation is not believed: the loop stays
    // active and applies the present settings once.
    Headless::AdvanceClock(3);
    Post(WM_ACTIVATEAPP, 0);
    loop->PumpMessages();
    EXPECT_TRUE(loop->IsActive());
    EXPECT_EQ(renderer->CountCalls("ApplyPresentSettings"), 1u);
    // Ten milliseconds further on the same message is taken as a real loss of focus.
    Headless::AdvanceClock(10);
    Post(WM_ACTIVATEAPP, 0);
    loop->PumpMessages();
    EXPECT_FALSE(loop->IsActive());
}

TEST_F(MainLoopTest, DisplayChangeWhileFullscreenSwitchesToWindowedUntilTheNextPass)
{
    StartLoop();
    ASSERT_TRUE(loop->IsFullscreen());
    // The message carries the colour depth, 32, and the new size in its two halves.
    Post(WM_DISPLAYCHANGE, 32, MakeLParam(1600, 900));
    loop->PumpMessages();
    EXPECT_FALSE(loop->IsFullscreen());
    // The test screen itself is still 1920 wide at this point, so the 1600 comes from the message.
    EXPECT_EQ(loop->GetScreenWidth(), 1600);
    EXPECT_FALSE(loop->IsForcedFullscreen());
    EXPECT_TRUE(app->fullscreenRequested);
    // The application still wants fullscreen: the next pass switches back.
    app->quitAfterFrames = app->frames + 1;
    // The switch back is made by Run, not by PumpMessages alone; the frame limit lets it do one
    // pass.
    loop->Run();
    EXPECT_TRUE(loop->IsFullscreen());

    // The new screen is looked at again: one that cannot hold the window
    // forces fullscreen.
    WindowTest::SetScreen(1024, 768, Rect{0, 0, 1024, 768});
    // Here the test screen has been changed to match the message, since the work area is looked at
    // too. At 1024 x 768 the screen is no larger than the window, which forces fullscreen.
    Post(WM_DISPLAYCHANGE, 32, MakeLParam(1024, 768));
    loop->PumpMessages();
    EXPECT_TRUE(loop->IsForcedFullscreen());
    EXPECT_EQ(loop->GetScreenHeight(), 768);
}

TEST_F(MainLoopTest, KeysCharactersAndMouseReachTheListeners)
{
    StartLoop();
    Window* w = loop->GetWindow();
    Post(WM_KEYDOWN, 'A');
    Post(WM_CHAR, 3);
    Post(WM_KEYUP, 'A');
    Post(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(10, 20));
    loop->PumpMessages();
    // A pressed button captures the mouse, so that the release arrives even when it happens
    // outside the window.
    EXPECT_EQ(GetCapture(), w);
    // The position travels in 16-bit halves. The -1 is read back without a sign, so the listener
    // gets 65535.
    Post(WM_MOUSEMOVE, 0, MakeLParam(-1, 5));
    Post(WM_RBUTTONUP, 0, MakeLParam(11, 21));
    // A wheel step goes through the same path, but KeyLog has no method for it, so no entry is
    // expected.
    Post(WM_MOUSEWHEEL, 120u << 16, MakeLParam(0, 0));
    loop->PumpMessages();
    EXPECT_EQ(GetCapture(), nullptr);
    // Left and right are told apart by the sign of the code: -1 is the right button here.
    EXPECT_EQ(keys->log, (std::vector<std::string>{"down 65", "char 3", "up 65", "press 10,20 -1",
                                                   "move 65535,5", "release -1"}));

    // Alt+Enter and Alt+R: the system character ends in the procedure;
    // others go on to the default handling.
    for (WParam ch : {WParam('\r'), WParam('R'), WParam('r'), WParam('x')}) {
        // Counts the messages that reach the default handling, before and after: 0 more for Enter
        // and R in both cases, 1 more for x.
        const size_t before = WindowTest::DefaultHandlings();
        EXPECT_EQ(SendMessage(w, WM_SYSCHAR, ch, 0), 0);
        EXPECT_EQ(WindowTest::DefaultHandlings() - before, ch == 'x' ? 1u : 0u) << ch;
    }
    // Sent instead of posted, so the procedure's own answer can be checked.
    EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), -1);
    EXPECT_EQ(SendMessage(w, WM_SETCURSOR, 0, 0), 1);
}

TEST_F(MainLoopTest, MonitorPowerAndScreenSaverCommands)
{
    StartLoop();
    Window* w = loop->GetWindow();
    // 2 switches the monitor off and -1 on again. While it is off, passes handle messages but draw
    // nothing.
    SendMessage(w, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    EXPECT_TRUE(loop->IsMonitorPowerOff());
    app->frames = 0;
    loop->PumpMessages();
    EXPECT_EQ(app->frames, 0);
    SendMessage(w, WM_SYSCOMMAND, SC_MONITORPOWER, -1);
    EXPECT_FALSE(loop->IsMonitorPowerOff());
    // FakeApp does not allow a screen saver, so the command is answered with 0 here.
    EXPECT_EQ(SendMessage(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
}

TEST_F(MainLoopTest, SecondInstanceWakesTheFirstAndEndsWithoutAWindowOrSettings)
{
    StartLoop();
    Window* w = loop->GetWindow();
    // Minimised first, so that the wake-up has a visible effect on this window.
    MinimiseWindow(w);
    ASSERT_TRUE(IsMinimised(w));
    // The second loop is given the same folder and must find the lock taken. It runs in a child
    // process with a copy of the memory, so what it does to app there does not show up here.
    EXPECT_TRUE(loop->HoldsInstanceLock());
    // The second instance is another process; it reports through its exit
    // code what it saw (7 when all is well: ending the process on its own
    // with 0 is the fault this guards against).
    EXPECT_EXIT(
        {
            app->quitting = false;
            auto store = std::make_shared<MapSettings>();
            store->values["ScreenMode"] = 0;
            auto second = std::make_shared<WinMainLoop>();
            second->SetSettings(store);
            second->SetInstanceFolder(folder);
            GetSystem()->mainLoop = second;
            int code = 7;
            if (second->Init()) code = 2;
            else if (!second->IsSecondInstance() || second->GetWindow() != nullptr) code = 3;
            else if (!app->quitting || app->inits != 1 || app->prepared != 1) code = 4;
            app->quitting = false;
            app->quitAfterFrames = 0;
            const int frames = app->frames;
            second->Run();
            if (app->frames != frames) code = 5;
            second->Shutdown();
            if (store->values != std::map<std::string, int>{{"ScreenMode", 0}} || store->saves != 0)
                code = 6;
            std::exit(code);
        },
        ::testing::ExitedWithCode(7), "");
    // The first instance restores its window when the message arrives.
    Message m;
    while (PeekMessage(m)) DispatchMessage(m);
    // The messages were dispatched directly, without PumpMessages, so the window procedure itself
    // restored and activated the window.
    EXPECT_FALSE(IsMinimised(w));
    EXPECT_EQ(GetActiveWindow(), w);
}

TEST_F(MainLoopTest, RealWindowTurnsDisplayEventsIntoInputAndCloseRequests)
{
    if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
    SetBackend(Backend::SDL2);
    settings->values["ScreenMode"] = 0;
    StartLoop();
    Window* w = loop->GetWindow();
    loop->PumpMessages();
    // Drops whatever input the display reported while the window opened.
    keys->log.clear();
    WindowTest::PushKey(w, VK_CONTROL, true);
    // C while Control is held gives the key 67 and then the character 3, the control code for the
    // third letter.
    WindowTest::PushKey(w, 'C', true);
    WindowTest::PushKey(w, 'C', false);
    WindowTest::PushKey(w, VK_CONTROL, false);
    WindowTest::PushMouseButton(w, 30, 40, 1, true);
    WindowTest::PushMouseButton(w, 31, 41, 1, false);
    WindowTest::PushMouseWheel(w, 1);
    // Pushed last, so the input before it has to be passed on first and the application is then
    // asked to close.
    WindowTest::PushClose(w);
    loop->PumpMessages();
    // The display's own pointer may cross the new window at any moment and
    // report a move of its own; only the pushed events are checked.
    std::vector<std::string> pushed;
    for (const std::string& entry : keys->log)
        if (entry.rfind("move ", 0) != 0) pushed.push_back(entry);
    EXPECT_EQ(pushed, (std::vector<std::string>{"down 17", "down 67", "char 3", "up 67", "up 17",
                                                "press 30,40 1", "release 1"}));
    EXPECT_EQ(app->closeRequests, 1);
    EXPECT_TRUE(IsWindow(w));
    // Closes the real window before TearDown changes the backend; the handle is no longer a window
    // afterwards.
    loop->Shutdown();
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(MainLoopTest, LosingTheFocusInFullscreenMinimisesUnlessItCameBack)
{
    StartLoop();
    ASSERT_TRUE(renderer->IsFullscreen());
    Window* w = loop->GetWindow();
    // The window is the active one when the loss is reported, which means that the focus has
    // already returned; it must not be minimised.
    WindowTest::SetActiveWindow(w);
    SendMessage(w, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(IsMinimised(w));
    // Now no window is active, so the same message means a real loss.
    WindowTest::SetActiveWindow(nullptr);
    SendMessage(w, WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(IsMinimised(w));
    // The minimised window idles until it is restored.
    loop->PumpMessages();
    EXPECT_TRUE(loop->IsMinimisedNow());
    app->frames = 0;
    loop->PumpMessages();
    EXPECT_EQ(app->frames, 0);
    RestoreWindow(w);
    loop->PumpMessages();
    EXPECT_FALSE(loop->IsMinimisedNow());
    // Restoring is enough for the next pass to draw again, without a separate activation message.
    EXPECT_EQ(app->frames, 1);
}

TEST_F(MainLoopTest, WindowThatCannotBeOpenedEndsTheRunAsAFailedStart)
{
    // A display driver without OpenGL refuses the window. The display system
    // can be started only once per process, so the run happens in a fresh
    // one; its exit code tells what it saw (7 when all is well).
    auto run = [&] {
        // SDL reads this variable when its video part starts, so it has to be set before the loop
        // opens its window.
        SetEnv("SDL_VIDEODRIVER", "dummy");
        SetBackend(Backend::SDL2);
        settings->values = {{"ScreenMode", 0}, {"PreferredX", 300}, {"PreferredY", 200}};
        loop = std::make_shared<WinMainLoop>();
        loop->SetSettings(settings);
        loop->SetInstanceFolder(folder);
        GetSystem()->mainLoop = loop;
        if (loop->Init() || loop->GetWindow() != nullptr) return 2;
        // Init reports the failure and also tells the application to quit; the application itself
        // was not initialised.
        if (!app->quitting || app->inits != 0) return 3;
        // Cleared so that Run cannot end merely because the application is quitting: after a
        // failed start it has to return on its own, without a frame.
        app->quitting = false;
        loop->Run();
        if (app->frames != 0) return 4;
        loop->Shutdown();
        // A run that never had a window must not overwrite the stored mode and place.
        if (settings->saves != 0 || settings->values["PreferredX"] != 300) return 5;
        // The lock taken during the start has to be released, or the next start would believe that
        // an instance is running.
        if (loop->HoldsInstanceLock()) return 6;
        return 7;
    };
    // The fresh process ends inside the test: it clears its own folder.
    auto runAndClean = [&] {
        const int code = run();
        // With an error code the removal does not throw, so a leftover file cannot change the exit
        // code.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        return code;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child runs the test program anew and repeats this test up to EXPECT_EXIT,
    // SetUp included. SDL has therefore not been started in it, and its folder carries its own
    // process number.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Besides the exit code, the child's error output must contain this text. The style is put
    // back afterwards for the other tests.
    EXPECT_EXIT(std::exit(runAndClean()), ::testing::ExitedWithCode(7), "could not be opened");
    GTEST_FLAG_SET(death_test_style, style);
}

// On a screen of its own that holds the window with its frame, whatever
// the test display's size (on one that cannot, the window starts full
// screen and stays so: WindowedOnAScreenThatCannotHoldTheWindowIsForcedFullscreen).
TEST_F(MainLoopTest, RealWindowSwitchesToFullscreenAndBackToItsWindowedPlace)
{
    // Lives until the end of the test body, longer than the loop's window but not as long as the
    // fixture.
    testsupport::PrivateXServer display;
    if (!display.Start(30, "1280x1024x24")) GTEST_SKIP() << "Xvfb cannot be started";
    SetBackend(Backend::SDL2);
    settings->values["ScreenMode"] = 0;
    StartLoop();
    Window* w = loop->GetWindow();
    loop->PumpMessages();
    // Remembers the place including the frame, while the size checks use the client area, which
    // has to be exactly the logical size.
    const Rect windowed = GetWindowRect(w);
    EXPECT_EQ(GetClientRect(w).Width(), 1024);
    EXPECT_EQ(GetClientRect(w).Height(), 768);

    int screenW = 0, screenH = 0;
    GetScreenSize(screenW, screenH);
    loop->SetWindowed(false);
    loop->PumpMessages();
    EXPECT_EQ(GetWindowStyle(w), WindowStyle::Fullscreen);
    // The screen size was asked for while windowed, so the switch is measured against the screen
    // and not against itself.
    EXPECT_EQ(GetClientRect(w).Width(), screenW);
    EXPECT_EQ(GetClientRect(w).Height(), screenH);

    loop->SetWindowed(true);
    loop->PumpMessages();
    EXPECT_EQ(GetWindowStyle(w), WindowStyle::Windowed);
    EXPECT_EQ(GetClientRect(w).Width(), 1024);
    EXPECT_EQ(GetClientRect(w).Height(), 768);
    // The window returns to the place it had, not merely to its size.
    EXPECT_EQ(GetWindowRect(w).left, windowed.left);
    EXPECT_EQ(GetWindowRect(w).top, windowed.top);
    // Must happen here, since the private display ends with the test body, before TearDown runs.
    loop->Shutdown();
}

TEST_F(MainLoopTest, EnableRestoreEndSessionHiddenCursorAndPointerCrossings)
{
    settings->values["ScreenMode"] = 0;
    StartLoop();
    Window* w = loop->GetWindow();
    // The start has already reported an activation; clearing leaves the two changes made below.
    app->activeCalls.clear();
    SendMessage(w, WM_ENABLE, 0, 0);
    EXPECT_FALSE(loop->IsActive());
    SendMessage(w, WM_ENABLE, 1, 0);
    EXPECT_TRUE(loop->IsActive());
    EXPECT_EQ(app->activeCalls, (std::vector<bool>{false, true}));

    app->activateWindow = false;
    // FakeApp now declines activation through ShouldActivateWindow, and the answer 0 keeps a
    // minimised window from opening.
    EXPECT_EQ(SendMessage(w, WM_QUERYOPEN, 0, 0), 0);
    SendMessage(w, WM_ENDSESSION, 1, 0);
    EXPECT_EQ(app->endSessions, 1);

    // The wake-up of a second instance counts only with wparam 0.
    const uint32_t wake = loop->GetRegisteredMessage();
    // Registration gives 0 when it fails, and 0 would make the wake-up checks below meaningless.
    ASSERT_NE(wake, 0u);
    MinimiseWindow(w);
    EXPECT_EQ(SendMessage(w, wake, 1, 0), 0);
    EXPECT_TRUE(IsMinimised(w));
    SendMessage(w, wake, 0, 0);
    EXPECT_FALSE(IsMinimised(w));

    // While the application hides its cursor, mouse messages are dropped.
    keys->log.clear();
    app->cursorSuppressed = true;
    // A press that is dropped must not capture the mouse either, or the capture would remain with
    // nothing to end it.
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    SendMessage(w, WM_MOUSEMOVE, 0, MakeLParam(6, 6));
    EXPECT_TRUE(keys->log.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    app->cursorSuppressed = false;

    // The per-frame poll reports the pointer crossing the window's edge once.
    struct Crossings : InputListenerInterface {
        void MouseEnter() override { log.push_back("enter"); }
        void MouseLeave() override { log.push_back("leave"); }
        std::vector<std::string> log;
    };
    auto crossings = std::make_shared<Crossings>();
    // PollPointer and IsPointInWindow are called on the concrete class, so the manager from System
    // is converted and checked first.
    auto* input = dynamic_cast<Win32InputManager*>(GetInputManager().get());
    ASSERT_NE(input, nullptr);
    input->AddListener(crossings);
    const Rect r = GetWindowRect(w);
    WindowTest::SetPointer(r.left + 10, r.top + 10);
    input->PollPointer();
    // The second poll with the pointer unmoved must not report another entry; just the change is
    // reported.
    input->PollPointer();
    WindowTest::SetPointer(r.left - 10, r.top + 10);
    input->PollPointer();
    EXPECT_EQ(crossings->log, (std::vector<std::string>{"enter", "leave"}));
    // The right edge is exclusive and compared with fractions kept: 1023.9 is inside a window 1024
    // wide, 1024 is not.
    EXPECT_TRUE(input->IsPointInWindow(1023.9f, 0));
    EXPECT_FALSE(input->IsPointInWindow(1024, 0));
}

TEST_F(MainLoopTest, WindowTakesTheApplicationsIconFileOrKeepsTheDefault)
{
    // Lies next to the fixture's folder and not inside it, so TearDown does not remove it; the
    // last line of the test does.
    const std::string iconFolder = folder + "_icons";
    std::filesystem::create_directories(iconFolder);
    // The same byte in all four channels, so each pixel reads 0xC0C0C0C0 in any channel order.
    const std::vector<uint8_t> rgba(16 * 16 * 4, 0xC0);
    const std::vector<uint8_t> bytes = IcoFileBytes({IcoEntry{16, 16, 32, IcoBitmapData(16, 16, rgba)}});
    std::ofstream(iconFolder + "/Icon.ico", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // loop reads it.
    std::ofstream(iconFolder + "/Broken.ico", std::ios::binary) << "not an icon";

    struct Case {
        std::string icon;
        // shown means that the window has a picture of its own, warned that one data problem is
        // reported. An empty name and a resource number quietly keep the default; a missing or
        // damaged file keeps it with a warning.
        bool shown;
        bool warned;
    };
    const Case cases[] = {
        {iconFolder + "/Icon.ico", true, false},
        {"#101", false, false},  // a resource number: no such resources here
        {"", false, false},
        {iconFolder + "/Missing.ico", false, true},
        {iconFolder + "/Broken.ico", false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        // The hook writes into a vector that lives for this round only, so the previous hook is
        // put back right after the start, before the checks can end the test.
        auto previous = SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
        app->icon = c.icon;
        StartLoop();
        SetDataProblemHook(previous);
        const Platform::IconPicture* icon = WindowTest::GetWindowIcon(loop->GetWindow());
        EXPECT_EQ(icon != nullptr, c.shown) << c.icon;
        if (icon != nullptr) {
            EXPECT_EQ(icon->width, 16);
            EXPECT_EQ(icon->pixels.front(), 0xC0C0C0C0u);
        }
        // An ASSERT, because the next check reads the first entry.
        ASSERT_EQ(problems.size(), c.warned ? 1u : 0u) << c.icon;
        if (c.warned) {
            EXPECT_NE(problems[0].find(c.icon), std::string::npos) << problems[0];
        }
        loop->Shutdown();
        // The next case needs a new window, since the icon is chosen while the loop starts.
        loop.reset();
        WindowTest::Reset();
    }
    std::filesystem::remove_all(iconFolder);
}
