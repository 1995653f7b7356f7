#pragma once
// The Direct3D 8 renderer: the Direct3D 9 renderer's design on the
// Direct3D 8 calls (sampling states as texture-stage states, no blend
// factor, the vertex format through SetVertexShader, an immediate reset of a
// device that is ready for one). D3DRendererBase holds the shared code.

#include <memory>

#include "Renderer/Renderer/DirectX/D3D9Renderer.h"

namespace Lark {

class D3D8Renderer : public D3DRendererBase {
public:
    D3D8Renderer() : D3DRendererBase(8) {}
    std::shared_ptr<Image> CreateImage() override;
    std::shared_ptr<Combiner> CreateCombiner() override;
    std::shared_ptr<ImageTexture> CreateTexture() override;
};

// Allocates and constructs the Direct3D 8 renderer.
std::shared_ptr<Renderer> CreateD3D8Renderer();

}  // namespace Lark
