#include "framework/scene/RenderableString2.h"

#include <algorithm>
#include <cmath>

#include "framework/app/LarkAppBase.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/FloatRect.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/scene/ClipDrawWatcher.h"
#include "framework/scene/SceneMemory.h"

namespace Lark {

namespace {

// The application's text for the key, or the key itself.
std::wstring LookUp(const std::string& key)
{
    std::wstring out;
    if (AppInstance && AppInstance->FindString(key, out)) return out;
    return ToWideString(key);
}

}  // namespace

TRenderableString2::TRenderableString2(const std::string& textKey, Font* textFont) : key(textKey), font(textFont)
{
    TakeText(LookUp(key));
}

std::shared_ptr<TClipContent> TRenderableString2::Clone() const
{
    return MakeSceneObject<TRenderableString2>(*this);
}

void TRenderableString2::TakeText(std::wstring value)
{
    UnescapeText(value);
    text = std::move(value);
    dirty = true;
}

void TRenderableString2::SetText(const std::string& textKey)
{
    key = textKey;
    TakeText(LookUp(key));
}

void TRenderableString2::SetWideText(const std::wstring& value)
{
    key.clear();
    TakeText(value);
}

void TRenderableString2::SetColor(const Color& colour)
{
    ownColor = colour;
    UpdateEffectiveColor();
}

void TRenderableString2::SetParentColor(const Color& colour)
{
    inheritedColor = colour;
    UpdateEffectiveColor();
}

void TRenderableString2::SetWrapWidth(float width)
{
    if (width == wrapWidth) return;
    wrapWidth = width;
    dirty = true;
}

void TRenderableString2::Layout()
{
    if (!dirty) return;
    dirty = false;
    lines.clear();
    widestLine = 0.0f;
    totalHeight = 0.0f;
    if (!font || text.empty()) return;
    std::vector<std::wstring> pieces;
    if (wrapWidth > 0.0f) {
        // Megabytes of text take a while to wrap: the wrap gives up when
        // the program is to end meanwhile, and the text stays to be laid out.
        if (!WrapTextLines(pieces, font, text, wrapWidth, [] { return IsQuitPending(); })) {
            dirty = true;
            return;
        }
    } else {
        SplitWideString(text, pieces, L"\n", false);
    }
    totalHeight = font->GetLineSpacing() * static_cast<float>(pieces.size());
    lines.reserve(pieces.size());
    for (std::wstring& piece : pieces) {
        const float width = font->StringWidth(piece);
        lines.push_back(Line{std::move(piece), width});
        widestLine = std::max(widestLine, width);
    }
}

bool TRenderableString2::VisibleBand(const Graphics& g, const LarkMatrix3& world, float& top, float& bottom,
                                     float& left, float& right) const
{
    // The screen's clip, less the context's translation, taken back through
    // the world transform: the bounds of its corners in the text's own
    // space. A transform that flattens the text shows nothing of it.
    const double a = world.m[0][0], b = world.m[0][1], c = world.m[1][0], d = world.m[1][1];
    const double det = a * d - b * c;
    if (!(std::abs(det) > 1e-12)) return false;
    const FloatRect& clip = g.GetClipRect();
    const double x0 = clip.x - g.GetTransX() - world.m[2][0];
    const double y0 = clip.y - g.GetTransY() - world.m[2][1];
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (int corner = 0; corner < 4; ++corner) {
        const double qx = x0 + ((corner == 1 || corner == 2) ? clip.width : 0.0f);
        const double qy = y0 + (corner >= 2 ? clip.height : 0.0f);
        // (px, py) x [[a, b], [c, d]] = (qx, qy), solved for the point.
        const double px = (qx * d - qy * c) / det;
        const double py = (qy * a - qx * b) / det;
        minX = corner == 0 ? px : std::min(minX, px);
        maxX = corner == 0 ? px : std::max(maxX, px);
        minY = corner == 0 ? py : std::min(minY, py);
        maxY = corner == 0 ? py : std::max(maxY, py);
    }
    top = static_cast<float>(minY);
    bottom = static_cast<float>(maxY);
    left = static_cast<float>(minX);
    right = static_cast<float>(maxX);
    return true;
}

void TRenderableString2::Draw(Graphics* g, const LarkMatrix3& world)
{
    if (!g || !font || text.empty()) return;
    Layout();
    g->SetColor(effectiveColor);
    g->SetFont(font);
    const float w = boxWidth > 0.0f ? boxWidth : 0.0f;
    const float h = boxHeight > 0.0f ? boxHeight : 0.0f;
    float y = 0.0f;
    switch (vAlign) {
    case kAlignTop: y = -h / 2.0f; break;
    case kAlignMiddle: y = (h - totalHeight) / 2.0f - h / 2.0f; break;
    case kAlignBottom: y = h - totalHeight - h / 2.0f; break;
    default: break;
    }
    // y is the top of the first line; each line takes one line spacing.
    const float ascent = font->GetAscent();
    const float spacing = font->GetLineSpacing();
    const float firstBaseline = y + ascent;
    ClipDrawWatcher* const watcher = GetClipDrawWatcher();
    if (watcher) watcher->TextBegins(*this);

    // Only the lines inside the box (when it has a height) and on the screen
    // are drawn: a text of many lines costs what its visible lines cost. A
    // line counts as inside when any of it is; on the screen, a font's
    // height more on every side leaves room for glyphs that reach beyond
    // their line.
    float screenTop = 0.0f, screenBottom = 0.0f, screenLeft = 0.0f, screenRight = 0.0f;
    if (VisibleBand(*g, world, screenTop, screenBottom, screenLeft, screenRight)) {
        const float margin = std::max(font->GetHeight(), spacing);
        float top = screenTop - margin;
        float bottom = screenBottom + margin;
        const float band = std::max(spacing, font->GetHeight());
        if (h > 0.0f) {
            top = std::max(top, -h / 2.0f);
            bottom = std::min(bottom, h / 2.0f);
        }
        // Lines [first, end) may show; each is tested again below.
        size_t first = 0;
        size_t end = lines.size();
        if (spacing > 0.0f) {
            const double from = std::floor((static_cast<double>(top) - y - band) / spacing);
            const double to = std::ceil((static_cast<double>(bottom) - y) / spacing) + 1.0;
            const double count = static_cast<double>(lines.size());
            first = static_cast<size_t>(std::clamp(from, 0.0, count));
            end = static_cast<size_t>(std::clamp(to, 0.0, count));
        }
        for (size_t i = first; i < end; ++i) {
            Line& line = lines[i];
            const float baseline = firstBaseline + spacing * static_cast<float>(i);
            const float lineTop = baseline - ascent;
            if (lineTop >= bottom || lineTop + band <= top) continue;
            float x = 0.0f;
            switch (hAlign) {
            case kAlignLeft: x = -w / 2.0f; break;
            case kAlignCenter: x = (w - line.width) / 2.0f - w / 2.0f; break;
            case kAlignRight: x = w - line.width - w / 2.0f; break;
            default: break;
            }
            if (x >= screenRight + margin || x + line.width <= screenLeft - margin) continue;
            font->DrawGlyphs(*g, x, baseline, world, line.text, effectiveColor);
        }
    }
    if (watcher) watcher->TextEnds(*this);
}

}  // namespace Lark
