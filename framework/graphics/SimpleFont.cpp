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
float SimpleFont::GetDescent() { return GetHeight() - GetAscent(); }
float SimpleFont::GetHeight() { return static_cast<float>(height) * correctionY; }
float SimpleFont::GetLineSpacingOffset()
{
    return static_cast<float>(lineSpacingOffset) * correctionY;
}
float SimpleFont::GetLineSpacing() { return GetHeight() + GetLineSpacingOffset(); }

const FontGlyph* SimpleFont::FindGlyph(wchar_t c) const
{
    auto it = glyphMap.find(Fold(c));
    return it == glyphMap.end() ? nullptr : it->second.get();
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

float SimpleFont::CharWidthKern(wchar_t c, wchar_t /*previous*/)
{
    const FontGlyph* glyph = FindGlyph(c);
    return glyph ? static_cast<float>(glyph->advance) * correctionX : 0.0f;
}

bool SimpleFont::HasChar(wchar_t c)
{
    auto it = glyphMap.find(c);
    return it != glyphMap.end() && it->second != nullptr;
}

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

const FontGlyph* SimpleFont::BindFallback(wchar_t c, bool& useUnderscores)
{
    useUnderscores = false;
    auto underscore = glyphMap.find(L'_');
    if (underscore != glyphMap.end() && underscore->second) {
        glyphMap[c] = underscore->second;
        useUnderscores = true;
        return underscore->second.get();
    }
    for (auto& entry : glyphMap) {
        if (entry.second) {
            std::shared_ptr<FontGlyph> lowest = entry.second;
            glyphMap[c] = lowest;
            return lowest.get();
        }
    }
    return nullptr;
}

const FontGlyph* SimpleFont::NextDrawnGlyph(std::wstring& text, size_t& i, wchar_t& c)
{
    while (i < text.size()) {
        c = Fold(text[i]);
        if (c == 0) {
            ++i;
            continue;
        }
        if (const FontGlyph* glyph = FindGlyph(c)) return glyph;
        bool underscores = false;
        if (BindFallback(c, underscores) && underscores) {
            text.replace(i, 1, kMissingGlyphMark);
            continue;
        }
        ++i;
    }
    return nullptr;
}

void SimpleFont::DrawGlyphs(Graphics& g, float x, float y, const LarkMatrix3& transform,
                            std::wstring& text, const Color& colour)
{
    if (colour.alpha < 3 || glyphMap.empty() || text.empty() || !image) return;

    Renderer* renderer = CurrentRenderer();
    const bool backTarget = AppInstance != nullptr && AppInstance->UsesBackRenderTarget();
    const bool windowed = renderer == nullptr || !renderer->IsFullscreen();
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

    const float iw = 1.0f / image->GetWidth();
    const float ih = 1.0f / image->GetHeight();
    const uint32_t packed = colour.ToARGB();
    const float top = y - static_cast<float>(ascent) * correctionY;
    float penX = x;
    std::vector<ImageBatchItem> items;
    items.reserve(text.size());
    size_t i = 0;
    wchar_t c = 0;
    while (const FontGlyph* glyph = NextDrawnGlyph(text, i, c)) {
        const float w = static_cast<float>(glyph->rectWidth) * correctionX;
        const float h = static_cast<float>(glyph->rectHeight) * correctionY;
        const float centreY = GetGlyphOffsetY(c) + top + h * 0.5f;
        const float centreX = GetGlyphOffsetX(c) + penX + w * 0.5f;
        ImageBatchItem item;
        MakeTranslationMatrix3(centreX, centreY).Multiply(matrix, item.matrix);
        item.width = w;
        item.height = h;
        item.srcX = static_cast<float>(glyph->rectX) * iw;
        item.srcY = static_cast<float>(glyph->rectY) * ih;
        item.srcW = static_cast<float>(glyph->rectWidth) * iw;
        item.srcH = static_cast<float>(glyph->rectHeight) * ih;
        item.colour = packed;
        items.push_back(item);
        penX += static_cast<float>(glyph->advance) * correctionX;
        ++i;
    }
    if (!items.empty()) g.DrawImageBatch(image.get(), items.data(), static_cast<int>(items.size()));
}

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
        viewScale = renderer->GetViewScale();
        renderer->SetViewScale(1.0f, 1.0f);
        clip = renderer->GetClipRect();
        renderer->SetClipRect(clip.x * viewScale.x, clip.y * viewScale.y, clip.width * viewScale.x,
                              clip.height * viewScale.y);
    }
    const float transX = g.GetTransX();
    const float transY = g.GetTransY();
    g.SetTranslation(0.0f, 0.0f);

    // Whole pixels; 64 bits so that no glyph metric of a script can overflow.
    long long penX = static_cast<int>((transX + x) * viewScale.x + 0.5f);
    const long long penY = static_cast<int>((transY + y) * viewScale.y + 0.5f);
    const float iw = 1.0f / image->GetWidth();
    const float ih = 1.0f / image->GetHeight();
    const uint32_t packed = colour.ToARGB();
    std::vector<ImageQuadItem> items;
    items.reserve(text.size());
    size_t i = 0;
    wchar_t c = 0;
    while (const FontGlyph* glyph = NextDrawnGlyph(text, i, c)) {
        ImageQuadItem item;
        item.x = static_cast<float>(glyph->offsetX + penX);
        item.y = static_cast<float>(static_cast<long long>(glyph->offsetY) - ascent + penY);
        item.width = static_cast<float>(glyph->rectWidth);
        item.height = static_cast<float>(glyph->rectHeight);
        item.srcX = static_cast<float>(glyph->rectX) * iw;
        item.srcY = static_cast<float>(glyph->rectY) * ih;
        item.srcW = static_cast<float>(glyph->rectWidth) * iw;
        item.srcH = static_cast<float>(glyph->rectHeight) * ih;
        item.colour = packed;
        items.push_back(item);
        penX += glyph->advance;
        ++i;
    }
    if (!items.empty()) g.DrawImageQuads(image.get(), items.data(), static_cast<int>(items.size()));

    if (renderer) {
        renderer->SetViewScale(viewScale.x, viewScale.y);
        renderer->SetClipRect(clip.x, clip.y, clip.width, clip.height);
    }
    g.SetTranslation(transX, transY);
}

}  // namespace Lark
