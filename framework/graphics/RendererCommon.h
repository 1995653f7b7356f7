#pragma once
// The part of the real renderers that does not depend on the device: the
// clip rectangle, the viewport, the projection presets, lines, rectangles and
// images turned into six RenderVertex per quad, the batching of image lists
// and the software triangle clipper. Each device supplies the emitters below
// and a clip-aware submission.

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/graphics/Renderer.h"

namespace Lark {

class RendererCommon : public Renderer {
public:
    static constexpr int kDefaultBatchCapacity = 1152;

    RendererCommon();
    ~RendererCommon() override = default;

    void GetViewport(int& x, int& y, int& w, int& h) override;
    // Clipping is off exactly when the rectangle, truncated, is the whole
    // logical screen.
    void SetClipRect(float x, float y, float w, float h) override;
    FloatRect GetClipRect() override { return clipRect; }
    void ResetClipRect() override;

    void DrawLine(float x1, float y1, float x2, float y2, uint32_t colour) override;
    void DrawLineVec(const LarkVector2& a, const LarkVector2& b, uint32_t colour) override;
    void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2,
                    uint32_t colour) override;
    void DrawLine3DVec(const Vector3& a, const Vector3& b, uint32_t colour) override;
    void DrawRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) override;
    void DrawRect(float x, float y, float w, float h, uint32_t colour) override;
    void FillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) override;
    void FillRect(float x, float y, float w, float h, uint32_t colour) override;
    void DrawImageBatch(Image* image, const ImageBatchItem* items, int count) override;
    void DrawImageQuads(Image* image, const ImageQuadItem* items, int count) override;
    void DrawImageTransformedColor(Image* image, const Matrix3x3* m, uint32_t colour) override;
    void DrawImageTransformed(Image* image, const Matrix3x3* m,
                              const ImageDrawParams* params) override;
    void DrawImageColor(Image* image, float x, float y, uint32_t colour) override;
    void DrawImage(Image* image, float x, float y, const ImageDrawParams* params) override;
    void DrawImageDirectTransformed(Image* image, const Matrix3x3* m, uint32_t colour) override;
    void DrawImageDirect(Image* image, float x, float y, uint32_t colour) override;
    void DrawTestCube() override;
    // Stores the matrix as the current projection and forgets the preset;
    // devices call this and then send the matrix to their device.
    void SetProjection(const Matrix4* m) override;
    int GetFrameTextureMemory() override { return frameCounter1; }
    int GetFrameAtlasTextures() override { return frameCounter2; }
    void ResetFrameStats() override {
        frameCounter1 = 0;
        frameCounter2 = 0;
    }
    // A re-entrant lock that a device may use as its renderer lock.
    void Lock() override { lock.lock(); }
    void Unlock() override { lock.unlock(); }

    // Device emitters.
    virtual void ApplyMaterial() = 0;
    virtual void EmitFilledQuad(float x, float y, float w, float h, uint32_t colour) = 0;
    virtual void EmitFilledQuadTransformed(const Matrix3x3* m, float w, float h,
                                           uint32_t colour) = 0;
    virtual void EmitTexturedQuad(Image* image, float x, float y, float w, float h,
                                  uint32_t colour, const Quad* uv) = 0;
    virtual void EmitTexturedQuadTransformed(Image* image, const Matrix3x3* m, float w, float h,
                                             uint32_t colour, const Quad* uv) = 0;
    virtual void EmitImageBatch(const Quad* imageUV, const ImageBatchItem* items, int count) = 0;
    virtual void EmitImageQuads(const Quad* imageUV, const ImageQuadItem* items, int count) = 0;
    virtual void EmitQuadDirect(float x, float y, float w, float h, uint32_t colour,
                                const Quad* uv, int n) = 0;
    virtual void EmitQuadDirectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour,
                                           const Quad* uv, int n) = 0;

    // Helpers for the devices.
    void UseOrthoProjection();
    void UsePerspectiveProjection();
    void ReapplyProjection();
    // Orthographic projection for a w x h target with (0, 0) at the top-left.
    void BuildOrthoPreset(float w, float h);
    // Perspective projection; fov in radians.
    void BuildPerspectivePreset(float fov, float aspect);
    // Rebuilds both presets from the stored viewport and reapplies the projection.
    void RebuildPresetsFromViewport();

    // Which colour field of RenderVertex a device reads.
    enum ColourField : int { kColourD3D = 0, kColourGL = 1, kColourBoth = 2 };

    // The six vertices of a quad; writes the colour into the field the device
    // reads (colour as 0xAARRGGBB, colour2 with red and blue exchanged) and
    // leaves z as it is.
    static void BuildQuad(RenderVertex* out, float x, float y, float w, float h, uint32_t colour,
                          const Quad& uv, int field);
    // The quad at (-w/2, -h/2), transformed by m.
    static void BuildTransformedQuad(RenderVertex* out, const Matrix3x3& m, float w, float h,
                                     uint32_t colour, const Quad& uv, int field);
    // A source rectangle in units of the image mapped into its texture quad.
    static Quad SourceRectToUV(const Quad& imageUV, float x, float y, float w, float h);
    static Matrix4 BuildLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    static bool IsTranslationOnly(const Matrix3x3& m);
    // Alpha, red, green, blue, each byte / 255.
    static void ArgbToFloats(uint32_t colour, float out[4]);

    // Cuts a triangle list against the clip rectangle (see RendererCommon.cpp).
    // True when some vertex lay outside an edge or everything was removed.
    bool ClipTriangles(const RenderVertex* vertices, int triangleCount,
                       std::vector<RenderVertex>& output);

    // A device's clip-aware submission of a triangle list: while clipping is
    // on a count that is not a multiple of 3 draws nothing, the rest goes
    // through the clipper; DrawTriangles receives what is left.
    void SubmitTriangles(const RenderVertex* vertices, int count);
    // Draws a triangle list as it is. Devices that use SubmitTriangles supply it.
    virtual void DrawTriangles(const RenderVertex* /*vertices*/, int /*count*/) {}
    // SubmitTriangles tells the device that the clipper cut the list it is
    // about to draw (a list the clip rectangle holds whole is not cut).
    virtual void ClipperCutTriangles() {}

    // Batches of image lists through BuildQuad/BuildTransformedQuad and
    // SubmitTriangles, at most (batchCapacity / 6 - 1) quads each.
    void BatchImageItems(const Quad& imageUV, const ImageBatchItem* items, int count, int field);
    void BatchImageQuads(const Quad& imageUV, const ImageQuadItem* items, int count, int field);

    bool IsClipActive() const { return clipActive != 0; }
    int GetPresetInUse() const { return presetInUse; }
    const Matrix4& GetOrthoPreset() const { return orthoPreset; }
    const Matrix4& GetPerspectivePreset() const { return perspectivePreset; }
    const Matrix4& GetCurrentProjection() const { return projection; }
    int GetBatchCapacity() const { return batchCapacity; }

protected:
    Matrix4 orthoPreset;
    Matrix4 perspectivePreset;
    Matrix4 projection;
    int presetInUse = 0;
    unsigned char clipActive = 0;
    unsigned char inFrame = 0;
    FloatRect clipRect;
    int viewportW = 0;
    int viewportH = 0;
    int viewportX = 0;
    int viewportY = 0;
    int batchCapacity = kDefaultBatchCapacity;
    int frameCounter1 = 0;
    int frameCounter2 = 0;
    int frameCount = 0;
    Quad defaultUV;
    RenderVertex scratchQuad[6];
    LineVertex lineScratch[512];
    std::vector<RenderVertex> batchBuffer;

    // Clipper work lists; they only grow.
    std::vector<unsigned char> clipClasses;
    std::vector<int> clipEdges;
    std::vector<RenderVertex> clipNewVertices;
    std::vector<RenderVertex> clipScratch;
    std::vector<RenderVertex> clipOutput;
    std::vector<int> clipEdgeVertex;

    std::recursive_mutex lock;

private:
    void PrepareImageDraw(Image* image, bool blend);
    void EnsureBatchBuffer();
    // Writes one quad per item into the batch buffer, submitting whenever it fills.
    template <class Item, class Build>
    void BatchQuads(const Item* items, int count, Build build);
};

}  // namespace Lark
