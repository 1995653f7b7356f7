// The window layer: queue and pump, timers, registered messages, capture,
// the single-instance lock (headless), and the translation of display
// events into window messages (SDL2 under the test display).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/SdlServices.h"
#include "platform/window/Window.h"
#include "platform/window/XDisplay.h"
#include "tests/game/PrivateXDisplay.h"
#include "tests/window/WindowTestSupport.h"

// After the others: xcb's names are its own, but its macros are many.
#include <xcb/xcb.h>

using namespace Platform;

namespace {

std::vector<Message> g_seen;

LParam RecordingProc(Window* window, uint32_t message, WParam wParam, LParam lParam)
{
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.extraInfo = GetMessageExtraInfo();
    m.time = GetMessageTime();
    g_seen.push_back(m);
    return 7;
}

void PumpAll()
{
    Message m;
    while (PeekMessage(m)) DispatchMessage(m);
}

class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetBackend(Backend::Headless);
        WindowTest::Reset();
        Headless::SetClock(0);
        g_seen.clear();
    }
    void TearDown() override { WindowTest::Reset(); }
};

}  // namespace

TEST_F(HeadlessWindowTest, PostedMessagesReachTheProcedureInOrderWithTheirParametersAndTimes)
{
    Window* w = CreateMainWindow("t", WindowStyle::Windowed, 10, 20, 300, 200, RecordingProc);
    ASSERT_NE(w, nullptr);
    PostMessage(w, WM_KEYDOWN, 'A', 1);
    PostMessage(w, WM_MOUSEMOVE, 0, MakeLParam(-5, 70000), kTouchSignature);
    PumpAll();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(g_seen[0].wParam, WParam('A'));
    EXPECT_EQ(g_seen[0].extraInfo, 0u);
    // Packing keeps 16 bits of each coordinate, unsigned.
    EXPECT_EQ(LowWord(g_seen[1].lParam), 0xFFFB);
    EXPECT_EQ(HighWord(g_seen[1].lParam), 70000 & 0xFFFF);
    EXPECT_EQ(g_seen[1].extraInfo, kTouchSignature);
    EXPECT_EQ(GetMessageExtraInfo(), 0u);

    // Each message's time is when it was posted (or made), however late it
    // is dispatched; outside a dispatch the time is now.
    g_seen.clear();
    Headless::SetClock(1000);
    PostMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    Headless::AdvanceClock(40);
    PostMessage(w, WM_LBUTTONUP, 0, 0);
    WindowTest::PostMessageMadeAt(w, WM_LBUTTONDOWN, MK_LBUTTON, 0, 1010);
    Headless::AdvanceClock(600);
    PumpAll();
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].time, 1000u);
    EXPECT_EQ(g_seen[1].time, 1040u);
    EXPECT_EQ(g_seen[2].time, 1010u);
    EXPECT_EQ(GetMessageTime(), 1640u);

    // Messages of a destroyed window are dropped.
    PostMessage(w, WM_CHAR, 'x', 0);
    DestroyWindow(w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(WindowTest::PendingMessages(), 0u);
}

TEST_F(HeadlessWindowTest, TimerFiresOncePerPeriodAndNeverPilesUp)
{
    Window* w = CreateMainWindow("t", WindowStyle::Windowed, 0, 0, 100, 100, RecordingProc);
    SetTimer(w, 100, 1000);
    PumpAll();
    EXPECT_TRUE(g_seen.empty());
    Headless::AdvanceClock(999);
    PumpAll();
    EXPECT_TRUE(g_seen.empty());
    Headless::AdvanceClock(1);
    PumpAll();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_TIMER);
    EXPECT_EQ(g_seen[0].wParam, WParam(100));

    // A timer message still waiting keeps the next one out.
    g_seen.clear();
    PostMessage(w, WM_TIMER, 100, 0);
    Headless::AdvanceClock(3000);
    PumpAll();
    EXPECT_EQ(g_seen.size(), 1u);
    g_seen.clear();
    KillTimer(w, 100);
    Headless::AdvanceClock(5000);
    PumpAll();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(HeadlessWindowTest, RegisteredMessagesAreSharedByName)
{
    const uint32_t a = RegisterWindowMessage("NotifyGame");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage("NotifyGame"), a);
    EXPECT_NE(RegisterWindowMessage("NotifyOther"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(HeadlessWindowTest, CaptureAndPointerInClientCoordinates)
{
    Window* w = CreateMainWindow("t", WindowStyle::Windowed, 100, 50, 300, 200, RecordingProc);
    ShowWindow(w, true);
    WindowTest::SetPointer(150, 60);
    int x = 0, y = 0;
    bool over = false;
    ASSERT_TRUE(GetCursorPos(w, x, y, over));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 10);
    EXPECT_TRUE(over);
    WindowTest::SetPointer(50, 60);
    GetCursorPos(w, x, y, over);
    EXPECT_FALSE(over);

    SetCapture(w);
    EXPECT_EQ(GetCapture(), w);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(HeadlessWindowTest, NoGLContextWithoutADisplay)
{
    Window* w = CreateMainWindow("t", WindowStyle::Windowed, 0, 0, 64, 64, RecordingProc);
    EXPECT_EQ(CreateGLContext(w), nullptr);
}

TEST_F(HeadlessWindowTest, SecondInstanceIsRefusedAndWakesTheFirst)
{
    const std::string folder = ::testing::TempDir() + "lark_instance_" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    ASSERT_NE(CreateMainWindow("t", WindowStyle::Windowed, 0, 0, 64, 64, RecordingProc), nullptr);
    const uint32_t id = RegisterWindowMessage("NotifyTest");

    bool running = true;
    InstanceLock* first = AcquireInstanceLock(folder, "NotifyTest", running);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(running);

    InstanceLock* second = AcquireInstanceLock(folder, "NotifyTest", running);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(running);

    ASSERT_TRUE(SignalInstance(folder, "NotifyTest"));
    PumpAll();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, id);
    EXPECT_EQ(g_seen[0].wParam, 0u);
    EXPECT_EQ(g_seen[0].lParam, 0);

    ReleaseInstanceLock(first);
    EXPECT_FALSE(SignalInstance(folder, "NotifyTest"));
    InstanceLock* again = AcquireInstanceLock(folder, "NotifyTest", running);
    EXPECT_NE(again, nullptr);
    EXPECT_FALSE(running);
    ReleaseInstanceLock(again);
    std::filesystem::remove_all(folder);
}

// ------------------------------------------------------------ real window

namespace {

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
        SetBackend(Backend::SDL2);
        WindowTest::Reset();
        g_seen.clear();
        window = CreateMainWindow("input", WindowStyle::Windowed, 10, 10, 320, 240, RecordingProc);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, true);
        PumpAll();
        g_seen.clear();
    }
    void TearDown() override
    {
        WindowTest::Reset();
        SetBackend(Backend::Headless);
    }

    std::vector<Message> Take(uint32_t first, uint32_t last)
    {
        PumpAll();
        std::vector<Message> out;
        for (const Message& m : g_seen) {
            if (m.message >= first && m.message <= last) out.push_back(m);
        }
        g_seen.clear();
        return out;
    }

    Window* window = nullptr;
};

}  // namespace

TEST_F(SdlWindowTest, KeysBecomeVirtualKeysAndCharacters)
{
    // Plain letter: key down, the text's character, key up.
    WindowTest::PushKey(window, 'A', true);
    WindowTest::PushText(window, "a");
    WindowTest::PushKey(window, 'A', false);
    auto keys = Take(WM_KEYDOWN, WM_SYSCHAR);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, WParam('A'));
    EXPECT_EQ(keys[1].message, WM_CHAR);
    EXPECT_EQ(keys[1].wParam, WParam('a'));
    EXPECT_EQ(keys[2].message, WM_KEYUP);
    EXPECT_NE(keys[2].lParam & (LParam(1) << 31), 0);

    // Ctrl+C gives the character 3.
    WindowTest::PushKey(window, VK_CONTROL, true);
    WindowTest::PushKey(window, 'C', true);
    WindowTest::PushKey(window, 'C', false);
    WindowTest::PushKey(window, VK_CONTROL, false);
    keys = Take(WM_CHAR, WM_CHAR);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, WParam(3));

    // Alt+Enter: system key messages and a system character for the return.
    WindowTest::PushKey(window, VK_MENU, true);
    WindowTest::PushKey(window, VK_RETURN, true);
    WindowTest::PushKey(window, VK_RETURN, false);
    WindowTest::PushKey(window, VK_MENU, false);
    keys = Take(WM_KEYDOWN, WM_SYSCHAR);
    std::vector<uint32_t> codes;
    for (const auto& m : keys) codes.push_back(m.message);
    EXPECT_EQ(codes, (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP,
                                            WM_SYSKEYUP}));
    EXPECT_EQ(keys[1].wParam, WParam(VK_RETURN));
    EXPECT_EQ(keys[2].wParam, WParam('\r'));

    // Right Alt as AltGr: a character of its own replaces the system
    // character ("@" on the German Q key); the key's own letter, as on
    // layouts where right Alt is plain Alt, stays a system character, and
    // so does the left Alt's.
    struct AltText {
        int alt;
        const char* text;
        uint32_t message;
        WParam ch;
    } altTexts[] = {
        {VK_RMENU, "@", WM_CHAR, '@'},
        {VK_RMENU, "q", WM_SYSCHAR, 'q'},
        {VK_LMENU, "q", WM_SYSCHAR, 'q'},
        {VK_LMENU, "@", WM_SYSCHAR, 'q'},
    };
    for (const AltText& t : altTexts) {
        WindowTest::PushKey(window, t.alt, true);
        WindowTest::PushKey(window, 'Q', true);
        WindowTest::PushText(window, t.text);
        WindowTest::PushKey(window, 'Q', false);
        WindowTest::PushKey(window, t.alt, false);
        keys = Take(WM_CHAR, WM_SYSCHAR);
        std::vector<std::pair<uint32_t, WParam>> chars;
        for (const auto& m : keys) {
            if (m.message == WM_CHAR || m.message == WM_SYSCHAR) chars.emplace_back(m.message, m.wParam);
        }
        EXPECT_EQ(chars, (std::vector<std::pair<uint32_t, WParam>>{{t.message, t.ch}})) << t.text;
    }

    // Editing keys and text beyond ASCII.
    WindowTest::PushKey(window, VK_BACK, true);
    WindowTest::PushText(window, "\xC3\xA9");  // e acute
    keys = Take(WM_CHAR, WM_CHAR);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].wParam, WParam(8));
    EXPECT_EQ(keys[1].wParam, WParam(0xE9));

    // Other layouts: the key's place gives the code where its character
    // has none (a Cyrillic letter, "&" on the French 1 key, a French "^"
    // in the place of "["), and a Latin letter keeps its own code wherever
    // it lies (the French A key sits where US keyboards have Q).
    struct LayoutKey {
        uint32_t character;
        int place;
        int vk;
    } layoutKeys[] = {
        {0x444, 'A', 'A'}, {'&', '1', '1'}, {'^', VK_OEM_4, VK_OEM_4}, {'a', 'Q', 'A'},
    };
    for (const LayoutKey& k : layoutKeys) {
        WindowTest::PushLayoutKey(window, k.character, k.place, true);
        WindowTest::PushLayoutKey(window, k.character, k.place, false);
        keys = Take(WM_KEYDOWN, WM_KEYUP);
        ASSERT_EQ(keys.size(), 2u) << k.character;
        EXPECT_EQ(keys[0].wParam, WParam(k.vk)) << k.character;
        EXPECT_EQ(keys[1].wParam, WParam(k.vk)) << k.character;
    }
}

TEST_F(SdlWindowTest, MouseButtonsWheelFocusAndClose)
{
    WindowTest::PushMouseMotion(window, 12, 34);
    WindowTest::PushMouseButton(window, 12, 34, 3, true);
    WindowTest::PushMouseButton(window, 13, 35, 3, false);
    WindowTest::PushMouseMotion(window, 1, 2, true);
    auto mouse = Take(WM_MOUSEMOVE, WM_MBUTTONDBLCLK);
    ASSERT_EQ(mouse.size(), 4u);
    EXPECT_EQ(mouse[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(mouse[0].lParam, MakeLParam(12, 34));
    EXPECT_EQ(mouse[1].message, WM_RBUTTONDOWN);
    EXPECT_NE(mouse[1].wParam & MK_RBUTTON, 0u);
    EXPECT_EQ(mouse[2].message, WM_RBUTTONUP);
    EXPECT_EQ(mouse[2].lParam, MakeLParam(13, 35));
    EXPECT_EQ(mouse[3].extraInfo, kTouchSignature);

    WindowTest::PushMouseWheel(window, -2);
    auto wheel = Take(WM_MOUSEWHEEL, WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(static_cast<int16_t>(HighWord(wheel[0].wParam)), -240);

    WindowTest::PushFocus(window, false);
    WindowTest::PushClose(window);
    PumpAll();
    std::vector<uint32_t> codes;
    for (const auto& m : g_seen) {
        if (m.message == WM_ACTIVATEAPP || m.message == WM_KILLFOCUS || m.message == WM_CLOSE) {
            codes.push_back(m.message);
        }
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{WM_ACTIVATEAPP, WM_KILLFOCUS, WM_CLOSE}));
}

// A write to a connection whose other end has gone (the display's, once
// the server cut it) fails, rather than ending the program with SIGPIPE
// before the window layer hears of the loss.
TEST_F(SdlWindowTest, AWriteToAClosedConnectionFailsRatherThanEndingTheProgram)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const char byte = 1;
    EXPECT_EQ(write(ends[1], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

namespace {

// A thread that has ended (its task is gone) and is not joined, as the sound
// opening's may be when the window is made: the race check's runtime reports
// one as leaked at an end it takes for the process's.
void LeaveAnEndedThread()
{
    std::atomic<uint64_t> task{0};
    new std::thread([&task] { task.store(CurrentThreadId()); });
    while (task.load() == 0 || std::filesystem::exists("/proc/self/task/" + std::to_string(task.load())))
        std::this_thread::yield();
}

// A death test's process that cannot set up what it needs (an X server of
// its own, video on the display) ends with a word and a code of its own:
// not one of the program's (4 is its failed last save).
constexpr int kSetUpFailed = 99;
[[noreturn]] void SetUpFailed(const char* what)
{
    std::fprintf(stderr, "set-up failed: %s\n", what);
    std::exit(kSetUpFailed);
}

}  // namespace

namespace {

// An X server started as the test command starts its own
// (tools/private-xvfb.sh, run by bash), with $DISPLAY pointing at it for as
// long as the object lives; the display before comes back afterwards.
class TestCommandXServer {
public:
    TestCommandXServer() = default;
    TestCommandXServer(const TestCommandXServer&) = delete;
    TestCommandXServer& operator=(const TestCommandXServer&) = delete;
    ~TestCommandXServer()
    {
        if (server > 0) kill(server, SIGTERM);
        if (shell > 0) {
            int status = 0;
            waitpid(shell, &status, 0);
        }
        if (!numberFile.empty()) std::filesystem::remove(numberFile);
        if (hadDisplay)
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    // False when the script started no server within the time it gives
    // itself (Xvfb missing, every display of its range taken).
    bool Start()
    {
        if (const char* display = std::getenv("DISPLAY")) {
            hadDisplay = true;
            previousDisplay = display;
        }
        char name[] = "/tmp/test-command-display-XXXXXX";
        const int file = mkstemp(name);
        if (file < 0) return false;
        close(file);
        numberFile = name;
        int said[2];
        if (pipe(said) != 0) return false;
        // The shell says the server's pid once it takes clients, and waits
        // for it to end.
        const std::string script = std::string(LARK_SOURCE_DIR) + "/tools/private-xvfb.sh";
        const char* arguments[] = {"bash", "-c",
                                   "source \"$0\" && start_private_xvfb \"$1\" && echo \"$xvfb_pid\" && "
                                   "wait \"$xvfb_pid\"",
                                   script.c_str(), numberFile.c_str(), nullptr};
        shell = fork();
        if (shell == 0) {
            dup2(said[1], 1);
            close(said[0]);
            close(said[1]);
            execvp("bash", const_cast<char* const*>(arguments));
            _exit(127);
        }
        close(said[1]);
        if (shell < 0) {
            close(said[0]);
            return false;
        }
        // The script ends when it starts none; its own tries are bounded.
        std::string pid;
        char c = 0;
        while (read(said[0], &c, 1) == 1 && c != '\n') pid += c;
        close(said[0]);
        server = pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
        std::ifstream in(numberFile);
        std::string number;
        if (server <= 0 || !std::getline(in, number) || number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t shell = -1;
    pid_t server = -1;
    std::string numberFile;
    bool hadDisplay = false;
    std::string previousDisplay;
};

}  // namespace

// The tests' X servers, the test command's (tools/private-xvfb.sh) and a
// test's own, take every connection while their clients come and go, one
// after another. A server that resets as its last client leaves refuses a
// connection made meanwhile (one in some twenty here), and a window test
// that starts then fails as if the display were gone. Each is started here,
// whatever server the tests run on.
TEST(TestDisplayTest, TakesEveryConnectionWhileItsClientsComeAndGo)
{
    const auto refusedOf = [] {
        int refused = 0;
        for (int i = 0; i < 200; ++i) {
            xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(connection) != 0) ++refused;
            xcb_disconnect(connection);
        }
        return refused;
    };
    {
        TestCommandXServer server;
        if (!server.Start()) GTEST_SKIP() << "Xvfb cannot be started";
        EXPECT_EQ(refusedOf(), 0) << "the test command's X server";
    }
    testsupport::PrivateXServer server;
    if (!server.Start(20)) GTEST_SKIP() << "Xvfb cannot be started";
    EXPECT_EQ(refusedOf(), 0) << "an X server of the test's own";
}

// A crash inside a call to the display while a crash guard lives (the
// OpenGL driver's part of making the window and its context, which does not
// check whether the server is still there): with the server gone it ends the
// run as a lost display does, with its line and exit code; with the server
// there it is the crash it is. A SIGSEGV that no fault raised (another
// program's kill, or the program's own) is no crash inside the call: it ends
// the program as that signal does at once, the server there or gone. Each in
// a fresh process, those with the server gone on an X server of their own
// that ends before the signal; a thread that ended unjoined (as the sound
// opening's may be) is of no matter to the end.
TEST(SdlVideoTest, ACrashInsideTheDisplaysCallIsALostDisplayOnlyWhenTheServerIsGone)
{
    if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
    // A write to a page that takes none.
    const auto fault = [] {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) std::exit(5);
        *static_cast<volatile int*>(page) = 1;
    };
    const struct {
        const char* what;
        void (*crash)();
        bool serverGone;
        bool lostDisplay;
    } cases[] = {
        {"a fault, the server gone", fault, true, true},
        {"a fault, the server there", fault, false, false},
        {"kill, the server there", [] { kill(getpid(), SIGSEGV); }, false, false},
        {"sigqueue, the server there", [] { sigqueue(getpid(), SIGSEGV, sigval{}); }, false, false},
        {"raise, the server there", [] { raise(SIGSEGV); }, false, false},
        {"kill, the server gone", [] { kill(getpid(), SIGSEGV); }, true, false},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = [&c] {
            testsupport::PrivateXServer server;
            if (c.serverGone && !server.Start(20)) SetUpFailed("no X server of its own");
            SetBackend(Backend::SDL2);
            if (!Sdl::StartVideo()) SetUpFailed("no video on the display");
            if (c.serverGone) server.Stop();
            LeaveAnEndedThread();
            XDisplay::CrashGuard guard;
            c.crash();
            std::exit(6);
        };
        if (c.lostDisplay)
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(kExitDisplayLost),
                        "^The display was lost: the connection to the X server ended.\n$");
        else
            EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGSEGV), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// The pointer's place in a window is where the display has it now, also
// before the program has taken the display's events: after the pointer
// moved, and after the window moved under a still pointer (as a switch of
// its mode moves it). On an X server of the test's own, where another
// program moves the pointer and the window.
TEST(SdlVideoTest, ThePointersPlaceIsWhereTheDisplayHasItNow)
{
    testsupport::PrivateXServer server;
    if (!server.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
    SetBackend(Backend::SDL2);
    struct Cleanup {
        ~Cleanup()
        {
            WindowTest::Reset();
            SetBackend(Backend::Headless);
        }
    } cleanup;
    WindowTest::Reset();
    Window* window = CreateMainWindow("pointer", WindowStyle::Windowed, 100, 100, 320, 240, RecordingProc);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, true);
    PumpAll();
    testsupport::OtherXWindow other;
    ASSERT_TRUE(other.Open() && other.FindGame("pointer"));
    int left = 0;
    int top = 0;
    ASSERT_TRUE(other.GameOrigin(left, top));
    const auto expectPlace = [&](int expectedX, int expectedY) {
        int x = 0;
        int y = 0;
        bool over = false;
        ASSERT_TRUE(GetCursorPos(window, x, y, over));
        EXPECT_EQ(x, expectedX);
        EXPECT_EQ(y, expectedY);
    };
    other.WarpPointer(left + 30, top + 40);
    PumpAll();
    expectPlace(30, 40);
    other.WarpPointer(left + 50, top + 60);
    expectPlace(50, 60);
    other.MoveGame(left + 100, top + 10);
    expectPlace(-50, 50);
}

TEST(SdlVideoTest, DisplayThatShowsNothingIsNoDisplay)
{
    // With DISPLAY naming no server SDL would fall back to a driver that
    // draws off screen; no window is made there. Video starts once per
    // process, so this runs in a fresh one (7 when all is well).
    auto run = [] {
        SetEnv("DISPLAY", ":9999");
        UnsetEnv("WAYLAND_DISPLAY");
        UnsetEnv("SDL_VIDEODRIVER");
        SetBackend(Backend::SDL2);
        if (CreateMainWindow("t", WindowStyle::Windowed, 0, 0, 100, 100, RecordingProc) != nullptr) return 2;
        for (const char* driver : {"offscreen", "dummy", "OFFSCREEN"}) {
            SetEnv("SDL_VIDEODRIVER", driver);
            if (CreateMainWindow("t", WindowStyle::Windowed, 0, 0, 100, 100, RecordingProc) != nullptr) return 3;
        }
        return 7;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
}
