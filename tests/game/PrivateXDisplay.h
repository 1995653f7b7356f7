#pragma once
// An X display of the test's own, what a person does with its pointer and
// keyboard, and what another program does to the game's window on it.
//
// A private Xvfb server keeps the input focus to the test: the window tests
// that run beside it on the shared test display give the focus to their own
// windows. Another program acts through an X connection of its own (so that
// it may act from a thread of its own): a small window of its own takes the
// input focus, and the game's window (found by its title) is minimised and
// restored as a window manager does it (unmapped and mapped again; the
// display has no window manager), given the focus back, asked to close,
// destroyed, or its program's connection cut (as xkill does).

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Starts Xvfb on a free display of the tests' range and points $DISPLAY at
// it for as long as the object lives; the display before comes back
// afterwards. SDL's video, which keeps the display it started on, is
// stopped as the server starts and before it ends.
class PrivateXServer {
public:
    // The tests' displays: kDisplayCount numbers from kFirstDisplay, the
    // same range as the test command's server (tools/private-xvfb.sh).
    static constexpr int kFirstDisplay = 1000;
    static constexpr int kDisplayCount = 1000;
    static constexpr int kDisplayTries = 50;

    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when Xvfb cannot be started (not installed) or gives no display
    // within the time given (for a plain build: common/WallTime.h). The
    // screen is width x height x depth.
    bool Start(int waitSeconds, const std::string& screen = "1280x1024x24");
    // The server ends under its clients (as when the user logs out); SDL's
    // video in this process is stopped first.
    void Stop();
    // The server's process, -1 when none runs.
    pid_t Pid() const { return server; }

private:
    pid_t server = -1;
    bool hadDisplay = false;
    std::string previousDisplay;
};

// The pointer and the keyboard of the display, worked as a person works
// them: through the server's test extension (XTEST, as xdotool works them),
// so that the events are the server's own, stamped with its time and
// delivered as real input is (to the window under the pointer, or to the one
// that grabbed it; keys to the focus), and the server's pointer really
// moves. On a connection of its own, so that it may act from the thread that
// holds it. Each call ends with the server having taken the events in: they
// are the server's to deliver when it returns.
// One step of such input: a key (named as XStringToKeysym names it:
// "Shift_L", "Return") or, without a name, the left button, going down or
// up; taken by the server that many milliseconds of its clock after the
// step before it. Steps held together are taken with no request of another
// program between them (a window that would close on the first shows
// still on the last: the server is held for this program meanwhile).
struct InputStep {
    std::string key;
    bool down = true;
    unsigned long after = 0;
    bool heldTogether = false;
};

class DisplayInput {
public:
    DisplayInput();
    ~DisplayInput();
    DisplayInput(const DisplayInput&) = delete;
    DisplayInput& operator=(const DisplayInput&) = delete;

    // Connects to $DISPLAY; false without a display or without the
    // extension there (nothing is done then).
    bool Open();
    // The pointer goes to that point of the screen.
    void MovePointer(int screenX, int screenY);
    // The left button goes down or up where the pointer is.
    void LeftButton(bool down);
    // Quick clicks of the left button where the pointer is: the button goes
    // down and up once per click, each click that many milliseconds of the
    // server's clock after the one before, however busy this machine is.
    void Click(int clicks = 1, unsigned long apart = 0);
    // Keys, named as XStringToKeysym names them ("Alt_L", "Return"), go
    // down in their order and up in the reverse order: Alt+Enter is
    // {"Alt_L", "Return"}.
    void PressKeys(std::initializer_list<std::string> keys);
    // The steps, sent together: the server takes each after the one before
    // (and the time it names), however busy this machine is. When each was
    // taken, by the server's clock, as the server tells every program that
    // watches the display's input (XInput 2.2's raw events: a busy machine
    // can keep the server waiting longer than a step asked); empty when the
    // server does not tell.
    std::vector<unsigned long> Send(const std::vector<InputStep>& steps);
    // The steps of Click.
    static std::vector<InputStep> Clicks(int clicks, unsigned long apart = 0);

private:
    struct Connection;
    std::unique_ptr<Connection> x;
};

class OtherXWindow {
public:
    OtherXWindow();
    ~OtherXWindow();
    OtherXWindow(const OtherXWindow&) = delete;
    OtherXWindow& operator=(const OtherXWindow&) = delete;

    // How long the game's window (or its box, or the box's button) is
    // looked for, in a plain build (common/WallTime.h): the game shows it
    // within seconds, but a machine busy with other work can keep a program
    // from starting or drawing for long. The bound only limits how long a
    // game that never shows it takes to fail.
    static constexpr std::chrono::seconds kShowsWithin{60};

    // Connects to $DISPLAY and opens the small window; false without a
    // display. The display's pointer and keyboard are this program's hand
    // (a DisplayInput of its own) when the server has XTEST.
    bool Open();
    // The game's top-level window (or one of its message boxes) is the one
    // whose title begins so; it is looked for until it shows, for at most
    // kShowsWithin.
    bool FindGame(const std::string& titleStart);
    // The small window takes the input focus.
    void TakeFocus();
    // The game's window is asked to close, as a window manager's close
    // button asks it (WM_DELETE_WINDOW); the request has reached the server
    // when this returns.
    void CloseGame();
    // The game's window is unmapped, as a window manager iconifies it.
    void MinimiseGame();
    // The game's window is destroyed by this program (as xdotool
    // windowclose does it).
    void DestroyGame();
    // The server closes the connection of the program that made the game's
    // window (XKillClient, as xkill does it).
    void CutGameConnection();
    // The game's window is mapped again when it is not shown and, once it
    // shows, given the input focus.
    void RestoreGame();
    // A click of the left button on the game's window at that point of its
    // client area: the pointer moves there, the button goes down and up.
    // The events are the server's to deliver when this returns.
    void ClickGame(int clientX, int clientY);
    // A key, named as XStringToKeysym names it ("Escape", "Return"), goes
    // down and up on the game's window. The events are the server's to
    // deliver when this returns.
    void TypeOnGame(const std::string& key);
    // Quick clicks of the left button made with the display's own pointer,
    // as a player's hand makes them (DisplayInput::Click): the pointer moves
    // to that point of the game's window and clicks there. The server stamps
    // each press and release with its time and tells every program that
    // watches the display's input of it. The events are the server's to
    // deliver when this returns; false when the server has no XTEST.
    bool ClickWithThePointer(int clientX, int clientY, int clicks = 1, unsigned long apart = 0);
    // So for any steps of the display's own pointer and keyboard, made with
    // the pointer at that point of the game's window; when the server took
    // each (DisplayInput::Send) goes to taken, where given.
    bool ActWithThePointer(int clientX, int clientY, const std::vector<InputStep>& steps,
                           std::vector<unsigned long>* taken = nullptr);
    // A key, named as XStringToKeysym names it, goes down and up on the
    // display's own keyboard (XTEST), for the window that has the focus;
    // false when the server has no XTEST.
    bool TypeOnTheKeyboard(const std::string& key);
    // So for any steps of the display's own keyboard and left button, where
    // the pointer is; when the server took each goes to taken, where given.
    bool SendInput(const std::vector<InputStep>& steps, std::vector<unsigned long>* taken = nullptr);
    // Where the game's window stands on the screen (the top-left corner of
    // its client area); false without one.
    bool GameOrigin(int& screenX, int& screenY);
    // The game's window is moved so that it stands there on the screen, as
    // a window manager moves it; the move has reached the server when this
    // returns.
    void MoveGame(int screenX, int screenY);
    // The display's pointer goes to that point of the screen (as a program
    // warps it); the move has reached the server when this returns.
    void WarpPointer(int screenX, int screenY);
    // The middle of the button of the message box found as the game's
    // window: SDL's box draws its buttons below its text, each a block
    // apart from the box's background. Looked for until the box is drawn,
    // for at most kShowsWithin; false when none shows.
    bool FindBoxButton(int& clientX, int& clientY);

private:
    bool FindGameOnce(const std::string& titleStart);
    bool FindBoxButtonOnce(int& clientX, int& clientY);

    struct Connection;
    std::unique_ptr<Connection> x;
};

}  // namespace testsupport
