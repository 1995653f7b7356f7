/*
 * Turns the triangles that a recording renderer collects for one frame into a picture that can be
 * measured and sampled. Between Begin and End the recorder is the clip draw watcher; at the start
 * and end of a clip or text it takes the triangles drawn since the last such event and files them
 * under the clip, scene, button and text then open. End measures the pieces, gathers texts and
 * buttons from their ranges of pieces and sorts the pieces into a grid of screen cells. The
 * finished frame then answers what colour lies at a point, with or without texts. Pieces keep
 * their drawing order throughout, because ranges and blending rely on it.
 */
#include "screens/ScreenCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/menus/Button.h"

namespace screencheck {

// ------------------------------------------------------------ rectangles

bool Rect::Holds(const Rect& inner, float slack) const
{
    // Positive slack widens this rectangle on all four sides, so rounding at the edges does not
    // count as sticking out.
    return inner.x0 >= x0 - slack && inner.y0 >= y0 - slack && inner.x1 <= x1 + slack && inner.y1 <= y1 + slack;
}

Rect Rect::Intersect(const Rect& o) const
{
    Rect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Rectangles that do not meet would leave the left edge beyond the right one; they become the
    // default empty rectangle instead.
    if (r.Empty()) return Rect{};
    return r;
}

Rect Rect::Union(const Rect& o) const
{
    // An empty rectangle adds nothing. Without these two checks its corner would pull the bounds
    // towards it, and the loops that start from an empty ink would go wrong.
    if (o.Empty()) return *this;
    if (Empty()) return o;
    return Rect{std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

std::string Rect::Text() const
{
    char s[96];
    // Coordinates are rounded to the nearest pixel, so 9.6 is shown as 10.
    std::snprintf(s, sizeof s, "(%d,%d)-(%d,%d)", static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
                  static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
    return s;
}

Rect ScreenRect() { return Rect{0.0f, 0.0f, kScreenWidth, kScreenHeight}; }

// ------------------------------------------------------------ colours

namespace {

// Undoes the sRGB curve, which is a straight line near black and a power above it. Luminance has
// to be summed from linear values.
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Colours are packed as alpha, red, green and blue from the top byte down: 0x80FF0000 is pure red
// with an alpha of 128 / 255, about 0.5.
float Channel(uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f; }
float AlphaOf(uint32_t colour) { return Channel(colour, 24); }
Rgb RgbOf(uint32_t colour) { return Rgb{Channel(colour, 16), Channel(colour, 8), Channel(colour, 0)}; }

}  // namespace

// The weights add up to 1, so white gives 1 and black 0.
float Luminance(const Rgb& c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }

float ContrastRatio(const Rgb& a, const Rgb& b)
{
    const float la = Luminance(a);
    const float lb = Luminance(b);
    // The brighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// ------------------------------------------------------------ pictures

namespace {

uint32_t Texel(const Lark::HeadlessTexture& texture, float u, float v)
{
    const int w = texture.GetWidth();
    const int h = texture.GetHeight();
    // Takes the nearest texel without filtering. At u = 1 the product is w, one past the last
    // column, so it is clamped back; the texture must be at least one texel wide and high.
    const int x = std::clamp(static_cast<int>(std::floor(u * static_cast<float>(w))), 0, w - 1);
    const int y = std::clamp(static_cast<int>(std::floor(v * static_cast<float>(h))), 0, h - 1);
    return texture.PixelAt(x, y);
}

// What a texture holds in a block of texels: the bounds of the texels at
// least half opaque, their mean colour and the mean opacity of the block.
struct TexelStats {
    int inkX0 = 0;
    int inkY0 = 0;
    int inkX1 = 0;  // one past; inkX1 <= inkX0 when nothing is opaque
    int inkY1 = 0;
    float meanAlpha = 0.0f;
    Rgb inkColour;
    // The sum of the alphas of the ink texels, not their number: two texels at 0.5 count as 1.
    float inkCount = 0.0f;
};

using TexelKey = std::tuple<const Lark::HeadlessTexture*, int, int, int, int>;

// Pictures do not change while a walk runs; the statistics of a block are
// worked out once.
TexelStats StatsOf(const Lark::HeadlessTexture& texture, int x0, int y0, int x1, int y1)
{
    static std::mutex mutex;
    static std::map<TexelKey, TexelStats> cache;
    const TexelKey key{&texture, x0, y0, x1, y1};
    {
        // The lock covers just the lookup, not the counting. Two threads may therefore work out
        // the same block; the emplace below then keeps the first entry, and both results are
        // equal.
        std::lock_guard<std::mutex> lock(mutex);
        auto found = cache.find(key);
        if (found != cache.end()) return found->second;
    }
    TexelStats s;
    // Starts the lower bounds at the far edge so that the first ink texel pulls them in. A block
    // without ink keeps them there, with the upper bounds at 0, which callers recognise as no ink.
    s.inkX0 = x1;
    s.inkY0 = y1;
    double alphaSum = 0.0;
    double r = 0.0, g = 0.0, b = 0.0, weight = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = texture.PixelAt(x, y);
            const float a = AlphaOf(p);
            // Added before the test below, because the mean opacity covers the whole block while
            // bounds and colour come from the ink alone.
            alphaSum += a;
            if (a < 0.5f) continue;
            s.inkX0 = std::min(s.inkX0, x);
            s.inkY0 = std::min(s.inkY0, y);
            s.inkX1 = std::max(s.inkX1, x + 1);
            s.inkY1 = std::max(s.inkY1, y + 1);
            // Weighted by alpha, so that the half-transparent rims of a shape tint the mean less
            // than its solid inside.
            r += Channel(p, 16) * a;
            g += Channel(p, 8) * a;
            b += Channel(p, 0) * a;
            weight += a;
        }
    }
    const double count = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
    s.meanAlpha = count > 0.0 ? static_cast<float>(alphaSum / count) : 0.0f;
    if (weight > 0.0)
        s.inkColour = Rgb{static_cast<float>(r / weight), static_cast<float>(g / weight), static_cast<float>(b / weight)};
    s.inkCount = static_cast<float>(weight);
    std::lock_guard<std::mutex> lock(mutex);
    cache.emplace(key, s);
    return s;
}

// One tolerance serves both positions in pixels and texture coordinates.
bool Near(float a, float b) { return std::fabs(a - b) < 0.01f; }

// Six vertices that make an upright rectangle whose texture runs along its
// edges: the rectangle and the texture coordinates at its edges.
bool UprightQuad(const DrawnVertex* v, Rect& box, float& uLeft, float& uRight, float& vTop, float& vBottom)
{
    box = Rect{v[0].x, v[0].y, v[0].x, v[0].y};
    for (int i = 1; i < 6; ++i) {
        box.x0 = std::min(box.x0, v[i].x);
        box.y0 = std::min(box.y0, v[i].y);
        box.x1 = std::max(box.x1, v[i].x);
        box.y1 = std::max(box.y1, v[i].y);
    }
    if (box.Empty()) return false;
    bool left = false, right = false, top = false, bottom = false;
    for (int i = 0; i < 6; ++i) {
        const bool onLeft = Near(v[i].x, box.x0);
        const bool onRight = Near(v[i].x, box.x1);
        const bool onTop = Near(v[i].y, box.y0);
        const bool onBottom = Near(v[i].y, box.y1);
        // A vertex has to sit in a corner of the bounds. A turned rectangle has vertices part way
        // along an edge and is refused here.
        if (!(onLeft || onRight) || !(onTop || onBottom)) return false;
        if (onLeft) {
            // Vertices on one edge must agree on the texture coordinate across it; otherwise the
            // texture is turned or skewed. The flag also guards the output, which has no value
            // from here until the first vertex sets it.
            if (left && !Near(uLeft, v[i].u)) return false;
            uLeft = v[i].u;
            left = true;
        } else {
            if (right && !Near(uRight, v[i].u)) return false;
            uRight = v[i].u;
            right = true;
        }
        if (onTop) {
            if (top && !Near(vTop, v[i].v)) return false;
            vTop = v[i].v;
            top = true;
        } else {
            if (bottom && !Near(vBottom, v[i].v)) return false;
            vBottom = v[i].v;
            bottom = true;
        }
    }
    // A box narrower than the tolerance has its vertices all on the left, so right stays unset and
    // the caller falls back to sampling.
    return left && right && top && bottom;
}

float MeanVertexAlpha(const DrawnVertex* v, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += AlphaOf(v[i].colour);
    // An empty list gives 0, which lets callers pass the data of a piece without vertices.
    return n > 0 ? sum / static_cast<float>(n) : 0.0f;
}

Rgb MeanVertexRgb(const DrawnVertex* v, int n)
{
    Rgb sum;
    for (int i = 0; i < n; ++i) {
        const Rgb c = RgbOf(v[i].colour);
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
    }
    if (n > 0) {
        sum.r /= static_cast<float>(n);
        sum.g /= static_cast<float>(n);
        sum.b /= static_cast<float>(n);
    }
    return sum;
}

// Bounds, ink, opacity and colour of a piece.
void Measure(Piece& p)
{
    const size_t n = p.vertices.size();
    // Less than a triangle: box, ink, opacity and colour keep their defaults.
    if (n < 3) return;
    // The box has to be ready before the sampling further down, because Sample rejects points
    // outside it.
    p.box = Rect{p.vertices[0].x, p.vertices[0].y, p.vertices[0].x, p.vertices[0].y};
    for (const DrawnVertex& v : p.vertices) {
        p.box.x0 = std::min(p.box.x0, v.x);
        p.box.y0 = std::min(p.box.y0, v.y);
        p.box.x1 = std::max(p.box.x1, v.x);
        p.box.y1 = std::max(p.box.y1, v.y);
    }
    double opacityArea = 0.0;
    double area = 0.0;
    double r = 0.0, g = 0.0, b = 0.0, weight = 0.0;
    // Six vertices make a rectangle, so any other count goes straight to the grid.
    bool measured = n % 6 == 0;
    Rect ink;
    for (size_t i = 0; measured && i < n; i += 6) {
        const DrawnVertex* v = &p.vertices[i];
        Rect quad;
        float uL = 0, uR = 0, vT = 0, vB = 0;
        if (!UprightQuad(v, quad, uL, uR, vT, vB)) {
            measured = false;
            break;
        }
        const float vertexAlpha = MeanVertexAlpha(v, 6);
        const Rgb vertexRgb = MeanVertexRgb(v, 6);
        if (!p.texture) {
            // Without a texture the rectangle is evenly filled: opacity and colour are weighted by
            // its area, and it counts as ink as a whole or not at all.
            opacityArea += vertexAlpha * quad.Area();
            area += quad.Area();
            if (vertexAlpha >= 0.5f) ink = ink.Union(quad);
            r += vertexRgb.r * quad.Area();
            g += vertexRgb.g * quad.Area();
            b += vertexRgb.b * quad.Area();
            weight += quad.Area();
            continue;
        }
        const int tw = p.texture->GetWidth();
        const int th = p.texture->GetHeight();
        const float tL = uL * static_cast<float>(tw), tR = uR * static_cast<float>(tw);
        const float tT = vT * static_cast<float>(th), tB = vB * static_cast<float>(th);
        // The texel block is widened to whole texels. The 0.001 absorbs rounding: an edge at
        // 16.0004 ends the block at 16 and not at 17. Taking the smaller and the larger edge also
        // covers mirrored pictures.
        const int x0 = std::clamp(static_cast<int>(std::floor(std::min(tL, tR) + 0.001f)), 0, tw);
        const int x1 = std::clamp(static_cast<int>(std::ceil(std::max(tL, tR) - 0.001f)), 0, tw);
        const int y0 = std::clamp(static_cast<int>(std::floor(std::min(tT, tB) + 0.001f)), 0, th);
        const int y1 = std::clamp(static_cast<int>(std::ceil(std::max(tT, tB) - 0.001f)), 0, th);
        // Nothing of the rectangle lies on the texture after clamping, so it adds neither area nor
        // ink.
        if (x1 <= x0 || y1 <= y0) continue;
        const TexelStats s = StatsOf(*p.texture, x0, y0, x1, y1);
        // Texture and vertex opacity multiply: texels at 0.5 on average under vertices at 0.8 give
        // 0.4.
        opacityArea += s.meanAlpha * vertexAlpha * quad.Area();
        area += quad.Area();
        // Any visible vertex alpha will do here, since the half-opaque test was made on the
        // texels. A picture that is fading in thus has its full ink bounds already.
        if (s.inkX1 > s.inkX0 && s.inkY1 > s.inkY0 && vertexAlpha > 0.0f) {
            // Texel bounds back to the screen, either way round.
            auto screenX = [&](float t) { return quad.x0 + (t - tL) / (tR - tL) * quad.Width(); };
            auto screenY = [&](float t) { return quad.y0 + (t - tT) / (tB - tT) * quad.Height(); };
            // With the rectangle from 200 to 300 showing texels 0 to 50, ink from texel 10 lands
            // at 200 + 10 / 50 * 100 = 220. Mirrored, with tL = 50 and tR = 0, the same texel
            // lands at 280, so left and right may change places.
            const float ax = screenX(static_cast<float>(s.inkX0)), bx = screenX(static_cast<float>(s.inkX1));
            const float ay = screenY(static_cast<float>(s.inkY0)), by = screenY(static_cast<float>(s.inkY1));
            // Puts the edges back in order and cuts them to the rectangle, because the block was
            // widened to whole texels.
            ink = ink.Union(Rect{std::max(quad.x0, std::min(ax, bx)), std::max(quad.y0, std::min(ay, by)),
                                 std::min(quad.x1, std::max(ax, bx)), std::min(quad.y1, std::max(ay, by))});
            // The texture colour is tinted by the vertex colour, and rectangles count by the ink
            // they show.
            r += s.inkColour.r * vertexRgb.r * s.inkCount;
            g += s.inkColour.g * vertexRgb.g * s.inkCount;
            b += s.inkColour.b * vertexRgb.b * s.inkCount;
            weight += s.inkCount;
        }
    }
    if (!measured) {
        // Turned or cut shapes: sampled on a grid.
        ink = Rect{};
        // Rectangles before the one that failed may have added to the sums already, so these start
        // again from zero.
        opacityArea = 0.0;
        area = 0.0;
        r = g = b = weight = 0.0;
        // Keeps the longer side to about 128 samples but never goes finer than a pixel: 1000
        // pixels give a step of 8 and 125 samples.
        const float step = std::max(1.0f, std::ceil(std::max(p.box.Width(), p.box.Height()) / 128.0f));
        for (float y = p.box.y0 + step / 2; y < p.box.y1; y += step) {
            for (float x = p.box.x0 + step / 2; x < p.box.x1; x += step) {
                Rgb c;
                float a = 0.0f;
                // Points of the box outside the shape do not count as area, so the opacity is that
                // of the shape itself.
                if (!p.Sample(x, y, c, a)) continue;
                opacityArea += a;
                area += 1.0;
                if (a < 0.5f) continue;
                // A sample stands for the whole grid square around it, so the ink can reach half a
                // step beyond the point that was hit.
                ink = ink.Union(Rect{x - step / 2, y - step / 2, x + step / 2, y + step / 2});
                r += c.r;
                g += c.g;
                b += c.b;
                weight += 1.0;
            }
        }
    }
    p.ink = ink;
    p.opacity = area > 0.0 ? static_cast<float>(opacityArea / area) : 0.0f;
    // Without ink the colour stays at its default.
    if (weight > 0.0) p.colour = Rgb{static_cast<float>(r / weight), static_cast<float>(g / weight),
                                     static_cast<float>(b / weight)};
}

}  // namespace

bool Piece::Hit(size_t i, float x, float y, Rgb& colour, float& alpha) const
{
    // Finds how much each corner weighs at the point; the point is inside when no weight is
    // negative. On a hit, colour and alpha are those of the triangle there, and on a miss the
    // outputs are left alone.
    const DrawnVertex& a = vertices[i];
    const DrawnVertex& b = vertices[i + 1];
    const DrawnVertex& c = vertices[i + 2];
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    // d is twice the signed area, so a triangle without area is skipped before the divisions. The
    // winding does not matter, because the sign cancels out.
    if (std::fabs(d) < 1e-6f) return false;
    const float wa = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
    const float wb = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
    const float wc = 1.0f - wa - wb;
    // Slightly below zero, so that a point on the edge shared by two triangles is not lost between
    // them through rounding.
    const float e = -1e-4f;
    if (wa < e || wb < e || wc < e) return false;
    // The vertex colour is taken from the first corner and not blended across the triangle, unlike
    // the texture coordinates below.
    const uint32_t vc = a.colour;
    colour = RgbOf(vc);
    alpha = AlphaOf(vc);
    if (texture) {
        const uint32_t t = Texel(*texture, wa * a.u + wb * b.u + wc * c.u, wa * a.v + wb * b.v + wc * c.v);
        const Rgb tc = RgbOf(t);
        colour.r *= tc.r;
        colour.g *= tc.g;
        colour.b *= tc.b;
        alpha *= AlphaOf(t);
    }
    return true;
}

bool Piece::Sample(float x, float y, Rgb& colour, float& alpha) const
{
    if (!box.Contains(x, y)) return false;
    // The first triangle that holds the point answers, even if others of the same piece lie over
    // it. Writing the test as i + 2 keeps it right for lists shorter than three.
    for (size_t i = 0; i + 2 < vertices.size(); i += 3)
        if (Hit(i, x, y, colour, alpha)) return true;
    return false;
}

float Piece::CoverAt(float x, float y) const
{
    if (!box.Contains(x, y)) return 0.0f;
    // Unlike Sample this lets the triangles add up. Two layers at 0.5 let 0.25 through and cover
    // 0.75; additive ones cover by the light they bring, so black adds nothing.
    float light = 0.0f;
    float through = 1.0f;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        Rgb c;
        float a = 0.0f;
        if (!Hit(i, x, y, c, a)) continue;
        if (additive)
            light += Luminance(c) * a;
        else
            through *= 1.0f - a;
    }
    return std::min(1.0f, additive ? light : 1.0f - through);
}

// ------------------------------------------------------------ the frame

namespace {
// The cells are 32 pixels square and span 1024 by 768, so a lookup tests the pieces near a point
// and not the whole frame.
constexpr float kCell = 32.0f;
constexpr int kCellsX = 32;
constexpr int kCellsY = 24;
}  // namespace

void DrawnFrame::Finish()
{
    // Pieces are entered by rising index, so a cell lists them in drawing order. ComposeAt depends
    // on that for blending and for stopping early.
    cells.assign(kCellsX * kCellsY, {});
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Rect b = pieces[i].box.Intersect(ScreenRect());
        if (b.Empty()) continue;
        const int cx0 = std::clamp(static_cast<int>(b.x0 / kCell), 0, kCellsX - 1);
        // The small step back keeps a piece that ends exactly on a cell border out of the next
        // cell: 64 gives cell 1, not 2.
        const int cx1 = std::clamp(static_cast<int>((b.x1 - 0.001f) / kCell), 0, kCellsX - 1);
        const int cy0 = std::clamp(static_cast<int>(b.y0 / kCell), 0, kCellsY - 1);
        const int cy1 = std::clamp(static_cast<int>((b.y1 - 0.001f) / kCell), 0, kCellsY - 1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) cells[static_cast<size_t>(cy * kCellsX + cx)].push_back(static_cast<int>(i));
    }
}

const std::vector<int>& DrawnFrame::PiecesNear(float x, float y) const
{
    // The result is a reference, so the empty answer needs a list that outlives the call. It is
    // returned off the screen and before Finish has run.
    static const std::vector<int> none;
    if (cells.empty() || x < 0.0f || y < 0.0f || x >= kScreenWidth || y >= kScreenHeight) return none;
    const int cx = std::clamp(static_cast<int>(x / kCell), 0, kCellsX - 1);
    const int cy = std::clamp(static_cast<int>(y / kCell), 0, kCellsY - 1);
    return cells[static_cast<size_t>(cy * kCellsX + cx)];
}

Rgb DrawnFrame::ComposeAt(float x, float y, int end, bool withoutTexts) const
{
    // Builds the colour from the bottom up, starting from the default colour; end is the first
    // piece left out, so passing the first piece of a text gives what lies behind it.
    Rgb out;
    for (int i : PiecesNear(x, y)) {
        // Indices rise within a cell, so nothing after this one can be below end.
        if (i >= end) break;
        const Piece& p = pieces[static_cast<size_t>(i)];
        if (withoutTexts && p.text >= 0) continue;
        Rgb c;
        float a = 0.0f;
        if (!p.Sample(x, y, c, a)) continue;
        if (p.additive) {
            out.r = std::min(1.0f, out.r + c.r * a);
            out.g = std::min(1.0f, out.g + c.g * a);
            out.b = std::min(1.0f, out.b + c.b * a);
        } else {
            // Ordinary blending: a red of 1 at alpha 0.25 over 0.4 gives 0.25 + 0.3 = 0.55.
            out.r = c.r * a + out.r * (1.0f - a);
            out.g = c.g * a + out.g * (1.0f - a);
            out.b = c.b * a + out.b * (1.0f - a);
        }
    }
    return out;
}

std::string DrawnFrame::Where(int layer, const std::string& path) const
{
    std::string file;
    if (layer >= 0 && layer < static_cast<int>(layers.size())) {
        const Layer& l = layers[static_cast<size_t>(layer)];
        // The file name is preferred, and the layer's name stands in when there is none.
        // Directories are cut off with either kind of slash, so "ui/hud.xml" with the path
        // "_root.A" reads "hud.xml:_root.A".
        file = l.file.empty() ? l.name : l.file;
        const size_t slash = file.find_last_of("/\\");
        if (slash != std::string::npos) file = file.substr(slash + 1);
    }
    return file + ":" + (path.empty() ? std::string("(drawn by the screen)") : path);
}

// ------------------------------------------------------------ the recorder

FrameRecorder::FrameRecorder(Lark::RecordingRenderer& r) : renderer(r) {}

FrameRecorder::~FrameRecorder()
{
    // Steps down only while it is still the watcher itself, so another recorder that took over
    // stays in place.
    if (active && Lark::GetClipDrawWatcher() == this) Lark::SetClipDrawWatcher(nullptr);
}

void FrameRecorder::Begin()
{
    frame = DrawnFrame{};
    stack.clear();
    lastScene = nullptr;
    currentText = -1;
    // Clearing the records and setting taken back to 0 belong together: taken is an index into the
    // renderer's list, and an old one would skip the first triangles of the new frame.
    renderer.ClearRecords();
    renderer.keepRecords = true;
    taken = 0;
    backBuffer = nullptr;
    active = true;
    Lark::SetClipDrawWatcher(this);
}

int FrameRecorder::LayerOf(const Lark::Scene* scene)
{
    // Layers are numbered in the order they first turn up. A null scene gets a layer as well, and
    // names are filled in by End.
    for (size_t i = 0; i < frame.layers.size(); ++i)
        if (frame.layers[i].scene == scene) return static_cast<int>(i);
    frame.layers.push_back(Layer{scene, "", ""});
    return static_cast<int>(frame.layers.size()) - 1;
}

void FrameRecorder::Take()
{
    // Files the triangles recorded since the last call. The callbacks call it before they change
    // the stack or the current text, so what was drawn so far goes to the context it was drawn in.
    const std::vector<Lark::RecordedTriangles>& lists = renderer.triangles;
    for (; taken < lists.size(); ++taken) {
        const Lark::RecordedTriangles& t = lists[taken];
        // The screen's picture is drawn into the program's back buffer when
        // it has one; what goes straight to the window after it (the back
        // buffer itself, scaled, and the pointer) is no part of the screen.
        if (!backBuffer && t.target) backBuffer = t.target;
        if (t.target != backBuffer) continue;
        Piece p;
        p.vertices.reserve(t.vertices.size());
        for (const Lark::RenderVertex& v : t.vertices) p.vertices.push_back(DrawnVertex{v.x, v.y, v.u, v.v, v.colour});
        if (auto* image = dynamic_cast<Lark::HeadlessImage*>(t.texture))
            p.texture = image->GetHeadlessTexture();
        // A texture that is not uploaded is treated as none, so the piece is measured by its
        // vertex colours.
        if (p.texture && !p.texture->IsUploaded()) p.texture = nullptr;
        p.additive = t.blend && t.blendDst == Lark::kBlendOne;
        if (!t.blend) {
            // Drawn without blending: its own alpha does not show.
            for (DrawnVertex& v : p.vertices) v.colour |= 0xFF000000u;
        }
        const Context* top = stack.empty() ? nullptr : &stack.back();
        p.path = top ? top->path : "";
        // Triangles drawn outside any clip go to the scene of the last outermost clip that had
        // one.
        p.layer = LayerOf(top ? top->scene : lastScene);
        p.text = currentText;
        p.button = top ? top->button : -1;
        p.effect = p.additive || (top && top->particles);
        frame.pieces.push_back(std::move(p));
    }
}

void FrameRecorder::ClipBegins(const Lark::ClipBase& clip)
{
    // Comes before the push, so that triangles drawn so far stay with the enclosing clip.
    Take();
    Context c;
    c.path = clip.GetFullName();
    std::shared_ptr<Lark::Scene> scene = clip.GetScene();
    c.scene = scene.get();
    if (stack.empty() && c.scene) lastScene = c.scene;
    // A clip without a scene takes that of the clip around it, and the next line hands down the
    // button in the same way, so a button's inner clips count as part of it.
    if (!c.scene && !stack.empty()) c.scene = stack.back().scene;
    c.button = stack.empty() ? -1 : stack.back().button;
    c.particles = std::dynamic_pointer_cast<Lark::TParticleControler>(clip.GetContent()) != nullptr;
    if (auto controller = std::dynamic_pointer_cast<TButtonControler>(clip.GetContent())) {
        DrawnButton b;
        const Lark::ClipPtr parent = clip.GetParent();
        // The controller sits on an inner clip, so the button goes by the path of that clip's
        // parent when there is one.
        b.path = parent ? parent->GetFullName() : c.path;
        // Name and state are reached through the widget and its weakly held owner. If either is
        // gone the button is still recorded, with its defaults.
        if (auto widget = std::dynamic_pointer_cast<TButtonEx>(controller->GetWidget()))
            if (auto owner = widget->owner.lock()) {
                b.name = owner->GetName();
                b.enabled = owner->IsEnabled();
            }
        b.layer = LayerOf(c.scene);
        b.firstPiece = static_cast<int>(frame.pieces.size());
        frame.buttons.push_back(b);
        c.button = static_cast<int>(frame.buttons.size()) - 1;
    }
    stack.push_back(std::move(c));
}

void FrameRecorder::ClipEnds(const Lark::ClipBase& /*clip*/)
{
    // Comes before the pop, so that the last triangles of the clip are still filed under it.
    Take();
    if (stack.empty()) return;
    const int button = stack.back().button;
    stack.pop_back();
    // Inner clips carry the same button index, so the range is closed only when the clip that
    // opened it ends: while the clip below still shows the same index, the button goes on.
    if (button >= 0 && (stack.empty() || stack.back().button != button))
        frame.buttons[static_cast<size_t>(button)].endPiece = static_cast<int>(frame.pieces.size());
}

void FrameRecorder::TextBegins(const Lark::TRenderableString2& text)
{
    Take();
    DrawnText t;
    t.text = text.GetWideText();
    const Context* top = stack.empty() ? nullptr : &stack.back();
    t.path = top ? top->path : "";
    const size_t dot = t.path.find_last_of('.');
    t.clipName = dot == std::string::npos ? t.path : t.path.substr(dot + 1);
    const size_t shadow = t.clipName.find("Shadow");
    // The word has to follow something: "TitleShadow" is a shadow, "ShadowBox" is not.
    t.shadow = shadow != std::string::npos && shadow > 0;
    t.layer = LayerOf(top ? top->scene : lastScene);
    t.firstPiece = static_cast<int>(frame.pieces.size());
    frame.texts.push_back(std::move(t));
    // Pieces taken from now on carry this index until TextEnds sets it back to -1. There is one
    // index and no stack, so texts are not expected inside one another.
    currentText = static_cast<int>(frame.texts.size()) - 1;
}

void FrameRecorder::TextEnds(const Lark::TRenderableString2& /*text*/)
{
    Take();
    if (currentText >= 0) frame.texts[static_cast<size_t>(currentText)].endPiece = static_cast<int>(frame.pieces.size());
    currentText = -1;
}

DrawnFrame FrameRecorder::End(const std::map<const Lark::Scene*, std::pair<std::string, std::string>>& names)
{
    // Fetches what was drawn after the last event, and must come before the records are cleared
    // below.
    Take();
    if (Lark::GetClipDrawWatcher() == this) Lark::SetClipDrawWatcher(nullptr);
    active = false;
    renderer.keepRecords = false;
    renderer.ClearRecords();

    // Texts and buttons below add up the ink and colour of their pieces, and Finish needs the
    // boxes, so measuring comes first.
    for (Piece& p : frame.pieces) Measure(p);
    for (Layer& l : frame.layers) {
        auto found = names.find(l.scene);
        if (found != names.end()) {
            l.name = found->second.first;
            l.file = found->second.second;
        } else {
            l.name = "(a scene of no screen)";
        }
    }
    for (DrawnText& t : frame.texts) {
        float alpha = 0.0f, weight = 0.0f;
        Rgb colour;
        for (int i = t.firstPiece; i < t.endPiece; ++i) {
            const Piece& p = frame.pieces[static_cast<size_t>(i)];
            t.ink = t.ink.Union(p.ink);
            // At least 1, so that pieces without ink, such as a blank, still count towards the
            // alpha and the division below has a weight.
            const float w = std::max(1.0f, p.ink.Area());
            // Uses the vertex alpha and not the piece's opacity, which would be lowered by the
            // empty space around the letters.
            const float a = MeanVertexAlpha(p.vertices.data(), static_cast<int>(p.vertices.size()));
            alpha += a * w;
            colour.r += p.colour.r * w;
            colour.g += p.colour.g * w;
            colour.b += p.colour.b * w;
            weight += w;
        }
        if (weight > 0.0f) {
            t.alpha = alpha / weight;
            t.colour = Rgb{colour.r / weight, colour.g / weight, colour.b / weight};
        }
    }
    for (DrawnButton& b : frame.buttons) {
        // A button whose clip did not end before End gets an empty range instead of one that runs
        // backwards.
        if (b.endPiece < b.firstPiece) b.endPiece = b.firstPiece;
        float alpha = 0.0f;
        int count = 0;
        for (int i = b.firstPiece; i < b.endPiece; ++i) {
            const Piece& p = frame.pieces[static_cast<size_t>(i)];
            // Texts on the button have records of their own; ink and alpha here describe its
            // pictures.
            if (p.text >= 0) continue;
            b.ink = b.ink.Union(p.ink);
            // The most opaque picture decides, so a faint glow beside a solid face does not make
            // the button look faded.
            alpha = std::max(alpha, MeanVertexAlpha(p.vertices.data(), static_cast<int>(p.vertices.size())));
            ++count;
        }
        b.alpha = count > 0 ? alpha : 0.0f;
    }
    frame.Finish();
    DrawnFrame out = std::move(frame);
    // A moved-from frame has no defined content, so the member is set to a fresh one.
    frame = DrawnFrame{};
    return out;
}

}  // namespace screencheck
