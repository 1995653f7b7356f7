#pragma once
// What a button reports to the screen that owns it; every call carries the
// button's id. Buttons: 0 left, 1 right, 2 middle.

namespace Lark {

class ButtonListener {
public:
    virtual ~ButtonListener() = default;

    virtual void ButtonDown(int id, int /*button*/, int clicks) { ButtonDownClicks(id, clicks); }
    virtual void ButtonDownClicks(int id, int /*clicks*/) { ButtonPressed(id); }
    virtual void ButtonPressed(int /*id*/) {}
    // A click: released over the button it went down on.
    virtual void ButtonUp(int id, int button) = 0;
    // Once per update tick while the button is held down under the pointer.
    virtual void ButtonDownTick(int /*id*/) {}
    virtual void ButtonEnter(int /*id*/) {}
    virtual void ButtonLeave(int /*id*/) {}
    virtual void ButtonMouseMove(int /*id*/, int /*x*/, int /*y*/) {}
    virtual void ButtonDrag(int /*id*/, int /*x*/, int /*y*/) {}
};

}  // namespace Lark
