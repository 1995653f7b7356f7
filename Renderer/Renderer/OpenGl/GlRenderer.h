#pragma once
// The OpenGL renderer: fixed-function OpenGL with multitexture, frame buffer
// objects and compressed textures, drawing into the main window.
//
//   GlRenderer         state tables and caches, texture units, matrices,
//                      quads, submission, uploads at the frame end
//   GlRendererDesktop  the desktop OpenGL entries and calls
//   GlWinRenderer      the binding to the main window's GL context and the
//                      extension entry points
//
// Its code is split by concern:
//   GlRenderer.cpp          construction, start-up, frames, view, matrices,
//                           viewport and read-back
//   GlRendererState.cpp     the state cache: blending, alpha test, sampler
//                           wishes, combiners, client arrays
//   GlRendererQuads.cpp     lines, quad emitters, pixel snapping, triangle
//                           lists and the streamed quad buffers
//   GlRendererTextures.cpp  texture binding and housekeeping, render
//                           targets, the objects the renderer makes
//   GlWinRenderer.cpp       GlRendererDesktop and GlWinRenderer

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/RendererCommon.h"

namespace Platform {
struct Window;
struct GLContext;
}

namespace Lark {

class GlTexture;
class GlImage;
class GlFramebuffer;

class GlRenderer : public RendererCommon {
public:
    static constexpr int kMaxUnits = 8;

    GlRenderer();
    ~GlRenderer() override;

    // ------------------------------------------------------- renderer
    void RestoreDeviceStates() override;
    void SetViewOffset(float x, float y) override;
    void SetViewScale(float sx, float sy) override;
    LarkVector2 GetViewOffset() override { return viewOffset; }
    LarkVector2 GetViewScale() override { return viewScale; }
    void SetScreenRotation(int quarterTurns) override;
    void SetViewport(int x, int y, int w, int h) override;
    void SetFullscreen(bool fullscreen, int w, int h) override;
    bool IsFullscreen() override { return fullscreen; }
    bool IsVSync() override { return vsync; }
    void SetVSync(bool on) override;
    bool GetPixelSnap() override { return pixelSnap; }
    void SetPixelSnap(bool on) override { pixelSnap = on; }
    bool BeginFrame() override;
    bool EndFrame() override;

    void DrawLineList(const LineVertex* vertices, int count) override;
    void DrawLineList3D(const LineVertex* vertices, int count) override;
    bool SetRenderTarget(Image* target) override;

    uint32_t GetClearColor() override;
    void SetClearColor(uint32_t colour) override;
    void ClearColorBuffer() override;
    void ClearDepthBuffer() override;
    void SetBlendFactor(uint32_t colour) override;
    uint32_t GetBlendFactor() override;
    void SetAlphaFunc(int index) override;
    void SetAlphaRef(uint8_t ref) override;
    uint8_t GetAlphaRef() override { return alphaRef; }
    void SetLighting(bool) override {}
    void SetBlendEnabled(bool on) override;
    void SetAlphaTestEnabled(bool on) override;
    void SetBlendFunc(int src, int dst) override;
    void GetBlendFunc(int& src, int& dst) override;
    void SetFillMode(int mode) override;
    int GetFillMode() override;
    bool SetTextureStage(int stage) override;
    void SetMinFilter(int index) override;
    void SetMagFilter(int index) override;
    void SetAddressU(int index) override;
    void SetAddressV(int index) override;
    void SetColorOp(int index) override;
    void SetAlphaOp(int index) override;
    void SetForceLinearFilter(bool on) override { forceLinear = on; }
    void SetTexture(Material* material) override;
    void DisableStagesFrom(int stage) override;
    void PopWorldMatrix() override {}
    void PushWorldMatrix() override {}
    Matrix4* GetView() override { return &view; }
    Matrix4* GetProjection() override { return &projectionMatrix; }
    Matrix4* GetWorld() override { return &world; }
    void SetView(const Matrix4* m) override;
    void SetProjection(const Matrix4* m) override;
    void SetWorld(const Matrix4* m) override;

    std::shared_ptr<Image> CreateImage() override;
    std::shared_ptr<Combiner> CreateCombiner() override;
    std::shared_ptr<ImageTexture> CreateTexture() override;
    int GetRendererKind() override { return kRendererOpenGL; }
    int GetMaxTextureSize() override { return maxTextureSize; }
    bool SupportsNonPow2() override { return nonPow2; }
    bool SupportsRenderTargets() override { return framebufferObjects; }
    void ApplyPresentSettings() override {}
    void ApplyMaterial() override {}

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
    // A quad the clipper cut is no longer the rectangle its snap was made for.
    void ClipperCutTriangles() override { snap = false; }

    // ------------------------------------------- texture housekeeping
    virtual void QueueTextureUpload(const std::weak_ptr<GlTexture>& texture);
    virtual void ReleaseTextureName(GlTexture* texture);
    virtual void CancelTextureUpload(GlTexture* texture);

    // ---------------------------------------------- driver entry points
    virtual int GetMaxTextureCoords() = 0;
    virtual void BlendColor(float r, float g, float b, float a) = 0;
    virtual void CompressedTexImage2D(unsigned target, int level, unsigned internalFormat, int w,
                                      int h, int border, int bytes, const void* data) = 0;
    virtual void ActiveTexture(int unit) = 0;
    virtual void ClientActiveTexture(unsigned unitEnum) = 0;
    virtual void GenFramebuffers(int n, unsigned* names) = 0;
    virtual void GenRenderbuffers(int n, unsigned* names) = 0;
    virtual void DeleteFramebuffers(int n, const unsigned* names) = 0;
    virtual void DeleteRenderbuffers(int n, const unsigned* names) = 0;
    virtual void GetCompressedTexImage(unsigned target, int level, void* buffer) = 0;
    virtual bool SwapInterval(int interval) = 0;
    virtual int GetSwapInterval() = 0;
    virtual bool HasCurrentContext() = 0;
    virtual int QueryUnpackAlignment();
    virtual void BindRenderbuffer(unsigned target, unsigned name) = 0;
    virtual void RenderbufferStorage(unsigned target, unsigned format, int w, int h) = 0;
    virtual unsigned CheckFramebufferStatus(unsigned target) = 0;
    virtual void BindFramebuffer(unsigned target, unsigned name) = 0;
    virtual void FramebufferTexture2D(unsigned target, unsigned attachment, unsigned texTarget,
                                      unsigned name, int level) = 0;
    virtual void FramebufferRenderbuffer(unsigned target, unsigned attachment,
                                         unsigned rbTarget, unsigned name) = 0;
    virtual void Ortho(float left, float right, float bottom, float top, float nearZ,
                       float farZ) = 0;
    // Buffer objects, used for streamed quad vertices where the driver has
    // them; without them quads are drawn from client memory.
    virtual bool HasBufferObjects() { return false; }
    virtual void GenBuffers(int /*n*/, unsigned* /*names*/) {}
    virtual void DeleteBuffers(int /*n*/, const unsigned* /*names*/) {}
    virtual void BindBuffer(unsigned /*target*/, unsigned /*name*/) {}
    virtual void BufferData(unsigned /*target*/, std::ptrdiff_t /*bytes*/, const void* /*data*/,
                            unsigned /*usage*/) {}
    virtual void BufferSubData(unsigned /*target*/, std::ptrdiff_t /*offset*/, std::ptrdiff_t /*bytes*/,
                               const void* /*data*/) {}

    // ------------------------------------------------ used by textures
    bool CheckGlError();
    bool BindTexture(unsigned name);
    bool BindTextureRef(const std::weak_ptr<GlTexture>& texture);
    bool SetTextureFilter(const std::weak_ptr<GlTexture>& texture, int minIndex, int magIndex);
    bool SetTextureAddress(const std::weak_ptr<GlTexture>& texture, int u, int v);
    GlFramebuffer* GetFramebuffer() { return framebuffer.get(); }
    bool SupportsPvrtc() const { return pvrtc; }
    int GetFrameCount() const { return frameCount; }
    void CountFrameTexture(int memory, bool atlas);
    // The texture environment of the active unit was set outside the
    // combiner cache (an image combiner): the next colour and alpha
    // operation is sent again whatever the cache holds.
    void ForgetCombinerCache();
    static void LockCurrentRenderer();
    static void UnlockCurrentRenderer();

    // Frame buffer constants of the tables.
    unsigned FramebufferTarget() const { return fbTarget; }
    unsigned ColourAttachment() const { return fbColourAttachment; }
    unsigned FramebufferComplete() const { return fbStatus[0]; }

    // Reads w x h pixels of the window's back buffer (the frame being
    // drawn, before EndFrame shows it) as 0xAARRGGBB, top row first, with
    // (x, y) the top-left corner in window pixels. False outside a context
    // or when the rectangle leaves the window viewport.
    bool ReadScreenPixels(int x, int y, int w, int h, uint32_t* out);

    // Read access for tests.
    int GetUnitCount() const { return unitCount; }
    int GetActiveUnit() const { return activeUnit; }
    int GetScreenRotation() const { return rotation; }
    const Matrix4& GetRotationMatrix() const { return rotationMatrix; }
    int GetAlphaFuncIndex() const { return alphaFuncIndex; }
    bool IsInFrame() const { return inFrame != 0; }
    int GetDrawCallCount() const { return drawCalls; }
    void ResetDrawCallCount() { drawCalls = 0; }
    unsigned GetBoundTextureName(int unit) const { return units[unit].bound; }
    size_t GetDeferredDeletionCount() const { return deferredDeletes.size(); }
    size_t GetUploadQueueLength() const { return uploadQueue.size(); }
    GlTexture* GetDefaultTexture() const { return defaultTexture.get(); }

protected:
    // Runs at the end of the binding's Init with the window viewport size.
    bool InitGl(int w, int h);
    void ReleaseGlObjects();
    virtual void PresentFrame() = 0;
    void SetActiveUnitRecord(int unit) { activeUnit = unit; }

    // Constant tables.
    unsigned blendTable[12] = {};
    unsigned alphaFuncTable[8] = {};
    unsigned filterTable[3] = {};
    unsigned addressTable[2] = {};
    unsigned colourOpTable[5] = {};
    unsigned alphaOpTable[5] = {};
    unsigned polygonTable[3] = {};
    unsigned fbTarget = 0;
    unsigned rbTarget = 0;
    unsigned fbDepthAttachment = 0;
    unsigned fbColourAttachment = 0;
    int fbStatus[3] = {0, 0, -1};
    unsigned fbDepthStorage = 0;
    unsigned envSource0Rgb = 0;
    unsigned envSource1Rgb = 0;
    unsigned envSource0Alpha = 0;
    unsigned envSource1Alpha = 0;

private:
    struct Unit {
        unsigned bound = 0;
        std::weak_ptr<GlTexture> texture;
        int appliedMin = 1, appliedMag = 1, appliedU = 1, appliedV = 1;
        int wantMin = 1, wantMag = 1, wantU = 1, wantV = 1;
        int colourOp = 2, alphaOp = 2;
        const void* texCoordPointer = nullptr;
        int texCoordStride = 0;
    };

    void ApplySamplerState();
    void ForgetBoundName(unsigned name);
    void SetupCombiner(bool alpha, int op);
    void RebuildModelView();
    void SetClientArrays(bool vertex, bool colour, bool texCoord);
    void SetColourPointer(const void* pointer, int stride);
    void SetVertexPointer(const void* pointer, int stride, int components);
    void SetTexCoordPointer(int unit, const void* pointer, int stride);
    void DecideSnap(Image* image, float x, float y, float w, float h, const Matrix3x3* m);
    bool DrawQuadList(const RenderVertex* vertices, int count);
    bool UseQuadBuffers(int quads);
    void UnbindArrayBuffer();
    void ReleaseQuadBuffers();
    void DrawDirect(int stages);
    GlImage* CurrentTargetImage();

    Unit units[kMaxUnits];
    int unitCount = 1;
    int activeUnit = 0;
    int blendSrc = 4;
    int blendDst = 5;
    bool blendEnabled = false;
    bool alphaTestEnabled = false;
    int alphaFuncIndex = 7;
    uint8_t alphaRef = 0;
    uint32_t blendFactor = 0;
    float blendFactorFloats[4] = {0, 0, 0, 0};
    float clearColour[4] = {1, 0, 0, 0};  // alpha, red, green, blue
    bool vertexArray = false;
    bool colourArray = false;
    bool texCoordArray = false;
    const void* vertexPointer = nullptr;
    int vertexStride = 0;
    int vertexComponents = 0;
    const void* colourPointer = nullptr;
    int colourStride = 0;
    bool fullscreen = false;
    bool vsync = false;
    bool pixelSnap = false;
    bool scaleNotOne = false;
    bool forceLinear = false;
    LarkVector2 viewScale{1.0f, 1.0f};
    LarkVector2 viewOffset{1.0f, 1.0f};
    bool snap = false;
    float snapX = 0, snapY = 0, snapW = 0, snapH = 0;
    int maxTextureSize = 1024;
    std::vector<std::string> extensions;
    bool nonPow2 = false;
    bool pvrtc = false;
    bool framebufferObjects = false;
    std::unique_ptr<GlFramebuffer> framebuffer;
    std::shared_ptr<GlTexture> defaultTexture;
    std::weak_ptr<GlImage> target;
    Matrix4 projectionMatrix;
    Matrix4 world;
    Matrix4 view;
    Matrix4 modelView;
    Matrix4 rotationMatrix;
    const Matrix4* extraMatrix = nullptr;
    int rotation = 0;
    bool targetViewport = false;  // the frame set the viewport of a target
    std::vector<std::weak_ptr<GlTexture>> uploadQueue;
    std::vector<unsigned> deferredDeletes;
    int unpackAlignment = 4;
    int drawCalls = 0;
    std::vector<RenderVertex> drawScratch;
    // A triangle list made of whole quads goes to the driver as four
    // vertices per quad and a shared index list.
    struct QuadVertex {
        float x, y, u, v;
        uint32_t colour;  // bytes R, G, B, A in memory
    };
    static_assert(sizeof(QuadVertex) == 20, "QuadVertex is read by OpenGL as 20-byte records");
    std::vector<QuadVertex> quadVertices;
    std::vector<uint16_t> quadIndices;
    // The buffer objects of the quad path: vertices rewritten for every
    // list, indices written once for the longest list so far.
    unsigned quadVertexBuffer = 0;
    unsigned quadIndexBuffer = 0;
    std::ptrdiff_t quadVertexBytes = 0;
    int quadIndexQuads = 0;
    bool arrayBufferBound = false;
    bool quadPointersSet = false;  // the client arrays point into quadVertexBuffer
    bool quadBuffersFailed = false;  // the driver refused them: client memory only
    std::vector<LineVertex> lineScratchScaled;

protected:
    bool glReady = false;
};

class GlRendererDesktop : public GlRenderer {
public:
    GlRendererDesktop();
    void SetFillMode(int mode) override;
    int GetMaxTextureCoords() override;
    void Ortho(float left, float right, float bottom, float top, float nearZ, float farZ) override;
};

class GlWinRenderer : public GlRendererDesktop {
public:
    GlWinRenderer();
    ~GlWinRenderer() override;

    bool Init(OsData* windowData, int w, int h) override;
    bool Shutdown() override;

    void BlendColor(float r, float g, float b, float a) override;
    void CompressedTexImage2D(unsigned target, int level, unsigned internalFormat, int w, int h,
                              int border, int bytes, const void* data) override;
    void ActiveTexture(int unit) override;
    void ClientActiveTexture(unsigned unitEnum) override;
    void GenFramebuffers(int n, unsigned* names) override;
    void GenRenderbuffers(int n, unsigned* names) override;
    void DeleteFramebuffers(int n, const unsigned* names) override;
    void DeleteRenderbuffers(int n, const unsigned* names) override;
    void GetCompressedTexImage(unsigned target, int level, void* buffer) override;
    bool SwapInterval(int interval) override;
    int GetSwapInterval() override;
    bool HasCurrentContext() override;
    void BindRenderbuffer(unsigned target, unsigned name) override;
    void RenderbufferStorage(unsigned target, unsigned format, int w, int h) override;
    unsigned CheckFramebufferStatus(unsigned target) override;
    void BindFramebuffer(unsigned target, unsigned name) override;
    void FramebufferTexture2D(unsigned target, unsigned attachment, unsigned texTarget,
                              unsigned name, int level) override;
    void FramebufferRenderbuffer(unsigned target, unsigned attachment, unsigned rbTarget,
                                 unsigned name) override;
    bool HasBufferObjects() override;
    void GenBuffers(int n, unsigned* names) override;
    void DeleteBuffers(int n, const unsigned* names) override;
    void BindBuffer(unsigned target, unsigned name) override;
    void BufferData(unsigned target, std::ptrdiff_t bytes, const void* data, unsigned usage) override;
    void BufferSubData(unsigned target, std::ptrdiff_t offset, std::ptrdiff_t bytes, const void* data) override;

    Platform::Window* GetWindow() const { return window; }

protected:
    void PresentFrame() override;

private:
    Platform::Window* window = nullptr;
    Platform::GLContext* context = nullptr;
};

// Makes the OpenGL renderer of this platform.
std::shared_ptr<Renderer> CreateGlWinRenderer();

// Whether an extension list (the words of GL_EXTENSIONS) names an extension,
// compared without regard to case.
bool HasGlExtension(const std::string& extensionString, const std::string& name);

}  // namespace Lark
