#include "framework/scene/RenderableString2.h"

#include <algorithm>

#include "framework/app/LarkAppBase.h"
#include "framework/data/StringUtils.h"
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
        WrapTextLines(pieces, font, text, wrapWidth);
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
    y += font->GetAscent();
    const float spacing = font->GetLineSpacing();
    ClipDrawWatcher* const watcher = GetClipDrawWatcher();
    if (watcher) watcher->TextBegins(*this);
    for (Line& line : lines) {
        float x = 0.0f;
        switch (hAlign) {
        case kAlignLeft: x = -w / 2.0f; break;
        case kAlignCenter: x = (w - line.width) / 2.0f - w / 2.0f; break;
        case kAlignRight: x = w - line.width - w / 2.0f; break;
        default: break;
        }
        font->DrawGlyphs(*g, x, y, world, line.text, effectiveColor);
        y += spacing;
    }
    if (watcher) watcher->TextEnds(*this);
}

}  // namespace Lark
