#pragma once
// The interface through which text is measured and drawn, and the greedy word
// wrap that multi-line texts use.

#include <functional>
#include <string>
#include <vector>

#include "framework/data/Color.h"
#include "framework/data/Maths.h"

namespace Lark {

class Graphics;

class Font {
public:
    Font() = default;
    virtual ~Font();

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Loads the font from the file at path; the id is informational.
    virtual bool Load(const std::string& resourceId, const std::string& path) = 0;
    virtual float GetAscent();
    virtual float GetAscentPadding();
    // Height minus ascent.
    virtual float GetDescent();
    virtual float GetHeight();
    virtual float GetLineSpacingOffset();
    // Height plus the line-spacing offset.
    virtual float GetLineSpacing();
    virtual float StringWidth(const std::wstring& text);
    virtual float CharWidth(wchar_t c);
    // No kerning is applied: the previous character never changes the width.
    virtual float CharWidthKern(wchar_t c, wchar_t previous);
    // Draws the text with its pen starting at x and its baseline at y, both
    // before the transform. The text may be rewritten (missing glyphs).
    virtual void DrawGlyphs(Graphics& g, float x, float y, const LarkMatrix3& transform,
                            std::wstring& text, const Color& colour);
    virtual bool HasChar(wchar_t c);

    const std::string& GetFilePath() const { return filePath; }
    void SetFilePath(const std::string& path) { filePath = path; }
    const std::string& GetResourceId() const { return resourceId; }
    void SetResourceId(const std::string& id) { resourceId = id; }

protected:
    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;
    std::string filePath;
    std::string resourceId;
};

// Breaks text into lines no wider than maxWidth: at line feeds, at the last
// space before the overflow, or inside a word too long for a line. Every line
// holds at least one character, so the call always ends.
void WrapTextLines(std::vector<std::wstring>& lines, Font* font, const std::wstring& text,
                   float maxWidth);
// The same, asking giveUp every few thousand characters: when it answers
// true the wrap stops there and returns false, with the lines made so far.
bool WrapTextLines(std::vector<std::wstring>& lines, Font* font, const std::wstring& text, float maxWidth,
                   const std::function<bool()>& giveUp);

}  // namespace Lark
