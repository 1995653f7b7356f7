// The software triangle clipper, on tables of quads and clip rectangles.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "framework/data/Maths.h"
#include "framework/graphics/RecordingRenderer.h"

using namespace Lark;

namespace {

struct Rect {
    float x, y, w, h;
};

// Six vertices of a quad in the order the renderer builds them; u, v run
// 0..1 across it, colour runs from black on the left to white on the right.
std::vector<RenderVertex> QuadVerts(Rect r)
{
    RenderVertex v[6];
    RendererCommon::BuildQuad(v, r.x, r.y, r.w, r.h, 0xFF000000u,
                              Quad::QuadFromRect(0.0f, 0.0f, 1.0f, 1.0f), RendererCommon::kColourBoth);
    for (RenderVertex& p : v) {
        const bool right = p.x > r.x;
        p.colour = right ? 0xFFFFFFFFu : 0xFF000000u;
        p.colour2 = p.colour;
    }
    return std::vector<RenderVertex>(v, v + 6);
}

float SignedArea(const RenderVertex& a, const RenderVertex& b, const RenderVertex& c)
{
    return 0.5f * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

float TotalArea(const std::vector<RenderVertex>& v)
{
    float s = 0.0f;
    for (size_t i = 0; i + 2 < v.size(); i += 3) s += std::fabs(SignedArea(v[i], v[i + 1], v[i + 2]));
    return s;
}

struct ClipCase {
    const char* name;
    Rect clip;
    std::vector<Rect> quads;
    bool flag;
    float area;  // expected area of the clipped list
};

}  // namespace

TEST(TriangleClipper, TableOfCases)
{
    const std::vector<ClipCase> cases = {
        {"inside", {0, 0, 100, 100}, {{10, 10, 20, 20}}, false, 400.0f},
        {"outside right", {0, 0, 100, 100}, {{150, 10, 20, 20}}, true, 0.0f},
        {"outside top", {0, 0, 100, 100}, {{10, -50, 20, 20}}, true, 0.0f},
        {"straddles left", {10, 0, 100, 100}, {{0, 10, 20, 20}}, true, 200.0f},
        {"straddles corner", {10, 10, 100, 100}, {{0, 0, 20, 20}}, true, 100.0f},
        {"larger than clip", {10, 10, 30, 40}, {{0, 0, 100, 100}}, true, 1200.0f},
        {"zero clip", {50, 50, 0, 0}, {{0, 0, 100, 100}}, true, 0.0f},
        // Outside but touching the edge: removed, also next to inside triangles.
        {"touches left edge, with an inside quad", {10, 0, 100, 100},
         {{20, 20, 10, 10}, {0, 20, 10, 10}}, true, 100.0f},
        {"touches left edge alone", {10, 0, 100, 100}, {{0, 20, 10, 10}}, true, 0.0f},
        {"within tolerance", {10, 0, 100, 100}, {{9.995f, 10, 20, 20}}, false, 400.0f},
        {"inside and outside", {0, 0, 100, 100}, {{10, 10, 10, 10}, {200, 200, 10, 10}}, true, 100.0f},
    };

    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer r;
        r.SetClipRect(c.clip.x, c.clip.y, c.clip.w, c.clip.h);
        std::vector<RenderVertex> in;
        for (const Rect& q : c.quads) {
            auto v = QuadVerts(q);
            in.insert(in.end(), v.begin(), v.end());
        }
        std::vector<RenderVertex> out;
        const bool flag = r.ClipTriangles(in.data(), static_cast<int>(in.size() / 3), out);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(out.size() % 3, 0u);
        EXPECT_NEAR(TotalArea(out), c.area, 0.05f);
        if (!c.flag) {
            ASSERT_EQ(out.size(), in.size());
            for (size_t i = 0; i < in.size(); ++i) {
                EXPECT_EQ(out[i].x, in[i].x);
                EXPECT_EQ(out[i].y, in[i].y);
            }
        }
        // Every clipped triangle keeps the turning direction of the input.
        const float sign = SignedArea(in[0], in[1], in[2]) > 0 ? 1.0f : -1.0f;
        for (size_t i = 0; i + 2 < out.size(); i += 3) {
            const float a = SignedArea(out[i], out[i + 1], out[i + 2]);
            if (std::fabs(a) > 1e-4f) {
                EXPECT_GT(a * sign, 0.0f) << "triangle " << i / 3;
            }
        }
    }
}

TEST(TriangleClipper, CutInterpolatesTextureAndColours)
{
    RecordingRenderer r;
    r.SetClipRect(10, 0, 100, 100);
    // 20 wide quad from x 0 to 20: the cut at x 10 is half way.
    const auto in = QuadVerts({0, 10, 20, 20});
    std::vector<RenderVertex> out;
    ASSERT_TRUE(r.ClipTriangles(in.data(), 2, out));
    ASSERT_FALSE(out.empty());
    int atEdge = 0;
    for (const RenderVertex& v : out) {
        EXPECT_GE(v.x, 10.0f - 1e-4f);
        if (std::fabs(v.x - 10.0f) < 1e-4f) {
            ++atEdge;
            EXPECT_NEAR(v.u, 0.5f, 1e-5f);
            // Half way from 0x00 to 0xFF: 127.5 truncated to 127, alpha stays.
            EXPECT_EQ(v.colour, 0xFF7F7F7Fu);
            EXPECT_EQ(v.colour2, 0xFF7F7F7Fu);
            EXPECT_EQ(v.z, 0.0f);
        }
    }
    EXPECT_GT(atEdge, 0);
}

TEST(TriangleClipper, LerpTruncatesEachByte)
{
    RenderVertex p;
    RenderVertex q;
    p.x = 0;
    q.x = 10;
    p.z = 5;
    q.z = 5;
    p.colour = 0x10FF0080u;
    q.colour = 0x20000081u;
    const RenderVertex m = RenderVertex::Lerp(p, q, 0.5f);
    EXPECT_FLOAT_EQ(m.x, 5.0f);
    EXPECT_EQ(m.z, 0.0f);
    // 0x10->0x20: 24; 0xFF->0x00: 127.5 -> 127; 0x80->0x81: 128.5 -> 128.
    EXPECT_EQ(m.colour, 0x187F0080u);
}

TEST(TriangleClipper, SubmissionThroughClipper)
{
    RecordingRenderer r;
    // Whole screen: no clipping, vertices drawn as they are.
    r.SetClipRect(0, 0, 1024, 768);
    EXPECT_FALSE(r.IsClipActive());
    r.FillRect(-10, -10, 20, 20, 0xFFFFFFFFu);
    ASSERT_EQ(r.triangles.size(), 1u);
    EXPECT_EQ(r.triangles[0].vertices.size(), 6u);
    EXPECT_FALSE(r.triangles[0].clipped);

    // Active clip: the fill is cut to the rectangle.
    r.ClearRecords();
    r.SetClipRect(0, 0, 5, 5);
    r.FillRect(-10, -10, 20, 20, 0xFFFFFFFFu);
    ASSERT_EQ(r.triangles.size(), 1u);
    EXPECT_NEAR(TotalArea(r.triangles[0].vertices), 25.0f, 0.01f);

    // Everything outside: nothing reaches the device.
    r.ClearRecords();
    r.FillRect(100, 100, 20, 20, 0xFFFFFFFFu);
    EXPECT_TRUE(r.triangles.empty());

    // A vertex count that is not whole triangles draws nothing while clipping.
    r.ClearRecords();
    const auto v = QuadVerts({1, 1, 2, 2});
    r.SubmitTriangles(v.data(), 5);
    EXPECT_TRUE(r.triangles.empty());
}

TEST(TriangleClipper, RandomListsStayInsideTheRectangle)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-50.0f, 150.0f);
    RecordingRenderer r;
    r.SetClipRect(10, 20, 60, 50);
    for (int round = 0; round < 300; ++round) {
        std::vector<RenderVertex> in(3 * (1 + round % 7));
        for (RenderVertex& v : in) {
            v.x = coord(rng);
            v.y = coord(rng);
        }
        std::vector<RenderVertex> out;
        r.ClipTriangles(in.data(), static_cast<int>(in.size() / 3), out);
        ASSERT_EQ(out.size() % 3, 0u);
        for (const RenderVertex& v : out) {
            EXPECT_GE(v.x, 10.0f - 0.02f);
            EXPECT_LE(v.x, 70.0f + 0.02f);
            EXPECT_GE(v.y, 20.0f - 0.02f);
            EXPECT_LE(v.y, 70.0f + 0.02f);
        }
        EXPECT_LE(TotalArea(out), TotalArea(in) + 0.1f);
        EXPECT_LE(TotalArea(out), 60.0f * 50.0f * static_cast<float>(in.size() / 3) + 0.1f);
    }
}
