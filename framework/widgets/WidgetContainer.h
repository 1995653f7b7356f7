#pragma once
// The common base of widgets and of the widget manager: an ordered list of
// child widgets (bottom first, top last) and everything that walks the tree:
// adding and removing children, z-order, dirty marking, the update and draw
// passes and the search for the widget under a point.
//
// Containers never own their children: removing a child (or destroying its
// container) never deletes it, except through RemoveAllWidgets when asked to.

#include <list>

#include "framework/data/Maths.h"
#include "framework/graphics/TPoint.h"

namespace Lark {

class Graphics;
class Widget;
class WidgetManager;

struct IntRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    IntRect() = default;
    IntRect(int x_, int y_, int w_, int h_) : x(x_), y(y_), width(w_), height(h_) {}
    bool operator==(const IntRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

class WidgetContainer {
public:
    WidgetContainer() = default;
    // Leaves the parent first; children are released, never deleted.
    virtual ~WidgetContainer();
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    // (truncated x, truncated y, width, height).
    virtual IntRect GetRect() const;
    // The two rectangles overlap; shared edges do not count.
    virtual bool Intersects(const WidgetContainer* other) const;
    // Puts w on top; nothing when it is already a child.
    virtual void AddWidget(Widget* w);
    // Nothing when w is not a child.
    virtual void RemoveWidget(Widget* w);
    virtual bool HasWidget(const Widget* w) const;
    // Hook for the manager: w was disabled or leaves the tree.
    virtual void WidgetDisabled(Widget* w);
    // Removes every child from the bottom up; recursive empties the
    // children too; deleteThem deletes each removed child that is not held
    // by a shared pointer (screens are).
    virtual void RemoveAllWidgets(bool deleteThem, bool recursive);
    virtual void SetFocus(Widget* w);
    // Depth first, each child before its own children, bottom to top: true
    // when a is met before b.
    virtual bool IsBelow(const Widget* a, const Widget* b) const;
    virtual void MarkAllDirty();
    virtual void BringToFront(Widget* w);
    virtual void BringToBack(Widget* w);
    virtual void PutBehind(Widget* w, Widget* ref);
    virtual void PutInFront(Widget* w, Widget* ref);
    // Position summed over all parents.
    virtual TPoint<int> GetAbsPos() const;
    virtual void MarkChildDirty(Widget* child);
    virtual void MarkDirty();
    virtual void MarkChildDirtyFull(Widget* child);
    virtual void MarkDirtyFull();
    virtual void SetManager(WidgetManager* m);
    virtual void RemovedFromManager(WidgetManager* m);
    // One tick of per-widget work; counts the ticks here.
    virtual void CountUpdate();
    // Counts this tick (at most once per manager tick) and visits the
    // children that are not disabled; nothing without a manager.
    virtual void UpdateAll();
    virtual void UpdateElapsed(float seconds);
    virtual void UpdateAllElapsed(float seconds);
    virtual void Draw(Graphics* g);
    virtual void DrawAll(Graphics* g);
    virtual void SetTransform(const LarkMatrix3& m);

    // The visible, enabled widget under (x, y), given in this container's
    // space, searching from the top down and preferring the deepest widget;
    // the point in the found widget's space goes to localX, localY.
    Widget* FindWidgetAt(int x, int y, int* localX = nullptr, int* localY = nullptr);
    // Takes w's subtree out of the manager (deepest first).
    void DetachFromManager(Widget* w);

    const std::list<Widget*>& GetChildren() const { return children; }
    WidgetManager* GetManager() const { return manager; }
    WidgetContainer* GetParent() const { return parent; }
    int GetUpdateCount() const { return updateCount; }

    // A widget coordinate as the whole pixels the tree works in: truncated
    // toward zero.
    static int Trunc(float v) { return static_cast<int>(v); }

    std::list<Widget*> children;
    WidgetManager* manager = nullptr;
    WidgetContainer* parent = nullptr;
    bool iteratorAdvanced = false;
    std::list<Widget*>::iterator updateIterator = children.end();
    int lastManagerUpdate = 0;
    int updateCount = 0;
    bool dirty = false;
    float x = 0.0f;
    float y = 0.0f;
    LarkMatrix3 transform;
    int width = 0;
    int height = 0;
    bool redrawBelow = false;

protected:
    // Unlinks w's node, moving a running update pass past it first.
    void Unlink(std::list<Widget*>::iterator it);
    std::list<Widget*>::iterator Find(const Widget* w);
    std::list<Widget*>::const_iterator Find(const Widget* w) const;
    // Forgets every child without calling anyone: clears their parent links
    // and the manager links of their whole subtrees.
    void ForgetChildren();

private:
    template <typename Visit>
    void WalkChildren(Visit&& visit);
    bool IsBelowWalk(const Widget* a, const Widget* b, int& found) const;
};

}  // namespace Lark
