/*
 * Declares the calls that drawing code makes without knowing which device is behind them, together
 * with a scoped lock around them. State calls such as SetTextureStage, SetBlendEnabled and
 * SetClipRect act on the renderer itself and stay in force, so the order of state and draw calls
 * matters. Images come from the factory methods, which lets each renderer supply its own kind.
 * RendererLock pairs Lock with Unlock for the length of a scope.
 */
#pragma once
// The one device interface through which everything on screen is drawn.
// Colours are 0xAARRGGBB; state indices are those of RenderTypes.h.

#include <cstdint>
#include <memory>

#include "framework/data/ByteOrder.h"
#include "framework/data/Maths.h"
#include "framework/graphics/FloatRect.h"
#include "framework/graphics/RenderTypes.h"

namespace Lark {

// Pointers, references and shared_ptr are the only uses of these types here, so declarations are
// enough; code that calls into the objects needs their own headers.
struct OsData;
class Image;
class Material;
class Combiner;
class ImageTexture;

// Everything is pure virtual except the destructor, Reserved and CreateTargetImage, so a new
// operation added here as pure must be implemented by every concrete renderer before it can be
// created.
class Renderer {
public:
    // Virtual so that deleting a renderer through a Renderer pointer runs the derived destructor.
    virtual ~Renderer() = default;

    virtual void RestoreDeviceStates() = 0;
    virtual void Reserved() {}
    virtual void SetViewOffset(float x, float y) = 0;
    virtual void SetViewScale(float sx, float sy) = 0;
    virtual LarkVector2 GetViewOffset() = 0;
    virtual LarkVector2 GetViewScale() = 0;
    virtual void SetScreenRotation(int quarterTurns) = 0;
    virtual void SetViewport(int x, int y, int w, int h) = 0;
    virtual void GetViewport(int& x, int& y, int& w, int& h) = 0;
    virtual void SetFullscreen(bool fullscreen, int w, int h) = 0;
    virtual bool IsFullscreen() = 0;
    virtual bool IsVSync() = 0;
    virtual void SetVSync(bool on) = 0;
    virtual bool GetPixelSnap() = 0;
    virtual void SetPixelSnap(bool on) = 0;
    virtual void SetClipRect(float x, float y, float w, float h) = 0;
    virtual FloatRect GetClipRect() = 0;
    virtual void ResetClipRect() = 0;
    virtual bool BeginFrame() = 0;
    virtual bool EndFrame() = 0;
    virtual bool Init(OsData* windowData, int w, int h) = 0;
    virtual bool Shutdown() = 0;

    virtual void DrawLineList(const LineVertex* vertices, int count) = 0;
    virtual void DrawLine(float x1, float y1, float x2, float y2, uint32_t colour) = 0;
    virtual void DrawLineVec(const LarkVector2& a, const LarkVector2& b, uint32_t colour) = 0;
    virtual void DrawLineList3D(const LineVertex* vertices, int count) = 0;
    virtual void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2,
                            uint32_t colour) = 0;
    virtual void DrawLine3DVec(const Vector3& a, const Vector3& b, uint32_t colour) = 0;
    // RendererCommon centres the w by h rectangle on the origin of the matrix, whereas DrawRect
    // takes x and y as a corner. The same split holds for the FillRect and DrawImage pairs.
    virtual void DrawRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) = 0;
    virtual void DrawRect(float x, float y, float w, float h, uint32_t colour) = 0;
    virtual void FillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) = 0;
    virtual void FillRect(float x, float y, float w, float h, uint32_t colour) = 0;
    virtual void DrawImageBatch(Image* image, const ImageBatchItem* items, int count) = 0;
    virtual void DrawImageQuads(Image* image, const ImageQuadItem* items, int count) = 0;
    virtual void DrawImageTransformedColor(Image* image, const Matrix3x3* m, uint32_t colour) = 0;
    virtual void DrawImageTransformed(Image* image, const Matrix3x3* m,
                                      const ImageDrawParams* params) = 0;
    virtual void DrawImageColor(Image* image, float x, float y, uint32_t colour) = 0;
    virtual void DrawImage(Image* image, float x, float y, const ImageDrawParams* params) = 0;
    // In RendererCommon the two direct draws skip the hidden test, so an image from
    // CreateTargetImage can still be drawn with them.
    virtual void DrawImageDirectTransformed(Image* image, const Matrix3x3* m, uint32_t colour) = 0;
    virtual void DrawImageDirect(Image* image, float x, float y, uint32_t colour) = 0;
    virtual bool SetRenderTarget(Image* target) = 0;
    virtual void DrawTestCube() = 0;

    virtual uint32_t GetClearColor() = 0;
    virtual void SetClearColor(uint32_t colour) = 0;
    virtual void ClearColorBuffer() = 0;
    virtual void ClearDepthBuffer() = 0;
    virtual void SetBlendFactor(uint32_t colour) = 0;
    virtual uint32_t GetBlendFactor() = 0;
    virtual void SetAlphaFunc(int index) = 0;
    virtual void SetAlphaRef(uint8_t ref) = 0;
    virtual uint8_t GetAlphaRef() = 0;
    virtual void SetLighting(bool on) = 0;
    virtual void SetBlendEnabled(bool on) = 0;
    virtual void SetAlphaTestEnabled(bool on) = 0;
    // A pair with any index above 11 is ignored.
    virtual void SetBlendFunc(int src, int dst) = 0;
    virtual void GetBlendFunc(int& src, int& dst) = 0;
    virtual void SetFillMode(int mode) = 0;
    // Selects the stage that the following texture-state calls change; false,
    // with nothing changed, when stage is not below the device's stage count.
    virtual bool SetTextureStage(int stage) = 0;
    virtual void SetMinFilter(int index) = 0;
    virtual void SetMagFilter(int index) = 0;
    virtual void SetAddressU(int index) = 0;
    virtual void SetAddressV(int index) = 0;
    virtual void SetColorOp(int index) = 0;
    virtual void SetAlphaOp(int index) = 0;
    virtual void SetForceLinearFilter(bool on) = 0;
    virtual void SetTexture(Material* material) = 0;
    virtual void DisableStagesFrom(int stage) = 0;
    // Each pop must match an earlier push, as DrawTestCube does around its own world matrix.
    virtual void PopWorldMatrix() = 0;
    virtual void PushWorldMatrix() = 0;
    virtual Matrix4* GetView() = 0;
    virtual Matrix4* GetProjection() = 0;
    virtual Matrix4* GetWorld() = 0;
    virtual void SetView(const Matrix4* m) = 0;
    // RendererCommon accepts null here: the matrix stays as it is, but the preset in use is
    // forgotten.
    virtual void SetProjection(const Matrix4* m) = 0;
    virtual void SetWorld(const Matrix4* m) = 0;

    // An empty image of this renderer's kind.
    virtual std::shared_ptr<Image> CreateImage() = 0;
    virtual std::shared_ptr<Combiner> CreateCombiner() = 0;
    virtual std::shared_ptr<ImageTexture> CreateTexture() = 0;
    // CreateImage, then marked as having content and hidden from the
    // ordinary image draws.
    virtual std::shared_ptr<Image> CreateTargetImage();
    virtual int GetRendererKind() = 0;
    virtual int GetFillMode() = 0;
    virtual int GetMaxTextureSize() = 0;
    virtual int GetFrameTextureMemory() = 0;
    virtual int GetFrameAtlasTextures() = 0;
    virtual void ResetFrameStats() = 0;
    virtual bool SupportsNonPow2() = 0;
    virtual bool SupportsRenderTargets() = 0;
    virtual void ApplyPresentSettings() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    // Exchanges the red and blue bytes of a 0xAARRGGBB colour.
    static uint32_t ArgbToGlColor(uint32_t colour) { return SwapRedBlue(colour); }
};

// Scoped lock of a renderer; nothing when the renderer is null.
class RendererLock {
public:
    // The pointer is tested here and again in the destructor, so a null renderer costs nothing and
    // needs no check by the caller.
    explicit RendererLock(Renderer* r) : renderer(r) {
        if (renderer) renderer->Lock();
    }
    // Runs on every way out of the scope, including an early return or an exception, so the lock
    // is not left held.
    ~RendererLock() {
        if (renderer) renderer->Unlock();
    }
    // A copy would unlock a second time for a single Lock, so copying is ruled out.
    RendererLock(const RendererLock&) = delete;
    RendererLock& operator=(const RendererLock&) = delete;

private:
    // Not owned; the renderer must outlive this object, because the destructor still calls it.
    Renderer* renderer;
};

}  // namespace Lark
