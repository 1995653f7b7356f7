/*
 * Supplies a renderer, an image and a combiner whose drawing and state calls have empty bodies, so
 * calling code can run its usual path without a device. Operations that return a result report
 * success, and getters give fixed answers instead of the value a setter received last. The view,
 * projection and world getters share one matrix, which is the only data the renderer hands out by
 * pointer. CreateImage returns working objects, but they hold no texture, and CreateTexture
 * returns null. EndFrame succeeds even without a BeginFrame before it.
 */
#pragma once
// The renderer that draws nothing, so that the program runs without a device.

#include "framework/graphics/Combiner.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"

namespace Lark {

// Load and create calls succeed without looking at their arguments, so the pixel size stays at the
// 1 x 1 it starts with. Code that loads a picture and then lays things out by its width must not
// expect the dimensions of the file.
class NullImage : public Image {
public:
    NullImage() = default;
    // Unlike Image::Reset, this leaves the resource, the file names and the flags as they are.
    int Reset() override { return 0; }
    bool ApplyToStage(int /*stage*/) override { return true; }
    bool HasContent() const override { return true; }
    // A missing file counts as loaded too, so a true result says nothing about the path.
    bool LoadFromFile(const std::string&, const std::string&) override { return true; }
    bool Create(int, int) override { return true; }
    bool CreateFromPixels(int, int, const uint32_t*) override { return true; }
    // Stays false even after LoadFromFile or Create returned true, because neither makes a
    // texture.
    bool IsTextureLoaded() const override { return false; }
};

class NullCombiner : public Combiner {
public:
    bool ApplyToStage(int /*stage*/) override { return true; }
};

class NullRenderer : public Renderer {
public:
    NullRenderer() = default;
    ~NullRenderer() override = default;

    void RestoreDeviceStates() override {}
    void SetViewOffset(float, float) override {}
    void SetViewScale(float, float) override {}
    LarkVector2 GetViewOffset() override;
    LarkVector2 GetViewScale() override;
    void SetScreenRotation(int) override {}
    void SetViewport(int, int, int, int) override {}
    // Writes none of the four references, so callers must initialise them before the call.
    void GetViewport(int&, int&, int&, int&) override {}
    void SetFullscreen(bool, int, int) override {}
    bool IsFullscreen() override { return false; }
    bool IsVSync() override { return false; }
    void SetVSync(bool) override {}
    bool GetPixelSnap() override { return false; }
    void SetPixelSnap(bool) override {}
    void SetClipRect(float, float, float, float) override {}
    // Zero-sized even right after SetClipRect; code that tests visibility against it must cope
    // with an empty area.
    FloatRect GetClipRect() override { return FloatRect(0, 0, 0, 0); }
    void ResetClipRect() override {}
    // Succeeds on repeated calls as well, since no frame state is tracked.
    bool BeginFrame() override { return true; }
    bool EndFrame() override { return true; }
    bool Init(OsData*, int, int) override { return true; }
    bool Shutdown() override { return true; }

    void DrawLineList(const LineVertex*, int) override {}
    void DrawLine(float, float, float, float, uint32_t) override {}
    void DrawLineVec(const LarkVector2&, const LarkVector2&, uint32_t) override {}
    void DrawLineList3D(const LineVertex*, int) override {}
    void DrawLine3D(float, float, float, float, float, float, uint32_t) override {}
    void DrawLine3DVec(const Vector3&, const Vector3&, uint32_t) override {}
    void DrawRectTransformed(const Matrix3x3*, float, float, uint32_t) override {}
    void DrawRect(float, float, float, float, uint32_t) override {}
    void FillRectTransformed(const Matrix3x3*, float, float, uint32_t) override {}
    void FillRect(float, float, float, float, uint32_t) override {}
    void DrawImageBatch(Image*, const ImageBatchItem*, int) override {}
    void DrawImageQuads(Image*, const ImageQuadItem*, int) override {}
    void DrawImageTransformedColor(Image*, const Matrix3x3*, uint32_t) override {}
    void DrawImageTransformed(Image*, const Matrix3x3*, const ImageDrawParams*) override {}
    void DrawImageColor(Image*, float, float, uint32_t) override {}
    void DrawImage(Image*, float, float, const ImageDrawParams*) override {}
    void DrawImageDirectTransformed(Image*, const Matrix3x3*, uint32_t) override {}
    void DrawImageDirect(Image*, float, float, uint32_t) override {}
    // The result does not show whether targets work; SupportsRenderTargets answers that.
    bool SetRenderTarget(Image*) override { return true; }
    void DrawTestCube() override {}

    uint32_t GetClearColor() override { return 0xFFFFFFFFu; }
    void SetClearColor(uint32_t) override {}
    void ClearColorBuffer() override {}
    void ClearDepthBuffer() override {}
    void SetBlendFactor(uint32_t) override {}
    uint32_t GetBlendFactor() override { return 0xFFFFFFFFu; }
    void SetAlphaFunc(int) override {}
    void SetAlphaRef(uint8_t) override {}
    uint8_t GetAlphaRef() override { return 255; }
    void SetLighting(bool) override {}
    void SetBlendEnabled(bool) override {}
    void SetAlphaTestEnabled(bool) override {}
    void SetBlendFunc(int, int) override {}
    // Leaves both references untouched, as GetViewport does.
    void GetBlendFunc(int&, int&) override {}
    void SetFillMode(int) override {}
    // Accepts any index, negative ones included.
    bool SetTextureStage(int) override { return true; }
    void SetMinFilter(int) override {}
    void SetMagFilter(int) override {}
    void SetAddressU(int) override {}
    void SetAddressV(int) override {}
    void SetColorOp(int) override {}
    void SetAlphaOp(int) override {}
    void SetForceLinearFilter(bool) override {}
    void SetTexture(Material*) override {}
    void DisableStagesFrom(int) override {}
    void PopWorldMatrix() override {}
    void PushWorldMatrix() override {}
    // The three getters return the same address, so a write through one pointer shows up in the
    // other two and in every other NullRenderer.
    Matrix4* GetView() override;
    Matrix4* GetProjection() override;
    Matrix4* GetWorld() override;
    void SetView(const Matrix4*) override {}
    void SetProjection(const Matrix4*) override {}
    void SetWorld(const Matrix4*) override {}

    std::shared_ptr<Image> CreateImage() override;
    std::shared_ptr<Combiner> CreateCombiner() override;
    // Callers must be ready for null here, whereas CreateImage and CreateCombiner return objects.
    std::shared_ptr<ImageTexture> CreateTexture() override { return nullptr; }
    int GetRendererKind() override { return kRendererNull; }
    int GetFillMode() override { return kFillSolid; }
    int GetMaxTextureSize() override { return 2048; }
    int GetFrameTextureMemory() override { return 0; }
    int GetFrameAtlasTextures() override { return 0; }
    void ResetFrameStats() override {}
    bool SupportsNonPow2() override { return true; }
    bool SupportsRenderTargets() override { return false; }
    void ApplyPresentSettings() override {}
    void Lock() override {}
    void Unlock() override {}
};

}  // namespace Lark
