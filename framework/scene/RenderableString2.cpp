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

// How many characters are laid out between two looks for a request to end
// the program.
constexpr size_t kLayoutQuitCheckCharacters = 4096;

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
    marks.clear();
    widestLine = 0.0f;
    totalHeight = 0.0f;
    if (!font || text.empty()) return;
    // Megabytes of text take a while to wrap and measure: the work gives up
    // when the program is to end meanwhile, and the text stays to be laid
    // out.
    std::vector<std::wstring> pieces;
    if (wrapWidth > 0.0f) {
        if (!WrapTextLines(pieces, font, text, wrapWidth, [] { return IsQuitPending(); })) {
            dirty = true;
            return;
        }
    } else {
        SplitWideString(text, pieces, L"\n", false);
    }
    lines.resize(pieces.size());
    size_t measured = 0;
    size_t nextCheck = kLayoutQuitCheckCharacters;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!MeasureLine(pieces[i], lines[i], measured, nextCheck)) {
            lines.clear();
            marks.clear();
            widestLine = 0.0f;
            dirty = true;
            return;
        }
        widestLine = std::max(widestLine, lines[i].width);
    }
    totalHeight = font->GetLineSpacing() * static_cast<float>(lines.size());
}

bool TRenderableString2::MeasureLine(std::wstring& piece, Line& line, size_t& measured, size_t& nextCheck)
{
    const auto goOn = [&measured, &nextCheck](size_t characters) {
        measured += characters + 1;
        if (measured < nextCheck) return true;
        nextCheck = measured + kLayoutQuitCheckCharacters;
        return !IsQuitPending();
    };
    if (piece.size() <= kMarkStep) {
        line.width = font->StringWidth(piece);
        line.text = std::move(piece);
        return goOn(line.text.size());
    }
    double width = 0.0;
    line.firstMark = static_cast<uint32_t>(marks.size());
    for (size_t at = 0; at < piece.size(); at += kMarkStep) {
        marks.push_back(width);
        width += font->StringWidth(piece.substr(at, kMarkStep));
        if (!goOn(kMarkStep)) return false;
    }
    line.width = static_cast<float>(width);
    line.text = std::move(piece);
    return true;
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

    // Every line is drawn whole, its box playing no part, but only the lines
    // on the screen are handed to the font: a text of many lines costs what
    // its visible lines cost. A font's height more on every side of the
    // screen leaves room for glyphs that reach beyond their line; of a long
    // line only the glyphs on the screen are drawn, with the same margin,
    // which leaves the picture as the whole line would.
    float screenTop = 0.0f, screenBottom = 0.0f, screenLeft = 0.0f, screenRight = 0.0f;
    if (VisibleBand(*g, world, screenTop, screenBottom, screenLeft, screenRight)) {
        const float margin = std::max(font->GetHeight(), spacing);
        const float top = screenTop - margin;
        const float bottom = screenBottom + margin;
        const float band = std::max(spacing, font->GetHeight());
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
            if (line.firstMark == kNoMarks) {
                font->DrawGlyphs(*g, x, baseline, world, line.text, effectiveColor);
                continue;
            }
            // A long line: only its glyphs on the screen.
            const double from = static_cast<double>(screenLeft) - margin - x;
            const double to = static_cast<double>(screenRight) + margin - x;
            if (from < to) DrawLinePart(*g, world, line, x, baseline, from, to);
        }
    }
    if (watcher) watcher->TextEnds(*this);
}

void TRenderableString2::DrawLinePart(Graphics& g, const LarkMatrix3& world, const Line& line, float x,
                                      float baseline, double from, double to)
{
    // From the last mark at or before from, glyph by glyph to the first
    // whose pen cell reaches past from; then on while the pen is before to.
    const size_t length = line.text.size();
    const auto lineMarks = marks.begin() + line.firstMark;
    const auto after = std::upper_bound(lineMarks, lineMarks + (length + kMarkStep - 1) / kMarkStep, from);
    const size_t mark = after > lineMarks ? static_cast<size_t>(after - lineMarks) - 1 : 0;
    size_t first = mark * kMarkStep;
    double pen = lineMarks[mark];
    while (first < length) {
        const double advance = font->CharWidth(line.text[first]);
        if (pen + advance > from) break;
        pen += advance;
        ++first;
    }
    size_t last = first;
    double end = pen;
    while (last < length && end < to) end += font->CharWidth(line.text[last++]);
    if (last == first) return;
    std::wstring part = line.text.substr(first, last - first);
    font->DrawGlyphs(g, static_cast<float>(x + pen), baseline, world, part, effectiveColor);
}

}  // namespace Lark
