#pragma once
// The platform-independent input dispatcher. The platform part reports keys,
// characters, pointer moves and buttons, pointer enter and leave and touch
// contacts; the manager filters repeats and unmatched releases, lets the
// primary touch drive the pointer in touch mode and passes every resulting
// event to its listeners in the order they were added.
//
// Keys are Windows virtual-key codes; characters are those of character
// messages. Mouse button codes: 1 left, -1 right, 3 middle (the magnitude of
// a left or right code is the click count).

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Lark {

class InputManager;
class EditWidget;
class LarkAppBase;

// Virtual-key codes the framework itself looks at.
enum : int {
    kVkTab = 9,
    kVkReturn = 13,
    kVkShift = 16,
    kVkControl = 17,
    kVkMenu = 18,
    kVkS = 83,
};

struct TouchPoint {
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool primary = false;
};

// Receives input events. Every operation is empty here.
class InputListenerInterface {
public:
    virtual ~InputListenerInterface() = default;

    virtual void KeyDown(int /*vk*/) {}
    virtual void KeyUp(int /*vk*/) {}
    virtual void KeyChar(wchar_t /*ch*/) {}
    virtual void MouseDown(float /*x*/, float /*y*/, int /*code*/) {}
    virtual void MouseUp(float /*x*/, float /*y*/, int /*code*/) {}
    // The press of the button ended without its release (the release went
    // to another window): the press ends where the pointer was last seen,
    // and no click comes of it.
    virtual void MouseCancel(float /*x*/, float /*y*/, int /*code*/) {}
    virtual void MouseMove(float /*x*/, float /*y*/) {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void TouchDown(int /*id*/, float /*x*/, float /*y*/, bool /*primary*/) {}
    virtual void TouchUp(int /*id*/, float /*x*/, float /*y*/, bool /*primary*/) {}
    virtual void TouchMove(int /*id*/, float /*x*/, float /*y*/, bool /*primary*/) {}
    virtual void TouchCancel(int /*id*/, float /*x*/, float /*y*/, bool /*primary*/) {}
    // Gesture notifications; the input manager itself never raises them.
    virtual void GestureTap(float /*x*/, float /*y*/) {}
    virtual void GestureDoubleTap(float /*x*/, float /*y*/) {}
    virtual void GestureHold(float /*x*/, float /*y*/) {}
    virtual void GestureZoom(float /*scale*/) {}
    virtual void GestureRotate(float /*angle*/) {}

    // The input manager this listener was added to, or null.
    InputManager* GetOwner() const { return owner; }

private:
    friend class InputManager;
    InputManager* owner = nullptr;
};

class InputManager {
public:
    InputManager() = default;
    virtual ~InputManager() = default;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Per-frame pointer poll of the platform; nothing here.
    virtual void PollPointer() {}
    // Gesture query of touch platforms; always false here.
    virtual bool IsGestureActive(int /*kind*/, int /*arg*/) { return false; }
    // Platform text input for an edit widget; none here.
    virtual bool PlatformBeginTextInput(EditWidget* /*edit*/) { return false; }
    virtual void PlatformEndTextInput() {}
    // Moves the system pointer to a client point; nothing here.
    virtual void SetCursorPosition(float /*x*/, float /*y*/) {}
    // Whether a client point lies in the window; always true here.
    virtual bool IsPointInWindow(float /*x*/, float /*y*/) { return true; }
    // Where the pointer is now, as the platform's display system itself
    // knows it, in the coordinates its mouse events carry; false where no
    // such reading can be had (here).
    virtual bool ReadPointer(float& /*x*/, float& /*y*/) { return false; }

    // Stores the capabilities and clears every state; touch mode 0.
    bool Init(const std::shared_ptr<InputManager>& self, bool mousePresent, bool touchPresent);

    // Appends a listener (never removed); events reach listeners in the
    // order they were added.
    void AddListener(const std::shared_ptr<InputListenerInterface>& listener);
    size_t GetListenerCount() const { return listeners.size(); }

    // Platform calls.
    void KeyDown(int vk);
    void KeyUp(int vk);
    void KeyChar(wchar_t ch);
    void MouseMove(float x, float y);
    void MouseDown(float x, float y, int code);
    void MouseUp(float x, float y, int code);
    void MouseEnter();
    void MouseLeave();
    void TouchDown(int id, float x, float y, bool primary);
    void TouchUp(int id, float x, float y, bool primary);
    void TouchMove(int id, float x, float y, bool primary);

    // 0: the mouse drives the pointer. Otherwise the primary contact drives
    // it and platform mouse events are ignored; mode 1 reports no touch
    // events, mode 2 only non-primary contacts, other modes all contacts.
    void SetTouchMode(int mode);
    int GetTouchMode() const { return touchMode; }
    bool IsTouchActive() const { return touchPresent && touchMode != 0; }
    bool HasMousePointer() const { return mousePresent; }
    bool HasTouch() const { return touchPresent; }

    bool IsKeyDown(int vk) const;
    bool IsShiftDown() const { return IsKeyDown(kVkShift); }
    bool IsControlDown() const { return IsKeyDown(kVkControl); }
    bool IsAltDown() const { return IsKeyDown(kVkMenu); }

    float GetPointerX() const { return pointerX; }
    float GetPointerY() const { return pointerY; }
    // Bit (code & 31) for each held button code.
    uint32_t GetPressedButtons() const { return pressedButtons; }
    size_t GetTouchCount() const { return touches.size(); }

    // Once per frame: the platform's pointer poll.
    void Poll() { PollPointer(); }
    bool IsPointerInWindow() { return IsPointInWindow(pointerX, pointerY); }

    bool BeginTextInput(EditWidget* edit);
    void EndTextInput();
    bool IsTextInputActive() const { return textInputActive; }

    // After window-mode switches: held keys released, touches cancelled; a
    // held mouse button stays held until its release. The pointer's place
    // is read afresh (ReadPointer; cleared where there is no reading) and
    // its listeners hear it moved there; until a mouse event carries the
    // place a reading gives, mouse events act at the reading rather than at
    // the place they carry, which may be the pointer's place in the old
    // mode's coordinates.
    void ResetInput();
    // When the application stops being the foreground one: the pointer's
    // place and the held buttons cleared (the widget manager ends its press
    // itself), held keys released, touches cancelled.
    void Resume();
    // When it becomes the foreground one again: nothing to do.
    void Suspend() {}

private:
    // Calls f on a copy of the listener list, so that listeners added
    // during the dispatch first receive the next event.
    template <typename F>
    void Dispatch(F&& f);

    // While the place mouse events carry may be out of date: the reading
    // in its stead, until an event agrees with it.
    void TakeFreshPlace(float& x, float& y);
    void MovePointer(float x, float y);
    void PressButton(float x, float y, int code);
    void ReleaseButton(float x, float y, int code);
    void ClearPointer();
    void ReleaseAllKeys();
    void CancelTouch(int id, float x, float y, bool primary);
    void CancelAllTouches();
    // Whether a touch event of this contact reaches the listeners.
    bool ReportsTouch(bool primary) const;

    std::weak_ptr<InputManager> self;
    std::vector<std::shared_ptr<InputListenerInterface>> listeners;
    bool mousePresent = false;
    bool touchPresent = false;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    uint32_t pressedButtons = 0;
    // Set by a switch of the window's mode, cleared by a mouse event that
    // carries the place a reading gives.
    bool placeOutOfDate = false;
    unsigned char keys[256] = {};
    std::map<int, TouchPoint> touches;
    bool textInputActive = false;
    int touchMode = 0;
};

// The application's own listener: Alt+Enter asks for the other window mode,
// Ctrl+Shift+S takes a screenshot.
class LarkAppInputListener : public InputListenerInterface {
public:
    explicit LarkAppInputListener(LarkAppBase* app) : app(app) {}
    void KeyDown(int vk) override;
    virtual bool IsDebugEnabled() const { return debug; }

private:
    LarkAppBase* app;
    bool debug = false;
};

}  // namespace Lark
