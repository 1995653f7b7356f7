// The program's handling of the X display's failures: which failed requests
// end the run as a lost display, and a loss noticed again while that end
// saves. Each case ends its process, so each runs in a fresh one. And the
// server's clock as a message box's close is read. This source reads X11's
// headers (Window, Display, ...): it names the window layer's types by
// their namespace.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "platform/SdlServices.h"
#include "platform/window/XDisplay.h"
#include "tests/game/PrivateXDisplay.h"
#include "tests/window/WindowTestSupport.h"
#include "common/WallTime.h"

// After the others: Xlib's macros (None, Status, ...) would rename their
// names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace {

// Death tests in a fresh process of their own (the test program runs
// threads of its own).
class XDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, style); }

    std::string style;
};

const char kWindowDestroyedLine[] = "^The display was lost: another program destroyed the game's window.\n$";

}  // namespace

// A request on a window that is gone fails. About the game's window, which
// is watched for its destruction by another program, it ends the run as a
// lost display; about the game's window once no longer watched (as the
// program destroys it) or another window of the program's connection (one
// of SDL's own) it is of no matter, and nothing is said.
TEST_F(XDisplayTest, AFailedRequestOnAGoneWindowEndsTheRunOnlyWhenTheWindowIsWatched)
{
    if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
    enum class Gone { kWatched, kNoLongerWatched, kAnother };
    const struct {
        const char* what;
        Gone gone;
    } cases[] = {
        {"the watched window", Gone::kWatched},
        {"the window no longer watched", Gone::kNoLongerWatched},
        {"another window", Gone::kAnother},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = [&c] {
            Platform::SetBackend(Platform::Backend::SDL2);
            if (!Platform::Sdl::StartVideo()) std::exit(4);
            SDL_Window* game = SDL_CreateWindow("watched", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (game == nullptr || SDL_GetWindowWMInfo(game, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
                std::exit(4);
            Display* display = info.info.x11.display;
            Platform::XDisplay::Watch(game);
            if (c.gone == Gone::kNoLongerWatched) Platform::XDisplay::Forget(game);
            const ::Window gone = c.gone == Gone::kAnother
                                      ? XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0)
                                      : info.info.x11.window;
            XDestroyWindow(display, gone);
            XMapWindow(display, gone);
            XSync(display, False);
            std::exit(7);
        };
        if (c.gone == Gone::kWatched)
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(Platform::kExitDisplayLost), kWindowDestroyedLine);
        else
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(7), "^$");
    }
}

namespace {

const char kFirstLoss[] = "the display was lost";

// What a quit saves, saved at a loss that the save meets again, on the
// ending thread (the save's own call to the display) or on another thread;
// after it the save says that it went on.
void SaveMeetingTheLossAgain()
{
    Platform::XDisplay::EndForLostDisplay("the loss noticed again");
    std::fputs("the save went on\n", stderr);
}

// Whether the thread waits in pause(), as the system call it is blocked in
// says.
bool WaitsInPause(uint64_t thread)
{
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return static_cast<bool>(call >> number) && number == SYS_pause;
}

void SaveWhileAnotherThreadMeetsTheLossAgain()
{
    std::atomic<uint64_t> other{0};
    std::thread([&other] {
        other.store(Platform::CurrentThreadId());
        Platform::XDisplay::EndForLostDisplay("the loss noticed again");
    }).detach();
    while (other.load() == 0 || !WaitsInPause(other.load())) std::this_thread::yield();
    std::fputs("the save went on\n", stderr);
}

}  // namespace

// A loss noticed again while what a quit saves is saved: on the ending
// thread it does not wait for itself but ends the process at once with the
// loss's exit code; on another thread it waits for the process to end, and
// the save goes on to its end. The first loss's line alone is said. (A
// case that waited for ever is ended by an alarm after 30 s, in a plain
// build.)
TEST_F(XDisplayTest, ALossNoticedAgainWhileTheSaveRunsEndsAtOnceOnlyOnTheEndingThread)
{
    const struct {
        const char* what;
        void (*save)();
        const char* said;
    } cases[] = {
        {"on the ending thread", SaveMeetingTheLossAgain, "^the display was lost\n$"},
        {"on another thread", SaveWhileAnotherThreadMeetsTheLossAgain,
         "^the display was lost\nthe save went on\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                testsupport::EndProcessAfter(std::chrono::seconds(30));
                Platform::SetDisplayLostSave(c.save);
                Platform::XDisplay::EndForLostDisplay(kFirstLoss);
            },
            ::testing::ExitedWithCode(Platform::kExitDisplayLost), c.said);
    }
}

namespace {

// The server's clock now, as it stamps the change of a property of a window
// of that connection's own.
uint32_t ServerTimeNow(Display* display)
{
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    XDestroyWindow(display, window);
    XSync(display, False);
    return static_cast<uint32_t>(event.xproperty.time);
}

}  // namespace

// The times of the display's input are set on the program's clock by how
// far the server's clock is ahead of it, as the promptest event fetched so
// far shows; when each was fetched long after it was made (here 100 s),
// that is far off. A message box's close is read once the box is gone, and
// the press it reads is set beside the press that comes next: the reading
// tells the server's clock afresh, whatever the events before it showed.
TEST(BoxCloseWatchTest, ReadingTheCloseTellsTheServersClockAfresh)
{
    testsupport::PrivateXServer server;
    if (!server.Start(20)) GTEST_SKIP() << "Xvfb cannot be started";
    Platform::SetBackend(Platform::Backend::SDL2);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    if (Platform::Sdl::StartVideo()) {
        SDL_SysWMmsg message{};
        message.subsystem = SDL_SYSWM_X11;
        message.msg.x11.event.xbutton.type = ButtonPress;
        message.msg.x11.event.xbutton.button = Button1;
        message.msg.x11.event.xbutton.time = ServerTimeNow(display) - 100000;
        SDL_Event fetched{};
        fetched.type = SDL_SYSWMEVENT;
        fetched.syswm.msg = &message;
        Platform::XDisplay::InputOf(fetched);
        const auto off = [display] {
            const uint32_t serverNow = ServerTimeNow(display);
            const uint32_t now = Platform::TimeGetTime();
            return std::abs(static_cast<int32_t>(Platform::XDisplay::ProgramTimeOf(serverNow) - now));
        };
        // Far less than the 100 s, however busy the machine.
        const int32_t bound = static_cast<int32_t>(testsupport::WallBound(std::chrono::milliseconds(10000)).count());
        EXPECT_GT(off(), bound);
        {
            Platform::XDisplay::BoxCloseWatch watch;
            watch.Read();
        }
        EXPECT_LT(off(), bound);
    } else {
        ADD_FAILURE() << "no video on the display";
    }
    XCloseDisplay(display);
    server.Stop();
    Platform::SetBackend(Platform::Backend::Headless);
}
