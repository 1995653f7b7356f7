/*
 * Measures and draws strings with glyphs cut from one font image. Glyph lookup goes through a map
 * that owns the glyphs and a paged table of raw pointers into it, so both change together.
 * Measuring and drawing share that lookup, and a character without a glyph is bound to a fallback
 * on first use, which changes the font's tables. Drawing walks the text once, collects one item
 * per emitted glyph and submits them as a single batch, either through the caller's matrix or
 * snapped to whole pixels.
 */
#include "framework/graphics/SimpleFont.h"

#include <vector>

#include "framework/app/LarkAppBase.h"
#include "framework/data/UTFReader.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"

namespace Lark {

namespace {

// Drawn where a character has no glyph, when the font has "_".
const std::wstring kMissingGlyphMark(18, L'_');

}  // namespace

SimpleFont::~SimpleFont() = default;

float SimpleFont::GetAscent() { return static_cast<float>(ascent) * correctionY; }
float SimpleFont::GetAscentPadding() { return static_cast<float>(ascentPadding) * correctionY; }
// Derived, so ascent plus descent always gives the height: a scaled height of 20 with an ascent of
// 15 leaves 5.
float SimpleFont::GetDescent() { return GetHeight() - GetAscent(); }
float SimpleFont::GetHeight() { return static_cast<float>(height) * correctionY; }
float SimpleFont::GetLineSpacingOffset()
{
    return static_cast<float>(lineSpacingOffset) * correctionY;
}
float SimpleFont::GetLineSpacing() { return GetHeight() + GetLineSpacingOffset(); }

// Folds the character, then splits a code below 0x10000 into page and slot: 0x20AC reads slot 0xAC
// of page 0x20. A page that was never created means no glyph. Higher codes are looked up in the
// map.
const FontGlyph* SimpleFont::FindGlyph(wchar_t c) const
{
    c = Fold(c);
    const auto code = static_cast<uint32_t>(c);
    if (code < 0x10000u) {
        const std::unique_ptr<const FontGlyph*[]>& page = quickPages[code >> 8];
        return page ? page[code & 0xFFu] : nullptr;
    }
    auto it = glyphMap.find(c);
    return it == glyphMap.end() ? nullptr : it->second.get();
}

// Takes the character as given, so callers that want FindGlyph to see the entry pass it already
// folded. With keep set, an existing entry wins and neither table changes; otherwise the new glyph
// replaces it in both.
void SimpleFont::SetGlyphEntry(wchar_t c, const std::shared_ptr<FontGlyph>& glyph, bool keep)
{
    auto [entry, added] = glyphMap.emplace(c, glyph);
    if (!added) {
        if (keep) return;
        entry->second = glyph;
    }
    const auto code = static_cast<uint32_t>(c);
    if (code >= 0x10000u) return;
    std::unique_ptr<const FontGlyph*[]>& page = quickPages[code >> 8];
    if (!page) page = std::make_unique<const FontGlyph*[]>(256);  // all null
    // The page holds a bare pointer; the shared pointer in glyphMap keeps the glyph alive.
    page[code & 0xFFu] = glyph.get();
}

// The pages must go together with the map, or they would still point at glyphs the map has
// released.
void SimpleFont::ClearGlyphEntries()
{
    glyphMap.clear();
    for (std::unique_ptr<const FontGlyph*[]>& page : quickPages) page.reset();
}

float SimpleFont::StringWidth(const std::wstring& text)
{
    float width = 0.0f;
    wchar_t previous = 0;
    for (wchar_t c : text) {
        width += CharWidthKern(Fold(c), previous);
        previous = c;
    }
    return width;
}

float SimpleFont::CharWidth(wchar_t c) { return CharWidthKern(c, 0); }

// Measuring can alter the font: once the fallback is bound here, FindGlyph succeeds for that
// character, and ForEachDrawnGlyph then emits one glyph for it instead of the run of underscores.
float SimpleFont::CharWidthKern(wchar_t c, wchar_t /*previous*/)
{
    const FontGlyph* glyph = FindGlyph(c);
    // A character without a glyph measures as the glyph drawing will give
    // it, so that a text is wrapped and placed as it is drawn. A line feed
    // ends a line and character 0 is never drawn: they keep no width.
    if (!glyph && c != 0 && c != L'\n') {
        bool underscores = false;
        glyph = BindFallback(Fold(c), underscores);
    }
    return glyph ? static_cast<float>(glyph->advance) * correctionX : 0.0f;
}

// Asks the map for the exact character, without folding. A character that BindFallback has bound
// counts as present.
bool SimpleFont::HasChar(wchar_t c)
{
    auto it = glyphMap.find(c);
    return it != glyphMap.end() && it->second != nullptr;
}

// Unlike the width, an offset never binds a fallback; without a glyph it is 0.
float SimpleFont::GetGlyphOffsetX(wchar_t c)
{
    const FontGlyph* glyph = FindGlyph(c);
    return glyph ? static_cast<float>(glyph->offsetX) * correctionX : 0.0f;
}

float SimpleFont::GetGlyphOffsetY(wchar_t c)
{
    const FontGlyph* glyph = FindGlyph(c);
    return glyph ? static_cast<float>(glyph->offsetY) * correctionY : 0.0f;
}

// Prefers the underscore glyph, else takes the first non-null entry the map yields, and records it
// under c so that later lookups hit directly. Expects c already folded, as FindGlyph searches by
// the folded code. Returns null and binds nothing when the font has no glyphs at all.
const FontGlyph* SimpleFont::BindFallback(wchar_t c, bool& useUnderscores)
{
    useUnderscores = false;
    auto underscore = glyphMap.find(L'_');
    if (underscore != glyphMap.end() && underscore->second) {
        SetGlyphEntry(c, underscore->second);
        useUnderscores = true;
        return underscore->second.get();
    }
    for (auto& entry : glyphMap) {
        if (entry.second) {
            std::shared_ptr<FontGlyph> lowest = entry.second;
            // This may insert into the map being iterated, so the loop is left straight
            // afterwards.
            SetGlyphEntry(c, lowest);
            return lowest.get();
        }
    }
    return nullptr;
}

// Calls emit for each glyph in drawing order, and may replace the caller's text. With "_" in the
// font and no glyph for "?", "a?b" becomes "a", 18 underscores and "b", 20 characters, and 20
// glyphs are emitted in this same pass.
template <class Emit>
void SimpleFont::ForEachDrawnGlyph(std::wstring& text, Emit emit)
{
    // The text is rewritten only when a character meets its fallback of
    // underscores here: then it is copied once, as it is walked.
    std::wstring rewritten;
    bool rewriting = false;
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = Fold(text[i]);
        const FontGlyph* glyph = c == 0 ? nullptr : FindGlyph(c);
        if (!glyph && c != 0) {
            bool underscores = false;
            const FontGlyph* fallback = BindFallback(c, underscores);
            if (fallback && underscores) {
                if (!rewriting) {
                    rewritten.reserve(length + kMissingGlyphMark.size());
                    // Copies only the part before i; the current character is replaced by the
                    // underscores, and later ones are appended as they are reached.
                    rewritten.assign(text, 0, i);
                    rewriting = true;
                }
                rewritten.append(kMissingGlyphMark);
                for (size_t k = 0; k < kMissingGlyphMark.size(); ++k) emit(*fallback);
                continue;
            }
            // Drawn with its fallback from the next call on.
        }
        // Keeps the original character rather than its folded form, including character 0, which
        // draws nothing.
        if (rewriting) rewritten.push_back(text[i]);
        if (glyph) emit(*glyph);
    }
    // Swapped only after the walk, because the loop still reads text by index.
    if (rewriting) text.swap(rewritten);
}

// Here y is the baseline: glyph tops are placed from y minus the scaled ascent. The text may come
// back rewritten by ForEachDrawnGlyph.
void SimpleFont::DrawGlyphs(Graphics& g, float x, float y, const LarkMatrix3& transform,
                            std::wstring& text, const Color& colour)
{
    // Nearly transparent text returns before the walk, so it neither binds fallbacks nor rewrites
    // the text.
    if (colour.alpha < 3 || glyphMap.empty() || text.empty() || !image) return;

    Renderer* renderer = CurrentRenderer();
    const bool backTarget = AppInstance != nullptr && AppInstance->UsesBackRenderTarget();
    const bool windowed = renderer == nullptr || !renderer->IsFullscreen();
    // Whole-pixel drawing is possible only without filtering, rotation or scaling, and is used
    // with a back render target or outside fullscreen. Having no renderer counts as windowed.
    if (!filtering && transform.IsTranslationOnly() && (backTarget || windowed)) {
        const LarkVector2 t = transform.GetTranslation();
        DrawGlyphsPixelAligned(g, x + t.x, y + t.y, text, colour);
        return;
    }

    const Matrix3x3 matrix = transform.GetMatrix();
    g.SetColor(colour);
    g.SetDrawMode(0);
    g.SetRenderFlag(true);
    g.SetAlphaBlend(true);
    g.SetLinearFilter(filtering != 0);
    g.SetPixelSnap(false);
    g.SetWrapMode(1);

    // Turns pixel rectangles of the font image into fractions of it: rectX 64 in an image 256 wide
    // gives 0.25.
    const float iw = 1.0f / image->GetWidth();
    const float ih = 1.0f / image->GetHeight();
    const uint32_t packed = colour.ToARGB();
    const float top = y - static_cast<float>(ascent) * correctionY;
    float penX = x;
    std::vector<ImageBatchItem> items;
    items.reserve(text.size());
    ForEachDrawnGlyph(text, [&](const FontGlyph& glyph) {
        const float w = static_cast<float>(glyph.rectWidth) * correctionX;
        const float h = static_cast<float>(glyph.rectHeight) * correctionY;
        // Batch items are quads centred on their matrix origin, so the translation goes to the
        // glyph's centre, not its corner. With the pen at 10, an offset of 2 and a width of 8,
        // centreX is 16.
        const float centreY = static_cast<float>(glyph.offsetY) * correctionY + top + h * 0.5f;
        const float centreX = static_cast<float>(glyph.offsetX) * correctionX + penX + w * 0.5f;
        ImageBatchItem item;
        MakeTranslationMatrix3(centreX, centreY).Multiply(matrix, item.matrix);
        item.width = w;
        item.height = h;
        item.srcX = static_cast<float>(glyph.rectX) * iw;
        item.srcY = static_cast<float>(glyph.rectY) * ih;
        item.srcW = static_cast<float>(glyph.rectWidth) * iw;
        item.srcH = static_cast<float>(glyph.rectHeight) * ih;
        item.colour = packed;
        items.push_back(item);
        penX += static_cast<float>(glyph.advance) * correctionX;
    });
    if (!items.empty()) g.DrawImageBatch(image.get(), items.data(), static_cast<int>(items.size()));
}

// Works in device pixels: view scale and translation are folded into the pen position and
// neutralised during the draw, then put back. Glyph sizes and advances are used unscaled, without
// the correction factors, so one image pixel covers one device pixel.
void SimpleFont::DrawGlyphsPixelAligned(Graphics& g, float x, float y, std::wstring& text,
                                        const Color& colour)
{
    if (glyphMap.empty() || text.empty() || !image) return;
    g.SetColor(colour);
    g.SetDrawMode(0);
    g.SetRenderFlag(true);
    g.SetAlphaBlend(true);
    g.SetLinearFilter(false);
    g.SetPixelSnap(false);
    g.SetWrapMode(1);

    Renderer* renderer = CurrentRenderer();
    LarkVector2 viewScale{1.0f, 1.0f};
    FloatRect clip;
    if (renderer) {
        // The scale is saved before it is reset, and the clip rectangle is multiplied by it so
        // that it still covers the same area at scale 1.
        viewScale = renderer->GetViewScale();
        renderer->SetViewScale(1.0f, 1.0f);
        clip = renderer->GetClipRect();
        renderer->SetClipRect(clip.x * viewScale.x, clip.y * viewScale.y, clip.width * viewScale.x,
                              clip.height * viewScale.y);
    }
    const float transX = g.GetTransX();
    const float transY = g.GetTransY();
    // The translation is added to the pen below, so leaving it set would apply it twice.
    g.SetTranslation(0.0f, 0.0f);

    // Whole pixels; 64 bits so that no glyph metric of a script can overflow.
    long long penX = static_cast<int>((transX + x) * viewScale.x + 0.5f);
    // Adding 0.5 before the truncating cast rounds non-negative positions to the nearest pixel:
    // (10 + 2.3) * 2 + 0.5 = 25.1 gives 25.
    const long long penY = static_cast<int>((transY + y) * viewScale.y + 0.5f);
    const float iw = 1.0f / image->GetWidth();
    const float ih = 1.0f / image->GetHeight();
    const uint32_t packed = colour.ToARGB();
    std::vector<ImageQuadItem> items;
    items.reserve(text.size());
    ForEachDrawnGlyph(text, [&](const FontGlyph& glyph) {
        ImageQuadItem item;
        item.x = static_cast<float>(glyph.offsetX + penX);
        // Widened before the subtraction so that it is done in 64 bits; penY is the baseline, and
        // the unscaled ascent leads up to the top of the line.
        item.y = static_cast<float>(static_cast<long long>(glyph.offsetY) - ascent + penY);
        item.width = static_cast<float>(glyph.rectWidth);
        item.height = static_cast<float>(glyph.rectHeight);
        item.srcX = static_cast<float>(glyph.rectX) * iw;
        item.srcY = static_cast<float>(glyph.rectY) * ih;
        item.srcW = static_cast<float>(glyph.rectWidth) * iw;
        item.srcH = static_cast<float>(glyph.rectHeight) * ih;
        item.colour = packed;
        items.push_back(item);
        penX += glyph.advance;
    });
    if (!items.empty()) g.DrawImageQuads(image.get(), items.data(), static_cast<int>(items.size()));

    if (renderer) {
        // Restored only after the batch has been handed over; the saved clip is in the original
        // units, so the view scale goes back first.
        renderer->SetViewScale(viewScale.x, viewScale.y);
        renderer->SetClipRect(clip.x, clip.y, clip.width, clip.height);
    }
    g.SetTranslation(transX, transY);
}

}  // namespace Lark
