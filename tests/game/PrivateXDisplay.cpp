#include "game/PrivateXDisplay.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "common/WallTime.h"

namespace testsupport {

namespace {

// SDL's video keeps the connection to the display it started on: stopped,
// the next window opens on the display $DISPLAY names then. Before the
// private server goes, so that no connection to it breaks.
void StopSdlVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

PrivateXServer::~PrivateXServer()
{
    Stop();
    if (hadDisplay)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

namespace {

// Starts Xvfb on the display; its pid once it takes clients, else -1 (the
// display is taken, Xvfb is missing, or it gave no word within the time).
pid_t StartXvfb(int display, const std::string& screen, std::chrono::steady_clock::time_point deadline)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    // Everything the child needs is made before the fork.
    const std::string name = ":" + std::to_string(display);
    const std::string writeEnd = std::to_string(pipe[1]);
    // No reset as the last client leaves: a server that resets refuses a
    // connection made meanwhile (tools/private-xvfb.sh).
    const char* arguments[] = {"Xvfb",      name.c_str(), "-displayfd", writeEnd.c_str(), "-screen", "0",
                               screen.c_str(), "-nolisten", "tcp",       "-noreset",       nullptr};
    const pid_t server = fork();
    if (server == 0) {
        close(pipe[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        execvp("Xvfb", const_cast<char* const*>(arguments));
        _exit(127);
    }
    close(pipe[1]);
    if (server < 0) {
        close(pipe[0]);
        return -1;
    }
    // Xvfb writes the display number and a line feed once it takes clients;
    // one that cannot have the display ends, which closes the pipe.
    std::string number;
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{pipe[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char c = 0;
        if (read(pipe[0], &c, 1) != 1) break;
        if (c == '\n') ready = !number.empty();
        else number += c;
    }
    close(pipe[0]);
    if (ready) return server;
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    return -1;
}

}  // namespace

void PrivateXServer::Stop()
{
    StopSdlVideo();
    if (server <= 0) return;
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    server = -1;
}

bool PrivateXServer::Start(int waitSeconds, const std::string& screen)
{
    if (const char* display = std::getenv("DISPLAY")) {
        hadDisplay = true;
        previousDisplay = display;
    }
    // The displays from kFirstDisplay on are the tests' own: the lowest free
    // numbers belong to desktops and to people's servers. Each process
    // starts at its own place in the range and takes the next number while
    // one is taken.
    const auto deadline = WallDeadline(std::chrono::seconds(waitSeconds));
    const int start = static_cast<int>(getpid() % kDisplayCount);
    for (int i = 0; i < kDisplayTries && std::chrono::steady_clock::now() < deadline; ++i) {
        const int display = kFirstDisplay + (start + i) % kDisplayCount;
        server = StartXvfb(display, screen, deadline);
        if (server > 0) {
            setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
            StopSdlVideo();
            return true;
        }
    }
    return false;
}

namespace {

// A connection of its own that watches the display's raw input (XInput
// 2.2: whichever window it goes to and whoever grabbed the device), to read
// when the server took each step of the input sent.
class RawInputWatch {
public:
    RawInputWatch()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) return;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
        if (extension == nullptr || !extension->present) return;
        // Raw events while a device is grabbed (a press on a box's button
        // grabs the pointer for the box) go only to a client that speaks
        // 2.1 or later.
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
        const bool enough = version != nullptr && (version->major_version > 2 ||
                                                   (version->major_version == 2 && version->minor_version >= 1));
        std::free(version);
        if (!enough) return;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_input_xi_select_events(connection, root, 1, &selection.head);
        xInput = extension->major_opcode;
        Taken();
    }
    ~RawInputWatch() { xcb_disconnect(connection); }
    RawInputWatch(const RawInputWatch&) = delete;
    RawInputWatch& operator=(const RawInputWatch&) = delete;

    struct Step {
        // A key's code, or 0 for the left button.
        unsigned code = 0;
        bool down = true;
        unsigned long time = 0;
    };
    // What the server took since the last look, once every request made
    // before on any connection has been taken (a round trip: the server
    // answers in order); empty when it does not tell.
    std::vector<Step> Taken()
    {
        std::vector<Step> steps;
        if (xInput == 0) return steps;
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection)) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == xInput) {
                // Raw key and button events are laid out alike.
                const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                const bool key = generic->event_type == XCB_INPUT_RAW_KEY_PRESS ||
                                 generic->event_type == XCB_INPUT_RAW_KEY_RELEASE;
                const bool down = generic->event_type == XCB_INPUT_RAW_KEY_PRESS ||
                                  generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
                if (key || raw->detail == 1) steps.push_back({key ? raw->detail : 0u, down, raw->time});
            }
            std::free(event);
        }
        return steps;
    }

private:
    xcb_connection_t* connection = nullptr;
    // XInput's major opcode; 0 when the server cannot tell.
    uint8_t xInput = 0;
};

}  // namespace

struct DisplayInput::Connection {
    Display* display = nullptr;
    std::unique_ptr<RawInputWatch> watch;
};

DisplayInput::DisplayInput() : x(std::make_unique<Connection>()) {}

DisplayInput::~DisplayInput()
{
    if (x->display) XCloseDisplay(x->display);
}

bool DisplayInput::Open()
{
    x->display = XOpenDisplay(nullptr);
    if (!x->display) return false;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(x->display, &event, &error, &major, &minor)) {
        x->watch = std::make_unique<RawInputWatch>();
        return true;
    }
    XCloseDisplay(x->display);
    x->display = nullptr;
    return false;
}

void DisplayInput::MovePointer(int screenX, int screenY)
{
    if (!x->display) return;
    XTestFakeMotionEvent(x->display, DefaultScreen(x->display), screenX, screenY, CurrentTime);
    XSync(x->display, False);
}

void DisplayInput::LeftButton(bool down)
{
    if (!x->display) return;
    XTestFakeButtonEvent(x->display, Button1, down ? True : False, CurrentTime);
    XSync(x->display, False);
}

void DisplayInput::Click(int clicks, unsigned long apart) { Send(Clicks(clicks, apart)); }

std::vector<InputStep> DisplayInput::Clicks(int clicks, unsigned long apart)
{
    // Each later press that long after the release before it.
    std::vector<InputStep> steps;
    for (int click = 0; click < clicks; ++click) {
        steps.push_back({"", true, click == 0 ? 0 : apart});
        steps.push_back({"", false, 0});
    }
    return steps;
}

void DisplayInput::PressKeys(std::initializer_list<std::string> keys)
{
    std::vector<InputStep> steps;
    for (const std::string& key : keys) steps.push_back({key, true, 0});
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) steps.push_back({*key, false, 0});
    Send(steps);
}

std::vector<unsigned long> DisplayInput::Send(const std::vector<InputStep>& steps)
{
    if (!x->display) return {};
    // What went by before is not these steps'.
    x->watch->Taken();
    std::vector<unsigned> codes;
    bool held = false;
    // A delay of CurrentTime (0) is none.
    for (const InputStep& step : steps) {
        if (step.heldTogether != held) {
            held = step.heldTogether;
            if (held)
                XGrabServer(x->display);
            else
                XUngrabServer(x->display);
        }
        const Bool down = step.down ? True : False;
        codes.push_back(step.key.empty() ? 0u : XKeysymToKeycode(x->display, XStringToKeysym(step.key.c_str())));
        if (step.key.empty())
            XTestFakeButtonEvent(x->display, Button1, down, step.after);
        else
            XTestFakeKeyEvent(x->display, codes.back(), down, step.after);
    }
    if (held) XUngrabServer(x->display);
    XSync(x->display, False);
    // Each step is the next raw event of its key (or button) going its way.
    const std::vector<RawInputWatch::Step> taken = x->watch->Taken();
    std::vector<unsigned long> times;
    auto next = taken.begin();
    for (size_t i = 0; i < steps.size(); ++i) {
        while (next != taken.end() && (next->code != codes[i] || next->down != steps[i].down)) ++next;
        if (next == taken.end()) return {};
        times.push_back(next++->time);
    }
    return times;
}

namespace {

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Runs the requests with their failures ignored: the game's program makes
// and destroys windows of its own as it starts, and a window may go between
// a listing and a look at it (Xlib's own handler would end this process).
template <class Requests>
void IgnoringFailures(Display* display, Requests requests)
{
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(IgnoreError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
}

}  // namespace

struct OtherXWindow::Connection {
    Display* display = nullptr;
    Window own = 0;
    Window game = 0;
    // The display's pointer and keyboard, when the server has XTEST.
    DisplayInput hand;
    bool hasHand = false;

    // Waits for the window's next MapNotify (its StructureNotify events
    // selected on this connection).
    void WaitForMap(Window window)
    {
        XEvent event;
        do {
            XWindowEvent(display, window, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
    }
    bool IsShown(Window window)
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    void Focus(Window window)
    {
        // Only a viewable window may take the focus.
        if (window == 0 || !IsShown(window)) return;
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
};

OtherXWindow::OtherXWindow() : x(std::make_unique<Connection>()) {}

OtherXWindow::~OtherXWindow()
{
    if (!x->display) return;
    if (x->own) XDestroyWindow(x->display, x->own);
    XCloseDisplay(x->display);
}

bool OtherXWindow::Open()
{
    x->display = XOpenDisplay(nullptr);
    if (!x->display) return false;
    const int screen = DefaultScreen(x->display);
    x->own = XCreateSimpleWindow(x->display, RootWindow(x->display, screen), 0, 0, 64, 64, 0,
                                 BlackPixel(x->display, screen), WhitePixel(x->display, screen));
    XStoreName(x->display, x->own, "Another program");
    XSelectInput(x->display, x->own, StructureNotifyMask);
    XMapWindow(x->display, x->own);
    x->WaitForMap(x->own);
    x->hasHand = x->hand.Open();
    return true;
}

bool OtherXWindow::FindGame(const std::string& titleStart)
{
    if (!x->display) return false;
    // The game's window may not have reached the server yet: looked for
    // again for a while (wall time: the game runs on a real window).
    return WaitUntil(kShowsWithin, [&] { return FindGameOnce(titleStart); },
                     std::chrono::milliseconds(50));
}

namespace {

// A window's title: its name as Xlib reads it (a STRING property), else
// the name in UTF-8 (a message box titles itself so); empty without one.
std::string TitleOf(Display* display, Window window)
{
    std::string title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
        return title;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* text = nullptr;
    const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display, window, utf8Name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &text) == Success &&
        text) {
        if (format == 8) title.assign(reinterpret_cast<const char*>(text), count);
        XFree(text);
    }
    return title;
}

}  // namespace

bool OtherXWindow::FindGameOnce(const std::string& titleStart)
{
    x->game = 0;
    IgnoringFailures(x->display, [&] {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x->display, DefaultRootWindow(x->display), &root, &parent, &children, &count)) return;
        for (unsigned int i = 0; i < count && x->game == 0; ++i)
            if (TitleOf(x->display, children[i]).rfind(titleStart, 0) == 0) x->game = children[i];
        if (children) XFree(children);
        if (x->game) XSelectInput(x->display, x->game, StructureNotifyMask);
    });
    return x->game != 0;
}

void OtherXWindow::TakeFocus() { x->Focus(x->own); }

void OtherXWindow::CloseGame()
{
    if (!x->game) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x->game;
    event.xclient.message_type = XInternAtom(x->display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x->display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x->display, x->game, False, NoEventMask, &event);
    XSync(x->display, False);
}

void OtherXWindow::MinimiseGame()
{
    if (!x->game) return;
    XUnmapWindow(x->display, x->game);
    XSync(x->display, False);
}

void OtherXWindow::DestroyGame()
{
    if (!x->game) return;
    IgnoringFailures(x->display, [&] { XDestroyWindow(x->display, x->game); });
}

void OtherXWindow::CutGameConnection()
{
    if (!x->game) return;
    IgnoringFailures(x->display, [&] { XKillClient(x->display, x->game); });
}

void OtherXWindow::RestoreGame()
{
    if (!x->game) return;
    if (!x->IsShown(x->game)) {
        XMapWindow(x->display, x->game);
        XSync(x->display, False);
        x->WaitForMap(x->game);
    }
    x->Focus(x->game);
}

void OtherXWindow::ClickGame(int clientX, int clientY)
{
    if (!x->game) return;
    // Sent to the window as the server sends pointer events to it, without
    // the server's own pointer (ClickWithThePointer moves that): events a
    // program sent, with no time of the server's.
    // A motion and a button event carry the same place fields.
    const auto at = [&](auto& e, int type) {
        e.type = type;
        e.display = x->display;
        e.window = x->game;
        e.root = DefaultRootWindow(x->display);
        e.time = CurrentTime;
        e.x = clientX;
        e.y = clientY;
        e.same_screen = True;
    };
    XEvent event{};
    at(event.xmotion, MotionNotify);
    XSendEvent(x->display, x->game, False, PointerMotionMask, &event);
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent button{};
        at(button.xbutton, type);
        button.xbutton.button = Button1;
        button.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(x->display, x->game, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &button);
    }
    XSync(x->display, False);
}

void OtherXWindow::TypeOnGame(const std::string& key)
{
    if (!x->game) return;
    const KeyCode code = XKeysymToKeycode(x->display, XStringToKeysym(key.c_str()));
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = x->display;
        event.xkey.window = x->game;
        event.xkey.root = DefaultRootWindow(x->display);
        event.xkey.time = CurrentTime;
        event.xkey.keycode = code;
        event.xkey.same_screen = True;
        XSendEvent(x->display, x->game, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XSync(x->display, False);
}

bool OtherXWindow::ClickWithThePointer(int clientX, int clientY, int clicks, unsigned long apart)
{
    return ActWithThePointer(clientX, clientY, DisplayInput::Clicks(clicks, apart));
}

bool OtherXWindow::ActWithThePointer(int clientX, int clientY, const std::vector<InputStep>& steps,
                                     std::vector<unsigned long>* taken)
{
    int screenX = 0;
    int screenY = 0;
    if (!x->hasHand || !GameOrigin(screenX, screenY)) return false;
    x->hand.MovePointer(screenX + clientX, screenY + clientY);
    const std::vector<unsigned long> times = x->hand.Send(steps);
    if (taken) *taken = times;
    return true;
}

bool OtherXWindow::TypeOnTheKeyboard(const std::string& key)
{
    if (!x->hasHand) return false;
    x->hand.PressKeys({key});
    return true;
}

bool OtherXWindow::SendInput(const std::vector<InputStep>& steps, std::vector<unsigned long>* taken)
{
    if (!x->hasHand) return false;
    const std::vector<unsigned long> times = x->hand.Send(steps);
    if (taken) *taken = times;
    return true;
}

bool OtherXWindow::GameOrigin(int& screenX, int& screenY)
{
    if (!x->game) return false;
    Window child = 0;
    bool found = false;
    IgnoringFailures(x->display, [&] {
        found = XTranslateCoordinates(x->display, x->game, DefaultRootWindow(x->display), 0, 0, &screenX, &screenY,
                                      &child) != 0;
    });
    return found;
}

void OtherXWindow::MoveGame(int screenX, int screenY)
{
    if (!x->game) return;
    IgnoringFailures(x->display, [&] { XMoveWindow(x->display, x->game, screenX, screenY); });
}

void OtherXWindow::WarpPointer(int screenX, int screenY)
{
    if (!x->display) return;
    XWarpPointer(x->display, 0, DefaultRootWindow(x->display), 0, 0, 0, 0, screenX, screenY);
    XSync(x->display, False);
}

bool OtherXWindow::FindBoxButton(int& clientX, int& clientY)
{
    if (!x->game) return false;
    return WaitUntil(kShowsWithin, [&] { return FindBoxButtonOnce(clientX, clientY); },
                     std::chrono::milliseconds(50));
}

bool OtherXWindow::FindBoxButtonOnce(int& clientX, int& clientY)
{
    bool found = false;
    IgnoringFailures(x->display, [&] {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x->display, x->game, &attributes) || attributes.map_state != IsViewable) return;
        const int width = attributes.width;
        const int height = attributes.height;
        XImage* image = XGetImage(x->display, x->game, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) return;
        // The box's background shows in its bottom corner; up the middle
        // from there the first block is the button (its label drawn on it).
        const unsigned long background = XGetPixel(image, 0, height - 1);
        const auto differs = [&](int px, int py) { return XGetPixel(image, px, py) != background; };
        const int middle = width / 2;
        int bottom = height - 1;
        while (bottom >= 0 && !differs(middle, bottom)) --bottom;
        int top = bottom;
        while (top > 0 && differs(middle, top - 1)) --top;
        if (bottom < 0) {
            XDestroyImage(image);
            return;
        }
        const int row = (top + bottom) / 2;
        int left = middle;
        int right = middle;
        while (left > 0 && differs(left - 1, row)) --left;
        while (right + 1 < width && differs(right + 1, row)) ++right;
        // A button is a framed block: its whole edge stands out from the
        // background. A line of text, drawn before the buttons are, has
        // gaps between its letters.
        bool framed = bottom - top >= 8 && right - left >= 16;
        for (int px = left; framed && px <= right; ++px) framed = differs(px, top) && differs(px, bottom);
        for (int py = top; framed && py <= bottom; ++py) framed = differs(left, py) && differs(right, py);
        if (framed) {
            clientX = (left + right) / 2;
            clientY = row;
            found = true;
        }
        XDestroyImage(image);
    });
    return found;
}

}  // namespace testsupport
