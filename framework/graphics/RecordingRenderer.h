#pragma once
// A renderer for tests that keeps what it is asked to do instead of drawing:
// every interface call in order (with its arguments), every triangle list and
// line list that reaches its "device" (after clipping), and the render states.
// Its images are HeadlessImage, which decode real files and keep real sizes.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/graphics/Combiner.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RendererCommon.h"

namespace Lark {

// One call of the renderer interface.
struct RecordedCall {
    std::string op;                 // the operation's name, e.g. "DrawImage", "SetBlendFunc"
    Image* image = nullptr;         // image argument of image draws
    Material* material = nullptr;   // argument of SetTexture
    std::vector<float> args;        // numeric arguments in order (ints and bools as floats)
    uint32_t colour = 0;            // colour argument
    bool hasParams = false;
    ImageDrawParams params;
    bool hasMatrix = false;
    Matrix3x3 matrix;
    std::vector<ImageBatchItem> batchItems;
    std::vector<ImageQuadItem> quadItems;
    int depth = 0;                  // 0 for calls from outside, 1+ for calls the renderer made itself
};

// One triangle list that reached the device.
struct RecordedTriangles {
    std::vector<RenderVertex> vertices;
    Material* texture = nullptr;    // material bound on stage 0
    bool blend = true;
    int blendSrc = 4;
    int blendDst = 5;
    bool clipped = false;           // clipping was on
    FloatRect clip;
    bool direct = false;            // drawn by a direct emitter, without clipping
    Image* target = nullptr;        // the render target drawn into (null: the screen)
};

// One line list that reached the device.
struct RecordedLines {
    std::vector<LineVertex> vertices;
    bool is3D = false;
};

class RecordingRenderer : public RendererCommon {
public:
    RecordingRenderer();
    ~RecordingRenderer() override = default;

    // What was recorded.
    std::vector<RecordedCall> calls;
    std::vector<RecordedTriangles> triangles;
    std::vector<RecordedLines> lines;

    void ClearRecords();
    // Calls whose op equals name (any depth).
    std::vector<const RecordedCall*> CallsNamed(const std::string& name) const;
    size_t CountCalls(const std::string& name) const;
    // Names of the calls in order; only those from outside when topLevelOnly.
    std::vector<std::string> CallNames(bool topLevelOnly = false) const;

    // Settings the tests may change.
    int kind = kRendererOpenGL;
    int maxTextureSize = 2048;
    bool nonPow2 = true;
    bool renderTargets = true;
    int stageCount = 8;
    // Off: the renderer still does all its work (image sizes, batching,
    // clipping) but keeps no record of it, for long runs that only need
    // real images.
    bool keepRecords = true;

    // Renderer interface.
    void RestoreDeviceStates() override;
    void SetViewOffset(float x, float y) override;
    void SetViewScale(float sx, float sy) override;
    LarkVector2 GetViewOffset() override;
    LarkVector2 GetViewScale() override;
    void SetScreenRotation(int quarterTurns) override;
    void SetViewport(int x, int y, int w, int h) override;
    void SetFullscreen(bool fullscreen, int w, int h) override;
    bool IsFullscreen() override { return fullscreen; }
    bool IsVSync() override { return vsync; }
    void SetVSync(bool on) override;
    bool GetPixelSnap() override { return pixelSnap; }
    void SetPixelSnap(bool on) override;
    void SetClipRect(float x, float y, float w, float h) override;
    void ResetClipRect() override;
    bool BeginFrame() override;
    bool EndFrame() override;
    bool Init(OsData* windowData, int w, int h) override;
    bool Shutdown() override;

    void DrawLineList(const LineVertex* vertices, int count) override;
    void DrawLine(float x1, float y1, float x2, float y2, uint32_t colour) override;
    void DrawLineList3D(const LineVertex* vertices, int count) override;
    void DrawRect(float x, float y, float w, float h, uint32_t colour) override;
    void DrawRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) override;
    void FillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) override;
    void FillRect(float x, float y, float w, float h, uint32_t colour) override;
    void DrawImageBatch(Image* image, const ImageBatchItem* items, int count) override;
    void DrawImageQuads(Image* image, const ImageQuadItem* items, int count) override;
    void DrawImageTransformedColor(Image* image, const Matrix3x3* m, uint32_t colour) override;
    void DrawImageTransformed(Image* image, const Matrix3x3* m,
                              const ImageDrawParams* params) override;
    void DrawImageColor(Image* image, float x, float y, uint32_t colour) override;
    void DrawImage(Image* image, float x, float y, const ImageDrawParams* params) override;
    bool SetRenderTarget(Image* target) override;

    uint32_t GetClearColor() override { return clearColour; }
    void SetClearColor(uint32_t colour) override;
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
    bool SetTextureStage(int stage) override;
    void SetMinFilter(int index) override;
    void SetMagFilter(int index) override;
    void SetAddressU(int index) override;
    void SetAddressV(int index) override;
    void SetColorOp(int index) override;
    void SetAlphaOp(int index) override;
    void SetForceLinearFilter(bool on) override;
    void SetTexture(Material* material) override;
    void DisableStagesFrom(int stage) override;
    void PopWorldMatrix() override;
    void PushWorldMatrix() override;
    Matrix4* GetView() override { return &view; }
    Matrix4* GetProjection() override { return &projection; }
    Matrix4* GetWorld() override { return &world[worldTop]; }
    void SetView(const Matrix4* m) override;
    void SetProjection(const Matrix4* m) override;
    void SetWorld(const Matrix4* m) override;

    std::shared_ptr<Image> CreateImage() override;
    std::shared_ptr<Combiner> CreateCombiner() override;
    std::shared_ptr<ImageTexture> CreateTexture() override;
    int GetRendererKind() override { return kind; }
    int GetFillMode() override { return fillMode; }
    int GetMaxTextureSize() override { return maxTextureSize; }
    bool SupportsNonPow2() override { return nonPow2; }
    bool SupportsRenderTargets() override { return renderTargets; }
    void ApplyPresentSettings() override;

    // Device emitters.
    void ApplyMaterial() override;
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

    // State as last set.
    int GetCurrentStage() const { return currentStage; }
    Material* GetStageTexture(int stage) const;
    bool IsBlendEnabled() const { return blendEnabled; }
    int GetMinFilter(int stage) const { return stages[stage].minFilter; }
    int GetMagFilter(int stage) const { return stages[stage].magFilter; }
    int GetAddressU(int stage) const { return stages[stage].addressU; }
    int GetAddressV(int stage) const { return stages[stage].addressV; }
    int GetColorOp(int stage) const { return stages[stage].colorOp; }
    int GetAlphaOp(int stage) const { return stages[stage].alphaOp; }
    Image* GetRenderTarget() const { return renderTarget; }
    int GetWorldDepth() const { return worldTop; }
    bool IsInFrame() const { return inFrame != 0; }

private:
    // Filled by every call while no records are kept.
    RecordedCall scratch;
    static constexpr int kMaxStages = 8;
    static constexpr int kWorldStackSize = 64;
    struct StageState {
        Material* texture = nullptr;
        int minFilter = 2;
        int magFilter = 2;
        int addressU = 1;
        int addressV = 1;
        int colorOp = 0;
        int alphaOp = 0;
    };

    RecordedCall& Record(const std::string& op);
    struct Nested {
        explicit Nested(RecordingRenderer& r) : rr(r) { ++rr.depth; }
        ~Nested() { --rr.depth; }
        RecordingRenderer& rr;
    };
    void RecordTriangles(const RenderVertex* vertices, int count, bool direct);

    bool fullscreen = false;
    bool vsync = false;
    bool pixelSnap = false;
    bool blendEnabled = true;
    bool alphaTest = false;
    bool lighting = false;
    bool forceLinear = false;
    int blendSrc = 4;
    int blendDst = 5;
    int alphaFunc = 7;
    uint8_t alphaRef = 0;
    uint32_t clearColour = 0xFF000000u;
    uint32_t blendFactor = 0xFFFFFFFFu;
    int fillMode = kFillSolid;
    int currentStage = 0;
    StageState stages[kMaxStages];
    LarkVector2 viewOffset;
    LarkVector2 viewScale;
    int screenRotation = 0;
    Matrix4 view;
    Matrix4 world[kWorldStackSize];
    int worldTop = 0;
    Image* renderTarget = nullptr;
    int depth = 0;
};

}  // namespace Lark
