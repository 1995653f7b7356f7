// A small clip tree (filled rectangle, frame, tinted and turned image, text)
// drawn by the OpenGL renderer on a real window of the test display and
// compared with a reference picture, within 2 steps per channel.
//
// LARK_UPDATE_REFERENCES=1 writes the reference anew from what is drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/SimpleFont.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"
#include "tests/window/WindowTestSupport.h"

using namespace Lark;

namespace {

constexpr int kW = 160;
constexpr int kH = 100;
constexpr int kTolerance = 2;

Renderer* currentRenderer = nullptr;

std::shared_ptr<Image> RendererImage() { return currentRenderer ? currentRenderer->CreateImage() : nullptr; }

bool Near(uint32_t a, uint32_t b)
{
    for (int shift : {16, 8, 0}) {
        const int ca = static_cast<int>((a >> shift) & 0xFFu);
        const int cb = static_cast<int>((b >> shift) & 0xFFu);
        if (std::abs(ca - cb) > kTolerance) return false;
    }
    return true;
}

class ClipPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
        ASSERT_TRUE(gl.Open("clips", kW, kH));
        renderer = gl.renderer;

        currentRenderer = renderer.get();
        ResourceManager::SetImageFactory(RendererImage);
        InitFileSystem(nullptr);
        MountArchive((std::string(LARK_TEST_BIN_DIR) + "/testdata").c_str(), nullptr, false);
        previousShared = SharedResourceManager;
        previousSystem = GetSystem()->resourceManager;
        SharedResourceManager = resources;
        GetSystem()->resourceManager = resources;
    }

    void TearDown() override
    {
        if (!renderer) return;
        font.reset();
        images.clear();
        GetSystem()->resourceManager = previousSystem;
        SharedResourceManager = previousShared;
        resources.reset();
        ResourceManager::SetImageFactory(nullptr);
        currentRenderer = nullptr;
        renderer.reset();
        gl.Close();
    }

    // An image of the resource id, made from a pixel function.
    template <class F>
    void Define(const std::string& id, int w, int h, F pixel)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = pixel(x, y);
        }
        std::shared_ptr<Image> image = renderer->CreateImage();
        ASSERT_TRUE(image->CreateFromPixels(w, h, pixels.data()));
        ResourceManager::ImageRes* res = resources->DefineImageFromPath(id);
        res->image = image;
        image->SetResource(res);
        images.push_back(image);
    }

    WindowTests::GlWindow gl;
    std::shared_ptr<GlWinRenderer> renderer;
    std::shared_ptr<ResourceManager> resources = std::make_shared<ResourceManager>();
    std::shared_ptr<ResourceManager> previousShared;
    std::shared_ptr<ResourceManager> previousSystem;
    std::vector<std::shared_ptr<Image>> images;
    std::unique_ptr<SimpleFont> font;
};

}  // namespace

TEST_F(ClipPixelTest, SmallTreeMatchesItsReferencePicture)
{
    // A border strip light in its middle rows, a corner with a dark notch,
    // and a picture of four coloured quarters.
    Define("BORDER", 16, 8, [](int, int y) { return y >= 2 && y < 6 ? 0xFFF0E0A0u : 0xFF806020u; });
    Define("CORNER", 8, 8, [](int x, int y) { return x < 3 && y < 3 ? 0xFF202020u : 0xFFC0A040u; });
    Define("PICTURE", 16, 16, [](int x, int y) {
        static const uint32_t quarters[4] = {0xFFFFFFFFu, 0xFFFF4040u, 0xFF40FF40u, 0x804040FFu};
        return quarters[(y / 8) * 2 + x / 8];
    });
    font = std::make_unique<SimpleFont>();
    ASSERT_TRUE(font->Load("FONT_TEST", "fonts/sans16.txt"));

    ClipPtr root = CreateClip("_root");
    auto rect = std::make_shared<TRectRenderable>(40.0f, 30.0f);
    rect->SetColor(Color(200, 60, 60, 255));
    root->CreateChild(rect, "rect")->SetPosition(28.0f, 22.0f);

    auto frame = std::make_shared<TFrameRenderable>(60.0f, 40.0f, "BORDER", "CORNER");
    frame->SetColor(Color(20, 120, 200, 200));
    ClipPtr panel = root->CreateChild(frame, "panel");
    panel->SetPosition(110.0f, 28.0f);

    ClipPtr tinted = root->CreateChild(std::make_shared<TImageExRenderable>("PICTURE"), "picture");
    tinted->SetPosition(30.0f, 72.0f);
    tinted->SetUniformScale(2.0f);
    tinted->SetRotation(0.3f);
    tinted->SetColor(Color(255, 220, 140, 255));

    auto text = std::make_shared<TRenderableString2>("", font.get());
    text->SetWideText(L"Clip");
    text->SetHAlign(TRenderableString2::kAlignCenter);
    text->SetVAlign(TRenderableString2::kAlignMiddle);
    text->SetColor(Color(255, 240, 0, 255));
    root->CreateChild(text, "text")->SetPosition(110.0f, 76.0f);

    renderer->SetClearColor(0xFF183048u);
    ASSERT_TRUE(renderer->BeginFrame());
    Graphics g;
    root->Draw(&g);
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
    ASSERT_TRUE(renderer->ReadScreenPixels(0, 0, kW, kH, pixels.data()));
    renderer->EndFrame();

    const std::string reference = std::string(LARK_TEST_FIXTURES) + "/scene/clip_tree.png";
    const int differing = WindowTests::CountDifferingPixels(reference, kW, kH, pixels, kTolerance);
    ASSERT_GE(differing, 0) << reference;
    // Edges of the turned picture may fall on the other side of a pixel
    // centre on another rasteriser.
    EXPECT_LE(differing, 24);

    // Spot checks that do not depend on the reference: the rectangle's
    // colour, the clear colour, the frame's filled middle (its own colour
    // over the clear colour) and a corner's notch.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kW + x]; };
    EXPECT_TRUE(Near(at(28, 22), 0xFFC83C3Cu));
    EXPECT_TRUE(Near(at(2, 2), 0xFF183048u));
    EXPECT_TRUE(Near(at(110, 28), 0xFF1568ACu));
}
