/*
 * Builds a window and message-queue layer on SDL, with a headless mode in which windows are plain
 * records without an SDL window. PeekMessage first pumps the sources (close requests, SDL events,
 * timers, wake-up pipes), which append to one queue, and then hands out the oldest message;
 * DispatchMessage passes it to the window's procedure. Windows, queue, timers, capture and input
 * state share one WindowState reached through S(); no lock guards it, so calls belong on one
 * thread. Public calls look a Window pointer up in the list of live windows before they follow it.
 * The WindowTest functions set the headless state or push SDL events that take the same path as
 * real input.
 */
#include "platform/window/Window.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Platform.h"
#include "platform/SdlServices.h"
#include "platform/window/Icon.h"
#include "platform/window/XDisplay.h"

namespace Platform {

// Belongs to WindowState::windows from CreateMainWindow until DestroyWindow deletes it. A null sdl
// marks a headless window, and the functions that act on one window choose their branch by that
// pointer.
struct Window {
    WindowProc proc = nullptr;
    std::string title;
    WindowStyle style = WindowStyle::Windowed;
    // MoveWindow updates it in either style, and SetWindowStyle puts the window back here when it
    // leaves fullscreen.
    Rect normal;  // outer rectangle in the windowed state
    bool visible = false;
    bool minimised = false;
    SDL_Window* sdl = nullptr;
    // Kept because SDL events name their window by number, which FromSdlId matches against this.
    uint32_t sdlId = 0;
    bool hasIcon = false;
    IconPicture icon;  // kept for tests
};

// Belongs to the caller from CreateGLContext until DeleteGLContext; destroying the window does not
// free it.
struct GLContext {
    SDL_GLContext context = nullptr;
};

namespace {

// Known by window and id together. SetTimer removes an older timer with the same pair first, so a
// pair occurs once at most.
struct Timer {
    Window* window = nullptr;
    uintptr_t id = 0;
    uint32_t period = 0;
    uint32_t last = 0;
};

// The receiving end of an instance's wake-up pipe. fifo stays -1 when the pipe could not be made,
// and PollChannels then passes over it.
struct InstanceChannel {
    std::string name;
    int fifo = -1;
};

struct WindowState {
    // In order of creation, which matters to FirstSdlWindow: the earliest SDL window stands in
    // where an event or a frame size has no window of its own.
    std::vector<Window*> windows;
    std::deque<Message> queue;
    std::vector<Timer> timers;
    std::map<std::string, uint32_t> registered;
    // Ids run from 0xC000 to 0xFFFF, room for 16384 names. The counter is wider than 16 bits so
    // that it can reach 0x10000 and show that the range is used up.
    uint32_t nextRegistered = 0xC000;
    // Follows the focus events as they are translated. Without SDL windows it is the only record
    // of the active window.
    Window* active = nullptr;
    Window* capture = nullptr;
    // Headless display.
    int screenW = 1920;
    int screenH = 1080;
    Rect workArea{0, 0, 1920, 1080};
    int pointerX = 0;
    int pointerY = 0;
    // SDL input state.
    uint32_t buttonsHeld = 0;
    uint16_t keyMods = 0;  // of the last key event
    bool pointerOver = false;
    // 0 until the first reading, which CheckDisplayChange stores without telling the windows of a
    // change.
    int desktopW = 0;
    int desktopH = 0;
    // The display server's input that the next SDL event carries (told by
    // the window-system message SDL fetched it with, just before it).
    XDisplay::ServerInput serverInput;
    // While an SDL event is translated: when its input was made, the time
    // of the messages it becomes.
    bool translating = false;
    uint32_t translatedTime = 0;
    std::vector<InstanceChannel> channels;
};

WindowState& S()
{
    // Lives to the end of the process: a call of exit from any point of the
    // run (a library's error handler) finds it whole.
    static WindowState* state = new WindowState;
    return *state;
}

// Compares addresses and never follows the pointer, so a null pointer or one to a destroyed window
// may be passed.
bool Alive(Window* window)
{
    auto& w = S().windows;
    return window != nullptr && std::find(w.begin(), w.end(), window) != w.end();
}

// Gives null for a window that has been destroyed while its events were still waiting in SDL;
// callers then drop the event or fall back to the first SDL window.
Window* FromSdlId(uint32_t id)
{
    for (Window* w : S().windows) {
        if (w->sdl != nullptr && w->sdlId == id) return w;
    }
    return nullptr;
}

// A null result also serves as the sign that there is no SDL window, by which the pump leaves
// SDL's event queue alone in a headless run.
Window* FirstSdlWindow()
{
    for (Window* w : S().windows) {
        if (w->sdl != nullptr) return w;
    }
    return nullptr;
}

// Gives the frame's thickness on each side. With no SDL window of its own to measure, it borrows
// the frame of the first SDL window, which lets sizes be worked out before a window exists.
// Everything is 0 for a fullscreen window, without SDL windows, or when SDL cannot tell.
void Borders(Window* window, int& left, int& top, int& right, int& bottom)
{
    left = top = right = bottom = 0;
    SDL_Window* sdl = window != nullptr ? window->sdl : nullptr;
    if (sdl == nullptr) {
        Window* any = FirstSdlWindow();
        sdl = any != nullptr ? any->sdl : nullptr;
    }
    if (sdl != nullptr && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN)) {
        // SDL takes the sides in the order top, left, bottom, right, unlike this function's own
        // parameters.
        if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) != 0) {
            left = top = right = bottom = 0;
        }
    }
}

// Gives the client area the place and size it has inside the outer
// rectangle with the window's current frame.
void PlaceInsideFrame(Window* window, const Rect& outer)
{
    int left, top, right, bottom;
    Borders(window, left, top, right, bottom);
    // SDL sizes and places the client area, so the frame comes off. An outer 640 x 480 at (100,
    // 100) with borders of 4 left, 24 top, 4 right and 4 bottom becomes 632 x 452 at (104, 124).
    // SDL refuses sizes below 1, hence the lower limit.
    SDL_SetWindowSize(window->sdl, std::max(1, outer.Width() - left - right),
                      std::max(1, outer.Height() - top - bottom));
    SDL_SetWindowPosition(window->sdl, outer.left + left, outer.top + top);
}

// ------------------------------------------------------------ key mapping

struct KeyPair {
    // A keycode in kKeys but a scancode in kPlaces, where the users of that table cast between the
    // two types.
    SDL_Keycode sdl;
    int vk;
};

// Searched from the start in both directions, so the order counts where a code occurs twice:
// VK_RETURN leads back to the main Return key, not to the keypad's, and VK_SHIFT to the left Shift
// key.
const KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB}, {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN}, {SDLK_LSHIFT, VK_SHIFT}, {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL}, {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU}, {SDLK_PAUSE, VK_PAUSE}, {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_SPACE, VK_SPACE}, {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_END, VK_END}, {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT}, {SDLK_UP, VK_UP}, {SDLK_RIGHT, VK_RIGHT}, {SDLK_DOWN, VK_DOWN},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_INSERT, VK_INSERT}, {SDLK_DELETE, VK_DELETE},
    {SDLK_LGUI, VK_LWIN}, {SDLK_RGUI, VK_RWIN}, {SDLK_APPLICATION, VK_APPS},
    {SDLK_KP_0, VK_NUMPAD0}, {SDLK_KP_1, VK_NUMPAD0 + 1}, {SDLK_KP_2, VK_NUMPAD0 + 2},
    {SDLK_KP_3, VK_NUMPAD0 + 3}, {SDLK_KP_4, VK_NUMPAD0 + 4}, {SDLK_KP_5, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_NUMPAD0 + 6}, {SDLK_KP_7, VK_NUMPAD0 + 7}, {SDLK_KP_8, VK_NUMPAD0 + 8},
    {SDLK_KP_9, VK_NUMPAD0 + 9}, {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_SEMICOLON, VK_OEM_1}, {SDLK_EQUALS, VK_OEM_PLUS}, {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS}, {SDLK_PERIOD, VK_OEM_PERIOD}, {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3}, {SDLK_LEFTBRACKET, VK_OEM_4}, {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
};

// Keys of the main block whose layout gives them no code above: the key's
// place on the keyboard decides, as virtual-key codes do for letters on
// layouts without Latin letters and for the digit row (a French layout gives
// "&" for the 1 key, a Russian one Cyrillic letters).
const KeyPair kPlaces[] = {
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
};

int VkFromPlace(SDL_Scancode place)
{
    if (place >= SDL_SCANCODE_A && place <= SDL_SCANCODE_Z) return 'A' + (place - SDL_SCANCODE_A);
    // Scancodes place 0 after 9, so 1 to 9 form one run and 0 is matched by itself. Keycodes are
    // in character order and need no such split.
    if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_9) return '1' + (place - SDL_SCANCODE_1);
    if (place == SDL_SCANCODE_0) return '0';
    for (const KeyPair& k : kPlaces) {
        if (k.sdl == static_cast<SDL_Keycode>(place)) return k.vk;
    }
    return 0;
}

// The layout's own letter wins over the place: the key that a French layout marks A sends SDLK_a
// and gives 'A', though it sits where other layouts have Q. A result of 0 means no code, and the
// key event is then dropped.
int VkFromSdl(SDL_Keycode key, SDL_Scancode place)
{
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    for (const KeyPair& k : kKeys) {
        if (k.sdl == key) return k.vk;
    }
    return VkFromPlace(place);
}

// The way back, used to make key events for tests. The left and right codes are matched before the
// table, which knows only the codes without a side.
SDL_Keycode SdlFromVk(int vk)
{
    if (vk >= 'A' && vk <= 'Z') return SDLK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return SDLK_0 + (vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 12) return SDLK_F1 + (vk - VK_F1);
    if (vk == VK_LSHIFT) return SDLK_LSHIFT;
    if (vk == VK_RSHIFT) return SDLK_RSHIFT;
    if (vk == VK_LCONTROL) return SDLK_LCTRL;
    if (vk == VK_RCONTROL) return SDLK_RCTRL;
    if (vk == VK_LMENU) return SDLK_LALT;
    if (vk == VK_RMENU) return SDLK_RALT;
    for (const KeyPair& k : kKeys) {
        if (k.vk == vk) return k.sdl;
    }
    return SDLK_UNKNOWN;
}

// The character a key gives through the keyboard translation, for the keys
// whose characters no text event carries: control characters with Ctrl,
// system characters with Alt, and the editing keys.
void PostKeyCharacters(Window* window, int vk, uint16_t mod)
{
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool letter = vk >= 'A' && vk <= 'Z';
    const bool digit = vk >= '0' && vk <= '9';
    // Ctrl and Alt together pass through this branch and both below with no character: the pair
    // may stand for AltGr, whose character arrives as text.
    if (alt && !ctrl) {
        int ch = 0;
        // Alt+F gives 'f' and Alt+Shift+F gives 'F'. Caps Lock is not looked at, which is why the
        // text handler compares without regard to case.
        if (letter) ch = shift ? vk : vk - 'A' + 'a';
        else if (digit || vk == VK_SPACE) ch = vk;
        else if (vk == VK_RETURN) ch = '\r';
        // The low bits hold a repeat count of 1, and bit 29 says that Alt was held.
        if (ch != 0) PostMessage(window, WM_SYSCHAR, static_cast<WParam>(ch), 1 | (1 << 29));
        return;
    }
    int ch = 0;
    if (ctrl && !alt) {
        if (letter) ch = vk - 'A' + 1;  // Ctrl+A gives 1, Ctrl+C gives 3
        else if (vk == VK_OEM_4) ch = 27;
        else if (vk == VK_OEM_5) ch = 28;
        else if (vk == VK_OEM_6) ch = 29;
        else if (vk == VK_RETURN) ch = 10;
        else if (vk == VK_BACK) ch = 127;
    } else if (!ctrl && !alt) {
        // Only the editing keys are handled here. Printable characters come with SDL_TEXTINPUT,
        // and posting them here too would type them twice.
        if (vk == VK_RETURN) ch = '\r';
        else if (vk == VK_BACK) ch = 8;
        else if (vk == VK_TAB) ch = 9;
        else if (vk == VK_ESCAPE) ch = 27;
    }
    if (ch != 0) PostMessage(window, WM_CHAR, static_cast<WParam>(ch), 1);
}

void PostUtf8Text(Window* window, const char* text)
{
    std::wstring wide = Utf8ToWide(text);
    for (wchar_t ch : wide) {
        // The step through uint32_t keeps a negative wchar_t from being sign-extended when it is
        // widened.
        PostMessage(window, WM_CHAR, static_cast<WParam>(static_cast<uint32_t>(ch)), 1);
    }
}

// Buttons come from the events translated so far, so they agree with the order of the queue, while
// Shift and Ctrl are SDL's present state. A button handler must update buttonsHeld before it calls
// this.
uint32_t MouseKeyFlags()
{
    uint32_t flags = S().buttonsHeld;
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

uint32_t ButtonFlag(int sdlButton)
{
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return MK_LBUTTON;
        case SDL_BUTTON_RIGHT: return MK_RBUTTON;
        case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
        default: return 0;
    }
}

// Compares the first display's desktop size with the last one seen and tells every window when it
// differs. The first reading only sets the starting point, as there is nothing yet to compare it
// with.
void CheckDisplayChange()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    WindowState& s = S();
    if (s.desktopW == 0) {
        s.desktopW = mode.w;
        s.desktopH = mode.h;
        return;
    }
    if (mode.w == s.desktopW && mode.h == s.desktopH) return;
    s.desktopW = mode.w;
    s.desktopH = mode.h;
    for (Window* w : s.windows) {
        // wParam carries the colour depth, given as 32 whatever the mode's format is; lParam
        // carries the new width and height.
        PostMessage(w, WM_DISPLAYCHANGE, 32, MakeLParam(mode.w, mode.h));
    }
}

// The time of the messages an SDL event becomes, while it is translated.
class TranslatedTime {
public:
    explicit TranslatedTime(uint32_t time)
    {
        S().translating = true;
        S().translatedTime = time;
    }
    // Runs on each return path of TranslateSdlEvent, so messages posted later by timers and
    // channels take the current time again. It clears the flag rather than restoring an earlier
    // value, so two of these must not be nested.
    ~TranslatedTime() { S().translating = false; }
    TranslatedTime(const TranslatedTime&) = delete;
    TranslatedTime& operator=(const TranslatedTime&) = delete;
};

void TranslateSdlEvent(const SDL_Event& e)
{
    WindowState& s = S();
    if (e.type == SDL_SYSWMEVENT) {
        XDisplay::EndIfWindowDestroyed(e);
        // Held for one event only: the exchange below clears it, so that the time cannot stick to
        // a later, unrelated event.
        s.serverInput = XDisplay::InputOf(e);
        return;
    }
    // SDL stamps its events with the time it fetched them, which a slow
    // frame puts late: the input's own time is the server's, when the event
    // comes from the server's event of input just before it.
    const XDisplay::ServerInput server = std::exchange(s.serverInput, XDisplay::ServerInput{});
    // The server's time counts only when it was told for this same type of event. A key message
    // followed by SDL_KEYDOWN gives madeAt; if another kind of event comes instead, the messages
    // get the current time.
    const TranslatedTime time(server.sdlType != 0 && server.sdlType == e.type ? server.madeAt : TimeGetTime());
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Window* w = FromSdlId(e.key.windowID);
            // Keys with an unknown window go to the first SDL window, whereas mouse events without
            // a known window are dropped.
            if (w == nullptr) w = FirstSdlWindow();
            if (w == nullptr) return;
            const int vk = VkFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
            if (vk == 0) return;
            const uint16_t mod = e.key.keysym.mod;
            // Text events carry no modifiers, so the SDL_TEXTINPUT that follows this key reads
            // them from here.
            s.keyMods = mod;
            const bool down = e.type == SDL_KEYDOWN;
            // The release of Alt arrives with the modifier already cleared, so the key itself is
            // tested as well; otherwise its release would not count as a system key.
            const bool alt = (mod & KMOD_ALT) != 0 || vk == VK_MENU;
            const bool ctrl = (mod & KMOD_CTRL) != 0;
            // Alt combinations and F10 are system keys, unless Ctrl is held too.
            const bool sys = (alt && !ctrl) || vk == VK_F1 + 9;
            // The layout is that of the Windows key messages: repeat count in the low 16 bits,
            // scancode in bits 16 to 23, then bit 29 for Alt, bit 30 for a key that was already
            // down and bit 31 for a release. The scancode is SDL's own number: releasing A,
            // scancode 4, gives 0xC0040001.
            uint32_t lp = 1u | ((static_cast<uint32_t>(e.key.keysym.scancode) & 0xFFu) << 16);
            if (alt) lp |= 1u << 29;
            if (down && e.key.repeat) lp |= 1u << 30;
            if (!down) lp |= (1u << 30) | (1u << 31);
            const uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
            PostMessage(w, msg, static_cast<WParam>(vk), static_cast<LParam>(lp));
            // The character follows its key-down message, also for repeats. It is posted at once,
            // so that when the key's text event comes next, a WM_SYSCHAR still stands at the back
            // of the queue for the AltGr test below.
            if (down) PostKeyCharacters(w, vk, mod);
            return;
        }
        case SDL_TEXTINPUT: {
            Window* w = FromSdlId(e.text.windowID);
            if (w == nullptr) w = FirstSdlWindow();
            if (w == nullptr) return;
            // The modifiers of the key that typed the text. Characters typed
            // with Ctrl or Alt come from the key itself, except where the
            // layout makes Ctrl+Alt or the right Alt key AltGr.
            const uint16_t mod = s.keyMods;
            const bool ctrl = (mod & KMOD_CTRL) != 0;
            const bool alt = (mod & KMOD_ALT) != 0;
            // Entered when exactly one of Ctrl and Alt is held and no AltGr is reported. Plain and
            // shifted text, Ctrl+Alt and AltGr go straight to WM_CHAR.
            if ((ctrl || alt) && !(ctrl && alt) && (mod & KMOD_MODE) == 0) {
                // With Ctrl or the left Alt, PostKeyCharacters has already dealt with the key, so
                // its text is dropped.
                if (ctrl || (mod & KMOD_RALT) == 0) return;
                // Right Alt alone: the key's own letter is plain Alt and stays
                // the system character; another character is AltGr's and
                // takes the system character's place.
                const std::wstring wide = Utf8ToWide(e.text.text);
                // Right Alt+E has left a WM_SYSCHAR 'e' here. If the text is also "e", the system
                // character stays and the text is dropped; if the text is the euro sign, the
                // system character is taken out and a WM_CHAR follows instead.
                if (!s.queue.empty() && s.queue.back().window == w &&
                    s.queue.back().message == WM_SYSCHAR) {
                    const auto own = static_cast<wint_t>(s.queue.back().wParam);
                    if (wide.size() == 1 && std::towlower(static_cast<wint_t>(wide[0])) == std::towlower(own)) {
                        return;
                    }
                    s.queue.pop_back();
                }
            }
            PostUtf8Text(w, e.text.text);
            return;
        }
        case SDL_MOUSEMOTION: {
            // A captured window receives the motion whichever window the event names.
            Window* w = s.capture != nullptr ? s.capture : FromSdlId(e.motion.windowID);
            if (w == nullptr) return;
            int x = e.motion.x;
            int y = e.motion.y;
            if (s.capture != nullptr && s.capture->sdl != nullptr &&
                FromSdlId(e.motion.windowID) != s.capture) {
                // The event's coordinates belong to the window it names. For a capture held by
                // another window they are worked out anew from the desktop position: a pointer at
                // 500 with the capturing window at 600 gives x = -100.
                int gx = 0, gy = 0, wx = 0, wy = 0;
                SDL_GetGlobalMouseState(&gx, &gy);
                SDL_GetWindowPosition(s.capture->sdl, &wx, &wy);
                x = gx - wx;
                y = gy - wy;
            }
            // SDL also makes mouse events out of touches. The mark travels with the message, and a
            // window procedure reads it with GetMessageExtraInfo.
            const uint32_t extra = e.motion.which == SDL_TOUCH_MOUSEID ? kTouchSignature : 0;
            PostMessage(w, WM_MOUSEMOVE, MouseKeyFlags(), MakeLParam(x, y), extra);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Window* w = s.capture != nullptr ? s.capture : FromSdlId(e.button.windowID);
            if (w == nullptr) return;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            uint32_t msg = 0;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
                case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
                case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
                // Other buttons have no message here and leave buttonsHeld as it is.
                default: return;
            }
            // Done before MouseKeyFlags is called, so a press message includes its own button
            // among the flags and a release message does not.
            if (down) s.buttonsHeld |= ButtonFlag(e.button.button);
            else s.buttonsHeld &= ~ButtonFlag(e.button.button);
            const uint32_t extra = e.button.which == SDL_TOUCH_MOUSEID ? kTouchSignature : 0;
            PostMessage(w, msg, MouseKeyFlags(), MakeLParam(e.button.x, e.button.y), extra);
            return;
        }
        case SDL_MOUSEWHEEL: {
            Window* w = FromSdlId(e.wheel.windowID);
            if (w == nullptr) return;
            int steps = e.wheel.y;
            // SDL reports flipped scrolling with the sign reversed; this turns it back.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            // Wheel messages carry the position on the desktop, while motion and button messages
            // are relative to the client area. The capture plays no part here.
            int gx = 0, gy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            // The turn goes into the upper 16 bits as a signed number, 120 for a step: one step
            // down is -120, or 0xFF88, giving 0xFF880000 with no flags. The masks keep a negative
            // turn from spilling into the flags.
            const WParam wp = (MouseKeyFlags() & 0xFFFFu) |
                              ((static_cast<uint32_t>(steps * 120) & 0xFFFFu) << 16);
            PostMessage(w, WM_MOUSEWHEEL, wp, MakeLParam(gx, gy));
            return;
        }
        case SDL_WINDOWEVENT: {
            Window* w = FromSdlId(e.window.windowID);
            if (w == nullptr) return;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: PostMessage(w, WM_CLOSE, 0, 0); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    s.active = w;
                    PostMessage(w, WM_ACTIVATEAPP, 1, 0);
                    PostMessage(w, WM_SETFOCUS, 0, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The other window's gain may have been translated before this loss, and must
                    // not be undone by it.
                    if (s.active == w) s.active = nullptr;
                    PostMessage(w, WM_ACTIVATEAPP, 0, 0);
                    PostMessage(w, WM_KILLFOCUS, 0, 0);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    PostMessage(w, WM_MOVE, 0, MakeLParam(e.window.data1, e.window.data2));
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    PostMessage(w, WM_SIZE, SIZE_RESTORED, MakeLParam(e.window.data1, e.window.data2));
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    w->minimised = true;
                    PostMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
                    break;
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED: {
                    w->minimised = false;
                    int cw = 0, ch = 0;
                    // The maximised and restored events bring no size with them, so SDL is asked
                    // for it.
                    SDL_GetWindowSize(w->sdl, &cw, &ch);
                    PostMessage(w, WM_SIZE,
                                e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                                MakeLParam(cw, ch));
                    break;
                }
                case SDL_WINDOWEVENT_EXPOSED: PostMessage(w, WM_PAINT, 0, 0); break;
                case SDL_WINDOWEVENT_ENTER: s.pointerOver = true; break;
                case SDL_WINDOWEVENT_LEAVE: s.pointerOver = false; break;
                default: break;
            }
            return;
        }
        case SDL_DISPLAYEVENT: CheckDisplayChange(); return;
        case SDL_QUIT:
            // A termination request from outside (a signal): ask to close.
            for (Window* w : s.windows) PostMessage(w, WM_CLOSE, 0, 0);
            return;
        default: return;
    }
}

bool QueueHas(Window* window, uint32_t message, WParam wParam)
{
    for (const Message& m : S().queue) {
        if (m.window == window && m.message == message && m.wParam == wParam) return true;
    }
    return false;
}

void RunTimers()
{
    WindowState& s = S();
    const uint32_t now = TimeGetTime();
    bool fired = false;
    for (Timer& t : s.timers) {
        // The unsigned difference stays right when the clock wraps: with last at 0xFFFFFFF0 and
        // now at 0x54 it is 0x64, so a period of 100 is due.
        if (now - t.last >= t.period) {
            // The next period counts from now, so missed ticks are not made up: a timer of 100 set
            // at 0 and first looked at at 250 is next due at 350.
            t.last = now;
            // At most one tick of a timer waits in the queue. Without this test a slow frame would
            // let WM_TIMER messages pile up.
            if (!QueueHas(t.window, WM_TIMER, t.id)) {
                PostMessage(t.window, WM_TIMER, t.id, 0);
                fired = true;
            }
        }
    }
    // A tick is also used to look at the screen size, so that a change is noticed even without a
    // display event. SDL is left alone when it has no window here.
    if (fired && FirstSdlWindow() != nullptr) CheckDisplayChange();
}

void PollChannels()
{
    WindowState& s = S();
    for (InstanceChannel& c : s.channels) {
        if (c.fifo < 0) continue;
        char buffer[64];
        bool woken = false;
        // Empties the pipe, so several wake-ups since the last look become one message. The pipe
        // is non-blocking: a read of the empty pipe fails instead of waiting, and that ends the
        // loop.
        for (;;) {
            const ssize_t n = ::read(c.fifo, buffer, sizeof buffer);
            if (n > 0) {
                woken = true;
                continue;
            }
            break;
        }
        if (woken) {
            // Windows recognise the wake-up by registering the same instance name, which gives
            // them the same id.
            const uint32_t id = RegisterWindowMessage(c.name);
            for (Window* w : s.windows) PostMessage(w, id, 0, 0);
        }
    }
}

void PumpSources()
{
    // A close request from outside (a signal) reaches every window, whether
    // or not it has the focus; one made before any window waits for it.
    if (!S().windows.empty() && TakeCloseRequest()) {
        for (Window* w : S().windows) PostMessage(w, WM_CLOSE, 0, 0);
    }
    if (FirstSdlWindow() != nullptr) {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) TranslateSdlEvent(e);
    }
    // Timers come after the SDL events, so a tick that falls due now queues behind the input
    // fetched in the same round.
    RunTimers();
    PollChannels();
}

}  // namespace

// ------------------------------------------------------------------ pump

namespace {
uint32_t g_extraInfo = 0;
bool g_dispatching = false;
uint32_t g_messageTime = 0;
// Counts the calls of DefWindowProc, read by WindowTest::DefaultHandlings.
size_t g_defaultHandlings = 0;
}

// Apart from Alt+F4 it does nothing with a message. WM_CLOSE in particular does not destroy the
// window here, so the window procedure has to act on it.
LParam DefWindowProc(Window* window, uint32_t message, WParam wParam, LParam lParam)
{
    ++g_defaultHandlings;
    // Alt+F4 asks the window to close, as the system menu would; a held
    // key does not ask again.
    const auto flags = static_cast<uint32_t>(lParam);
    if (message == WM_SYSKEYDOWN && wParam == static_cast<WParam>(VK_F1 + 3) &&
        (flags & (1u << 29)) != 0 && (flags & (1u << 30)) == 0) {
        PostMessage(window, WM_CLOSE, 0, 0);
    }
    return 0;
}

uint32_t GetMessageExtraInfo() { return g_extraInfo; }

// While a message is dispatched this is the time the message carries, which for input may lie well
// before now; outside a dispatch it is the current time.
uint32_t GetMessageTime() { return g_dispatching ? g_messageTime : TimeGetTime(); }

// Never waits: false means that nothing is queued, and out is then left as it was. The sources are
// pumped on every call, even when messages are already waiting.
bool PeekMessage(Message& out)
{
    PumpSources();
    WindowState& s = S();
    if (s.queue.empty()) return false;
    out = s.queue.front();
    s.queue.pop_front();
    return true;
}

// Looks for a close request without taking or translating anything, so the request still comes
// through PeekMessage afterwards. With fetch false only the events SDL has already collected are
// seen.
bool IsCloseWaiting(bool fetch)
{
    for (const Message& m : S().queue)
        if (m.message == WM_CLOSE) return true;
    if (FirstSdlWindow() == nullptr) return false;
    // Collects new input into SDL's own queue only; the message queue does not change.
    if (fetch) SDL_PumpEvents();
    SDL_Event events[256];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    // At most 256 window events are looked at. On failure n is -1 and the loop does not run.
    const int n = SDL_PeepEvents(events, 256, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && FromSdlId(events[i].window.windowID) != nullptr)
            return true;
    // A window destroyed by another program ends the program at once.
    const int messages = SDL_PeepEvents(events, 256, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
    for (int i = 0; i < messages; ++i) XDisplay::EndIfWindowDestroyed(events[i]);
    return false;
}

LParam DispatchMessage(const Message& message)
{
    // The window may have been destroyed after the message was taken from the queue. A message
    // posted to a null window also ends here.
    if (!Alive(message.window) || message.window->proc == nullptr) return 0;
    // Dispatches nest when a procedure calls SendMessage. The outer message's values are put back
    // afterwards, so the outer procedure still reads its own time and extra information.
    const uint32_t savedExtraInfo = g_extraInfo;
    const bool savedDispatching = g_dispatching;
    const uint32_t savedTime = g_messageTime;
    g_extraInfo = message.extraInfo;
    g_dispatching = true;
    g_messageTime = message.time;
    const LParam result =
        message.window->proc(message.window, message.message, message.wParam, message.lParam);
    // The procedure may have destroyed the window, so from here on the window is not touched.
    g_extraInfo = savedExtraInfo;
    g_dispatching = savedDispatching;
    g_messageTime = savedTime;
    return result;
}

// Only queues the message. The window is not checked here; DispatchMessage drops messages whose
// window is not alive.
void PostMessage(Window* window, uint32_t message, WParam wParam, LParam lParam, uint32_t extraInfo)
{
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.extraInfo = extraInfo;
    m.time = S().translating ? S().translatedTime : TimeGetTime();
    S().queue.push_back(m);
}

// Runs the window procedure at once, ahead of everything in the queue, and returns its result, or
// 0 when the window is not alive.
LParam SendMessage(Window* window, uint32_t message, WParam wParam, LParam lParam)
{
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TimeGetTime();
    return DispatchMessage(m);
}

void SetTimer(Window* window, uintptr_t id, uint32_t periodMs)
{
    // Setting a timer that already exists replaces its period and starts its count afresh.
    KillTimer(window, id);
    Timer t;
    t.window = window;
    t.id = id;
    // A period of 0 would be due at every pump, so 1 is the least.
    t.period = std::max<uint32_t>(periodMs, 1);
    t.last = TimeGetTime();
    S().timers.push_back(t);
}

// Stops further ticks only; a WM_TIMER already in the queue is still delivered.
void KillTimer(Window* window, uintptr_t id)
{
    auto& timers = S().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.window == window && t.id == id; }),
                 timers.end());
}

// A name keeps its id for the whole run. Ids depend on the order of registration and can differ
// between processes, which is why another instance is woken through a pipe and not by number. 0
// means an empty name or no id left.
uint32_t RegisterWindowMessage(const std::string& name)
{
    if (name.empty()) return 0;
    WindowState& s = S();
    auto it = s.registered.find(name);
    if (it != s.registered.end()) return it->second;
    if (s.nextRegistered > 0xFFFF) return 0;
    const uint32_t id = s.nextRegistered++;
    s.registered[name] = id;
    return id;
}

// --------------------------------------------------------------- windows

Window* CreateMainWindow(const std::string& titleUtf8, WindowStyle style, int x, int y, int width,
                         int height, WindowProc proc)
{
    // Held by the smart pointer until it joins the list, so the failure returns below free it.
    auto window = std::make_unique<Window>();
    window->proc = proc;
    window->title = titleUtf8;
    window->style = style;
    window->normal = Rect{x, y, x + width, y + height};
    if (!IsHeadless()) {
        if (!Sdl::StartVideo()) return nullptr;
        // SDL reads these when it creates the window, so they have to be set before that.
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        // Created hidden; it appears when ShowWindow is called.
        uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (style == WindowStyle::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        int left, top, right, bottom;
        // The new window has no frame to measure yet, so that of the first SDL window is used, or
        // 0 when there is none.
        Borders(nullptr, left, top, right, bottom);
        const int cw = std::max(1, width - left - right);
        const int ch = std::max(1, height - top - bottom);
        {
            XDisplay::CrashGuard guard;
            window->sdl = SDL_CreateWindow(titleUtf8.c_str(), x + left, y + top, cw, ch, flags);
            if (window->sdl == nullptr) {
                // Without an alpha channel when the display offers none.
                SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
                window->sdl = SDL_CreateWindow(titleUtf8.c_str(), x + left, y + top, cw, ch, flags);
            }
        }
        if (window->sdl == nullptr) return nullptr;
        window->sdlId = SDL_GetWindowID(window->sdl);
        XDisplay::Watch(window->sdl);
        // Records the starting size, so that a later change has something to be compared with.
        if (S().desktopW == 0) CheckDisplayChange();
    }
    Window* result = window.release();
    S().windows.push_back(result);
    return result;
}

void DestroyWindow(Window* window)
{
    if (!Alive(window)) return;
    WindowState& s = S();
    // The window leaves the list first, so from here on Alive is false for it and SDL events still
    // waiting for it find no window.
    s.windows.erase(std::find(s.windows.begin(), s.windows.end(), window));
    // Messages and timers that name the window go with it; a timer left behind would keep posting
    // to a freed address.
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                 [&](const Message& m) { return m.window == window; }),
                  s.queue.end());
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const Timer& t) { return t.window == window; }),
                   s.timers.end());
    if (s.active == window) s.active = nullptr;
    // Has to come before the delete, because ReleaseCapture still reads the captured window's sdl
    // pointer.
    if (s.capture == window) ReleaseCapture();
    if (window->sdl != nullptr) {
        // Ends what XDisplay::Watch began while the SDL window still exists.
        XDisplay::Forget(window->sdl);
        SDL_DestroyWindow(window->sdl);
    }
    delete window;
}

bool IsWindow(Window* window) { return Alive(window); }

void SetWindowIcon(Window* window, const IconPicture& picture)
{
    // The pixel count must match the size exactly, because SDL reads width x height pixels through
    // the bare pointer below. A picture that does not fit is ignored and the earlier icon stays.
    if (!Alive(window) || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
        return;
    }
    window->icon = picture;
    window->hasIcon = true;
    if (window->sdl == nullptr) return;
    // The surface borrows the pixels of the window's own copy, so freeing it leaves them in place.
    // A row is 4 bytes a pixel: 128 for a width of 32.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        window->icon.pixels.data(), picture.width, picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    // SDL copies the pixels.
    SDL_SetWindowIcon(window->sdl, surface);
    SDL_FreeSurface(surface);
}

void ShowWindow(Window* window, bool visible)
{
    if (!Alive(window)) return;
    window->visible = visible;
    if (window->sdl != nullptr) {
        if (visible) SDL_ShowWindow(window->sdl);
        else SDL_HideWindow(window->sdl);
    }
    if (visible) window->minimised = false;
}

// Tells what ShowWindow last asked for, not whether the window can be seen on the screen.
bool IsWindowVisible(Window* window) { return Alive(window) && window->visible; }

void SetWindowStyle(Window* window, WindowStyle style)
{
    if (!Alive(window) || window->style == style) return;
    window->style = style;
    if (window->sdl != nullptr) {
        if (style == WindowStyle::Fullscreen) {
            // Placed over the whole screen first, so that the window covers
            // it even where no window manager honours the fullscreen state.
            int w = 0, h = 0;
            GetScreenSize(w, h);
            SDL_SetWindowBordered(window->sdl, SDL_FALSE);
            SDL_SetWindowPosition(window->sdl, 0, 0);
            SDL_SetWindowSize(window->sdl, w, h);
            SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // Fullscreen ends and the frame returns before the window is placed, since Borders
            // counts a fullscreen window's frame as 0 and the size would come out wrong.
            SDL_SetWindowFullscreen(window->sdl, 0);
            SDL_SetWindowBordered(window->sdl, SDL_TRUE);
            SDL_SetWindowResizable(window->sdl, SDL_FALSE);
            PlaceInsideFrame(window, window->normal);
        }
    }
}

WindowStyle GetWindowStyle(Window* window)
{
    return Alive(window) ? window->style : WindowStyle::Windowed;
}

void MoveWindow(Window* window, int x, int y, int width, int height)
{
    if (!Alive(window)) return;
    window->normal = Rect{x, y, x + width, y + height};
    // While fullscreen the new rectangle is only remembered, and used on the return to the
    // windowed state.
    if (window->sdl != nullptr && window->style == WindowStyle::Windowed) {
        PlaceInsideFrame(window, window->normal);
    }
}

Rect GetWindowRect(Window* window)
{
    if (!Alive(window)) return Rect{};
    if (window->style == WindowStyle::Fullscreen) {
        int w = 0, h = 0;
        GetScreenSize(w, h);
        return Rect{0, 0, w, h};
    }
    if (window->sdl != nullptr) {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window->sdl, &x, &y);
        SDL_GetWindowSize(window->sdl, &w, &h);
        int left, top, right, bottom;
        Borders(window, left, top, right, bottom);
        // The reverse of PlaceInsideFrame: a client area of 632 x 452 at (104, 124) with borders
        // of 4, 24, 4 and 4 gives the rectangle from (100, 100) to (740, 580).
        return Rect{x - left, y - top, x + w + right, y + h + bottom};
    }
    return window->normal;
}

Rect GetClientRect(Window* window)
{
    if (!Alive(window)) return Rect{};
    if (window->sdl != nullptr) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window->sdl, &w, &h);
        return Rect{0, 0, w, h};
    }
    // A headless window has no frame, so its client area is as large as its outer rectangle.
    const Rect outer = GetWindowRect(window);
    return Rect{0, 0, outer.Width(), outer.Height()};
}

// Takes a client size and turns it into the outer size that holds it. Without an SDL window to
// measure, the size stays unchanged.
void AdjustWindowSize(int& width, int& height)
{
    int left, top, right, bottom;
    Borders(nullptr, left, top, right, bottom);
    width += left + right;
    height += top + bottom;
}

void MinimiseWindow(Window* window)
{
    if (!Alive(window)) return;
    // With SDL the WM_SIZE message comes from the window event that follows. The headless branch
    // posts it itself, and only when the state changes.
    if (window->sdl != nullptr) {
        SDL_MinimizeWindow(window->sdl);
    } else if (!window->minimised) {
        window->minimised = true;
        PostMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
    }
    window->minimised = true;
}

void RestoreWindow(Window* window)
{
    if (!Alive(window)) return;
    if (window->sdl != nullptr) {
        SDL_RestoreWindow(window->sdl);
    } else if (window->minimised) {
        const Rect r = GetClientRect(window);
        PostMessage(window, WM_SIZE, SIZE_RESTORED, MakeLParam(r.Width(), r.Height()));
    }
    window->minimised = false;
}

bool IsMinimised(Window* window)
{
    if (!Alive(window)) return false;
    // SDL is asked directly, since the user can minimise or restore the window before the event
    // has been translated.
    if (window->sdl != nullptr) return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
    return window->minimised;
}

void SetForegroundWindow(Window* window)
{
    if (!Alive(window)) return;
    // For an SDL window this is only a request: active and the messages change when the focus
    // events arrive. The headless branch does both at once, telling the window that loses its
    // place first.
    if (window->sdl != nullptr) {
        SDL_RaiseWindow(window->sdl);
        SDL_SetWindowInputFocus(window->sdl);
    } else if (S().active != window) {
        Window* previous = S().active;
        S().active = window;
        if (previous != nullptr) PostMessage(previous, WM_ACTIVATEAPP, 0, 0);
        PostMessage(window, WM_ACTIVATEAPP, 1, 0);
    }
}

Window* GetActiveWindow()
{
    WindowState& s = S();
    // SDL's flags are current, while s.active changes only when a focus event is translated, so it
    // is the fallback.
    for (Window* candidate : s.windows) {
        if (candidate->sdl != nullptr &&
            (SDL_GetWindowFlags(candidate->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0) {
            return candidate;
        }
    }
    return s.active;
}

Placement GetWindowPlacement(Window* window)
{
    Placement p;
    if (!Alive(window)) return p;
    p.minimised = IsMinimised(window);
    p.shownNormal = window->visible && !p.minimised;
    // A minimised or fullscreen window has no normal rectangle on the screen to measure, so the
    // remembered one is given.
    p.normal = window->style == WindowStyle::Windowed && !p.minimised ? GetWindowRect(window)
                                                                       : window->normal;
    return p;
}

// Starts SDL's video when needed. Headless, or when the display cannot be asked, it gives the size
// kept in the state, 1920 x 1080 unless a test sets another.
void GetScreenSize(int& width, int& height)
{
    WindowState& s = S();
    if (!IsHeadless() && Sdl::StartVideo()) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            width = mode.w;
            height = mode.h;
            return;
        }
    }
    width = s.screenW;
    height = s.screenH;
}

Rect GetWorkArea()
{
    if (!IsHeadless() && Sdl::StartVideo()) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) == 0) return Rect{r.x, r.y, r.x + r.w, r.y + r.h};
    }
    return S().workArea;
}

// ----------------------------------------------------------------- mouse

void SetCapture(Window* window)
{
    if (!Alive(window)) return;
    S().capture = window;
    // Lets SDL go on reporting the mouse while it is outside the window.
    if (window->sdl != nullptr) SDL_CaptureMouse(SDL_TRUE);
}

void ReleaseCapture()
{
    WindowState& s = S();
    if (s.capture != nullptr && s.capture->sdl != nullptr) SDL_CaptureMouse(SDL_FALSE);
    s.capture = nullptr;
}

Window* GetCapture() { return S().capture; }

// The position is relative to the window and may be negative or lie beyond its edge; overWindow
// tells whether the pointer is over it. False, with x and y unchanged, means that the window is
// not alive.
bool GetCursorPos(Window* window, int& x, int& y, bool& overWindow)
{
    WindowState& s = S();
    overWindow = false;
    if (!Alive(window)) return false;
    if (window->sdl != nullptr) {
        if (!XDisplay::QueryPointer(window->sdl, x, y)) {
            int gx = 0, gy = 0, wx = 0, wy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            SDL_GetWindowPosition(window->sdl, &wx, &wy);
            x = gx - wx;
            y = gy - wy;
        }
        overWindow = SDL_GetMouseFocus() == window->sdl;
        return true;
    }
    const Rect outer = GetWindowRect(window);
    x = s.pointerX - outer.left;
    y = s.pointerY - outer.top;
    overWindow = window->visible && x >= 0 && y >= 0 && x < outer.Width() && y < outer.Height();
    return true;
}

void SetCursorPos(Window* window, int x, int y)
{
    if (!Alive(window)) return;
    if (window->sdl != nullptr) {
        SDL_WarpMouseInWindow(window->sdl, x, y);
        return;
    }
    const Rect outer = GetWindowRect(window);
    // The headless pointer is kept in screen coordinates, so moving the window changes the
    // position GetCursorPos reports.
    S().pointerX = outer.left + x;
    S().pointerY = outer.top + y;
}

// ------------------------------------------------------- single instance

struct InstanceLock {
    int lockFd = -1;
    std::string fifoPath;
    std::string name;
};

// Whoever holds the file lock is the running instance. alreadyRunning is true only when another
// holder was found; null with false means that the lock could not be tried.
InstanceLock* AcquireInstanceLock(const std::string& folder, const std::string& name,
                                  bool& alreadyRunning)
{
    alreadyRunning = false;
    if (name.empty() || !MakeFolderTree(folder)) return nullptr;
    const std::string base = folder + "/" + name;
    const int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // The system drops this lock when its process ends, so a lock file left by a crash does not
    // keep the next start out. The attempt does not wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may change it. Errors other than a lock held elsewhere
        // do not count as a running instance.
        alreadyRunning = errno == EWOULDBLOCK;
        ::close(fd);
        return nullptr;
    }
    auto lock = std::make_unique<InstanceLock>();
    lock->lockFd = fd;
    lock->name = name;
    lock->fifoPath = base + ".fifo";
    // A FIFO left behind by an instance that crashed is made afresh.
    ::unlink(lock->fifoPath.c_str());
    // Stays -1 when the pipe cannot be made. The lock is still granted, and the instance merely
    // cannot be woken.
    int fifo = -1;
    if (::mkfifo(lock->fifoPath.c_str(), 0600) == 0) {
        // Read and write, so that the pipe never reports its end when a
        // waking instance closes its side.
        fifo = ::open(lock->fifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    InstanceChannel channel;
    channel.name = name;
    channel.fifo = fifo;
    S().channels.push_back(channel);
    return lock.release();
}

void ReleaseInstanceLock(InstanceLock* lock)
{
    if (lock == nullptr) return;
    // The pipe's file is removed while the lock is still held. A new instance makes its pipe only
    // once it has the lock, so the removal cannot hit the new one's.
    auto& channels = S().channels;
    for (auto it = channels.begin(); it != channels.end(); ++it) {
        if (it->name == lock->name) {
            if (it->fifo >= 0) ::close(it->fifo);
            channels.erase(it);
            break;
        }
    }
    ::unlink(lock->fifoPath.c_str());
    ::flock(lock->lockFd, LOCK_UN);
    ::close(lock->lockFd);
    delete lock;
}

bool SignalInstance(const std::string& folder, const std::string& name)
{
    if (name.empty()) return false;
    const std::string path = folder + "/" + name + ".fifo";
    struct stat st;
    // lstat does not follow a symbolic link, and anything but a FIFO is refused, so the byte is
    // never written into an ordinary file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    // Opening a FIFO for writing without blocking fails when nobody has it open for reading. A
    // pipe left by a crashed instance therefore gives false instead of a wait.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The value carries no meaning; PollChannels only notices that something arrived.
    const char wake = 1;
    const bool ok = ::write(fd, &wake, 1) == 1;
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------- OpenGL

GLContext* CreateGLContext(Window* window)
{
    if (!Alive(window) || window->sdl == nullptr) return nullptr;
    SDL_GLContext context = nullptr;
    {
        XDisplay::CrashGuard guard;
        XDisplay::WindowGoneCheck check(window->sdl);
        context = SDL_GL_CreateContext(window->sdl);
    }
    if (context == nullptr) return nullptr;
    auto* result = new GLContext;
    result->context = context;
    return result;
}

bool MakeCurrent(Window* window, GLContext* context)
{
    if (context == nullptr) {
        // A null context releases the current one. If SDL's video never started there is nothing
        // to release, and that counts as success.
        return SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    }
    if (!Alive(window) || window->sdl == nullptr) return false;
    return SDL_GL_MakeCurrent(window->sdl, context->context) == 0;
}

void DeleteGLContext(GLContext* context)
{
    if (context == nullptr) return;
    // Released first, so that the calling thread is not left with a deleted context as its current
    // one.
    if (SDL_GL_GetCurrentContext() == context->context) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context->context);
    delete context;
}

void SwapBuffers(Window* window)
{
    if (Alive(window) && window->sdl != nullptr) SDL_GL_SwapWindow(window->sdl);
}

bool HasCurrentGLContext()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext() != nullptr;
}

void* GetGLProcAddress(const char* name)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

bool SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int GetSwapInterval() { return HasCurrentGLContext() ? SDL_GL_GetSwapInterval() : 0; }

void GetGLBufferBits(int& colourBits, int& depthBits)
{
    int r = 0, g = 0, b = 0, a = 0, size = 0;
    depthBits = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
    SDL_GL_GetAttribute(SDL_GL_BUFFER_SIZE, &size);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
    // Takes the larger of the reported buffer size and the sum of the channels, as either may be
    // the smaller. 8 + 8 + 8 + 0 gives 24, which the next step raises to 32, while a 5-6-5 format
    // stays at 16.
    colourBits = std::max(size, r + g + b + a);
    // An 8-8-8 format is stored in 32-bit pixels.
    if (colourBits == 24 && r == 8 && g == 8 && b == 8) colourBits = 32;
}

// ------------------------------------------------------------ test hooks

namespace WindowTest {

// The pointer leads into the window itself: it ends with the window, and what it shows changes
// with the next SetWindowIcon.
const IconPicture* GetWindowIcon(Window* window)
{
    return Alive(window) && window->hasIcon ? &window->icon : nullptr;
}

// Sets what headless windows see and posts no WM_DISPLAYCHANGE.
void SetScreen(int width, int height, const Rect& workArea)
{
    S().screenW = width;
    S().screenH = height;
    S().workArea = workArea;
}

void SetPointer(int screenX, int screenY)
{
    S().pointerX = screenX;
    S().pointerY = screenY;
}

// Posts no activation messages, unlike SetForegroundWindow, and does not check the window.
void SetActiveWindow(Window* window) { S().active = window; }

// Counts what is queued now, without pumping the sources first.
size_t PendingMessages() { return S().queue.size(); }

size_t DefaultHandlings() { return g_defaultHandlings; }

void PostMessageMadeAt(Window* window, uint32_t message, WParam wParam, LParam lParam, uint32_t time)
{
    PostMessage(window, message, wParam, lParam);
    // PostMessage appends, so the last entry is the message just posted.
    S().queue.back().time = time;
}

void Reset()
{
    WindowState& s = S();
    while (!s.windows.empty()) DestroyWindow(s.windows.back());
    // The windows' own messages went with them; this drops those posted to null or to windows no
    // longer alive.
    s.queue.clear();
    s.timers.clear();
    s.active = nullptr;
    s.capture = nullptr;
    s.buttonsHeld = 0;
    s.keyMods = 0;
    s.serverInput = XDisplay::ServerInput{};
    s.screenW = 1920;
    s.screenH = 1080;
    s.workArea = Rect{0, 0, 1920, 1080};
    s.pointerX = s.pointerY = 0;
}

namespace {
// The modifiers held down through PushKey, carried from one pushed event to the next;
// PushLayoutKey reads them but does not change them.
uint16_t g_testMods = 0;

// SDL copies the event into its queue, from where the next PeekMessage translates it like real
// input.
void PushEvent(SDL_Event& e)
{
    SDL_PushEvent(&e);
}
}  // namespace

// Makes the key event only. A printable key sends no text of its own, so a test that wants the
// WM_CHAR adds PushText after it.
void PushKey(Window* window, int vk, bool down, bool repeat)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    uint16_t flag = 0;
    if (vk == VK_SHIFT || vk == VK_LSHIFT) flag = KMOD_LSHIFT;
    if (vk == VK_RSHIFT) flag = KMOD_RSHIFT;
    if (vk == VK_CONTROL || vk == VK_LCONTROL) flag = KMOD_LCTRL;
    if (vk == VK_RCONTROL) flag = KMOD_RCTRL;
    if (vk == VK_MENU || vk == VK_LMENU) flag = KMOD_LALT;
    if (vk == VK_RMENU) flag = KMOD_RALT;
    // As the display system does: the event carries the modifiers after the
    // key changed them.
    if (down) g_testMods |= flag;
    else g_testMods &= static_cast<uint16_t>(~flag);
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window->sdlId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = SdlFromVk(vk);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    e.key.keysym.mod = g_testMods;
    PushEvent(e);
}

// Tests a key whose layout character differs from its place: '&' with place '1' finds no code for
// the character, and VkFromPlace then gives '1'.
void PushLayoutKey(Window* window, uint32_t layoutChar, int placeVk, bool down)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    SDL_Scancode place = SDL_SCANCODE_UNKNOWN;
    if (placeVk >= 'A' && placeVk <= 'Z') place = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (placeVk - 'A'));
    else if (placeVk >= '1' && placeVk <= '9') place = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (placeVk - '1'));
    else if (placeVk == '0') place = SDL_SCANCODE_0;
    for (const KeyPair& k : kPlaces) {
        if (k.vk == placeVk) place = static_cast<SDL_Scancode>(k.sdl);
    }
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window->sdlId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = static_cast<SDL_Keycode>(layoutChar);
    e.key.keysym.scancode = place;
    e.key.keysym.mod = g_testMods;
    PushEvent(e);
}

void PushText(Window* window, const std::string& textUtf8)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window->sdlId;
    // The event holds a buffer of fixed size; longer text is cut to fit with its closing zero.
    SDL_strlcpy(e.text.text, textUtf8.c_str(), sizeof e.text.text);
    PushEvent(e);
}

void PushMouseMotion(Window* window, int x, int y, bool fromTouch)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window->sdlId;
    e.motion.which = fromTouch ? SDL_TOUCH_MOUSEID : 0;
    e.motion.x = x;
    e.motion.y = y;
    PushEvent(e);
}

void PushMouseButton(Window* window, int x, int y, int button, bool down)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window->sdlId;
    // This is SDL's button number, such as SDL_BUTTON_LEFT, not one of the MK_ flags.
    e.button.button = static_cast<uint8_t>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    PushEvent(e);
}

// One step becomes a turn of 120 in the WM_MOUSEWHEEL message, and a negative number turns the
// other way.
void PushMouseWheel(Window* window, int steps)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window->sdlId;
    e.wheel.y = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    PushEvent(e);
}

// Pushes the event only and leaves SDL's real focus alone, so GetActiveWindow still prefers a
// window that SDL reports as focused.
void PushFocus(Window* window, bool gained)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window->sdlId;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    PushEvent(e);
}

void PushClose(Window* window)
{
    if (!Alive(window) || window->sdl == nullptr) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window->sdlId;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    PushEvent(e);
}

// Names no window: when translated it becomes a WM_CLOSE for every window, and IsCloseWaiting sees
// it while it waits.
void PushQuit()
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    PushEvent(e);
}

}  // namespace WindowTest

}  // namespace Platform
