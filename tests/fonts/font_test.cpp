// The image font that fontgen renders from DejaVu Sans: it loads through the
// file layer and the resource manager, measures and wraps text, and draws
// one batch per text.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include "FontTestSupport.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/scene/RenderableString2.h"

using Lark::SimpleFont;

namespace {

class GeneratedFont : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font.Load("FONT_TEST", "fonts/sans16.txt")); }

    fonttest::Environment env;
    SimpleFont font;
};

std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::wistringstream in(text);
    std::wstring w;
    while (in >> w) words.push_back(w);
    return words;
}

}  // namespace

TEST_F(GeneratedFont, LoadsGlyphsMetricsAndItsImage)
{
    EXPECT_EQ(font.GetLayerName(), "sans16");
    EXPECT_EQ(font.GetPointSize(), 16);
    EXPECT_GT(font.GetGlyphCount(), 180u);
    EXPECT_GT(font.GetAscent(), 10.0f);
    EXPECT_GT(font.GetHeight(), font.GetAscent());
    EXPECT_GT(font.GetDescent(), 0.0f);
    for (wchar_t c : std::wstring(L"AZaz09_ \u00e9\u00df\u20ac")) EXPECT_TRUE(font.HasChar(c)) << int(c);

    // The picture is the decoded PNG, and every glyph lies inside it.
    const std::shared_ptr<Lark::Image>& image = font.GetImage();
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->HasContent());
    const int w = image->GetWidthInt();
    const int h = image->GetHeightInt();
    EXPECT_GE(w, 256);
    for (wchar_t c = 32; c < 127; ++c) {
        const Lark::FontGlyph* g = font.FindGlyph(c);
        ASSERT_NE(g, nullptr) << int(c);
        EXPECT_GE(g->rectX, 0);
        EXPECT_GE(g->rectY, 0);
        EXPECT_LE(g->rectX + g->rectWidth, w);
        EXPECT_LE(g->rectY + g->rectHeight, h);
        EXPECT_GT(g->advance, 0) << int(c);
    }

    // The glyph of "H" is drawn: its rectangle holds opaque pixels.
    auto* headless = dynamic_cast<Lark::HeadlessImage*>(image.get());
    ASSERT_NE(headless, nullptr);
    const Lark::FontGlyph* hGlyph = font.FindGlyph(L'H');
    int opaque = 0;
    for (int y = 0; y < hGlyph->rectHeight; ++y)
        for (int x = 0; x < hGlyph->rectWidth; ++x)
            if ((headless->PixelAt(hGlyph->rectX + x, hGlyph->rectY + y) >> 24) > 200) ++opaque;
    EXPECT_GT(opaque, 10);
}

TEST_F(GeneratedFont, MeasuresTextAsTheSumOfAdvances)
{
    EXPECT_GT(font.CharWidth(L'W'), font.CharWidth(L'i'));
    const std::wstring text = L"Medvale Brisko";
    float sum = 0.0f;
    for (wchar_t c : text) sum += font.CharWidth(c);
    EXPECT_EQ(font.StringWidth(text), sum);
    EXPECT_EQ(font.CharWidthKern(L'V', L'A'), font.CharWidth(L'V'));
    EXPECT_EQ(font.StringWidth(L"\n"), 0.0f);
}

TEST_F(GeneratedFont, WrapsAParagraphWithinTheWidth)
{
    const std::wstring text =
        L"The waiting room fills up quickly on Monday mornings, and every patient "
        L"wants to be seen first. Keep them happy and the clinic thrives.";
    for (float maxWidth : {120.0f, 200.0f, 400.0f}) {
        std::vector<std::wstring> lines;
        Lark::WrapTextLines(lines, &font, text, maxWidth);
        ASSERT_GT(lines.size(), 1u);
        std::wstring joined;
        for (const std::wstring& line : lines) {
            EXPECT_LT(font.StringWidth(line), maxWidth) << maxWidth;
            joined += (joined.empty() ? L"" : L" ") + line;
        }
        EXPECT_EQ(Words(joined), Words(text)) << maxWidth;
    }
    // A word longer than the line is cut, not looped on.
    std::vector<std::wstring> lines;
    Lark::WrapTextLines(lines, &font, L"Pneumonoultramicroscopic", 40.0f);
    ASSERT_GT(lines.size(), 2u);
    std::wstring joined;
    for (const std::wstring& line : lines) joined += line;
    EXPECT_EQ(joined, L"Pneumonoultramicroscopic");
}

TEST_F(GeneratedFont, DrawsOneQuadListPerTextInWholePixels)
{
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    g.Translate(10.3f, 20.0f);

    std::wstring text = L"Hi";
    font.DrawGlyphs(g, 5.0f, 30.0f, Lark::LarkMatrix3(), text, Lark::Color(255, 0, 0, 2));
    EXPECT_EQ(renderer.CountCalls("DrawImageQuads"), 0u);  // alpha below 3

    font.DrawGlyphs(g, 5.0f, 30.0f, Lark::LarkMatrix3(), text, Lark::Color(255, 0, 0, 3));
    auto quads = renderer.CallsNamed("DrawImageQuads");
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_EQ(quads[0]->quadItems.size(), 2u);
    const Lark::FontGlyph* h = font.FindGlyph(L'H');
    const Lark::FontGlyph* i = font.FindGlyph(L'i');
    const Lark::ImageQuadItem& first = quads[0]->quadItems[0];
    const Lark::ImageQuadItem& second = quads[0]->quadItems[1];
    // The pen starts at the rounded translated position; the baseline sits
    // ascent below the top of the line.
    EXPECT_EQ(first.x, float(h->offsetX + 15));
    EXPECT_EQ(first.y, float(h->offsetY - int(font.GetAscent()) + 50));
    EXPECT_EQ(second.x, float(i->offsetX + 15 + h->advance));
    EXPECT_EQ(first.width, float(h->rectWidth));
    EXPECT_EQ(first.colour, 0x03FF0000u);
    EXPECT_FLOAT_EQ(first.srcX, float(h->rectX) / font.GetImage()->GetWidth());
    EXPECT_EQ(quads[0]->image, font.GetImage().get());
    // The context's translation comes back.
    EXPECT_EQ(g.GetTransX(), 10.3f);
}

TEST_F(GeneratedFont, DrawsATransformedBatchWhenRotated)
{
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    std::wstring text = L"abc";
    font.DrawGlyphs(g, 0.0f, 0.0f, Lark::MakeRotationLarkMatrix3(0.5f), text, Lark::Color(0, 0, 0));
    EXPECT_EQ(renderer.CountCalls("DrawImageQuads"), 0u);
    auto batches = renderer.CallsNamed("DrawImageBatch");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->batchItems.size(), 3u);
}

TEST_F(GeneratedFont, MissingGlyphsBecomeUnderscores)
{
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    std::wstring text = L"a\u4e00b";
    ASSERT_FALSE(font.HasChar(L'\u4e00'));
    font.DrawGlyphs(g, 0.0f, 20.0f, Lark::LarkMatrix3(), text, Lark::Color(0, 0, 0));
    EXPECT_EQ(text, L"a" + std::wstring(18, L'_') + L"b");
    auto quads = renderer.CallsNamed("DrawImageQuads");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->quadItems.size(), 20u);
    // The character now measures as "_".
    EXPECT_EQ(font.CharWidth(L'\u4e00'), font.CharWidth(L'_'));
}

// A character the font lacks has its width before any text holding it is
// wrapped or drawn: it is bound to its fallback ("_") when first measured, so
// a wrap breaks a text of such characters into lines and drawing then gives
// each of them that glyph, the text left as it was.
TEST_F(GeneratedFont, MissingGlyphsMeasureAsTheirFallbackBeforeTheyAreDrawn)
{
    const wchar_t missing = L'\u4e01';
    ASSERT_FALSE(font.HasChar(missing));
    const float underscore = font.CharWidth(L'_');
    ASSERT_GT(underscore, 0.0f);
    EXPECT_EQ(font.CharWidth(missing), underscore);
    EXPECT_EQ(font.StringWidth(L"a\u4e02b"), font.CharWidth(L'a') + underscore + font.CharWidth(L'b'));
    // The line feed and character 0 stay without width and glyph.
    EXPECT_EQ(font.StringWidth(std::wstring(L"\n\0", 2)), 0.0f);
    EXPECT_FALSE(font.HasChar(L'\n'));

    // Ideographs without a space: lines within the width, every character kept.
    std::wstring text;
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<wchar_t>(0x5000 + i));
    std::vector<std::wstring> lines;
    Lark::WrapTextLines(lines, &font, text, 100.0f);
    ASSERT_GT(lines.size(), 20u);
    std::wstring joined;
    for (const std::wstring& line : lines) {
        EXPECT_LT(font.StringWidth(line), 100.0f);
        joined += line;
    }
    EXPECT_EQ(joined, text);

    // Drawn as measured: one underscore each, the text not rewritten.
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    std::wstring line = lines.front();
    const std::wstring before = line;
    font.DrawGlyphs(g, 0.0f, 20.0f, Lark::LarkMatrix3(), line, Lark::Color(0, 0, 0));
    EXPECT_EQ(line, before);
    auto quads = renderer.CallsNamed("DrawImageQuads");
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_EQ(quads[0]->quadItems.size(), line.size());
    const Lark::FontGlyph* glyph = font.FindGlyph(L'_');
    EXPECT_EQ(quads[0]->quadItems.back().x,
              float(glyph->offsetX + glyph->advance * static_cast<int>(line.size() - 1)));
}

// A briefing of ideographs the font lacks, in a text clip wrapped at 240 in a
// box of 240 x 200: it is laid out into lines within the width, and a frame
// draws only the lines on the screen, each glyph where the layout measured it.
TEST_F(GeneratedFont, ATextClipOfMissingGlyphsWrapsAndDrawsOnlyTheScreensLines)
{
    std::wstring text;
    for (int i = 0; i < 20000; ++i) text.push_back(static_cast<wchar_t>(0x6000 + i % 3000));
    Lark::TRenderableString2 clip("", &font);
    clip.SetWrapWidth(240.0f);
    clip.SetBoxSize(Lark::LarkVector2(240.0f, 200.0f));
    clip.SetVAlign(Lark::TRenderableString2::kAlignMiddle);
    clip.SetWideText(text);

    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    clip.Draw(&g, Lark::MakeTranslationLarkMatrix3(512.0f, 384.0f));
    const auto& lines = clip.GetLines();
    ASSERT_GT(lines.size(), 500u);
    for (const auto& line : lines) EXPECT_LE(line.width, 240.0f);
    EXPECT_EQ(clip.GetWidestLine(), lines.front().width);

    // The screen holds 768 / spacing lines, with a font's height to spare
    // above and below, and a line is within 240 wide.
    const auto quads = renderer.CallsNamed("DrawImageQuads");
    const float spacing = font.GetLineSpacing();
    const float margin = std::max(spacing, font.GetHeight());
    const size_t screenLines = static_cast<size_t>(768.0f / spacing);
    ASSERT_GE(quads.size(), screenLines);
    EXPECT_LE(quads.size(), static_cast<size_t>((768.0f + 2.0f * margin) / spacing) + 2);
    const size_t perLine = lines.front().text.size();
    for (const auto* call : quads) {
        EXPECT_LE(call->quadItems.size(), perLine);
        for (const Lark::ImageQuadItem& item : call->quadItems) {
            EXPECT_GE(item.x, 512.0f - 120.0f - 1.0f);
            EXPECT_LE(item.x + item.width, 512.0f + 120.0f + 2.0f);
        }
    }
}

// A text drawn before it was measured: the first sight of each missing
// character draws 18 underscores and puts them in the caller's text; a later
// sight of the same character, in the same text or another, draws its bound
// glyph once.
TEST_F(GeneratedFont, UnmeasuredMissingGlyphsBecomeUnderscoresAtTheirFirstSight)
{
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    const std::wstring marks(18, L'_');
    std::wstring text = std::wstring(L"a\u4e10b\u4e11\0c\u4e10", 7);
    font.DrawGlyphs(g, 0.0f, 20.0f, Lark::LarkMatrix3(), text, Lark::Color(0, 0, 0));
    EXPECT_EQ(text, L"a" + marks + L"b" + marks + std::wstring(1, L'\0') + L"c\u4e10");
    auto quads = renderer.CallsNamed("DrawImageQuads");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->quadItems.size(), 1u + 18u + 1u + 18u + 1u + 1u);  // character 0 skipped
    // The pen moved over every underscore.
    const Lark::FontGlyph* underscore = font.FindGlyph(L'_');
    const Lark::FontGlyph* c = font.FindGlyph(L'c');
    const int penAtC = font.FindGlyph(L'a')->advance + 36 * underscore->advance + font.FindGlyph(L'b')->advance;
    EXPECT_EQ(quads[0]->quadItems[38].x, float(c->offsetX + penAtC));

    // Drawn again, the text holds no character without a glyph.
    renderer.ClearRecords();
    const std::wstring kept = text;
    font.DrawGlyphs(g, 0.0f, 20.0f, Lark::LarkMatrix3(), text, Lark::Color(0, 0, 0));
    EXPECT_EQ(text, kept);
}

TEST(FontLoad, FailsWithoutScriptOrImage)
{
    fonttest::Environment env;
    SimpleFont font;
    EXPECT_FALSE(font.Load("", "fonts/none.txt"));

    // A script whose picture does not exist parses but does not load.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lark_fonts_noimage";
    std::filesystem::create_directories(dir / "broken");
    {
        std::ofstream out(dir / "broken" / "font.txt");
        out << "Define CharList\n('A');\nDefine WidthList\n(5);\n"
               "CreateLayer               Main;\n'missing' LayerSetAscent Main 1; "
               "LayerSetAscentPadding Main 0; LineSpacingOffset Main 0; LayerSetPointSize Main 9;\n";
    }
    ASSERT_TRUE(Lark::MountArchive(dir.string().c_str(), nullptr, true));
    EXPECT_FALSE(font.Load("", "broken/font.txt"));
    EXPECT_TRUE(font.HasChar(L'A'));
    std::filesystem::remove_all(dir);
}

TEST(FontLoad, WithoutUnderscoreTheLowestGlyphStandsInFromTheNextCall)
{
    fonttest::Environment env;
    // A font of two glyphs whose picture is the generated one under another name.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lark_fonts_two";
    std::filesystem::create_directories(dir / "two");
    std::filesystem::copy_file(fonttest::GeneratedFontFolder() + "/fonts/_sans16.png",
                               dir / "two" / "_two.png",
                               std::filesystem::copy_options::overwrite_existing);
    {
        std::ofstream out(dir / "two" / "two.txt");
        out << "Define CharList\n('B', 'A');\nDefine WidthList\n(7, 9);\n"
               "Define RectList\n((0, 0, 4, 4), (4, 0, 4, 4));\n"
               "CreateLayer               Main;\n'two' LayerSetAscent Main 4; "
               "LayerSetAscentPadding Main 0; LineSpacingOffset Main 0; LayerSetPointSize Main 4;\n";
    }
    ASSERT_TRUE(Lark::MountArchive(dir.string().c_str(), nullptr, true));
    SimpleFont font;
    ASSERT_TRUE(font.Load("", "two/two.txt"));

    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    std::wstring text = L"AzB";
    font.DrawGlyphs(g, 0.0f, 10.0f, Lark::LarkMatrix3(), text, Lark::Color(0, 0, 0));
    EXPECT_EQ(text, L"AzB");
    auto quads = renderer.CallsNamed("DrawImageQuads");
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_EQ(quads[0]->quadItems.size(), 2u);  // z is skipped the first time
    EXPECT_EQ(quads[0]->quadItems[1].x, 9.0f);  // and the pen does not move for it

    renderer.ClearRecords();
    font.DrawGlyphs(g, 0.0f, 10.0f, Lark::LarkMatrix3(), text, Lark::Color(0, 0, 0));
    quads = renderer.CallsNamed("DrawImageQuads");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->quadItems.size(), 3u);  // later drawn with the glyph of "A" (lowest code)
    EXPECT_EQ(font.CharWidth(L'z'), 9.0f);
    std::filesystem::remove_all(dir);
}
