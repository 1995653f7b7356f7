// The descriptor-script reader: what it accepts, what it refuses, and the
// glyphs and metrics it builds.

#include <gtest/gtest.h>

#include <string>

#include "framework/graphics/SimpleFont.h"

using Lark::SimpleFont;

namespace {

// A well-formed script around the given lists (LF line ends).
std::string Script(const std::string& chars, const std::string& widths, const std::string& rects,
                   const std::string& offsets, const std::string& extra = "")
{
    // The order counts: extra goes in ahead of the layer block because reading stops after that
    // block. Entries pair up by position, the first character with the first width, rectangle and
    // offset, and the lists need not be equally long. Arguments are inserted as given, so a
    // leading blank in a width reaches the reader.
    return "Define CharList\n(" + chars + ");\n" + "Define WidthList\n(" + widths + ");\n" +
           "Define RectList\n(" + rects + ");\n" + "Define OffsetList\n(" + offsets + ");\n" +
           extra +
           "CreateLayer               Main;\n"
           "LayerSetImage Main 'Arial';\n"
           "LayerSetAscent Main 12;\n"
           "LayerSetAscentPadding Main 2;\n"
           "LineSpacingOffset Main 3;\n"
           "LayerSetPointSize Main 16;\n";
}

const std::string kAB = Script("'A', 'B'", "7, 9", "(0, 0, 6, 10), (8, 0, 8, 14)", "(1, 2), (0, 1)");

bool Parse(SimpleFont& font, const std::string& text)
{
    return font.ParseScriptMemory(text.data(), text.size());
}

std::string ToCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TEST(FontScript, ReadsGlyphsAndMetrics)
{
    SimpleFont font;
    ASSERT_TRUE(Parse(font, kAB));
    EXPECT_EQ(font.GetLayerName(), "Arial");
    EXPECT_EQ(font.GetPointSize(), 16);
    EXPECT_EQ(font.GetAscent(), 12.0f);
    EXPECT_EQ(font.GetAscentPadding(), 2.0f);
    EXPECT_EQ(font.GetLineSpacingOffset(), 3.0f);
    // Height: the largest offset y + rectangle height (1 + 14).
    EXPECT_EQ(font.GetHeight(), 15.0f);
    // Height 15 less ascent 12. The line spacing below adds the offset of 3 to the height, 15 + 3
    // = 18, and leaves the ascent padding of 2 out.
    EXPECT_EQ(font.GetDescent(), 3.0f);
    EXPECT_EQ(font.GetLineSpacing(), 18.0f);
    const Lark::FontGlyph* b = font.FindGlyph(L'B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rectX, 8);
    EXPECT_EQ(b->rectHeight, 14);
    EXPECT_EQ(b->offsetY, 1);
    EXPECT_EQ(b->advance, 9);
    // The advances 7 + 9 + 9 + 7. In the next text x counts as A, which gives 7 + 7 + 9 = 23.
    EXPECT_EQ(font.StringWidth(L"ABBA"), 32.0f);
    // No glyph and no "_": x measures as the lowest-coded glyph, A.
    EXPECT_EQ(font.StringWidth(L"AxB"), 23.0f);
    EXPECT_TRUE(font.HasChar(L'A'));
    EXPECT_FALSE(font.HasChar(L'a'));
}

TEST(FontScript, AcceptsAndRefusesScripts)
{
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"crlf line ends", ToCrLf(kAB), true},
        {"blank lines", "\n\n" + kAB, true},
        {"kerning blocks",
         Script("'A'", "5", "(0,0,1,1)", "(0,0)", "Define KerningPairs\n('A','A');\nDefine KerningValues\n(0);\n"),
         true},
        // The kerning pair block ends at ";" + line feed, which a CR LF script never has.
        {"kerning pairs with crlf",
         ToCrLf(Script("'A'", "5", "(0,0,1,1)", "(0,0)", "Define KerningPairs\n('A','A');\n")), false},
        {"trailing blank after a command", "Define CharList \n('A');\n" + kAB, false},
        {"comment line", "// made by hand\n" + kAB, false},
        {"command in lower case", "define CharList\n('A');\n", false},
        {"layer name without closing quote", "CreateLayer               Main;\nLayerSetImage Main 'x\n", false},
        {"missing point size",
         "CreateLayer               Main;\n'x' LayerSetAscent Main 1; LayerSetAscentPadding Main 1; "
         "LineSpacingOffset Main 1;\n",
         false},
        {"width out of range", Script("'A'", "99999999999", "(0,0,1,1)", "(0,0)"), false},
        {"width list never closed", "Define CharList\n('A');\nDefine WidthList\n(5, 6", false},
        {"empty script", "", true},
    };
    for (const Case& c : cases) {
        SimpleFont font;
        EXPECT_EQ(Parse(font, c.text), c.loads) << c.name;
        if (!c.loads) {
            // A refused script leaves no glyphs behind, even where its character list was
            // complete: "width list never closed" names A before it breaks off.
            EXPECT_EQ(font.GetGlyphCount(), 0u) << c.name;
        }
    }
}

TEST(FontScript, FirstGlyphOfACharacterWinsAndHexWidths)
{
    SimpleFont font;
    // The second A still takes up the third place in the lists, but its width 7 is dropped in
    // favour of the first one's 5.
    ASSERT_TRUE(Parse(font, Script("'A', 'B', 'A'", "5,0x10,7", "(0,0,1,1),(0,0,1,1),(0,0,1,1)",
                                   "(0,0),(0,0),(0,0)")));
    EXPECT_EQ(font.GetGlyphCount(), 2u);
    EXPECT_EQ(font.CharWidth(L'A'), 5.0f);
    EXPECT_EQ(font.CharWidth(L'B'), 16.0f);
}

TEST(FontScript, NumbersAreReadLikeTheStringUtilitiesRead)
{
    // Only a token that starts with a lower-case "0x" is hexadecimal (and
    // wraps); anything else is C decimal conversion, no digits giving 0.
    struct Case {
        // " 0x10" starts with a blank and not with 0x, so decimal reading stops at the x and gives
        // 0. 0xFFFFFFFF wraps in 32 bits to -1, while decimal 2147483648, one above the largest
        // 32-bit int, makes the whole script fail.
        const char* width;
        bool loads;
        float value;
    };
    const Case cases[] = {
        {"0x10", true, 16.0f},
        {"0xFFFFFFFF", true, -1.0f},
        {"0X10", true, 0.0f},
        {" 0x10", true, 0.0f},
        {" 12", true, 12.0f},
        {"-7", true, -7.0f},
        {"12abc", true, 12.0f},
        {"abc", true, 0.0f},
        {"2147483647", true, 2147483647.0f},
        {"2147483648", false, 0.0f},
        {"99999999999", false, 0.0f},
    };
    for (const Case& c : cases) {
        SimpleFont font;
        EXPECT_EQ(Parse(font, Script("'A'", c.width, "(0,0,1,1)", "(0,0)")), c.loads) << c.width;
        if (c.loads) {
            EXPECT_EQ(font.CharWidth(L'A'), c.value) << c.width;
        }
    }
}

TEST(FontScript, QuotesParenthesesAndCommasAreCharacters)
{
    SimpleFont font;
    // Single and double quotes can both enclose a character, as "(" shows. Inside them a closing
    // parenthesis does not end the list and a comma does not separate entries; otherwise the later
    // widths would land on the wrong characters or the parse would fail.
    ASSERT_TRUE(Parse(font, Script("''', '\"', ')', ',', \"(\"", "1, 2, 3, 4, 5",
                                   "(0,0,1,1),(0,0,1,1),(0,0,1,1),(0,0,1,1),(0,0,1,1)",
                                   "(0,0),(0,0),(0,0),(0,0),(0,0)")));
    EXPECT_EQ(font.CharWidth(L'\''), 1.0f);
    EXPECT_EQ(font.CharWidth(L'"'), 2.0f);
    EXPECT_EQ(font.CharWidth(L')'), 3.0f);
    EXPECT_EQ(font.CharWidth(L','), 4.0f);
    EXPECT_EQ(font.CharWidth(L'('), 5.0f);
}

TEST(FontScript, NonAsciiCharactersDecodeWhole)
{
    SimpleFont font;
    // In UTF-8, C3 A9 is U+00E9 and E2 82 AC is U+20AC. The five bytes make two entries; taken
    // byte by byte, the widths 4 and 8 would no longer meet their characters.
    ASSERT_TRUE(Parse(font, Script("'\xC3\xA9', '\xE2\x82\xAC'", "4, 8", "(0,0,1,1),(0,0,1,1)",
                                   "(0,0),(0,0)")));
    EXPECT_EQ(font.CharWidth(L'\u00E9'), 4.0f);
    EXPECT_EQ(font.CharWidth(L'\u20AC'), 8.0f);
}

TEST(FontScript, ListsLongerThanTheCharacterListAreHarmless)
{
    SimpleFont font;
    ASSERT_TRUE(Parse(font, Script("'A', 'B'", "1, 2, 3, 4, 5, 6, 7, 8",
                                   "(0,0,1,1),(0,0,2,2),(0,0,3,3),(0,0,40,40)",
                                   "(0,0),(0,0),(9,9),(9,9),(9,9)")));
    EXPECT_EQ(font.GetGlyphCount(), 2u);
    EXPECT_EQ(font.CharWidth(L'B'), 2.0f);
    // The surplus rectangle and offsets belong to no glyph and do not count.
    EXPECT_EQ(font.GetHeight(), 2.0f);
}

TEST(FontScript, ShortListsLeaveZeroAndShortTuplesKeepThePreviousValues)
{
    SimpleFont font;
    // A tuple that is present but short takes its missing numbers from the one before: (7, 8)
    // keeps width 3 and height 4, and (9) keeps y 8. An entry with no tuple at all gets zero, so
    // C's offset x is 0 and not A's 3, and B's advance is 0.
    ASSERT_TRUE(Parse(font, Script("'A', 'B', 'C'", "5", "(1, 2, 3, 4), (7, 8), (9)", "(3, 4)")));
    const Lark::FontGlyph* b = font.FindGlyph(L'B');
    const Lark::FontGlyph* c = font.FindGlyph(L'C');
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->advance, 0);
    EXPECT_EQ(b->rectX, 7);
    EXPECT_EQ(b->rectY, 8);
    EXPECT_EQ(b->rectWidth, 3);
    EXPECT_EQ(b->rectHeight, 4);
    EXPECT_EQ(c->rectX, 9);
    EXPECT_EQ(c->rectY, 8);
    EXPECT_EQ(c->offsetX, 0);
}

TEST(FontScript, NothingAfterTheLayerBlockIsRead)
{
    SimpleFont font;
    // If the text after the block were read, the stray sentence would make the parse fail and Z
    // would gain a glyph, so the two checks cover both effects.
    ASSERT_TRUE(Parse(font, kAB + "this is not a command\nDefine CharList\n('Z');\n"));
    EXPECT_FALSE(font.HasChar(L'Z'));
}

TEST(FontScript, ALastLineWithoutLineBreakIsNotProcessed)
{
    SimpleFont font;
    // A line takes effect once its line feed arrives. Without one the command is passed over, and
    // the script loads just as an empty one does.
    EXPECT_TRUE(Parse(font, "Define CharList"));
    EXPECT_EQ(font.GetGlyphCount(), 0u);
}

TEST(FontScript, CorrectCharWidths)
{
    const std::string text = Script("'A', 'B'", "9, 9", "(0,0,8,1), (0,0,8,1)", "(2,0), (11,0)");
    SimpleFont off;
    ASSERT_TRUE(Parse(off, text));
    EXPECT_EQ(off.CharWidth(L'A'), 9.0f);
    SimpleFont on;
    // The switch is set before the parse. A, with offset x 2, then goes from 9 to 11, measured
    // against the font above that was parsed without it.
    on.SetCorrectCharWidths(true);
    ASSERT_TRUE(Parse(on, text));
    EXPECT_EQ(on.CharWidth(L'A'), 11.0f);
    EXPECT_EQ(on.CharWidth(L'B'), 9.0f);  // offset x above 10 keeps its advance
}

TEST(FontScript, CorrectionScaleStretchesEveryMetric)
{
    SimpleFont font;
    // The first factor stretches horizontal measures, the second vertical ones: 10 * 0.5 = 5 and 3
    // * 0.5 = 1.5, but 20 * 2 = 40 and 16 * 2 = 32. Descent is then 40 - 32 = 8, and line spacing
    // 40 + 2 * 2 = 44.
    font.SetCorrectionScale(0.5f, 2.0f);
    ASSERT_TRUE(Parse(font, "Define CharList\n('A');\nDefine WidthList\n(10);\nDefine RectList\n"
                            "((0, 0, 4, 20));\nDefine OffsetList\n((3, 0));\n"
                            "CreateLayer               Main;\n'L' LayerSetAscent Main 16; "
                            "LayerSetAscentPadding Main 1; LineSpacingOffset Main 2; "
                            "LayerSetPointSize Main 9;\n"));
    EXPECT_EQ(font.CharWidth(L'A'), 5.0f);
    EXPECT_EQ(font.CharWidthKern(L'A', L'V'), 5.0f);
    EXPECT_EQ(font.GetHeight(), 40.0f);
    EXPECT_EQ(font.GetAscent(), 32.0f);
    EXPECT_EQ(font.GetDescent(), 8.0f);
    EXPECT_EQ(font.GetAscentPadding(), 2.0f);
    EXPECT_EQ(font.GetLineSpacing(), 44.0f);
    EXPECT_EQ(font.GetGlyphOffsetX(L'A'), 1.5f);
}

TEST(FontScript, UpperCaseFontMeasuresLettersAsCapitals)
{
    SimpleFont font;
    font.SetUpperCase(true);
    ASSERT_TRUE(Parse(font, Script("'A', 'B', 'C', '1', 'a'", "3, 5, 7, 11, 100",
                                   "(0,0,1,1),(0,0,1,1),(0,0,1,1),(0,0,1,1),(0,0,1,1)",
                                   "(0,0),(0,0),(0,0),(0,0),(0,0)")));
    EXPECT_EQ(font.StringWidth(L"abc"), font.StringWidth(L"ABC"));
    // The capitals' 3 + 5 + 7. The font has a lower-case a 100 wide, and folding passes it over.
    EXPECT_EQ(font.StringWidth(L"abc"), 15.0f);
    EXPECT_EQ(font.CharWidth(L'1'), 11.0f);
    // Only a to z are folded: without a glyph of its own the accented letter
    // measures as its fallback, the lowest-coded glyph ("1").
    EXPECT_EQ(font.CharWidth(L'\u00E9'), 11.0f);
}

TEST(FontScript, ImageIdIsTheScriptsFolderAndLayerName)
{
    // The folder comes first with its slashes turned into backslashes, then an underscore and the
    // layer name in its own spelling, Arial and not arial.
    EXPECT_EQ(SimpleFont::ImageIdFor("fonts/arial.txt", "Arial"), "fonts\\_Arial");
    EXPECT_EQ(SimpleFont::ImageIdFor("data/fonts/big.txt", "Big"), "data\\fonts\\_Big");
    // A script without a folder and one with ".." go through the same path
    // joining as every other relative path.
    EXPECT_EQ(SimpleFont::ImageIdFor("arial.txt", "Arial"), "\\_Arial");
    // The .. cancels the fonts before it, which leaves data and ui.
    EXPECT_EQ(SimpleFont::ImageIdFor("data/fonts/../ui/small.txt", "Small"), "data\\ui\\_Small");
    EXPECT_EQ(SimpleFont::ImageIdFor("fonts\\.\\small.txt", "Small"), "fonts\\_Small");
}
