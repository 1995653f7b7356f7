// The program on a real window of an X server of the test's own (see
// common/ProgramRun.h) while a message box shows: what the player does on
// the game's window meanwhile, and a close signal that ends the box.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "common/ProgramRun.h"
#include "common/WallTime.h"
#include "framework/app/OSServices.h"
#include "game/PrivateXDisplay.h"
#include "platform/SdlServices.h"

namespace {

using namespace programrun;

// How long the game may take to end after a close signal: far longer than
// it takes on a busy machine (in a plain build).
constexpr std::chrono::seconds kEndsWithin{30};

class MessageBoxRunTest : public ProgramRunFixture {
protected:
    void TearDown() override
    {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
        Platform::TakeCloseRequest();
        Platform::Sdl::ForgetCloseAsked();
        Lark::SetTrackEventObserver(nullptr);
        if (hadPath) Platform::SetEnv("PATH", path);
        Platform::SetBackend(Platform::Backend::Headless);
        ProgramRunFixture::TearDown();
    }
    // No program of the desktop's can be found: a link cannot be opened.
    void HideDesktopPrograms()
    {
        hadPath = Platform::GetEnv("PATH").has_value();
        path = Platform::GetEnv("PATH").value_or("");
        const std::filesystem::path empty = xdg / "no-programs";
        std::filesystem::create_directories(empty);
        Platform::SetEnv("PATH", empty.string());
    }

    bool hadPath = false;
    std::string path;
};

// On the main menu without xdg-open, "Tell a friend" says in a box that its
// link cannot be opened. While the box shows, the player clicks "Tell a
// friend" twice more on the game's window, and then a close signal comes:
// the box ends, and the game with it, as a quit ends it. The clicks made
// while the box showed were the box's: none of them reached the game (each
// would have opened another box, which, the close signal taken, would have
// kept the game waiting for its OK), and the link's failure is said once.
TEST_F(MessageBoxRunTest, ClicksMadeWhileABoxShowsReachNothingAndACloseSignalEndsTheGame)
{
    testsupport::PrivateXServer display;
    if (!display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
    Platform::SetBackend(Platform::Backend::SDL2);
    Platform::Sdl::ForgetCloseAsked();
    HideDesktopPrograms();
    Platform::InstallCloseSignalHandlers();
    int tellings = 0;
    Lark::SetTrackEventObserver([&](const Lark::TrackedEvent& e) {
        if (e.name == "TELL_A_FRIEND") ++tellings;
    });

    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool boxShown = false;
    int moreSignals = 0;
    testsupport::OtherXWindow hand;
    testsupport::OtherXWindow look;
    std::thread player;
    testing::internal::CaptureStderr();
    const int code = Run(
        [&](Script& s) {
            if (!s.SkipIntro() || !s.CreateProfile(L"Ann")) return;
            float x = 0.0f;
            float y = 0.0f;
            if (!hand.Open() || !hand.FindGame("Medvale") || !s.ButtonCentre("TellAFriendButton", x, y)) {
                ADD_FAILURE() << "no window of the game, or no Tell a friend on it; reached " << s.State();
                return;
            }
            int windowX = 0;
            int windowY = 0;
            s.ToWindow(x, y, windowX, windowY);
            // The player's hand while the game waits in the box (its loop
            // draws no frame meanwhile).
            player = std::thread([&, windowX, windowY] {
                boxShown = look.Open() && look.FindGame("2D Game Message");
                hand.ClickGame(windowX, windowY);
                hand.ClickGame(windowX, windowY);
                ::kill(::getpid(), SIGTERM);
                // A game that goes on waits in another box: each further
                // signal ends one.
                std::unique_lock<std::mutex> lock(mutex);
                while (!changed.wait_for(lock, testsupport::WallBound(kEndsWithin), [&] { return ended; })) {
                    ++moreSignals;
                    ::kill(::getpid(), SIGTERM);
                }
            });
            s.ClickButton("TellAFriendButton");
            s.WaitForTheEnd();
        },
        true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    changed.notify_all();
    if (player.joinable()) player.join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(moreSignals, 0);
    EXPECT_EQ(tellings, 1);
    size_t lines = 0;
    for (size_t at = said.find("The link could not be opened"); at != std::string::npos;
         at = said.find("The link could not be opened", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
}

}  // namespace
