// FloatRect, the drawing context and the deferred GUI context.

#include <gtest/gtest.h>

#include "framework/graphics/Font.h"
#include "framework/data/Maths.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/GuiGraphics.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"

using namespace Lark;

namespace {

// A font of fixed metrics that remembers where it was asked to draw.
class StubFont : public Font {
public:
    bool Load(const std::string&, const std::string&) override { return true; }
    // Text boxes are measured with this: DrawString at y 100 covers y 90 to 100, which the clip
    // test below relies on.
    float GetAscent() override { return 10.0f; }
    // Ten units for each character keeps justification easy to work out by hand: ten characters
    // are 100 wide, and an empty text is 0.
    float StringWidth(const std::wstring& text) override { return 10.0f * static_cast<float>(text.size()); }
    // Each call appends one entry to drawnX and drawnY, so their size counts the draws, while the
    // last* fields keep only the newest call. The position is stored as it arrives, before any
    // translation that DrawImage adds.
    void DrawGlyphs(Graphics& g, float x, float y, const LarkMatrix3& transform, std::wstring& text,
                    const Color& colour) override
    {
        drawnX.push_back(x);
        drawnY.push_back(y);
        lastTransform = transform;
        lastColour = colour;
        lastText = text;
        // Glyphs go through the context like any image.
        if (glyph) g.DrawImage(glyph, x, y - 10.0f);
    }
    std::vector<float> drawnX, drawnY;
    LarkMatrix3 lastTransform;
    Color lastColour;
    std::wstring lastText;
    // Not owned. While it is null the font only records, so a test that wants a draw in the
    // renderer must set it first.
    Image* glyph = nullptr;
};

// Member order matters: the host takes the renderer's address, so the renderer must be built first
// and, as members are destroyed in reverse, outlive the host.
struct Fixture {
    RecordingRenderer renderer;
    ScopedGraphicsHost host{&renderer};
};

}  // namespace

TEST(FloatRect, OverlapAndIntersection)
{
    struct Case {
        FloatRect a, b;
        bool overlaps;
        FloatRect inter;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false, {10, 0, 0, 10}},   // touching edge
        {{0, 0, 10, 10}, {0, 10, 10, 10}, false, {0, 10, 10, 0}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, false, {0, 0, 0, 0}},     // apart
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true, {2, 2, 3, 3}},        // contained
    };
    // Overlap is checked both ways round because it must not depend on which rectangle asks.
    // Rectangles that share an edge do not overlap, yet their intersection keeps the shared edge
    // with zero width or height; rectangles that lie apart give all zeros.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps);
        EXPECT_EQ(c.b.Overlaps(c.a), c.overlaps);
        EXPECT_EQ(c.a.Intersection(c.b), c.inter);
    }
    FloatRect r(1, 2, 3, 4);
    // Scaling applies to position and size alike: x 1*2, y 2*10, width 3*2, height 4*10.
    r.Scale(LarkVector2(2, 10));
    EXPECT_EQ(r, FloatRect(2, 20, 6, 40));
    r.Clear();
    EXPECT_EQ(r, FloatRect());

    // A quarter turn around the origin.
    const LarkMatrix3 rot = MakeRotationLarkMatrix3(kLarkPi / 2);
    // The quarter turn swaps the sides, so 10 by 20 becomes 20 by 10. The comparison is a near one
    // because sine and cosine of a rounded pi/2 are not exact.
    const FloatRect b = FloatRect(0, 0, 10, 20).TransformedBounds(rot);
    EXPECT_NEAR(b.width, 20, 1e-4);
    EXPECT_NEAR(b.height, 10, 1e-4);
}

TEST(Graphics, NewContextDefaults)
{
    Graphics g;
    const GraphicsState& s = g.GetState();
    EXPECT_EQ(s.clip, FloatRect(0, 0, 1024, 768));
    EXPECT_EQ(s.colour, Color(0, 0, 0, 255));
    EXPECT_EQ(s.blendSrc, 4);
    EXPECT_EQ(s.blendDst, 5);
    EXPECT_EQ(s.linearFilter, 1);
    EXPECT_EQ(s.alphaBlend, 1);
    EXPECT_EQ(s.wrapMode, 1);
    EXPECT_EQ(s.font, nullptr);
}

TEST(Graphics, FillsAndOutlinesSkipTransparentColourLinesDoNot)
{
    Fixture f;
    Graphics g;
    // Alpha is 0 here, which makes fills and outlines return without a renderer call. The line
    // further down is still sent with the same colour.
    g.SetColor(Color(255, 0, 0, 0));
    g.FillRect(0, 0, 10, 10);
    g.DrawRect(0, 0, 10, 10);
    EXPECT_TRUE(f.renderer.calls.empty());
    g.DrawLine(0, 0, 5, 5);
    EXPECT_EQ(f.renderer.CountCalls("DrawLine"), 1u);

    // Drops the recorded line so that the lookups below see only the calls made from here on.
    f.renderer.ClearRecords();
    g.SetColor(Color(255, 0, 0, 128));
    g.Translate(10, 20);
    g.FillRect(0, 0, 10, 4);
    auto fills = f.renderer.CallsNamed("FillRectTransformed");
    ASSERT_EQ(fills.size(), 1u);
    // Centre at (5, 2), then the translation.
    EXPECT_FLOAT_EQ(fills[0]->matrix.m[2][0], 15.0f);
    EXPECT_FLOAT_EQ(fills[0]->matrix.m[2][1], 22.0f);
    // The colour is packed as ARGB: alpha 128 becomes the top byte 0x80, followed by red 0xFF.
    EXPECT_EQ(fills[0]->colour, 0x80FF0000u);
    g.DrawRect(1, 1, 2, 2);
    // Unlike the fill, the outline is sent as a translated corner and a size, not as a centred
    // matrix: 1+10 and 1+20, with width and height unchanged.
    EXPECT_EQ(f.renderer.CallsNamed("DrawRect")[0]->args, (std::vector<float>{11, 21, 2, 2}));
}

TEST(Graphics, ImagesCarryColourAndBlendSwitch)
{
    Fixture f;
    HeadlessImage img;
    Graphics g;
    g.SetColor(Color(1, 2, 3, 4));
    g.SetAlphaBlend(false);
    g.Translate(5, 6);
    // A null image is dropped before it reaches the renderer. The empty record also shows that
    // setting colour, blend switch and translation sends nothing by itself.
    g.DrawImage(nullptr, 0, 0);
    EXPECT_TRUE(f.renderer.calls.empty());
    g.DrawImage(&img, 1, 1);
    auto draws = f.renderer.CallsNamed("DrawImage");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->args, (std::vector<float>{6, 7}));
    EXPECT_EQ(draws[0]->params.flags, 0x24);
    EXPECT_EQ(draws[0]->params.colour, 0x04010203u);
    EXPECT_EQ(draws[0]->params.alphaBlend, 0);

    const LarkMatrix3 scale = MakeScaleLarkMatrix3(2, 3);
    // The context's translation is added after the given matrix, so it is not scaled: the position
    // is 10+5 and 10+6, while the diagonal keeps 2 and 3.
    g.DrawImageTransformedSrcRect(&img, &scale, FloatRect(1, 2, 30, 40), 10, 10);
    auto t = f.renderer.CallsNamed("DrawImageTransformed");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->params.flags, 0x2F);
    EXPECT_EQ(t[0]->params.width, 30);
    EXPECT_EQ(t[0]->params.srcY, 2);
    EXPECT_FLOAT_EQ(t[0]->matrix.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(t[0]->matrix.m[1][1], 3.0f);
    EXPECT_FLOAT_EQ(t[0]->matrix.m[2][0], 15.0f);
    EXPECT_FLOAT_EQ(t[0]->matrix.m[2][1], 16.0f);
}

// The context writes its translation into the caller's own array. A caller that reuses the same
// list for another draw starts from the moved positions.
TEST(Graphics, ListsAreMovedInPlace)
{
    Fixture f;
    HeadlessImage img;
    Graphics g;
    g.Translate(10, 5);
    ImageQuadItem q[2];
    q[1].x = 3;
    g.DrawImageQuads(&img, q, 2);
    EXPECT_EQ(q[0].x, 10);
    EXPECT_EQ(q[0].y, 5);
    EXPECT_EQ(q[1].x, 13);
    ImageBatchItem b[1];
    b[0].matrix = MakeTranslationMatrix3(1, 1);
    g.DrawImageBatch(&img, b, 1);
    // The item's own offset of 1, 1 is kept and the translation 10, 5 is added to it.
    EXPECT_EQ(b[0].matrix.m[2][0], 11);
    EXPECT_EQ(b[0].matrix.m[2][1], 6);
    EXPECT_EQ(f.renderer.CountCalls("DrawImageQuads"), 1u);
    EXPECT_EQ(f.renderer.CountCalls("DrawImageBatch"), 1u);
}

TEST(Graphics, DrawModes)
{
    Fixture f;
    Graphics g;
    struct Case {
        // Unsigned because 0xFF020400 does not fit a 32-bit int, and a braced initialiser would
        // reject the narrowing. The cast is made at the call instead.
        uint32_t mode;
        int src, dst;
    };
    // Only 0xFF020400 and 1 select a pair of their own in this table; the other modes, 7 among
    // them, end at the default pair 4, 5.
    const Case cases[] = {
        {0xFF020400u, 2, 4}, {0xFF020401u, 4, 5}, {1u, 4, 1}, {0u, 4, 5}, {7u, 4, 5}};
    for (const Case& c : cases) {
        g.SetDrawMode(static_cast<int>(c.mode));
        EXPECT_EQ(g.GetState().blendSrc, c.src) << std::hex << c.mode;
        EXPECT_EQ(g.GetState().blendDst, c.dst) << std::hex << c.mode;
        // Starting from -1 makes the checks fail if GetBlendFunc leaves its outputs untouched. The
        // pair is checked in the context and in the renderer, as the two are stored separately.
        int s = -1, d = -1;
        f.renderer.GetBlendFunc(s, d);
        EXPECT_EQ(s, c.src);
        EXPECT_EQ(d, c.dst);
    }
    // A pair with an index above 11 changes nothing in the renderer.
    f.renderer.SetBlendFunc(4, 12);
    int s = -1, d = -1;
    f.renderer.GetBlendFunc(s, d);
    // The last case of the loop, mode 7, left 4, 5 in the renderer, so a destination that is still
    // 5 shows that 12 was refused.
    EXPECT_EQ(s, 4);
    EXPECT_EQ(d, 5);
}

TEST(Graphics, ClipStackAndStateResend)
{
    Fixture f;
    Graphics g;
    g.PopState();  // nothing saved: nothing happens
    EXPECT_TRUE(f.renderer.calls.empty());
    EXPECT_EQ(g.GetClipRect(), FloatRect(0, 0, 1024, 768));

    g.PushState();
    g.Translate(100, 100);
    // The rectangle is first translated to 100, 100 and then intersected with the current clip,
    // which contains it whole.
    g.ClipRect(0, 0, 50, 50);
    EXPECT_EQ(g.GetClipRect(), FloatRect(100, 100, 50, 50));
    EXPECT_TRUE(f.renderer.IsClipActive());
    // With the translation this starts at 1100, 1100, far from the clip of 100 to 150. The empty
    // result must stay an active clip; treated as no clip, it would let everything be drawn.
    g.ClipRect(1000, 1000, 10, 10);  // misses: nothing visible
    EXPECT_EQ(g.GetClipRect(), FloatRect(0, 0, 0, 0));
    EXPECT_TRUE(f.renderer.IsClipActive());
    g.SetLinearFilter(false);
    g.SetWrapMode(0);
    EXPECT_EQ(f.renderer.GetMinFilter(0), 0);
    EXPECT_EQ(f.renderer.GetAddressU(0), 0);

    // Cleared just before the pop, so the list below holds the resent state and nothing from the
    // setters above.
    f.renderer.ClearRecords();
    g.PopState();
    // Popping sends the whole restored state in this fixed order, since the renderer still holds
    // the values set after the push.
    EXPECT_EQ(f.renderer.CallNames(true),
              (std::vector<std::string>{"SetClipRect", "SetBlendFunc", "SetAddressU", "SetAddressV",
                                        "SetMagFilter", "SetMinFilter", "SetPixelSnap"}));
    EXPECT_FALSE(f.renderer.IsClipActive());
    // The restored linear filter flag of 1 shows up in the renderer as filter value 2, and
    // switched off it was 0 above.
    EXPECT_EQ(f.renderer.GetMinFilter(0), 2);
    EXPECT_EQ(f.renderer.GetAddressV(0), 1);
    EXPECT_EQ(g.GetTransX(), 0);
    EXPECT_EQ(g.GetSavedStateCount(), 0u);

    // Copies take the state, not the stack.
    g.PushState();
    g.SetColor(Color(9, 9, 9));
    // Clone hands back a raw pointer that the caller must delete, hence the unique_ptr. The source
    // has one saved state at this point, the copy none.
    std::unique_ptr<Graphics> c(g.Clone());
    EXPECT_EQ(c->GetColor(), Color(9, 9, 9));
    EXPECT_EQ(c->GetSavedStateCount(), 0u);
}

// No Fixture is created, so no renderer is installed by this test: setters must still update the
// state, and the fill must return without drawing.
TEST(Graphics, WithoutRendererStateIsOnlyStored)
{
    Graphics g;
    g.SetClipRect(1, 2, 3, 4);
    g.SetDrawMode(1);
    g.FillRect(0, 0, 1, 1);
    EXPECT_EQ(g.GetClipRect(), FloatRect(1, 2, 3, 4));
    EXPECT_EQ(g.GetState().blendDst, 1);
}

TEST(Graphics, DrawStringJustifiesAndSkipsClippedText)
{
    Fixture f;
    StubFont font;
    Graphics g;
    g.DrawString(L"abc", 0, 0, 2, nullptr);  // no font: nothing
    g.SetFont(&font);
    g.SetColor(Color(10, 20, 30));
    g.Translate(5, 0);
    // 10 characters = width 100, centred at 50: the font gets x 0, untranslated.
    g.DrawString(L"0123456789", 50, 40, 0, nullptr);
    ASSERT_EQ(font.drawnX.size(), 1u);
    EXPECT_EQ(font.drawnX[0], 0.0f);
    EXPECT_EQ(font.drawnY[0], 40.0f);
    EXPECT_EQ(font.lastColour, Color(10, 20, 30));
    EXPECT_TRUE(font.lastTransform.IsTranslationOnly());
    // Justification 1 ends the text at x: 150 minus the width 100 gives 50. The value 2 used below
    // passes x on unchanged.
    g.DrawString(L"0123456789", 150, 40, 1, nullptr);
    EXPECT_EQ(font.drawnX[1], 50.0f);

    // The ascent box lies above the clip: skipped whole.
    g.SetClipRect(0, 100, 1024, 668);
    g.DrawString(L"abc", 10, 100, 2, nullptr);  // box y 90..100 touches only
    EXPECT_EQ(font.drawnX.size(), 2u);
    // One unit lower, the box covers y 91 to 101 and overlaps the clip that starts at 100, so the
    // font is called.
    g.DrawString(L"abc", 10, 101, 2, nullptr);
    EXPECT_EQ(font.drawnX.size(), 3u);
}

TEST(GuiGraphics, RecordsUntilFlushThenReplays)
{
    Fixture f;
    HeadlessImage img;
    Graphics base;
    base.SetColor(Color(255, 255, 255, 255));
    GuiGraphics* gui = GetGuiGraphics(base);
    ASSERT_NE(gui, nullptr);
    // GetGuiGraphics returns one shared instance, so commands left by earlier use would otherwise
    // spoil the count below.
    gui->ClearCommands();

    gui->SetClipRect(10, 10, 100, 100);  // stored only while recording
    gui->SetDrawMode(1);
    gui->DrawLine(1, 2, 3, 4);
    gui->SetColor(Color(0, 0, 255, 255));
    gui->SetDrawMode(0);
    gui->FillRect(0, 0, 10, 10);
    // A count of 0 is still recorded, as is the empty text, which makes four commands with the
    // line and the fill. They are sorted out only at replay.
    ImageBatchItem none[1];
    gui->DrawImageBatch(&img, none, 0);
    gui->DrawString(L"", 0, 0, 2, nullptr);
    EXPECT_TRUE(f.renderer.calls.empty());
    ASSERT_EQ(gui->GetCommands().size(), 4u);
    EXPECT_EQ(gui->GetCommands()[0].kind, GuiCommand::kLine);
    // Each command holds its own copy of the state: the line keeps destination 1 although mode 0
    // was set after it.
    EXPECT_EQ(gui->GetCommands()[0].state.blendDst, 1);

    gui->Flush();
    EXPECT_TRUE(gui->GetCommands().empty());
    EXPECT_FALSE(gui->IsReplaying());
    // The empty batch and the empty text are skipped.
    EXPECT_EQ(f.renderer.CountCalls("DrawImageBatch"), 0u);
    auto lines = f.renderer.CallsNamed("DrawLine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->args, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(lines[0]->colour, 0xFFFFFFFFu);
    auto fills = f.renderer.CallsNamed("FillRectTransformed");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->colour, 0xFF0000FFu);

    // Each command's state reached the renderer before the command.
    const auto names = f.renderer.CallNames(true);
    const std::vector<std::string> first = {"SetBlendFunc", "SetClipRect", "SetMagFilter",
                                            "SetMinFilter", "SetAddressU", "SetAddressV",
                                            "DrawLine"};
    // Must be an ASSERT: with fewer names, begin() + first.size() below would run past the end.
    ASSERT_GE(names.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + first.size()), first);
    EXPECT_EQ(f.renderer.CallsNamed("SetBlendFunc")[0]->args, (std::vector<float>{4, 1}));
    EXPECT_EQ(f.renderer.CallsNamed("SetClipRect")[0]->args, (std::vector<float>{10, 10, 100, 100}));
}

TEST(GuiGraphics, QuadsBecomeCentredBatchItems)
{
    Fixture f;
    HeadlessImage img;
    Graphics base;
    base.Translate(100, 0);
    GuiGraphics* gui = GetGuiGraphics(base);
    gui->ClearCommands();
    ImageQuadItem q[1];
    q[0].x = 10;
    q[0].y = 20;
    q[0].width = 30;
    q[0].height = 40;
    q[0].colour = 0xFF123456u;
    gui->DrawImageQuads(&img, q, 1);
    gui->Flush();
    auto batches = f.renderer.CallsNamed("DrawImageBatch");
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0]->batchItems.size(), 1u);
    const ImageBatchItem& b = batches[0]->batchItems[0];
    // A batch item is placed by its centre, a quad by its corner: 10 + 30/2 + 100 of translation
    // is 125, and 20 + 40/2 is 40.
    EXPECT_FLOAT_EQ(b.matrix.m[2][0], 125.0f);
    EXPECT_FLOAT_EQ(b.matrix.m[2][1], 40.0f);
    EXPECT_EQ(b.width, 30);
    EXPECT_EQ(b.height, 40);
    EXPECT_EQ(b.colour, 0xFF123456u);
}

TEST(GuiGraphics, OneInstanceTakesTheLatestState)
{
    Fixture f;
    Graphics a;
    a.SetColor(Color(1, 1, 1));
    Graphics b;
    b.SetColor(Color(2, 2, 2));
    GuiGraphics* g1 = GetGuiGraphics(a);
    g1->ClearCommands();
    g1->DrawLine(0, 0, 1, 1);
    // Fetching the instance again replaces its current state with that of b but keeps the recorded
    // line, which still carries the colour of a.
    GuiGraphics* g2 = GetGuiGraphics(b);
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(g2->GetColor(), Color(2, 2, 2));
    g2->DrawLine(0, 0, 1, 1);
    g2->Flush();
    auto lines = f.renderer.CallsNamed("DrawLine");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->colour, Color(1, 1, 1).ToARGB());
    EXPECT_EQ(lines[1]->colour, Color(2, 2, 2).ToARGB());
}

TEST(GuiGraphics, TextReplaysThroughTheFont)
{
    Fixture f;
    HeadlessImage glyph;
    StubFont font;
    font.glyph = &glyph;
    Graphics base;
    base.SetFont(&font);
    base.Translate(7, 0);
    GuiGraphics* gui = GetGuiGraphics(base);
    gui->ClearCommands();
    const LarkMatrix3 t = MakeTranslationLarkMatrix3(0, 0);
    gui->DrawString(L"ab", 30, 50, 2, &t);
    // The font is called only during Flush, so it and its glyph image must stay alive until then.
    EXPECT_TRUE(font.drawnX.empty());
    gui->Flush();
    ASSERT_EQ(font.drawnX.size(), 1u);
    EXPECT_EQ(font.drawnX[0], 30.0f);
    EXPECT_EQ(font.lastText, L"ab");
    // The glyph draw went straight to the renderer, translated.
    auto draws = f.renderer.CallsNamed("DrawImage");
    ASSERT_EQ(draws.size(), 1u);
    // The text position 30, 50 becomes 30+7 by the translation and 50-10 by the stub's step from
    // baseline to glyph top.
    EXPECT_EQ(draws[0]->args, (std::vector<float>{37, 40}));
}
