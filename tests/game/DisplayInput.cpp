/*
 * Turns pointer, button and key requests into XTEST fake events on one Xlib connection, which Open
 * makes and the destructor closes. Until Open has connected, the input methods return without
 * doing anything.
 */
#include "game/DisplayInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace testsupport {

struct DisplayInput::Connection {
    Display* display = nullptr;
};

DisplayInput::DisplayInput() : x(std::make_unique<Connection>()) {}

DisplayInput::~DisplayInput()
{
    // Still null if Open was not called or could not connect, and XCloseDisplay must not be given
    // null.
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
    return XTestQueryExtension(x->display, &event, &error, &major, &minor) != False;
}

// Each call ends with the server having taken the events in: they are the
// server's to deliver when it returns.
void DisplayInput::MovePointer(int screenX, int screenY)
{
    if (!x->display) return;
    XTestFakeMotionEvent(x->display, DefaultScreen(x->display), screenX, screenY, CurrentTime);
    // Xlib buffers requests; the round trip sends them and waits, while False keeps this
    // connection's queued events.
    XSync(x->display, False);
}

void DisplayInput::LeftButton(bool down)
{
    if (!x->display) return;
    XTestFakeButtonEvent(x->display, Button1, down ? True : False, CurrentTime);
    XSync(x->display, False);
}

void DisplayInput::PressKeys(std::initializer_list<std::string> keys)
{
    if (!x->display) return;
    std::vector<KeyCode> codes;
    for (const std::string& key : keys) codes.push_back(XKeysymToKeycode(x->display, XStringToKeysym(key.c_str())));
    for (const KeyCode code : codes) XTestFakeKeyEvent(x->display, code, True, CurrentTime);
    // Last pressed is first released: {"Alt_L", "Return"} gives Alt down, Return down, Return up,
    // Alt up, so Alt is held for Return's whole stroke.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(x->display, *code, False, CurrentTime);
    XSync(x->display, False);
}

}  // namespace testsupport
