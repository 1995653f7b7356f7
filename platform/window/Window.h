#pragma once

// The main window below the framework: one or more top-level windows, a
// message queue with the classic window-message codes and parameter packing,
// a pump that turns display-system events into those messages, per-window
// timers, mouse capture, registered message ids, the single-instance lock and
// the OpenGL context.
//
// Two backends follow Platform::GetBackend():
//   SDL2      real windows; keyboard, text, mouse, wheel, focus, close, move
//             and size events become messages while the pump runs.
//   Headless  windows are records in memory; tests post messages, set the
//             screen and the pointer, and step the fake clock that drives
//             the timers. No GL context can be made.
//
// All coordinates are pixels. Window positions are the outer top-left corner
// (frame included); client coordinates start at the client area's top-left.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct Window;

// ------------------------------------------------------------ message codes

enum : uint32_t {
    WM_NULL = 0x0000,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUERYOPEN = 0x0013,
    WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_ENDSESSION = 0x0016,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_TOUCH = 0x0240,
    WM_DISPLAYCHANGE = 0x007E,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_USER = 0x0400,
};

// WM_SIZE wparam.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// WM_SYSCOMMAND wparam (low four bits masked off).
enum : uint32_t { SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170 };

// Mouse-message wparam flags.
enum : uint32_t {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};

// Extra information carried by mouse messages synthesised from touch input.
constexpr uint32_t kTouchSignatureMask = 0xFFFFFF00u;
constexpr uint32_t kTouchSignature = 0xFF515700u;

// Touch record flags.
enum : uint32_t {
    TOUCHEVENTF_MOVE = 0x0001,
    TOUCHEVENTF_DOWN = 0x0002,
    TOUCHEVENTF_UP = 0x0004,
    TOUCHEVENTF_PRIMARY = 0x0010,
};

// ------------------------------------------------------- virtual-key codes

enum : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,       // ;
    VK_OEM_PLUS = 0xBB,    // =
    VK_OEM_COMMA = 0xBC,   // ,
    VK_OEM_MINUS = 0xBD,   // -
    VK_OEM_PERIOD = 0xBE,  // .
    VK_OEM_2 = 0xBF,       // /
    VK_OEM_3 = 0xC0,       // `
    VK_OEM_4 = 0xDB,       // [
    VK_OEM_5 = 0xDC,       // backslash
    VK_OEM_6 = 0xDD,       // ]
    VK_OEM_7 = 0xDE,       // '
};

// ------------------------------------------------------------- messages

using WParam = uintptr_t;
using LParam = intptr_t;

struct Message {
    Window* window = nullptr;
    uint32_t message = WM_NULL;
    WParam wParam = 0;
    LParam lParam = 0;
    uint32_t extraInfo = 0;  // the touch signature on mouse messages made from touch
    // The message time: when the input the message carries was made, on
    // the millisecond clock TimeGetTime reads, however long it waited to be
    // fetched or dispatched. SDL2: for the display's input, when the display
    // server got it (the X server's stamp); for anything else, when it was
    // fetched. A posted message: when it was posted (headless: the fake
    // clock's time then).
    uint32_t time = 0;
};

inline LParam MakeLParam(int low, int high) {
    return static_cast<LParam>((static_cast<uint32_t>(low) & 0xFFFFu) |
                               ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}
inline int LowWord(uintptr_t value) { return static_cast<int>(value & 0xFFFFu); }
inline int HighWord(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFFu); }

// Window procedure: receives every message dispatched to its window.
using WindowProc = LParam (*)(Window* window, uint32_t message, WParam wParam, LParam lParam);

// The default handling: the answer is 0, and nothing happens except that
// Alt+F4 (WM_SYSKEYDOWN for F4 with the Alt bit, not a repeat) posts
// WM_CLOSE to the window.
LParam DefWindowProc(Window* window, uint32_t message, WParam wParam, LParam lParam);

// ------------------------------------------------------------- windows

enum class WindowStyle { Windowed, Fullscreen };

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Creates a hidden top-level window with the given outer position and size.
// The SDL2 backend creates it able to carry an OpenGL context. Null on failure.
Window* CreateMainWindow(const std::string& titleUtf8, WindowStyle style, int x, int y, int width,
                         int height, WindowProc proc);
void DestroyWindow(Window* window);
bool IsWindow(Window* window);

void ShowWindow(Window* window, bool visible);
bool IsWindowVisible(Window* window);
// Fullscreen covers the desktop at its own resolution.
void SetWindowStyle(Window* window, WindowStyle style);
WindowStyle GetWindowStyle(Window* window);
// Outer position and size (windowed style).
void MoveWindow(Window* window, int x, int y, int width, int height);
// Outer rectangle.
Rect GetWindowRect(Window* window);
Rect GetClientRect(Window* window);  // left and top are 0
// The outer size a client area of w x h has with the windowed style.
void AdjustWindowSize(int& width, int& height);

void MinimiseWindow(Window* window);
void RestoreWindow(Window* window);
bool IsMinimised(Window* window);
// Puts the window in front and gives it the keyboard focus.
void SetForegroundWindow(Window* window);
// The window of this process that has the focus, or null.
Window* GetActiveWindow();

// The outer rectangle in the normal (not minimised, not fullscreen) state
// and whether the window is shown normally.
struct Placement {
    Rect normal;
    bool shownNormal = true;
    bool minimised = false;
};
Placement GetWindowPlacement(Window* window);

// Size of the primary display and its usable area (without panels).
void GetScreenSize(int& width, int& height);
Rect GetWorkArea();

// ------------------------------------------------------------- mouse

// While captured, mouse messages keep coming to the window when the pointer
// leaves it.
void SetCapture(Window* window);
void ReleaseCapture();
Window* GetCapture();

// Pointer position in client coordinates of the window, where the display
// system has it now (not the place of the last mouse event), and whether the
// pointer is over it.
bool GetCursorPos(Window* window, int& x, int& y, bool& overWindow);
void SetCursorPos(Window* window, int x, int y);

// ------------------------------------------------------------- pump

// Takes the oldest pending message (events of the display system are turned
// into messages first). False when none is waiting.
bool PeekMessage(Message& out);
// Hands the message to its window's procedure and returns the answer. A
// message for a window that no longer exists answers 0.
LParam DispatchMessage(const Message& message);
// The extra information of the message being dispatched (0 outside a dispatch).
uint32_t GetMessageExtraInfo();
// The time of the message being dispatched (Message::time); outside a
// dispatch, the time now.
uint32_t GetMessageTime();
// Whether a window has been asked to close and the request still waits: a
// WM_CLOSE in the queue, or a close or quit among the display system's
// events (with fetch, the display's new events are fetched for the look
// first; they stay queued for PeekMessage). For long work on the main
// thread that gives up when the program is to end.
bool IsCloseWaiting(bool fetch = true);
// Appends a message to the queue, made now.
void PostMessage(Window* window, uint32_t message, WParam wParam, LParam lParam,
                 uint32_t extraInfo = 0);
// Calls the window's procedure at once.
LParam SendMessage(Window* window, uint32_t message, WParam wParam, LParam lParam);

// A window timer: WM_TIMER with wparam id arrives every period milliseconds
// of Platform::TimeGetTime (at most one waits in the queue at a time).
void SetTimer(Window* window, uintptr_t id, uint32_t periodMs);
void KillTimer(Window* window, uintptr_t id);

// Message ids shared by name within the process (0xC000 to 0xFFFF; the
// same name gives the same id). 0 for an empty name.
uint32_t RegisterWindowMessage(const std::string& name);

// ------------------------------------------------------- single instance

// One running instance per name: a lock file "<name>.lock" in the folder,
// held with flock, and a FIFO "<name>.fifo" beside it through which a later
// instance wakes the holder. The holder's pump posts the message registered
// under the same name, with wparam 0 and lparam 0, to each of its windows.
struct InstanceLock;

// alreadyRunning is set when another holder exists; the result is then null.
// Null also when the folder cannot hold the files (alreadyRunning false).
InstanceLock* AcquireInstanceLock(const std::string& folder, const std::string& name,
                                  bool& alreadyRunning);
void ReleaseInstanceLock(InstanceLock* lock);
// Wakes the holder of the name in the folder; false when there is none.
bool SignalInstance(const std::string& folder, const std::string& name);

// ------------------------------------------------------------- OpenGL

struct GLContext;

// Double-buffered RGBA 8888 with a 16-bit depth buffer, compatibility
// profile; made current on the calling thread. Null when no context can be
// made (always in the headless backend).
GLContext* CreateGLContext(Window* window);
bool MakeCurrent(Window* window, GLContext* context);
void DeleteGLContext(GLContext* context);
void SwapBuffers(Window* window);
bool HasCurrentGLContext();
void* GetGLProcAddress(const char* name);
bool SetSwapInterval(int interval);
int GetSwapInterval();
// Colour and depth bits of the current context's frame buffer.
void GetGLBufferBits(int& colourBits, int& depthBits);

// ------------------------------------------------------------- test hooks

namespace WindowTest {

// Headless: the screen and work area sizes (default 1920 x 1080, the work
// area the whole screen) and the pointer position in screen coordinates.
void SetScreen(int width, int height, const Rect& workArea);
void SetPointer(int screenX, int screenY);
// Headless: which window has the focus (null for none).
void SetActiveWindow(Window* window);
// A message posted as made at that time (Message::time), not now: input
// the player made while the program was busy.
void PostMessageMadeAt(Window* window, uint32_t message, WParam wParam, LParam lParam, uint32_t time);
// Number of messages waiting.
size_t PendingMessages();
// How many messages DefWindowProc has been given so far.
size_t DefaultHandlings();
// Drops every window, timer and message (between tests).
void Reset();

// SDL2: synthetic input pushed into the display system's event queue, so
// that the pump translates it like real input. Keys are named by
// virtual-key code; modifiers by held virtual keys (VK_SHIFT, VK_CONTROL,
// VK_MENU). Text is UTF-8.
void PushKey(Window* window, int vk, bool down, bool repeat = false);
// A key of another keyboard layout: the key at the place of placeVk on a US
// keyboard, whose layout gives it the character layoutChar.
void PushLayoutKey(Window* window, uint32_t layoutChar, int placeVk, bool down);
void PushText(Window* window, const std::string& textUtf8);
void PushMouseMotion(Window* window, int x, int y, bool fromTouch = false);
void PushMouseButton(Window* window, int x, int y, int button, bool down);  // 1 left, 2 middle, 3 right
void PushMouseWheel(Window* window, int steps);
void PushFocus(Window* window, bool gained);
void PushClose(Window* window);
// The display system's quit (SDL_QUIT), as SDL reports a termination request.
void PushQuit();

}  // namespace WindowTest

}  // namespace Platform
