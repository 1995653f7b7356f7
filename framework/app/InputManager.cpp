#include "framework/app/InputManager.h"

#include <cstring>

#include "framework/app/LarkAppBase.h"

namespace Lark {

template <typename F>
void InputManager::Dispatch(F&& f)
{
    const std::vector<std::shared_ptr<InputListenerInterface>> copy = listeners;
    for (const std::shared_ptr<InputListenerInterface>& listener : copy) {
        std::shared_ptr<InputListenerInterface> hold = listener;
        f(*hold);
    }
}

bool InputManager::Init(const std::shared_ptr<InputManager>& selfPtr, bool mouse, bool touch)
{
    self = selfPtr;
    mousePresent = mouse;
    touchPresent = touch;
    pointerX = 0.0f;
    pointerY = 0.0f;
    pressedButtons = 0;
    placeOutOfDate = false;
    std::memset(keys, 0, sizeof keys);
    touches.clear();
    textInputActive = false;
    touchMode = 0;
    return true;
}

void InputManager::AddListener(const std::shared_ptr<InputListenerInterface>& listener)
{
    if (!listener) return;
    listeners.push_back(listener);
    listener->owner = this;
}

bool InputManager::IsKeyDown(int vk) const
{
    return vk >= 0 && vk < 256 && keys[vk] != 0;
}

void InputManager::KeyDown(int vk)
{
    if (vk < 0 || vk >= 256) return;
    if (keys[vk]) return;
    keys[vk] = 1;
    Dispatch([vk](InputListenerInterface& l) { l.KeyDown(vk); });
}

void InputManager::KeyUp(int vk)
{
    if (vk < 0 || vk >= 256) return;
    if (!keys[vk]) return;
    keys[vk] = 0;
    Dispatch([vk](InputListenerInterface& l) { l.KeyUp(vk); });
}

void InputManager::KeyChar(wchar_t ch)
{
    Dispatch([ch](InputListenerInterface& l) { l.KeyChar(ch); });
}

void InputManager::ReleaseAllKeys()
{
    unsigned char copy[256];
    std::memcpy(copy, keys, sizeof copy);
    std::memset(keys, 0, sizeof keys);
    for (int vk = 0; vk < 256; ++vk) {
        if (copy[vk]) Dispatch([vk](InputListenerInterface& l) { l.KeyUp(vk); });
    }
}

void InputManager::MovePointer(float x, float y)
{
    if (x == pointerX && y == pointerY) return;
    pointerX = x;
    pointerY = y;
    Dispatch([x, y](InputListenerInterface& l) { l.MouseMove(x, y); });
}

void InputManager::PressButton(float x, float y, int code)
{
    const uint32_t bit = 1u << (static_cast<unsigned>(code) & 31u);
    // The button is held already: the release of its last press went to
    // another window. That press ends first, where the pointer was last
    // known to be (not at the place the new press names, which was never
    // asked for it), and no click comes of it: no release was made there.
    if (pressedButtons & bit) {
        pressedButtons &= ~bit;
        const float lastX = pointerX;
        const float lastY = pointerY;
        Dispatch([lastX, lastY, code](InputListenerInterface& l) { l.MouseCancel(lastX, lastY, code); });
    }
    pointerX = x;
    pointerY = y;
    pressedButtons |= bit;
    Dispatch([x, y, code](InputListenerInterface& l) { l.MouseDown(x, y, code); });
}

void InputManager::ReleaseButton(float x, float y, int code)
{
    const uint32_t bit = 1u << (static_cast<unsigned>(code) & 31u);
    if (!(pressedButtons & bit)) {
        MovePointer(x, y);
        return;
    }
    pressedButtons &= ~bit;
    pointerX = x;
    pointerY = y;
    Dispatch([x, y, code](InputListenerInterface& l) { l.MouseUp(x, y, code); });
}

void InputManager::ClearPointer()
{
    pointerX = 0.0f;
    pointerY = 0.0f;
    pressedButtons = 0;
}

void InputManager::TakeFreshPlace(float& x, float& y)
{
    if (!placeOutOfDate) return;
    float readX = 0.0f;
    float readY = 0.0f;
    if (!ReadPointer(readX, readY) || (readX == x && readY == y)) {
        placeOutOfDate = false;
        return;
    }
    x = readX;
    y = readY;
}

void InputManager::MouseMove(float x, float y)
{
    if (touchMode != 0) return;
    TakeFreshPlace(x, y);
    MovePointer(x, y);
}

void InputManager::MouseDown(float x, float y, int code)
{
    if (touchMode != 0) return;
    TakeFreshPlace(x, y);
    PressButton(x, y, code);
}

void InputManager::MouseUp(float x, float y, int code)
{
    if (touchMode != 0) return;
    TakeFreshPlace(x, y);
    ReleaseButton(x, y, code);
}

void InputManager::MouseEnter()
{
    if (touchMode == 0) Dispatch([](InputListenerInterface& l) { l.MouseEnter(); });
}

void InputManager::MouseLeave()
{
    if (touchMode == 0) Dispatch([](InputListenerInterface& l) { l.MouseLeave(); });
}

bool InputManager::ReportsTouch(bool primary) const
{
    if (touchMode == 0) return true;
    if (touchMode == 1) return false;
    if (touchMode == 2) return !primary;
    return true;
}

void InputManager::TouchDown(int id, float x, float y, bool primary)
{
    auto it = touches.find(id);
    if (it != touches.end()) {
        const TouchPoint old = it->second;
        CancelTouch(old.id, old.x, old.y, old.primary);
    }
    if (touchMode != 0 && primary) PressButton(x, y, 1);
    touches[id] = TouchPoint{id, x, y, primary};
    if (ReportsTouch(primary))
        Dispatch([=](InputListenerInterface& l) { l.TouchDown(id, x, y, primary); });
}

void InputManager::TouchMove(int id, float x, float y, bool primary)
{
    if (touches.find(id) == touches.end()) return;
    if (touchMode != 0 && primary) MovePointer(x, y);
    if (ReportsTouch(primary))
        Dispatch([=](InputListenerInterface& l) { l.TouchMove(id, x, y, primary); });
}

void InputManager::TouchUp(int id, float x, float y, bool primary)
{
    auto it = touches.find(id);
    if (it == touches.end()) return;
    touches.erase(it);
    if (touchMode != 0 && primary) ReleaseButton(x, y, 1);
    if (ReportsTouch(primary))
        Dispatch([=](InputListenerInterface& l) { l.TouchUp(id, x, y, primary); });
}

void InputManager::CancelTouch(int id, float x, float y, bool primary)
{
    auto it = touches.find(id);
    if (it == touches.end()) return;
    touches.erase(it);
    if (touchMode != 0 && primary) ReleaseButton(x, y, 1);
    if (ReportsTouch(primary))
        Dispatch([=](InputListenerInterface& l) { l.TouchCancel(id, x, y, primary); });
}

void InputManager::CancelAllTouches()
{
    const std::map<int, TouchPoint> copy = touches;
    touches.clear();
    for (const auto& entry : copy) {
        const TouchPoint t = entry.second;
        Dispatch([t](InputListenerInterface& l) { l.TouchCancel(t.id, t.x, t.y, t.primary); });
    }
}

void InputManager::SetTouchMode(int mode)
{
    if (mode == touchMode) return;
    ClearPointer();
    CancelAllTouches();
    touchMode = mode;
}

bool InputManager::BeginTextInput(EditWidget* edit)
{
    textInputActive = PlatformBeginTextInput(edit);
    return textInputActive;
}

void InputManager::EndTextInput()
{
    PlatformEndTextInput();
    textInputActive = false;
}

void InputManager::ResetInput()
{
    // The window's coordinates changed with its mode: the pointer's place
    // is forgotten, but not a mouse button held through the switch. Its
    // release still comes to the window and ends the press then, so that a
    // drag goes on until its button is up. A press that touch emulates ends
    // with its contact.
    const uint32_t held = touchMode == 0 ? pressedButtons : 0;
    ClearPointer();
    pressedButtons = held;
    ReleaseAllKeys();
    CancelAllTouches();
    // The pointer stayed where it was on the screen, but not in the
    // window: it is read afresh. The display system may still report it,
    // in its next mouse events, at the place it had in the old mode's
    // coordinates (it keeps the place of the last motion it saw, and a
    // still pointer makes none): those events act at the reading instead,
    // until one carries the place the pointer really has.
    float x = 0.0f;
    float y = 0.0f;
    placeOutOfDate = touchMode == 0 && ReadPointer(x, y);
    if (placeOutOfDate) MovePointer(x, y);
}

void InputManager::Resume()
{
    // The application is no longer in the foreground: the widget manager
    // ends its press itself (the release may go to another window), and
    // the buttons are forgotten with the pointer. A button kept held here
    // would have its press ended a second time by its next press.
    ClearPointer();
    ReleaseAllKeys();
    CancelAllTouches();
}

void LarkAppInputListener::KeyDown(int vk)
{
    InputManager* input = GetOwner();
    if (!app || !input) return;
    if (input->IsAltDown() && vk == kVkReturn)
        app->ToggleFullscreenRequested();
    else if (input->IsControlDown() && input->IsShiftDown() && vk == kVkS)
        app->TakeScreenshot();
}

}  // namespace Lark
