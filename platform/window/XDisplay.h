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
