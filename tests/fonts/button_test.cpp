// Buttons: hit only where their mask is set, report presses and clicks to
// their listener, and draw their frame or images.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "platform/Platform.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/widgets/ButtonEx.h"
#include "framework/widgets/WidgetManager.h"

namespace {

// A picture with transparent and opaque parts: the generated font's glyphs.
const std::string kMaskImage = "fonts/_sans16.png";

class Recorder : public Lark::ButtonListener {
public:
    void ButtonDown(int id, int button, int clicks) override
    {
        log.push_back("down " + std::to_string(id) + " " + std::to_string(button) + " " +
                      std::to_string(clicks));
        Lark::ButtonListener::ButtonDown(id, button, clicks);
    }
    void ButtonPressed(int id) override { log.push_back("pressed " + std::to_string(id)); }
    void ButtonUp(int id, int button) override
    {
        log.push_back("up " + std::to_string(id) + " " + std::to_string(button));
    }
    void ButtonDownTick(int) override { ++ticks; }
    void ButtonEnter(int) override { log.push_back("enter"); }
    void ButtonLeave(int) override { log.push_back("leave"); }
    void ButtonDrag(int, int x, int y) override
    {
        log.push_back("drag " + std::to_string(x) + " " + std::to_string(y));
    }

    std::vector<std::string> log;
    int ticks = 0;
};

using Log = std::vector<std::string>;

class Buttons : public ::testing::Test {
protected:
    void SetUp() override
    {
        button.SetButtonRect(100, 50, 100, 40);
        manager.AddWidget(&button);
    }
    void TearDown() override { manager.RemoveWidget(&button); }

    fonttest::Environment env;
    Recorder listener;
    Lark::WidgetManager manager;
    Lark::ButtonWidget button{5, &listener};
};

}  // namespace

TEST_F(Buttons, HitOnlyWhereTheMaskIsSet)
{
    Lark::Image* image = Lark::SharedResourceManager->GetImagePtr(kMaskImage);
    ASSERT_NE(image, nullptr);
    auto* pixels = dynamic_cast<Lark::HeadlessImage*>(image);
    ASSERT_NE(pixels, nullptr);
    const int w = image->GetWidthInt();
    const int h = image->GetHeightInt();

    // A plain widget below the button takes what the button lets through.
    manager.RemoveWidget(&button);
    Lark::Widget below;
    below.Resize(0, 0, 1000, 1000);
    manager.AddWidget(&below);

    Lark::ButtonWidget masked(6, &listener);
    masked.normalImage = kMaskImage;
    masked.SetButtonRect(20, 30, w, h);
    masked.SetUseHitMask(true);
    manager.AddWidget(&masked);
    ASSERT_EQ(masked.hitMaskImage, kMaskImage);

    int hits = 0, misses = 0;
    for (int y = 0; y < h; y += 3) {
        for (int x = 0; x < w; x += 2) {
            const bool opaque = (pixels->PixelAt(x, y) >> 24) > Lark::HitMask::kDefaultButtonThreshold;
            EXPECT_EQ(masked.IsPointVisible(x, y), opaque) << x << "," << y;
            Lark::Widget* found = manager.GetWidgetAt(20 + x, 30 + y);
            EXPECT_EQ(found, opaque ? static_cast<Lark::Widget*>(&masked) : &below) << x << "," << y;
            (opaque ? hits : misses)++;
        }
    }
    EXPECT_GT(hits, 50);
    EXPECT_GT(misses, 50);

    // Without the mask the whole rectangle hits.
    masked.SetUseHitMask(false);
    EXPECT_TRUE(masked.IsPointVisible(w - 1, h - 1));
    manager.RemoveWidget(&masked);
    manager.RemoveWidget(&below);
}

TEST_F(Buttons, TouchInputKeepsTheMaskOff)
{
    env.input->SetTouchMode(1);
    button.normalImage = kMaskImage;
    button.SetUseHitMask(true);
    EXPECT_FALSE(button.useHitMask);
    EXPECT_TRUE(button.hitMaskImage.empty());
    env.input->SetTouchMode(0);
}

TEST(HitMask, ThresholdsAndCells)
{
    // 10 x 2 cells over 100 x 20 units; alpha rises along the first row.
    std::vector<uint8_t> alpha = {0, 150, 151, 255, 0, 0, 0, 0, 0, 200,
                                  0, 0,   0,   0,   0, 0, 0, 0, 0, 0};
    Lark::HitMask mask;
    mask.SetFromPixels(alpha.data(), 100.0f, 20.0f, 10, 2, 1, -1);
    mask.SetThreshold(150);
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {
        {15, 5, false},   // alpha 150 is not above the threshold
        {25, 5, true},    // 151 is
        {35, 9.9f, true},
        {95, 0, true},
        {5, 5, false},
        {-1, 5, false},   // less than a cell to the left falls into column 0
        {-1, -1, false},
        {-10, 5, false},  // a whole cell out
        {100, 5, false},
        {25, 10, false},  // second row is transparent
        {25, 20, false},
    };
    for (const Case& c : cases) EXPECT_EQ(mask.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_TRUE(mask.HitTest(-1, 5, 0) == false);  // column 0 holds alpha 0
    EXPECT_TRUE(mask.HitTest(95, -0.5f, 150));     // row 0 by truncation

    // Every fourth byte of an ARGB row, with a row stride.
    const uint32_t argb[2][3] = {{0xFF000000u, 0x00FFFFFFu, 0x80123456u}, {0, 0xC0000000u, 0}};
    mask.SetFromPixels(reinterpret_cast<const uint8_t*>(argb) + 3, 3.0f, 2.0f, 3, 2, 4, 12);
    mask.SetThreshold(100);
    EXPECT_TRUE(mask.HitTest(0, 0));
    EXPECT_FALSE(mask.HitTest(1, 0));
    EXPECT_TRUE(mask.HitTest(2, 0));
    EXPECT_TRUE(mask.HitTest(1, 1));

    // A fully transparent picture refuses everything; no image is no mask.
    const std::vector<uint8_t> clear(16, 0);
    mask.SetFromPixels(clear.data(), 4.0f, 4.0f, 4, 4, 1, -1);
    for (float y = 0; y < 4; ++y)
        for (float x = 0; x < 4; ++x) EXPECT_FALSE(mask.HitTest(x, y, 0));
    EXPECT_FALSE(mask.SetFromImage(nullptr));
    EXPECT_FALSE(mask.HitTest(1, 1, 0));
}

TEST_F(Buttons, HitRectangleEdgesAreInclusive)
{
    EXPECT_TRUE(button.IsPointVisible(0, 0));
    EXPECT_TRUE(button.IsPointVisible(100, 40));
    EXPECT_FALSE(button.IsPointVisible(101, 40));
    EXPECT_FALSE(button.IsPointVisible(50, -1));
    // The manager's search still stops at the widget's own rectangle.
    EXPECT_EQ(manager.GetWidgetAt(199, 89), &button);
    EXPECT_EQ(manager.GetWidgetAt(200, 90), nullptr);
}

TEST_F(Buttons, ReportsPressesAndClicksToTheListener)
{
    manager.OnMouseMove(150, 70);
    manager.OnMouseDown(150, 70, 1);
    manager.OnMouseUp(150, 70, 1);
    EXPECT_EQ(listener.log, (Log{"enter", "down 5 0 1", "pressed 5", "up 5 0"}));

    listener.log.clear();
    manager.OnMouseDown(150, 70, -2);  // right double click
    manager.OnMouseUp(150, 70, -1);
    EXPECT_EQ(listener.log, (Log{"down 5 1 2", "pressed 5", "up 5 1"}));

    // Released away from the button: no click (the drag is reported in the
    // button's space while the pointer is still over it). Each press is a
    // click of its own: the double-click time has passed since the last.
    listener.log.clear();
    Platform::Headless::AdvanceClock(Lark::WidgetManager::kQuickPressMs + 1);
    manager.OnMouseDown(150, 70, 1);
    manager.OnMouseMove(400, 70);
    manager.OnMouseUp(400, 70, 1);
    EXPECT_EQ(listener.log, (Log{"down 5 0 1", "pressed 5", "drag 300 20", "leave"}));

    // While the application is in the background a release is no click.
    listener.log.clear();
    Platform::Headless::AdvanceClock(Lark::WidgetManager::kQuickPressMs + 1);
    manager.OnMouseMove(150, 70);
    manager.OnMouseDown(150, 70, 1);
    manager.LostAppFocus();
    manager.OnMouseUp(150, 70, 1);
    manager.GotAppFocus();
    EXPECT_EQ(listener.log, (Log{"enter", "down 5 0 1", "pressed 5"}));
}

// A button's click acts once for its run of quick presses, unless the button
// acts per click: the second press of a double click on a plain button
// reaches nothing, nor does its release, as a new button is made, while one
// that acts per click hears both clicks. A button whose press acts (a press
// callback) acts once for its run from that press on.
TEST_F(Buttons, AClickActsOnceForItsRunUnlessTheButtonActsPerClick)
{
    struct Case {
        const char* name;
        bool perClick;
        bool actingPress;
        Log second;  // what the listener hears of the second click
    } cases[] = {
        {"a plain button", false, false, {}},
        {"a button that acts per click", true, false, {"down 5 0 1", "pressed 5", "up 5 0"}},
        {"a button whose press acts", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lark::WidgetManager widgets;
        Lark::ButtonEx pressed{5, &listener};
        pressed.SetButtonRect(100, 50, 100, 40);
        pressed.actsPerClick = c.perClick;
        int presses = 0;
        if (c.actingPress) pressed.SetOnPress([&presses] { ++presses; });
        widgets.AddWidget(&pressed);
        Platform::Headless::AdvanceClock(Lark::WidgetManager::kQuickPressMs + 1);
        widgets.OnMouseMove(150, 70);
        widgets.OnMouseDown(150, 70, 1);
        // The press that acts is no click: it is let go away from the button.
        if (c.actingPress) widgets.OnMouseMove(400, 70);
        widgets.OnMouseUp(150, 70, 1);
        listener.log.clear();
        Platform::Headless::AdvanceClock(30);
        widgets.OnMouseMove(150, 70);
        listener.log.clear();
        widgets.OnMouseDown(150, 70, 1);
        widgets.OnMouseUp(150, 70, 1);
        EXPECT_EQ(listener.log, c.second);
        if (c.actingPress) {
            EXPECT_EQ(presses, 1);
        }
        widgets.RemoveWidget(&pressed);
    }
}

TEST_F(Buttons, EnteringAndLeavingRedrawOnlyAButtonThatLooksDifferent)
{
    struct Case {
        const char* name;
        std::function<void(Lark::ButtonWidget&)> look;
        bool redraw;
    } cases[] = {
        {"same look either way", [](Lark::ButtonWidget&) {}, false},
        {"over image", [](Lark::ButtonWidget& b) { b.overImage = "over.png"; }, true},
        {"over rectangle", [](Lark::ButtonWidget& b) { b.overRect = Lark::IntRect(0, 0, 8, 8); }, true},
        {"over label colour",
         [](Lark::ButtonWidget& b) { b.SetColor(Lark::ButtonWidget::kColorLabelOver, Lark::Color(200, 0, 0)); },
         true},
        {"held down", [](Lark::ButtonWidget& b) { b.isDown = true; }, true},
    };
    for (const Case& c : cases) {
        Lark::ButtonWidget b{6, &listener};
        c.look(b);
        for (bool enter : {true, false}) {
            b.dirty = false;
            if (enter) b.MouseEnter();
            else b.MouseLeave();
            EXPECT_EQ(b.dirty, c.redraw) << c.name << (enter ? " enter" : " leave");
        }
    }
}

TEST_F(Buttons, TicksWhileHeldDownUnderThePointer)
{
    manager.OnMouseMove(150, 70);
    manager.OnMouseDown(150, 70, 1);
    manager.UpdateFrame();
    manager.UpdateFrame();
    EXPECT_EQ(listener.ticks, 2);
    EXPECT_TRUE(button.IsButtonDown());
    manager.OnMouseMove(400, 70);  // dragged off: held, but not over
    manager.UpdateFrame();
    EXPECT_EQ(listener.ticks, 2);
    EXPECT_FALSE(button.IsButtonDown());
    manager.OnMouseUp(400, 70, 1);
}

TEST_F(Buttons, ButtonExRunsItsCallbackBeforeTheListenerOnLeftPresses)
{
    Lark::ButtonEx ex(9, &listener);
    ex.SetButtonRect(0, 0, 50, 20);
    manager.AddWidget(&ex);
    ex.SetOnPress([this] { listener.log.push_back("callback"); });
    manager.OnMouseDown(10, 10, 1);
    manager.OnMouseUp(10, 10, 1);
    manager.OnMouseDown(10, 10, -1);
    manager.OnMouseUp(10, 10, -1);
    EXPECT_EQ(listener.log, (Log{"enter", "callback", "down 9 0 1", "pressed 9", "up 9 0",
                                 "down 9 1 1", "pressed 9", "up 9 1"}));
    manager.RemoveWidget(&ex);
}

namespace {

std::vector<const Lark::RecordedCall*> Fills(const Lark::RecordingRenderer& r)
{
    std::vector<const Lark::RecordedCall*> out;
    for (const Lark::RecordedCall& c : r.calls)
        if (c.op == "FillRectTransformed" && c.depth == 0) out.push_back(&c);
    return out;
}

}  // namespace

TEST_F(Buttons, DrawsARaisedOrSunkenFrameWithoutImages)
{
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;

    button.Draw(&g);
    auto fills = Fills(renderer);
    ASSERT_EQ(fills.size(), 7u);
    EXPECT_EQ(fills[0]->colour, 0xFFD4D4D4u);  // face
    EXPECT_EQ(fills[0]->args, (std::vector<float>{100, 40}));
    EXPECT_EQ(fills[1]->colour, 0xFFFFFFFFu);  // light edge on top
    EXPECT_EQ(fills[1]->args, (std::vector<float>{99, 1}));
    EXPECT_EQ(fills[3]->colour, 0xFF000000u);  // dark edge at the bottom
    EXPECT_EQ(fills[5]->colour, 0xFF848484u);

    renderer.ClearRecords();
    button.isDown = true;
    button.isOver = true;
    button.Draw(&g);
    fills = Fills(renderer);
    ASSERT_EQ(fills.size(), 7u);
    EXPECT_EQ(fills[1]->colour, 0xFF000000u);  // dark edge on top
    EXPECT_EQ(fills[5]->args, (std::vector<float>{97, 1}));
    button.isDown = button.isOver = false;

    // A disabled image alone does not make an image button.
    renderer.ClearRecords();
    button.disabledImage = kMaskImage;
    button.SetDisabled(true);
    button.Draw(&g);
    EXPECT_EQ(Fills(renderer).size(), 7u);
    EXPECT_EQ(renderer.CountCalls("DrawImageTransformed"), 0u);
    button.SetDisabled(false);

    // Nothing at all while drawing is skipped.
    renderer.ClearRecords();
    button.skipDraw = true;
    button.Draw(&g);
    EXPECT_TRUE(renderer.calls.empty() || Fills(renderer).empty());
}

TEST_F(Buttons, PressedImageButtonShiftsImageAndLabel)
{
    Lark::SimpleFont font;
    ASSERT_TRUE(font.Load("", "fonts/sans16.txt"));
    button.SetFont(&font);
    button.SetFont(nullptr);  // ignored
    EXPECT_EQ(button.GetFont(), &font);
    button.SetLabel(L"Go");
    button.normalImage = kMaskImage;
    button.SetColor(Lark::ButtonWidget::kColorLabelOver, Lark::Color(10, 20, 30));
    const float imageW = Lark::SharedResourceManager->GetImagePtr(kMaskImage)->GetWidth();
    const float imageH = Lark::SharedResourceManager->GetImagePtr(kMaskImage)->GetHeight();

    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    auto drawn = [&](float& imageX, float& imageY, float& labelX, uint32_t& labelColour) {
        renderer.ClearRecords();
        Lark::Graphics g;
        g.Translate(button.x, button.y);
        button.Draw(&g);
        auto images = renderer.CallsNamed("DrawImageTransformed");
        auto quads = renderer.CallsNamed("DrawImageQuads");
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(quads.size(), 1u);
        ASSERT_EQ(quads[0]->quadItems.size(), 2u);
        imageX = images[0]->matrix.m[2][0];
        imageY = images[0]->matrix.m[2][1];
        labelX = quads[0]->quadItems[0].x;
        labelColour = quads[0]->quadItems[0].colour;
    };

    float x0, y0, lx0, x1, y1, lx1;
    uint32_t c0, c1;
    drawn(x0, y0, lx0, c0);
    EXPECT_FLOAT_EQ(x0, 100 + imageW / 2);
    EXPECT_FLOAT_EQ(y0, 50 + imageH / 2);
    EXPECT_EQ(c0, 0xFF000000u);

    button.isDown = button.isOver = true;
    drawn(x1, y1, lx1, c1);
    EXPECT_FLOAT_EQ(x1, x0 + 1);
    EXPECT_FLOAT_EQ(y1, y0 + 1);
    EXPECT_EQ(lx1, lx0 + 1);
    EXPECT_EQ(c1, 0xFF0A141Eu);
    button.isDown = button.isOver = false;
}
