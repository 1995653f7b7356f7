#pragma once
// The visual element of the toolkit: a rectangle with a position in its
// parent, visibility, an enabled state, focus, a colour table, insets,
// mouse and key handlers and a draw operation. Every widget is also a
// container of child widgets. Mouse coordinates handed to a widget are in
// its own space.
//
// Button codes of the three-argument mouse operations: 1 left, -1 right,
// 3 middle; the magnitude of a left or right code is the click count. The
// four-argument forms take (button 0 left, 1 right, 2 middle, clicks).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/ZoomManager.h"
#include "framework/data/Color.h"
#include "framework/widgets/WidgetContainer.h"

namespace Lark {

class Image;
class cResInstance;

struct WidgetInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class Widget : public WidgetContainer {
public:
    Widget() = default;
    // Leaves the parent (if any) before anything else goes.
    ~Widget() override;

    // Called on the previous top screen when another is placed over it.
    virtual void OnCovered(Widget* screen);
    // Called when the widget becomes the active top screen.
    virtual void OnActivated();
    // Called on every top-level widget when the right button goes down.
    virtual void OnRightButtonDown();
    // Called after the widget's place among its siblings changed.
    virtual void OrderChanged();
    virtual void SetVisible(bool v);
    // rows of (r, g, b, a) / (r, g, b); the table is replaced.
    virtual void SetColorsWithAlpha(const int (*rows)[4], int count);
    virtual void SetColors(const int (*rows)[3], int count);
    // Grows the table with default colours as needed.
    virtual void SetColor(int index, const Color& c);
    virtual Color GetColorOr(int index, const Color& fallback) const;
    // The entry, or opaque black outside the table.
    virtual const Color& GetColor(int index) const;
    virtual void SetDisabled(bool d);
    // Cursor 1 (the hand) for true, cursor 0 (the arrow) for false.
    virtual void ShowHandCursor(bool on);
    virtual void SetRect(const IntRect& r);
    virtual void Resize(float newX, float newY, int newWidth, int newHeight);
    virtual void Move(float newX, float newY);
    virtual bool WantsFocus() const;
    virtual void DrawOverlayAt(Graphics* g, int priority);
    virtual void DrawOverlay(Graphics* g);
    virtual void GotFocus();
    virtual void LostFocus();
    virtual void KeyChar(wchar_t ch);
    virtual void KeyDown(int vk);
    virtual void KeyUp(int vk);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseMove(int x, int y);
    // The button as MouseDown and MouseUp name it (0 left, 1 right, 2
    // middle) of a press's code (negative for the right button, 3 for the
    // middle one, else the left button's click count).
    static int ButtonOfCode(int code) { return code == 3 ? 2 : (code < 0 ? 1 : 0); }
    virtual void MouseDown(int x, int y, int button, int clicks);
    virtual void MouseDown(int x, int y, int code);
    virtual void MouseUp(int x, int y, int button, int clicks);
    virtual void MouseUp(int x, int y, int code);
    virtual void MouseUp(int x, int y);
    // The press of that button ended without its release (the release was
    // lost): nothing is to come of it. By default it ends as by a release at
    // (x, y), the pointer's last known place; the manager has taken the
    // pointer off the widget first, so a button reports no click. A widget
    // whose release acts elsewhere ends the press with no action.
    virtual void MouseCancel(int x, int y, int code);
    virtual void MouseDrag(int x, int y);
    // Widget space; buttons refuse points outside their hit area.
    virtual bool IsPointVisible(int x, int y);
    virtual void SetHandCursorOnHover(bool on);
    virtual bool GetHandCursorOnHover() const;
    // Decimal digits of a non-negative number, at least 1.
    virtual int CountDigits(int n) const;
    // Draws n from a strip of the ten digits in equal cells.
    virtual void DrawDigits(Graphics* g, int n, int x, int y, Image* strip, int spacing);
    // Parent space: x <= px < x + width and y <= py < y + height.
    virtual bool Contains(int px, int py) const;
    virtual IntRect GetInsetRect() const;
    virtual bool ContainsInInsets(int px, int py) const;
    // Lets the widget map a point before the mouse search tests it.
    virtual void ToLogicalPoint(int& px, int& py);
    virtual ZoomTransform GetZoomTransform();
    virtual bool UsesZoomTransform();
    virtual void ListResourceGroups(std::vector<std::string>& groups,
                                    std::vector<std::string>& atlases);
    virtual void ListFirstShowResourceGroups(std::vector<std::string>& groups,
                                             std::vector<std::string>& atlases);

    // Resets the drawing state: opaque white, normal blending, render flag,
    // alpha blending and linear filtering on, no pixel snapping, wrap mode
    // 1 and the default font.
    void Draw(Graphics* g) override;

    // Asks the manager to draw this widget's overlay after the tree.
    void QueueOverlayDraw(int priority);
    // Keeps the widget's resource groups in use and queues the ones not
    // loaded for the background loader.
    void LoadResourceGroups();
    // Drops every group handle; true when one of them was loaded.
    bool ReleaseResourceGroups();
    void ReleaseFirstShowGroups();

    void SetInsets(int left, int top, int right, int bottom) {
        insets = WidgetInsets{left, top, right, bottom};
    }
    void SetWantsFocus(bool on) { wantsFocus = on; }
    bool IsVisible() const { return visible; }
    bool IsDisabled() const { return disabled; }
    bool HasFocus() const { return hasFocus; }
    bool IsDown() const { return isDown; }
    bool IsOver() const { return isOver; }
    size_t GetColorCount() const { return colors.size(); }

    bool handCursorOnHover = false;
    std::weak_ptr<Widget> self;
    bool visible = true;
    bool disabled = false;
    bool hasFocus = false;
    bool isDown = false;
    bool isOver = false;
    std::vector<Color> colors;
    WidgetInsets insets;
    bool wantsFocus = false;
    std::map<std::string, std::shared_ptr<cResInstance>> resourceGroups;
    bool firstShow = true;
};

}  // namespace Lark
