// The zoom manager's fitting, placement, clipping and pointer conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "framework/app/ZoomManager.h"

using namespace Lark;

namespace {

constexpr double kTol = 0.01;

void ExpectRect(const ZoomRect& r, double x, double y, double w, double h, const std::string& what)
{
    EXPECT_NEAR(r.x, x, kTol) << what;
    EXPECT_NEAR(r.y, y, kTol) << what;
    EXPECT_NEAR(r.width, w, kTol) << what;
    EXPECT_NEAR(r.height, h, kTol) << what;
}

// The main loop's set-up: logical size, centre, zoom 0, then the window.
void StartUp(WinZoomManager& zoom, int windowW, int windowH, bool fill)
{
    zoom.Reset();
    zoom.SetLogicalSize(1024, 768);
    zoom.SetCenter(512, 384);
    zoom.SetZoom(0);
    zoom.SetWindowSize(windowW, windowH, fill);
    zoom.Update();
}

struct WindowCase {
    const char* name;
    int w, h;
    bool fill;
    ZoomRect view;      // clipped view
    ZoomRect screen;    // where it lands in the window
    bool clipped;
    float pointerX, pointerY;  // a window point ...
    float viewX, viewY;        // ... and its view position
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class ZoomWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ZoomWindows, FitPlaceAndConvert)
{
    const WindowCase& c = GetParam();
    WinZoomManager zoom;
    StartUp(zoom, c.w, c.h, c.fill);
    ExpectRect(zoom.GetViewRect(), c.view.x, c.view.y, c.view.width, c.view.height, "view");
    ExpectRect(zoom.GetScreenRect(), c.screen.x, c.screen.y, c.screen.width, c.screen.height,
               "screen");
    ExpectRect(zoom.GetOutputRect(), c.screen.x, c.screen.y, c.screen.width, c.screen.height,
               "output");
    EXPECT_EQ(zoom.IsClipped(), c.clipped);
    zoom.SetPointerPosition(c.pointerX, c.pointerY);
    float x = 0, y = 0;
    zoom.GetLastLogicalPoint(x, y);
    EXPECT_NEAR(x, c.viewX, kTol);
    EXPECT_NEAR(y, c.viewY, kTol);
    zoom.GetLastWindowPoint(x, y);
    EXPECT_EQ(x, c.pointerX);
    EXPECT_EQ(y, c.pointerY);
    // And back: the view position lands on the window point, bars beside or
    // above the picture included.
    double windowX = 0.0, windowY = 0.0;
    zoom.ViewToWindow(c.viewX, c.viewY, windowX, windowY);
    EXPECT_NEAR(windowX, c.pointerX, kTol);
    EXPECT_NEAR(windowY, c.pointerY, kTol);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZoomWindows,
    ::testing::Values(
        // Wider than 4:3: the view is cropped top and bottom to fill the window.
        WindowCase{"Wide1280x768Crop", 1280, 768, false, {0, 76.8, 1024, 614.4}, {0, 0, 1280, 768}, false, 0, 0, 0, 76.8f},
        // Fill mode widens the view past the logical area: bars at the sides.
        WindowCase{"Wide1280x768Fill", 1280, 768, true, {0, 0, 1024, 768}, {128, 0, 1024, 768}, true, 128, 0, 0, 0},
        // Exactly the logical aspect: no bars, a plain scale.
        WindowCase{"Same2048x1536", 2048, 1536, false, {0, 0, 1024, 768}, {0, 0, 2048, 1536}, false, 1024, 768, 512, 384},
        WindowCase{"Same800x600Fill", 800, 600, true, {0, 0, 1024, 768}, {0, 0, 800, 600}, false, 400, 300, 512, 384},
        // Taller than 4:3: cropped at the sides.
        WindowCase{"Tall1024x1024Crop", 1024, 1024, false, {128, 0, 768, 768}, {0, 0, 1024, 1024}, false, 0, 512, 128, 384},
        // Fill mode on a tall window: the view grows in height and is clipped.
        WindowCase{"Tall1024x1024Fill", 1024, 1024, true, {0, 0, 1024, 768}, {0, 128, 1024, 768}, true, 512, 128, 512, 0},
        // Within the 0.01 fitting tolerance: kept as 4:3, bars of under a pixel.
        WindowCase{"NearlySame1030x768", 1030, 768, false, {0, 0, 1024, 768}, {3, 0, 1024, 768}, false, 515, 384, 512, 384},
        WindowCase{"NearlySame1024x772", 1024, 772, false, {0, 0, 1024, 768}, {0, 2, 1024, 768}, false, 512, 388, 512, 386}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST(ZoomManager, ZoomIsClampedAndInterpolates)
{
    WinZoomManager zoom;
    StartUp(zoom, 1024, 768, false);
    ZoomTransform t;
    t.fullRect = ZoomRect(0, 0, 1024, 768);
    t.zoomedRect = ZoomRect(0, 0, 512, 384);
    zoom.SetZoomTransform(t);
    zoom.Update();
    zoom.SetZoom(2);
    EXPECT_EQ(zoom.GetZoom(), 1.0);
    zoom.Update();
    ExpectRect(zoom.GetUnclippedViewRect(), 256, 192, 512, 384, "zoomed");
    zoom.SetZoom(-1);
    EXPECT_EQ(zoom.GetZoom(), 0.0);
    zoom.SetZoom(0.5);
    zoom.Update();
    ExpectRect(zoom.GetUnclippedViewRect(), 128, 96, 768, 576, "half");
    // Logical point (0, 0) maps to the view origin, (1024, 768) to its far corner.
    const LarkMatrix3& m = zoom.GetTransformMatrix();
    EXPECT_NEAR(m.TransformPoint(1024, 768).x, 896, 0.01);
    EXPECT_NEAR(m.TransformPoint(0, 0).y, 96, 0.01);
    const LarkMatrix3& inv = zoom.GetInverseTransformMatrix();
    EXPECT_NEAR(inv.TransformPoint(896, 672).x, 1024, 0.01);
}

TEST(ZoomManager, CenterIsClampedToBoundsOrCentred)
{
    WinZoomManager zoom;
    StartUp(zoom, 1024, 768, false);
    // The view is as wide as the bounds: x always goes to the middle.
    zoom.SetCenter(10, 10);
    float x = 0, y = 0;
    zoom.GetCenter(x, y);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);
    ZoomTransform t;
    t.fullRect = ZoomRect(0, 0, 1024, 768);
    t.zoomedRect = ZoomRect(0, 0, 512, 384);
    zoom.SetZoomTransform(t);
    zoom.SetZoom(1);
    zoom.SetCenter(0, 1000);
    zoom.GetCenter(x, y);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 576);
}

TEST(ZoomManager, PanningOutsideTheLogicalAreaClips)
{
    WinZoomManager zoom;
    StartUp(zoom, 1024, 768, false);
    // Bounds wider than the logical area let the view pan past its right edge.
    ZoomTransform t;
    t.fullRect = ZoomRect(0, 0, 2048, 1536);
    t.zoomedRect = ZoomRect(0, 0, 1024, 768);
    zoom.SetZoomTransform(t);
    zoom.SetZoom(1);
    zoom.SetCenter(1024 + 256, 384);
    zoom.Update();
    EXPECT_TRUE(zoom.IsClipped());
    ExpectRect(zoom.GetViewRect(), 768, 0, 256, 768, "clipped view");
    ExpectRect(zoom.GetScreenRect(), 0, 0, 256, 768, "screen");
}

TEST(ZoomManager, WindowChangeWaitsForUpdateThenResetsZoomAndCentre)
{
    WinZoomManager zoom;
    StartUp(zoom, 1024, 768, false);
    ZoomTransform t;
    t.fullRect = ZoomRect(0, 0, 1024, 768);
    t.zoomedRect = ZoomRect(0, 0, 512, 384);
    zoom.SetZoomTransform(t);
    zoom.SetZoom(1);
    zoom.SetCenter(300, 200);
    zoom.Update();
    zoom.SetWindowSize(1280, 768, false);
    EXPECT_TRUE(zoom.NeedsLayout());
    EXPECT_EQ(zoom.GetZoom(), 1.0);
    ExpectRect(zoom.GetTargetRect(), 0, 0, 1024, 768, "old target");
    zoom.Update();
    EXPECT_FALSE(zoom.NeedsLayout());
    EXPECT_EQ(zoom.GetZoom(), 0.0);
    float x = 0, y = 0;
    zoom.GetCenter(x, y);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);
    ExpectRect(zoom.GetTargetRect(), 0, 0, 1280, 768, "new target");
}

TEST(ZoomManager, MinimisedWindowKeepsFiniteRectangles)
{
    WinZoomManager zoom;
    StartUp(zoom, 0, 0, false);
    EXPECT_TRUE(std::isfinite(zoom.GetFullRect().width));
    EXPECT_TRUE(std::isfinite(zoom.GetUnclippedViewRect().height));
    zoom.SetWindowSize(1024, 768, false);
    zoom.Update();
    ExpectRect(zoom.GetScreenRect(), 0, 0, 1024, 768, "restored");
}

// A frame drawn before any size was given (the app tests draw such frames)
// turns the output rectangle into whole pixels: it must be finite.
TEST(ZoomManager, UpdateBeforeAnySizeKeepsFiniteRectangles)
{
    WinZoomManager zoom;
    zoom.Update();
    for (const ZoomRect& r : {zoom.GetScreenRect(), zoom.GetOutputRect()}) {
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
        EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height));
    }
}

}  // namespace
