#pragma once
// An image font: every glyph is a rectangle of one image, described by a
// descriptor script (see SimpleFontScript.cpp for the reader).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Font.h"

namespace Lark {

class Image;
class UTFReader;

struct FontGlyph {
    wchar_t character = 0;
    int32_t rectX = 0;
    int32_t rectY = 0;
    int32_t rectWidth = 0;
    int32_t rectHeight = 0;
    int32_t offsetX = 0;  // from the pen position
    int32_t offsetY = 0;  // from the top of the line
    int32_t advance = 0;
};

class SimpleFont : public Font {
public:
    SimpleFont() = default;
    ~SimpleFont() override;

    bool Load(const std::string& resourceId, const std::string& path) override;
    float GetAscent() override;
    float GetAscentPadding() override;
    float GetDescent() override;
    float GetHeight() override;
    float GetLineSpacingOffset() override;
    float GetLineSpacing() override;
    float StringWidth(const std::wstring& text) override;
    float CharWidth(wchar_t c) override;
    // The advance of the character's glyph. A character without one (other
    // than 0 and the line feed) is bound to its fallback first, as drawing
    // would bind it, and measures as that glyph: its width is known before
    // a text is wrapped, and drawing then uses the same glyph.
    float CharWidthKern(wchar_t c, wchar_t previous) override;
    // A character without a glyph met here for the first time is bound to
    // its fallback: with "_" in the font it is drawn as 18 underscores this
    // once and the text is rewritten to hold them; otherwise it is skipped
    // this once. Measured texts have their characters bound already.
    void DrawGlyphs(Graphics& g, float x, float y, const LarkMatrix3& transform, std::wstring& text,
                    const Color& colour) override;
    bool HasChar(wchar_t c) override;

    void SetCorrectionScale(float x, float y)
    {
        correctionX = x;
        correctionY = y;
    }
    void SetUpperCase(bool on) { upperCase = on ? 1 : 0; }
    void SetFiltering(bool on) { filtering = on ? 1 : 0; }
    void SetCorrectCharWidths(bool on) { correctCharWidths = on ? 1 : 0; }

    // The glyph's offsets times the correction scale (0 without a glyph).
    float GetGlyphOffsetX(wchar_t c);
    float GetGlyphOffsetY(wchar_t c);

    // Loading (descriptor script reader).
    bool ParseScript();
    bool ParseCommand(const std::wstring& line);
    bool ParseCharList();
    bool ParseWidthList();
    bool ParseRectList();
    bool ParseOffsetList();
    bool SkipKerningPairs();
    bool SkipKerningValues();
    bool ParseMainLayer();
    bool ParseIntTuple(int values[4]);
    bool ParseLayerValue(const wchar_t* keyword, int& out);

    // Reads a script from memory as Load does from a file, without fetching
    // the image; false when the script is malformed. For checking scripts.
    bool ParseScriptMemory(const void* data, size_t size);

    const std::string& GetScriptPath() const { return scriptPath; }
    const std::string& GetLayerName() const { return layerName; }
    int GetPointSize() const { return pointSize; }
    const std::shared_ptr<Image>& GetImage() const { return image; }
    size_t GetGlyphCount() const { return glyphMap.size(); }
    // The glyph drawn for c (after upper-casing), or null.
    const FontGlyph* FindGlyph(wchar_t c) const;
    // The image id of the font's picture: the script's folder, "\", "_" and
    // the layer name, with back-slashes as separators.
    static std::string ImageIdFor(const std::string& scriptPath, const std::string& layer);

    void DrawGlyphsPixelAligned(Graphics& g, float x, float y, std::wstring& text,
                                const Color& colour);

private:
    wchar_t Fold(wchar_t c) const { return (upperCase && c >= L'a' && c <= L'z') ? c - 32 : c; }
    // Finishes a parsed script: glyph widths, the map and the height.
    void BuildGlyphMap();
    // Sets c's entry in the glyph map (and its quick page); keeps an entry
    // there already when keep is set.
    void SetGlyphEntry(wchar_t c, const std::shared_ptr<FontGlyph>& glyph, bool keep = false);
    void ClearGlyphEntries();
    // The glyph for a character without one, bound in the map for later
    // calls; null when the font has no glyph at all.
    const FontGlyph* BindFallback(wchar_t c, bool& useUnderscores);
    // A list of (a, b, ...) tuples; store fills the n-th glyph from the
    // n-th tuple.
    bool ParseTupleList(void (*store)(FontGlyph& glyph, const int values[4]));
    // Calls emit with each glyph drawn for the text, in order: character 0
    // is skipped, a character without a glyph gets its fallback. Where that
    // is 18 underscores the text is rewritten to hold them (in one copy of
    // the text, however many characters are replaced).
    template <class Emit>
    void ForEachDrawnGlyph(std::wstring& text, Emit emit);

    std::string scriptPath;
    std::string layerName;
    std::map<wchar_t, std::shared_ptr<FontGlyph>> glyphMap;
    // The glyph map's entries below U+10000 again, in pages of 256 made as
    // entries come: a look-up reads two places, however large the map has
    // grown (a fallback is bound for every character met without a glyph).
    std::array<std::unique_ptr<const FontGlyph*[]>, 256> quickPages;
    std::vector<std::shared_ptr<FontGlyph>> glyphList;
    int32_t pointSize = 0;
    std::shared_ptr<Image> image;
    std::shared_ptr<UTFReader> reader;
    float correctionX = 1.0f;
    float correctionY = 1.0f;
    unsigned char upperCase = 0;
    unsigned char filtering = 0;
    unsigned char correctCharWidths = 0;
};

}  // namespace Lark
