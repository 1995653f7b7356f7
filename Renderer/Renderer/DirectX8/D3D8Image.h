#pragma once
// Textures, images and combiners of the Direct3D 8 renderer: those of the
// Direct3D 9 renderer on the Direct3D 8 calls (read-back of targets through
// an image surface and CopyRects, the DDS loader outside the renderer lock).

#include "Renderer/Renderer/DirectX/D3D9Image.h"

namespace Lark {

// The render-target frame buffer of a Direct3D 8 texture (one call sets
// both the target and its depth surface).
using D3D8FrameBuffer = D3DFrameBuffer;

class D3D8Texture : public D3DTexture {
public:
    D3D8Texture() : D3DTexture(8) {}
    ~D3D8Texture() override;
    void Release() override { ReleaseAll(); }
};

class D3D8Image : public D3DImage {
public:
    D3D8Image() = default;
    ~D3D8Image() override;
};

class D3D8Combiner : public Combiner {
public:
    bool ApplyToStage(int stage) override { return ApplyCombinerToStage(*this, stage); }
};

}  // namespace Lark
