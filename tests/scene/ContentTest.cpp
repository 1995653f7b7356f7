// The clip contents: filled rectangles, frames, image cells with animation,
// panning, snapping and the end callback, and laid-out text.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/graphics/FloatRect.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "platform/Platform.h"
#include "tests/scene/SceneTestSupport.h"

using namespace Lark;
using scenetest::Drawing;
using scenetest::FixedFont;
using scenetest::Resources;

namespace {

// Source rectangle of an image draw.
struct Src {
    float x, y, w, h;
    bool operator==(const Src& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Src& s)
{
    return os << "(" << s.x << ", " << s.y << ", " << s.w << ", " << s.h << ")";
}

Src LastSource(const Drawing& d)
{
    auto draws = d.ImageDraws();
    if (draws.empty()) return {-1, -1, -1, -1};
    const ImageDrawParams& p = draws.back()->params;
    return {p.srcX, p.srcY, p.srcW, p.srcH};
}

}  // namespace

TEST(RectContent, TranslucentBlackTimesTheClipColour)
{
    Drawing d;
    ClipPtr clip = CreateClip("rect");
    auto rect = std::make_shared<TRectRenderable>(30.0f, 20.0f);
    clip->SetContent(rect);
    clip->SetPosition(50.0f, 40.0f);
    clip->SetColor(Color(255, 255, 255, 128));
    clip->Draw(&d.g);
    auto fills = d.Fills();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->colour, 0x55000000u);  // 170 x 128 / 255
    EXPECT_EQ(fills[0]->args, (std::vector<float>{30.0f, 20.0f}));
    EXPECT_EQ(fills[0]->matrix.m[2][0], 50.0f);
    EXPECT_EQ(fills[0]->matrix.m[2][1], 40.0f);

    d.renderer.ClearRecords();
    rect->SetColor(Color(255, 0, 0, 0));
    clip->Draw(&d.g);
    rect->SetColor(Color(255, 0, 0, 255));
    rect->SetVisible(false);
    clip->Draw(&d.g);
    EXPECT_TRUE(d.Fills().empty());
}

TEST(FrameContent, BorderAndCornersTakeOnlyTheClipColour)
{
    Resources res;
    auto border = scenetest::MakeImage(16, 8);
    auto corner = scenetest::MakeImage(8, 8);
    res.Define("FRAME_BORDER", border);
    res.Define("FRAME_CORNER", corner);

    struct Case {
        const char* border;
        const char* corner;
        size_t borderDraws;
        size_t cornerDraws;
    };
    const Case cases[] = {
        {"FRAME_BORDER", "FRAME_CORNER", 4, 4},
        {"NO_SUCH_BORDER", "FRAME_CORNER", 0, 4},
        {"FRAME_BORDER", "", 4, 0},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        Drawing d;
        ClipPtr clip = CreateClip("frame");
        auto frame = std::make_shared<TFrameRenderable>(100.0f, 60.0f, c.border, c.corner);
        frame->SetColor(Color(0, 0, 255, 255));
        clip->SetContent(frame);
        clip->SetPosition(200.0f, 100.0f);
        clip->SetColor(Color(255, 255, 255, 128));
        clip->Draw(&d.g);

        auto fills = d.Fills();
        ASSERT_EQ(fills.size(), 1u) << c.border;
        EXPECT_EQ(fills[0]->colour, 0x800000FFu);
        size_t borders = 0, corners = 0;
        std::vector<LarkVector2> cornerPlaces;
        for (const RecordedCall* call : d.ImageDraws()) {
            EXPECT_EQ(call->params.colour, 0x80FFFFFFu);  // the inherited colour only
            if (call->image == border.get()) {
                ++borders;
                // The middle half of the border picture.
                EXPECT_EQ(call->params.srcX, 4.0f);
                EXPECT_EQ(call->params.srcW, 8.0f);
                EXPECT_EQ(call->params.srcH, 8.0f);
            } else if (call->image == corner.get()) {
                ++corners;
                cornerPlaces.emplace_back(call->matrix.m[2][0], call->matrix.m[2][1]);
            }
        }
        EXPECT_EQ(borders, c.borderDraws) << c.border;
        EXPECT_EQ(corners, c.cornerDraws) << c.corner;
        if (corners == 4) {
            // Top right, bottom right, bottom left, top left.
            const LarkVector2 expected[] = {{250, 70}, {250, 130}, {150, 130}, {150, 70}};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(cornerPlaces[i].x, expected[i].x, 1e-3f) << i;
                EXPECT_NEAR(cornerPlaces[i].y, expected[i].y, 1e-3f) << i;
            }
        }
    }
}

TEST(FrameContent, BorderStripsRunAlongTheEdges)
{
    Resources res;
    auto border = scenetest::MakeImage(16, 8);
    res.Define("FRAME_BORDER", border);
    Drawing d;
    TFrameRenderable frame(100.0f, 60.0f, "FRAME_BORDER", "");
    frame.Draw(&d.g, LarkMatrix3());
    auto draws = d.ImageDraws();
    ASSERT_EQ(draws.size(), 4u);
    // Strip centres: left, right, top, bottom; each is 8 wide before it is
    // stretched to the edge's length.
    const float centres[4][2] = {{-50, 0}, {50, 0}, {0, -30}, {0, 30}};
    const float lengths[4] = {60, 60, 100, 100};
    for (int i = 0; i < 4; ++i) {
        const Matrix3x3& m = draws[i]->matrix;
        EXPECT_NEAR(m.m[2][0], centres[i][0], 1e-3f) << i;
        EXPECT_NEAR(m.m[2][1], centres[i][1], 1e-3f) << i;
        const float along = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1]) * 8.0f;
        EXPECT_NEAR(along, lengths[i], 1e-3f) << i;
    }
}

TEST(ImageContent, CellsStartCellAndReverse)
{
    Resources res;
    auto strip = scenetest::MakeImage(64, 32);
    res.Define("STRIP", strip, 2, 4, 3, 10);  // 8 cells of 16 x 16, looping, 0.1 s each
    Drawing d;
    auto image = std::make_shared<TImageExRenderable>("STRIP");
    EXPECT_EQ(image->GetColumns(), 4);
    EXPECT_EQ(image->GetRows(), 2);
    EXPECT_EQ(image->GetCellCount(), 8);
    EXPECT_EQ(image->GetImageWidth(), 16);
    EXPECT_FALSE(image->IsAnimating());  // not before a start cell

    struct Case {
        int startCell;
        bool reversed;
        float time;
        int cell;
    };
    const Case cases[] = {
        {0, false, 0.0f, 0},  {0, false, 0.35f, 3}, {3, false, 0.6f, 9},
        {0, true, 0.0f, 7},   {3, true, 0.6f, 6},   {0, false, 0.85f, 0},
    };
    for (const Case& c : cases) {
        image->SetStartCell(c.startCell);
        image->SetReversed(c.reversed);
        image->Update(c.time);
        image->Draw(&d.g, LarkMatrix3());
        const int column = c.cell % 4;
        const int row = (c.cell / 4) % 2;
        EXPECT_EQ(LastSource(d), (Src{16.0f * column, 16.0f * row, 16.0f, 16.0f}))
            << c.startCell << " " << c.reversed << " " << c.time;
    }

    // Paused: the time stands, the cell stays.
    image->SetReversed(false);
    image->SetStartCell(0);
    image->Update(0.25f);
    image->Pause();
    image->Update(0.5f);
    EXPECT_FLOAT_EQ(image->GetTime(), 0.25f);
    image->Resume();
    image->RestartAnimation();
    EXPECT_EQ(image->GetTime(), 0.0f);

    // A one-cell image does not animate.
    auto picture = scenetest::MakeImage(8, 8);
    auto single = std::make_shared<TImageExRenderable>(picture);
    single->SetStartCell(0);
    EXPECT_FALSE(single->IsAnimating());
    single->Update(1.0f);
    EXPECT_EQ(single->GetTime(), 0.0f);
}

TEST(ImageContent, PanningWrapsWithinTheCellOnlyOnItsOwnTexture)
{
    auto own = scenetest::MakeImage(64, 64);
    own->SetSourceFiles("pan.png", "");  // a file of its own: a power-of-two texture
    ASSERT_TRUE(own->HasPow2OwnTexture());
    TImageExRenderable image(own);
    image.SetPanSpeed(30.0f, 0.0f);
    for (int i = 0; i < 30; ++i) image.Update(0.1f);
    EXPECT_NEAR(image.GetUOffset(), 26.0f, 1e-3f);

    Drawing d;
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(d.g.GetState().wrapMode, 0);
    const Src panned = LastSource(d);
    EXPECT_NEAR(panned.x, -26.0f, 1e-3f);
    EXPECT_EQ(panned.w, 64.0f);

    image.SetPanSpeed(-30.0f, -100.0f);
    for (int i = 0; i < 50; ++i) {
        image.Update(0.1f);
        EXPECT_GT(image.GetUOffset(), -64.0f);
        EXPECT_LE(image.GetUOffset(), 0.0f + 26.0f);
        EXPECT_GT(image.GetVOffset(), -64.0f);
        EXPECT_LE(image.GetVOffset(), 0.0f);
    }

    // Without a power-of-two texture of its own the image does not pan.
    auto atlasLike = scenetest::MakeImage(48, 48);
    TImageExRenderable shared(atlasLike);
    shared.SetPanSpeed(30.0f, 0.0f);
    shared.Update(1.0f);
    EXPECT_NE(shared.GetUOffset(), 0.0f);
    d.renderer.ClearRecords();
    shared.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(d.g.GetState().wrapMode, 1);
    EXPECT_EQ(LastSource(d), (Src{0.0f, 0.0f, 48.0f, 48.0f}));

    // A source rectangle left of the image is not drawn unless panning.
    d.renderer.ClearRecords();
    shared.SetSourceRect(-4.0f, 0.0f, 48.0f, 48.0f);
    shared.Draw(&d.g, LarkMatrix3());
    EXPECT_TRUE(d.ImageDraws().empty());
}

TEST(ImageContent, SnapsOnlyAfterTenSteadyDraws)
{
    Drawing d;
    auto picture = scenetest::MakeImage(8, 8);
    TImageExRenderable image(picture);
    const LarkMatrix3 still = MakeTranslationLarkMatrix3(5.0f, 5.0f);
    image.Draw(&d.g, still);
    EXPECT_EQ(d.g.GetState().pixelSnap, 1);  // from the first draw
    for (int i = 0; i < 5; ++i) {
        image.Draw(&d.g, MakeTranslationLarkMatrix3(static_cast<float>(i), 0.0f));
        EXPECT_EQ(d.g.GetState().pixelSnap, 0) << i;
    }
    const LarkMatrix3 stopped = MakeTranslationLarkMatrix3(4.0f, 0.0f);
    for (int i = 1; i <= 10; ++i) {
        image.Draw(&d.g, stopped);
        EXPECT_EQ(d.g.GetState().pixelSnap, i == 10 ? 1 : 0) << i;
    }
}

TEST(ImageContent, EndCallbackRunsWhileThePlayIsOver)
{
    Resources res;
    res.Define("ONCE", scenetest::MakeImage(100, 10), 1, 10, 1, 10);  // 10 cells of 0.1 s: 100 units
    Drawing d;
    TImageExRenderable image("ONCE");
    int calls = 0;
    image.SetEndCallback([&] { ++calls; });
    image.SetStartCell(0);
    image.Update(0.99f);
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(calls, 0);
    image.Update(0.01f);
    image.Draw(&d.g, LarkMatrix3());
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(LastSource(d).x, 90.0f);  // the last cell
    image.Pause();
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(calls, 2);
    image.Resume();
    int other = 0;
    image.SetEndCallback([&] { ++other; });
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(other, 1);
}

TEST(ImageContent, ColoursFlagsAndMissingImages)
{
    Drawing d;
    auto picture = scenetest::MakeImage(8, 8);
    TImageExRenderable image(picture);
    image.SetColor(Color(255, 255, 255, 128));
    image.SetParentColor(Color(255, 0, 255, 255));
    image.SetTint(true);
    image.SetDrawMode(1);
    image.SetFiltering(false);
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(image.GetEffectiveColor(), Color(255, 0, 255, 128));
    ASSERT_EQ(d.ImageDraws().size(), 1u);
    EXPECT_EQ(d.ImageDraws()[0]->params.colour, 0x80FF00FFu);
    EXPECT_EQ(d.g.GetState().renderFlag, 1);
    EXPECT_EQ(d.g.GetState().linearFilter, 0);
    EXPECT_EQ(d.g.GetState().blendDst, 1);  // additive: source alpha, one
    SetSceneForceFiltering(true);
    image.SetFiltering(false);
    SetSceneForceFiltering(false);
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(d.g.GetState().linearFilter, 1);
    image.SetVisible(false);
    d.renderer.ClearRecords();
    image.Draw(&d.g, LarkMatrix3());
    EXPECT_TRUE(d.ImageDraws().empty());

    // An id that names no image: one cell, nothing drawn, nothing hit.
    Resources res;
    TImageExRenderable missing("NO_SUCH_IMAGE");
    EXPECT_EQ(missing.GetRows(), 1);
    EXPECT_EQ(missing.GetColumns(), 1);
    EXPECT_EQ(missing.GetCellCount(), 1);
    EXPECT_EQ(missing.GetImageWidth(), 0);
    missing.SetStartCell(5);
    missing.SetReversed(true);
    missing.Update(1.0f);
    missing.Draw(&d.g, LarkMatrix3());
    EXPECT_TRUE(d.ImageDraws().empty());
    EXPECT_FALSE(missing.HitTest(0.0f, 0.0f));
    // It comes once the image exists.
    res.Define("NO_SUCH_IMAGE", scenetest::MakeImage(8, 8));
    missing.Draw(&d.g, LarkMatrix3());
    EXPECT_EQ(d.ImageDraws().size(), 1u);
}

TEST(TextContent, KeysEscapesAndLines)
{
    FixedFont font;
    Drawing d;
    // No string table holds the key: the key itself shows.
    TRenderableString2 text("MISSING_KEY", &font);
    EXPECT_EQ(text.GetWideText(), L"MISSING_KEY");
    text.SetWideText(L"one\\ntwo  words\\\\");
    EXPECT_EQ(text.GetTextKey(), "");
    text.Draw(&d.g, MakeTranslationLarkMatrix3(100.0f, 50.0f));
    ASSERT_EQ(font.drawn.size(), 2u);
    EXPECT_EQ(font.drawn[0].text, L"one");
    EXPECT_EQ(font.drawn[1].text, L"two words\\");
    EXPECT_EQ(font.drawn[0].y, 10.0f);  // top left: the first baseline at the ascent
    EXPECT_EQ(font.drawn[1].y, 30.0f);
    EXPECT_EQ(font.drawn[0].x, 0.0f);
    EXPECT_EQ(font.drawn[0].transform.GetTranslation(), LarkVector2(100.0f, 50.0f));
    EXPECT_EQ(text.GetTotalHeight(), 40.0f);
    EXPECT_EQ(text.GetWidestLine(), 100.0f);

    // A key of the string table gives its text, unescaped.
    {
        scenetest::TableApp app;
        app.SetString("GREETING", L"Hello\\nworld");
        TRenderableString2 keyed("GREETING", &font);
        EXPECT_EQ(keyed.GetWideText(), L"Hello\nworld");
        keyed.SetText("OTHER_KEY");
        EXPECT_EQ(keyed.GetWideText(), L"OTHER_KEY");
        EXPECT_EQ(keyed.GetTextKey(), "OTHER_KEY");
    }

    // With a wrap width the wrapper breaks the lines, the escapes still apply.
    text.SetWideText(L"aaa bbb ccc\\nd");
    text.SetWrapWidth(75.0f);
    text.Layout();
    ASSERT_GE(text.GetLines().size(), 3u);
    for (const auto& line : text.GetLines()) EXPECT_LE(line.width, 75.0f);
    EXPECT_EQ(text.GetLines().back().text, L"d");
    // The same wrap width again leaves the layout alone.
    text.SetWrapWidth(75.0f);
    EXPECT_FALSE(text.IsDirty());

    // An empty text or no font draws nothing.
    font.drawn.clear();
    text.SetWideText(L"");
    text.Draw(&d.g, LarkMatrix3());
    TRenderableString2 fontless("KEY", nullptr);
    fontless.Draw(&d.g, LarkMatrix3());
    EXPECT_TRUE(font.drawn.empty());
}

TEST(TextContent, BoxAlignment)
{
    FixedFont font;
    Drawing d;
    TRenderableString2 text("", &font);
    text.SetWideText(L"aaaaa\\nbbbbbbbb");  // widths 50 and 80, spacing 20, ascent 10
    text.SetColor(Color(255, 255, 255, 128));
    text.SetParentColor(Color(0, 255, 255, 255));
    struct Case {
        int h, v;
        float boxW, boxH;
        float x0, x1, y0;
    };
    const Case cases[] = {
        {0, 0, 200, 100, -25, -40, -10},     // centred in the box: block -20..20
        {-1, 1, 200, 100, -100, -100, -40},  // top left of the box
        {1, 2, 200, 100, 50, 20, 20},        // bottom right: block 10..50
        {-1, 2, 0, 0, 0, 0, -30},            // bottom, no box: the block ends at the origin
        {0, 1, 0, 0, -25, -40, 10},          // centred lines on the origin
        {7, 9, 200, 100, 0, 0, 10},          // unknown values: x = 0, y from 0
    };
    // Drawn in the middle of the screen, where every line shows.
    const LarkMatrix3 middle = MakeTranslationLarkMatrix3(512.0f, 384.0f);
    for (const Case& c : cases) {
        font.drawn.clear();
        text.SetHAlign(c.h);
        text.SetVAlign(c.v);
        text.SetBoxSize(LarkVector2(c.boxW, c.boxH));
        text.Draw(&d.g, middle);
        EXPECT_FALSE(text.IsDirty());
        ASSERT_EQ(font.drawn.size(), 2u);
        EXPECT_EQ(font.drawn[0].x, c.x0) << c.h << "/" << c.v;
        EXPECT_EQ(font.drawn[1].x, c.x1) << c.h << "/" << c.v;
        EXPECT_EQ(font.drawn[0].y, c.y0) << c.h << "/" << c.v;
        EXPECT_EQ(font.drawn[1].y, c.y0 + 20.0f) << c.h << "/" << c.v;
        EXPECT_EQ(font.drawn[0].colour, Color(0, 255, 255, 128));
    }
    EXPECT_EQ(d.g.GetFont(), &font);
}

// A text of many lines draws only those on the screen (the context's clip),
// with a font's height to spare, its box playing no part: the first and last
// line drawn and how many, for box, transform, clip and context translation.
TEST(TextContent, DrawsOnlyTheLinesOnTheScreen)
{
    FixedFont font;  // ascent 10, spacing 20, 10 wide a character
    std::wstring lines;
    for (int i = 0; i < 1000; ++i) lines += (i ? L"\n" : L"") + std::to_wstring(i);
    TRenderableString2 text("", &font);
    text.SetWideText(lines);
    struct Case {
        const char* what;
        float boxH;
        int vAlign;
        LarkMatrix3 world;
        FloatRect clip;
        float contextY;
        int first, last;  // -1 for none drawn
    };
    const FloatRect screen(0.0f, 0.0f, 1024.0f, 768.0f);
    // Twice the size, its box's left edge at 100.
    LarkMatrix3 doubled = MakeScaleLarkMatrix3(2.0f, 2.0f);
    doubled.SetTranslation(300.0f, 0.0f);
    const Case cases[] = {
        // 20000 high, centred in a box 100 high in the middle of the
        // screen: tops -10000 + 20 i; the lines beyond the box are drawn as
        // far as they reach into the screen and its margin, -404..404.
        {"centred in a box", 100.0f, TRenderableString2::kAlignMiddle, MakeTranslationLarkMatrix3(512.0f, 384.0f),
         screen, 0.0f, 479, 520},
        {"from near the bottom of the screen", 0.0f, TRenderableString2::kAlignTop,
         MakeTranslationLarkMatrix3(100.0f, 700.0f), screen, 0.0f, 0, 4},
        {"moved far up", 0.0f, TRenderableString2::kAlignTop, MakeTranslationLarkMatrix3(100.0f, -10000.0f), screen,
         0.0f, 499, 539},
        {"scaled twice", 0.0f, TRenderableString2::kAlignTop, doubled, screen, 0.0f, 0, 20},
        {"beside the screen", 0.0f, TRenderableString2::kAlignTop, MakeTranslationLarkMatrix3(2000.0f, 100.0f),
         screen, 0.0f, -1, -1},
        {"flattened", 0.0f, TRenderableString2::kAlignTop, MakeScaleLarkMatrix3(0.0f, 1.0f), screen, 0.0f, -1, -1},
        {"a narrow clip", 0.0f, TRenderableString2::kAlignTop, MakeTranslationLarkMatrix3(100.0f, 0.0f),
         FloatRect(0.0f, 300.0f, 1024.0f, 100.0f), 0.0f, 14, 20},
        {"a translated context", 0.0f, TRenderableString2::kAlignTop, MakeTranslationLarkMatrix3(100.0f, 0.0f),
         screen, 500.0f, 0, 14},
        // The box's left edge, where the lines start, 15 left of the
        // screen's right edge: their first glyphs show. 5 right of it, a
        // glyph reaching back over its pen may show. A font's height (20)
        // right of the edge, nothing of them would.
        {"starting just inside the right edge", 0.0f, TRenderableString2::kAlignTop,
         MakeTranslationLarkMatrix3(1024.0f - 15.0f + 100.0f, 700.0f), screen, 0.0f, 0, 4},
        {"starting just right of the right edge", 0.0f, TRenderableString2::kAlignTop,
         MakeTranslationLarkMatrix3(1024.0f + 5.0f + 100.0f, 700.0f), screen, 0.0f, 0, 4},
        {"starting a font height right of the edge", 0.0f, TRenderableString2::kAlignTop,
         MakeTranslationLarkMatrix3(1024.0f + 20.0f + 100.0f, 700.0f), screen, 0.0f, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        d.g.SetClipFloatRect(c.clip);
        d.g.SetTranslation(0.0f, c.contextY);
        text.SetVAlign(c.vAlign);
        text.SetBoxSize(LarkVector2(200.0f, c.boxH));
        font.drawn.clear();
        text.Draw(&d.g, c.world);
        if (c.first < 0) {
            EXPECT_TRUE(font.drawn.empty()) << font.drawn.size() << " lines drawn";
            continue;
        }
        ASSERT_EQ(font.drawn.size(), static_cast<size_t>(c.last - c.first + 1));
        EXPECT_EQ(font.drawn.front().text, std::to_wstring(c.first));
        EXPECT_EQ(font.drawn.back().text, std::to_wstring(c.last));
    }
    // The lines were laid out once, at the first draw.
    const TRenderableString2::Line* laidOut = text.GetLines().data();
    Drawing d;
    text.Draw(&d.g, MakeTranslationLarkMatrix3(100.0f, 100.0f));
    EXPECT_EQ(text.GetLines().data(), laidOut);
    EXPECT_EQ(text.GetLines().size(), 1000u);
}

// A line longer than the marks' step draws only its glyphs on the screen,
// with a font's height to spare, its box playing no part: the first glyph
// drawn, where, and how many. A line on the screen is drawn whole, glyphs
// beyond its box included, whatever its length.
TEST(TextContent, ALongLineDrawsOnlyItsGlyphsOnTheScreen)
{
    FixedFont font;  // 10 wide a character, spacing 20: 20 to spare
    std::wstring line;
    for (int i = 0; i < 100000; ++i) line.push_back(static_cast<wchar_t>(0x1000 + i));
    TRenderableString2 text("", &font);
    text.SetWideText(line);
    text.Layout();
    ASSERT_EQ(text.GetLines().size(), 1u);
    EXPECT_EQ(text.GetLines()[0].width, 1000000.0f);
    struct Case {
        const char* what;
        float boxW;
        int hAlign;
        float worldX;
        int first;  // -1 for none drawn
        float x;    // where it is drawn, in the text's own space
        size_t count;
    };
    const Case cases[] = {
        {"from the screen's left", 0.0f, TRenderableString2::kAlignLeft, 100.0f, 0, 0.0f, 95},
        {"scrolled far left", 0.0f, TRenderableString2::kAlignLeft, -500000.0f, 49998, 499980.0f, 107},
        {"centred on the screen", 0.0f, TRenderableString2::kAlignCenter, 512.0f, 49946, -540.0f, 108},
        // The box spans -120 to 120: the glyphs go on to the screen's edge.
        {"in a box 240 wide", 240.0f, TRenderableString2::kAlignLeft, 637.0f, 0, -120.0f, 53},
        {"in a box, right-aligned", 240.0f, TRenderableString2::kAlignRight, 637.0f, 99922, -660.0f, 78},
        {"starting just inside the right edge", 0.0f, TRenderableString2::kAlignLeft, 1009.0f, 0, 0.0f, 4},
        {"starting just right of the right edge", 0.0f, TRenderableString2::kAlignLeft, 1029.0f, 0, 0.0f, 2},
        {"starting a font height right of the edge", 0.0f, TRenderableString2::kAlignLeft, 1044.0f, -1, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        text.SetHAlign(c.hAlign);
        text.SetBoxSize(LarkVector2(c.boxW, 0.0f));
        font.drawn.clear();
        text.Draw(&d.g, MakeTranslationLarkMatrix3(c.worldX, 300.0f));
        if (c.first < 0) {
            EXPECT_TRUE(font.drawn.empty());
            continue;
        }
        ASSERT_EQ(font.drawn.size(), 1u);
        ASSERT_FALSE(font.drawn[0].text.empty());
        EXPECT_EQ(static_cast<int>(font.drawn[0].text[0]) - 0x1000, c.first);
        EXPECT_EQ(font.drawn[0].x, c.x);
        EXPECT_EQ(font.drawn[0].text.size(), c.count);
        EXPECT_EQ(font.drawn[0].text, line.substr(static_cast<size_t>(c.first), c.count));
    }

    // Lines of the marks' step and one character more, centred in a box 240
    // wide and shown at a quarter of their size: 640 and 642.5 wide on the
    // screen, both whole, both drawn whole from their own start.
    for (size_t length : {TRenderableString2::kMarkStep, TRenderableString2::kMarkStep + 1}) {
        SCOPED_TRACE(length);
        TRenderableString2 centred("", &font);
        centred.SetWideText(line.substr(0, length));
        centred.SetHAlign(TRenderableString2::kAlignCenter);
        centred.SetBoxSize(LarkVector2(240.0f, 0.0f));
        Drawing d;
        font.drawn.clear();
        LarkMatrix3 world = MakeScaleLarkMatrix3(0.25f, 0.25f);
        world.m[2][0] = 512.0f;
        world.m[2][1] = 300.0f;
        centred.Draw(&d.g, world);
        ASSERT_EQ(font.drawn.size(), 1u);
        EXPECT_EQ(font.drawn[0].x, -5.0f * static_cast<float>(length));
        EXPECT_EQ(font.drawn[0].text, line.substr(0, length));
    }
}

// Wrapping megabytes of text takes a while, and so does measuring a line of
// megabytes: the layout gives up when a request to end the program waits (one
// the application quits on), leaving no lines and the layout to be done;
// without the request it is laid out.
TEST(TextContent, ALongWrapGivesUpWhenTheProgramIsToEnd)
{
    FixedFont font;
    scenetest::TableApp app;
    app.quitsOnClose = true;
    std::wstring words;
    for (int i = 0; i < 2000; ++i) words += L"word ";
    // The wrap's part of the work, and the measuring of one long line.
    struct Case {
        const char* what;
        float wrapWidth;
        std::wstring text;
        size_t lines;
    };
    const Case cases[] = {
        {"wrapped", 100.0f, words, 1000u},
        {"one long line", 0.0f, words, 1u},
    };
    for (const Case& c : cases) {
        TRenderableString2 text("", &font);
        text.SetWrapWidth(c.wrapWidth);
        for (bool request : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (request ? ", a close request waits" : ", no request"));
            text.SetWideText(c.text);
            if (request) Platform::RequestCloseFromOutside();
            text.Layout();
            // No request is left to the tests after.
            Platform::TakeCloseRequest();
            EXPECT_EQ(text.IsDirty(), request);
            EXPECT_EQ(text.GetLines().size(), request ? 0u : c.lines);
        }
    }
}
