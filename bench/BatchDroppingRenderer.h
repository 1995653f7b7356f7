/*
 * Turns each draw request into triangle vertices and ends at DrawTriangles, which adds to a
 * running quad total in place of a device call. The plain and transformed emitters build six
 * vertices in the inherited scratchQuad and pass them to SubmitTriangles, runs of images go to the
 * common batching code, and the direct emitters call DrawTriangles themselves. Init sets the
 * viewport and clip rectangle, so it belongs before the first frame; drawing then falls between
 * BeginFrame and EndFrame. Viewport, blend function, view and world are stored, while the other
 * device setters discard their arguments.
 */
#pragma once
// A renderer for benchmarks of what a frame submits: it builds quads, clips
// and batches them as the common renderer does, then drops each triangle
// list where a device would draw it, counting the quads. Its images are
// headless: real sizes and pixels, no device.

#include <benchmark/benchmark.h>

#include <memory>

#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RendererCommon.h"

namespace Lark {

// A getter whose setter is empty gives a fixed answer, so code that saves and restores such a
// state reads the same value whatever was set: after SetClearColor(0), GetClearColor still returns
// 0xFF000000.
class BatchDroppingRenderer : public RendererCommon {
public:
    // Running total that nothing here resets. A per-frame figure is the difference of two readings
    // over the frames between them: 1000 before and 7000 after 3 frames make 2000 a frame.
    long long quads = 0;

    // ---- device state: nothing to keep
    void RestoreDeviceStates() override {}
    void SetViewOffset(float, float) override {}
    void SetViewScale(float, float) override {}
    LarkVector2 GetViewOffset() override { return LarkVector2(0.0f, 0.0f); }
    LarkVector2 GetViewScale() override { return LarkVector2(1.0f, 1.0f); }
    void SetScreenRotation(int) override {}
    void SetViewport(int x, int y, int w, int h) override
    {
        // The fields are stored first because RebuildPresetsFromViewport takes no arguments and
        // has to find the new size in them.
        viewportX = x;
        viewportY = y;
        viewportW = w;
        viewportH = h;
        RebuildPresetsFromViewport();
    }
    void SetFullscreen(bool, int, int) override {}
    bool IsFullscreen() override { return false; }
    bool IsVSync() override { return false; }
    void SetVSync(bool) override {}
    bool GetPixelSnap() override { return false; }
    void SetPixelSnap(bool) override {}
    bool BeginFrame() override
    {
        // Resetting here keeps a clip left over from the last frame from cutting this frame's
        // quads and changing the count.
        ResetClipRect();
        inFrame = 1;
        return true;
    }
    bool EndFrame() override
    {
        inFrame = 0;
        ++frameCount;
        return true;
    }
    bool Init(OsData*, int w, int h) override
    {
        // There is no device to open, so the OsData pointer is ignored and may be null. The
        // viewport is set first so that the clip rectangle is reset with the new size in place.
        SetViewport(0, 0, w, h);
        ResetClipRect();
        return true;
    }
    bool Shutdown() override { return true; }
    void DrawLineList(const LineVertex*, int) override {}
    void DrawLineList3D(const LineVertex*, int) override {}
    // Refuses every target, in agreement with SupportsRenderTargets.
    bool SetRenderTarget(Image*) override { return false; }
    uint32_t GetClearColor() override { return 0xFF000000u; }
    void SetClearColor(uint32_t) override {}
    void ClearColorBuffer() override {}
    void ClearDepthBuffer() override {}
    void SetBlendFactor(uint32_t) override {}
    uint32_t GetBlendFactor() override { return 0xFFFFFFFFu; }
    void SetAlphaFunc(int) override {}
    void SetAlphaRef(uint8_t) override {}
    uint8_t GetAlphaRef() override { return 0; }
    void SetLighting(bool) override {}
    void SetBlendEnabled(bool) override {}
    void SetAlphaTestEnabled(bool) override {}
    void SetBlendFunc(int src, int dst) override
    {
        // Kept as given so that GetBlendFunc returns the last pair set; until the first call it
        // returns the members' initial 4 and 5.
        blendSrc = src;
        blendDst = dst;
    }
    void GetBlendFunc(int& src, int& dst) override
    {
        src = blendSrc;
        dst = blendDst;
    }
    void SetFillMode(int) override {}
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
    // The three matrix getters return the address of the live matrix, so writing through the
    // pointer changes the renderer's own state.
    Matrix4* GetView() override { return &view; }
    Matrix4* GetProjection() override { return &projection; }
    Matrix4* GetWorld() override { return &world; }
    void SetView(const Matrix4* m) override
    {
        // A null pointer leaves the earlier matrix in place; otherwise the matrix is copied, so
        // the caller's need not outlive the call. SetWorld does the same.
        if (m) view = *m;
    }
    void SetWorld(const Matrix4* m) override
    {
        if (m) world = *m;
    }
    std::shared_ptr<Image> CreateImage() override { return std::make_shared<HeadlessImage>(); }
    std::shared_ptr<Combiner> CreateCombiner() override { return std::make_shared<HeadlessCombiner>(); }
    std::shared_ptr<ImageTexture> CreateTexture() override { return std::make_shared<HeadlessTexture>(); }
    int GetRendererKind() override { return kRendererNull; }
    int GetFillMode() override { return kFillSolid; }
    int GetMaxTextureSize() override { return 4096; }
    bool SupportsNonPow2() override { return true; }
    bool SupportsRenderTargets() override { return false; }
    void ApplyPresentSettings() override {}

    // ---- the emitters, as the OpenGL renderer's, down to SubmitTriangles
    void ApplyMaterial() override {}
    void EmitFilledQuad(float x, float y, float w, float h, uint32_t colour) override
    {
        // Six vertices are the two triangles of one quad. The emitters share scratchQuad, so its
        // contents last only until the next one builds.
        BuildQuad(scratchQuad, x, y, w, h, colour, defaultUV, kColourGL);
        SubmitTriangles(scratchQuad, 6);
    }
    void EmitFilledQuadTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) override
    {
        // Without a matrix the quad is left out and not counted; the test must precede the
        // dereference below.
        if (m == nullptr) return;
        BuildTransformedQuad(scratchQuad, *m, w, h, colour, defaultUV, kColourGL);
        SubmitTriangles(scratchQuad, 6);
    }
    void EmitTexturedQuad(Image*, float x, float y, float w, float h, uint32_t colour, const Quad* uv) override
    {
        // The image itself is ignored. A null uv selects defaultUV, as in the other textured
        // emitters.
        BuildQuad(scratchQuad, x, y, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
        SubmitTriangles(scratchQuad, 6);
    }
    void EmitTexturedQuadTransformed(Image*, const Matrix3x3* m, float w, float h, uint32_t colour,
                                     const Quad* uv) override
    {
        if (m == nullptr) return;
        BuildTransformedQuad(scratchQuad, *m, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
        SubmitTriangles(scratchQuad, 6);
    }
    void EmitImageBatch(const Quad* imageUV, const ImageBatchItem* items, int count) override
    {
        BatchImageItems(imageUV != nullptr ? *imageUV : defaultUV, items, count, kColourGL);
    }
    void EmitImageQuads(const Quad* imageUV, const ImageQuadItem* items, int count) override
    {
        BatchImageQuads(imageUV != nullptr ? *imageUV : defaultUV, items, count, kColourGL);
    }
    void EmitQuadDirect(float x, float y, float w, float h, uint32_t colour, const Quad* uv, int) override
    {
        BuildQuad(scratchQuad, x, y, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
        // Bypasses SubmitTriangles, so this quad is counted at once as 6 / 6 = 1.
        DrawTriangles(scratchQuad, 6);
    }
    void EmitQuadDirectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour, const Quad* uv,
                                   int) override
    {
        if (m == nullptr) return;
        BuildTransformedQuad(scratchQuad, *m, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
        DrawTriangles(scratchQuad, 6);
    }
    // Where a device would draw: the list is dropped.
    void DrawTriangles(const RenderVertex* vertices, int count) override
    {
        // Makes the compiler treat the vertices as used; otherwise it could remove the work of
        // building them, which is what the benchmark measures.
        benchmark::DoNotOptimize(vertices);
        // Six vertices count as one quad, so a list of 600 adds 100. The division is whole: a list
        // of 9 adds 1.
        quads += count / 6;
    }

private:
    Matrix4 view;
    Matrix4 world;
    int blendSrc = 4;
    int blendDst = 5;
};

}  // namespace Lark
