#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include "framework/app/IApplication.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/graphics/Graphics.h"

namespace Lark {

namespace {

// The manager's bit of a button code: 1 left, 2 right, 4 middle.
int ButtonBit(int code)
{
    if (code < 0) return 2;
    if (code == 3) return 4;
    return 1;
}

}  // namespace

WidgetManager::WidgetManager(IApplication* app) : application(app)
{
    manager = this;
}

WidgetManager::~WidgetManager()
{
    // The widgets outlive the manager: they keep no links into it.
    focusWidget = nullptr;
    pressedWidget = nullptr;
    overWidget = nullptr;
    overlayQueue.clear();
    ForgetChildren();
    manager = nullptr;
}

void WidgetManager::RemoveWidget(Widget* w)
{
    if (w && w == pressedWidget && HasWidget(w)) {
        // It leaves without a release; it must not come back looking held.
        pressedWidget = nullptr;
        w->isDown = false;
    }
    WidgetContainer::RemoveWidget(w);
}

void WidgetManager::EnterWidget(Widget* w)
{
    w->isOver = true;
    w->MouseEnter();
    if (w->GetHandCursorOnHover()) w->ShowHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* w)
{
    w->isOver = false;
    w->MouseLeave();
    if (w->GetHandCursorOnHover()) w->ShowHandCursor(false);
}

void WidgetManager::WidgetDisabled(Widget* w)
{
    if (!w) return;
    if (w == overWidget) {
        overWidget = nullptr;
        LeaveWidget(w);
    }
    if (w == pressedWidget) {
        pressedWidget = nullptr;
        ReleaseHeldButtons(w, pressedButtons);
        pressedButtons = 0;
    }
    if (w == focusWidget) {
        focusWidget = nullptr;
        w->LostFocus();
    }
    // Its queued overlays are dropped; the entries stay in place (emptied),
    // so that an overlay pass running now keeps its positions.
    for (std::pair<Widget*, int>& entry : overlayQueue)
        if (entry.first == w) entry.first = nullptr;
}

void WidgetManager::SetFocus(Widget* w)
{
    if (w == focusWidget) return;
    Widget* old = focusWidget;
    focusWidget = nullptr;
    if (old) old->LostFocus();
    if (w && w->manager == this) {
        focusWidget = w;
        if (windowFocused) w->GotFocus();
    }
}

bool WidgetManager::UpdateFrame()
{
    ++updateCount;
    lastManagerUpdate = updateCount;
    UpdateAll();
    return dirty;
}

bool WidgetManager::UpdateFrameElapsed(float seconds)
{
    UpdateAllElapsed(seconds);
    return dirty;
}

bool WidgetManager::DrawScreen()
{
    int dirtyCount = 0;
    for (Widget* w : children)
        if (w->dirty) ++dirtyCount;
    lowestOverlayPriority = std::numeric_limits<int>::max();
    overlayQueue.clear();

    Graphics screen;
    currentGraphics = &screen;
    bool drew = false;
    if (dirtyCount > 0) {
        Graphics shifted(screen);
        shifted.Translate(static_cast<float>(-screenArea.x), static_cast<float>(-screenArea.y));
        for (auto it = children.begin(); it != children.end();) {
            Widget* w = *it;
            ++it;
            if (!w->dirty || !w->visible) continue;
            Graphics copy(shifted);
            copy.Translate(w->x, w->y);
            w->DrawAll(&copy);
            drew = true;
            w->dirty = false;
        }
    }
    DrawOverlays();
    currentGraphics = nullptr;
    return drew;
}

void WidgetManager::DrawOverlays()
{
    std::stable_sort(overlayQueue.begin(), overlayQueue.end(),
                     [](const std::pair<Widget*, int>& a, const std::pair<Widget*, int>& b) {
                         return a.second < b.second;
                     });
    // The queue stays in place while the overlays draw: a widget that leaves
    // the tree meanwhile has its entries emptied and is skipped. Entries
    // queued by the overlays themselves are dropped with the rest.
    const size_t count = overlayQueue.size();
    for (size_t i = 0; i < count && currentGraphics; ++i) {
        Widget* w = overlayQueue[i].first;
        const int priority = overlayQueue[i].second;
        if (!w) continue;
        Graphics copy(*currentGraphics);
        copy.Translate(static_cast<float>(-screenArea.x), static_cast<float>(-screenArea.y));
        copy.Translate(w->x, w->y);
        w->DrawOverlayAt(&copy, priority);
    }
    overlayQueue.clear();
    lowestOverlayPriority = std::numeric_limits<int>::max();
}

void WidgetManager::QueueOverlay(Widget* w, int priority)
{
    if (!w) return;
    overlayQueue.emplace_back(w, priority);
    if (priority < lowestOverlayPriority) lowestOverlayPriority = priority;
}

void WidgetManager::GotAppFocus()
{
    if (windowFocused) return;
    windowFocused = true;
    if (focusWidget) focusWidget->GotFocus();
}

void WidgetManager::LostAppFocus()
{
    if (!windowFocused) return;
    heldButtons = 0;
    windowFocused = false;
    if (focusWidget) focusWidget->LostFocus();
}

void WidgetManager::ReleaseAllButtons()
{
    if (pressedWidget && pressedButtons != 0) {
        Widget* w = pressedWidget;
        const int bits = pressedButtons;
        pressedButtons = 0;
        pressedWidget = nullptr;
        ReleaseHeldButtons(w, bits);
    }
    pressedButtons = 0;
    pressedWidget = nullptr;
}

void WidgetManager::SetScreenArea(const IntRect& area, const IntRect& secondArea)
{
    screenArea = area;
    secondScreenArea = secondArea;
    width = area.width + 2 * area.x;
    height = area.height + 2 * area.y;
}

Widget* WidgetManager::GetWidgetAt(int px, int py, int* localX, int* localY)
{
    int lx = 0;
    int ly = 0;
    Widget* w = FindWidgetAt(px, py, &lx, &ly);
    if (w && w->disabled) w = nullptr;
    if (localX) *localX = w ? lx : 0;
    if (localY) *localY = w ? ly : 0;
    return w;
}

void WidgetManager::MousePosition(int px, int py)
{
    const int oldX = lastX;
    const int oldY = lastY;
    lastX = px;
    lastY = py;
    int lx = 0;
    int ly = 0;
    Widget* w = GetWidgetAt(px, py, &lx, &ly);
    if (w != overWidget) {
        if (Widget* old = overWidget) {
            overWidget = nullptr;
            LeaveWidget(old);
        }
        overWidget = w;
        if (w) {
            EnterWidget(w);
            // The hooks above may have taken the widget out again.
            if (overWidget == w) w->MouseMove(lx, ly);
        }
    } else if (w && (oldX != px || oldY != py)) {
        w->MouseMove(lx, ly);
    }
}

void WidgetManager::Drag(int px, int py)
{
    mouseInWindow = true;
    lastX = px;
    lastY = py;
    if (overWidget && overWidget != pressedWidget) {
        Widget* old = overWidget;
        overWidget = nullptr;
        LeaveWidget(old);
    }
    if (!pressedWidget) return;
    const TPoint<int> abs = pressedWidget->GetAbsPos();
    pressedWidget->MouseDrag(px - abs.mX, py - abs.mY);
    Widget* w = GetWidgetAt(px, py);
    if (!pressedWidget || w != pressedWidget) {
        if (Widget* old = overWidget) {
            overWidget = nullptr;
            LeaveWidget(old);
        }
    } else if (!overWidget) {
        overWidget = w;
        EnterWidget(w);
    }
}

bool WidgetManager::OnMouseMove(int px, int py)
{
    if (pressedButtons != 0) {
        Drag(px, py);
        return true;
    }
    mouseInWindow = true;
    MousePosition(px, py);
    return true;
}

bool WidgetManager::PressesHeld() const
{
    return application && application->IsScreenChangePending();
}

void WidgetManager::MarkRunActed() { lastLeftPress.actedOnce = lastLeftPress.seen; }

bool WidgetManager::ContinuesRunThatActedOnce(int px, int py)
{
    // When the player pressed, not when the game got round to it: a frame
    // or a save that took long between two presses does not part them.
    const uint32_t now = InputTimeMs();
    LeftPress before = lastLeftPress;
    // A click that closed a message box after that press is the press
    // before this one (see kQuickPressMs).
    if (std::shared_ptr<OSServices> os = GetOSServices())
        if (const std::optional<uint32_t> box = os->GetLastBoxClick();
            box && (!before.seen || static_cast<int32_t>(*box - before.at) > 0))
            before = LeftPress{.seen = true, .at = *box, .actedOnce = true, .outside = true};
    const auto near = [](int a, int b) { return std::abs(static_cast<int64_t>(a) - b) <= kQuickPressSlop; };
    // Signed: a box's click is told on the display's clock, and a press
    // right after it can come out a few ms before it on the program's.
    const auto since = static_cast<int32_t>(now - before.at);
    const bool inRun = before.seen && since <= static_cast<int32_t>(kQuickPressMs) &&
                       (before.outside || (near(px, before.x) && near(py, before.y)));
    const bool actedOnce = inRun && before.actedOnce;
    lastLeftPress = LeftPress{.seen = true, .at = now, .x = px, .y = py, .actedOnce = actedOnce};
    return actedOnce;
}

bool WidgetManager::OnMouseDown(int px, int py, int code)
{
    // Between two screens a press would land on the one going (a second
    // click on the button that closed it) or on the one below the screen
    // about to open: it is dropped, and its release then finds no press.
    if (PressesHeld()) return true;
    const int bit = ButtonBit(code);
    // So is every later press of a run of quick presses (a double click,
    // a triple click) once a click of the run acted once: it would act on
    // what that click changed or brought under the pointer.
    if (bit == 1 && ContinuesRunThatActedOnce(px, py)) return true;
    heldButtons |= bit;
    if (code == -1) {
        const std::vector<Widget*> top(children.rbegin(), children.rend());
        for (Widget* w : top)
            if (HasWidget(w)) w->OnRightButtonDown();
    }
    MousePosition(px, py);
    int lx = 0;
    int ly = 0;
    Widget* w = GetWidgetAt(px, py, &lx, &ly);
    if (pressedWidget && pressedWidget != w) {
        Widget* old = pressedWidget;
        const int bits = pressedButtons;
        pressedButtons = 0;
        ReleaseHeldButtons(old, bits);
    }
    pressedButtons |= bit;
    pressedWidget = w;
    if (w) {
        if (w->WantsFocus()) SetFocus(w);
        w->isDown = true;
        w->MouseDown(lx, ly, code);
    }
    return true;
}

bool WidgetManager::OnMouseUp(int px, int py, int code)
{
    EndPress(px, py, code, false);
    return true;
}

bool WidgetManager::OnMouseCancel(int px, int py, int code)
{
    if (pressedWidget && (pressedButtons & ButtonBit(code)) && pressedWidget == overWidget) {
        overWidget = nullptr;
        LeaveWidget(pressedWidget);
    }
    EndPress(px, py, code, true);
    return true;
}

void WidgetManager::EndPress(int px, int py, int code, bool cancelled)
{
    const int bit = ButtonBit(code);
    heldButtons &= ~bit;
    if (pressedWidget && (pressedButtons & bit)) {
        Widget* w = pressedWidget;
        pressedButtons &= ~bit;
        if (pressedButtons == 0) pressedWidget = nullptr;
        w->isDown = false;
        if (cancelled)
            w->MouseCancel(px - Trunc(w->x), py - Trunc(w->y), code);
        else
            w->MouseUp(px - Trunc(w->x), py - Trunc(w->y), code);
    } else {
        pressedButtons &= ~bit;
    }
    MousePosition(px, py);
}

void WidgetManager::ReleaseHeldButtons(Widget* w, int bits)
{
    if (!w) return;
    static const int kCodes[3] = {1, -1, 3};
    static const int kBits[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        if (!(bits & kBits[i])) continue;
        w->isDown = false;
        w->MouseUp(lastX - Trunc(w->x), lastY - Trunc(w->y), kCodes[i]);
    }
}

bool WidgetManager::OnMouseExit()
{
    mouseInWindow = false;
    if (Widget* old = overWidget) {
        overWidget = nullptr;
        LeaveWidget(old);
    }
    return true;
}

void WidgetManager::RehupMouse()
{
    if (pressedWidget) {
        if (overWidget && GetWidgetAt(lastX, lastY) != pressedWidget) {
            Widget* old = overWidget;
            overWidget = nullptr;
            LeaveWidget(old);
        }
    } else if (mouseInWindow) {
        MousePosition(lastX, lastY);
    }
}

bool WidgetManager::OnKeyDown(int key)
{
    // As a press: the focus still rests on the screen going.
    if (PressesHeld()) return true;
    if (focusWidget) focusWidget->KeyDown(key);
    return true;
}

static bool ControlHeld()
{
    std::shared_ptr<InputManager> input = GetInputManager();
    return input && input->IsKeyDown(kVkControl);
}

bool WidgetManager::OnKeyUp(int key)
{
    if (key == kVkTab && ControlHeld()) return true;
    if (focusWidget) focusWidget->KeyUp(key);
    return true;
}

bool WidgetManager::OnKeyChar(wchar_t ch)
{
    if (ch == 9 && ControlHeld()) return true;
    if (PressesHeld()) return true;
    if (focusWidget) focusWidget->KeyChar(ch);
    return true;
}

// ------------------------------------------------------- WidgManInputListener

namespace {

// Pointer coordinates become ints; values that are not numbers (a window
// without area) count as 0 and huge ones are held in range.
int ToInt(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

constexpr int kPointerOutside = -65536;

}  // namespace

bool WidgManInputListener::TouchActive() const
{
    InputManager* input = GetOwner();
    return input && input->IsTouchActive();
}

void WidgManInputListener::ToLogical(float px, float py, int& outX, int& outY)
{
    float lx = px;
    float ly = py;
    if (std::shared_ptr<IZoomManager> zoom = GetZoomManager()) {
        zoom->SetPointerPosition(px, py);
        zoom->GetLastLogicalPoint(lx, ly);
    }
    outX = ToInt(lx);
    outY = ToInt(ly);
}

void WidgManInputListener::KeyDown(int vk)
{
    if (std::shared_ptr<WidgetManager> m = manager.lock()) m->OnKeyDown(vk);
}

void WidgManInputListener::KeyUp(int vk)
{
    if (std::shared_ptr<WidgetManager> m = manager.lock()) m->OnKeyUp(vk);
}

void WidgManInputListener::KeyChar(wchar_t ch)
{
    if (std::shared_ptr<WidgetManager> m = manager.lock()) m->OnKeyChar(ch);
}

void WidgManInputListener::MouseDown(float px, float py, int code)
{
    std::shared_ptr<WidgetManager> m = manager.lock();
    if (!m) return;
    int lx = 0;
    int ly = 0;
    ToLogical(px, py, lx, ly);
    if (TouchActive()) m->OnMouseMove(lx, ly);
    m->OnMouseDown(lx, ly, code);
    lastX = px;
    lastY = py;
}

void WidgManInputListener::MouseUp(float px, float py, int code) { EndPress(px, py, code, false); }

void WidgManInputListener::MouseCancel(float px, float py, int code) { EndPress(px, py, code, true); }

void WidgManInputListener::EndPress(float px, float py, int code, bool lost)
{
    std::shared_ptr<WidgetManager> m = manager.lock();
    if (!m) return;
    int lx = 0;
    int ly = 0;
    ToLogical(px, py, lx, ly);
    const bool touch = TouchActive();
    if (touch) m->OnMouseMove(lx, ly);
    if (lost)
        m->OnMouseCancel(lx, ly, code);
    else
        m->OnMouseUp(lx, ly, code);
    if (touch) m->OnMouseMove(kPointerOutside, kPointerOutside);
    lastX = px;
    lastY = py;
}

void WidgManInputListener::MouseMove(float px, float py)
{
    std::shared_ptr<WidgetManager> m = manager.lock();
    if (!m) return;
    int lx = 0;
    int ly = 0;
    ToLogical(px, py, lx, ly);
    if (!TouchActive() || m->tracking)
        m->OnMouseMove(lx, ly);
    else
        m->OnMouseMove(kPointerOutside, kPointerOutside);
    lastX = px;
    lastY = py;
}

void WidgManInputListener::MouseLeave()
{
    std::shared_ptr<WidgetManager> m = manager.lock();
    if (!m) return;
    m->OnMouseExit();
}

}  // namespace Lark
