/*
 * Supplies the behaviour that widgets inherit: mostly empty handlers, plus the shared handling of
 * visibility, colours, geometry, hovering and resource groups. Setters store the new value, mark
 * the widget for redrawing and, where the pointer may be affected, tell the manager if there is
 * one. Resource groups are held through the handles in resourceGroups: LoadResourceGroups fills
 * that table and starts the loader, and the two release methods empty it wholly or in part.
 */
#include "framework/widgets/Widget.h"

#include <cstdlib>

#include "framework/app/CursorManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"

namespace Lark {

namespace {

// GetColor returns a reference, so its fallback has to be an object that outlives the call.
const Color kDefaultColor;

}  // namespace

Widget::~Widget()
{
    if (parent) parent->RemoveWidget(this);
    // Children outlive this widget: take them out of the tree too, so that
    // the manager keeps no pointer into a subtree that lost its root.
    while (!children.empty()) {
        Widget* c = children.front();
        RemoveWidget(c);
        // If the removal left the same child in front, going on would loop forever.
        if (!children.empty() && children.front() == c) break;
    }
}

void Widget::OnCovered(Widget* /*screen*/) {}
void Widget::OnActivated() {}
void Widget::OnRightButtonDown() {}
void Widget::OrderChanged() {}

void Widget::SetVisible(bool v)
{
    if (visible == v) return;
    visible = v;
    // A hidden widget no longer draws itself, so hiding asks for the full redraw, which reaches
    // beyond the widget.
    if (v)
        MarkDirty();
    else
        MarkDirtyFull();
    // Showing or hiding can change which widget lies under a pointer that has not moved.
    if (manager) manager->RehupMouse();
}

void Widget::SetColorsWithAlpha(const int (*rows)[4], int count)
{
    // With null rows or a count of 0 the table stays empty and GetColor answers with its fallback.
    // SetColor does not run in that case, so the MarkDirty at the end is needed.
    colors.clear();
    for (int i = 0; rows && i < count; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], rows[i][3]));
    MarkDirty();
}

void Widget::SetColors(const int (*rows)[3], int count)
{
    colors.clear();
    for (int i = 0; rows && i < count; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2]));
    MarkDirty();
}

void Widget::SetColor(int index, const Color& c)
{
    if (index < 0) return;
    // Setting index 4 in an empty table makes five entries, the first four with default colours.
    // Growing may move the table, so a reference obtained from GetColor must not be kept across
    // this call.
    if (static_cast<size_t>(index) >= colors.size()) colors.resize(static_cast<size_t>(index) + 1);
    colors[static_cast<size_t>(index)] = c;
    MarkDirty();
}

// Returns a copy, unlike GetColor, so a temporary may be passed as the fallback.
Color Widget::GetColorOr(int index, const Color& fallback) const
{
    if (index < 0 || static_cast<size_t>(index) >= colors.size()) return fallback;
    return colors[static_cast<size_t>(index)];
}

const Color& Widget::GetColor(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= colors.size()) return kDefaultColor;
    return colors[static_cast<size_t>(index)];
}

void Widget::SetDisabled(bool d)
{
    if (d != disabled) {
        disabled = d;
        // The flag is already set when the manager hears of it, and it hears only of a real
        // change.
        if (d && manager) manager->WidgetDisabled(this);
        MarkDirty();
    }
    // Stands outside the comparison, so enabling a widget that is already enabled also repeats the
    // last pointer position. A pointer resting on the widget is thus noticed without having to
    // move.
    if (!d && manager && Contains(manager->lastX, manager->lastY))
        manager->MousePosition(manager->lastX, manager->lastY);
}

void Widget::ShowHandCursor(bool on)
{
    if (!manager) return;
    if (std::shared_ptr<ICursorManager> cursors = GetCursorManager())
        cursors->SetCurrentCursor(on ? 1 : 0);
}

void Widget::SetRect(const IntRect& r)
{
    Resize(static_cast<float>(r.x), static_cast<float>(r.y), r.width, r.height);
}

void Widget::Resize(float newX, float newY, int newWidth, int newHeight)
{
    // SetRect and Move both end here, so an override of Resize sees their changes too. An
    // unchanged rectangle causes no redraw.
    if (newX == x && newY == y && newWidth == width && newHeight == height) return;
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    MarkDirty();
}

void Widget::Move(float newX, float newY)
{
    Resize(newX, newY, width, height);
}

bool Widget::WantsFocus() const
{
    return wantsFocus;
}

void Widget::DrawOverlayAt(Graphics* g, int /*priority*/)
{
    // The priority is dropped by default; a widget that queues itself at several priorities
    // overrides DrawOverlayAt to tell them apart.
    DrawOverlay(g);
}

void Widget::DrawOverlay(Graphics* /*g*/) {}

void Widget::GotFocus()
{
    // An override must call this, as EditWidget does, or HasFocus keeps its old answer.
    hasFocus = true;
}

void Widget::LostFocus()
{
    hasFocus = false;
}

void Widget::KeyChar(wchar_t /*ch*/) {}
void Widget::KeyDown(int /*vk*/) {}
void Widget::KeyUp(int /*vk*/) {}
void Widget::MouseEnter() {}
void Widget::MouseLeave() {}
void Widget::MouseMove(int /*x*/, int /*y*/) {}
void Widget::MouseDown(int /*x*/, int /*y*/, int /*button*/, int /*clicks*/) {}

void Widget::MouseDown(int px, int py, int code)
{
    // Splits the code into button and click count: 2 becomes button 0 with 2 clicks, -2 button 1
    // with 2 clicks, and 3 button 2 with 1 click.
    MouseDown(px, py, ButtonOfCode(code), code == 3 ? 1 : std::abs(code));
}

void Widget::MouseUp(int /*x*/, int /*y*/, int /*button*/, int /*clicks*/) {}

void Widget::MouseUp(int px, int py, int code)
{
    // A release reaches both the short and the long form, the short one first, so a widget that
    // acts in both acts twice.
    MouseUp(px, py);
    MouseUp(px, py, ButtonOfCode(code), code == 3 ? 1 : std::abs(code));
}

void Widget::MouseUp(int /*x*/, int /*y*/) {}
void Widget::MouseCancel(int px, int py, int code) { MouseUp(px, py, code); }
void Widget::MouseDrag(int /*x*/, int /*y*/) {}

bool Widget::IsPointVisible(int /*x*/, int /*y*/)
{
    return true;
}

void Widget::SetHandCursorOnHover(bool on)
{
    handCursorOnHover = on;
}

bool Widget::GetHandCursorOnHover() const
{
    return handCursorOnHover;
}

int Widget::CountDigits(int n) const
{
    int digits = 1;
    // For 0 the loop does not run and the answer is 1, so DrawDigits still draws a "0". A negative
    // number gives 1 as well.
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

void Widget::DrawDigits(Graphics* g, int n, int px, int py, Image* strip, int spacing)
{
    if (!g || !strip || n < 0) return;
    const int cellWidth = strip->GetWidthInt() / 10;
    const int stripHeight = strip->GetHeightInt();
    const int count = CountDigits(n);
    // The power of ten above n; for ten-digit numbers it no longer fits an int.
    long long divisor = 1;
    for (int i = 0; i < count; ++i) divisor *= 10;
    int s = 0;
    for (int i = 0; i < count; ++i) {
        // Dividing before use brings the divisor down to the leading digit: 407 has three digits,
        // so 1000 becomes 100, 10 and 1, giving 4, 0 and 7.
        divisor /= 10;
        const int digit = static_cast<int>((n / divisor) % 10);
        Graphics copy(*g);
        copy.ClipRect(static_cast<float>(px + s), static_cast<float>(py),
                      static_cast<float>(cellWidth), static_cast<float>(stripHeight));
        // The strip is moved left until the wanted cell lies in the clip: with cells 12 wide,
        // digit 4 shifts it by 48.
        copy.DrawImage(strip, static_cast<float>(px + s - cellWidth * digit),
                       static_cast<float>(py));
        s += cellWidth + spacing;
    }
}

bool Widget::Contains(int px, int py) const
{
    const float fx = static_cast<float>(px);
    const float fy = static_cast<float>(py);
    // The right and bottom edges are excluded, so of two widgets that share an edge only one
    // contains a point on it.
    return x <= fx && fx < x + static_cast<float>(width) && y <= fy &&
           fy < y + static_cast<float>(height);
}

IntRect Widget::GetInsetRect() const
{
    // Insets larger than the widget give a negative size: width 10 with 6 on each side gives -2.
    // ContainsInInsets is then false for every point.
    return IntRect(Trunc(x) + insets.left, Trunc(y) + insets.top,
                   width - insets.left - insets.right, height - insets.top - insets.bottom);
}

bool Widget::ContainsInInsets(int px, int py) const
{
    const IntRect r = GetInsetRect();
    return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
}

void Widget::ToLogicalPoint(int& /*px*/, int& /*py*/) {}

ZoomTransform Widget::GetZoomTransform()
{
    if (std::shared_ptr<IZoomManager> zoom = GetZoomManager()) return zoom->GetDefaultTransform();
    // The transform is returned by value, so the temporary manager may go at once.
    return WinZoomManager().GetDefaultTransform();
}

bool Widget::UsesZoomTransform()
{
    return false;
}

void Widget::ListResourceGroups(std::vector<std::string>& /*groups*/,
                                std::vector<std::string>& /*atlases*/)
{
}

void Widget::ListFirstShowResourceGroups(std::vector<std::string>& /*groups*/,
                                         std::vector<std::string>& /*atlases*/)
{
}

void Widget::Draw(Graphics* g)
{
    if (!g) return;
    // Derived widgets call this first and then set their own colour and font; called later, it
    // would undo those settings.
    g->SetColor(Color(255, 255, 255, 255));
    g->SetDrawMode(0);
    g->SetRenderFlag(true);
    g->SetAlphaBlend(true);
    g->SetLinearFilter(true);
    g->SetPixelSnap(false);
    g->SetWrapMode(1);
    std::shared_ptr<ResourceManager> resources = GetResourceManager();
    g->SetFont(resources ? resources->GetDefaultFont() : nullptr);
}

void Widget::QueueOverlayDraw(int priority)
{
    if (manager) manager->QueueOverlay(this, priority);
}

void Widget::LoadResourceGroups()
{
    std::vector<std::string> groups;
    std::vector<std::string> atlases;
    std::shared_ptr<OSServices> services = GetOSServices();
    // The groups for the first showing are listed until ReleaseFirstShowGroups clears the flag. If
    // the services say to skip them, the flag is cleared here and they are not listed again.
    // Without services they are included.
    if (firstShow && !(services && services->SkipsFirstShowGroups()))
        ListFirstShowResourceGroups(groups, atlases);
    else
        firstShow = false;
    ListResourceGroups(groups, atlases);

    std::shared_ptr<ResourceManager> resources = GetResourceManager();
    bool queued = false;
    for (const std::string& name : groups) {
        // The lookup creates an entry even when no handle can be obtained, so other users of the
        // table must expect null handles.
        std::shared_ptr<cResInstance>& handle = resourceGroups[name];
        if (!handle || !handle->HasGroup()) {
            if (!resources) continue;
            handle = resources->GetResGroup(name);
            if (!handle) continue;
        }
        if (!handle->IsLoaded()) {
            handle->QueueLoad();
            queued = true;
        }
    }
    // When everything is already loaded, neither the atlas descriptions nor the loader are
    // touched.
    if (!queued) return;
    if (resources)
        for (const std::string& atlas : atlases) resources->LoadAtlasDescriptions(atlas);
    StartResourceLoader();
}

bool Widget::ReleaseResourceGroups()
{
    bool found = false;
    // The answer has to be found before the table is cleared. Clearing gives up only this widget's
    // share of each handle; one held elsewhere lives on.
    for (const auto& entry : resourceGroups) {
        if (entry.second && entry.second->IsLoaded()) {
            found = true;
            break;
        }
    }
    resourceGroups.clear();
    return found;
}

void Widget::ReleaseFirstShowGroups()
{
    firstShow = false;
    std::vector<std::string> groups;
    std::vector<std::string> atlases;
    ListFirstShowResourceGroups(groups, atlases);
    // A group that ListResourceGroups names as well is dropped too; the next LoadResourceGroups
    // fetches its handle again.
    for (const std::string& name : groups) resourceGroups.erase(name);
}

}  // namespace Lark
