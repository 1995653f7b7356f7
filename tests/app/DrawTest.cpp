// Drawing a frame with and without the back render target, the black bars
// of fullscreen, and the screenshot in the user data folder.

#include <algorithm>
#include <fstream>

#include "framework/data/StringUtils.h"
#include "framework/graphics/RecordingRenderer.h"
#include "tests/app/AppFixture.h"

using apptest::AppFixture;
using apptest::ProbeScreen;

namespace {

// Runs the fixture's app against a renderer that records its calls, and judges a frame by which
// calls were made, how often and with what scale. A test starts with UseRecorder, which installs
// the recorder, sizes screen and zoom, starts the app and then empties the record, so that later
// counts cover only what the test itself draws. The System shares the recorder, and TearDown gives
// up the test's own hold on it only after the fixture's TearDown has run.
class DrawTest : public AppFixture {
protected:
    void UseRecorder(bool targets, bool fullscreen) {
        recorder = std::make_shared<Lark::RecordingRenderer>();
        // Set before Init, because the tests read the outcome right after start-up: with true
        // GetBackTarget gives a target, with false null.
        recorder->renderTargets = targets;
        recorder->SetFullscreen(fullscreen, 1280, 800);
        Lark::GetSystem()->renderer = recorder;
        Lark::WinServices::SetScreenSize(1280, 800);
        auto zoom = Lark::GetZoomManager();
        // This is 4:3 against the window's 16:10, so the area cannot fill the window undistorted
        // without bars or a cut.
        zoom->SetLogicalSize(1024, 768);
        zoom->SetWindowSize(1280, 800, fullscreen);
        zoom->Reset();
        app->firstScreen = std::make_shared<ProbeScreen>();
        app->Init();
        app->Update(0.0f);
        recorder->ClearRecords();
    }
    void TearDown() override {
        Lark::WinServices::SetScreenSize(0, 0);
        AppFixture::TearDown();
        recorder.reset();
    }
    std::shared_ptr<Lark::RecordingRenderer> recorder;
};

TEST_F(DrawTest, BackTargetFrameIsDrawnIntoTheTargetThenPresentedWithoutBars) {
    UseRecorder(true, true);
    ASSERT_NE(app->GetBackTarget(), nullptr);
    app->DrawFrame();
    std::vector<std::string> names = recorder->CallNames(true);
    auto first = std::find(names.begin(), names.end(), "SetRenderTarget");
    ASSERT_NE(first, names.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), "BeginFrame"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "EndFrame"), 2);
    // The same fullscreen set-up without a back target gives two of these.
    EXPECT_EQ(recorder->CountCalls("FillRect"), 0u);

    SetAppDataFolder(ToWideString(folder.string() + "/"));
    EXPECT_TRUE(app->TakeScreenshot());
    std::ifstream shot(folder / "Screenshot.bmp", std::ios::binary);
    // Zeroed, so that a file that could not be opened compares unequal to BM.
    char magic[2] = {};
    shot.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
}

TEST_F(DrawTest, WithoutBackTargetFullscreenGetsBlackBarsAndNoScreenshot) {
    UseRecorder(false, true);
    EXPECT_EQ(app->GetBackTarget(), nullptr);
    app->DrawFrame();
    EXPECT_EQ(recorder->CountCalls("FillRect"), 2u);
    SetAppDataFolder(ToWideString(folder.string() + "/"));
    EXPECT_FALSE(app->TakeScreenshot());
    EXPECT_FALSE(std::filesystem::exists(folder / "Screenshot.bmp"));
}

TEST_F(DrawTest, WindowedFramesHaveNoBars) {
    UseRecorder(false, false);
    app->DrawFrame();
    EXPECT_EQ(recorder->CountCalls("FillRect"), 0u);
}

TEST_F(DrawTest, WidgetTreeAndWidgetZoomShareTheWindowFit) {
    // The view is cut to the 1280 x 800 window's shape (1024 x 640) and
    // scaled by 1280 / 1024.
    UseRecorder(false, false);
    app->DrawFrame();
    std::vector<const Lark::RecordedCall*> scales = recorder->CallsNamed("SetViewScale");
    ASSERT_GE(scales.size(), 2u);
    ASSERT_EQ(scales[1]->args.size(), 2u);
    // The height gives the same factor, 800 / 640, so the picture is not stretched.
    EXPECT_FLOAT_EQ(scales[1]->args[0], 1.25f);
    EXPECT_FLOAT_EQ(scales[1]->args[1], 1.25f);
    // Drops the frame's calls, so that the single scale and world call counted below come from
    // ApplyWidgetZoom alone.
    recorder->ClearRecords();
    app->ApplyWidgetZoom(nullptr);
    scales = recorder->CallsNamed("SetViewScale");
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_FLOAT_EQ(scales[0]->args[0], 1.25f);
    EXPECT_EQ(recorder->CountCalls("SetWorld"), 1u);

    // A widget given its own transform is shown through it, not through the
    // top screen's.
    struct ZoomedWidget : Lark::Widget {
        Lark::ZoomTransform GetZoomTransform() override {
            Lark::ZoomTransform t;
            t.zoomedRect = Lark::ZoomRect(100, 50, 512, 384);
            t.fullRect = Lark::ZoomRect(0, 0, 512, 384);
            return t;
        }
    } widget;
    app->ApplyWidgetZoom(&widget);
    EXPECT_EQ(Lark::GetZoomManager()->GetLastTransform(), widget.GetZoomTransform());
    // Null falls back to the top screen's transform; the widget's own does not stick.
    app->ApplyWidgetZoom(nullptr);
    EXPECT_EQ(Lark::GetZoomManager()->GetLastTransform(), app->GetTopScreen()->GetZoomTransform());
}

}  // namespace
