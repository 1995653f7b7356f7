#pragma once
// The input manager of the main window: window messages become the input
// manager's platform calls, the pointer is polled once per frame for enter
// and leave, and the system pointer can be moved and tested against the
// client area.

#include <memory>

#include "framework/app/InputManager.h"
#include "platform/window/Window.h"

namespace Lark {

// Touch functions of the system; this platform offers none, so the touch
// path stays unused and touch screens reach the program as mouse messages
// carrying the touch signature.
struct TouchApi;

class Win32InputManager : public InputManager {
public:
    Win32InputManager() = default;
    ~Win32InputManager() override;

    void PollPointer() override;
    void SetCursorPosition(float x, float y) override;
    bool IsPointInWindow(float x, float y) override;
    // The display system's own reading of the pointer over the main window.
    bool ReadPointer(float& x, float& y) override;

    void HandleWindowMessage(uint32_t message, Platform::LParam lParam, Platform::WParam wParam,
                             Platform::Window* window);
    bool Init(const std::shared_ptr<InputManager>& self);
    bool IsPointerInsideWindow() const { return pointerInside; }

private:
    TouchApi* touch = nullptr;
    bool pointerInside = false;
};

// Makes and initialises the input manager of the main window.
std::shared_ptr<InputManager> CreateWin32InputManager();

// The main window as the services know it.
Platform::Window* GetMainWindow();

}  // namespace Lark
