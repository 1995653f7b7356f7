#pragma once
// The root of the widget tree. It tracks the keyboard focus, the widget
// under the pointer, the widget a mouse button went down on and the held
// buttons, turns input events into widget calls, runs the update ticks and
// draws the screen with the overlays that widgets queue. Its children are
// the top-level widgets; no widget is owned.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/app/InputManager.h"
#include "framework/widgets/Widget.h"

namespace Lark {

class IApplication;

class WidgetManager : public WidgetContainer {
public:
    explicit WidgetManager(IApplication* app = nullptr);
    ~WidgetManager() override;

    void RemoveWidget(Widget* w) override;
    // w was disabled or leaves the tree: hover, press and focus are taken
    // from it.
    void WidgetDisabled(Widget* w) override;
    void SetFocus(Widget* w) override;

    // One update tick; returns the dirty flag.
    bool UpdateFrame();
    bool UpdateFrameElapsed(float seconds);
    // Draws the dirty visible top-level widgets and the queued overlays;
    // true when a widget was drawn.
    bool DrawScreen();
    void GotAppFocus();
    void LostAppFocus();
    void ReleaseAllButtons();
    // Drawing is shifted by (-area.x, -area.y); the manager's size becomes
    // (area.w + 2 area.x, area.h + 2 area.y).
    void SetScreenArea(const IntRect& area, const IntRect& secondArea);
    bool IsRightButtonDown() const { return (heldButtons & 2) != 0; }

    // Input in manager (logical) coordinates; each returns true.
    bool OnKeyDown(int key);
    bool OnKeyUp(int key);
    bool OnKeyChar(wchar_t ch);
    bool OnMouseDown(int x, int y, int code);
    bool OnMouseUp(int x, int y, int code);
    // The press of the button ended without its release (it went to another
    // window): the widget pressed loses the pointer, then is told that its
    // press was cancelled at (x, y) (Widget::MouseCancel: by default as by a
    // release there, a button reporting no click; the level's screen lets
    // go of what the press held, with no action).
    bool OnMouseCancel(int x, int y, int code);
    bool OnMouseMove(int x, int y);
    bool OnMouseExit();

    // Re-evaluates the widget under the pointer after the tree changed.
    void RehupMouse();
    void QueueOverlay(Widget* w, int priority);
    // The pointer is at (x, y): hover follows it.
    void MousePosition(int x, int y);
    // The enabled widget under the point and the point in its space.
    Widget* GetWidgetAt(int x, int y, int* localX = nullptr, int* localY = nullptr);
    void DrawOverlays();

    IApplication* GetApplicationPtr() const { return application; }
    Widget* GetFocusWidget() const { return focusWidget; }
    Widget* GetPressedWidget() const { return pressedWidget; }
    Widget* GetOverWidget() const { return overWidget; }
    int GetLastX() const { return lastX; }
    int GetLastY() const { return lastY; }
    int GetPressedButtons() const { return pressedButtons; }
    int GetHeldButtons() const { return heldButtons; }
    bool IsMouseInWindow() const { return mouseInWindow; }
    bool IsWindowFocused() const { return windowFocused; }
    const IntRect& GetScreenArea() const { return screenArea; }
    void SetTracking(bool on) { tracking = on; }
    bool IsTracking() const { return tracking; }

    // Runs of quick presses. The window asks for no double-click messages:
    // each click of a double click comes as its own press and release. A
    // left press within kQuickPressMs of the left press before it, and
    // within kQuickPressSlop logical pixels of it on either axis, continues
    // that press's run of quick presses (the second press of a double click,
    // the third of a triple click, and so on, however long the run); any
    // other left press begins a run of its own. A click that closed a
    // message box over the window (the OS services keep when) counts as the
    // press before, wherever the next press lands: it has no place in the
    // window.
    static constexpr uint32_t kQuickPressMs = 500;
    static constexpr int kQuickPressSlop = 4;
    // What the click under way did is to happen once for its run of quick
    // presses: it changed what lies under the pointer (a row bought, a step
    // advanced, a screen gone) or is not to be repeated (a link opened).
    // Every later press of that run then reaches no widget, and its release
    // finds no press. Other runs are left alone: quick clicks on anything
    // else act as often as they are made. A click that closed a message box
    // acted once too.
    void MarkRunActed();

    Graphics* currentGraphics = nullptr;
    std::vector<std::pair<Widget*, int>> overlayQueue;
    int lowestOverlayPriority = 2147483647;
    bool windowFocused = true;
    Widget* focusWidget = nullptr;
    Widget* pressedWidget = nullptr;
    Widget* overWidget = nullptr;
    IntRect screenArea;
    IntRect secondScreenArea;
    bool mouseInWindow = false;
    int lastX = 0;
    int lastY = 0;
    int pressedButtons = 0;
    int heldButtons = 0;
    bool tracking = false;

private:
    // The application has a change of screens under way: presses and keys
    // reach no widget.
    bool PressesHeld() const;
    void EnterWidget(Widget* w);
    void LeaveWidget(Widget* w);
    void ReleaseHeldButtons(Widget* w, int bits);
    // Ends the press of that button: by its release, or cancelled (its
    // release was lost).
    void EndPress(int x, int y, int code, bool cancelled);
    void Drag(int x, int y);
    // Notes a left press at (x, y), which continues a run of quick presses
    // or begins one (see kQuickPressMs). True when it continues a run in
    // which a click acted once.
    bool ContinuesRunThatActedOnce(int x, int y);

    IApplication* application;
    // The last left press (none yet while seen is false), whether a click
    // of its run acted once, and whether it was made outside the window.
    struct LeftPress {
        bool seen = false;
        uint32_t at = 0;
        int x = 0;
        int y = 0;
        bool actedOnce = false;
        bool outside = false;
    };
    LeftPress lastLeftPress;
};

// The widget manager's input listener: keys go to the manager, pointer
// positions are converted by the zoom manager into logical coordinates.
class WidgManInputListener : public InputListenerInterface {
public:
    explicit WidgManInputListener(const std::shared_ptr<WidgetManager>& manager)
        : manager(manager) {}

    void KeyDown(int vk) override;
    void KeyUp(int vk) override;
    void KeyChar(wchar_t ch) override;
    void MouseDown(float x, float y, int code) override;
    void MouseUp(float x, float y, int code) override;
    void MouseCancel(float x, float y, int code) override;
    void MouseMove(float x, float y) override;
    void MouseLeave() override;

private:
    // The logical point of a window position (recorded in the zoom manager).
    void ToLogical(float x, float y, int& outX, int& outY);
    bool TouchActive() const;
    // Ends a press: by its release, or (lost) as one whose release was lost.
    void EndPress(float x, float y, int code, bool lost);

    std::weak_ptr<WidgetManager> manager;
    float lastX = 0.0f;
    float lastY = 0.0f;
};

}  // namespace Lark
