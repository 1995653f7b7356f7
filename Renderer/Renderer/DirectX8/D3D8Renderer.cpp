/*
 * Ties the Direct3D 8 textures, images and combiners to the shared renderer through its factory
 * methods, and holds the destructors that let go of what they own.
 */
#include "Renderer/Renderer/DirectX8/D3D8Renderer.h"

#include <new>

#include "Renderer/Renderer/DirectX8/D3D8Image.h"

namespace Lark {

D3D8Texture::~D3D8Texture()
{
    Release();
    frameBuffer.Release();
    self.reset();
}

D3D8Image::~D3D8Image() { texture.reset(); }

std::shared_ptr<Image> D3D8Renderer::CreateImage() { return std::make_shared<D3D8Image>(); }

std::shared_ptr<Combiner> D3D8Renderer::CreateCombiner() { return std::make_shared<D3D8Combiner>(); }

std::shared_ptr<ImageTexture> D3D8Renderer::CreateTexture()
{
    auto texture = std::make_shared<D3D8Texture>();
    // The texture's reference to itself can only be set once a shared pointer holds it.
    texture->SetSelf(texture);
    return texture;
}

std::shared_ptr<Renderer> CreateD3D8Renderer()
{
    auto* renderer = new (std::nothrow) D3D8Renderer();
    return renderer != nullptr ? std::shared_ptr<Renderer>(renderer) : nullptr;
}

}  // namespace Lark
