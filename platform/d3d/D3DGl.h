#pragma once
// The real form of a device: its state drawn with fixed-function OpenGL on
// the window's GL context. Every call here runs on the context's thread.

#include <cstdint>
#include <vector>

#include "platform/d3d/D3DInternal.h"

namespace Platform::D3D {

class GlBackend {
public:
    // Null when the context lacks what drawing needs.
    static GlBackend* Create(Device::Impl* device);
    ~GlBackend();

    void QueryCaps(Caps& caps);
    void BeginScene();
    void Clear(uint32_t flags, uint32_t colour, float z);
    void Draw(uint32_t type, uint32_t vertexCount, const void* vertices, uint32_t stride);
    void Present();
    void SetSwapInterval(int interval);
    // Pixels of a render target or the back buffer, 0xAARRGGBB, top row first.
    bool ReadTarget(Surface::Impl* surface, int x, int y, int w, int h, uint32_t* out);
    void DeleteTexture(unsigned name);
    void DeleteFramebuffer(unsigned name);
    // Forget what the driver was last told (after a reset).
    void ForgetState();

private:
    explicit GlBackend(Device::Impl* device) : device(device) {}
    bool BindTarget(Surface::Impl* target);
    bool PrepareTexture(Surface::Impl* surface);
    void ApplyStates(uint32_t fvf);
    void ApplyTransforms(Surface::Impl* target, bool lines);
    void ApplyStages(bool textured);
    void SetUnit(int unit);
    int DrawableHeight(Surface::Impl* target) const;

    Device::Impl* device;
    bool bgraArrays = false;
    bool s3tc = false;
    bool buffers = false;
    unsigned streamBuffer = 0;
    int drawableW = 0;
    int drawableH = 0;

    // What the driver holds now; ~0u means unknown.
    struct Applied {
        Surface::Impl* target = nullptr;
        bool targetKnown = false;
        uint32_t blendOn = ~0u, src = ~0u, dst = ~0u, factor = ~0u;
        uint32_t alphaOn = ~0u, alphaFunc = ~0u, alphaRef = ~0u;
        uint32_t fill = ~0u, cull = ~0u;
        uint32_t depthOn = ~0u, depthWrite = ~0u, depthFunc = ~0u;
        int viewport[4] = {-1, -1, -1, -1};
        int activeUnit = -1;
        struct Unit {
            int enabled = -1;
            unsigned texture = ~0u;
            uint32_t colourOp = ~0u, colourArg1 = ~0u, colourArg2 = ~0u;
            uint32_t alphaOp = ~0u, alphaArg1 = ~0u, alphaArg2 = ~0u;
            int texCoords = -1;
        } units[kMaxStages];
        int vertexArrays = -1;  // fvf of the arrays set up
        bool transformsKnown = false;
        Matrix projection, modelView;
    } applied;
    int unitCount = 1;
    std::vector<uint8_t> scratch;
};

}  // namespace Platform::D3D
