/*
 * Keeps the device, its present parameters, the matrices and a stored copy of the device state in
 * one base class; D3D9Renderer adds just its factory methods. State setters compare a request with
 * the stored value, then store and send it if it differs. Stage setters act on the stage
 * SetTextureStage last accepted, so that call comes first. InitDeviceStates resets the stored
 * values and sends them, while RestoreDeviceStates sends them again as they stand.
 */
#pragma once
// The Direct3D renderers: fixed-function drawing through the Direct3D-shaped
// layer (platform/d3d), triangle and line lists drawn from memory, render
// states through a cache that skips unchanged values, and render-target
// textures that are released and made again around every device reset.
//
//   D3DRendererBase  everything the Direct3D 9 and 8 renderers share; the
//                    version given at construction picks the calls and
//                    values where the two differ
//   D3D9Renderer     the Direct3D 9 renderer (renderer kind 0)
//   D3D8Renderer     the Direct3D 8 renderer (DirectX8/D3D8Renderer.h)

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics/RendererCommon.h"
#include "platform/d3d/D3D.h"

namespace Platform {
struct Window;
}

namespace Lark {

class D3DTexture;

class D3DRendererBase : public RendererCommon {
public:
    // Upper bound on the cached stages, whatever the device reports. With MaxSimultaneousTextures
    // at 4 the loops over the stages stop at 4; with 16 they stop at 8, the end of the stages
    // array.
    static constexpr int kMaxStages = 8;
    static constexpr int kWorldStackSize = 64;

    explicit D3DRendererBase(int version);
    ~D3DRendererBase() override;

    // ------------------------------------------------------- renderer
    void RestoreDeviceStates() override;
    void SetViewOffset(float, float) override {}
    void SetViewScale(float sx, float sy) override;
    LarkVector2 GetViewOffset() override;
    LarkVector2 GetViewScale() override { return viewScale; }
    void SetScreenRotation(int) override {}
    void SetViewport(int x, int y, int w, int h) override;
    void SetFullscreen(bool fullscreen, int w, int h) override;
    // Answered from the present parameters and not from a separate flag, so whatever edits
    // present.Windowed also changes this answer.
    bool IsFullscreen() override { return present.Windowed == 0; }
    bool IsVSync() override { return vsync != 0; }
    void SetVSync(bool on) override;
    bool GetPixelSnap() override { return false; }
    void SetPixelSnap(bool) override {}
    bool BeginFrame() override;
    bool EndFrame() override;
    bool Init(OsData* windowData, int w, int h) override;
    bool Shutdown() override;

    void DrawLineList(const LineVertex* vertices, int count) override;
    void DrawLineList3D(const LineVertex* vertices, int count) override;
    bool SetRenderTarget(Image* target) override;

    uint32_t GetClearColor() override { return clearColour; }
    void SetClearColor(uint32_t colour) override { clearColour = colour; }
    void ClearColorBuffer() override;
    void ClearDepthBuffer() override;
    void SetBlendFactor(uint32_t colour) override;
    uint32_t GetBlendFactor() override { return blendFactor; }
    void SetAlphaFunc(int index) override;
    void SetAlphaRef(uint8_t ref) override;
    uint8_t GetAlphaRef() override { return alphaRef; }
    void SetLighting(bool on) override;
    void SetBlendEnabled(bool on) override;
    void SetAlphaTestEnabled(bool on) override;
    void SetBlendFunc(int src, int dst) override;
    void GetBlendFunc(int& src, int& dst) override;
    void SetFillMode(int mode) override;
    int GetFillMode() override { return fillMode; }
    bool SetTextureStage(int stage) override;
    void SetMinFilter(int index) override;
    void SetMagFilter(int index) override;
    void SetAddressU(int index) override;
    void SetAddressV(int index) override;
    void SetColorOp(int index) override;
    void SetAlphaOp(int index) override;
    void SetForceLinearFilter(bool) override {}
    void SetTexture(Material* material) override;
    void DisableStagesFrom(int stage) override;
    void PopWorldMatrix() override;
    void PushWorldMatrix() override;
    // Hands out the address of the renderer's own matrix, not a copy. Writing through the pointer
    // changes the stored matrix without passing through SetView.
    Matrix4* GetView() override { return &view; }
    Matrix4* GetProjection() override { return &projection; }
    // Points at the slot in use at the time of the call. Once worldIndex moves, a pointer kept
    // from earlier still refers to the old slot, so it has to be fetched again.
    Matrix4* GetWorld() override { return &worldStack[worldIndex]; }
    void SetView(const Matrix4* m) override;
    void SetProjection(const Matrix4* m) override;
    void SetWorld(const Matrix4* m) override;
    int GetRendererKind() override { return kRendererDirect3D; }
    int GetMaxTextureSize() override;
    bool SupportsNonPow2() override;
    bool SupportsRenderTargets() override { return true; }
    void ApplyPresentSettings() override;
    void ApplyMaterial() override;

    // ------------------------------------------------------- emitters
    void EmitFilledQuad(float x, float y, float w, float h, uint32_t colour) override;
    void EmitFilledQuadTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) override;
    void EmitTexturedQuad(Image* image, float x, float y, float w, float h, uint32_t colour,
                          const Quad* uv) override;
    void EmitTexturedQuadTransformed(Image* image, const Matrix3x3* m, float w, float h,
                                     uint32_t colour, const Quad* uv) override;
    void EmitImageBatch(const Quad* imageUV, const ImageBatchItem* items, int count) override;
    void EmitImageQuads(const Quad* imageUV, const ImageQuadItem* items, int count) override;
    void EmitQuadDirect(float x, float y, float w, float h, uint32_t colour, const Quad* uv,
                        int n) override;
    void EmitQuadDirectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour,
                                   const Quad* uv, int n) override;
    void DrawTriangles(const RenderVertex* vertices, int count) override;

    // ------------------------------------------------ own operations
    virtual void SetStageTexture(Platform::D3D::Texture* texture);
    virtual void SetTexCoordIndex(int index);

    void ResetDevice();
    void RegisterTargetTexture(const std::weak_ptr<D3DTexture>& texture);
    void UnregisterTargetTexture(const std::weak_ptr<D3DTexture>& texture);

    // ------------------------------------------------ for images and tests
    int GetVersion() const { return version; }
    Platform::D3D::Device* GetDevice() const { return device; }
    bool IsDeviceLost() const { return deviceLost != 0; }
    bool IsInFrame() const { return inFrame != 0; }
    int GetFrameCount() const { return frameCount; }
    void CountFrameTexture(int memory, bool atlas);
    const Platform::D3D::PresentParameters& GetPresentParameters() const { return present; }
    const Platform::D3D::Caps& GetCaps() const { return caps; }
    int GetWorldIndex() const { return worldIndex; }
    int GetCurrentStage() const { return currentStage; }
    size_t GetRegistrySize() const { return registry.size(); }
    // Reads w x h pixels of what the device draws to (real form only).
    bool ReadScreenPixels(int x, int y, int w, int h, uint32_t* out);

    // What one texture stage was last told. Filters, addressing and operations are kept as indices
    // into the constant tables, while texCoordIndex and texture are the device values themselves.
    // The defaults go with the point filter and clamp addressing that InitDeviceStates sends on
    // version 9, so a change to one needs the matching change there.
    struct StageCache {
        int minFilter = 1;
        int magFilter = 1;
        int texCoordIndex = 0;
        int colourOp = 0;
        int alphaOp = 0;
        // Not owned: a plain pointer used to see whether a binding changes. RestoreDeviceStates
        // binds it again on version 8, so the texture must outlive its entry here.
        Platform::D3D::Texture* texture = nullptr;
        int addressU = 1;
        int addressV = 1;
    };
    // Does no range check; stage must lie in 0 to 7.
    const StageCache& GetStageCache(int stage) const { return stages[stage]; }

protected:
    void InitDeviceStates();
    // A sampling state of the current stage: a sampler state in Direct3D 9,
    // a texture-stage state in Direct3D 8.
    void SendSampling(int stage, uint32_t samplerState, uint32_t value);
    void SelectFvf(uint32_t fvf);
    void SubmitLines(LineVertex* vertices, int count);
    // Gate in front of the device calls in cached setters such as SetLighting. With no device or a
    // lost one they return before touching the cache, so a value refused then is not remembered
    // and has to be set again later.
    bool Usable() const { return device != nullptr && deviceLost == 0; }

    // Expected to be 8 or 9. Some branches test for 9 and others for 8, so another number would
    // take the Direct3D 8 path in SendSampling but the Direct3D 9 path at the end of
    // RestoreDeviceStates.
    const int version;
    LarkVector2 viewScale{1.0f, 1.0f};
    Platform::D3D::Direct3D* direct3d = nullptr;
    Platform::D3D::Device* device = nullptr;
    Image* renderTarget = nullptr;
    Platform::Window* window = nullptr;
    uint8_t vsync = 0;
    uint8_t statesDirty = 0;
    // Index of the world matrix that GetWorld returns; it has to stay within 0 to 63, the slots of
    // worldStack.
    int16_t worldIndex = 0;
    uint32_t clearColour = 0xFF000000u;
    Matrix4 view;
    Matrix4 worldStack[kWorldStackSize];
    Matrix4 projection;

    // Constant tables.
    uint32_t opTable[5] = {};
    // Like the other tables here it starts out zeroed and must be filled before
    // RestoreDeviceStates runs, which sends the entries as they are. Its 12 entries match the 0 to
    // 11 range that SetBlendFunc accepts.
    uint32_t blendTable[12] = {};
    uint32_t addressTable[2] = {};
    uint32_t filterTable[3] = {};
    uint32_t alphaFuncTable[8] = {};

    // Render-state cache.
    StageCache stages[kMaxStages];
    const Platform::D3D::Material* material = nullptr;
    // Index into blendTable, not a device blend value; dstBlend works the same way.
    // InitDeviceStates sets the pair to 4 and 5 again, so both places must agree.
    int srcBlend = 4;
    int dstBlend = 5;
    int fillMode = 2;
    uint8_t blendOn = 1;
    uint8_t lightingOn = 0;
    uint8_t alphaTestOn = 0;
    uint8_t deviceLost = 0;
    uint8_t currentStage = 0;
    uint32_t blendFactor = 0;
    // Position, diffuse colour and one texture coordinate set: 0x002 + 0x040 + 0x100 = 0x142, the
    // same format InitDeviceStates builds from the named flags.
    uint32_t fvf = 0x142;
    uint8_t alphaRef = 0;
    int alphaFunc = 7;

    Platform::D3D::PresentParameters present;
    Platform::D3D::Caps caps;
    // Weak references, so registering a texture does not keep it alive. An entry can expire
    // between uses and has to be locked and tested before use.
    std::vector<std::weak_ptr<D3DTexture>> registry;
    std::vector<RenderVertex> drawScratch;
    std::vector<LineVertex> lineScratchScaled;
};

class D3D9Renderer : public D3DRendererBase {
public:
    D3D9Renderer() : D3DRendererBase(9) {}
    std::shared_ptr<Image> CreateImage() override;
    std::shared_ptr<Combiner> CreateCombiner() override;
    std::shared_ptr<ImageTexture> CreateTexture() override;
};

// The material each Direct3D version sends while lighting stays off (one per
// version, both white in diffuse
// and ambient, nothing else).
const Platform::D3D::Material& DefaultD3DMaterial(int version);

// Whether a result of the layer is a success code.
inline bool CheckResult(Platform::D3D::Result r, const char* /*file*/, int /*line*/) { return r >= 0; }

// The Direct3D renderer the start-up code is to use at this moment.
D3DRendererBase* CurrentD3DRenderer();

}  // namespace Lark
