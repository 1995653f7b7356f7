// The program on a real window of an X server of the test's own (see
// common/ProgramRun.h) while a message box shows: what the player does on
// the game's window meanwhile, and a close signal that ends the box.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ProgramRun.h"
#include "common/WallTime.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/widgets/WidgetManager.h"
#include "game/PrivateXDisplay.h"
#include "platform/SdlServices.h"

namespace {

using namespace programrun;

// How long the game may take to end after a close signal: far longer than
// it takes on a busy machine (in a plain build).
constexpr std::chrono::seconds kEndsWithin{30};

// What the game does once a box its user closed is gone, before it reads
// what closed it (nothing: it goes on at once).
std::function<void()> g_backFromTheBox;

class MessageBoxRunTest : public ProgramRunFixture {
protected:
    void TearDown() override
    {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
        Platform::TakeCloseRequest();
        Platform::Sdl::ForgetCloseAsked();
        Platform::Sdl::SetMessageBoxEndHook(nullptr);
        g_backFromTheBox = nullptr;
        Lark::SetTrackEventObserver(nullptr);
        if (hadPath) Platform::SetEnv("PATH", path);
        Platform::SetBackend(Platform::Backend::Headless);
        ProgramRunFixture::TearDown();
    }
    // The game is to run on an X server of the test's own, without the
    // desktop's programs (a link cannot be opened), a close signal asking it
    // to close; false when the server cannot be started. The links "Tell a
    // friend" opens are counted.
    bool PrepareRun(testsupport::PrivateXServer& display)
    {
        if (!display.Start(30)) return false;
        Platform::SetBackend(Platform::Backend::SDL2);
        Platform::Sdl::ForgetCloseAsked();
        HideDesktopPrograms();
        Platform::InstallCloseSignalHandlers();
        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) {
            if (e.name == "TELL_A_FRIEND") ++tellings;
        });
        return true;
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
    int tellings = 0;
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
    if (!PrepareRun(display)) GTEST_SKIP() << "Xvfb cannot be started";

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

// How the player closes a box: with what the display's pointer and
// keyboard do with the pointer on its OK (a click, a double click), or,
// without the left button, with keys typed on the box (Enter, Escape).
using Closing = std::vector<testsupport::InputStep>;
const Closing kClick = testsupport::DisplayInput::Clicks(1);
const Closing kEnter{{"Return", true}, {"Return", false}};
const Closing kEscape{{"Escape", true}, {"Escape", false}};

bool ByThePointer(const Closing& closing)
{
    return std::any_of(closing.begin(), closing.end(),
                       [](const testsupport::InputStep& step) { return step.key.empty(); });
}

// Back on the main menu from where a click on its Endless game led (the
// level selection); false, with a failure of the test, when it is not
// reached.
bool BackToTheMainMenu(Script& s)
{
    if (s.TopId() != ID_MAIN && !(s.WaitForScreen(ID_SELECT_LEVEL) && s.ClickButton("BackButton"))) return false;
    return s.WaitForScreen(ID_MAIN);
}

// The player's hand on a box that says a link cannot be opened: once the
// box shows, the hand does what it is given (while the box still shows)
// and closes the box, with the pointer on its OK, which stands over the
// main menu's button at that point of the game's window, or with keys
// (when no box shows, a close signal ends the game). The hand is the
// server's own pointer and keyboard (XTEST).
class BoxHand {
public:
    // Before the box: the game's window shows, and where the OK will stand,
    // over that button; false, with a failure of the test, without them.
    bool Prepare(Script& s, const std::string& underTheOk)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (!game.Open() || !game.FindGame("Medvale") || !s.ButtonCentre(underTheOk, x, y) ||
            !game.GameOrigin(gameX, gameY)) {
            ADD_FAILURE() << "no window of the game, or no " << underTheOk << " on it; reached " << s.State();
            return false;
        }
        s.ToWindow(x, y, okX, okY);
        return true;
    }
    // Clicks the button on the main menu (a link it opens cannot be
    // opened); the box shows, the hand acts on it, and it has closed when
    // this returns, and the server has taken all the hand did. What is
    // given to do once the game is back from the box is done on the game's
    // thread after the first frame it draws then, so that the game has it
    // within a frame. Whether the box showed and was closed.
    bool ClickLinkAndAnswerTheBox(Script& s, const std::string& button, const std::function<void()>& whileShown,
                                  const std::function<void()>& onceBack = nullptr, const Closing& closing = kClick)
    {
        std::atomic<bool> answered{false};
        closed = false;
        closingTaken.clear();
        if (onceBack)
            g_afterDrawing = [&answered, onceBack, done = false]() mutable {
                if (done || !answered) return;
                done = true;
                onceBack();
            };
        std::thread hand([&] {
            int buttonX = 0;
            int buttonY = 0;
            if (!box.Open() || !box.FindGame("2D Game Message") || !box.FindBoxButton(buttonX, buttonY)) {
                ::kill(::getpid(), SIGTERM);
                return;
            }
            if (whileShown) whileShown();
            box.MoveGame(gameX + okX - buttonX, gameY + okY - buttonY);
            const bool pointer = ByThePointer(closing);
            // The keyboard's keys go to the box.
            if (!pointer) box.RestoreGame();
            // Answered as the box closes: the game draws no frame until it
            // has closed.
            answered = true;
            if (pointer) {
                box.ActWithThePointer(buttonX, buttonY, closing, &closingTaken);
                closed = true;
                return;
            }
            box.SendInput(closing, &closingTaken);
            closed = true;
            // The focus goes back to the game's window, as a window manager
            // gives it back to the window under a box that closed.
            if (box.FindGame("Medvale")) box.RestoreGame();
        });
        s.ClickButton(button);
        hand.join();
        g_afterDrawing = nullptr;
        if (answered && ByThePointer(closing)) s.NoteClickOutside();
        return answered;
    }
    // The left presses of the box's closing steps came out as a run of
    // quick presses by the server's clock (each within the double-click time
    // of the one before), as the steps asked, or the server did not tell. A
    // machine busy with other work can keep the server from taking a step
    // until long after the time the step names: the double click then is
    // two clicks of their own.
    bool ClosedWithQuickPresses(const Closing& closing) const
    {
        if (closingTaken.size() != closing.size()) return true;
        std::optional<unsigned long> last;
        for (size_t i = 0; i < closing.size(); ++i) {
            if (!closing[i].key.empty() || !closing[i].down) continue;
            if (last && static_cast<uint32_t>(closingTaken[i] - *last) > Lark::WidgetManager::kQuickPressMs)
                return false;
            last = closingTaken[i];
        }
        return true;
    }

    // A click on the game's window where the OK stood, with the display's
    // pointer; false when it could not be made.
    bool ClickWhereTheOkStood() { return game.ClickWithThePointer(okX, okY); }
    // Steps of the display's keyboard (and left button, where the pointer
    // is); false when they could not be made.
    bool Keys(const std::vector<testsupport::InputStep>& steps) { return steps.empty() || game.SendInput(steps); }

    testsupport::OtherXWindow game;
    // The hand has closed the box, and the server has taken all it did.
    std::atomic<bool> closed{false};
    // The OK's place in the game's window.
    int okX = 0;
    int okY = 0;

private:
    testsupport::OtherXWindow box;
    // When the server took each of the steps that closed the box.
    std::vector<unsigned long> closingTaken;
    int gameX = 0;
    int gameY = 0;
};

// The player double-clicks the OK of the box that says "Tell a friend"
// cannot be opened, the OK standing over the main menu's Endless game, the
// second click well within the double-click time of the first by the
// server's clock. Other keys go by while the box shows (typed on the game's
// window, which has the focus): none, a tapped Shift, a letter, Escape,
// Shift held as the box came and let go while it shows, or Shift held
// through the first click and let go just after it, before the box could
// go; or none, and the game is slow to come back from the box (a busy
// machine), so that it has the second click only once it is back. The
// first click closes the box (the pointer grabbed by the box from its press
// to its release); the second lands on the game's window once the box has
// gone (on a machine too busy to take the box down by then, on the box as
// it goes). It reaches nothing: the main menu stays, as after a single
// click on the OK, and the link is not opened again. A double click that
// the server took slower than a double click (a busy machine kept it
// waiting past the double-click time, by its own clock) was two clicks,
// and the second acted: the player goes back to the main menu and
// double-clicks again.
TEST_F(MessageBoxRunTest, ADoubleClickOnABoxsOkClosesItAndReachesNothingUnderIt)
{
    testsupport::PrivateXServer display;
    if (!PrepareRun(display)) GTEST_SKIP() << "Xvfb cannot be started";
    using testsupport::InputStep;
    // Half the double-click time: a server that a busy machine keeps waiting
    // takes the second press late, but not that late.
    const unsigned long apart = Lark::WidgetManager::kQuickPressMs / 2;
    const Closing doubleClick = testsupport::DisplayInput::Clicks(2, apart);
    const struct {
        const char* what;
        // As the box comes, while it shows, and on its OK.
        std::vector<InputStep> before;
        std::vector<InputStep> whileShown;
        Closing onTheOk;
        // The game comes back from the box only once the hand is done.
        bool slowBack = false;
    } cases[] = {
        {"no key", {}, {}, doubleClick},
        {"no key, the game slow to come back from the box", {}, {}, doubleClick, true},
        {"a tapped Shift", {}, {{"Shift_L", true}, {"Shift_L", false}}, doubleClick},
        {"a letter", {}, {{"a", true}, {"a", false}}, doubleClick},
        {"Escape, which would close a box", {}, {{"Escape", true}, {"Escape", false}}, doubleClick},
        {"Shift held as the box came, let go while it shows", {{"Shift_L", true}}, {{"Shift_L", false}}, doubleClick},
        {"Shift held through the first click, let go just after it",
         {},
         {{"Shift_L", true}},
         {{"", true, 0, true}, {"", false, 0, true}, {"Shift_L", false, 0, true}, {"", true, apart}, {"", false}}},
    };
    constexpr size_t kCases = std::size(cases);
    constexpr int kTries = 5;
    BoxHand hand;
    bool answered[kCases] = {};
    bool quick[kCases] = {};
    int top[kCases] = {};
    int shown = 0;
    Platform::Sdl::SetMessageBoxEndHook([] { g_backFromTheBox(); });
    testing::internal::CaptureStderr();
    Run(
        [&](Script& s) {
            if (!s.SkipIntro() || !s.CreateProfile(L"Ann")) return;
            if (!hand.Prepare(s, "NewEndlessButton")) return;
            // The keyboard's keys go to the game's window: it has the focus.
            hand.game.RestoreGame();
            for (size_t i = 0; i < kCases; ++i) {
                const auto& c = cases[i];
                g_backFromTheBox = [&hand, slow = c.slowBack] {
                    if (slow)
                        testsupport::WaitUntil(testsupport::OtherXWindow::kShowsWithin,
                                               [&] { return hand.closed.load(); });
                };
                for (int tries = 0; tries < kTries && !quick[i]; ++tries) {
                    if (tries > 0 && !BackToTheMainMenu(s)) return;
                    answered[i] = hand.Keys(c.before) &&
                                  hand.ClickLinkAndAnswerTheBox(
                                      s, "TellAFriendButton", [&] { hand.Keys(c.whileShown); }, nullptr, c.onTheOk);
                    if (!answered[i]) return;
                    ++shown;
                    s.Frames(30);
                    top[i] = s.TopId();
                    quick[i] = hand.ClosedWithQuickPresses(c.onTheOk);
                }
                if (top[i] != ID_MAIN) return;
            }
            s.QuitWithYes();
        },
        true);
    const std::string said = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(answered[i]) << said;
        if (answered[i]) {
            EXPECT_TRUE(quick[i]) << "the server took the second click more than the double-click time after the "
                                  << "first, " << kTries << " times";
        }
        EXPECT_EQ(top[i], ID_MAIN);
    }
    EXPECT_EQ(tellings, shown);
}

// The player closes the box that says "Tell a friend" cannot be opened
// with a key that a box takes for its OK (Enter, Escape), its OK standing
// over the main menu's Endless game, and clicks there at once, as the game
// is back from the box: a key has no second press, and the click acts as a
// click of its own does, on Endless game, which opens the level selection.
// (A key not told from a click would have the click dropped as the second
// press of a double click on the OK.) So also when the focus comes back to
// the game's window just before the click (as a window manager gives it
// back once the box has gone), and a busy game reads both at once.
TEST_F(MessageBoxRunTest, AClickJustAfterABoxClosedWithAKeyActs)
{
    testsupport::PrivateXServer display;
    if (!PrepareRun(display)) GTEST_SKIP() << "Xvfb cannot be started";
    const struct {
        const char* what;
        Closing keys;
        bool focusBack;
    } cases[] = {
        {"Enter", kEnter, false},
        {"Escape", kEscape, false},
        {"Enter, the focus back on the game's window just before the click", kEnter, true},
    };
    constexpr size_t kCases = std::size(cases);
    BoxHand hand;
    bool answered[kCases] = {};
    bool clicked[kCases] = {};
    bool endless[kCases] = {};
    int shown = 0;
    testing::internal::CaptureStderr();
    Run(
        [&](Script& s) {
            if (!s.SkipIntro() || !s.CreateProfile(L"Ann")) return;
            if (!hand.Prepare(s, "NewEndlessButton")) return;
            for (size_t i = 0; i < kCases; ++i) {
                if (i > 0 && !BackToTheMainMenu(s)) return;
                answered[i] = hand.ClickLinkAndAnswerTheBox(
                    s, "TellAFriendButton", nullptr,
                    [&, i] {
                        // Taken away by another window, then given back.
                        if (cases[i].focusBack) {
                            hand.game.TakeFocus();
                            hand.game.RestoreGame();
                        }
                        clicked[i] = hand.ClickWhereTheOkStood();
                    },
                    cases[i].keys);
                if (!answered[i]) return;
                ++shown;
                endless[i] = s.WaitForScreen(ID_SELECT_LEVEL);
                if (!endless[i]) return;
            }
        },
        true);
    const std::string said = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(answered[i]) << said;
        EXPECT_TRUE(clicked[i]);
        EXPECT_TRUE(endless[i]);
    }
    EXPECT_EQ(tellings, shown);
}

// The player clicks the OK of the box that says "Tell a friend" cannot be
// opened, the OK standing over the main menu's Endless game, and the game
// is slow to come back from the box (a busy machine): meanwhile, the box
// gone, the player clicks there again once the double-click time has
// passed. The game has the click only as it is back, but it was made after
// the box closed, and a click of its own: it acts, on Endless game, which
// opens the level selection.
TEST_F(MessageBoxRunTest, AClickMadeAfterABoxClosedWhileTheGameIsSlowToComeBackActs)
{
    testsupport::PrivateXServer display;
    if (!PrepareRun(display)) GTEST_SKIP() << "Xvfb cannot be started";
    BoxHand hand;
    bool answered = false;
    bool clicked = false;
    bool endless = false;
    // The click's press that long after the game is back from the box, by
    // the server's clock, and so after the click on the OK; its button held
    // a moment, as a hand holds it.
    g_backFromTheBox = [&] {
        clicked = hand.game.ActWithThePointer(
            hand.okX, hand.okY, {{"", true, Lark::WidgetManager::kQuickPressMs + 100}, {"", false, 100}});
    };
    Platform::Sdl::SetMessageBoxEndHook([] { g_backFromTheBox(); });
    testing::internal::CaptureStderr();
    Run(
        [&](Script& s) {
            if (!s.SkipIntro() || !s.CreateProfile(L"Ann")) return;
            if (!hand.Prepare(s, "NewEndlessButton")) return;
            answered = hand.ClickLinkAndAnswerTheBox(s, "TellAFriendButton", nullptr);
            if (!answered) return;
            endless = s.WaitForScreen(ID_SELECT_LEVEL);
        },
        true);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answered) << said;
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(endless);
    EXPECT_EQ(tellings, 1);
}

// What of the keys reaches the game's input (the widgets and the screens
// behind them): each key that goes down, and each character typed.
class KeysHeard : public Lark::InputListenerInterface {
public:
    void KeyDown(int vk) override { heard.push_back("key " + std::to_string(vk)); }
    void KeyChar(wchar_t ch) override { heard.push_back("character " + std::to_string(static_cast<int>(ch))); }

    // Read by the script while the game's loop waits for it.
    std::vector<std::string> heard;
};

// Keys typed on the game's window while a box shows were meant for the box
// (or typed at a game that waited): once the box is closed, Escape and Enter
// typed then reach nothing of the game, where they would reach the screen
// below the box. Escape typed afterwards reaches it.
TEST_F(MessageBoxRunTest, KeysTypedOnTheGamesWindowWhileABoxShowsReachNothing)
{
    testsupport::PrivateXServer display;
    if (!PrepareRun(display)) GTEST_SKIP() << "Xvfb cannot be started";
    BoxHand hand;
    auto keys = std::make_shared<KeysHeard>();
    bool answered = false;
    std::vector<std::string> heardAfterTheBox;
    std::vector<std::string> heardLater;
    testing::internal::CaptureStderr();
    Run(
        [&](Script& s) {
            if (!s.SkipIntro() || !s.CreateProfile(L"Ann")) return;
            if (!hand.Prepare(s, "TellAFriendButton")) return;
            // The keyboard's keys go to the game's window: it has the focus.
            hand.game.RestoreGame();
            Lark::GetInputManager()->AddListener(keys);
            s.Frames(2);
            answered = hand.ClickLinkAndAnswerTheBox(s, "TellAFriendButton", [&] {
                hand.game.TypeOnGame("Escape");
                hand.game.TypeOnGame("Return");
            });
            if (!answered) return;
            s.Frames(10);
            heardAfterTheBox = keys->heard;
            hand.game.TypeOnGame("Escape");
            s.Frames(10);
            heardLater = keys->heard;
            s.QuitWithYes();
        },
        true);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answered) << said;
    EXPECT_TRUE(heardAfterTheBox.empty()) << ::testing::PrintToString(heardAfterTheBox);
    const std::string escape = std::to_string(Platform::VK_ESCAPE);
    EXPECT_EQ(heardLater, (std::vector<std::string>{"key " + escape, "character " + escape}));
}

}  // namespace
