// The OpenGL renderer on a real window of the test display: colours, alpha
// blending, images, lines, clipping, render targets and read-back, checked
// against expected pixels and against a reference picture.
//
// Tolerance: OpenGL rasterisation and blending may round a channel by one
// step; every comparison here allows kGlTolerance per channel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include <GL/gl.h>

#include "Renderer/Renderer/OpenGl/GlImage.h"
#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/Combiner.h"
#include "framework/graphics/GraphicsHost.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"
#include "tests/window/WindowTestSupport.h"

using namespace Lark;

namespace {

// The window size every GlTest opens. kGlW is also the row stride of the vectors that Screen
// returns, so At depends on it; 128 x 96 gives 12288 pixels.
constexpr int kGlW = 128;
constexpr int kGlH = 96;
constexpr int kGlTolerance = 2;

// Cuts one channel out of a 0xAARRGGBB pixel: shift 16 is red, 8 green, 0 blue. The result is an
// int so that the difference taken in GlNear can be negative; 0xFF202040 with shift 0 gives 0x40.
int GlChannel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFFu); }

::testing::AssertionResult GlNear(uint32_t actual, uint32_t expected, int tolerance = kGlTolerance)
{
    // The three shifts leave out the top byte, so alpha is not compared: 0x00102030 and 0xFF102030
    // count as equal. A channel may be off by the tolerance itself: with 2, 0x80 against 0x82
    // passes and 0x80 against 0x83 fails.
    for (int shift : {16, 8, 0}) {
        if (std::abs(GlChannel(actual, shift) - GlChannel(expected, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X vs expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    // Returning an AssertionResult instead of a bool lets EXPECT_TRUE print both pixel values when
    // the comparison fails.
    return ::testing::AssertionSuccess();
}

// Opens a window with a GL renderer before each test and lets go of both afterwards. Tests draw
// through renderer, read the picture back with Screen and look up single pixels with At. Images a
// test makes go into the images list, so that TearDown controls when they are released.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does.
        // It therefore has to work with a null renderer and an empty image list.
        if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
        ASSERT_TRUE(gl.Open("gl", kGlW, kGlH));
        window = gl.window;
        renderer = gl.renderer;
    }

    void TearDown() override
    {
        // Images go first, then the fixture's reference to the renderer, and the window last, so
        // that textures are released while the renderer and its GL context still exist.
        images.clear();
        renderer.reset();
        gl.Close();
    }

    // Reads the whole window, top row first, into one pixel per element. The tests call it between
    // BeginFrame and EndFrame, so it sees the frame still being drawn.
    std::vector<uint32_t> Screen()
    {
        std::vector<uint32_t> pixels(kGlW * kGlH);
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(renderer->ReadScreenPixels(0, 0, kGlW, kGlH, pixels.data()));
        return pixels;
    }

    // Pixel (x, y) in the coordinates the draw calls use, with y counted downwards; (10, 10) is
    // element 10 * 128 + 10 = 1290. There is no range check: x must stay below kGlW and y below
    // kGlH.
    uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y) * kGlW + x]; }

    // An image made from 0xAARRGGBB pixels.
    std::shared_ptr<Image> MakeImage(int w, int h, const std::vector<uint32_t>& pixels)
    {
        auto image = renderer->CreateImage();
        EXPECT_TRUE(image->CreateFromPixels(w, h, pixels.data()));
        // The list keeps a share, so the image lives until TearDown even when the test drops its
        // own pointer.
        images.push_back(image);
        return image;
    }

    WindowTests::GlWindow gl;
    // Copied from gl, which opens and closes the window; the fixture does not own it.
    Platform::Window* window = nullptr;
    std::shared_ptr<GlWinRenderer> renderer;
    // Tests that create images or targets directly on the renderer add them here as well, so that
    // they are gone before the renderer is.
    std::vector<std::shared_ptr<Image>> images;
};

// A 4 x 4 picture with a distinct colour per pixel and a transparent corner.
std::vector<uint32_t> GlPattern4()
{
    std::vector<uint32_t> p(16);
    // Red rises and green falls by 16 per pixel, while blue depends on the column, so a flipped or
    // shifted picture shows up. Pixel 5 is 0xFF50AF50: red 80, green 255 - 80 = 175, blue 1 * 80.
    // At i = 15 the largest value is 240, so no channel spills into the next.
    for (int i = 0; i < 16; ++i) {
        p[i] = 0xFF000000u | (static_cast<uint32_t>(i * 16) << 16) | (static_cast<uint32_t>(255 - i * 16) << 8) |
               static_cast<uint32_t>((i % 4) * 80);
    }
    // Alpha 0 as well as colour 0: drawn with blending, this pixel leaves the background as it
    // was.
    p[15] = 0x00000000u;
    return p;
}

}  // namespace

TEST_F(GlTest, BindingReportsOpenGlAndSetsTheInitialStates)
{
    EXPECT_EQ(renderer->GetRendererKind(), kRendererOpenGL);
    EXPECT_GE(renderer->GetUnitCount(), 1);
    EXPECT_EQ(renderer->GetAlphaFuncIndex(), kAlphaAlways);
    EXPECT_GE(renderer->GetMaxTextureSize(), 1024);
    EXPECT_TRUE(renderer->SupportsRenderTargets());
    int src = 0, dst = 0;
    renderer->GetBlendFunc(src, dst);
    // Blend factors are handled as index numbers here; 4 and 5 are the pair a freshly bound
    // renderer reports.
    EXPECT_EQ(src, 4);
    EXPECT_EQ(dst, 5);

    // Out-of-range blend pairs are ignored.
    renderer->SetBlendFunc(4, 12);
    // One member of each bad pair is out of range, the 12 above and the -1 below. The pair read
    // back afterwards must still be 4 and 5.
    renderer->SetBlendFunc(-1, 5);
    renderer->GetBlendFunc(src, dst);
    EXPECT_EQ(src, 4);
    EXPECT_EQ(dst, 5);
    // Stages count from 0, so the unit count itself is the first index that must be refused. Stage
    // 0 is selected next, for the calls that follow.
    EXPECT_FALSE(renderer->SetTextureStage(renderer->GetUnitCount()));
    EXPECT_TRUE(renderer->SetTextureStage(0));
    renderer->SetFillMode(1);
    EXPECT_EQ(renderer->GetFillMode(), 1);
    renderer->SetFillMode(2);

    // The colour must come back bit for bit, alpha included, with no rounding allowed. b = 1 gives
    // 0x01FE0107. Since 7 is odd, b * 7 modulo 256 takes all 256 values too, so each of the four
    // channels is tried with every byte value.
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t v = (b << 24) | ((255 - b) << 16) | (b << 8) | ((b * 7) & 0xFF);
        renderer->SetClearColor(v);
        EXPECT_EQ(renderer->GetClearColor(), v);
    }
}

// BeginFrame and EndFrame must alternate: an EndFrame without a frame and a second BeginFrame both
// return false and change nothing. Within a frame even a switch to the window,
// SetRenderTarget(nullptr), is refused; after EndFrame the same call succeeds.
TEST_F(GlTest, FramesAlternateAndTargetsChangeOnlyBetweenThem)
{
    EXPECT_FALSE(renderer->EndFrame());
    ASSERT_TRUE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->SetRenderTarget(nullptr));
    EXPECT_TRUE(renderer->EndFrame());
    EXPECT_TRUE(renderer->SetRenderTarget(nullptr));
}

TEST_F(GlTest, ScreenRotationIndexWrapsTowardZero)
{
    // There are four rotations and the index is reduced as the C++ remainder does it: 5 becomes 1
    // and -4 becomes 0.
    renderer->SetScreenRotation(5);
    EXPECT_EQ(renderer->GetScreenRotation(), 1);
    const Matrix4 one = renderer->GetRotationMatrix();
    renderer->SetScreenRotation(-4);
    EXPECT_EQ(renderer->GetScreenRotation(), 0);
    renderer->SetScreenRotation(1);
    // A remainder that rounds toward zero keeps -1 negative instead of turning it into 3. The
    // matrix must then still be the one of rotation 1, set just before.
    renderer->SetScreenRotation(-1);
    EXPECT_TRUE(renderer->GetRotationMatrix() == one);
    renderer->SetScreenRotation(0);
}

TEST_F(GlTest, FilledRectanglesBlendingAndClearColour)
{
    // Set ahead of BeginFrame, whose clear uses it; pixel (0, 0), which no rectangle touches,
    // shows this colour below.
    renderer->SetClearColor(0xFF202040u);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->FillRect(10, 10, 20, 15, 0xFFFF0000u);
    renderer->FillRect(40, 10, 20, 15, 0xFF00FF00u);
    renderer->FillRect(70, 10, 20, 15, 0xFF0000FFu);
    renderer->FillRect(10, 40, 40, 30, 0xFF0000FFu);
    renderer->FillRect(30, 50, 40, 30, 0x80FF0000u);  // half red over blue and over the clear colour
    const auto p = Screen();
    renderer->EndFrame();

    EXPECT_TRUE(GlNear(At(p, 0, 0), 0xFF202040u));
    EXPECT_TRUE(GlNear(At(p, 10, 10), 0xFFFF0000u));
    // The rectangle starts at (10, 10) and is 20 x 15, so (29, 24) is the last pixel it covers.
    EXPECT_TRUE(GlNear(At(p, 29, 24), 0xFFFF0000u));
    EXPECT_TRUE(GlNear(At(p, 30, 24), 0xFF202040u));  // the right edge is exclusive
    EXPECT_TRUE(GlNear(At(p, 45, 15), 0xFF00FF00u));
    EXPECT_TRUE(GlNear(At(p, 75, 15), 0xFF0000FFu));
    // Alpha 0x80 weighs the new colour with 128/255 and the old one with 127/255. Red becomes 128
    // = 0x80 and the blue underneath 127 = 0x7F.
    EXPECT_TRUE(GlNear(At(p, 35, 55), 0xFF80007Fu));   // red 128/255 over blue
    // This pixel lies below the blue rectangle, which ends at row 69. Red is 128 + 32 * 127/255 =
    // 144 = 0x90, green 32 * 127/255 = 16 = 0x10 and blue 64 * 127/255 = 32 = 0x20.
    EXPECT_TRUE(GlNear(At(p, 60, 75), 0xFF901020u));   // over (0x20, 0x20, 0x40)
}

TEST_F(GlTest, ImagesDrawPixelForPixelWithAlphaAndTint)
{
    auto image = MakeImage(4, 4, GlPattern4());
    const auto pattern = GlPattern4();
    renderer->SetClearColor(0xFF000000u);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->DrawImage(image.get(), 5, 7, nullptr);
    // The same image again, now multiplied by a grey of 128/255 per channel.
    renderer->DrawImageColor(image.get(), 20, 7, 0xFF808080u);
    const auto p = Screen();
    renderer->EndFrame();

    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Pixel 15 is transparent, so the black clear colour is expected there and not the
            // pattern's own value.
            const uint32_t want = y * 4 + x == 15 ? 0xFF000000u : pattern[y * 4 + x];
            EXPECT_TRUE(GlNear(At(p, 5 + x, 7 + y), want)) << x << "," << y;
        }
    }
    // Pattern pixel 5 is at column 1, row 1, which the tinted copy puts at (21, 8). 0xFF50AF50
    // becomes 0xFF285728: 80 * 128 / 255 = 40 and 175 * 128 / 255 = 87. The integer division drops
    // the fraction, at most one step, which the tolerance covers.
    const uint32_t c = pattern[5];
    const uint32_t half = 0xFF000000u | (((c >> 16 & 0xFF) * 128 / 255) << 16) |
                          (((c >> 8 & 0xFF) * 128 / 255) << 8) | ((c & 0xFF) * 128 / 255);
    EXPECT_TRUE(GlNear(At(p, 21, 8), half));
}

TEST_F(GlTest, ClampedScalingKeepsTheEdgeColour)
{
    // Two columns, white and red, stretched with linear filtering: the outer
    // pixels keep the edge texels' colours instead of fading to black.
    auto image = MakeImage(2, 2, {0xFFFFFFFFu, 0xFFFF0000u, 0xFFFFFFFFu, 0xFFFF0000u});
    ASSERT_TRUE(renderer->BeginFrame());
    // The stage is selected first because the two filter calls carry no stage number of their own.
    renderer->SetTextureStage(0);
    renderer->SetMinFilter(kFilterLinear);
    renderer->SetMagFilter(kFilterLinear);
    ImageDrawParams params;
    // flags says which fields of params count; here they are the size alone, so 2 x 2 texels are
    // stretched over 64 x 64 pixels.
    params.flags = kDrawWidth | kDrawHeight;
    params.width = 64;
    params.height = 64;
    renderer->DrawImage(image.get(), 0, 0, &params);
    const auto p = Screen();
    renderer->EndFrame();
    // A texel covers 32 pixels, so the first texel centre is at 16 and pixel 0 samples beyond it,
    // outside the picture. With repeating coordinates nearly half of the red column would be mixed
    // in here.
    EXPECT_TRUE(GlNear(At(p, 0, 0), 0xFFFFFFFFu));
    EXPECT_TRUE(GlNear(At(p, 0, 63), 0xFFFFFFFFu));
    EXPECT_TRUE(GlNear(At(p, 63, 0), 0xFFFF0000u));
    EXPECT_TRUE(GlNear(At(p, 63, 32), 0xFFFF0000u));
    // In between the filter mixes the two.
    const uint32_t middle = At(p, 32, 32);
    // Green tells white (255) from red (0). Pixel 32 has its centre at 32.5, just past the
    // midpoint of the texel centres 16 and 48, so green should be near 123. Unfiltered sampling
    // would give 0 or 255, both outside these limits.
    EXPECT_GT(GlChannel(middle, 8), 0x30);
    EXPECT_LT(GlChannel(middle, 8), 0xD0);
}

TEST_F(GlTest, LinesAndClipping)
{
    renderer->SetClearColor(0xFF000000u);
    ASSERT_TRUE(renderer->BeginFrame());
    // The half coordinates run the line through pixel centres, so it colours row 3 and leaves row
    // 4 alone. Pixel 60, where it ends, is not checked, because whether a line's last pixel is
    // drawn depends on the rasterisation rules.
    renderer->DrawLine(5.5f, 3.5f, 60.5f, 3.5f, 0xFF00FF00u);
    // Covers x 20 to 49 and y 20 to 44. The fill that follows spans the whole window, so the clip
    // alone decides what turns magenta; the checks take its corners and the pixels just outside.
    renderer->SetClipRect(20, 20, 30, 25);
    renderer->FillRect(0, 0, kGlW, kGlH, 0xFFFF00FFu);
    renderer->ResetClipRect();
    const auto p = Screen();
    renderer->EndFrame();
    EXPECT_TRUE(GlNear(At(p, 10, 3), 0xFF00FF00u));
    EXPECT_TRUE(GlNear(At(p, 59, 3), 0xFF00FF00u));
    EXPECT_TRUE(GlNear(At(p, 70, 3), 0xFF000000u));
    EXPECT_TRUE(GlNear(At(p, 10, 4), 0xFF000000u));
    EXPECT_TRUE(GlNear(At(p, 20, 20), 0xFFFF00FFu));
    EXPECT_TRUE(GlNear(At(p, 49, 44), 0xFFFF00FFu));
    EXPECT_TRUE(GlNear(At(p, 19, 30), 0xFF000000u));
    EXPECT_TRUE(GlNear(At(p, 50, 30), 0xFF000000u));
    EXPECT_TRUE(GlNear(At(p, 30, 45), 0xFF000000u));
}

TEST_F(GlTest, ImageListsDrawInBatchesOf191Quads)
{
    auto image = MakeImage(4, 4, GlPattern4());
    std::vector<ImageQuadItem> items(400);
    for (size_t i = 0; i < items.size(); ++i) {
        // 32 quads of 4 pixels fill one row of the 128 pixel window. Item 399, the last, lands in
        // column 15 of row 12.
        items[i].x = static_cast<float>(i % 32) * 4;
        items[i].y = static_cast<float>(i / 32) * 4;
        items[i].width = 4;
        items[i].height = 4;
    }
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->ResetDrawCallCount();
    renderer->DrawImageQuads(image.get(), items.data(), static_cast<int>(items.size()));
    // Each draw call takes up to 191 quads: 191 + 191 + 18 = 400, hence three calls.
    EXPECT_EQ(renderer->GetDrawCallCount(), 3);

    // While clipping, a list that is not whole triangles draws nothing.
    RenderVertex seven[7];
    // Repeats the corners (10, 10), (20, 10) and (10, 20). Six vertices make two whole triangles
    // and the seventh is left over. They stay within the first 20 rows, away from the pixels
    // checked in row 48.
    for (int i = 0; i < 7; ++i) {
        seven[i].x = 10.0f + 10.0f * static_cast<float>(i % 3 == 1);
        seven[i].y = 10.0f + 10.0f * static_cast<float>(i % 3 == 2);
    }
    renderer->SetClipRect(0, 0, 64, 64);
    renderer->ResetDrawCallCount();
    renderer->SubmitTriangles(seven, 7);
    EXPECT_EQ(renderer->GetDrawCallCount(), 0);
    // The same vertices without the odd one are drawn, in a single call, so it was the count and
    // not the clip rectangle that stopped the seven.
    renderer->SubmitTriangles(seven, 6);
    EXPECT_EQ(renderer->GetDrawCallCount(), 1);
    renderer->ResetClipRect();
    const auto p = Screen();
    renderer->EndFrame();
    // Pixel 1 of the last quad's top row, at (61, 48). The position four pixels further on belongs
    // to an item 400 that does not exist and must show the clear colour; a wrong final batch would
    // fail one of the two checks.
    EXPECT_TRUE(GlNear(At(p, 4 * 15 + 1, 4 * 12), GlPattern4()[1]));
    EXPECT_TRUE(GlNear(At(p, 4 * 16 + 1, 4 * 12), 0xFF000000u));
}

TEST_F(GlTest, RenderTargetReadsBackTopRowFirstAndDrawsUpright)
{
    auto target = renderer->CreateTargetImage();
    ASSERT_TRUE(target->Create(60, 30));
    images.push_back(target);
    // This local hides the fixture's window object of the same name for the rest of the test.
    auto* gl = static_cast<GlImage*>(target.get());
    // Texture sides are rounded up to powers of two: 60 x 30 gets 64 x 32. The y offset is the
    // number of rows left over, 32 - 30 = 2.
    EXPECT_EQ(gl->GetGlTexture()->GetWidth(), 64);
    EXPECT_EQ(gl->GetGlTexture()->GetHeight(), 32);
    EXPECT_EQ(target->GetYOffset(), 2);

    // The switch has to come before BeginFrame, as a target cannot be changed within a frame.
    ASSERT_TRUE(renderer->SetRenderTarget(target.get()));
    renderer->SetClearColor(0xFF000000u);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->FillRect(0, 0, 60, 10, 0xFFFF0000u);   // top band red
    renderer->FillRect(0, 20, 60, 10, 0xFF0000FFu);  // bottom band blue
    // Drawn last, over the red band. One marked corner is enough to show a picture that is upside
    // down or mirrored.
    renderer->FillRect(0, 0, 1, 1, 0xFF00FF00u);     // top-left pixel green
    ASSERT_TRUE(renderer->EndFrame());
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));

    std::vector<uint32_t> pixels(60 * 30);
    // The size is passed in bytes: 60 * 30 * 4 = 7200. Reading happens after the target has been
    // released with SetRenderTarget(nullptr).
    ASSERT_TRUE(target->ReadPixels(pixels.data(), static_cast<int>(pixels.size() * 4)));
    EXPECT_TRUE(GlNear(pixels[0], 0xFF00FF00u));
    EXPECT_TRUE(GlNear(pixels[1], 0xFFFF0000u));
    EXPECT_TRUE(GlNear(pixels[5 * 60 + 30], 0xFFFF0000u));
    // Rows 10 to 19 lie between the bands and keep the target's clear colour.
    EXPECT_TRUE(GlNear(pixels[15 * 60 + 30], 0xFF000000u));
    EXPECT_TRUE(GlNear(pixels[29 * 60 + 59], 0xFF0000FFu));

    // Drawn to the window, the target shows the way it was drawn.
    target->SetHidden(false);
    // A grey that does not occur in the target, so that the window around it can be told from the
    // target's black.
    renderer->SetClearColor(0xFF404040u);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->DrawImage(target.get(), 10, 10, nullptr);
    const auto p = Screen();
    renderer->EndFrame();
    EXPECT_TRUE(GlNear(At(p, 10, 10), 0xFF00FF00u));
    EXPECT_TRUE(GlNear(At(p, 40, 15), 0xFFFF0000u));
    // Window row 35 is target row 25, inside the bottom band. Row 45 in the next check would be
    // target row 35, past its 30 rows, so the window's grey shows.
    EXPECT_TRUE(GlNear(At(p, 40, 35), 0xFF0000FFu));
    EXPECT_TRUE(GlNear(At(p, 40, 45), 0xFF404040u));
}

TEST_F(GlTest, UploadedTextureReadsBackItsPixels)
{
    const auto pattern = GlPattern4();
    auto image = MakeImage(4, 4, pattern);
    auto* gl = static_cast<GlImage*>(image.get());
    std::vector<uint32_t> before(16);
    // 16 pixels of 4 bytes. Before the upload the read is served from the pixels kept in memory,
    // after it from the GL texture; both must equal the pattern exactly, including the transparent
    // pixel.
    ASSERT_TRUE(image->ReadPixels(before.data(), 64));  // still pending
    ASSERT_TRUE(gl->GetGlTexture()->Upload());
    EXPECT_TRUE(gl->GetGlTexture()->IsUploaded());
    std::vector<uint32_t> after(16);
    ASSERT_TRUE(image->ReadPixels(after.data(), 64));
    EXPECT_EQ(before, pattern);
    EXPECT_EQ(after, pattern);
    uint32_t one = 0;
    // Columns 1 to 4 of a texture with columns 0 to 3: a rectangle that sticks out is refused as a
    // whole. The variable holds one pixel, which is enough because a refused read writes nothing.
    EXPECT_FALSE(gl->GetGlTexture()->ReadRect(1, 0, 4, 1, &one));
}

TEST_F(GlTest, MissingImageFileGivesTheSubstitutePicture)
{
    auto image = renderer->CreateImage();
    images.push_back(image);
    // The load reports failure, yet the image stays usable: it has a size and readable pixels, so
    // a caller that ignores the result still draws something visible.
    EXPECT_FALSE(image->LoadFromFile("no/such/picture.png", ""));
    EXPECT_EQ(image->GetWidthInt(), 32);
    EXPECT_EQ(image->GetHeightInt(), 32);
    std::vector<uint32_t> p(32 * 32);
    ASSERT_TRUE(image->ReadPixels(p.data(), static_cast<int>(p.size() * 4)));
    EXPECT_EQ(p[0], 0xFFFF0000u);
    EXPECT_EQ(p[1], 0xFF0000FFu);
}

TEST_F(GlTest, SceneMatchesTheReferencePicture)
{
    // Everything together: clear colour, fills, blending, an image scaled
    // and tinted, a rotated image, lines and a clipped fill.
    auto image = MakeImage(4, 4, GlPattern4());
    renderer->SetClearColor(0xFF183048u);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->FillRect(4, 4, 56, 40, 0xFFE0C020u);
    renderer->FillRect(30, 20, 50, 40, 0x8020A0FFu);
    ImageDrawParams params;
    params.flags = kDrawWidth | kDrawHeight | kDrawColour;
    params.width = 32;
    params.height = 32;
    params.colour = 0xFFFFC0C0u;
    renderer->DrawImage(image.get(), 84, 8, &params);
    Matrix3x3 turn = MakeRotationMatrix3(0.5f);
    // The third row of the matrix holds the translation, so the turned image is placed at (100,
    // 70).
    turn.m[2][0] = 100;
    turn.m[2][1] = 70;
    renderer->DrawImageTransformedColor(image.get(), &turn, 0xFFFFFFFFu);
    renderer->DrawLine(2.5f, 90.5f, 120.5f, 60.5f, 0xFFFFFFFFu);
    renderer->DrawRect(8.5f, 52.5f, 30, 30, 0xFF00FF00u);
    // The clip covers x 60 to 79 and y 50 to 89 while the fill covers x 50 to 109 and y 60 to 69;
    // what remains is x 60 to 79 in rows 60 to 69.
    renderer->SetClipRect(60, 50, 20, 40);
    renderer->FillRect(50, 60, 60, 10, 0xFFFF4040u);
    renderer->ResetClipRect();
    const auto p = Screen();
    renderer->EndFrame();

    const std::string reference = std::string(LARK_TEST_FIXTURES) + "/window/scene.png";
    const int differing = WindowTests::CountDifferingPixels(reference, kGlW, kGlH, p, kGlTolerance);
    // A negative count stands for no comparison at all. Without this check it would satisfy the
    // upper limit below.
    ASSERT_GE(differing, 0) << reference;
    // Edges of the rotated image and of the slanted line may fall on the
    // other side of a pixel centre on another rasteriser.
    EXPECT_LE(differing, 24);
}

TEST_F(GlTest, TargetOfOddSizeUsesAPowerOfTwoTextureAddressedUpsideDown)
{
    auto target = renderer->CreateImage();
    images.push_back(target);
    // An image from CreateImage becomes a target through Create. 100 x 60 is rounded up to 128 x
    // 64, leaving 64 - 60 = 4 rows as the y offset.
    ASSERT_TRUE(target->Create(100, 60));
    auto* gl = static_cast<GlImage*>(target.get());
    EXPECT_EQ(gl->GetGlTexture()->GetWidth(), 128);
    EXPECT_EQ(gl->GetGlTexture()->GetHeight(), 64);
    EXPECT_EQ(target->GetYOffset(), 4);
    const Quad& q = *target->GetTexCoords();
    // The used part reaches u = 100/128 = 0.78125 and v = 60/64 = 0.9375. The first two corners
    // take the high v and the last two take 0, because GL counts rows from the bottom while the
    // picture starts at the top.
    const float want[4][2] = {{0, 0.9375f}, {0.78125f, 0.9375f}, {0.78125f, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q.corners[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(q.corners[i].y, want[i][1]) << i;
    }
}

TEST_F(GlTest, PixelSnapKeepsScaledImagesOnWholePixels)
{
    auto image = MakeImage(100, 50, std::vector<uint32_t>(100 * 50, 0xFFFFFFFFu));
    // A clip rectangle that holds the quad whole leaves its snap in place.
    for (bool clipped : {false, true}) {
        for (bool snapOn : {false, true}) {
            renderer->SetPixelSnap(snapOn);
            // Scales 10 to 10.05, 110 to 110.55 and 60 to 60.3. The centre of pixel 110 is at
            // 110.5, so the unsnapped quad just covers it. The clip rectangle of 120 x 90 holds
            // the quad in either case.
            renderer->SetViewScale(1.005f, 1.005f);
            renderer->SetClearColor(0xFF000000u);
            ASSERT_TRUE(renderer->BeginFrame());
            if (clipped) renderer->SetClipRect(0, 0, 120, 90);
            renderer->DrawImage(image.get(), 10, 10, nullptr);
            const auto p = Screen();
            renderer->EndFrame();
            // The scale goes back to 1 before the checks, so no round leaves it to the next one.
            renderer->SetViewScale(1, 1);
            // Unsnapped the quad reaches 110.55 and covers pixel 110; snapped
            // it starts at (10, 10) with the image's own size.
            const std::string name = std::string(clipped ? "clipped" : "whole") + (snapOn ? ", snap" : "");
            EXPECT_TRUE(GlNear(At(p, 10, 10), 0xFFFFFFFFu)) << name;
            EXPECT_TRUE(GlNear(At(p, 109, 59), 0xFFFFFFFFu)) << name;
            // The pixel must be black exactly when the snap is on. With the snap off it has to be
            // white, which shows that the scale is large enough for the snapped case to mean
            // something.
            EXPECT_EQ(GlNear(At(p, 110, 30), 0xFF000000u), snapOn) << name;
        }
    }
    renderer->SetPixelSnap(false);
}

TEST_F(GlTest, FrameStatisticsCountOnlySharedTexturesAsAtlasPages)
{
    auto plain = MakeImage(4, 4, GlPattern4());
    auto cellA = MakeImage(4, 4, GlPattern4());
    auto cellB = renderer->CreateImage();
    images.push_back(cellB);
    // Two images now share one texture, and that sharing is what makes it an atlas page. It counts
    // as one even in the last case, where just one of the two cells is drawn.
    ASSERT_TRUE(cellB->SetTexture(cellA->GetTexture()));
    const int bytes = plain->GetTextureMemory();
    // With a size of 0 the memory sums below would agree whatever the renderer counted.
    ASSERT_GT(bytes, 0);
    struct Case {
        const char* name;
        std::vector<Image*> drawn;
        int memory;
        int atlasPages;
    } cases[] = {
        {"a plain image", {plain.get()}, bytes, 0},
        {"two cells of one page, counted once", {cellA.get(), cellB.get()}, bytes, 1},
        {"a plain image and a page", {plain.get(), cellB.get()}, 2 * bytes, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from zero; otherwise the memory and pages of the case before would be
        // added in.
        renderer->ResetFrameStats();
        ASSERT_TRUE(renderer->BeginFrame());
        for (Image* image : c.drawn) renderer->DrawImage(image, 0, 0, nullptr);
        renderer->EndFrame();
        EXPECT_EQ(renderer->GetFrameTextureMemory(), c.memory) << c.name;
        EXPECT_EQ(renderer->GetFrameAtlasTextures(), c.atlasPages) << c.name;
    }
}

TEST_F(GlTest, TexturesLeftOnAThreadWithoutContextWaitForTheFrameEnd)
{
    auto image = MakeImage(4, 4, GlPattern4());
    auto texture = static_cast<GlImage*>(image.get())->GetGlTextureShared();

    // A loader thread cannot upload: the pixels stay pending.
    bool uploaded = true;
    // uploaded starts as true, so the false checked afterwards can come only from Upload. join
    // makes the result visible here and ends the thread before the variable goes.
    std::thread([&] { uploaded = texture->Upload(); }).join();
    EXPECT_FALSE(uploaded);
    EXPECT_FALSE(texture->IsUploaded());

    ASSERT_TRUE(texture->Upload());
    const unsigned name = texture->GetName();
    ASSERT_NE(name, 0u);
    // The texture gives up its name at once, but a thread without the context cannot delete it in
    // GL. The renderer keeps it in a list of deletions to be done later.
    std::thread([&] { texture->Release(); }).join();
    EXPECT_EQ(texture->GetName(), 0u);
    EXPECT_EQ(renderer->GetDeferredDeletionCount(), 1u);
    ASSERT_TRUE(renderer->BeginFrame());
    // Starting a frame does not work off the list; EndFrame, on the thread that has the context,
    // empties it.
    EXPECT_EQ(renderer->GetDeferredDeletionCount(), 1u);
    ASSERT_TRUE(renderer->EndFrame());
    EXPECT_EQ(renderer->GetDeferredDeletionCount(), 0u);
}

TEST_F(GlTest, ShutdownAfterTheWindowIsGoneReleasesEverything)
{
    auto image = MakeImage(4, 4, GlPattern4());
    ASSERT_TRUE(static_cast<GlImage*>(image.get())->GetGlTexture()->Upload());
    // Destroys the window, and with it the context, before the renderer ends. Shutdown must still
    // succeed, and the uploaded image is released after it. TearDown then goes through its own
    // steps with the window already gone.
    Platform::DestroyWindow(window);
    EXPECT_TRUE(renderer->Shutdown());
    images.clear();
    EXPECT_FALSE(Platform::HasCurrentGLContext());
}

namespace {

// Picture files in a folder of their own, mounted into the file layer.
class GlFileTest : public GlTest {
protected:
    // Extends the base fixture with a folder for pictures, named after the process so that test
    // processes running side by side do not share it.
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be looked for
        // here. folder then stays empty, and TearDown removes nothing.
        if (IsSkipped()) return;
        folder = ::testing::TempDir() + "lark_gl_files_" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(InitFileSystem("tests_window"));
        ASSERT_EQ(MountArchive(folder.c_str(), nullptr, false), 1);
    }
    void TearDown() override
    {
        // The renderer and the images end first; the files go after nothing uses them any more.
        GlTest::TearDown();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    // Writes a one-colour PNG into the test folder and returns its pixels for comparison.
    // 0xFF3366CC gets 0xFFCC9933 as its first pixel, so a picture loaded upside down or mirrored
    // does not match.
    std::vector<uint32_t> Solid(int w, int h, uint32_t colour, const std::string& name)
    {
        std::vector<uint32_t> p(static_cast<size_t>(w) * h, colour);
        p[0] = 0xFF000000u | (colour ^ 0x00FFFFFFu);  // a different top-left pixel
        EXPECT_TRUE(WindowTests::WritePng(folder + "/" + name, w, h, p));
        return p;
    }
    std::string folder;
};

}  // namespace

TEST_F(GlFileTest, LoadedPictureKeepsItsPixelsAndDraws)
{
    const auto pixels = Solid(6, 5, 0xFF3366CCu, "six.png");
    auto image = renderer->CreateImage();
    images.push_back(image);
    ASSERT_TRUE(image->LoadFromFile("six.png", ""));
    EXPECT_EQ(image->GetWidthInt(), 6);
    EXPECT_EQ(image->GetHeightInt(), 5);
    std::vector<uint32_t> back(30);
    ASSERT_TRUE(image->ReadPixels(back.data(), 120));
    EXPECT_EQ(back, pixels);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->DrawImage(image.get(), 3, 4, nullptr);
    const auto p = Screen();
    renderer->EndFrame();
    EXPECT_TRUE(GlNear(At(p, 3, 4), pixels[0]));
    // Image pixel (5, 4), the bottom-right corner of the 6 x 5 picture drawn at (3, 4).
    EXPECT_TRUE(GlNear(At(p, 8, 8), 0xFF3366CCu));
}

TEST_F(GlFileTest, AtlasPageWaitsForItsLastCellBeforeUpload)
{
    const auto a = Solid(8, 8, 0xFFFF0000u, "a.png");
    const auto b = Solid(8, 8, 0xFF00FF00u, "b.png");
    const auto c = Solid(8, 8, 0xFF0000FFu, "c.png");
    auto page = std::static_pointer_cast<GlTexture>(renderer->CreateTexture());
    ASSERT_TRUE(page->Resize(32, 32));
    // The stamp matches the number of cells loaded below.
    page->SetStamp(3);
    page->SetVersion(0);
    const std::string names[3] = {"a.png", "b.png", "c.png"};
    for (int i = 0; i < 3; ++i) {
        auto cell = renderer->CreateImage();
        images.push_back(cell);
        cell->SetTexture(page);
        // The cells lie side by side at x 0, 8 and 16, in row 16 of the page.
        cell->SetAtlasPlacement(i * 8, 16, false, 8, 8);
        // Checked before each load, so the third round sees the state after two of three cells:
        // the page is still incomplete and must not be queued. The last load puts it in the queue
        // once.
        EXPECT_EQ(renderer->GetUploadQueueLength(), 0u) << i;
        ASSERT_TRUE(cell->LoadFromFile(names[i], ""));
    }
    EXPECT_EQ(renderer->GetUploadQueueLength(), 1u);
    // A frame without any drawing is enough to upload what is queued.
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->EndFrame());
    EXPECT_TRUE(page->IsUploaded());
    std::vector<uint32_t> cell(64);
    // Each cell reads back its own 8 x 8 part, 256 bytes, from the uploaded page. A wrong offset
    // would return a neighbour's colour or misplace the differing first pixel.
    ASSERT_TRUE(images[0]->ReadPixels(cell.data(), 256));
    EXPECT_EQ(cell, a);
    ASSERT_TRUE(images[1]->ReadPixels(cell.data(), 256));
    EXPECT_EQ(cell, b);
    ASSERT_TRUE(images[2]->ReadPixels(cell.data(), 256));
    EXPECT_EQ(cell, c);
}

TEST_F(GlTest, ReadBackNeedsTheContextThreadAndDeletedNamesLeaveTheUnits)
{
    const auto pattern = GlPattern4();
    auto image = MakeImage(4, 4, pattern);
    auto texture = static_cast<GlImage*>(image.get())->GetGlTextureShared();

    // Released on a thread without the context while still bound on unit
    // 0: the frame end deletes the name and no unit binds it again.
    ASSERT_TRUE(renderer->BeginFrame());
    // Drawing uploads the texture and leaves it bound on unit 0, which the renderer's own record
    // confirms below.
    renderer->DrawImage(image.get(), 0, 0, nullptr);
    const unsigned name = texture->GetName();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(renderer->GetBoundTextureName(0), name);
    ASSERT_TRUE(renderer->EndFrame());
    std::thread([&] { texture->Release(); }).join();
    // An empty frame, whose end carries out the waiting deletion and must also clear the record
    // for unit 0.
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->EndFrame());
    EXPECT_EQ(renderer->GetBoundTextureName(0), 0u);
    ASSERT_TRUE(renderer->BeginFrame());
    // Binding a deleted name would make GL create a texture under it again, and glIsTexture would
    // then be true. Asking inside a new frame shows that BeginFrame did not bind it.
    EXPECT_FALSE(glIsTexture(name));
    ASSERT_TRUE(renderer->EndFrame());

    // Pending pixels can be read anywhere; an uploaded texture and the
    // screen only where the GL context is current.
    auto other = MakeImage(4, 4, pattern);
    std::vector<uint32_t> out(16, 0u);
    bool read = false;
    std::thread([&] { read = other->ReadRect(0, 0, 4, 4, out.data()); }).join();
    EXPECT_TRUE(read);
    EXPECT_EQ(out, pattern);
    ASSERT_TRUE(static_cast<GlImage*>(other.get())->GetGlTexture()->Upload());
    // Starts as true, and read is still true from the thread before, so the two false values must
    // come from the refused calls.
    bool screen = true;
    std::thread([&] {
        read = other->ReadRect(0, 0, 4, 4, out.data());
        screen = renderer->ReadScreenPixels(0, 0, 4, 4, out.data());
    }).join();
    EXPECT_FALSE(read);
    EXPECT_FALSE(screen);
    EXPECT_TRUE(other->ReadRect(0, 0, 4, 4, out.data()));
    EXPECT_EQ(out, pattern);
}

TEST_F(GlTest, ImageDrawsAfterACombinerSetTheUnitDirectly)
{
    auto image = MakeImage(4, 4, std::vector<uint32_t>(16, 0xFF20C040u));
    auto combiner = renderer->CreateCombiner();
    renderer->SetClearColor(0xFF000000u);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->DrawImage(image.get(), 0, 0, nullptr);  // operations 0, 0 cached
    // Colour mode 4 passes the previous (vertex) colour: white.
    static_cast<Combiner*>(combiner.get())->SetColourMode(4);
    ASSERT_TRUE(renderer->SetTextureStage(0));
    // Sets the texture operations of unit 0 directly, outside the image drawing. The next
    // DrawImage must set them afresh; if it relied on the pair it used last, the second image
    // would come out white.
    combiner->ApplyToStage(0);
    renderer->DrawImage(image.get(), 10, 0, nullptr);
    const auto p = Screen();
    ASSERT_TRUE(renderer->EndFrame());
    EXPECT_TRUE(GlNear(At(p, 1, 1), 0xFF20C040u));
    EXPECT_TRUE(GlNear(At(p, 11, 1), 0xFF20C040u));
}

TEST_F(GlTest, SmallBlockCompressedTextureUploadsAndReadsBack)
{
    // glGetString may return null, which is replaced by an empty list before the search.
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!HasGlExtension(ext != nullptr ? ext : "", "GL_EXT_texture_compression_s3tc")) {
        GTEST_SKIP() << "no S3TC";
    }
    // One DXT5 block for a 2 x 2 texture: opaque, every pixel colour 0
    // (pure red in 5:6:5).
    auto texture = std::static_pointer_cast<GlTexture>(renderer->CreateTexture());
    auto* block = new uint8_t[16]{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(texture->SetPixels(&block, 2, 2));
    // The type is set after the pixels and before the first read, because it decides how those 16
    // bytes are understood.
    texture->SetType(13);
    uint32_t pending[4] = {};
    // This read unpacks the block in memory; the one after Upload gets the pixels from GL. The two
    // are compared exactly further down. A 2 x 2 texture still takes a whole 4 x 4 block.
    ASSERT_TRUE(texture->ReadRect(0, 0, 2, 2, pending));
    ASSERT_TRUE(texture->Upload());
    uint32_t uploaded[4] = {};
    ASSERT_TRUE(texture->ReadRect(0, 0, 2, 2, uploaded));
    for (int i = 0; i < 4; ++i) {
        // A tolerance of 8 leaves room for a colour stored in five bits, where one step is about 8
        // in eight bits.
        EXPECT_TRUE(GlNear(pending[i], 0xFFFF0000u, 8)) << i;
        EXPECT_EQ(uploaded[i], pending[i]) << i;
    }
}

namespace {

// A PVR file of w x h pixels in 8888, every pixel the bytes R, G, B, A.
void WritePvr8888(const std::string& path, int w, int h, const uint8_t rgba[4])
{
    std::vector<uint8_t> file(52, 0);
    // Writes a number with its lowest byte first, whatever the byte order of the machine: 52
    // becomes 0x34, 0, 0, 0.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 52);
    // Height comes before width in this header. The fields not written here stay 0.
    put(4, static_cast<uint32_t>(h));
    put(8, static_cast<uint32_t>(w));
    put(16, 0x12);  // 8888
    put(20, static_cast<uint32_t>(w * h * 4));
    put(24, 32);
    // The alpha mask: with the bytes R, G, B, A read lowest first, alpha is the top byte of the
    // pixel.
    put(40, 0xFF000000u);
    file[44] = 'P';
    file[45] = 'V';
    file[46] = 'R';
    file[47] = '!';
    put(48, 1);
    for (int i = 0; i < w * h; ++i) file.insert(file.end(), rgba, rgba + 4);
    FILE* out = std::fopen(path.c_str(), "wb");
    // A failed ASSERT leaves this function only; the calling test goes on and fails when it loads
    // the file.
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

}  // namespace

TEST_F(GlFileTest, PvrLoadedIntoAnUploadedTextureReplacesItsPixels)
{
    const uint8_t first[4] = {0x11, 0x22, 0x33, 0xFF};
    const uint8_t second[4] = {0xC0, 0x40, 0x20, 0xFF};
    WritePvr8888(folder + "/one.pvr", 2, 2, first);
    WritePvr8888(folder + "/two.pvr", 4, 2, second);
    auto texture = std::static_pointer_cast<GlTexture>(renderer->CreateTexture());
    // The name is given without its extension; the loader finds one.pvr.
    ASSERT_TRUE(texture->LoadFromFile("one", 0, 0));
    EXPECT_EQ(texture->GetMemorySize(), 2 * 2 * 4);
    ASSERT_TRUE(texture->Upload());
    // Room for the larger of the two pictures, 4 x 2; the first read fills just four entries.
    uint32_t px[8] = {};
    ASSERT_TRUE(texture->ReadRect(0, 0, 2, 2, px));
    // The bytes 0x11, 0x22, 0x33, 0xFF in the file come back as 0xAARRGGBB.
    EXPECT_EQ(px[0], 0xFF112233u);

    ASSERT_TRUE(texture->LoadFromFile("two", 0, 0));
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetMemorySize(), 4 * 2 * 4);
    // The new size and pixels count from the load on, but GL holds the old picture until this
    // second upload. The read that follows must give the second colour in all eight pixels.
    ASSERT_TRUE(texture->Upload());
    EXPECT_TRUE(texture->IsUploaded());
    ASSERT_TRUE(texture->ReadRect(0, 0, 4, 2, px));
    for (uint32_t p : px) EXPECT_EQ(p, 0xFFC04020u);
}

TEST_F(GlTest, TargetMadeInTheMiddleOfAFrameLeavesTheFrameOnItsTarget)
{
    auto target = renderer->CreateTargetImage();
    images.push_back(target);
    ASSERT_TRUE(target->Create(16, 16));
    ASSERT_TRUE(renderer->SetRenderTarget(target.get()));
    renderer->SetClearColor(0xFF000000u);
    ASSERT_TRUE(renderer->BeginFrame());
    auto other = renderer->CreateTargetImage();
    images.push_back(other);
    // Making a target involves GL's framebuffer state in the middle of a frame. The fill that
    // follows must still reach the first target, up to its last pixel at (15, 15), beyond the 8 x
    // 8 of the new one.
    ASSERT_TRUE(other->Create(8, 8));
    renderer->FillRect(0, 0, 16, 16, 0xFFFF0000u);
    ASSERT_TRUE(renderer->EndFrame());
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
    std::vector<uint32_t> pixels(16 * 16);
    ASSERT_TRUE(target->ReadPixels(pixels.data(), static_cast<int>(pixels.size() * 4)));
    EXPECT_TRUE(GlNear(pixels[0], 0xFFFF0000u));
    EXPECT_TRUE(GlNear(pixels[16 * 16 - 1], 0xFFFF0000u));
}

TEST_F(GlTest, DirectQuadOnTwoUnitsLeavesNoArrayOnTheSecond)
{
    if (renderer->GetUnitCount() < 2) GTEST_SKIP() << "one texture unit";
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->EmitQuadDirect(0, 0, 4, 4, 0xFFFFFFFFu, nullptr, 2);
    // glIsEnabled reports the texture coordinate array of the client unit selected at that moment,
    // so unit 1 is selected for the question. Unit 0 is selected again before EndFrame, and the
    // result is checked last so that the frame is closed either way.
    renderer->ClientActiveTexture(GL_TEXTURE0 + 1);
    const bool secondArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    renderer->ClientActiveTexture(GL_TEXTURE0);
    ASSERT_TRUE(renderer->EndFrame());
    EXPECT_FALSE(secondArray);
}

TEST_F(GlTest, ViewportRebuildsBothProjectionPresets)
{
    renderer->SetViewport(0, 0, 100, 50);
    const float* m = renderer->GetPerspectivePreset().GetData();
    // In a perspective matrix the x scale is the y scale divided by the aspect ratio, so the
    // quotient gives the ratio back: 100 / 50 = 2.
    EXPECT_NEAR(m[5] / m[0], 2.0f, 1e-4f);
    renderer->SetViewport(0, 0, kGlW, kGlH);
}

TEST_F(GlTest, TargetGoneDuringItsFrameGivesTheWindowItsViewportBack)
{
    auto target = renderer->CreateTargetImage();
    // Not added to images, so that the reset below drops the test's last reference in the middle
    // of the frame.
    ASSERT_TRUE(target->Create(16, 16));
    ASSERT_TRUE(renderer->SetRenderTarget(target.get()));
    ASSERT_TRUE(renderer->BeginFrame());
    target.reset();
    ASSERT_TRUE(renderer->EndFrame());
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
    renderer->SetClearColor(0xFF000000u);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->FillRect(0, 0, kGlW, kGlH, 0xFF00FF00u);
    const auto p = Screen();
    ASSERT_TRUE(renderer->EndFrame());
    EXPECT_TRUE(GlNear(At(p, 0, 0), 0xFF00FF00u));
    // The far corner, (127, 95). With the viewport still at the target's 16 x 16 the fill would
    // not reach it.
    EXPECT_TRUE(GlNear(At(p, kGlW - 1, kGlH - 1), 0xFF00FF00u));
}

TEST_F(GlTest, ErrorLeftByEarlierCallsDoesNotFailTargets)
{
    auto target = renderer->CreateTargetImage();
    images.push_back(target);
    // GL keeps an error until someone asks for it. Create, and later BeginFrame, must not take
    // this old error for a failure of their own.
    glEnable(0x7FFF);  // not a capability: leaves an error behind
    ASSERT_TRUE(target->Create(8, 8));
    ASSERT_TRUE(renderer->SetRenderTarget(target.get()));
    renderer->SetClearColor(0xFF000000u);
    glEnable(0x7FFF);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->FillRect(0, 0, 8, 8, 0xFF0000FFu);
    ASSERT_TRUE(renderer->EndFrame());
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
    uint32_t px[64] = {};
    ASSERT_TRUE(target->ReadPixels(px, sizeof px));
    EXPECT_TRUE(GlNear(px[0], 0xFF0000FFu));
    EXPECT_TRUE(GlNear(px[63], 0xFF0000FFu));
}
