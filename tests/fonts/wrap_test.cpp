// Greedy word wrap on a font whose characters are all 10 units wide.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/Font.h"

namespace {

class FixedFont : public Lark::Font {
public:
    bool Load(const std::string&, const std::string&) override { return true; }
    float StringWidth(const std::wstring& text) override { return 10.0f * float(text.size()); }
};

std::vector<std::wstring> Wrap(const std::wstring& text, float maxWidth)
{
    FixedFont font;
    std::vector<std::wstring> lines{L"stale"};
    Lark::WrapTextLines(lines, &font, text, maxWidth);
    return lines;
}

using Lines = std::vector<std::wstring>;

}  // namespace

TEST(WrapTextLines, BreaksAsDescribed)
{
    struct Case {
        std::wstring text;
        float maxWidth;
        Lines expected;
    } cases[] = {
        {L"aaa bbb", 45, {L"aaa", L"bbb"}},
        {L"aaa bbb", 100, {L"aaa bbb"}},
        {L"abcdef", 25, {L"ab", L"cd", L"ef"}},
        {L"ab\ncd", 100, {L"ab", L"cd"}},
        // The width check is greater-or-equal.
        {L"ab", 20, {L"a", L"b"}},
        // A trailing line feed or an overflowing trailing space makes no empty line.
        {L"ab\n", 100, {L"ab"}},
        {L"abc ", 40, {L"abc"}},
        {L"a\n\nb", 100, {L"a", L"", L"b"}},
        // Words after the last space are measured again on the next line.
        {L"aa bb cc", 55, {L"aa bb", L"cc"}},
        {L"", 100, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Wrap(c.text, c.maxWidth), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(WrapTextLines, CharactersWiderThanTheLineStillMakeProgress)
{
    // Each character reaches the maximum by itself: one per line, and the call ends.
    EXPECT_EQ(Wrap(L"abc", 5), (Lines{L"a", L"b", L"c"}));
    EXPECT_EQ(Wrap(L"ab cd", 10), (Lines{L"a", L"b", L"", L"c", L"d"}));
    EXPECT_EQ(Wrap(L"xyz", 0), (Lines{L"x", L"y", L"z"}));
    EXPECT_EQ(Wrap(L"xy", -10), (Lines{L"x", L"y"}));
}

TEST(WrapTextLines, NoFontGivesNoLines)
{
    std::vector<std::wstring> lines{L"old"};
    Lark::WrapTextLines(lines, nullptr, L"text", 100);
    EXPECT_TRUE(lines.empty());
}
