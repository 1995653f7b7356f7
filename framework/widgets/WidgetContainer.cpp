/*
 * Keeps a tree of widgets consistent while hooks may change it: child lists, manager links, dirty
 * flags, update and draw passes, and hit tests. Dirty marks climb from a child through its
 * parents, and the container without a parent works out which overlapping siblings need
 * repainting. Removal informs the manager first, while the links still stand, and unlinks the node
 * last. Update passes keep their position in a member iterator, which Unlink moves on when the
 * current child goes. Drawing runs from the bottom child up, hit testing from the top down.
 */
#include "framework/widgets/WidgetContainer.h"

#include <algorithm>
#include <vector>

#include "framework/app/LarkAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

namespace Lark {

namespace {

// Clears the manager links of a whole subtree without calling anyone.
void ForgetManager(Widget* w)
{
    w->manager = nullptr;
    for (Widget* c : w->children) ForgetManager(c);
}

}  // namespace

WidgetContainer::~WidgetContainer()
{
    if (parent) parent->RemoveWidget(static_cast<Widget*>(this));
    ForgetChildren();
}

void WidgetContainer::ForgetChildren()
{
    // Children outlive their container: they must not keep pointers to it.
    for (Widget* c : children) {
        c->parent = nullptr;
        ForgetManager(c);
    }
    children.clear();
    // clear() invalidates the stored position; end() is the value at which WalkChildren stops.
    updateIterator = children.end();
}

std::list<Widget*>::iterator WidgetContainer::Find(const Widget* w)
{
    return std::find(children.begin(), children.end(), w);
}

std::list<Widget*>::const_iterator WidgetContainer::Find(const Widget* w) const
{
    return std::find(children.begin(), children.end(), w);
}

IntRect WidgetContainer::GetRect() const
{
    return IntRect(Trunc(x), Trunc(y), width, height);
}

bool WidgetContainer::Intersects(const WidgetContainer* other) const
{
    if (!other) return false;
    const IntRect a = GetRect();
    const IntRect b = other->GetRect();
    // Strict comparisons: a spanning x 0 to 10 and b starting at x = 10 fail b.x < a.x + a.width,
    // so they only touch.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

void WidgetContainer::AddWidget(Widget* w)
{
    if (!w || static_cast<WidgetContainer*>(w) == this || HasWidget(w)) return;
    // A widget has one parent: leaving the old one first keeps both lists sound.
    if (w->parent) w->parent->RemoveWidget(w);
    children.push_back(w);
    // The base SetManager hands the manager to w's children but not to w itself, so w's own link
    // is set here.
    w->manager = manager;
    w->parent = this;
    if (manager) {
        w->SetManager(manager);
        w->MarkDirtyFull();
        // The new widget may lie under a pointer that has not moved, so the manager looks again at
        // what is there.
        manager->RehupMouse();
    }
    MarkDirty();
}

void WidgetContainer::Unlink(std::list<Widget*>::iterator it)
{
    // Erasing a list node invalidates only iterators to that node. With children A, B, C and A
    // removing itself during its visit, the position moves to B and the flag keeps WalkChildren
    // from stepping on to C.
    if (it == updateIterator) {
        ++updateIterator;
        iteratorAdvanced = true;
    }
    children.erase(it);
}

void WidgetContainer::RemoveWidget(Widget* w)
{
    if (!w || !HasWidget(w)) return;
    // Must come before the parent link is cleared: the repaint request inside climbs through
    // w->parent.
    DetachFromManager(w);
    w->parent = nullptr;
    // The manager's hooks may have changed the list; look the node up again.
    auto it = Find(w);
    if (it != children.end()) Unlink(it);
}

bool WidgetContainer::HasWidget(const Widget* w) const
{
    return w && Find(w) != children.end();
}

void WidgetContainer::WidgetDisabled(Widget* /*w*/) {}

void WidgetContainer::SetFocus(Widget* /*w*/) {}

void WidgetContainer::RemoveAllWidgets(bool deleteThem, bool recursive)
{
    while (!children.empty()) {
        Widget* c = children.front();
        RemoveWidget(c);
        if (HasWidget(c)) break;  // a hook put it back: stop rather than loop
        // Has to precede the delete, because a container's destructor releases its children
        // without deleting them.
        if (recursive) c->RemoveAllWidgets(deleteThem, recursive);
        // Widgets held by shared pointers (screens) belong to their holders.
        if (deleteThem && c->self.expired()) delete c;
    }
}

// Sets found to 1 for a or 2 for b, whichever comes first; returning true ends the walk at every
// level. With neither in the tree found stays 0, and when a equals b the answer is 1.
bool WidgetContainer::IsBelowWalk(const Widget* a, const Widget* b, int& found) const
{
    for (const Widget* c : children) {
        if (c == a) {
            found = 1;
            return true;
        }
        if (c == b) {
            found = 2;
            return true;
        }
        if (c->IsBelowWalk(a, b, found)) return true;
    }
    return false;
}

bool WidgetContainer::IsBelow(const Widget* a, const Widget* b) const
{
    int found = 0;
    IsBelowWalk(a, b, found);
    return found == 1;
}

void WidgetContainer::MarkAllDirty()
{
    MarkDirty();
    for (Widget* c : children) {
        // Set before descending: the child's own MarkDirty then reaches MarkChildDirty, sees the
        // flag and returns without climbing further.
        c->dirty = true;
        c->MarkAllDirty();
    }
}

void WidgetContainer::BringToFront(Widget* w)
{
    auto it = Find(w);
    if (it == children.end()) return;
    Unlink(it);
    children.push_back(w);
    w->OrderChanged();
}

void WidgetContainer::BringToBack(Widget* w)
{
    auto it = Find(w);
    if (it == children.end()) return;
    Unlink(it);
    children.push_front(w);
    w->OrderChanged();
}

void WidgetContainer::PutBehind(Widget* w, Widget* ref)
{
    auto it = Find(w);
    if (it == children.end()) return;
    Unlink(it);
    // Looked up after w is unlinked. For A, B, C, putting C behind A gives C, A, B.
    auto refIt = (ref && ref != w) ? Find(ref) : children.end();
    children.insert(refIt, w);  // before ref, or on top when ref is no child
    w->OrderChanged();
}

void WidgetContainer::PutInFront(Widget* w, Widget* ref)
{
    auto it = Find(w);
    if (it == children.end()) return;
    Unlink(it);
    auto refIt = (ref && ref != w) ? Find(ref) : children.end();
    // insert() places before its position, so step past ref; end() must not be advanced. For A, B,
    // C, putting A in front of B gives B, A, C.
    if (refIt != children.end()) ++refIt;
    children.insert(refIt, w);
    w->OrderChanged();
}

TPoint<int> WidgetContainer::GetAbsPos() const
{
    // Each level is truncated before summing: 1.6 inside a parent at 1.6 gives 2, not 3.
    TPoint<int> p(Trunc(x), Trunc(y));
    if (parent) {
        const TPoint<int> q = parent->GetAbsPos();
        p.mX += q.mX;
        p.mY += q.mY;
    }
    return p;
}

void WidgetContainer::MarkDirty()
{
    if (parent)
        parent->MarkChildDirty(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::MarkDirtyFull()
{
    if (parent)
        parent->MarkChildDirtyFull(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::MarkChildDirty(Widget* c)
{
    if (!c || c->dirty) return;
    MarkDirty();
    // Set before the siblings are examined, so that two widgets overlapping each other do not mark
    // one another forever.
    c->dirty = true;
    if (parent) return;
    if (c->redrawBelow) {
        MarkChildDirtyFull(c);
        return;
    }
    auto it = Find(c);
    if (it == children.end()) return;
    // Siblings above c were painted over it and must be painted again after it.
    for (++it; it != children.end(); ++it) {
        Widget* g = *it;
        if (g->visible && g->Intersects(c)) MarkChildDirty(g);
    }
}

void WidgetContainer::MarkChildDirtyFull(Widget* c)
{
    if (!c) return;
    MarkDirtyFull();
    c->dirty = true;
    if (parent) return;
    auto at = Find(c);
    if (at == children.end()) return;

    // c's rectangle clipped to this container's area.
    const IntRect r = c->GetRect();
    // A child at x = -20, 100 wide, in a container 800 wide gives left 0 and right 80, so its last
    // visible column is 79. That is why the cover test below uses right - 1 and bottom - 1.
    const int left = std::max(r.x, 0);
    const int top = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, width);
    const int bottom = std::min(r.y + r.height, height);
    const bool hasArea = right > left && bottom > top;

    // Down from the child below c: the first one that covers c entirely
    // hides everything below it.
    for (auto it = at; it != children.begin();) {
        --it;
        Widget* g = *it;
        if (!g->visible) continue;
        if (!g->redrawBelow && hasArea && g->Contains(left, top) &&
            g->Contains(right - 1, bottom - 1)) {
            g->MarkDirty();
            break;
        }
        if (g->Intersects(c)) MarkChildDirty(g);
    }
    // Up from c itself to the top.
    for (auto it = Find(c); it != children.end(); ++it) {
        Widget* g = *it;
        if (g->visible && g->Intersects(c)) MarkChildDirty(g);
    }
}

void WidgetContainer::SetManager(WidgetManager* m)
{
    for (Widget* c : children) {
        c->manager = m;
        c->SetManager(m);
    }
    MarkDirty();
}

void WidgetContainer::RemovedFromManager(WidgetManager* m)
{
    for (Widget* c : children) {
        if (m) m->WidgetDisabled(c);
        c->RemovedFromManager(m);
        c->manager = nullptr;
    }
}

void WidgetContainer::DetachFromManager(Widget* w)
{
    if (!w || !w->manager) return;
    WidgetManager* m = w->manager;
    // Iterates over a copy, since the hooks called for one child may change w's list.
    for (Widget* c : std::vector<Widget*>(w->children.begin(), w->children.end()))
        w->DetachFromManager(c);
    m->WidgetDisabled(w);
    w->RemovedFromManager(m);
    // w is passed to itself on purpose: the call climbs to w's parent, which marks the area w
    // covered.
    w->MarkChildDirtyFull(w);
    w->manager = nullptr;
}

void WidgetContainer::CountUpdate()
{
    ++updateCount;
}

template <typename Visit>
void WidgetContainer::WalkChildren(Visit&& visit)
{
    // The position is a member so that Unlink can correct it. A second walk of this same container
    // started inside visit leaves it at end(), which ends the outer walk too.
    updateIterator = children.begin();
    while (updateIterator != children.end()) {
        Widget* c = *updateIterator;
        iteratorAdvanced = false;
        if (!c->disabled) visit(c);
        if (iteratorAdvanced)
            iteratorAdvanced = false;  // already on the next child
        else if (updateIterator != children.end())
            ++updateIterator;
    }
    iteratorAdvanced = false;
}

void WidgetContainer::UpdateAll()
{
    if (!manager) return;
    const int tick = manager->updateCount;
    // UpdateFrame stores the new tick in the manager's own lastManagerUpdate beforehand, so the
    // manager, being its own manager, does not count the tick twice.
    if (tick != lastManagerUpdate) {
        lastManagerUpdate = tick;
        CountUpdate();
    }
    WalkChildren([](Widget* c) { c->UpdateAll(); });
}

void WidgetContainer::UpdateElapsed(float /*seconds*/) {}

void WidgetContainer::UpdateAllElapsed(float seconds)
{
    UpdateElapsed(seconds);
    WalkChildren([seconds](Widget* c) { c->UpdateAllElapsed(seconds); });
}

void WidgetContainer::Draw(Graphics* /*g*/) {}

void WidgetContainer::DrawAll(Graphics* g)
{
    if (auto* widget = dynamic_cast<Widget*>(this);
        widget && widget->UsesZoomTransform() && AppInstance)
        AppInstance->ApplyWidgetZoom(widget);
    Draw(g);
    for (auto it = children.begin(); it != children.end();) {
        Widget* c = *it;
        // Advance before drawing, so the loop survives c leaving the list while it draws.
        ++it;
        if (!c->visible) continue;
        // A fresh copy for each child keeps its translation from shifting the next sibling.
        Graphics copy(*g);
        copy.Translate(c->x, c->y);
        c->DrawAll(&copy);
        c->dirty = false;
    }
}

void WidgetContainer::SetTransform(const LarkMatrix3& m)
{
    transform = m;
}

Widget* WidgetContainer::FindWidgetAt(int px, int py, int* localX, int* localY)
{
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Widget* c = *it;
        if (!c->visible || c->disabled) continue;
        // Descendants are tried before c's own bounds, so one that sticks out of c can still be
        // hit. A point at x = 50 becomes 40 for a child at x = 10.9.
        if (Widget* hit = c->FindWidgetAt(px - Trunc(c->x), py - Trunc(c->y), localX, localY))
            return hit;
        // Work on copies: the next sibling needs px and py unchanged.
        int qx = px;
        int qy = py;
        c->ToLogicalPoint(qx, qy);
        const int lx = qx - Trunc(c->x);
        const int ly = qy - Trunc(c->y);
        if (c->ContainsInInsets(qx, qy) && c->IsPointVisible(lx, ly)) {
            if (localX) *localX = lx;
            if (localY) *localY = ly;
            return c;
        }
    }
    return nullptr;
}

}  // namespace Lark
