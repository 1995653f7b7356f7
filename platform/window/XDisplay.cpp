#include "platform/window/XDisplay.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Platform.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#endif

namespace Platform {

namespace {

void (*g_lostDisplaySave)() = nullptr;

// Set in a copy of the process that shows a message box.
volatile sig_atomic_t g_messageBoxCopy = 0;

// How such a copy ends when its display is lost: without the exit handlers
// and without a word (async-signal-safe).
[[noreturn]] void EndMessageBoxCopy() { std::_Exit(1); }

// The process ends without the exit handlers. The C library's _Exit, not
// _exit: the race check's runtime takes a call of _exit for the process's
// end, reports a thread that ended unjoined (the sound opening's, say) as
// leaked and changes the exit code. Async-signal-safe.
[[noreturn]] void ExitForLostDisplay() { std::_Exit(kExitDisplayLost); }

}  // namespace

void SetDisplayLostSave(void (*save)()) { g_lostDisplaySave = save; }

namespace XDisplay {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

const char kWindowDestroyed[] = "The display was lost: another program destroyed the game's window.";
const char kConnectionLost[] = "The display was lost: the connection to the X server ended.";

// The watched windows' ids. The error handler reads them on the thread
// that made the failing call (the program's); the lock is never held
// across a call to the display.
std::mutex g_watchLock;
std::vector<unsigned long> g_watched;

bool IsWatched(unsigned long id)
{
    std::lock_guard<std::mutex> guard(g_watchLock);
    return std::find(g_watched.begin(), g_watched.end(), id) != g_watched.end();
}

// The OpenGL extension's first error code on the display, 0 before it is
// known: a buffer swap on a window that is gone fails with the extension's
// own "bad drawable" (or "bad window"), not the core protocol's.
std::atomic<int> g_glxErrorBase{0};
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadWindow = 12;

// The window's X11 side (its display and window); false when it is not on
// X11.
bool X11InfoOf(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

// The X event that a window-system message (SDL_SYSWMEVENT) carries; null
// for any other event.
const XEvent* XEventOf(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return nullptr;
    return &event.syswm.msg->msg.x11.event;
}

unsigned long XWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, info)) return 0;
    if (g_glxErrorBase.load() == 0 && info.info.x11.display != nullptr) {
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(info.info.x11.display, "GLX", &opcode, &event, &error) && error > 0)
            g_glxErrorBase.store(error);
    }
    return info.info.x11.window;
}

// Whether the error says that the drawable it names is no longer there.
bool SaysDrawableGone(int code)
{
    if (code == BadWindow || code == BadDrawable) return true;
    const int glx = g_glxErrorBase.load();
    return glx > 0 && (code == glx + kGlxBadDrawable || code == glx + kGlxBadWindow);
}

std::atomic<bool> g_errorReported{false};

// A failed request. One that says a watched window is gone means another
// program destroyed it; one about another window that is gone (one of SDL's
// own, or the game's as it is made or destroyed) is of no matter; anything
// else is told once and ignored (Xlib's own handler would end the process).
int OnXError(Display*, XErrorEvent* error)
{
    if (g_messageBoxCopy != 0) return 0;
    if (SaysDrawableGone(error->error_code)) {
        if (IsWatched(error->resourceid)) EndForLostDisplay(kWindowDestroyed);
        return 0;
    }
    if (!g_errorReported.exchange(true))
        std::fprintf(stderr, "A request to the display failed and was ignored (error %d, request %d.%d).\n",
                     error->error_code, error->request_code, error->minor_code);
    return 0;
}

// The connection is broken; Xlib ends the process when this returns.
int OnXIOError(Display*) { EndForLostDisplay(kConnectionLost); }

// A connection of the program's own to the server of the display video
// started on, on which nothing is asked: the server's end of it closes when
// the server goes.
xcb_connection_t* g_probe = nullptr;

// XInput 2 on the probe, whose raw input a message box's watch selects (see
// BoxCloseWatch): its major opcode, 0 while unknown, -1 when the server has
// none.
int g_probeXInput = 0;

// An unshown window of the probe's own, whose property changes tell the
// server's clock (0 until made).
xcb_window_t g_probeWindow = 0;

void OpenProbe()
{
    if (g_probe != nullptr) xcb_disconnect(g_probe);
    g_probeXInput = 0;
    g_probeWindow = 0;
    g_probe = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(g_probe) != 0) {
        xcb_disconnect(g_probe);
        g_probe = nullptr;
    }
}

// Whether the server is gone, without a call to the display's library
// (async-signal-safe).
bool ServerGone()
{
    if (g_probe == nullptr) return false;
    pollfd probe{xcb_get_file_descriptor(g_probe), POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Whether the server still answers on that connection: a round trip,
// which fails once the server has gone or is going (it no longer answers
// as it ends). Not from a signal handler.
bool ServerAnswers()
{
    if (g_probe == nullptr) return true;
    xcb_generic_error_t* error = nullptr;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(g_probe, xcb_get_input_focus(g_probe), &error);
    const bool answered = reply != nullptr;
    std::free(reply);
    std::free(error);
    return answered && xcb_connection_has_error(g_probe) == 0;
}

struct sigaction g_crashBefore {};
int g_guards = 0;

extern "C" void OnCrashInsideDisplayCall(int signal, siginfo_t* info, void*)
{
    // A fault gives a positive code; a signal sent (kill, sigqueue, raise)
    // gives none and no instruction that would fault again.
    const bool fault = info != nullptr && info->si_code > 0;
    if (fault && ServerGone()) {
        const size_t length = std::strlen(kConnectionLost);
        if (::write(STDERR_FILENO, kConnectionLost, length) == static_cast<ssize_t>(length))
            (void)!::write(STDERR_FILENO, "\n", 1);
        ExitForLostDisplay();
    }
    // Not the display's doing: the usual course, as the faulting
    // instruction runs again or, for a sent signal, as it comes again when
    // this handler returns.
    ::sigaction(signal, &g_crashBefore, nullptr);
    if (!fault) ::raise(signal);
}

#endif

extern "C" void OnBrokenPipe(int) {}

}  // namespace

namespace {

// How far the server's clock is ahead of the program's (modulo 2^32), as
// far as the events fetched so far show; none before the first.
bool g_serverAheadKnown = false;
uint32_t g_serverAhead = 0;

// An event of that server time was fetched now.
void NoteServerTime(uint32_t serverTime)
{
    const uint32_t ahead = serverTime - TimeGetTime();
    if (!g_serverAheadKnown || static_cast<int32_t>(ahead - g_serverAhead) > 0) g_serverAhead = ahead;
    g_serverAheadKnown = true;
}

}  // namespace

void InstallHandlers()
{
    // The display video starts on now keeps a clock of its own.
    g_serverAheadKnown = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    OpenProbe();
#endif
    // A write to the connection after the server closed it (the connection
    // cut) would end the process with SIGPIPE before Xlib sees the broken
    // connection: the write fails instead. A handler that does nothing
    // rather than ignoring the signal, so that programs started from here
    // (a link opened) get the usual SIGPIPE; one set by whoever started the
    // program stays.
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction action {};
        action.sa_handler = OnBrokenPipe;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
    }
}

void Watch(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const unsigned long id = XWindowOf(window);
    if (id == 0) return;
    std::lock_guard<std::mutex> guard(g_watchLock);
    g_watched.push_back(id);
#else
    (void)window;
#endif
}

void Forget(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const unsigned long id = XWindowOf(window);
    std::lock_guard<std::mutex> guard(g_watchLock);
    g_watched.erase(std::remove(g_watched.begin(), g_watched.end(), id), g_watched.end());
#else
    (void)window;
#endif
}

uint32_t ProgramTimeOf(uint32_t serverTime)
{
    // Without an event fetched before, as if it was fetched now.
    if (!g_serverAheadKnown) NoteServerTime(serverTime);
    return serverTime - g_serverAhead;
}

ServerInput InputOf(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const XEvent* xEvent = XEventOf(event);
    // Sent by another program, with whatever time it gave.
    if (xEvent == nullptr || xEvent->xany.send_event) return {};
    const XEvent& x = *xEvent;
    // The server's time of the event tells its clock; the event becomes that
    // SDL event (0 for none).
    const auto stamped = [](uint32_t sdlType, Time time) -> ServerInput {
        if (time == CurrentTime) return {};
        const auto serverTime = static_cast<uint32_t>(time);
        NoteServerTime(serverTime);
        if (sdlType == 0) return {};
        return {sdlType, ProgramTimeOf(serverTime), serverTime};
    };
    switch (x.type) {
        case ButtonPress:
            // Buttons 4 to 7 are the wheel's.
            return stamped(x.xbutton.button >= 4 && x.xbutton.button <= 7 ? SDL_MOUSEWHEEL : SDL_MOUSEBUTTONDOWN,
                           x.xbutton.time);
        case ButtonRelease: return stamped(SDL_MOUSEBUTTONUP, x.xbutton.time);
        case MotionNotify: return stamped(SDL_MOUSEMOTION, x.xmotion.time);
        case KeyPress: return stamped(SDL_KEYDOWN, x.xkey.time);
        case KeyRelease: return stamped(SDL_KEYUP, x.xkey.time);
        case EnterNotify:
        case LeaveNotify: return stamped(0, x.xcrossing.time);
        case PropertyNotify: return stamped(0, x.xproperty.time);
        default: return {};
    }
#else
    (void)event;
    return {};
#endif
}

void EndIfWindowDestroyed(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const XEvent* x = XEventOf(event);
    if (x != nullptr && x->type == DestroyNotify && IsWatched(x->xdestroywindow.window))
        EndForLostDisplay(kWindowDestroyed);
#else
    (void)event;
#endif
}

bool QueryPointer(SDL_Window* window, int& x, int& y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, info) || info.info.x11.display == nullptr) return false;
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int mask = 0;
    // False also when the pointer is on another screen of the display.
    return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y,
                         &mask) != False;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

int ProbeXInput()
{
    if (g_probeXInput != 0 || g_probe == nullptr) return g_probeXInput;
    g_probeXInput = -1;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(g_probe, &xcb_input_id);
    if (extension == nullptr || !extension->present) return g_probeXInput;
    // The server sends XInput 2's events only to a client that said it
    // speaks it, and its raw events while a device is grabbed (a press on a
    // box's OK grabs the pointer for the box until its release) only to one
    // that said 2.1 or later: it answers with the lower of its version and
    // the one asked for. A server that cannot tell those is not watched.
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(g_probe, xcb_input_xi_query_version(g_probe, 2, 2), nullptr);
    const bool grabsAside =
        version != nullptr && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    if (grabsAside) g_probeXInput = extension->major_opcode;
    std::free(version);
    return g_probeXInput;
}

// The raw presses and releases of the left button and of the keys,
// wherever they go, and the top-level windows made, shown and taken down,
// or none; the server has the selection when this returns, and the events
// the probe holds from before are dropped.
void SelectBoxInput(bool on)
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                on ? static_cast<uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                                           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)
                   : 0u};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(g_probe)).data->root;
    xcb_input_xi_select_events(g_probe, root, 1, &selection.head);
    const uint32_t windows = on ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(g_probe, root, XCB_CW_EVENT_MASK, &windows);
    if (on && g_probeWindow == 0) {
        g_probeWindow = xcb_generate_id(g_probe);
        const uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(g_probe, XCB_COPY_FROM_PARENT, g_probeWindow, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &properties);
    }
    ServerAnswers();
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(g_probe)) std::free(event);
}

// The keys a box takes for its OK, by their code on the display's keyboard
// now: those whose first symbol is Enter (the main one or the keypad's) or
// Escape, as the box reads a key. Empty when the server does not say.
std::vector<xcb_keycode_t> KeysThatCloseABox()
{
    constexpr xcb_keysym_t kReturn = 0xff0d;
    constexpr xcb_keysym_t kKeypadEnter = 0xff8d;
    constexpr xcb_keysym_t kEscape = 0xff1b;
    const xcb_setup_t* setup = xcb_get_setup(g_probe);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        g_probe, xcb_get_keyboard_mapping(g_probe, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    std::vector<xcb_keycode_t> keys;
    if (mapping == nullptr) return keys;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perKey = mapping->keysyms_per_keycode;
    if (perKey > 0 && xcb_get_keyboard_mapping_keysyms_length(mapping) >= count * perKey)
        for (int i = 0; i < count; ++i) {
            const xcb_keysym_t first = symbols[i * perKey];
            if (first == kReturn || first == kKeypadEnter || first == kEscape)
                keys.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i));
        }
    std::free(mapping);
    return keys;
}

}  // namespace

BoxCloseWatch::BoxCloseWatch()
{
    if (ProbeXInput() <= 0) return;
    SelectBoxInput(true);
    watching = true;
}

BoxCloseWatch::~BoxCloseWatch()
{
    if (watching && g_probe != nullptr) SelectBoxInput(false);
}

BoxCloseWatch::Close BoxCloseWatch::Read()
{
    Close close;
    if (!watching || g_probe == nullptr) return close;
    const std::vector<xcb_keycode_t> closingKeys = KeysThatCloseABox();
    // The server stamps the change of a property with its time: that event,
    // fetched at once, tells its clock now, as the events of the game's
    // window may not have (none came for a while, or each was fetched late),
    // so that the times read here are on the program's clock as those of
    // the input that comes next.
    xcb_change_property(g_probe, XCB_PROP_MODE_APPEND, g_probeWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    // Everything the server took before now is here once it has answered.
    ServerAnswers();
    // The top-level windows made since the watch began, and those of them
    // shown (not the pop-ups that place themselves): the box, or the frame a
    // window manager put it in.
    std::vector<xcb_window_t> made;
    std::vector<xcb_window_t> shown;
    const auto holds = [](const auto& items, auto item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    bool boxGone = false;
    xcb_timestamp_t pressed = XCB_CURRENT_TIME;
    xcb_timestamp_t released = XCB_CURRENT_TIME;
    xcb_timestamp_t releasedPress = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(g_probe)) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == g_probeWindow) NoteServerTime(property->time);
        } else if (boxGone) {
            // After the box: not its close.
        } else if (type == XCB_CREATE_NOTIFY) {
            made.push_back(reinterpret_cast<const xcb_create_notify_event_t*>(event)->window);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (!map->override_redirect && holds(made, map->window)) shown.push_back(map->window);
        } else if (type == XCB_UNMAP_NOTIFY) {
            boxGone = holds(shown, reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        } else if (type == XCB_DESTROY_NOTIFY) {
            boxGone = holds(shown, reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        } else if (type == XCB_GE_GENERIC && generic->extension == g_probeXInput) {
            // Raw key and button events are laid out alike.
            const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
            // The left button's alone: the wheel's and the others close no
            // box.
            if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS && raw->detail == 1) {
                pressed = raw->time;
            } else if (generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE && raw->detail == 1) {
                close.by = By::Button;
                released = raw->time;
                // Pressed before the watch began: as late as it can have
                // been.
                releasedPress = pressed != XCB_CURRENT_TIME ? pressed : raw->time;
            } else if (generic->event_type == XCB_INPUT_RAW_KEY_RELEASE &&
                       (closingKeys.empty() || holds(closingKeys, static_cast<xcb_keycode_t>(raw->detail)))) {
                close.by = By::Key;
                released = raw->time;
            }
        }
        std::free(event);
    }
    close.released = static_cast<uint32_t>(released);
    if (close.by == By::Button) close.pressedAt = ProgramTimeOf(releasedPress);
    return close;
}

namespace {

// The display and the window that a WindowGoneCheck looks after, and the
// display's after-function it stood in for.
Display* g_checkedDisplay = nullptr;
xcb_window_t g_checkedWindow = 0;
int (*g_afterBefore)(Display*) = nullptr;

// Whether the server says the window is not there (any other answer, the
// server gone among them, is not this check's to act on).
bool WindowGone(xcb_window_t window)
{
    if (g_probe == nullptr || window == 0) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(g_probe, xcb_get_window_attributes(g_probe, window), &error);
    const bool gone = reply == nullptr && error != nullptr && error->error_code == XCB_WINDOW;
    std::free(reply);
    std::free(error);
    return gone;
}

// Xlib calls it as each of its calls that made a request returns, with the
// display unlocked. The server takes the look after the request, so it
// sees what that request saw.
int AfterEachRequest(Display* display)
{
    const int result = g_afterBefore != nullptr ? g_afterBefore(display) : 0;
    if (display == g_checkedDisplay && WindowGone(g_checkedWindow)) EndForLostDisplay(kWindowDestroyed);
    return result;
}

}  // namespace

WindowGoneCheck::WindowGoneCheck(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (g_checkedDisplay != nullptr || g_probe == nullptr || !X11InfoOf(window, info) ||
        info.info.x11.display == nullptr)
        return;
    g_checkedDisplay = info.info.x11.display;
    g_checkedWindow = static_cast<xcb_window_t>(info.info.x11.window);
    g_afterBefore = XSetAfterFunction(g_checkedDisplay, AfterEachRequest);
    checking = true;
}

WindowGoneCheck::~WindowGoneCheck()
{
    if (!checking) return;
    XSetAfterFunction(g_checkedDisplay, g_afterBefore);
    g_checkedDisplay = nullptr;
    g_checkedWindow = 0;
    g_afterBefore = nullptr;
}

#else

WindowGoneCheck::WindowGoneCheck(SDL_Window*) {}
WindowGoneCheck::~WindowGoneCheck() = default;

BoxCloseWatch::BoxCloseWatch() = default;
BoxCloseWatch::~BoxCloseWatch() = default;
BoxCloseWatch::Close BoxCloseWatch::Read() { return {}; }

#endif

CrashGuard::CrashGuard()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (g_guards++ > 0 || g_probe == nullptr) return;
    struct sigaction action {};
    action.sa_sigaction = OnCrashInsideDisplayCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, &g_crashBefore);
#endif
}

CrashGuard::~CrashGuard()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (--g_guards > 0 || g_probe == nullptr) return;
    struct sigaction current {};
    // Left as it stands when the handler has already given the signal back.
    if (::sigaction(SIGSEGV, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
        current.sa_sigaction == OnCrashInsideDisplayCall)
        ::sigaction(SIGSEGV, &g_crashBefore, nullptr);
#endif
}

void BecomeMessageBoxCopy() { g_messageBoxCopy = 1; }

void EndIfServerGone()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (g_messageBoxCopy == 0 && !ServerAnswers()) EndForLostDisplay(kConnectionLost);
#endif
}

void EndForLostDisplay(const char* reason)
{
    if (g_messageBoxCopy != 0) EndMessageBoxCopy();
    // Once: a loss noticed again by another thread while this end saves
    // waits for the process to end; on this thread (the save met the
    // display) it ends the process at once.
    static std::atomic<bool> ending{false};
    static std::atomic<std::thread::id> ender{};
    if (ending.exchange(true)) {
        if (ender.load() == std::this_thread::get_id()) ExitForLostDisplay();
        for (;;) ::pause();
    }
    ender.store(std::this_thread::get_id());
    std::fprintf(stderr, "%s\n", reason);
    // Long loads give up as they do for a close request.
    RequestCloseFromOutside();
    if (g_lostDisplaySave != nullptr) g_lostDisplaySave();
    // What a quit saves is saved. The process ends here, without the exit
    // handlers: the loader's thread may wait for a lock this thread holds
    // inside the display's call, and the process's objects are not to be
    // destroyed under it.
    std::fflush(nullptr);
    ExitForLostDisplay();
}

}  // namespace XDisplay

}  // namespace Platform
