// The widget tree: order, search, dirty marking, the update and draw passes,
// overlays, the widget's own rules and who frees what.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestWidgets.h"
#include "framework/app/CursorManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"

using namespace Lark;
using namespace widgettest;

namespace {

// Drives a widget manager directly with mouse, focus, update and draw calls and checks the tree
// that results. Most tests let widgets write their events to one shared log and compare it with an
// expected list, so the order of events is tested along with their presence. Drawing tests also
// install a recording renderer for their scope, which must be in place before anything is drawn.
// The log is declared before the manager and the widgets, so it outlives everything that writes to
// it. Child lists are read from bottom to top: the last entry is the topmost widget.
std::vector<Widget*> Order(const WidgetContainer& c)
{
    return std::vector<Widget*>(c.children.begin(), c.children.end());
}

TEST(WidgetTree, ZOrderOperations)
{
    Log log;
    WidgetManager m;
    LogWidget a(&log, "A", 0, 0, 10, 10), b(&log, "B", 0, 0, 10, 10), c(&log, "C", 0, 0, 10, 10);
    LogWidget stranger(&log, "X", 0, 0, 10, 10);
    m.AddWidget(&a);
    m.AddWidget(&b);
    m.AddWidget(&c);
    m.AddWidget(&b);  // already a child: nothing
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&a, &b, &c}));
    // The back is the start of the child list and the front its end, so C moves from the last
    // place to the first while A and B keep their relative order.
    m.BringToBack(&c);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&c, &a, &b}));
    m.BringToFront(&c);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&a, &b, &c}));
    // The widget lands directly next to the reference, not at an end of the list: from A, B, C the
    // result is C, A, B, and PutInFront below then gives A, C, B with B still on top.
    m.PutBehind(&c, &a);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&c, &a, &b}));
    m.PutInFront(&c, &a);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&a, &c, &b}));
    // A reference that is no child puts the widget on top.
    m.PutBehind(&a, &stranger);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&c, &b, &a}));
    m.PutInFront(&c, &stranger);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&b, &a, &c}));
    // Widgets that are no children are left alone.
    m.BringToFront(&stranger);
    m.RemoveWidget(&stranger);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&b, &a, &c}));
    // Neither call on the stranger may adopt it, so it still has no parent.
    EXPECT_EQ(stranger.GetParent(), nullptr);
}

TEST(WidgetTree, IsBelowWalksDepthFirst)
{
    Log log;
    WidgetManager m;
    LogWidget a(&log, "A", 0, 0, 10, 10), a1(&log, "A1", 0, 0, 5, 5), b(&log, "B", 0, 0, 10, 10);
    LogWidget outside(&log, "X", 0, 0, 1, 1), outside2(&log, "Y", 0, 0, 1, 1);
    m.AddWidget(&a);
    a.AddWidget(&a1);
    m.AddWidget(&b);
    // The depth-first order here is A, A1, B: a parent comes before its children, and a whole
    // subtree before the next sibling. Whichever of the two widgets comes first in that order is
    // the lower one.
    EXPECT_TRUE(m.IsBelow(&a, &b));
    EXPECT_TRUE(m.IsBelow(&a1, &b));
    EXPECT_TRUE(m.IsBelow(&a, &a1));
    EXPECT_FALSE(m.IsBelow(&b, &a1));
    // With only one of the two in the tree, the one that is there counts as below. With neither
    // there, as in the next check, the answer is false.
    EXPECT_TRUE(m.IsBelow(&a1, &outside));
    EXPECT_FALSE(m.IsBelow(&outside, &outside2));
}

TEST(WidgetTree, FindWidgetAtPrefersTopAndDeepestAndHonoursVisibility)
{
    Log log;
    WidgetManager m;
    LogWidget back(&log, "Back", 0, 0, 200, 200), front(&log, "Front", 50, 50, 100, 100);
    LogWidget inner(&log, "Inner", 10, 10, 20, 20);
    m.AddWidget(&back);
    m.AddWidget(&front);
    front.AddWidget(&inner);
    int lx = -1, ly = -1;
    // Front starts at 50,50 and Inner at 10,10 inside it, so Inner's corner lies at 60,60. The
    // point 65,66 therefore comes back as 5,6 in Inner's own coordinates.
    EXPECT_EQ(m.GetWidgetAt(65, 66, &lx, &ly), &inner);
    EXPECT_EQ(lx, 5);
    EXPECT_EQ(ly, 6);
    EXPECT_EQ(m.GetWidgetAt(100, 100), &front);
    EXPECT_EQ(m.GetWidgetAt(10, 10), &back);
    EXPECT_EQ(m.GetWidgetAt(300, 10), nullptr);
    // Hiding the parent takes its children out of the search too: the point that hit Inner now
    // goes to Back, and disabling Front below does the same.
    front.SetVisible(false);
    EXPECT_EQ(m.GetWidgetAt(65, 66), &back);
    front.SetVisible(true);
    front.SetDisabled(true);
    EXPECT_EQ(m.GetWidgetAt(65, 66), &back);
    front.SetDisabled(false);
    // Insets shrink the area that catches the mouse.
    front.SetInsets(10, 10, 10, 10);
    // Front spans x 50 to 149. Insets of 10 on each side leave 60 to 139, both ends included, so
    // 55 and 140 fall through to Back while 60 and 139 still hit.
    EXPECT_EQ(m.GetWidgetAt(55, 100), &back);
    EXPECT_EQ(m.GetWidgetAt(60, 100), &front);
    EXPECT_EQ(m.GetWidgetAt(139, 100), &front);
    EXPECT_EQ(m.GetWidgetAt(140, 100), &back);
}

// A widget whose IsPointVisible refuses its left half.
class HalfWidget : public LogWidget {
public:
    using LogWidget::LogWidget;
    // With the width of 100 used below, x from 50 up is accepted: 20 is refused and 70 passes.
    bool IsPointVisible(int x, int /*y*/) override { return x >= width / 2; }
};

TEST(WidgetTree, RefusedPointFallsThroughToWhatLiesBelow)
{
    Log log;
    WidgetManager m;
    LogWidget back(&log, "Back", 0, 0, 200, 200);
    HalfWidget half(&log, "Half", 0, 0, 100, 100);
    m.AddWidget(&back);
    m.AddWidget(&half);
    EXPECT_EQ(m.GetWidgetAt(20, 20), &back);
    EXPECT_EQ(m.GetWidgetAt(70, 20), &half);
}

TEST(WidgetTree, UpdatePassSurvivesRemovalDuringAVisit)
{
    Log log;
    WidgetManager m;
    LogWidget a(&log, "A", 0, 0, 1, 1), b(&log, "B", 0, 0, 1, 1), c(&log, "C", 0, 0, 1, 1),
        d(&log, "D", 0, 0, 1, 1), late(&log, "Late", 0, 0, 1, 1);
    for (LogWidget* w : {&a, &b, &c, &d}) {
        w->logUpdates = true;
        m.AddWidget(w);
    }
    late.logUpdates = true;
    // B removes itself; C is disabled and skipped; D adds a widget on top.
    b.onUpdate = [&] { m.RemoveWidget(&b); };
    c.SetDisabled(true);
    d.onUpdate = [&] { m.AddWidget(&late); };
    m.UpdateFrame();
    // Late is added while D is being visited, yet it is updated in the same pass, because it is
    // placed above D where the walk has still to go.
    EXPECT_EQ(log, (Log{"A:Update", "B:Update", "D:Update", "Late:Update"}));
    log.clear();
    // Each widget counts one update per tick, even when moved to the top
    // during the pass.
    a.onUpdate = [&] { m.BringToFront(&a); };
    d.onUpdate = nullptr;
    m.UpdateFrame();
    EXPECT_EQ(log, (Log{"A:Update", "D:Update", "Late:Update"}));
    // Moving to the top puts A ahead of the walk again. Its count of 2 after two frames, the same
    // as the manager's, shows that it was not updated a second time in the second frame.
    EXPECT_EQ(a.GetUpdateCount(), 2);
    EXPECT_EQ(m.GetUpdateCount(), 2);
}

TEST(WidgetTree, ContainerWithoutManagerIgnoresUpdatesButNotElapsedTime)
{
    Log log;
    LogWidget root(&log, "Root", 0, 0, 10, 10), child(&log, "Child", 0, 0, 5, 5);
    root.AddWidget(&child);
    child.logUpdates = true;
    // The child is enabled and would log its update, so an empty log and a count of 0 mean that
    // the call never reached it.
    root.UpdateAll();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(child.GetUpdateCount(), 0);

    // Elapsed-time updates reach every enabled child without a manager.
    struct Timed : LogWidget {
        using LogWidget::LogWidget;
        // Adding up the seconds shows that both calls arrive with their own values: 0.25 + 0.5 =
        // 0.75.
        void UpdateElapsed(float s) override { total += s; }
        float total = 0;
    } timed(&log, "T", 0, 0, 1, 1), off(&log, "Off", 0, 0, 1, 1);
    root.AddWidget(&timed);
    root.AddWidget(&off);
    off.SetDisabled(true);
    root.UpdateAllElapsed(0.25f);
    root.UpdateAllElapsed(0.5f);
    EXPECT_FLOAT_EQ(timed.total, 0.75f);
    EXPECT_FLOAT_EQ(off.total, 0.0f);
}

TEST(WidgetTree, DirtyMarking)
{
    Log log;
    WidgetManager m;
    m.SetScreenArea(IntRect(0, 0, 1024, 768), IntRect(0, 0, 1024, 768));
    LogWidget back(&log, "Back", 0, 0, 1024, 768), mid(&log, "Mid", 100, 100, 100, 100);
    LogWidget over(&log, "Over", 150, 150, 100, 100), apart(&log, "Apart", 600, 600, 50, 50);
    for (LogWidget* w : {&back, &mid, &over, &apart}) m.AddWidget(w);
    // Resets the manager and its direct children only, which is enough because this tree is one
    // level deep. Each case must start from clear flags, or marks from the case before would hide
    // a missing one.
    auto clear = [&] {
        m.dirty = false;
        for (Widget* w : m.children) w->dirty = false;
    };
    clear();
    // Dirtying a widget dirties the overlapping ones above it.
    mid.MarkDirty();
    // Mid spans 100 to 199 on both axes and Over starts at 150, so they overlap. Back overlaps too
    // but lies below, and Apart at 600 touches neither, so both stay clean.
    EXPECT_TRUE(mid.dirty);
    EXPECT_TRUE(over.dirty);
    EXPECT_FALSE(back.dirty);
    EXPECT_FALSE(apart.dirty);
    EXPECT_TRUE(m.dirty);
    clear();
    // A full mark also redraws the widget below that covers it, and with
    // it everything above that one.
    over.MarkDirtyFull();
    EXPECT_TRUE(over.dirty);
    EXPECT_TRUE(mid.dirty);
    EXPECT_TRUE(back.dirty);
    // Apart does not touch Over. It is marked because Back covers Over and has to be redrawn, and
    // Apart lies on top of Back.
    EXPECT_TRUE(apart.dirty);
    clear();
    // A plain mark of a widget with nothing above it stays with it.
    apart.MarkDirty();
    EXPECT_TRUE(apart.dirty);
    EXPECT_FALSE(back.dirty);
    clear();
    // Resizing to the same rectangle marks nothing.
    mid.Resize(100, 100, 100, 100);
    EXPECT_FALSE(mid.dirty);
    // One pixel is enough to make the rectangle a different one, so this marks where the resize
    // above did not.
    mid.Move(101, 100);
    EXPECT_TRUE(mid.dirty);
    clear();
    // Widgets that redraw what lies below them mark it too.
    apart.redrawBelow = true;
    apart.MarkDirty();
    // The same plain mark left Back clean earlier; redrawBelow is the only difference.
    EXPECT_TRUE(back.dirty);
}

TEST(WidgetTree, DrawScreenDrawsDirtyVisibleWidgetsThenOverlaysByPriority)
{
    RecordingRenderer renderer;
    ScopedGraphicsHost host(&renderer);
    Log log;
    WidgetManager m;
    m.SetScreenArea(IntRect(0, 0, 1024, 768), IntRect(0, 0, 1024, 768));
    LogWidget a(&log, "A", 0, 0, 10, 10), b(&log, "B", 20, 0, 10, 10), hidden(&log, "H", 0, 0, 5, 5);
    LogWidget child(&log, "A1", 1, 1, 2, 2);
    for (LogWidget* w : {&a, &b, &hidden, &child}) w->logDraws = true;
    m.AddWidget(&a);
    m.AddWidget(&b);
    m.AddWidget(&hidden);
    a.AddWidget(&child);
    hidden.SetVisible(false);
    a.overlays = {5, 0};
    b.overlays = {0};
    // Clears the direct children only; A1 keeps whatever mark it has. With its parent clean,
    // DrawScreen still draws nothing and reports that by returning false.
    for (Widget* w : m.children) w->dirty = false;
    EXPECT_FALSE(m.DrawScreen());
    EXPECT_TRUE(log.empty());

    m.MarkAllDirty();
    EXPECT_TRUE(m.DrawScreen());
    // Draws run from bottom to top, each parent before its child. Overlays wait until all draws
    // are done and then go by rising priority; equal priorities keep the order of the tree, so A
    // and B share 0 before A's 5, although A lists 5 first.
    EXPECT_EQ(log, (Log{"A:Draw", "A1:Draw", "B:Draw", "A:Overlay 0", "B:Overlay 0", "A:Overlay 5"}));
    EXPECT_FALSE(a.dirty);
    EXPECT_FALSE(child.dirty);
    // A hidden widget is not drawn and so keeps its mark, while the drawn ones lose theirs.
    EXPECT_TRUE(hidden.dirty);
    EXPECT_TRUE(m.overlayQueue.empty());
    // The largest int is the resting value while no overlay is queued, so no queued priority can
    // be above it.
    EXPECT_EQ(m.lowestOverlayPriority, 2147483647);
}

// A widget whose overlay runs a hook, and whose draw may run another.
class HookWidget : public LogWidget {
public:
    using LogWidget::LogWidget;
    void Draw(Graphics* g) override
    {
        LogWidget::Draw(g);
        // The hook runs after the base draw, so it acts when this widget's own drawing is over.
        if (onDraw) onDraw();
    }
    void DrawOverlayAt(Graphics* g, int priority) override
    {
        LogWidget::DrawOverlayAt(g, priority);
        // The base overlay is logged before the hook runs, so this widget's entry stands whatever
        // the hook does to other widgets.
        if (onOverlay) onOverlay();
    }
    std::function<void()> onDraw;
    std::function<void()> onOverlay;
};

TEST(WidgetTree, OverlaysOfWidgetsThatLeaveTheTreeAreNotDrawn)
{
    RecordingRenderer renderer;
    ScopedGraphicsHost host(&renderer);
    Log log;
    WidgetManager m;
    m.SetScreenArea(IntRect(0, 0, 1024, 768), IntRect(0, 0, 1024, 768));
    HookWidget a(&log, "A", 0, 0, 10, 10);
    // B lives on the heap so that the second half can destroy it in the middle of a draw pass.
    auto b = std::make_unique<HookWidget>(&log, "B", 20, 0, 10, 10);
    HookWidget c(&log, "C", 40, 0, 10, 10);
    m.AddWidget(&a);
    m.AddWidget(b.get());
    m.AddWidget(&c);
    a.overlays = {0};
    b->overlays = {1};
    c.overlays = {2};

    // Taken out by a later widget's draw, after it queued its overlay.
    c.onDraw = [&] { m.RemoveWidget(b.get()); };
    m.MarkAllDirty();
    m.DrawScreen();
    // B was drawn before C and had its overlay queued, but the removal must take that entry out
    // again; A and C keep theirs.
    EXPECT_EQ(log, (Log{"A:Overlay 0", "C:Overlay 2"}));

    // Destroyed by an earlier overlay while the overlays are being drawn.
    c.onDraw = nullptr;
    // B returns on top of C, still with overlay priority 1. A's overlay at 0 runs first, so B is
    // destroyed while its own is still waiting; a queue that kept the pointer would then call into
    // a dead widget.
    m.AddWidget(b.get());
    a.onOverlay = [&] { b.reset(); };
    log.clear();
    m.MarkAllDirty();
    m.DrawScreen();
    EXPECT_EQ(log, (Log{"A:Overlay 0", "C:Overlay 2"}));
    EXPECT_TRUE(m.overlayQueue.empty());
}

TEST(WidgetTree, DefaultDrawStateAndDigits)
{
    RecordingRenderer renderer;
    ScopedGraphicsHost host(&renderer);
    Widget w;
    Graphics g;
    // Colour, pixel snapping and filtering are set to values other than the expected ones, so the
    // checks pass only if the default draw really resets them.
    g.SetColor(Color(1, 2, 3, 4));
    g.SetPixelSnap(true);
    g.SetLinearFilter(false);
    w.Draw(&g);
    EXPECT_EQ(g.GetColor(), Color(255, 255, 255, 255));
    EXPECT_EQ(g.GetState().pixelSnap, 0);
    EXPECT_EQ(g.GetState().linearFilter, 1);
    EXPECT_EQ(g.GetState().renderFlag, 1);
    EXPECT_EQ(g.GetState().wrapMode, 1);

    // Zero still takes one digit, so counting divisions by ten until nothing is left would come
    // out one short.
    EXPECT_EQ(w.CountDigits(0), 1);
    EXPECT_EQ(w.CountDigits(9), 1);
    EXPECT_EQ(w.CountDigits(10), 2);
    EXPECT_EQ(w.CountDigits(1000), 4);

    // A strip of ten 8-pixel digits.
    HeadlessImage strip;
    std::vector<uint32_t> pixels(80 * 12, 0xFFFFFFFFu);
    ASSERT_TRUE(strip.CreateFromPixels(80, 12, pixels.data()));
    renderer.ClearRecords();
    // Each step is the digit width of 8 plus the gap of 2, so the clip cells start at 100, 110,
    // 120 and 130. The whole strip is shifted left by 8 times the digit to bring that digit into
    // its cell: 1 gives 100 - 8 = 92, 0 gives 110, 3 gives 120 - 24 = 96 and 9 gives 130 - 72 =
    // 58.
    w.DrawDigits(&g, 1039, 100, 50, &strip, 2);
    std::vector<std::vector<float>> draws;
    std::vector<std::vector<float>> clips;
    for (const RecordedCall* c : renderer.CallsNamed("DrawImage")) draws.push_back(c->args);
    for (const RecordedCall* c : renderer.CallsNamed("SetClipRect")) clips.push_back(c->args);
    EXPECT_EQ(draws, (std::vector<std::vector<float>>{{92, 50}, {110, 50}, {96, 50}, {58, 50}}));
    EXPECT_EQ(clips, (std::vector<std::vector<float>>{
                         {100, 50, 8, 12}, {110, 50, 8, 12}, {120, 50, 8, 12}, {130, 50, 8, 12}}));
    renderer.ClearRecords();
    w.DrawDigits(&g, 0, 0, 0, &strip, 0);
    // Zero must show as a single digit and not as an empty field.
    EXPECT_EQ(renderer.CountCalls("DrawImage"), 1u);

    // The largest int has ten digits: 2147483647.
    renderer.ClearRecords();
    w.DrawDigits(&g, 2147483647, 0, 0, &strip, 0);
    std::vector<float> xs;
    for (const RecordedCall* c : renderer.CallsNamed("DrawImage")) xs.push_back(c->args[0]);
    std::vector<float> expected;
    const int digits[10] = {2, 1, 4, 7, 4, 8, 3, 6, 4, 7};
    // Without a gap the cells start at 8 * i, and the strip is shifted by 8 * digit: the leading 2
    // is drawn at 0 - 16 = -16, the final 7 at 72 - 56 = 16.
    for (int i = 0; i < 10; ++i) expected.push_back(static_cast<float>(8 * i - 8 * digits[i]));
    EXPECT_EQ(xs, expected);
}

TEST(WidgetTree, ColourTable)
{
    Widget w;
    const int rows[3][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    w.SetColors(rows, 3);
    // Rows of three values carry no alpha, so the colour becomes opaque.
    EXPECT_EQ(w.GetColor(1), Color(40, 50, 60, 255));
    // An index past either end gives opaque black instead of failing; GetColorOr below lets the
    // caller choose the fallback.
    EXPECT_EQ(w.GetColor(5), Color(0, 0, 0, 255));
    EXPECT_EQ(w.GetColor(-1), Color(0, 0, 0, 255));
    EXPECT_EQ(w.GetColorOr(5, Color(1, 2, 3, 4)), Color(1, 2, 3, 4));
    const int two[2][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    w.SetColorsWithAlpha(two, 2);
    // A new table replaces the old one: two entries remain, not three or five.
    EXPECT_EQ(w.GetColorCount(), 2u);
    // Writing past the end grows the table. Index 4 in a table of two makes five entries, and the
    // gap at 2 and 3 is filled with opaque black.
    w.SetColor(4, Color(9, 9, 9, 9));
    EXPECT_EQ(w.GetColorCount(), 5u);
    EXPECT_EQ(w.GetColor(2), Color(0, 0, 0, 255));
    EXPECT_EQ(w.GetColor(3), Color(0, 0, 0, 255));
    EXPECT_EQ(w.GetColor(4), Color(9, 9, 9, 9));
}

TEST(WidgetTree, GeometryHelpers)
{
    Log log;
    WidgetManager m;
    LogWidget parent(&log, "P", 10.7f, 20.2f, 100, 50), child(&log, "C", 5, 6, 10, 10);
    m.AddWidget(&parent);
    parent.AddWidget(&child);
    // The fractions are cut off, not rounded: 10.7 becomes 10.
    EXPECT_EQ(parent.GetRect(), IntRect(10, 20, 100, 50));
    const TPoint<int> abs = child.GetAbsPos();
    // The fractional positions are added up and cut afterwards: 10.7 + 5 = 15.7 gives 15, and 20.2
    // + 6 = 26.2 gives 26.
    EXPECT_EQ(abs.mX, 15);
    EXPECT_EQ(abs.mY, 26);
    // Contains works on the exact position, unlike GetRect. The parent reaches from 10.7 to 110.7,
    // so 110 is inside although the cut rectangle would end before it, and 111 is outside.
    EXPECT_TRUE(parent.Contains(11, 21));
    EXPECT_FALSE(parent.Contains(10, 21));  // 10 < 10.7
    EXPECT_TRUE(parent.Contains(110, 21));
    EXPECT_FALSE(parent.Contains(111, 21));
    // Rectangles that share an edge do not intersect.
    LogWidget left(&log, "L", 0, 0, 10, 10), right(&log, "R", 10, 0, 10, 10), over(&log, "O", 9, 9, 2, 2);
    // Left ends at x 10, where Right begins. Over spans 9 to 11 and so reaches into both.
    EXPECT_FALSE(left.Intersects(&right));
    EXPECT_TRUE(left.Intersects(&over));
    EXPECT_TRUE(right.Intersects(&over));
}

// Disabling the hovered, pressed and focused widget takes all three away,
// in that order, with a release for each held button.
TEST(WidgetManagerRules, DisablingDropsHoverPressAndFocus)
{
    Log log;
    WidgetManager m;
    LogWidget w(&log, "W", 0, 0, 100, 100);
    w.SetWantsFocus(true);
    m.AddWidget(&w);
    m.OnMouseMove(10, 10);
    m.OnMouseDown(10, 10, 1);
    m.OnMouseDown(10, 10, -1);
    log.clear();
    w.SetDisabled(true);
    // The mouse did not move, so both releases carry the last known position, 10,10. The left
    // button, pressed with 1, is released as b0, and the right one, pressed with -1, as b1.
    EXPECT_EQ(log, (Log{"W:Leave", "W:Up 10,10 b0 c1", "W:Up 10,10 b1 c1", "W:LostFocus"}));
    EXPECT_EQ(m.GetOverWidget(), nullptr);
    EXPECT_EQ(m.GetPressedWidget(), nullptr);
    EXPECT_EQ(m.GetFocusWidget(), nullptr);
    EXPECT_FALSE(w.IsDown());
    EXPECT_FALSE(w.IsOver());
}

TEST(WidgetManagerRules, EnablingUnderThePointerReplaysTheMove)
{
    Log log;
    WidgetManager m;
    LogWidget back(&log, "Back", 0, 0, 200, 200), w(&log, "W", 0, 0, 100, 100);
    m.AddWidget(&back);
    m.AddWidget(&w);
    m.OnMouseMove(10, 10);
    w.SetDisabled(true);
    log.clear();
    w.SetDisabled(false);
    // There is no leave event for Back: disabling W took the hover away without passing it on.
    // Hiding a widget, tested next, does pass it on.
    EXPECT_EQ(log, (Log{"W:Enter", "W:Move 10,10"}));
    // Already enabled: the move is replayed again, which changes nothing here.
    log.clear();
    w.SetDisabled(false);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(m.GetOverWidget(), &w);
}

TEST(WidgetManagerRules, HidingAWidgetRehupsTheHover)
{
    Log log;
    WidgetManager m;
    LogWidget back(&log, "Back", 0, 0, 200, 200), w(&log, "W", 0, 0, 100, 100);
    m.AddWidget(&back);
    m.AddWidget(&w);
    m.OnMouseMove(10, 10);
    log.clear();
    w.SetVisible(false);
    // The move is replayed at the last pointer position, so Back gains the hover without any mouse
    // movement.
    EXPECT_EQ(log, (Log{"W:Leave", "Back:Enter", "Back:Move 10,10"}));
}

TEST(WidgetManagerRules, AppFocusAndButtons)
{
    Log log;
    WidgetManager m;
    LogWidget w(&log, "W", 0, 0, 100, 100);
    w.SetWantsFocus(true);
    m.AddWidget(&w);
    // The press alone moves the focus, because the widget asked for it with SetWantsFocus.
    m.OnMouseDown(5, 5, 1);
    EXPECT_EQ(m.GetFocusWidget(), &w);
    log.clear();
    m.LostAppFocus();
    m.ReleaseAllButtons();
    EXPECT_EQ(log, (Log{"W:LostFocus", "W:Up 5,5 b0 c1"}));
    EXPECT_EQ(m.GetHeldButtons(), 0);
    EXPECT_EQ(m.GetPressedWidget(), nullptr);
    log.clear();
    m.GotAppFocus();
    // The second call finds the window already active and sends nothing. The first one gave the
    // focus back to W without a SetFocus, so the manager remembers the focused widget while the
    // window is inactive.
    m.GotAppFocus();
    EXPECT_EQ(log, (Log{"W:GotFocus"}));
    m.OnMouseDown(5, 5, -1);
    EXPECT_TRUE(m.IsRightButtonDown());
    m.OnMouseUp(5, 5, -1);
    EXPECT_FALSE(m.IsRightButtonDown());
}

TEST(WidgetManagerRules, FocusGivenWhileTheWindowIsInactiveArrivesWithTheWindow)
{
    Log log;
    WidgetManager m;
    LogWidget a(&log, "A", 0, 0, 10, 10), b(&log, "B", 20, 0, 10, 10);
    m.AddWidget(&a);
    m.AddWidget(&b);
    m.SetFocus(&a);
    m.LostAppFocus();
    log.clear();
    // The focus moves, but B hears of it only when the window is active.
    m.SetFocus(&b);
    EXPECT_EQ(m.GetFocusWidget(), &b);
    // The old widget is told at once even though the window is inactive; only the GotFocus of the
    // new one is held back.
    EXPECT_EQ(log, (Log{"A:LostFocus"}));
    log.clear();
    m.GotAppFocus();
    EXPECT_EQ(log, (Log{"B:GotFocus"}));
}

TEST(WidgetManagerRules, FocusOnlyForWidgetsOfThisManager)
{
    Log log;
    WidgetManager m;
    LogWidget in(&log, "In", 0, 0, 10, 10), out(&log, "Out", 0, 0, 10, 10);
    m.AddWidget(&in);
    m.SetFocus(&in);
    // Focusing the widget that already has the focus sends no event.
    m.SetFocus(&in);
    m.SetFocus(&out);
    EXPECT_EQ(log, (Log{"In:GotFocus", "In:LostFocus"}));
    // The foreign widget is refused, but In has lost the focus all the same: the result is no
    // focus at all, not the previous one.
    EXPECT_EQ(m.GetFocusWidget(), nullptr);
}

TEST(WidgetOwnership, DestroyedWidgetsLeaveTheTreeAndTheManager)
{
    Log log;
    WidgetManager m;
    LogWidget keeper(&log, "K", 0, 0, 10, 10);
    m.AddWidget(&keeper);
    auto parent = std::make_unique<LogWidget>(&log, "P", 0, 0, 100, 100);
    // The child is on the stack while its parent is on the heap, so resetting the parent destroys
    // only the parent.
    LogWidget child(&log, "C", 0, 0, 50, 50);
    child.SetWantsFocus(true);
    m.AddWidget(parent.get());
    parent->AddWidget(&child);
    m.OnMouseMove(5, 5);
    m.OnMouseDown(5, 5, 1);
    // The press must have landed on the child, the deepest widget at that point; otherwise the
    // null checks after the reset would prove nothing.
    ASSERT_EQ(m.GetFocusWidget(), &child);
    ASSERT_EQ(m.GetPressedWidget(), &child);
    parent.reset();
    // The child outlives its parent without links to it or to the manager.
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.GetManager(), nullptr);
    // The manager's focus, pressed and hover pointers all named the child, not the widget being
    // destroyed, so they must be cleared for the whole subtree that leaves.
    EXPECT_EQ(m.GetFocusWidget(), nullptr);
    EXPECT_EQ(m.GetPressedWidget(), nullptr);
    EXPECT_EQ(m.GetOverWidget(), nullptr);
    EXPECT_EQ(Order(m), (std::vector<Widget*>{&keeper}));
}

TEST(WidgetOwnership, PressedTopLevelWidgetLeavesWithoutAReleaseAndNotHeld)
{
    Log log;
    WidgetManager m;
    LogWidget w(&log, "W", 0, 0, 10, 10);
    m.AddWidget(&w);
    m.OnMouseMove(5, 5);
    m.OnMouseDown(5, 5, 1);
    ASSERT_TRUE(w.IsDown());
    log.clear();
    m.RemoveWidget(&w);
    // Unlike disabling, removal sends no release event, so a widget cannot count on a mouse-up for
    // each press it got.
    EXPECT_EQ(log, (Log{"W:Leave"}));
    EXPECT_EQ(m.GetPressedWidget(), nullptr);
    EXPECT_FALSE(w.IsDown());
    // Back in the tree and hovered, it is not held.
    m.OnMouseUp(5, 5, 1);
    m.AddWidget(&w);
    // Adding a widget under the resting pointer gives it the hover at once, with no mouse move
    // needed.
    EXPECT_TRUE(w.IsOver());
    EXPECT_FALSE(w.IsDown());
}

TEST(WidgetOwnership, ManagerGoneBeforeItsWidgets)
{
    Log log;
    // Declared outside the block below, so the manager is destroyed while both widgets are still
    // alive and has to cut their links to it.
    LogWidget a(&log, "A", 0, 0, 10, 10), a1(&log, "A1", 0, 0, 5, 5);
    {
        WidgetManager m;
        m.AddWidget(&a);
        a.AddWidget(&a1);
        EXPECT_EQ(a1.GetManager(), &m);
    }
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(a.GetManager(), nullptr);
    EXPECT_EQ(a1.GetManager(), nullptr);
    // Only the links to the manager are cut. The subtree stays whole, so A1 still has A as its
    // parent.
    EXPECT_EQ(a1.GetParent(), &a);
}

TEST(WidgetOwnership, RemoveAllWidgetsDeletesOnlyRawOwnedChildren)
{
    Log log;
    WidgetManager m;
    // The flags live outside the widgets, so they can still be read after a widget has been
    // deleted.
    bool rawGone = false;
    bool sharedGone = false;
    bool grandchildGone = false;
    auto* raw = new LogWidget(&log, "Raw", 0, 0, 10, 10);
    raw->destroyed = &rawGone;
    auto* grandchild = new LogWidget(&log, "G", 0, 0, 5, 5);
    grandchild->destroyed = &grandchildGone;
    raw->AddWidget(grandchild);
    auto screen = std::make_shared<LogWidget>(&log, "Screen", 0, 0, 10, 10);
    // Setting self marks the widget as owned by a shared pointer, so the manager only takes it out
    // of the tree. It does not keep the widget alive: resetting screen at the end destroys it.
    screen->self = screen;
    screen->destroyed = &sharedGone;
    m.AddWidget(raw);
    m.AddWidget(screen.get());
    // The test never deletes raw or its grandchild itself; this call frees both, while the shared
    // widget is only detached.
    m.RemoveAllWidgets(true, true);
    EXPECT_TRUE(rawGone);
    EXPECT_TRUE(grandchildGone);
    EXPECT_FALSE(sharedGone);
    EXPECT_TRUE(m.children.empty());
    EXPECT_EQ(screen->GetManager(), nullptr);
    screen.reset();
    EXPECT_TRUE(sharedGone);
}

TEST(WidgetOwnership, AddingToASecondParentMovesTheWidget)
{
    Log log;
    WidgetManager m;
    LogWidget first(&log, "F", 0, 0, 10, 10), second(&log, "S", 0, 0, 10, 10), w(&log, "W", 0, 0, 5, 5);
    m.AddWidget(&first);
    m.AddWidget(&second);
    first.AddWidget(&w);
    // The widget leaves its first parent's list as it joins the second, so it never sits in two
    // child lists at once.
    second.AddWidget(&w);
    EXPECT_TRUE(first.children.empty());
    EXPECT_EQ(w.GetParent(), &second);
    EXPECT_EQ(w.GetManager(), &m);
}

}  // namespace

namespace {

TEST(WidgetManagerRules, HandCursorFollowsHoverOfWidgetsThatAskForIt)
{
    // The manager under test reaches the cursor through the global system object, so this one has
    // to be installed before the first mouse move.
    auto cursors = std::make_shared<WinCursorManager>();
    GetSystem()->cursorManager = cursors;
    Log log;
    WidgetManager m;
    LogWidget plain(&log, "Plain", 0, 0, 50, 50), button(&log, "Button", 100, 0, 50, 50);
    button.SetHandCursorOnHover(true);
    m.AddWidget(&plain);
    m.AddWidget(&button);
    m.OnMouseMove(10, 10);
    EXPECT_EQ(cursors->GetCurrentCursor(), 0);
    m.OnMouseMove(110, 10);
    EXPECT_EQ(cursors->GetCurrentCursor(), 1);
    m.OnMouseMove(10, 10);
    EXPECT_EQ(cursors->GetCurrentCursor(), 0);
    m.OnMouseMove(110, 10);
    // The pointer rests on the button, and losing the hover through disabling must bring back
    // cursor 0 without a mouse move.
    button.SetDisabled(true);
    EXPECT_EQ(cursors->GetCurrentCursor(), 0);
    // Emptied so that later tests do not start with this cursor manager.
    GetSystem()->cursorManager.reset();
}

}  // namespace
