/*
 * Supplies default font metrics and the line wrap built on them. CharWidth goes through the
 * virtual StringWidth, so a subclass that overrides StringWidth gets character widths too. The
 * wrap adds up CharWidth over the current line and cuts the line when the sum reaches the limit.
 */
#include "framework/graphics/Font.h"

namespace Lark {

Font::~Font() = default;

float Font::GetAscent() { return static_cast<float>(ascent); }
float Font::GetAscentPadding() { return static_cast<float>(ascentPadding); }
float Font::GetDescent() { return static_cast<float>(height - ascent); }
float Font::GetHeight() { return static_cast<float>(height); }
float Font::GetLineSpacingOffset() { return static_cast<float>(lineSpacingOffset); }
float Font::GetLineSpacing() { return static_cast<float>(height + lineSpacingOffset); }
float Font::StringWidth(const std::wstring& /*text*/) { return 0.0f; }
float Font::CharWidth(wchar_t c) { return StringWidth(std::wstring(1, c)); }
float Font::CharWidthKern(wchar_t c, wchar_t /*previous*/) { return CharWidth(c); }
void Font::DrawGlyphs(Graphics& /*g*/, float /*x*/, float /*y*/, const LarkMatrix3& /*transform*/,
                      std::wstring& /*text*/, const Color& /*colour*/)
{
}
bool Font::HasChar(wchar_t /*c*/) { return false; }

void WrapTextLines(std::vector<std::wstring>& lines, Font* font, const std::wstring& text,
                   float maxWidth)
{
    WrapTextLines(lines, font, text, maxWidth, {});
}

bool WrapTextLines(std::vector<std::wstring>& lines, Font* font, const std::wstring& text, float maxWidth,
                   const std::function<bool()>& giveUp)
{
    lines.clear();
    if (!font) return true;
    const size_t length = text.size();
    size_t start = 0;
    long lastSpace = -1;
    float width = 0.0f;
    size_t i = 0;
    // The callback is first asked at index 4096 or just after. Since i can move back to a line
    // start, the next check is counted from the current i.
    size_t nextCheck = 4096;
    while (i < length) {
        if (i >= nextCheck) {
            nextCheck = i + 4096;
            if (giveUp && giveUp()) return false;
        }
        const wchar_t c = text[i];
        width += font->CharWidth(c);
        if (c == L'\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
            width = 0.0f;
            ++i;
            continue;
        }
        if (c == L' ') lastSpace = static_cast<long>(i);
        // The comparison is strict: with characters 10 wide and a limit of 30, "abcd" becomes "ab"
        // and "cd", because "abc" reaches 30.
        if (width < maxWidth) {
            if (i + 1 == length) {
                // The remaining text is added here, so "a\n" gives the single line "a" and empty
                // text gives none.
                lines.push_back(text.substr(start));
                return true;
            }
            ++i;
            continue;
        }
        if (c == L' ') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
            width = 0.0f;
            ++i;
        } else if (lastSpace > static_cast<long>(start)) {
            lines.push_back(text.substr(start, static_cast<size_t>(lastSpace) - start));
            start = static_cast<size_t>(lastSpace) + 1;
            width = 0.0f;
            // Going back to the new start measures the characters after the space again, now as
            // part of the next line.
            i = start;
        } else if (i == start) {
            // A character as wide as the whole line: it gets a line of its
            // own, or the walk would stand still.
            lines.push_back(text.substr(start, 1));
            start = i + 1;
            width = 0.0f;
            ++i;
        } else {
            lines.push_back(text.substr(start, i - start));
            // i stays put, so the character that did not fit is measured again as the first of the
            // next line.
            start = i;
            width = 0.0f;
        }
    }
    return true;
}

}  // namespace Lark
