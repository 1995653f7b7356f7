/*
 * Routes the messages of the game's window to the main loop, the application and the input
 * manager, and turns key and mouse messages into input events. MainWindowProc decides for each
 * message whether to queue it, act on it at once or leave it to the default procedure, and hands
 * keys and mouse to HandleWindowMessage, which unpacks the coordinates. Entry and exit of the
 * pointer come from PollPointer instead, which compares the system's reading with the last known
 * state. Both parts find the window through GetMainWindow, which may be null.
 */
#include "framework/app/WindowMessages.h"

#include <cwctype>

#include "framework/app/IApplication.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/WinMainLoop.h"
#include "framework/graphics/Renderer.h"
#include "platform/Platform.h"

namespace Lark {

namespace {

// Time in milliseconds of the last WM_ACTIVATEAPP handled for the loop's window, whether it
// activated or deactivated.
uint32_t g_lastActivateTime = 0;

// Covers Alt, Control and the Windows keys, each in its sided forms too where there are any; Shift
// does not count.
bool IsModifierKey(Platform::WParam vk)
{
    switch (vk) {
        case Platform::VK_MENU:
        case Platform::VK_LMENU:
        case Platform::VK_RMENU:
        case Platform::VK_LWIN:
        case Platform::VK_RWIN:
        case Platform::VK_CONTROL:
        case Platform::VK_LCONTROL:
        case Platform::VK_RCONTROL: return true;
        default: return false;
    }
}

void ReleaseMouseCapture()
{
    Platform::Window* main = GetMainWindow();
    // Capture held by a different window is left alone.
    if (main != nullptr && Platform::GetCapture() == main) Platform::ReleaseCapture();
}

}  // namespace

Platform::Window* GetMainWindow()
{
    // The window of the services wins; the loop's window is the fallback when the services are of
    // another type or have no window.
    if (auto* services = dynamic_cast<WinServices*>(GetOSServices().get())) {
        if (services->GetWindow() != nullptr) return services->GetWindow();
    }
    WinMainLoop* loop = GetWinMainLoop();
    return loop != nullptr ? loop->GetWindow() : nullptr;
}

Platform::LParam MainWindowProc(Platform::Window* window, uint32_t message, Platform::WParam wParam,
                                Platform::LParam lParam)
{
    using namespace Platform;
    auto app = GetApplication();
    WinMainLoop* loop = GetWinMainLoop();
    // Everything below uses both the application and the loop without further checks, so messages
    // that come before or after their lifetime get default handling.
    if (!app || loop == nullptr) return DefWindowProc(window, message, wParam, lParam);

    switch (message) {
        case WM_PAINT:
            // The platform window reports itself uncovered.
            loop->OnWindowExposed();
            return 0;
        case WM_ERASEBKGND:
            loop->PaintBackdropNow();
            // A nonzero answer tells the system that the background is already erased, so it does
            // not erase it again.
            return 1;
        // Answering 1 ends the cursor handling here; the default procedure would put the window
        // class's cursor back.
        case WM_SETCURSOR: return 1;
        case WM_MOVE:
        case WM_SIZE:
        case WM_CLOSE:
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
        case WM_TIMER: {
            // The loop gets a copy to handle later, while the system gets its answer now.
            QueuedMessage q;
            q.window = window;
            q.message = message;
            q.wParam = wParam;
            q.lParam = lParam;
            loop->EnqueueMessage(q);
            // The minimised state is set at once as well, so it is already right before the queued
            // copy is handled.
            if (message == WM_SIZE) loop->SetMinimisedNow(wParam == SIZE_MINIMIZED);
            // The default procedure would destroy the window on WM_CLOSE. Skipping it leaves the
            // queued copy to decide what closing means.
            if (message == WM_CLOSE) return -1;
            return DefWindowProc(window, message, wParam, lParam);
        }
        case WM_KILLFOCUS: {
            // Focus messages are handled after the fact: one whose window
            // has the focus again by now is out of date.
            auto renderer = GetRenderer();
            if (renderer && renderer->IsFullscreen() && GetActiveWindow() != loop->GetWindow()) {
                MinimiseWindow(loop->GetWindow());
            }
            return DefWindowProc(window, message, wParam, lParam);
        }
        case WM_ACTIVATEAPP: {
            if (window != loop->GetWindow()) break;
            const uint32_t now = NowMs();
            bool activating = wParam != 0;
            // A deactivation less than 5 ms after the previous activation message is overridden:
            // the present settings are applied again and the application counts as active. Without
            // a renderer the deactivation stands. The unsigned difference survives a wrap of the
            // clock: from 0xFFFFFFFE to 1 is 3 ms.
            if (!activating && now - g_lastActivateTime < 5) {
                if (auto renderer = GetRenderer()) {
                    renderer->ApplyPresentSettings();
                    activating = true;
                }
            }
            g_lastActivateTime = now;
            // While the loop restyles the window the application hears nothing of the change, but
            // the loop's own flag still follows it.
            if (!loop->IsRestyling()) app->SetActive(activating);
            loop->SetActiveFlag(activating);
            return DefWindowProc(window, message, wParam, lParam);
        }
        case WM_ENABLE: {
            const bool enabled = wParam != 0;
            app->SetActive(enabled);
            loop->SetActiveFlag(enabled);
            return DefWindowProc(window, message, wParam, lParam);
        }
        case WM_QUERYOPEN:
            // Answering 0 refuses to restore the minimised window.
            if (!app->ShouldActivateWindow()) return 0;
            return DefWindowProc(window, message, wParam, lParam);
        case WM_ENDSESSION:
            app->EndSession();
            return DefWindowProc(window, message, wParam, lParam);
        case WM_SYSCOMMAND: {
            // The system uses the low four bits of the command for itself, so they are masked off
            // before comparing: 0xF172 becomes 0xF170.
            const uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0u;
            if (command == SC_MONITORPOWER) {
                if (app->HandlesMonitorPower()) {
                    // The system sends -1 when the display powers on, 1 for low power and 2 for
                    // off; low power counts as off here.
                    if (lParam == -1) loop->SetMonitorPowerOff(false);
                    else if (lParam == 1 || lParam == 2) loop->SetMonitorPowerOff(true);
                }
                return DefWindowProc(window, message, wParam, lParam);
            }
            if (command == SC_SCREENSAVE) {
                if (app->AllowScreenSaver()) return DefWindowProc(window, message, wParam, lParam);
                // Ending here without the default procedure keeps the screen saver from starting.
                return 0;
            }
            break;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (IsModifierKey(wParam)) loop->RefreshBackdropIfStale();
            // An input manager of another type gets no window messages; default handling follows
            // either way, so system keys such as Alt+F4 keep working.
            if (auto* input = dynamic_cast<Win32InputManager*>(GetInputManager().get())) {
                input->HandleWindowMessage(message, lParam, wParam, window);
            }
            return DefWindowProc(window, message, wParam, lParam);
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
        case WM_TOUCH:
            if (auto* input = dynamic_cast<Win32InputManager*>(GetInputManager().get())) {
                input->HandleWindowMessage(message, lParam, wParam, window);
            }
            return DefWindowProc(window, message, wParam, lParam);
        case WM_SYSCHAR: {
            const auto ch = static_cast<wint_t>(std::towlower(static_cast<wint_t>(wParam)));
            // Alt+Enter and Alt+R, in either case, stop here; the default procedure would look for
            // a matching menu key and beep.
            if (ch == L'\r' || ch == L'r') return 0;
            return DefWindowProc(window, message, wParam, lParam);
        }
        default: break;
    }
    // The number of a registered message is known only at run time, so it cannot be a case above.
    // The test against 0 keeps message 0 from matching when nothing is registered.
    if (message != 0 && message == loop->GetRegisteredMessage() && window == loop->GetWindow()) {
        loop->ActivateFromOtherInstance(wParam);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// ------------------------------------------------------ input manager

Win32InputManager::~Win32InputManager() = default;

bool Win32InputManager::Init(const std::shared_ptr<InputManager>& self)
{
    // Starting outside means that the first PollPointer with the pointer over the window reports
    // MouseEnter.
    pointerInside = false;
    // Every desktop of this platform has a pointer; touch screens act
    // through it.
    return InputManager::Init(self, touch == nullptr, touch != nullptr);
}

std::shared_ptr<InputManager> CreateWin32InputManager()
{
    // Init takes a shared pointer to the manager itself, so the object must already be owned by
    // one; a constructor could not do this.
    auto manager = std::make_shared<Win32InputManager>();
    manager->Init(manager);
    return manager;
}

void Win32InputManager::HandleWindowMessage(uint32_t message, Platform::LParam lParam,
                                            Platform::WParam wParam, Platform::Window* /*window*/)
{
    using namespace Platform;
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: KeyDown(static_cast<int>(wParam)); return;
        case WM_KEYUP:
        case WM_SYSKEYUP: KeyUp(static_cast<int>(wParam)); return;
        case WM_CHAR: KeyChar(static_cast<wchar_t>(wParam)); return;
        default: break;
    }
    // The numbers run without a gap from WM_MOUSEMOVE to WM_MBUTTONUP, so one range test picks out
    // moves and buttons. The wheel, touch and the middle double click lie above it.
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP) {
        auto app = GetApplication();
        if (app && app->IsCursorSuppressed()) return;
        // The system also makes mouse messages out of touches and marks them in the extra
        // information. With touch active they are dropped, so that one touch does not act twice.
        if (IsTouchActive() &&
            (GetMessageExtraInfo() & kTouchSignatureMask) == kTouchSignature) {
            return;
        }
        // The low 16 bits hold x and the next 16 hold y: 0x00C8012C is x 300, y 200.
        const auto packed = static_cast<uintptr_t>(lParam);
        const float x = static_cast<float>(LowWord(packed));
        const float y = static_cast<float>(HighWord(packed));
        switch (message) {
            case WM_MOUSEMOVE: MouseMove(x, y); break;
            case WM_LBUTTONDOWN:
                // Capture keeps moves and the release coming when the pointer is dragged out of
                // the window. Buttons are told apart by number: 1 left, -1 right, 3 middle.
                SetCapture(GetMainWindow());
                MouseDown(x, y, 1);
                break;
            case WM_RBUTTONDOWN:
                SetCapture(GetMainWindow());
                MouseDown(x, y, -1);
                break;
            case WM_MBUTTONDOWN:
                SetCapture(GetMainWindow());
                MouseDown(x, y, 3);
                break;
            case WM_LBUTTONUP:
                MouseUp(x, y, 1);
                ReleaseMouseCapture();
                break;
            case WM_RBUTTONUP:
                MouseUp(x, y, -1);
                ReleaseMouseCapture();
                break;
            case WM_MBUTTONUP:
                MouseUp(x, y, 3);
                ReleaseMouseCapture();
                break;
            default: break;  // double clicks do not arrive
        }
    }
    // The wheel has no effect; touch messages need the touch functions,
    // which this platform does not offer.
}

void Win32InputManager::PollPointer()
{
    Platform::Window* main = GetMainWindow();
    if (main == nullptr) return;
    int x = 0;
    int y = 0;
    bool over = false;
    // A failed reading changes nothing, so it cannot be mistaken for the pointer leaving.
    if (!Platform::GetCursorPos(main, x, y, over)) return;
    // Comparing with the stored state gives one call per crossing, however often this is polled.
    if (over != pointerInside) {
        pointerInside = over;
        if (over) MouseEnter();
        else MouseLeave();
    }
}

// Returns false and leaves x and y untouched when there is no window or no reading.
bool Win32InputManager::ReadPointer(float& x, float& y)
{
    Platform::Window* main = GetMainWindow();
    int readX = 0;
    int readY = 0;
    bool over = false;
    if (main == nullptr || !Platform::GetCursorPos(main, readX, readY, over)) return false;
    // As the window's mouse messages carry a place: each coordinate in 16
    // bits, read as unsigned.
    const auto packed = static_cast<uintptr_t>(Platform::MakeLParam(readX, readY));
    // A pointer 5 pixels left of the client area therefore reads as 65531.
    x = static_cast<float>(Platform::LowWord(packed));
    y = static_cast<float>(Platform::HighWord(packed));
    return true;
}

void Win32InputManager::SetCursorPosition(float x, float y)
{
    Platform::Window* main = GetMainWindow();
    if (main != nullptr) Platform::SetCursorPos(main, static_cast<int>(x), static_cast<int>(y));
}

bool Win32InputManager::IsPointInWindow(float x, float y)
{
    Platform::Window* main = GetMainWindow();
    if (main == nullptr) return false;
    const Platform::Rect client = Platform::GetClientRect(main);
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    // The right and bottom edges lie outside: in a client area 800 wide, 799.9 is cut to 799 and
    // is inside, while 800 is not.
    return px >= client.left && py >= client.top && px < client.right && py < client.bottom;
}

}  // namespace Lark
