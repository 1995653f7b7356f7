#pragma once
// The text content of a clip: a text looked up by key in the application's
// string table (the key itself when the table lacks it), drawn with an image
// font, broken into lines at line feeds or by word wrapping, and aligned in
// a box centred on the clip origin. The lines are laid out again lazily, at
// the first draw after the text or the wrap width changed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/Color.h"
#include "framework/data/Maths.h"
#include "framework/scene/ClipContent.h"

namespace Lark {

class Font;

class TRenderableString2 : public TRenderable {
public:
    // Horizontal alignments.
    enum : int { kAlignLeft = -1, kAlignCenter = 0, kAlignRight = 1 };
    // Vertical alignments.
    enum : int { kAlignMiddle = 0, kAlignTop = 1, kAlignBottom = 2 };

    // Lines longer than this many characters keep marks and are drawn only
    // in part: the glyphs on the screen.
    static constexpr size_t kMarkStep = 256;

    static constexpr uint32_t kNoMarks = UINT32_MAX;

    struct Line {
        std::wstring text;
        float width = 0.0f;
        // For a line longer than kMarkStep characters: where its marks start
        // in the text's marks; kNoMarks for a shorter line.
        uint32_t firstMark = kNoMarks;
    };

    // font is not owned: its resource keeps it alive.
    TRenderableString2(const std::string& textKey, Font* font);

    std::shared_ptr<TClipContent> Clone() const override;
    void Draw(Graphics* g, const LarkMatrix3& world) override;
    void SetParentColor(const Color& colour) override;

    // Looks the key up; "\n" and "\\" in the text are unescaped.
    void SetText(const std::string& textKey);
    // Clears the key; the text is unescaped.
    void SetWideText(const std::wstring& text);
    const std::string& GetTextKey() const { return key; }
    const std::wstring& GetWideText() const { return text; }
    Font* GetFont() const { return font; }

    void SetColor(const Color& colour);
    void SetColorRGBA(int r, int g, int b, int a) { SetColor(Color(r, g, b, a)); }
    const Color& GetColor() const { return ownColor; }
    const Color& GetParentColor() const { return inheritedColor; }
    const Color& GetEffectiveColor() const { return effectiveColor; }

    void SetHAlign(int align) { hAlign = align; }
    void SetVAlign(int align) { vAlign = align; }
    int GetHAlign() const { return hAlign; }
    int GetVAlign() const { return vAlign; }
    // 0 breaks only at line feeds; above 0 wraps words at that width.
    void SetWrapWidth(float width);
    float GetWrapWidth() const { return wrapWidth; }
    // The alignment box, centred on the clip origin; 0 for none.
    void SetBoxSize(const LarkVector2& size)
    {
        boxWidth = size.x;
        boxHeight = size.y;
    }

    // Rebuilds the lines when the text or the wrap width changed. A wrap
    // or a measuring given up because the program is to end leaves no lines
    // and the layout to be done.
    void Layout();
    const std::vector<Line>& GetLines() const { return lines; }
    float GetWidestLine() const { return widestLine; }
    float GetTotalHeight() const { return totalHeight; }
    bool IsDirty() const { return dirty; }

private:
    // The part of the text's own space that the context's clip shows
    // through the transform (the bounds of the clip's corners); false when
    // the transform flattens the text.
    bool VisibleBand(const Graphics& g, const LarkMatrix3& world, float& top, float& bottom, float& left,
                     float& right) const;
    void TakeText(std::wstring value);
    // Measures a piece into a line, with marks when it is long; counts the
    // characters measured into measured and answers false when the program
    // is to end meanwhile.
    bool MeasureLine(std::wstring& piece, Line& line, size_t& measured, size_t& nextCheck);
    // Draws the glyphs of a marked line whose pen cells reach into
    // [from, to) (distances from the line's start), the line starting at x.
    void DrawLinePart(Graphics& g, const LarkMatrix3& world, const Line& line, float x, float baseline, double from,
                      double to);
    void UpdateEffectiveColor() { effectiveColor = MultiplyColors(ownColor, inheritedColor); }

    std::string key;
    std::wstring text;
    Font* font;
    Color ownColor{255, 255, 255, 255};
    Color inheritedColor{255, 255, 255, 255};
    Color effectiveColor{255, 255, 255, 255};
    int hAlign = kAlignLeft;
    int vAlign = kAlignTop;
    float wrapWidth = 0.0f;
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
    bool dirty = true;
    std::vector<Line> lines;
    // Line after line, for each line longer than kMarkStep characters: the
    // pen's distance from the line's start at its characters 0, kMarkStep,
    // 2 x kMarkStep and so on.
    std::vector<double> marks;
    float widestLine = 0.0f;
    float totalHeight = 0.0f;
};

}  // namespace Lark
