#pragma once
// A small Direct3D-shaped drawing layer: the Direct3D 9 and 8 objects,
// devices, textures and surfaces that the Direct3D renderers call, with the
// calls and values they use. Two forms stand behind the same interface:
//
//   real      draws with fixed-function OpenGL on the window's GL context
//             (present swaps, managed textures are GL textures fed from a
//             memory copy, default-pool targets are frame-buffer objects,
//             system-memory surfaces are memory);
//   headless  keeps pixels in memory, records every device call and state,
//             rasterises nothing; used where there is no display.
//
// Objects are reference counted: a creating call hands out one reference,
// Release gives it back. Results are negative on failure.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {
struct Window;
}

namespace Platform::D3D {

using Result = int32_t;

constexpr Result kOk = 0;
constexpr Result kErrDeviceLost = static_cast<Result>(0x88760868u);
constexpr Result kErrDeviceNotReset = static_cast<Result>(0x88760869u);
constexpr Result kErrInvalidCall = static_cast<Result>(0x8876086Cu);
constexpr Result kErrOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
constexpr Result kErrNotAvailable = static_cast<Result>(0x8876086Au);

inline bool Succeeded(Result r) { return r >= 0; }

// Versions the entry points take.
constexpr uint32_t kSdkVersion9 = 32;
constexpr uint32_t kSdkVersion8 = 220;

enum Format : uint32_t {
    kFmtUnknown = 0,
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtD24S8 = 75,
    kFmtD16 = 80,
    kFmtDxt5 = 0x35545844u,  // "DXT5"
};

enum Pool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2 };
enum ResourceType : uint32_t { kRtypeSurface = 1, kRtypeTexture = 3 };

constexpr uint32_t kUsageRenderTarget = 0x1;
constexpr uint32_t kUsageDepthStencil = 0x2;
constexpr uint32_t kLockReadOnly = 0x10;
constexpr uint32_t kLockDiscard = 0x2000;

constexpr uint32_t kAdapterDefault = 0;
constexpr uint32_t kDevTypeHal = 1;
constexpr uint32_t kCreateMultithreaded = 0x4;
constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
constexpr uint32_t kSwapEffectFlip = 2;

constexpr uint32_t kPresentIntervalDefault = 0;
constexpr uint32_t kPresentIntervalOne = 1;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

constexpr uint32_t kClearTarget = 0x1;
constexpr uint32_t kClearZBuffer = 0x2;

constexpr uint32_t kTextureCapsPow2 = 0x2;
constexpr uint32_t kTextureCapsNonPow2Conditional = 0x100;

enum TransformState : uint32_t { kTsView = 2, kTsProjection = 3, kTsWorld = 256 };

enum RenderState : uint32_t {
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsAlphaBlendEnable = 27,
    kRsLighting = 137,
    kRsBlendFactor = 193,
    kRenderStateCount = 256,
};

enum TextureStageState : uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssTexCoordIndex = 11,
    // Direct3D 8 keeps the sampling states with the stage states.
    kTssAddressU = 13,
    kTssAddressV = 14,
    kTssMagFilter = 16,
    kTssMinFilter = 17,
    kStageStateCount = 32,
};

enum SamplerState : uint32_t {
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSamplerStateCount = 16,
};

enum TextureArg : uint32_t { kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2 };

enum TextureOp : uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopAdd = 7,
    kTopSubtract = 10,
};

enum Blend : uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendBlendFactor = 14,
    kBlendInvBlendFactor = 15,
};

enum Compare : uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};

enum TextureAddress : uint32_t { kAddressWrap = 1, kAddressClamp = 3 };
enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2 };
enum Fill : uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };
enum Cull : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum PrimitiveType : uint32_t { kPtLineList = 2, kPtTriangleList = 4 };

constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfTex1 = 0x100;

struct PresentParameters {
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    uint32_t BackBufferFormat = kFmtUnknown;
    uint32_t BackBufferCount = 0;
    uint32_t MultiSampleType = 0;
    uint32_t MultiSampleQuality = 0;
    uint32_t SwapEffect = 0;
    Window* DeviceWindow = nullptr;
    int32_t Windowed = 0;
    int32_t EnableAutoDepthStencil = 0;
    uint32_t AutoDepthStencilFormat = kFmtUnknown;
    uint32_t Flags = 0;
    uint32_t FullScreenRefreshRate = 0;
    // Direct3D 8 calls this the full-screen interval.
    uint32_t PresentationInterval = 0;
};

struct Caps {
    uint32_t DeviceType = kDevTypeHal;
    uint32_t TextureCaps = 0;
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
    uint32_t MaxSimultaneousTextures = 0;
};

struct Viewport {
    uint32_t X = 0;
    uint32_t Y = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

struct ColorValue {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct Material {
    ColorValue Diffuse;
    ColorValue Ambient;
    ColorValue Specular;
    ColorValue Emissive;
    float Power = 0.0f;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct LockedRect {
    int32_t Pitch = 0;
    void* pBits = nullptr;
};

struct SurfaceDesc {
    uint32_t Format = kFmtUnknown;
    uint32_t Type = kRtypeSurface;
    uint32_t Usage = 0;
    uint32_t Pool = kPoolDefault;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// Row-major 4 x 4 matrix for row vectors (v' = v M).
struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

class Device;
class Texture;

class Object {
public:
    virtual uint32_t AddRef();
    virtual uint32_t Release();

protected:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    std::atomic<uint32_t> refs{1};
};

class Surface : public Object {
public:
    // A surface that is a level of a texture counts its references with it.
    uint32_t AddRef() override;
    uint32_t Release() override;

    Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect();
    Result GetDesc(SurfaceDesc* desc);

    // ---- layer internals
    struct Impl;
    Impl* impl = nullptr;

    Surface() = default;
    ~Surface() override;
};

class Texture : public Object {
public:
    Result GetSurfaceLevel(uint32_t level, Surface** surface);
    Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect(uint32_t level);
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc);

    // ---- layer internals
    Surface* level0 = nullptr;

    Texture() = default;
    ~Texture() override;
};

class Device : public Object {
public:
    Result TestCooperativeLevel();
    Result Reset(PresentParameters* parameters);
    Result BeginScene();
    Result EndScene();
    Result Present(const Rect* source, const Rect* dest, Window* override, const void* dirty);
    Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                 uint32_t stencil);
    Result SetViewport(const Viewport* viewport);
    Result SetTransform(uint32_t state, const Matrix* matrix);
    Result SetRenderState(uint32_t state, uint32_t value);
    Result SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
    Result SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    Result SetTexture(uint32_t stage, Texture* texture);
    Result SetMaterial(const Material* material);
    // Direct3D 9 selects a vertex format with SetFVF, Direct3D 8 with
    // SetVertexShader.
    Result SetFVF(uint32_t fvf);
    Result SetVertexShader(uint32_t fvf);
    Result DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                           uint32_t stride);
    Result CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                         uint32_t pool, Texture** texture, void* sharedHandle = nullptr);
    Result CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t multiSample,
                                     uint32_t quality, int32_t discard, Surface** surface,
                                     void* sharedHandle = nullptr);
    Result CreateOffscreenPlainSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool,
                                       Surface** surface, void* sharedHandle = nullptr);
    Result GetRenderTarget(uint32_t index, Surface** surface);
    Result SetRenderTarget(uint32_t index, Surface* surface);
    Result GetDepthStencilSurface(Surface** surface);
    Result SetDepthStencilSurface(Surface* surface);
    Result GetRenderTargetData(Surface* target, Surface* destination);
    // Direct3D 8 forms.
    Result SetRenderTarget(Surface* surface, Surface* depthStencil);
    Result CreateImageSurface(uint32_t w, uint32_t h, uint32_t format, Surface** surface);
    Result CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* destination,
                     const void* points);

    // ---- layer internals and test access
    struct Impl;
    Impl* impl = nullptr;

    Device() = default;
    ~Device() override;

    int GetVersion() const;
    bool IsHeadless() const;
    // Calls and their arguments, one line each ("SetRenderState 20 7"),
    // while recording is on (the headless form starts with it on).
    const std::vector<std::string>& GetCallLog() const;
    void ClearCallLog();
    void SetRecording(bool on);
    // The answer of TestCooperativeLevel from now on (the device is lost
    // while it is not kOk); a successful Reset answers kOk again.
    void SetCooperativeResult(Result r);
    // The next call of that name fails with kErrInvalidCall.
    void FailNextCall(const std::string& name);
    const PresentParameters& GetPresentParameters() const;
    uint32_t GetRenderStateValue(uint32_t state) const;
    uint32_t GetStageStateValue(uint32_t stage, uint32_t state) const;
    uint32_t GetSamplerStateValue(uint32_t stage, uint32_t state) const;
    Texture* GetBoundTexture(uint32_t stage) const;
    int GetLiveDefaultPoolResources() const;
    int GetDrawCallCount() const;
    int GetPresentCount() const;
    int GetSwapInterval() const;
    // Real form: w x h pixels (0xAARRGGBB, top row first) of the surface
    // being drawn to, from its top-left corner; false in the headless form.
    bool ReadDrawnPixels(int x, int y, int w, int h, uint32_t* out);
};

class Direct3D : public Object {
public:
    Result CreateDevice(uint32_t adapter, uint32_t type, Window* focusWindow, uint32_t flags,
                        PresentParameters* parameters, Device** device);
    Result GetDeviceCaps(uint32_t adapter, uint32_t type, Caps* caps);

    int version = 9;
};

// ------------------------------------------------------------- library

// "d3d9.dll" and "d3d8.dll" open the layer (any case); anything else is
// null. Each open hands out a handle that FreeLibrary gives back.
struct Library;
Library* LoadLibrary(const std::string& name);
void FreeLibrary(Library* library);
// "Direct3DCreate9" in the Direct3D 9 library, "Direct3DCreate8" in the 8.
using CreateEntry = Direct3D* (*)(uint32_t sdkVersion);
CreateEntry GetProcAddress(Library* library, const std::string& name);

// Whether a device of the real form can be made here (a display backend
// that gives GL contexts).
bool IsRealFormAvailable();

// Decoder of one DXT5 level into 0xAARRGGBB pixels, for drivers without
// compressed textures and for read-back; set by the renderers' image code.
using BlockDecoder = bool (*)(const uint8_t* blocks, int w, int h, int blockRowPitch,
                              uint32_t* out);
void SetBlockDecoder(BlockDecoder decoder);

// ------------------------------------------------------------- test hooks

namespace Test {
// Capabilities of headless devices made from now on (real devices ask the
// driver). Default: no size rule, 2048 x 2048, eight stages.
void SetHeadlessCaps(const Caps& caps);
Caps GetHeadlessCaps();
void ResetHeadlessCaps();
// Forces devices made from now on into the headless form.
void ForceHeadless(bool on);
}  // namespace Test

}  // namespace Platform::D3D
