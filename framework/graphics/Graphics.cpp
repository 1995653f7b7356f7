/*
 * Keeps a drawing state and turns draw calls into requests to the current renderer. The draw
 * methods read colour, translation and alpha blending from the state at call time and hand their
 * coordinates to the Submit methods, which look up the renderer and drop the request when there is
 * none. Setters record a value and pass it to the renderer only while drawing is immediate.
 * PushState and PopState bracket temporary changes, and popping sends the renderer its settings
 * again.
 */
#include "framework/graphics/Graphics.h"

#include "framework/graphics/Font.h"
#include "framework/data/Maths.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"

namespace Lark {

const LarkMatrix3 kIdentityLarkMatrix3{};

Graphics::Graphics()
{
    // The clip starts as the whole screen, because DrawString culls against it and ClipRect can
    // only narrow it.
    state.clip.Set(0.0f, 0.0f, static_cast<float>(CurrentScreenWidth()),
                   static_cast<float>(CurrentScreenHeight()));
}

// The saved states are not copied: PopState on the copy does nothing until the copy has pushed a
// state of its own.
Graphics::Graphics(const Graphics& other) : state(other.state) {}

Graphics& Graphics::operator=(const Graphics& other)
{
    if (this != &other) CopyConstruct(other);
    return *this;
}

void Graphics::CopyConstruct(const Graphics& other)
{
    state.CopyStateFrom(other.state);
    // States pushed before the assignment belong to the replaced state; clearing them keeps a
    // later PopState from undoing the copy.
    saved.clear();
}

// The caller owns the new object and must delete it.
Graphics* Graphics::Clone() const { return new Graphics(*this); }

Renderer* Graphics::RendererPtr() { return CurrentRenderer(); }

// Null tells a setter to record its value without touching the renderer.
Renderer* Graphics::StateRenderer() const { return DrawsImmediately() ? RendererPtr() : nullptr; }

uint32_t Graphics::PackedColour() const { return state.colour.ToARGB(); }

// ---------------------------------------------------------------- submission

void Graphics::DrawString(const std::wstring& text, float x, float y, int justify,
                          const LarkMatrix3* transform)
{
    Font* font = state.font;
    if (!font) return;
    const float width = static_cast<float>(font->StringWidth(text));
    const float ascent = static_cast<float>(font->GetAscent());
    // 0 centres the text on x, 1 ends it at x and other values start it there: with width 80 and x
    // 100 the pen starts at 60, 20 or 100.
    if (justify == 0)
        x -= width * 0.5f;
    else if (justify == 1)
        x -= width;

    FloatRect box(x + state.transX, y + state.transY - ascent, width, ascent);
    if (transform) box = box.TransformedBounds(*transform);
    if (!box.Overlaps(state.clip)) return;

    // DrawGlyphs may rewrite the string it is given, so it works on a copy and the caller's text
    // stays as it was.
    std::wstring copy = text;
    font->DrawGlyphs(*this, x, y, transform ? *transform : kIdentityLarkMatrix3, copy,
                     state.colour);
}

void Graphics::SubmitImageTransformed(Image* image, const Matrix3x3* m,
                                      const ImageDrawParams* params)
{
    if (Renderer* r = RendererPtr()) r->DrawImageTransformed(image, m, params);
}

void Graphics::SubmitImage(Image* image, float x, float y, const ImageDrawParams* params)
{
    if (Renderer* r = RendererPtr()) r->DrawImage(image, x, y, params);
}

void Graphics::SubmitFillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    if (Renderer* r = RendererPtr()) r->FillRectTransformed(m, w, h, colour);
}

void Graphics::SubmitRect(float x, float y, float w, float h, uint32_t colour)
{
    if (Renderer* r = RendererPtr()) r->DrawRect(x, y, w, h, colour);
}

void Graphics::SubmitLine(float x1, float y1, float x2, float y2, uint32_t colour)
{
    if (Renderer* r = RendererPtr()) r->DrawLine(x1, y1, x2, y2, colour);
}

void Graphics::SubmitImageBatch(Image* image, const ImageBatchItem* items, int count)
{
    if (Renderer* r = RendererPtr()) r->DrawImageBatch(image, items, count);
}

void Graphics::SubmitImageQuads(Image* image, const ImageQuadItem* items, int count)
{
    if (Renderer* r = RendererPtr()) r->DrawImageQuads(image, items, count);
}

// ---------------------------------------------------------------- state

void Graphics::SetDrawMode(int mode)
{
    const uint32_t m = static_cast<uint32_t>(mode);
    // A mode whose top byte is FF and whose low byte is 0 carries its own factors: 0xFF050200
    // gives source 5 and destination 2. Mode 1 adds the source, weighted by its alpha, to the
    // background; other modes are ordinary alpha blending.
    if ((m & 0xFF0000FFu) == 0xFF000000u) {
        state.blendSrc = static_cast<int>((m >> 16) & 0xFFu);
        state.blendDst = static_cast<int>((m >> 8) & 0xFFu);
    } else if (mode == 1) {
        state.blendSrc = kBlendSrcAlpha;
        state.blendDst = kBlendOne;
    } else {
        state.blendSrc = kBlendSrcAlpha;
        state.blendDst = kBlendInvSrcAlpha;
    }
    if (Renderer* r = StateRenderer()) r->SetBlendFunc(state.blendSrc, state.blendDst);
}

void Graphics::SetWrapMode(int index)
{
    state.wrapMode = index;
    if (Renderer* r = StateRenderer()) {
        r->SetAddressU(index);
        r->SetAddressV(index);
    }
}

void Graphics::SetLinearFilter(bool on)
{
    state.linearFilter = on ? 1 : 0;
    if (Renderer* r = StateRenderer()) {
        const int filter = on ? kFilterLinear : kFilterPoint;
        r->SetMagFilter(filter);
        r->SetMinFilter(filter);
    }
}

void Graphics::SetPixelSnap(bool on)
{
    state.pixelSnap = on ? 1 : 0;
    if (Renderer* r = StateRenderer()) r->SetPixelSnap(on);
}

// Takes absolute coordinates: the state translation is not added, and the previous clip is
// replaced, so this can also widen it.
void Graphics::SetClipRect(float x, float y, float w, float h)
{
    if (Renderer* r = StateRenderer()) r->SetClipRect(x, y, w, h);
    state.clip.Set(x, y, w, h);
}

void Graphics::SetClipFloatRect(const FloatRect& rect) { SetClipRect(rect.x, rect.y, rect.width, rect.height); }

void Graphics::ClipRect(float x, float y, float w, float h)
{
    // The translation is added first because the stored clip is absolute. With clip (0, 0, 100,
    // 100) and a translation of 20 in x, ClipRect(50, 10, 60, 20) spans x 70 to 130 and is cut to
    // (70, 10, 30, 20).
    const FloatRect narrowed =
        state.clip.Intersection(FloatRect(x + state.transX, y + state.transY, w, h));
    SetClipFloatRect(narrowed);
}

void Graphics::PushState() { saved.push_back(state); }

void Graphics::PopState()
{
    // A pop without a matching push leaves the state alone.
    if (saved.empty()) return;
    state = saved.back();
    saved.pop_back();
    // The renderer still holds the settings of the state just dropped, so they are sent again.
    // Colour, font and translation need no resending, as the draw methods read them from the
    // state. A new setter that forwards to the renderer needs its counterpart here.
    if (Renderer* r = StateRenderer()) {
        r->SetClipRect(state.clip.x, state.clip.y, state.clip.width, state.clip.height);
        r->SetBlendFunc(state.blendSrc, state.blendDst);
        r->SetAddressU(state.wrapMode);
        r->SetAddressV(state.wrapMode);
        const int filter = state.linearFilter ? kFilterLinear : kFilterPoint;
        r->SetMagFilter(filter);
        r->SetMinFilter(filter);
        r->SetPixelSnap(state.pixelSnap != 0);
    }
}

// ---------------------------------------------------------------- drawing

namespace {

// The transform's matrix (the identity without one) followed by a translation.
Matrix3x3 Placed(const LarkMatrix3* m, float tx, float ty)
{
    Matrix3x3 placed = m ? m->GetMatrix() : Matrix3x3{};
    placed.Translate(tx, ty);
    return placed;
}

}  // namespace

ImageDrawParams Graphics::StateImageParams() const
{
    ImageDrawParams p;
    // The flags go with the fields filled in below; DrawImageTransformedSrcRect adds further flags
    // for the fields it sets.
    p.flags = kDrawColour | kDrawAlphaBlend;
    p.colour = PackedColour();
    p.alphaBlend = state.alphaBlend;
    return p;
}

void Graphics::FillRect(float x, float y, float w, float h)
{
    if (state.colour.alpha == 0) return;
    // FillRectTransformed takes a rectangle centred on its origin, so the matrix moves to the
    // centre: x 10 and width 40 give 30. The state translation is left to that method; adding it
    // here would apply it twice.
    const LarkMatrix3 m = MakeTranslationLarkMatrix3(x + w * 0.5f, y + h * 0.5f);
    FillRectTransformed(&m, w, h);
}

void Graphics::FillRectTransformed(const LarkMatrix3* m, float w, float h)
{
    if (state.colour.alpha == 0) return;
    const Matrix3x3 placed = Placed(m, state.transX, state.transY);
    SubmitFillRectTransformed(&placed, w, h, PackedColour());
}

void Graphics::DrawRect(float x, float y, float w, float h)
{
    if (state.colour.alpha == 0) return;
    SubmitRect(x + state.transX, y + state.transY, w, h, PackedColour());
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    // Converting to float before adding keeps the fractional part of the translation.
    SubmitLine(static_cast<float>(x1) + state.transX, static_cast<float>(y1) + state.transY,
               static_cast<float>(x2) + state.transX, static_cast<float>(y2) + state.transY,
               PackedColour());
}

void Graphics::DrawImage(Image* image, float x, float y)
{
    if (!image) return;
    const ImageDrawParams p = StateImageParams();
    SubmitImage(image, x + state.transX, y + state.transY, &p);
}

void Graphics::DrawImageTransformed(Image* image, const LarkMatrix3* m, float x, float y)
{
    if (!image) return;
    const Matrix3x3 placed = Placed(m, x + state.transX, y + state.transY);
    const ImageDrawParams p = StateImageParams();
    SubmitImageTransformed(image, &placed, &p);
}

void Graphics::DrawImageTransformedSrcRect(Image* image, const LarkMatrix3* m,
                                           const FloatRect& src, float x, float y)
{
    if (!image) return;
    const Matrix3x3 placed = Placed(m, x + state.transX, y + state.transY);
    ImageDrawParams p = StateImageParams();
    // The drawn size equals the source size, so a 16 by 16 region covers 16 by 16 units before m
    // scales it.
    p.flags |= kDrawWidth | kDrawHeight | kDrawSrcPixels;
    p.width = src.width;
    p.height = src.height;
    p.srcX = src.x;
    p.srcY = src.y;
    p.srcW = src.width;
    p.srcH = src.height;
    SubmitImageTransformed(image, &placed, &p);
}

void Graphics::DrawImageQuads(Image* image, ImageQuadItem* items, int count)
{
    // The translation is written into the caller's array, so items must be filled afresh before
    // each call; sending the same array twice would move it twice.
    if (items && (state.transX != 0.0f || state.transY != 0.0f)) {
        for (int i = 0; i < count; ++i) {
            items[i].x += state.transX;
            items[i].y += state.transY;
        }
    }
    SubmitImageQuads(image, items, count);
}

void Graphics::DrawImageBatch(Image* image, ImageBatchItem* items, int count)
{
    if (items && (state.transX != 0.0f || state.transY != 0.0f)) {
        // Here each position is part of the item's matrix, so the offset is multiplied in. As with
        // the quads, this changes the caller's items.
        const Matrix3x3 t = MakeTranslationMatrix3(state.transX, state.transY);
        for (int i = 0; i < count; ++i) items[i].matrix.MultiplyInPlace(t);
    }
    SubmitImageBatch(image, items, count);
}

}  // namespace Lark
