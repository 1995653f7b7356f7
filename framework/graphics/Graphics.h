#pragma once
// The drawing context that widgets, fonts, scenes and the frame draw through.
// It carries a GraphicsState, keeps a stack of saved states and turns each
// drawing call into one renderer call with the translation applied.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/data/Color.h"
#include "framework/data/Maths.h"
#include "framework/graphics/FloatRect.h"
#include "framework/graphics/GraphicsState.h"
#include "framework/graphics/RenderTypes.h"

namespace Lark {

class Font;
class Image;
class Renderer;

// The identity transform used where none is given.
extern const LarkMatrix3 kIdentityLarkMatrix3;

class Graphics {
public:
    // A context over the whole logical screen.
    Graphics();
    virtual ~Graphics() = default;

    // Copies take the other context's state and start with an empty stack.
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics& other);
    void CopyConstruct(const Graphics& other);
    // A new heap context owned by the caller.
    Graphics* Clone() const;

    virtual void DrawString(const std::wstring& text, float x, float y, int justify,
                            const LarkMatrix3* transform);
    virtual void SubmitImageTransformed(Image* image, const Matrix3x3* m,
                                        const ImageDrawParams* params);
    virtual void SubmitImage(Image* image, float x, float y, const ImageDrawParams* params);
    virtual void SubmitFillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour);
    virtual void SubmitRect(float x, float y, float w, float h, uint32_t colour);
    virtual void SubmitLine(float x1, float y1, float x2, float y2, uint32_t colour);
    virtual void SubmitImageBatch(Image* image, const ImageBatchItem* items, int count);
    virtual void SubmitImageQuads(Image* image, const ImageQuadItem* items, int count);
    virtual bool DrawsImmediately() const { return true; }

    void SetColor(const Color& c) { state.colour = c; }
    const Color& GetColor() const { return state.colour; }
    void SetFont(Font* f) { state.font = f; }
    Font* GetFont() const { return state.font; }
    void Translate(float dx, float dy) {
        state.transX += dx;
        state.transY += dy;
    }
    void SetTranslation(float x, float y) {
        state.transX = x;
        state.transY = y;
    }
    float GetTransX() const { return state.transX; }
    float GetTransY() const { return state.transY; }
    // 0xFF0000..: (bits 16-23, bits 8-15) as the blend pair; 1 additive; else normal.
    void SetDrawMode(int mode);
    void SetWrapMode(int index);
    void SetLinearFilter(bool on);
    void SetPixelSnap(bool on);
    void SetAlphaBlend(bool on) { state.alphaBlend = on ? 1 : 0; }
    void SetRenderFlag(bool on) { state.renderFlag = on ? 1 : 0; }
    void SetClipRect(float x, float y, float w, float h);
    void SetClipFloatRect(const FloatRect& r);
    // Narrows the clip to its intersection with the translated rectangle.
    void ClipRect(float x, float y, float w, float h);
    const FloatRect& GetClipRect() const { return state.clip; }
    void PushState();
    void PopState();
    size_t GetSavedStateCount() const { return saved.size(); }

    void FillRect(float x, float y, float w, float h);
    void FillRectTransformed(const LarkMatrix3* m, float w, float h);
    void DrawRect(float x, float y, float w, float h);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawImage(Image* image, float x, float y);
    void DrawImageTransformed(Image* image, const LarkMatrix3* m, float x, float y);
    void DrawImageTransformedSrcRect(Image* image, const LarkMatrix3* m, const FloatRect& src,
                                     float x, float y);
    // Moves the caller's items by the translation, in place, then submits them.
    void DrawImageQuads(Image* image, ImageQuadItem* items, int count);
    void DrawImageBatch(Image* image, ImageBatchItem* items, int count);

    const GraphicsState& GetState() const { return state; }
    void SetState(const GraphicsState& s) { state.CopyStateFrom(s); }

    // The colour of the state as 0xAARRGGBB.
    uint32_t PackedColour() const;
    // Image parameters of the state: its colour and its blend switch (flags 0x24).
    ImageDrawParams StateImageParams() const;

protected:
    // The renderer drawing goes to, or null.
    static Renderer* RendererPtr();
    // The renderer while state changes reach it (drawing immediately), else null.
    Renderer* StateRenderer() const;

    GraphicsState state;
    std::vector<GraphicsState> saved;
};

}  // namespace Lark
