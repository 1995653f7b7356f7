// The common renderer: quads, clip rule, batching, source rectangles, state
// order of fills and images, projection presets, lines.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/data/Maths.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"

using namespace Lark;

namespace {

// One colour all over, for tests that look at geometry, texture coordinates and state calls and
// not at single pixels.
std::shared_ptr<HeadlessImage> SolidImage(int w, int h, uint32_t colour = 0xFF336699u)
{
    auto img = std::make_shared<HeadlessImage>();
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, colour);
    EXPECT_TRUE(img->CreateFromPixels(w, h, px.data()));
    return img;
}

}  // namespace

TEST(RendererCommon, QuadVertexOrderAndColourFields)
{
    RenderVertex v[6];
    const Quad uv = Quad::QuadFromRect(0.25f, 0.5f, 0.5f, 0.25f);
    RendererCommon::BuildQuad(v, 10, 20, 30, 40, 0xFF112233u, uv, RendererCommon::kColourD3D);
    // Two triangles over corners 0, 1, 3 and 1, 2, 3, with corners counted clockwise from the top
    // left. Vertex 0 is therefore the top-left and vertex 4 the bottom-right corner, which the
    // other tests use to read off a quad's extent. Here x runs from 10 to 10 + 30 and y from 20 to
    // 20 + 40.
    const float ex[6] = {10, 40, 10, 40, 40, 10};
    const float ey[6] = {20, 20, 60, 20, 60, 60};
    const int corner[6] = {0, 1, 3, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, ex[i]) << i;
        EXPECT_EQ(v[i].y, ey[i]) << i;
        EXPECT_EQ(v[i].u, uv.GetCorner(corner[i]).x) << i;
        EXPECT_EQ(v[i].v, uv.GetCorner(corner[i]).y) << i;
        EXPECT_EQ(v[i].colour, 0xFF112233u);
        EXPECT_EQ(v[i].colour2, 0u);
    }
    // The GL layout also fills colour2, with red and blue exchanged: 0xFF112233 gives 0xFF332211.
    // The D3D layout above leaves that field 0.
    RendererCommon::BuildQuad(v, 0, 0, 1, 1, 0xFF112233u, uv, RendererCommon::kColourGL);
    EXPECT_EQ(v[0].colour2, 0xFF332211u);

    // Transformed: centred on the origin, then moved by the matrix.
    const Matrix3x3 m = MakeTranslationMatrix3(100, 50);
    RendererCommon::BuildTransformedQuad(v, m, 20, 10, 0, uv, RendererCommon::kColourD3D);
    // Half of 20 x 10 either side of (100, 50): 90 to 110 across and 45 to 55 down.
    EXPECT_EQ(v[0].x, 90);
    EXPECT_EQ(v[0].y, 45);
    EXPECT_EQ(v[4].x, 110);
    EXPECT_EQ(v[4].y, 55);
}

TEST(RendererCommon, ClipRectTurnsOffOnlyForTheWholeScreen)
{
    struct Case {
        float x, y, w, h;
        bool active;
    };
    // Fractions do not count against the whole screen: 0.9 passes for 0 and 1024.6 for 1024. An
    // origin of 1 keeps clipping on even though the rectangle reaches past the right edge, and an
    // empty rectangle keeps it on as well.
    const Case cases[] = {
        {0, 0, 1024, 768, false},
        {0.4f, 0.9f, 1024.6f, 768.2f, false},
        {0, 0, 1023, 768, true},
        {1, 0, 1024, 768, true},
        {0, 0, 0, 0, true},
    };
    RecordingRenderer r;
    for (const Case& c : cases) {
        r.SetClipRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.IsClipActive(), c.active) << c.x << "," << c.y << "," << c.w << "," << c.h;
        // The rectangle comes back exactly as given, fractions included, even when clipping is
        // off.
        EXPECT_EQ(r.GetClipRect(), FloatRect(c.x, c.y, c.w, c.h));
    }
    r.ResetClipRect();
    EXPECT_FALSE(r.IsClipActive());
    // Without a host the screen counts as 1024 x 768.
    EXPECT_EQ(r.GetClipRect(), FloatRect(0, 0, 1024, 768));

    // The screen is the application's logical size.
    ScopedGraphicsHost host(&r, 800, 600);
    r.SetClipRect(0, 0, 800, 600);
    EXPECT_FALSE(r.IsClipActive());
    // The rectangle that meant the whole screen before now clips, because the host's size is 800 x
    // 600.
    r.SetClipRect(0, 0, 1024, 768);
    EXPECT_TRUE(r.IsClipActive());
}

TEST(RendererCommon, BatchesHoldAtMost191Quads)
{
    RecordingRenderer r;
    auto img = SolidImage(8, 8);
    struct Case {
        int items;
        std::vector<size_t> quads;
    };
    // A full list is sent and a new one begun at the 192nd quad, so 192 splits into 191 + 1 and
    // 400 into 191 + 191 + 18.
    const Case cases[] = {
        {1, {1}},
        {191, {191}},
        {192, {191, 1}},
        {400, {191, 191, 18}},
    };
    for (const Case& c : cases) {
        // The records must be emptied for each case, as the lists are counted and indexed from 0
        // below.
        r.ClearRecords();
        std::vector<ImageBatchItem> items(static_cast<size_t>(c.items));
        std::vector<ImageQuadItem> quads(static_cast<size_t>(c.items));
        for (int i = 0; i < c.items; ++i) {
            // The two item kinds place their quads differently: the batch centres them on the
            // matrix, the quad items start at x.
            items[i].matrix = MakeTranslationMatrix3(static_cast<float>(i), 0);
            items[i].width = 4;
            items[i].height = 4;
            quads[i].x = static_cast<float>(i);
            quads[i].width = 4;
            quads[i].height = 4;
        }
        r.DrawImageBatch(img.get(), items.data(), c.items);
        r.DrawImageQuads(img.get(), quads.data(), c.items);
        // Both draws split the same way. The batch's lists come first, so the quad items' lists
        // start at index c.quads.size().
        ASSERT_EQ(r.triangles.size(), c.quads.size() * 2) << c.items;
        for (size_t i = 0; i < c.quads.size(); ++i) {
            EXPECT_EQ(r.triangles[i].vertices.size(), c.quads[i] * 6);
            EXPECT_EQ(r.triangles[i + c.quads.size()].vertices.size(), c.quads[i] * 6);
            EXPECT_EQ(r.triangles[i].texture, img.get());
        }
    }
    // The last item of a 400 batch lands in the third list at its own place.
    EXPECT_FLOAT_EQ(r.triangles[2].vertices.back().x, 399.0f - 2.0f);
}

TEST(RendererCommon, SourceRectangles)
{
    RecordingRenderer r;
    auto plain = SolidImage(64, 32);

    // Flag 0x08: pixels of the image; the top-left quarter-width, half-height.
    ImageDrawParams p;
    p.flags = kDrawSrcPixels;
    p.srcW = 16;
    p.srcH = 16;
    r.DrawImage(plain.get(), 0, 0, &p);
    ASSERT_EQ(r.triangles.size(), 1u);
    // A reference into the recorded list, good only until the ClearRecords below; the turned draw
    // therefore takes a new one.
    const auto& v = r.triangles[0].vertices;
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[4].u, 0.25f);
    EXPECT_FLOAT_EQ(v[4].v, 0.5f);
    // Size stays the image's without 0x01/0x02.
    EXPECT_FLOAT_EQ(v[4].x, 64.0f);
    EXPECT_FLOAT_EQ(v[4].y, 32.0f);

    // The same on an image turned in its atlas: the source rectangle follows
    // the rotation. A 64 x 32 image rotated at (0, 0) in a 128 x 128 page.
    auto page = std::make_shared<HeadlessImage>();
    std::vector<uint32_t> px(128 * 128, 0xFFFFFFFFu);
    ASSERT_TRUE(page->CreateFromPixels(128, 128, px.data()));
    auto cell = std::make_shared<HeadlessImage>();
    ASSERT_TRUE(cell->SetTexture(page->GetTexture()));
    // Turned, the image covers 32 columns and 64 rows of the page.
    cell->SetAtlasPlacement(0, 0, true, 64, 32);
    cell->UpdateTexCoords();
    r.ClearRecords();
    r.DrawImage(cell.get(), 0, 0, &p);
    ASSERT_EQ(r.triangles.size(), 1u);
    const auto& w = r.triangles[0].vertices;
    // The image's top-left is the cell's top-right: (32/128, 0).
    EXPECT_FLOAT_EQ(w[0].u, 32.0f / 128.0f);
    EXPECT_FLOAT_EQ(w[0].v, 0.0f);
    // The bottom-right of the quarter is 16 pixels down the image's top
    // edge, which runs down the cell's right column, and 16 pixels in.
    EXPECT_FLOAT_EQ(w[4].u, 16.0f / 128.0f);
    EXPECT_FLOAT_EQ(w[4].v, 16.0f / 128.0f);

    // Flag 0x10: texture coordinates as given.
    p.flags = kDrawSrcTexture;
    // With this flag the source numbers are fractions of the texture and not pixels. The lower
    // edge is 0.25 + 0.5 = 0.75.
    p.srcX = 0.5f;
    p.srcY = 0.25f;
    p.srcW = 0.25f;
    p.srcH = 0.5f;
    r.ClearRecords();
    r.DrawImage(plain.get(), 0, 0, &p);
    EXPECT_FLOAT_EQ(r.triangles[0].vertices[0].u, 0.5f);
    EXPECT_FLOAT_EQ(r.triangles[0].vertices[4].v, 0.75f);
}

TEST(RendererCommon, ParametersOfImageDraws)
{
    RecordingRenderer r;
    auto img = SolidImage(64, 32);
    ImageDrawParams p;
    p.flags = kDrawWidth;
    p.width = 100;
    r.DrawImage(img.get(), 5, 6, &p);
    const auto& v = r.triangles.back().vertices;
    // Only the width is flagged, so the right edge is 5 + 100 while the height stays the image's
    // own: 6 + 32 = 38. Without a colour flag the vertices are opaque white, and blending is on by
    // default.
    EXPECT_FLOAT_EQ(v[4].x, 105.0f);
    EXPECT_FLOAT_EQ(v[4].y, 38.0f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    EXPECT_TRUE(r.triangles.back().blend);

    // The new flags replace the old ones, so the width still held in p no longer has its flag. An
    // alphaBlend of 0 turns blending off even though the colour is half transparent.
    p.flags = kDrawColour | kDrawAlphaBlend;
    p.colour = 0x80FF0000u;
    p.alphaBlend = 0;
    r.DrawImage(img.get(), 0, 0, &p);
    EXPECT_EQ(r.triangles.back().vertices[0].colour, 0x80FF0000u);
    EXPECT_EQ(r.triangles.back().vertices[0].colour2, 0x800000FFu);
    EXPECT_FALSE(r.triangles.back().blend);
}

TEST(RendererCommon, HiddenOrNullImagesDrawNothingAndSetNoState)
{
    RecordingRenderer r;
    auto img = SolidImage(4, 4);
    img->SetHidden(true);
    ImageDrawParams p;
    const Matrix3x3 m;
    ImageBatchItem item;
    ImageQuadItem quad;
    // The casts give both entries the same type, without which the braced list could not be
    // deduced. A null image must be turned away just as a hidden one is, before the renderer
    // touches any state.
    for (Image* target : {static_cast<Image*>(img.get()), static_cast<Image*>(nullptr)}) {
        r.ClearRecords();
        r.DrawImage(target, 0, 0, &p);
        r.DrawImageColor(target, 0, 0, 0xFFFFFFFFu);
        r.DrawImageTransformed(target, &m, &p);
        r.DrawImageTransformedColor(target, &m, 0xFFFFFFFFu);
        r.DrawImageBatch(target, &item, 1);
        r.DrawImageQuads(target, &quad, 1);
        EXPECT_TRUE(r.triangles.empty());
        EXPECT_EQ(r.CallNames(false), r.CallNames(true)) << "a state call was made";
    }
    // The direct draws ignore the hidden mark.
    r.ClearRecords();
    r.DrawImageDirect(img.get(), 0, 0, 0xFFFFFFFFu);
    ASSERT_EQ(r.triangles.size(), 1u);
    EXPECT_TRUE(r.triangles[0].direct);
}

TEST(RendererCommon, FillsAndImagesSetTheirStates)
{
    RecordingRenderer r;
    auto img = SolidImage(4, 4);
    // Blending is switched off first, so the fill has to switch it on itself for the check below
    // to pass.
    r.SetBlendEnabled(false);
    r.FillRect(0, 0, 10, 10, 0xFF00FF00u);
    EXPECT_EQ(r.triangles.back().texture, nullptr);
    EXPECT_TRUE(r.triangles.back().blend);
    const std::vector<std::string> fill = {"FillRect", "ApplyMaterial", "SetProjection",
                                           "SetTextureStage", "SetColorOp", "SetAlphaOp",
                                           "SetTexture", "SetBlendEnabled"};
    auto names = r.CallNames();
    // The first recorded call is the test's own SetBlendEnabled, which the comparison skips. The
    // size has to be asserted before the iterators are formed, or they could run past the end.
    ASSERT_GE(names.size(), fill.size() + 1);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.begin() + 1 + fill.size()), fill);

    // Images: stages above 0 off, the image on stage 0.
    r.ClearRecords();
    r.DrawImageColor(img.get(), 0, 0, 0xFFFFFFFFu);
    const std::vector<std::string> image = {"DrawImageColor", "ApplyMaterial", "DisableStagesFrom",
                                            "SetTextureStage", "SetTexture", "SetColorOp",
                                            "SetAlphaOp", "SetBlendEnabled"};
    // The whole list is compared, so an extra call anywhere fails. SetProjection is absent because
    // the fill above already put the orthographic preset in use.
    EXPECT_EQ(r.CallNames(), image);
    EXPECT_EQ(r.triangles.back().texture, img.get());
}

TEST(RendererCommon, OrthographicPresetComesBackAfterOutsideProjection)
{
    RecordingRenderer r;
    r.SetViewport(0, 0, 1024, 768);
    auto img = SolidImage(4, 4);
    r.ClearRecords();
    r.DrawImageColor(img.get(), 0, 0, 0xFFFFFFFFu);
    r.DrawImageColor(img.get(), 0, 0, 0xFFFFFFFFu);
    // The second draw finds the preset in use and does not set it again.
    EXPECT_EQ(r.CountCalls("SetProjection"), 1u);
    EXPECT_EQ(r.GetPresetInUse(), 1);
    EXPECT_EQ(r.GetCurrentProjection(), r.GetOrthoPreset());

    const Matrix4 other = MakeScaleMatrix4(2, 2, 2);
    r.SetProjection(&other);
    // A projection set from outside resets the mark to 0. That is how the next draw knows to load
    // the preset again; otherwise the image would be drawn through the scale matrix.
    EXPECT_EQ(r.GetPresetInUse(), 0);
    r.ClearRecords();
    r.DrawImageColor(img.get(), 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(r.CountCalls("SetProjection"), 1u);
    EXPECT_EQ(r.GetCurrentProjection(), r.GetOrthoPreset());
}

TEST(RendererCommon, NewViewportSizeReachesTheNextDraw)
{
    RecordingRenderer r;
    r.SetViewport(0, 0, 1024, 768);
    auto img = SolidImage(4, 4);
    r.DrawImageColor(img.get(), 0, 0, 0xFFFFFFFFu);
    // The preset is still marked as in use when the size changes, so the mark alone must not stop
    // the next draw from loading the new matrix. Its scales become 2 / 512 and -2 / 384, the minus
    // turning y downwards.
    r.SetViewport(0, 0, 512, 384);
    r.DrawImageColor(img.get(), 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(r.GetPresetInUse(), 1);
    EXPECT_FLOAT_EQ(r.GetCurrentProjection().m[0][0], 2.0f / 512.0f);
    EXPECT_FLOAT_EQ(r.GetCurrentProjection().m[1][1], -2.0f / 384.0f);
}

TEST(RendererCommon, ProjectionPresets)
{
    RecordingRenderer r;
    r.BuildOrthoPreset(1024, 768);
    const Matrix4& o = r.GetOrthoPreset();
    // (0, 0) to the top-left corner, (w, h) to the bottom-right.
    auto apply = [&](float x, float y) {
        return std::pair<float, float>(x * o.At(0, 0) + y * o.At(1, 0) + o.At(3, 0),
                                       x * o.At(0, 1) + y * o.At(1, 1) + o.At(3, 1));
    };
    EXPECT_EQ(apply(0, 0), std::make_pair(-1.0f, 1.0f));
    EXPECT_EQ(apply(1024, 768), std::make_pair(1.0f, -1.0f));
    EXPECT_FLOAT_EQ(o.At(2, 2), -1.0f);

    // Non-positive sizes change nothing.
    r.BuildOrthoPreset(0, 768);
    EXPECT_EQ(r.GetOrthoPreset(), o);

    r.BuildPerspectivePreset(45.0f, 2.0f);
    const Matrix4& p = r.GetPerspectivePreset();
    const float k = std::cos(22.5f) / std::sin(22.5f);
    // The aspect ratio of 2 narrows the x scale only; the y scale is k itself.
    EXPECT_FLOAT_EQ(p.At(0, 0), k / 2.0f);
    EXPECT_FLOAT_EQ(p.At(1, 1), k);
    EXPECT_FLOAT_EQ(p.At(2, 2), 1.0f);
    // These two entries copy z into w, which is what makes the later division by w shrink distant
    // points.
    EXPECT_FLOAT_EQ(p.At(2, 3), 1.0f);
    EXPECT_FLOAT_EQ(p.At(3, 3), 0.0f);
}

TEST(RendererCommon, LinesAndOutlines)
{
    RecordingRenderer r;
    r.DrawLine(1, 2, 3, 4, 0xFF102030u);
    ASSERT_EQ(r.lines.size(), 1u);
    ASSERT_EQ(r.lines[0].vertices.size(), 2u);
    EXPECT_EQ(r.lines[0].vertices[1].x, 3);
    EXPECT_EQ(r.lines[0].vertices[1].y, 4);
    EXPECT_EQ(r.lines[0].vertices[0].colour, 0xFF102030u);
    // The recorder's vertices carry both colour fields, the second with red and blue exchanged.
    EXPECT_EQ(r.lines[0].vertices[0].colour2, 0xFF302010u);

    r.ClearRecords();
    r.DrawRect(10, 20, 30, 40, 0xFFFFFFFFu);
    ASSERT_EQ(r.lines.size(), 1u);
    const auto& v = r.lines[0].vertices;
    ASSERT_EQ(v.size(), 8u);
    // Four separate segments, two vertices each, so every corner appears twice. They run clockwise
    // from (10, 20): top, right, bottom, left, ending where they began.
    const float ex[8] = {10, 40, 40, 40, 40, 10, 10, 10};
    const float ey[8] = {20, 20, 20, 60, 60, 60, 60, 20};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(v[i].x, ex[i]) << i;
        EXPECT_EQ(v[i].y, ey[i]) << i;
    }

    r.ClearRecords();
    r.DrawTestCube();
    // Twelve cube edges and one list of 512 grid vertices, between a push and a pop.
    ASSERT_EQ(r.lines.size(), 13u);
    EXPECT_EQ(r.lines.back().vertices.size(), 512u);
    EXPECT_EQ(r.lines.back().vertices[0].colour, 0xFF0000A0u);
    // The cube's own push must be undone, or later draws would keep its world matrix.
    EXPECT_EQ(r.GetWorldDepth(), 0);
}

TEST(RendererCommon, HelperMaths)
{
    float f[4];
    RendererCommon::ArgbToFloats(0xFF80FF00u, f);
    // The floats come in the order alpha, red, green, blue, each byte divided by 255: 0x80 gives
    // 128 / 255.
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(f[2], 1.0f);
    EXPECT_FLOAT_EQ(f[3], 0.0f);

    Matrix3x3 m;
    // The identity counts as a translation by nothing. One entry outside the translation, as set
    // below, is enough to fail.
    EXPECT_TRUE(RendererCommon::IsTranslationOnly(m));
    m = MakeTranslationMatrix3(5, 6);
    EXPECT_TRUE(RendererCommon::IsTranslationOnly(m));
    m.m[0][1] = 0.5f;
    EXPECT_FALSE(RendererCommon::IsTranslationOnly(m));

    // Looking down +z from the origin with y up keeps the axes.
    const Matrix4 look =
        RendererCommon::BuildLookAt(Vector3(0, 0, -5), Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_FLOAT_EQ(look.At(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(look.At(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(look.At(2, 2), 1.0f);
    // The eye is 5 units behind the target, so the world moves 5 forward and the target ends up at
    // depth 5.
    EXPECT_FLOAT_EQ(look.At(3, 2), 5.0f);
}
