/*
 * Keeps images as plain pixel arrays in memory, so that they can be loaded, placed in an atlas and
 * read without a graphics device. HeadlessImage holds a shared HeadlessTexture, and loading runs
 * from the decoder through the texture's size check to the texture coordinates and hit mask set up
 * by the base class. The current renderer, when there is one, decides which sizes are allowed and
 * whether sides are rounded up to powers of two. Image size and texture size can therefore differ,
 * and pixel lookups go by the image size first.
 */
#include "framework/graphics/HeadlessImage.h"

#include <cstring>

#include "framework/data/Maths.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/TextureSize.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace Lark {

namespace {

// The size rules of the current renderer; without one any sane size passes.
bool SizeAllowed(int w, int h)
{
    if (Renderer* r = CurrentRenderer()) return CanCreate(r, w, h);
    return w > 0 && h > 0 && w <= ImageLib::kMaxImageSide && h <= ImageLib::kMaxImageSide;
}

bool NeedsPow2()
{
    // Without a renderer nothing is rounded up, and a texture gets the exact size of its image.
    Renderer* r = CurrentRenderer();
    return r && !r->SupportsNonPow2();
}

}  // namespace

// ---------------------------------------------------------------- texture

bool HeadlessTexture::Resize(int w, int h)
{
    // The check comes before the allocation, so a refused size leaves the old pixels and
    // dimensions in place.
    if (!SizeAllowed(w, h)) return false;
    pixels.reset(new uint32_t[static_cast<size_t>(w) * static_cast<size_t>(h)]());
    width = w;
    height = h;
    memorySize = w * h * 4;
    type = 0;
    return true;
}

bool HeadlessTexture::SetPixels(std::unique_ptr<uint32_t[]> buffer, int w, int h)
{
    // The buffer must hold at least w * h pixels, which cannot be checked here. It is passed by
    // value, so on refusal it is freed on return and the texture keeps what it had.
    if (!SizeAllowed(w, h) || !buffer) return false;
    pixels = std::move(buffer);
    width = w;
    height = h;
    memorySize = w * h * 4;
    type = 0;
    return true;
}

bool HeadlessTexture::CreateFromData(const std::string& path, int w, int h)
{
    if (!SizeAllowed(w, h)) return false;
    std::unique_ptr<uint32_t[]> data;
    int dw = 0;
    int dh = 0;
    if (!ImageLib::LoadImagePixels(path, data, dw, dh, false) || !data || dw <= 0 || dh <= 0)
        return false;
    pixels = std::move(data);
    width = dw;
    height = dh;
    memorySize = dw * dh * 4;
    type = 0;
    return true;
}

bool HeadlessTexture::WritePixels(const uint32_t* block, int w, int h, int x, int y, bool rotated)
{
    if (!block || !pixels) return false;
    return BlitIntoAtlasPage(pixels.get(), width, height, width * 4, block, w, h, x, y, rotated);
}

bool HeadlessTexture::ReadRect(int x, int y, int w, int h, uint32_t* out) const
{
    if (!out || !pixels || x < 0 || y < 0 || w < 0 || h < 0) return false;
    // The sums are widened to 64 bits so that a large x or w cannot overflow and slip past the
    // bounds check. The rows land in out without gaps, w pixels apart.
    if (static_cast<long long>(x) + w > width || static_cast<long long>(y) + h > height) return false;
    for (int r = 0; r < h; ++r)
        std::memcpy(out + static_cast<size_t>(r) * w,
                    pixels.get() + static_cast<size_t>(y + r) * width + x,
                    static_cast<size_t>(w) * 4);
    return true;
}

void HeadlessTexture::Release()
{
    pixels.reset();
    // The size falls back to 1 x 1 although no pixels are left, which is why PixelAt and ReadRect
    // test the pointer as well as the bounds.
    width = 1;
    height = 1;
    memorySize = 0;
}

uint32_t HeadlessTexture::PixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height || !pixels) return 0;
    return pixels[static_cast<size_t>(y) * width + x];
}

// ---------------------------------------------------------------- image

int HeadlessImage::Reset()
{
    texture.reset();
    return 0;
}

std::shared_ptr<HeadlessTexture> HeadlessImage::NewTexture()
{
    texture = std::make_shared<HeadlessTexture>();
    return texture;
}

std::shared_ptr<ImageTexture> HeadlessImage::AllocateTexture(int w, int h)
{
    NewTexture();
    // A refused size drops the new texture too, so the caller gets null and the image has no
    // texture.
    if (!texture->Resize(w, h)) texture.reset();
    return texture;
}

bool HeadlessImage::SetTexture(std::shared_ptr<ImageTexture> t)
{
    auto headless = std::dynamic_pointer_cast<HeadlessTexture>(t);
    // A texture of another class is refused and the image stays unchanged. Null is accepted: it
    // drops the texture and clears hasContent.
    if (t && !headless) return false;
    if (headless != texture) {
        texture = headless;
        hasContent = (texture && texture->IsUploaded()) ? 1 : 0;
    }
    return true;
}

bool HeadlessImage::LoadFromFile(const std::string& path, const std::string& alphaPath)
{
    int w = 0;
    int h = 0;
    std::unique_ptr<uint32_t[]> decoded = ImageLib::LoadImageWithAlpha(path, alphaPath, w, h, false);
    bool result = true;
    // The decoder's buffer becomes the texture's, without a copy.
    std::unique_ptr<uint32_t[]> pixels;
    if (decoded && w > 0 && h > 0) {
        pixels = std::move(decoded);
    } else {
        // A usable stand-in: a one-pixel checkerboard of red and blue.
        result = false;
        w = 32;
        h = 32;
        pixels.reset(new uint32_t[32 * 32]);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels[static_cast<size_t>(y) * 32 + x] = ((x + y) % 2) ? 0xFF0000FFu : 0xFFFF0000u;
    }

    if (texture) texture->NextVersion();

    // An atlas cell is written into the page at its placement. A cell without a texture loses its
    // placement instead, and because the next test reads isAtlasCell again, it goes on as an
    // ordinary image.
    if (isAtlasCell) {
        if (texture) {
            if (!texture->WritePixels(pixels.get(), w, h, atlasX, atlasY, rotated != 0)) return false;
        } else {
            ClearAtlasPlacement();
        }
    }
    if (!isAtlasCell) {
        // A texture that already has pixels is replaced, not overwritten, so other holders of the
        // old one keep their picture.
        if (!texture || texture->IsUploaded()) NewTexture();
        int tw = w;
        int th = h;
        if (NeedsPow2()) {
            tw = NextPowerOfTwo(w);
            th = NextPowerOfTwo(h);
        }
        if (tw == w && th == h) {
            if (!texture->SetPixels(std::move(pixels), w, h)) return false;
        } else {
            // The texture is larger than the image here, for instance 128 x 64 for 100 x 60.
            // Resize clears it and the image goes into the top-left corner.
            if (!texture->Resize(tw, th)) return false;
            if (!texture->WritePixels(pixels.get(), w, h, 0, 0, false)) return false;
        }
    }
    // The size must be set before SetSourceFiles, which derives the texture coordinates and the
    // power-of-two flag from it.
    width = w;
    height = h;
    hasContent = 1;
    SetSourceFiles(path, alphaPath);
    return result;
}

bool HeadlessImage::Create(int w, int h)
{
    if (w <= 0 || h <= 0) return false;
    int maxSize = ImageLib::kMaxImageSide;
    if (Renderer* r = CurrentRenderer()) maxSize = r->GetMaxTextureSize();
    const int tw = w < maxSize ? NextPowerOfTwo(w) : maxSize;
    const int th = h < maxSize ? NextPowerOfTwo(h) : maxSize;
    // A texture shared with another holder is left alone and a fresh one is made; one held by this
    // image alone is resized and cleared.
    if (!texture || texture.use_count() > 1) NewTexture();
    if (!texture->Resize(tw, th)) return false;
    // The coordinates cover just the used part of the texture: 100 pixels in a 128 wide texture
    // give u = 0.78125. A width above the limit, say 3000 with a limit of 2048, gets a 2048 wide
    // texture and u = 1, while the image still reports 3000.
    const float u = maxSize >= w ? static_cast<float>(w) / static_cast<float>(tw) : 1.0f;
    const float v = maxSize >= h ? static_cast<float>(h) / static_cast<float>(th) : 1.0f;
    texCoords = Quad::QuadFromRect(0.0f, 0.0f, u, v);
    width = w;
    height = h;
    fileName.clear();
    hasContent = 1;
    return true;
}

bool HeadlessImage::CreateFromPixels(int w, int h, const uint32_t* pixels)
{
    if (!pixels || w <= 0 || h <= 0) return false;
    // The old texture goes first, so a refused size leaves the image without one.
    Reset();
    int tw = w;
    int th = h;
    if (NeedsPow2()) {
        tw = NextPowerOfTwo(w);
        th = NextPowerOfTwo(h);
    }
    if (!AllocateTexture(tw, th)) return false;
    if (!texture->WritePixels(pixels, w, h, 0, 0, false)) return false;
    fileName.clear();
    alphaFileName.clear();
    stageCount = 1;
    width = w;
    height = h;
    hasContent = 1;
    UpdateTexCoords();
    return true;
}

bool HeadlessImage::ReadRect(int x, int y, int w, int h, uint32_t* out)
{
    return texture ? texture->ReadRect(x, y, w, h, out) : false;
}

uint32_t HeadlessImage::PixelAt(int x, int y)
{
    if (!texture || x < 0 || y < 0 || x >= width || y >= height) return 0;
    if (!isAtlasCell) return texture->PixelAt(x, y + yOffset);
    if (!rotated) return texture->PixelAt(atlasX + x, atlasY + y);
    // Undoes the quarter turn. With an image height of 4, pixel (0, 0) is read at (atlasX + 3,
    // atlasY), the top-right corner of the cell.
    return texture->PixelAt(atlasX + (height - 1 - y), atlasY + x);
}

}  // namespace Lark
