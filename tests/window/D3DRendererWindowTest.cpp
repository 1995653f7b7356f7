// The Direct3D 9 and 8 renderers on a real window of the test display: the
// reference scenes of the OpenGL renderer drawn by all three, every frame of
// the Direct3D renderers within a step or two of the OpenGL renderer's, and
// a device lost and reset that draws its recreated target again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/Renderer/DirectX/D3D9Image.h"
#include "Renderer/Renderer/DirectX/D3D9Renderer.h"
#include "Renderer/Renderer/DirectX8/D3D8Renderer.h"
#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "framework/graphics/GraphicsHost.h"
#include "platform/Backend.h"
#include "platform/d3d/D3D.h"
#include "platform/window/Window.h"
#include "tests/window/WindowTestSupport.h"

using namespace Lark;

namespace {

// Each scene is drawn and read back at this size, row by row, so pixel (x, y) of a frame is at
// index y * kW + x. Batches also relies on the width: 32 quads of 4 pixels fill one row exactly.
constexpr int kW = 128;
constexpr int kH = 96;
constexpr int kTolerance = 2;

// The result is signed so that Near can subtract two channels either way round. For 0xFF204080 and
// shift 16 it gives 0x20, which is 32.
int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFFu); }

// Compares red, green and blue one by one and leaves alpha out, so 0xFF000000 and 0x00000000 count
// as equal. A channel that is 2 apart still passes; 3 apart fails.
bool Near(uint32_t a, uint32_t b)
{
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > kTolerance) return false;
    return true;
}

// Kinds of renderer a scene runs on.
enum Kind { kGl = 1, kD3D8 = 8, kD3D9 = 9 };

// Everything a scene needs: the renderer, the images it keeps alive and a
// read of the frame being drawn.
struct Stage {
    // Not owned: RunScene holds the renderer and destroys it after the scene has returned.
    Renderer* renderer = nullptr;
    // Holds a reference to each image until the scene is over. RunScene empties it before
    // Shutdown, so these references are dropped while the renderer is still up.
    std::vector<std::shared_ptr<Image>> images;
    // The scenes call this between BeginFrame and EndFrame. It refers to RunScene's local
    // variables, so it must not be kept after the scene returns.
    std::function<std::vector<uint32_t>()> screen;

    // The pixels go in as a bare pointer, row by row, so the vector must hold at least w * h
    // values; its length is not checked here.
    std::shared_ptr<Image> MakeImage(int w, int h, const std::vector<uint32_t>& pixels)
    {
        auto image = renderer->CreateImage();
        EXPECT_TRUE(image->CreateFromPixels(w, h, pixels.data()));
        images.push_back(image);
        return image;
    }
};

using Scene = std::function<std::vector<uint32_t>(Stage&)>;

// A window of its own, the renderer of that kind on it, and the scene.
std::vector<uint32_t> RunScene(Kind kind, const Scene& scene, D3DRendererBase** seen = nullptr)
{
    Platform::WindowTest::Reset();
    Platform::Window* window = Platform::CreateMainWindow("d3d", Platform::WindowStyle::Windowed, 0, 0, kW, kH,
                                                          Platform::DefWindowProc);
    EXPECT_NE(window, nullptr);
    Platform::ShowWindow(window, true);
    std::shared_ptr<Renderer> renderer;
    if (kind == kGl) {
        renderer = std::make_shared<GlWinRenderer>();
    } else {
        // The library for the chosen version is loaded before its renderer is built and
        // initialised. It stays loaded after the run, until the fixture's TearDown frees it.
        EXPECT_TRUE(LoadD3DLibrary(kind == kD3D8 ? "d3d8.dll" : "d3d9.dll"));
        if (kind == kD3D8) renderer = std::make_shared<D3D8Renderer>();
        else renderer = std::make_shared<D3D9Renderer>();
    }
    std::vector<uint32_t> frame;
    {
        // The host is given a bare pointer to the renderer. The inner block ends its life before
        // renderer.reset() below, and the frame is declared outside so that it outlives both.
        ScopedGraphicsHost host(renderer.get(), kW, kH);
        OsWinData data;
        data.window = window;
        const bool opened = renderer->Init(&data, kW, kH);
        EXPECT_TRUE(opened);
        // With no device (no display, say) the scene is not run: its checks
        // fail on a frame of nothing.
        if (!opened) frame.assign(kW * kH, 0u);
        else {
            renderer->SetViewport(0, 0, kW, kH);
            Stage stage;
            stage.renderer = renderer.get();
            stage.screen = [&] {
                std::vector<uint32_t> p(kW * kH);
                // Stays false if the renderer is neither of the two types below, so the check
                // fails instead of passing on a frame of zeros.
                bool read = false;
                if (auto* gl = dynamic_cast<GlWinRenderer*>(renderer.get())) read = gl->ReadScreenPixels(0, 0, kW, kH, p.data());
                if (auto* d3d = dynamic_cast<D3DRendererBase*>(renderer.get())) read = d3d->ReadScreenPixels(0, 0, kW, kH, p.data());
                EXPECT_TRUE(read);
                return p;
            };
            // Filled in before the scene runs, so a scene that captured the caller's pointer by
            // reference can use it. It is null for the OpenGL renderer, and must not be used once
            // RunScene has returned, as the renderer is gone by then.
            if (seen != nullptr) *seen = dynamic_cast<D3DRendererBase*>(renderer.get());
            frame = scene(stage);
            stage.images.clear();
            renderer->Shutdown();
        }
    }
    // The renderer goes before the window it was initialised on.
    renderer.reset();
    Platform::DestroyWindow(window);
    Platform::WindowTest::Reset();
    return frame;
}

// A 4 x 4 picture with a distinct colour per pixel and a transparent corner.
std::vector<uint32_t> Pattern4()
{
    std::vector<uint32_t> p(16);
    for (int i = 0; i < 16; ++i) {
        // Red rises and green falls by 16 per pixel, while blue repeats every four. Pixel 5 has
        // red 80, green 175 and blue 80, which is 0xFF50AF50. The largest step, 15 * 16 = 240,
        // still fits in a byte, so no channel spills into the next.
        p[i] = 0xFF000000u | (static_cast<uint32_t>(i * 16) << 16) | (static_cast<uint32_t>(255 - i * 16) << 8) |
               static_cast<uint32_t>((i % 4) * 80);
    }
    p[15] = 0x00000000u;
    return p;
}

// The half-transparent red rectangle lies partly on the blue one, at x 30 to 49 and y 50 to 69,
// and partly on the clear colour, so blending is compared over two backgrounds.
std::vector<uint32_t> Blending(Stage& s)
{
    Renderer& r = *s.renderer;
    r.SetClearColor(0xFF202040u);
    EXPECT_TRUE(r.BeginFrame());
    r.FillRect(10, 10, 20, 15, 0xFFFF0000u);
    r.FillRect(40, 10, 20, 15, 0xFF00FF00u);
    r.FillRect(70, 10, 20, 15, 0xFF0000FFu);
    r.FillRect(10, 40, 40, 30, 0xFF0000FFu);
    r.FillRect(30, 50, 40, 30, 0x80FF0000u);
    // The frame is read before EndFrame because the stage reads the frame still being drawn; the
    // other scenes keep the same order.
    auto p = s.screen();
    r.EndFrame();
    return p;
}

// Draws one picture plain, then tinted grey, then stretched to 16 x 8 with a tint whose alpha is
// 0xC0, so scaling, tint and partial transparency meet in a single draw.
std::vector<uint32_t> TintedImages(Stage& s)
{
    Renderer& r = *s.renderer;
    auto image = s.MakeImage(4, 4, Pattern4());
    r.SetClearColor(0xFF000000u);
    EXPECT_TRUE(r.BeginFrame());
    r.DrawImage(image.get(), 5, 7, nullptr);
    r.DrawImageColor(image.get(), 20, 7, 0xFF808080u);
    ImageDrawParams params;
    params.flags = kDrawWidth | kDrawHeight | kDrawColour;
    params.width = 16;
    params.height = 8;
    params.colour = 0xC0FF8040u;
    r.DrawImage(image.get(), 40, 30, &params);
    auto p = s.screen();
    r.EndFrame();
    return p;
}

// The left column is white and the right one red, stretched 32 times with linear filtering. If
// sampling wrapped round at the edges, red would bleed into the left border and white into the
// right. No clear colour is set, so the area outside the 64 x 64 square compares the colour each
// renderer starts with.
std::vector<uint32_t> ClampedScaling(Stage& s)
{
    Renderer& r = *s.renderer;
    auto image = s.MakeImage(2, 2, {0xFFFFFFFFu, 0xFFFF0000u, 0xFFFFFFFFu, 0xFFFF0000u});
    EXPECT_TRUE(r.BeginFrame());
    r.SetTextureStage(0);
    r.SetMinFilter(kFilterLinear);
    r.SetMagFilter(kFilterLinear);
    ImageDrawParams params;
    params.flags = kDrawWidth | kDrawHeight;
    params.width = 64;
    params.height = 64;
    r.DrawImage(image.get(), 0, 0, &params);
    auto p = s.screen();
    r.EndFrame();
    return p;
}

std::vector<uint32_t> LinesAndClipping(Stage& s)
{
    Renderer& r = *s.renderer;
    r.SetClearColor(0xFF000000u);
    EXPECT_TRUE(r.BeginFrame());
    // The half coordinates are pixel centres, so the straight lines fall squarely on row 3 and
    // column 100 rather than on a border between two pixels, where renderers could round
    // differently.
    r.DrawLine(5.5f, 3.5f, 60.5f, 3.5f, 0xFF00FF00u);
    r.DrawLine(100.5f, 5.5f, 100.5f, 40.5f, 0xFFFFFF00u);
    // The clip takes a position and a size. The fill of the whole screen may therefore only show
    // at x 20 to 49 and y 20 to 44, clear of both lines.
    r.SetClipRect(20, 20, 30, 25);
    r.FillRect(0, 0, kW, kH, 0xFFFF00FFu);
    r.ResetClipRect();
    auto p = s.screen();
    r.EndFrame();
    return p;
}

// Draws 400 small quads in one call, 32 to a row: twelve full rows and a half one. With batches of
// 191, as the case is named, that takes three: 191, 191 and 18. A quad lost or repeated at a batch
// border would change the picture.
std::vector<uint32_t> Batches(Stage& s)
{
    Renderer& r = *s.renderer;
    auto image = s.MakeImage(4, 4, Pattern4());
    std::vector<ImageQuadItem> items(400);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].x = static_cast<float>(i % 32) * 4;
        items[i].y = static_cast<float>(i / 32) * 4;
        items[i].width = 4;
        items[i].height = 4;
        // Multiplying by 0x10101 copies one value into red, green and blue. The value runs from 55
        // to 254, so it never carries into the next channel; quad 0 gets 0xFF373737.
        items[i].colour = 0xFF000000u | static_cast<uint32_t>(0x10101 * (i % 200 + 55));
    }
    r.SetClearColor(0xFF000000u);
    EXPECT_TRUE(r.BeginFrame());
    r.DrawImageQuads(image.get(), items.data(), static_cast<int>(items.size()));
    auto p = s.screen();
    r.EndFrame();
    return p;
}

// Draws into a 60 x 30 target, checks its pixels directly, then draws the target in the window.
// The target is selected before BeginFrame and deselected after EndFrame, so each frame goes to
// one surface only.
std::vector<uint32_t> Targets(Stage& s)
{
    Renderer& r = *s.renderer;
    auto target = r.CreateTargetImage();
    EXPECT_TRUE(target->Create(60, 30));
    s.images.push_back(target);
    EXPECT_TRUE(r.SetRenderTarget(target.get()));
    r.SetClearColor(0xFF000000u);
    EXPECT_TRUE(r.BeginFrame());
    r.FillRect(0, 0, 60, 10, 0xFFFF0000u);
    r.FillRect(0, 20, 60, 10, 0xFF0000FFu);
    // A single green pixel marks the top left corner. It must follow the red fill, which would
    // otherwise cover it. With the blue band at the bottom, it shows a target that is stored or
    // drawn upside down.
    r.FillRect(0, 0, 1, 1, 0xFF00FF00u);
    EXPECT_TRUE(r.EndFrame());
    EXPECT_TRUE(r.SetRenderTarget(nullptr));
    std::vector<uint32_t> read(60 * 30);
    // The size is given in bytes: 1800 pixels of 4 bytes make 7200.
    EXPECT_TRUE(target->ReadPixels(read.data(), static_cast<int>(read.size() * 4)));
    EXPECT_TRUE(Near(read[0], 0xFF00FF00u));
    EXPECT_TRUE(Near(read[29 * 60 + 59], 0xFF0000FFu));
    target->SetHidden(false);
    r.SetClearColor(0xFF404040u);
    EXPECT_TRUE(r.BeginFrame());
    r.DrawImage(target.get(), 10, 10, nullptr);
    auto p = s.screen();
    r.EndFrame();
    return p;
}

std::vector<uint32_t> FullScene(Stage& s)
{
    Renderer& r = *s.renderer;
    auto image = s.MakeImage(4, 4, Pattern4());
    r.SetClearColor(0xFF183048u);
    EXPECT_TRUE(r.BeginFrame());
    r.FillRect(4, 4, 56, 40, 0xFFE0C020u);
    r.FillRect(30, 20, 50, 40, 0x8020A0FFu);
    ImageDrawParams params;
    params.flags = kDrawWidth | kDrawHeight | kDrawColour;
    params.width = 32;
    params.height = 32;
    params.colour = 0xFFFFC0C0u;
    r.DrawImage(image.get(), 84, 8, &params);
    Matrix3x3 turn = MakeRotationMatrix3(0.5f);
    // The last row of the matrix holds the offset, so the picture is turned first and then moved
    // to (100, 70).
    turn.m[2][0] = 100;
    turn.m[2][1] = 70;
    r.DrawImageTransformedColor(image.get(), &turn, 0xFFFFFFFFu);
    r.DrawLine(2.5f, 90.5f, 120.5f, 60.5f, 0xFFFFFFFFu);
    r.DrawRect(8.5f, 52.5f, 30, 30, 0xFF00FF00u);
    // Only the part of the next fill inside the clip may show: x 60 to 79 and y 60 to 69 of a bar
    // that spans x 50 to 109.
    r.SetClipRect(60, 50, 20, 40);
    r.FillRect(50, 60, 60, 10, 0xFFFF4040u);
    r.ResetClipRect();
    auto p = s.screen();
    r.EndFrame();
    return p;
}

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Frames of unequal size count as different in every pixel of the larger one, so an empty
    // frame cannot pass as a match; against a full frame it gives 12288.
    if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Near(a[i], b[i])) ++n;
    return n;
}

class D3DWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so the backend is not switched and the test body
        // does not run. TearDown still runs, and then calls FreeD3DLibrary with nothing loaded by
        // the test.
        if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
        Platform::SetBackend(Platform::Backend::SDL2);
    }
    void TearDown() override
    {
        FreeD3DLibrary();
        Platform::SetBackend(Platform::Backend::Headless);
    }
};

}  // namespace

TEST_F(D3DWindowTest, ReferenceScenesMatchTheOpenGlRenderer)
{
    struct Case {
        const char* name;
        Scene scene;
        int allowed;  // pixels on slanted edges may fall the other way
    };
    const Case cases[] = {
        {"blending", Blending, 0},
        {"tinted images", TintedImages, 0},
        {"clamped scaling", ClampedScaling, 0},
        {"lines and clipping", LinesAndClipping, 0},
        {"191-quad batches", Batches, 0},
        {"render targets", Targets, 0},
        {"full scene", FullScene, 24},
    };
    for (const Case& c : cases) {
        // The OpenGL frame is drawn once per scene and serves as the reference for both Direct3D
        // versions. Each run has a window and renderer of its own, so no drawing state passes from
        // one to the next.
        const std::vector<uint32_t> gl = RunScene(kGl, c.scene);
        for (Kind kind : {kD3D9, kD3D8}) {
            const std::vector<uint32_t> d3d = RunScene(kind, c.scene);
            const int differing = Differing(d3d, gl);
            EXPECT_LE(differing, c.allowed) << c.name << " on Direct3D " << kind;
            // Frames are written only for a failed comparison and only when the variable is set.
            // The kind becomes its number, giving names such as blending_9_d3d.png in the working
            // directory.
            if (differing > c.allowed && std::getenv("LARK_DUMP_FRAMES") != nullptr) {
                const std::string base = std::string(c.name) + "_" + std::to_string(kind);
                WindowTests::WritePng(base + "_d3d.png", kW, kH, d3d);
                WindowTests::WritePng(base + "_gl.png", kW, kH, gl);
            }
        }
    }
}

TEST_F(D3DWindowTest, FullSceneMatchesTheReferencePicture)
{
    const std::vector<uint32_t> frame = RunScene(kD3D9, FullScene);
    int w = 0, h = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(WindowTests::ReadPng(std::string(LARK_TEST_FIXTURES) + "/window/scene.png", w, h, expected));
    // Same allowance as for the full scene above, since the slanted line and the turned picture
    // are in this frame too.
    EXPECT_LE(Differing(frame, expected), 24);
}

// The target drawn at the screen's corner over the given clear colour, and
// the screen read back.
static std::vector<uint32_t> ShowTarget(Stage& s, Image* target, uint32_t clear)
{
    Renderer& r = *s.renderer;
    // Back to the window first, or the target would be drawn into itself. At (0, 0) and unscaled,
    // target pixel (x, y) lands on window pixel (x, y), which lets the callers check target
    // positions directly in the frame.
    EXPECT_TRUE(r.SetRenderTarget(nullptr));
    r.SetClearColor(clear);
    EXPECT_TRUE(r.BeginFrame());
    r.DrawImage(target, 0, 0, nullptr);
    auto p = s.screen();
    r.EndFrame();
    return p;
}

TEST_F(D3DWindowTest, LostAndResetDeviceDrawsItsRecreatedTarget)
{
    for (Kind kind : {kD3D9, kD3D8}) {
        // Still null when the scene is built. The scene captures it by reference, and RunScene
        // fills it in just before calling the scene.
        D3DRendererBase* d3d = nullptr;
        const std::vector<uint32_t> frame = RunScene(
            kind,
            [&](Stage& s) {
                Renderer& r = *s.renderer;
                auto target = r.CreateTargetImage();
                EXPECT_TRUE(target->Create(32, 32));
                s.images.push_back(target);
                target->SetHidden(false);
                EXPECT_TRUE(r.SetRenderTarget(target.get()));
                EXPECT_TRUE(r.BeginFrame());
                // Red is the colour that must be gone after the reset.
                r.FillRect(0, 0, 32, 32, 0xFFFF0000u);
                EXPECT_TRUE(r.EndFrame());
                // The device is lost, then ready to be reset: the frame end
                // resets it and the target is made again, empty.
                d3d->GetDevice()->SetCooperativeResult(Platform::D3D::kErrDeviceLost);
                EXPECT_TRUE(r.SetRenderTarget(nullptr));
                EXPECT_TRUE(r.BeginFrame());
                EXPECT_TRUE(r.EndFrame());
                d3d->GetDevice()->SetCooperativeResult(Platform::D3D::kErrDeviceNotReset);
                EXPECT_TRUE(r.SetRenderTarget(nullptr));
                EXPECT_TRUE(r.BeginFrame());
                EXPECT_TRUE(r.EndFrame());
                EXPECT_TRUE(r.SetRenderTarget(nullptr));
                EXPECT_TRUE(r.BeginFrame());
                EXPECT_TRUE(r.EndFrame());
                EXPECT_FALSE(d3d->IsDeviceLost());
                // The same target object is used again without another Create, so its surface must
                // have been made again by the renderer.
                EXPECT_TRUE(r.SetRenderTarget(target.get()));
                EXPECT_TRUE(r.BeginFrame());
                // Only the upper half is filled, leaving rows 16 to 31 to show what the recreated
                // target was cleared to.
                r.FillRect(0, 0, 32, 16, 0xFF00FF00u);
                EXPECT_TRUE(r.EndFrame());
                return ShowTarget(s, target.get(), 0xFF000040u);
            },
            &d3d);
        // Stops the test before the indexing below could run past a frame of the wrong size.
        ASSERT_EQ(frame.size(), static_cast<size_t>(kW * kH));
        EXPECT_TRUE(Near(frame[5 * kW + 5], 0xFF00FF00u)) << kind;
        // Drawn after the reset into a cleared target: no red is left.
        EXPECT_TRUE(Near(frame[25 * kW + 5], 0xFF000000u)) << kind;
        // Outside the 32 x 32 target, so the window's own clear colour shows. Its blue of 64 is
        // well beyond the tolerance, which tells it apart from the black of the target's lower
        // half.
        EXPECT_TRUE(Near(frame[50 * kW + 50], 0xFF000040u)) << kind;
    }
}

TEST_F(D3DWindowTest, ATargetSmallerThanItsTextureIsClearedToTheClearColour)
{
    for (Kind kind : {kD3D9, kD3D8}) {
        const std::vector<uint32_t> frame = RunScene(kind, [&](Stage& s) {
            Renderer& r = *s.renderer;
            // 20 x 12 pictures in a 32 x 16 texture: the viewport covers part of it.
            auto target = r.CreateTargetImage();
            EXPECT_TRUE(target->Create(20, 12));
            s.images.push_back(target);
            target->SetHidden(false);
            EXPECT_TRUE(r.SetRenderTarget(target.get()));
            r.SetClearColor(0xFF204080u);
            EXPECT_TRUE(r.BeginFrame());
            // Covers the left half only; x 10 to 19 must keep the target's clear colour.
            r.FillRect(0, 0, 10, 12, 0xFF00FF00u);
            EXPECT_TRUE(r.EndFrame());
            return ShowTarget(s, target.get(), 0xFF000000u);
        });
        ASSERT_EQ(frame.size(), static_cast<size_t>(kW * kH));
        EXPECT_TRUE(Near(frame[5 * kW + 5], 0xFF00FF00u)) << kind;
        EXPECT_TRUE(Near(frame[5 * kW + 15], 0xFF204080u)) << kind;
        EXPECT_TRUE(Near(frame[10 * kW + 18], 0xFF204080u)) << kind;
        // x 25 is past the 20-pixel picture but within the 32-pixel texture. The window's black
        // there shows that the unused part of the texture is not drawn.
        EXPECT_TRUE(Near(frame[5 * kW + 25], 0xFF000000u)) << kind;
    }
}

TEST_F(D3DWindowTest, StartUpPicksDirect3D9UnlessASwitchNamesAnother)
{
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "d3d9"},
        {{"-dx9"}, "d3d9"},
        {{"-dx8"}, "d3d8"},
        {{"-gl"}, "gl"},
    };
    System* system = GetSystem();
    ASSERT_NE(system, nullptr);
    for (const Case& c : cases) {
        std::vector<std::string> words = c.args;
        // A program name goes first, as in a real command line. It is inserted before the pointers
        // are taken, because inserting may move the strings and leave the pointers stale.
        words.insert(words.begin(), "medvale");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        Platform::WindowTest::Reset();
        Platform::Window* window = Platform::CreateMainWindow("start", Platform::WindowStyle::Windowed, 0, 0, kW,
                                                              kH, Platform::DefWindowProc);
        // The choice must be stored in the system before the next call, which is handed only the
        // window data and the size, not a renderer.
        system->renderer = ChooseRenderer(static_cast<int>(argv.size()), argv.data());
        OsWinData data;
        data.window = window;
        EXPECT_TRUE(InitRendererWithFallback(&data, kW, kH));
        EXPECT_EQ(GetRendererChoiceName(), c.expected);
        // The type is checked as well as the name, so falling back to OpenGL when Direct3D was
        // expected fails here. Versions 8 and 9 are told apart by the name alone.
        const bool direct3d = dynamic_cast<D3DRendererBase*>(system->renderer.get()) != nullptr;
        EXPECT_EQ(direct3d, std::string(c.expected) != "gl") << c.expected;
        EXPECT_EQ(system->renderer->GetRendererKind(), direct3d ? kRendererDirect3D : kRendererOpenGL);
        system->renderer->Shutdown();
        // The system is shared by the whole program, so the renderer is released here, before its
        // window is destroyed, and the next case starts with none.
        system->renderer.reset();
        Platform::DestroyWindow(window);
    }
    Platform::WindowTest::Reset();
}
