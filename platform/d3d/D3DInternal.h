#pragma once
// Inside of the Direct3D-shaped layer: what devices, textures and surfaces
// keep, shared by the device (D3DDevice.cpp) and its OpenGL form (D3DGl.cpp).

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d/D3D.h"

namespace Platform {
struct GLContext;
}

namespace Platform::D3D {

class GlBackend;

constexpr int kMaxStages = 8;

struct Surface::Impl {
    Device::Impl* device = nullptr;  // null once the device is gone
    Texture* container = nullptr;    // the texture whose level this is
    uint32_t serial = 0;             // names the object in the call log
    uint32_t format = kFmtUnknown;
    uint32_t pool = kPoolDefault;
    uint32_t usage = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool backBuffer = false;
    bool locked = false;
    // Pixels kept in memory: managed and system-memory surfaces always,
    // everything in the headless form.
    std::vector<uint8_t> memory;
    // Real form: the GL texture of a texture level, and the frame buffer
    // object of a render target; made on the context's thread when first
    // needed.
    unsigned glTexture = 0;
    unsigned glFramebuffer = 0;
    bool glDirty = true;  // memory changed since the GL texture was filled
    // Sampling state last given to the GL texture (filter, address).
    uint32_t glMin = 0, glMag = 0, glU = 0, glV = 0;

    int Pitch() const;
    bool IsTarget() const { return (usage & kUsageRenderTarget) != 0 || backBuffer; }
    bool IsDepth() const { return (usage & kUsageDepthStencil) != 0; }
};

struct Device::Impl {
    Device* self = nullptr;
    int version = 9;
    bool headless = true;
    Window* window = nullptr;
    GLContext* context = nullptr;
    std::thread::id contextThread;
    PresentParameters present;
    Caps caps;

    std::recursive_mutex mutex;
    Result cooperative = kOk;
    std::set<Surface::Impl*> resources;
    std::vector<unsigned> deadTextures;      // GL names to delete on the context thread
    std::vector<unsigned> deadFramebuffers;

    uint32_t renderStates[kRenderStateCount] = {};
    uint32_t stageStates[kMaxStages][kStageStateCount] = {};
    uint32_t samplerStates[kMaxStages][kSamplerStateCount] = {};
    Texture* textures[kMaxStages] = {};
    Material material;
    uint32_t fvf = 0;
    Matrix world, view, projection;
    Viewport viewport;
    Surface* backBuffer = nullptr;
    Surface* autoDepth = nullptr;
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;
    bool inScene = false;
    uint32_t nextSerial = 1;

    bool recording = true;
    std::vector<std::string> log;
    std::set<std::string> failNext;
    int drawCalls = 0;
    int presents = 0;
    int swapInterval = 0;

    GlBackend* gl = nullptr;

    // True and forgets the mark when the call was asked to fail.
    bool ShouldFail(const char* name);
    void Record(const char* name, std::initializer_list<uint64_t> args);
    bool Lost() const { return cooperative != kOk; }
    bool OnContextThread() const;
    Surface* NewSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool, uint32_t usage,
                        Texture* container);
    void SetDefaultStates();
    void MakeImplicitSurfaces();
    void DropImplicitSurfaces();
    // Drops the GL objects of a surface (now, or later on the context thread).
    void ForgetGlObjects(Surface::Impl* surface);
    void DeleteDeadGlObjects();
};

// Size in bytes of w x h pixels of a format kept in memory.
size_t FormatBytes(uint32_t format, uint32_t w, uint32_t h);
BlockDecoder GetBlockDecoder();

}  // namespace Platform::D3D
