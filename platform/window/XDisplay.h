#pragma once
// The X display under SDL's video (internal to platform/; X types stay in
// XDisplay.cpp).
//
// Left to itself, Xlib handles a broken connection and a failed request by
// printing and calling exit from inside whatever call met them. A broken
// connection (the X server went away, or the connection was cut) and a
// watched window destroyed by another program are noticed inside calls to
// the display, where nothing of the display can be used again: Xlib
// answers every later call on a broken connection with a failure, and SDL
// then waits for ever for events that never come (the window's map or
// unmap) or on window attributes that no reply filled in. The program
// therefore ends where the loss is noticed: one line on standard error,
// what a quit saves (SetDisplayLostSave), and exit with kExitDisplayLost.
// A failed request about another window that is gone (one of SDL's own, or
// the game's as it is made or destroyed) is ignored; any other is reported
// once and ignored. A write to a connection the server closed fails rather
// than ending the process with SIGPIPE.
//
// X calls are made on the program's thread only (the window, its OpenGL
// context, the clipboard, message boxes), so the end runs there.

#include <SDL.h>

#include <cstdint>

namespace Platform::XDisplay {

// Installs the program's handlers of X errors. Before SDL's video starts:
// SDL hands the errors it does not expect on to the handler installed
// before it.
void InstallHandlers();
// The X window of an SDL window (X11 video driver only) is watched for its
// destruction by another program, or no longer (before the program
// destroys it itself).
void Watch(SDL_Window* window);
void Forget(SDL_Window* window);
// When the event (a window-system message, which SDL delivers once enabled)
// tells of a watched window's destruction, the end below.
void EndIfWindowDestroyed(const SDL_Event& event);
// Where the pointer is, relative to the window's client area, as the X
// server answers now (SDL keeps the place of the last motion event it saw,
// which is out of date once the window changed under a still pointer).
// False when the window is not on X11.
bool QueryPointer(SDL_Window* window, int& x, int& y);

// The time of the display's input. The X server stamps each event of input
// with the time it got the input, on a millisecond clock of its own; SDL
// stamps its events with the time it fetched them, which a frame that takes
// long (a slow save) puts late. The server's clock runs as the program's
// (TimeGetTime) does, ahead or behind by an amount of its own: each event
// fetched shows that the server's clock is at least its time minus the
// program's time then ahead, and the most ahead any event showed is taken as
// the amount (an event fetched at once shows it exactly, later ones less).
// Once a few events have come, the differences of two times are exact, and
// never larger than they were.
struct ServerInput {
    // The SDL event the X event becomes (SDL_MOUSEBUTTONDOWN, ...); 0 for
    // none.
    uint32_t sdlType = 0;
    // When its input was made, on the program's clock, and on the server's
    // own (which sets it beside other input of the server's exactly).
    uint32_t madeAt = 0;
    uint32_t serverTime = 0;
};
// A window-system message (SDL_SYSWMEVENT) as it is fetched: when its X
// event is input that the server stamped, what it becomes and when it was
// made. An event another program sent is not the server's: it has no time
// of its own.
ServerInput InputOf(const SDL_Event& event);
// A time of the server's clock on the program's.
uint32_t ProgramTimeOf(uint32_t serverTime);

// Who closed a message box. The box is a window of another process (a copy
// of this one), whose input this process never gets: while a watch lives,
// the display's left button and keys are watched as the server takes them
// (XInput 2's raw events, on a connection of the program's own, whichever
// window they go to and whoever grabbed the device: a press on the box's OK
// grabs the pointer for the box until its release), and so are the
// top-level windows shown and taken down. What closed the box is the last release before its window
// went that can close one: the left button's, or a key's that a box takes
// for its OK (Enter, Escape). Keys that went by while it showed close none,
// and what came after it went (the second click of a double click on its
// OK) is not its close. On the program's thread.
class BoxCloseWatch {
public:
    // Before the box shows.
    BoxCloseWatch();
    ~BoxCloseWatch();
    BoxCloseWatch(const BoxCloseWatch&) = delete;
    BoxCloseWatch& operator=(const BoxCloseWatch&) = delete;

    enum class By { Unknown, Key, Button };
    struct Close {
        // Unknown when nothing that closes a box was let go, or the display
        // cannot tell (a server without XInput 2.1).
        By by = By::Unknown;
        // When the release that closed it was made, on the server's clock
        // (ServerInput::serverTime).
        uint32_t released = 0;
        // For the left button, when its press was made, on the program's
        // clock.
        uint32_t pressedAt = 0;
    };
    // Once the box is gone: what closed it.
    Close Read();

private:
    bool watching = false;
};

// The OpenGL driver's part of making a window and its context speaks to the
// server on a connection of its own and does not check for its end: a
// server gone in the middle of it crashes the driver before Xlib notices.
// While a guard lives, a crash when the server is gone (as a connection of
// the program's own to it tells) ends the program for a lost display, with
// its line and exit code; what a quit saves is not saved (nothing in the
// process can be trusted after the crash, and the window is not made yet).
// Any other crash takes its usual course, and so at once does the signal
// when another program (or this one) sent it rather than a fault raised it,
// whether the server is there or gone. On the program's thread only.
class CrashGuard {
public:
    CrashGuard();
    ~CrashGuard();
    CrashGuard(const CrashGuard&) = delete;
    CrashGuard& operator=(const CrashGuard&) = delete;
};

// SDL makes a window's OpenGL context under an X error handler of its own,
// which swallows the failures, and reads the window's attributes without
// looking whether the request worked: a window that another program has
// destroyed just before then crashes it. While a check lives, each request
// that a call makes on the window's display is followed by a look, on a
// connection of the program's own, whether the window is still there; when
// another program has destroyed it, the end described below (the window
// destroyed), before SDL uses what the failed request left. On the
// program's thread only.
class WindowGoneCheck {
public:
    explicit WindowGoneCheck(SDL_Window* window);
    ~WindowGoneCheck();
    WindowGoneCheck(const WindowGoneCheck&) = delete;
    WindowGoneCheck& operator=(const WindowGoneCheck&) = delete;

private:
    bool checking = false;
};

// The end described above; the reason is the line on standard error.
[[noreturn]] void EndForLostDisplay(const char* reason);

// In a copy of the process that shows a message box (SDL forks one to show
// it): the handlers above, inherited from the program, end the copy at once
// and say nothing when its own connection to the display breaks, and
// ignore its failed requests. The program itself tells of the loss and
// saves (EndIfServerGone). Async-signal-safe.
void BecomeMessageBoxCopy();
// After a message box: when the X server no longer answers (the copy that
// showed the box ended for its loss), the end above, with the lost
// connection as its reason. A round trip to the server on a connection of
// the program's own.
void EndIfServerGone();

}  // namespace Platform::XDisplay
