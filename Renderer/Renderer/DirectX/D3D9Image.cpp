/*
 * Turns image files and pixel arrays into Direct3D textures and lets drawing be redirected into a
 * texture. An image decodes its file, picks a texture size, rounded up to powers of two where the
 * device asks for it, and hands the pixels to its texture; they wait in system memory until Upload
 * copies them to the device. Render targets skip that path: they own device objects which the
 * renderer, through its registry, releases and makes again around a device reset. Decoding to
 * pixels happens before the renderer lock is taken, the hand-over under it. The last functions set
 * up the texture stages for an image or for a combiner of two materials.
 */
#include "Renderer/Renderer/DirectX/D3D9Image.h"

#include <cstring>
#include <vector>

#include "Renderer/Renderer/DirectX/D3D9Renderer.h"
#include "framework/data/FileSystem.h"
#include "framework/data/Maths.h"
#include "framework/graphics/TextureSize.h"
#include "framework/graphics/imagelib/DdsFile.h"
#include "framework/graphics/imagelib/ImageLib.h"
#include "framework/graphics/imagelib/TextureDecoders.h"

namespace Lark {

namespace d3d = Platform::D3D;

namespace {

// The renderer lock of the current Direct3D renderer for a scope; nothing
// without one.
class Locked {
public:
    // Scopes nest on one thread: Upload holds one while ReleaseDevice takes another, so
    // RendererLock has to allow being taken again by its holder.
    Locked() : guard(CurrentD3DRenderer()) {}

private:
    RendererLock guard;
};

// Null both without a Direct3D renderer and before that renderer has a device, so one test in the
// caller covers both cases.
d3d::Device* CurrentDevice()
{
    D3DRendererBase* r = CurrentD3DRenderer();
    return r != nullptr ? r->GetDevice() : nullptr;
}

// The picture shown in place of an image file that cannot be read: a
// one-pixel checkerboard of blue and red.
uint32_t* MakePlaceholder(int& w, int& h)
{
    w = 32;
    h = 32;
    // The caller owns the array and must free it with delete[]; D3DImage::LoadFromFile puts it
    // into a unique_ptr at once.
    auto* px = new uint32_t[32 * 32];
    // Pixels are 0xAARRGGBB: at (0,0) the sum is even and gives red, at (1,0) it is odd and gives
    // blue.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) px[y * 32 + x] = (x + y) % 2 != 0 ? 0xFF0000FFu : 0xFFFF0000u;
    return px;
}

// Keeps the size of the picture where the device takes any size. Otherwise, and also without a
// renderer, both sides are rounded up, so 100 x 60 becomes 128 x 64 and the picture fills only
// part of the texture.
void TextureSizeFor(int w, int h, int& tw, int& th)
{
    tw = w;
    th = h;
    D3DRendererBase* r = CurrentD3DRenderer();
    if (r == nullptr || !r->SupportsNonPow2()) {
        tw = NextPowerOfTwo(w);
        th = NextPowerOfTwo(h);
    }
}

// Clearing the pointer makes a second release harmless, which lets the failure paths call this
// without knowing how far the set-up got.
template <class T>
void ReleaseRef(T*& p)
{
    if (p != nullptr) p->Release();
    p = nullptr;
}

// Reads one DXT5 level into 0xAARRGGBB pixels for drivers without
// compressed textures.
bool DecodeDxt5Level(const uint8_t* blocks, int w, int h, int pitch, uint32_t* out)
{
    return ImageLib::DecodeDxtRegion(ImageLib::kTextureDxt5, blocks, w, h, pitch, out);
}

// The comma expression registers the decoder while static objects are initialised; the variable
// exists only to make that call happen.
const bool g_decoderSet = (d3d::SetBlockDecoder(&DecodeDxt5Level), true);

}  // namespace

// ============================================================ frame buffer

bool D3DFrameBuffer::Init(d3d::Texture* texture)
{
    // A frame buffer that already has a target must be released before it can be set up again, or
    // the old surface reference would be lost.
    if (targetSurface != nullptr) return false;
    renderer = CurrentD3DRenderer();
    d3d::Device* device = renderer != nullptr ? renderer->GetDevice() : nullptr;
    d3d::SurfaceDesc desc;
    if (device == nullptr || texture == nullptr ||
        !CheckResult(texture->GetSurfaceLevel(0, &targetSurface), __FILE__, __LINE__) ||
        !CheckResult(targetSurface->GetDesc(&desc), __FILE__, __LINE__)) {
        ReleaseRef(targetSurface);
        renderer = nullptr;
        return false;
    }
    if (!CheckResult(device->CreateDepthStencilSurface(desc.Width, desc.Height, d3d::kFmtD16, 0, 0, 1,
                                                       &depthSurface),
                     __FILE__, __LINE__)) {
        // Init ends with both surfaces or with neither. Begin relies on this when it tests only
        // targetSurface to see whether the set-up is complete.
        depthSurface = nullptr;
        ReleaseRef(targetSurface);
        renderer = nullptr;
        return false;
    }
    return true;
}

// Direct3D adds a reference to each surface it returns from GetRenderTarget and
// GetDepthStencilSurface, so these must be released even when they are not put back.
void D3DFrameBuffer::DropSaved()
{
    ReleaseRef(savedTarget);
    ReleaseRef(savedDepth);
}

void D3DFrameBuffer::Restore()
{
    d3d::Device* device = renderer != nullptr ? renderer->GetDevice() : nullptr;
    if (device != nullptr) {
        // Version 8 sets colour and depth surfaces in one call, version 9 in two. The saved
        // references are dropped afterwards in either case, and also when the device is gone.
        if (renderer->GetVersion() == 8) {
            if (savedTarget != nullptr) device->SetRenderTarget(savedTarget, savedDepth);
        } else {
            if (savedTarget != nullptr) device->SetRenderTarget(0u, savedTarget);
            if (savedDepth != nullptr) device->SetDepthStencilSurface(savedDepth);
        }
    }
    DropSaved();
}

bool D3DFrameBuffer::Begin()
{
    // A second Begin is refused while one is active, because it would overwrite the saved surfaces
    // with the redirected ones.
    if (active || targetSurface == nullptr || renderer == nullptr) return false;
    d3d::Device* device = renderer->GetDevice();
    if (device == nullptr) return false;
    // The current surfaces are fetched before anything is switched, so up to this point a failure
    // needs only its references dropped.
    if (!CheckResult(device->GetRenderTarget(0, &savedTarget), __FILE__, __LINE__)) {
        savedTarget = nullptr;
        return false;
    }
    if (!CheckResult(device->GetDepthStencilSurface(&savedDepth), __FILE__, __LINE__)) {
        savedDepth = nullptr;
        ReleaseRef(savedTarget);
        return false;
    }
    if (renderer->GetVersion() == 8) {
        if (!CheckResult(device->SetRenderTarget(targetSurface, nullptr), __FILE__, __LINE__)) {
            // The switch itself failed, so the device still has its old target and only the
            // references go. Once the switch has worked, later failures must call Restore instead.
            DropSaved();
            return false;
        }
        if (!CheckResult(device->BeginScene(), __FILE__, __LINE__)) {
            Restore();
            return false;
        }
    } else {
        if (!CheckResult(device->SetRenderTarget(0u, targetSurface), __FILE__, __LINE__)) {
            DropSaved();
            return false;
        }
        // Either failure comes after the colour target was changed, so both lead to Restore, which
        // puts back the colour and the depth surface.
        if (!CheckResult(device->SetDepthStencilSurface(nullptr), __FILE__, __LINE__) ||
            !CheckResult(device->BeginScene(), __FILE__, __LINE__)) {
            Restore();
            return false;
        }
    }
    active = 1;
    return true;
}

bool D3DFrameBuffer::End()
{
    if (!active) return false;
    d3d::Device* device = renderer != nullptr ? renderer->GetDevice() : nullptr;
    // The result is kept while the clean-up goes on: even if EndScene fails, the old target
    // returns and active is cleared, so the device is not left drawing into the texture.
    const bool ended = device != nullptr && CheckResult(device->EndScene(), __FILE__, __LINE__);
    Restore();
    active = 0;
    return ended;
}

void D3DFrameBuffer::Release()
{
    // Released in the middle of a redirection, the scene is ended and the old target put back
    // first, while targetSurface is still held.
    if (active) {
        d3d::Device* device = renderer != nullptr ? renderer->GetDevice() : nullptr;
        if (device != nullptr) device->EndScene();
        Restore();
        active = 0;
    }
    DropSaved();
    ReleaseRef(targetSurface);
    ReleaseRef(depthSurface);
    renderer = nullptr;
}

// ================================================================ texture

D3DTexture::~D3DTexture() { FreePixels(); }

// Release is called here and not in the base destructor, because Release is pure virtual in
// D3DTexture and this override no longer exists once the base destructor runs.
D3D9Texture::~D3D9Texture()
{
    Release();
    frameBuffer.Release();
    self.reset();
}

// Uses delete[], so a buffer handed to SetPixels must have been made with new uint32_t[].
void D3DTexture::FreePixels()
{
    delete[] pixels;
    pixels = nullptr;
}

// False while pixels are pending, even if an older device texture exists, because that texture
// does not show the new pixels yet.
bool D3DTexture::IsUploaded() const { return deviceTexture != nullptr && pixels == nullptr; }

bool D3DTexture::Upload()
{
    Locked lock;
    if (version < stamp) return true;
    // With nothing pending, the answer is just whether a device texture exists, which keeps
    // repeated calls from GetTexture cheap.
    if (pixels == nullptr) return deviceTexture != nullptr;
    d3d::Device* device = CurrentDevice();
    d3d::Texture* made = nullptr;
    d3d::LockedRect locked;
    if (device == nullptr ||
        !CheckResult(device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                                           d3d::kFmtA8R8G8B8, d3d::kPoolManaged, &made),
                     __FILE__, __LINE__)) {
        // The outdated device texture is dropped but the pending pixels stay, so a later Upload
        // can try again.
        ReleaseDevice();
        return false;
    }
    if (!CheckResult(made->LockRect(0, &locked, nullptr, 0), __FILE__, __LINE__)) {
        made->Release();
        ReleaseDevice();
        return false;
    }
    auto* rows = static_cast<uint8_t*>(locked.pBits);
    // Rows are copied one at a time because the driver may pad them: at width 100 a row has 400
    // bytes of pixels, while Pitch may be larger.
    for (int y = 0; y < height; ++y) {
        std::memcpy(rows + static_cast<size_t>(y) * static_cast<size_t>(locked.Pitch),
                    pixels + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
    }
    made->UnlockRect(0);
    // The old texture is replaced only after the new one is filled and unlocked; up to here a
    // failure cannot leave a half-written texture in use.
    ReleaseRef(deviceTexture);
    deviceTexture = made;
    FreePixels();
    memorySize = width * height * 4;
    // ReadRect chooses its way of locking and converting by type, so the value of an earlier DXT5
    // load must not survive the switch to plain pixels.
    type = 0;
    return true;
}

bool D3DTexture::Resize(int w, int h)
{
    if (!CanCreate(w, h)) return false;
    Locked lock;
    // The order matters: with the pixels freed, IsUploaded asks only for a device texture, so an
    // outdated one is found even if newer pixels were pending. Release also sets the size to 1 x
    // 1, so width and height are assigned after it.
    FreePixels();
    if (IsUploaded()) Release();
    width = w;
    height = h;
    // The trailing parentheses zero the buffer, so whatever a smaller picture does not cover is
    // transparent black.
    pixels = new uint32_t[static_cast<size_t>(w) * static_cast<size_t>(h)]();
    return true;
}

// Takes over the buffer and clears the caller's pointer on success. On false the pointer is
// untouched and the caller still has to free the array.
bool D3DTexture::SetPixels(uint32_t** buffer, int w, int h)
{
    if (buffer == nullptr || *buffer == nullptr || !CanCreate(w, h)) return false;
    Locked lock;
    FreePixels();
    if (IsUploaded()) Release();
    pixels = *buffer;
    *buffer = nullptr;
    width = w;
    height = h;
    return true;
}

// Writes into the pending pixels if there are some, and otherwise straight into the locked device
// texture. A render target is refused, since its default-pool texture cannot be locked.
bool D3DTexture::WritePixels(const uint32_t* source, int w, int h, int x, int y, bool rotated)
{
    if (source == nullptr) return false;
    Locked lock;
    if (pixels != nullptr)
        return BlitIntoAtlasPage(pixels, width, height, width * 4, source, w, h, x, y, rotated);
    if (deviceTexture == nullptr || renderTargetFlag) return false;
    d3d::LockedRect locked;
    if (!CheckResult(deviceTexture->LockRect(0, &locked, nullptr, d3d::kLockDiscard), __FILE__, __LINE__))
        return false;
    const bool ok = BlitIntoAtlasPage(static_cast<uint32_t*>(locked.pBits), width, height, locked.Pitch, source, w,
                                      h, x, y, rotated);
    deviceTexture->UnlockRect(0);
    return ok;
}

bool D3DTexture::ReadRect(int x, int y, int w, int h, uint32_t* out)
{
    // The rectangle must lie wholly inside the texture: at width 64, x = 60 with w = 4 is accepted
    // and w = 5 is not.
    if (out == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return false;
    Locked lock;
    if (!IsUploaded()) {
        if (pixels == nullptr) return false;
        // The result is packed without gaps, w pixels a row, whatever the width of the texture is.
        for (int r = 0; r < h; ++r) {
            std::memcpy(out + static_cast<size_t>(r) * w, pixels + static_cast<size_t>(y + r) * width + x,
                        static_cast<size_t>(w) * 4);
        }
        return true;
    }
    d3d::Device* device = CurrentDevice();
    d3d::Surface* surface = nullptr;
    // A render target cannot be locked directly, so the whole target is first copied to a
    // system-memory surface of the same size and format, which is then read like any other.
    if (renderTargetFlag) {
        if (device == nullptr) return false;
        const auto tw = static_cast<uint32_t>(width);
        const auto th = static_cast<uint32_t>(height);
        d3d::Surface* target = frameBuffer.GetTargetSurface();
        bool ok = false;
        if (version == 8) {
            ok = CheckResult(device->CreateImageSurface(tw, th, d3d::kFmtA8R8G8B8, &surface), __FILE__, __LINE__) &&
                 CheckResult(device->CopyRects(target, nullptr, 0, surface, nullptr), __FILE__, __LINE__);
        } else {
            ok = CheckResult(device->CreateOffscreenPlainSurface(tw, th, d3d::kFmtA8R8G8B8, d3d::kPoolSystemMem,
                                                                 &surface),
                             __FILE__, __LINE__) &&
                 CheckResult(device->GetRenderTargetData(target, surface), __FILE__, __LINE__);
        }
        if (!ok) {
            ReleaseRef(surface);
            return false;
        }
    } else if (!CheckResult(deviceTexture->GetSurfaceLevel(0, &surface), __FILE__, __LINE__)) {
        return false;
    }
    // Block-compressed surfaces can be locked only along block borders, so for these types the
    // exact rectangle is not even tried.
    const bool compressed = type >= 9 && type <= 13;
    ImageLib::BlockRect area{x, y, w, h};
    d3d::LockedRect locked;
    d3d::Rect rect{x, y, x + w, y + h};
    bool held = !compressed && CheckResult(surface->LockRect(&locked, &rect, d3d::kLockReadOnly), __FILE__, __LINE__);
    // Three attempts follow each other: the exact rectangle, the one widened to whole blocks, and
    // the whole surface. Each sets area to what was locked, because CopyPixelRect needs it to find
    // x and y inside the locked memory.
    if (!held) {
        area = ImageLib::AlignRectToBlocks(x, y, w, h);
        rect = d3d::Rect{area.x, area.y, area.x + area.width, area.y + area.height};
        held = CheckResult(surface->LockRect(&locked, &rect, d3d::kLockReadOnly), __FILE__, __LINE__);
    }
    if (!held) {
        area = ImageLib::BlockRect{0, 0, width, height};
        held = CheckResult(surface->LockRect(&locked, nullptr, d3d::kLockReadOnly), __FILE__, __LINE__);
    }
    if (!held) {
        surface->Release();
        return false;
    }
    bool ok = ImageLib::CopyPixelRect(static_cast<const uint8_t*>(locked.pBits), type, locked.Pitch,
                                      ImageLib::BlockRect{x, y, w, h}, area, out);
    if (!CheckResult(surface->UnlockRect(), __FILE__, __LINE__)) ok = false;
    // Gives back the reference from GetSurfaceLevel, or frees the temporary copy of a render
    // target.
    surface->Release();
    return ok;
}

// True means that the pixels could be read; the outcome of writing the file is not part of the
// answer.
bool D3DTexture::DumpToBmp(const std::string& path)
{
    if (width <= 0 || height <= 0) return false;
    std::vector<uint32_t> buffer(static_cast<size_t>(width) * static_cast<size_t>(height));
    const bool ok = ReadRect(0, 0, width, height, buffer.data());
    if (ok) ImageLib::WriteBmp24(buffer.data(), width, height, width * 4, path, true);
    return ok;
}

// The size passed in is only checked with CanCreate; the texture takes the size found in the file.
// Unlike Resize and SetPixels, this uploads at once.
bool D3DTexture::CreateFromData(const std::string& path, int w, int h)
{
    if (!CanCreate(w, h)) return false;
    std::unique_ptr<uint32_t[]> loaded;
    int lw = 0;
    int lh = 0;
    const bool read = ImageLib::LoadImagePixels(path, loaded, lw, lh, false) && loaded && lw > 0 && lh > 0;
    // Locked only after the file is decoded, so slow reading does not hold up the renderer.
    Locked lock;
    FreePixels();
    if (IsUploaded()) Release();
    // The old content is already gone here, so a failed read leaves the texture without a picture.
    if (!read) return false;
    const size_t n = static_cast<size_t>(lw) * static_cast<size_t>(lh);
    pixels = new uint32_t[n];
    std::memcpy(pixels, loaded.get(), n * 4);
    width = lw;
    height = lh;
    memorySize = lw * lh * 4;
    type = 0;
    return Upload();
}

bool D3DTexture::LoadFromFile(const std::string& path, int w, int h)
{
    // Direct3D 9 loads under the renderer lock; Direct3D 8 without it, and
    // takes the compressed type only once the load worked.
    std::unique_ptr<Locked> lock;
    if (version == 9) lock = std::make_unique<Locked>();
    int64_t dataSize = 0;
    int ddsType = 0;
    // Only a file that holds exactly one DXT5 level of w x h is taken.
    FsHandle file = ImageLib::OpenDdsFile(path + ".dds", w, h, dataSize, ddsType);
    if (file == nullptr) return false;
    if (version == 9) {
        width = w;
        height = h;
        type = ddsType;
    }
    d3d::Device* device = CurrentDevice();
    d3d::Texture* made = nullptr;
    if (device == nullptr ||
        !CheckResult(device->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 0, d3d::kFmtDxt5,
                                           d3d::kPoolManaged, &made),
                     __FILE__, __LINE__)) {
        FsClose(file);
        return false;
    }
    d3d::Surface* level = nullptr;
    d3d::LockedRect locked;
    if (!CheckResult(made->GetSurfaceLevel(0, &level), __FILE__, __LINE__)) {
        made->Release();
        FsClose(file);
        return false;
    }
    if (!CheckResult(level->LockRect(&locked, nullptr, 0), __FILE__, __LINE__)) {
        level->Release();
        made->Release();
        FsClose(file);
        return false;
    }
    // The level holds w x h bytes, which is exactly the data size.
    const int64_t read = FsRead(locked.pBits, 1, static_cast<size_t>(dataSize), file);
    level->UnlockRect();
    level->Release();
    FsClose(file);
    // A short read throws away only the new texture; the previous device texture is still in
    // place, because it is replaced after this test.
    if (read != dataSize) {
        made->Release();
        return false;
    }
    ReleaseRef(deviceTexture);
    deviceTexture = made;
    // Pixels still pending would replace the loaded texture at the next upload.
    FreePixels();
    width = w;
    height = h;
    type = ddsType;
    // DXT5 stores 4 x 4 pixels in 16 bytes, one byte a pixel: 256 x 256 takes 65536 bytes, a
    // quarter of the uncompressed size.
    memorySize = w * h;
    return true;
}

void D3DTexture::ReleaseAll()
{
    Locked lock;
    // Must come before the flags are cleared, because ReleaseDevice looks at registered to decide
    // whether to leave the renderer's registry.
    ReleaseDevice();
    FreePixels();
    memorySize = 0;
    width = 1;
    height = 1;
    renderTargetFlag = 0;
    registered = 0;
}

void D3DTexture::ReleaseDevice()
{
    Locked lock;
    // The frame buffer goes first because it holds a surface of the texture, and that reference
    // would keep the default-pool memory alive.
    frameBuffer.Release();
    ReleaseRef(deviceTexture);
    if (registered) {
        if (D3DRendererBase* r = CurrentD3DRenderer()) r->UnregisterTargetTexture(self);
        registered = 0;
    }
}

bool D3DTexture::CreateRenderTarget(int w, int h)
{
    Locked lock;
    D3DRendererBase* r = CurrentD3DRenderer();
    // The registry stores the weak self pointer, so a texture that never got one through SetSelf
    // cannot become a render target.
    if (self.expired() || r == nullptr) return false;
    Release();
    if (!CheckTextureSize(w, h, false)) return false;
    if (!CreateDeviceTarget(w, h)) {
        Release();
        return false;
    }
    r->RegisterTargetTexture(self);
    // The size is stored because RestoreAfterReset makes the target again from width and height,
    // and registered is what lets the reset methods act.
    width = w;
    height = h;
    renderTargetFlag = 1;
    registered = 1;
    memorySize = w * h * 4;
    return true;
}

// Makes only the device objects and leaves size, flags and registration alone, so it serves both
// the first creation and the one after a reset.
bool D3DTexture::CreateDeviceTarget(int w, int h)
{
    Locked lock;
    ReleaseDeviceObjects();
    d3d::Device* device = CurrentDevice();
    if (device == nullptr ||
        !CheckResult(device->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1,
                                           d3d::kUsageRenderTarget, d3d::kFmtA8R8G8B8, d3d::kPoolDefault,
                                           &deviceTexture),
                     __FILE__, __LINE__) ||
        !frameBuffer.Init(deviceTexture)) {
        ReleaseDeviceObjects();
        return false;
    }
    return true;
}

// Unlike ReleaseDevice this keeps the texture registered. ResetDevice calls it while walking the
// registry, which must not lose entries under the loop.
void D3DTexture::ReleaseDeviceObjects()
{
    Locked lock;
    frameBuffer.Release();
    ReleaseRef(deviceTexture);
}

void D3DTexture::ReleaseForReset()
{
    if (registered) ReleaseDeviceObjects();
}

void D3DTexture::RestoreAfterReset()
{
    // The new target has the old size but not the old picture; its content must be drawn again.
    if (registered) CreateDeviceTarget(width, height);
}

// ================================================================== image

D3D9Image::~D3D9Image() { texture.reset(); }

int D3DImage::Reset()
{
    texture.reset();
    return 0;
}

// The image gives up its old texture before asking for a new one, so on failure it has none. Other
// holders of the old texture keep it.
std::shared_ptr<D3DTexture> D3DImage::NewTexture()
{
    texture.reset();
    D3DRendererBase* r = CurrentD3DRenderer();
    if (r == nullptr) return nullptr;
    texture = std::dynamic_pointer_cast<D3DTexture>(r->CreateTexture());
    return texture;
}

std::shared_ptr<ImageTexture> D3DImage::AllocateTexture(int w, int h)
{
    std::shared_ptr<D3DTexture> t = NewTexture();
    if (t && !t->Resize(w, h)) {
        texture.reset();
        return nullptr;
    }
    return t;
}

std::shared_ptr<ImageTexture> D3DImage::GetTexture()
{
    // Pending pixels reach the device here, at the moment someone asks for the texture.
    if (texture) texture->Upload();
    return texture;
}

bool D3DImage::SetTexture(std::shared_ptr<ImageTexture> newTexture)
{
    // Null, or a texture of another renderer, becomes null in the cast and leaves the image
    // without a texture; the call still returns true.
    auto d3dTexture = std::dynamic_pointer_cast<D3DTexture>(newTexture);
    if (d3dTexture == texture) return true;
    texture = d3dTexture;
    hasContent = texture && texture->IsUploaded() ? 1 : 0;
    return true;
}

// Decodes first and takes the lock only for the hand-over. An unreadable file still gives the
// image content, the placeholder, and is reported only through the false result.
bool D3DImage::LoadFromFile(const std::string& path, const std::string& alphaPath)
{
    int w = 0;
    int h = 0;
    bool result = true;
    std::unique_ptr<uint32_t[]> decoded = ImageLib::LoadImageWithAlpha(path, alphaPath, w, h, false);
    uint32_t* px = nullptr;
    if (decoded && w > 0 && h > 0) {
        px = decoded.release();
    } else {
        px = MakePlaceholder(w, h);
        result = false;
    }
    std::unique_ptr<uint32_t[]> owned(px);
    Locked lock;
    if (texture) texture->NextVersion();
    bool plain = true;
    // A cell of an atlas is written into its place on the shared page. Without a page the
    // placement is cleared and the picture gets a texture of its own.
    if (isAtlasCell) {
        if (texture) {
            if (!texture->WritePixels(owned.get(), w, h, atlasX, atlasY, rotated != 0)) return false;
            plain = false;
        } else {
            ClearAtlasPlacement();
        }
    }
    if (plain) {
        // A texture already on the device is not overwritten but replaced, so others that share it
        // keep their picture; one with pixels still pending is used again.
        if (!texture || texture->IsUploaded()) NewTexture();
        if (!texture) return false;
        int tw = 0;
        int th = 0;
        TextureSizeFor(w, h, tw, th);
        if (tw == w && th == h) {
            // With equal sizes the buffer changes hands without a copy. SetPixels clears handed on
            // success, so only the failure path has to free it.
            uint32_t* handed = owned.release();
            if (!texture->SetPixels(&handed, w, h)) {
                delete[] handed;
                return false;
            }
            texCoords = Quad::QuadFromRect(0, 0, 1, 1);
        } else {
            if (!texture->Resize(tw, th)) return false;
            texture->WritePixels(owned.get(), w, h, 0, 0, false);
        }
    }
    width = w;
    height = h;
    hasContent = 1;
    SetSourceFiles(path, alphaPath);
    return result;
}

bool D3DImage::Create(int w, int h)
{
    D3DRendererBase* r = CurrentD3DRenderer();
    if (r == nullptr || w <= 0 || h <= 0) return false;
    const int maxSize = r->GetMaxTextureSize();
    // Sides are rounded up to a power of two and capped at the device limit: with a limit of 2048,
    // 300 gives 512 and 3000 gives 2048.
    const int tw = w < maxSize ? NextPowerOfTwo(w) : maxSize;
    const int th = h < maxSize ? NextPowerOfTwo(h) : maxSize;
    // A texture that someone else also holds is left to them, because turning it into a render
    // target would destroy their picture.
    if (!texture || texture.use_count() > 1) NewTexture();
    if (!texture || !texture->CreateRenderTarget(tw, th)) return false;
    // The coordinates cover just the used part: 300 of 512 gives about 0.586. A side above the
    // limit uses the whole texture, hence 1.0.
    const float u = maxSize >= w ? static_cast<float>(w) / static_cast<float>(tw) : 1.0f;
    const float v = maxSize >= h ? static_cast<float>(h) / static_cast<float>(th) : 1.0f;
    texCoords = Quad::QuadFromRect(0, 0, u, v);
    width = w;
    height = h;
    fileName.clear();
    hasContent = 1;
    return true;
}

bool D3DImage::CreateFromPixels(int w, int h, const uint32_t* source)
{
    if (source == nullptr || w <= 0 || h <= 0) return false;
    Reset();
    int tw = 0;
    int th = 0;
    TextureSizeFor(w, h, tw, th);
    if (!AllocateTexture(tw, th)) return false;
    // AllocateTexture left zeroed pixels pending, so this copies in system memory and the caller
    // keeps its source array.
    texture->WritePixels(source, w, h, 0, 0, false);
    fileName.clear();
    alphaFileName.clear();
    stageCount = 1;
    width = w;
    height = h;
    hasContent = 1;
    // The picture covers only part of a texture rounded up to powers of two.
    UpdateTexCoords();
    return true;
}

bool D3DImage::ReadRect(int x, int y, int w, int h, uint32_t* out)
{
    return texture ? texture->ReadRect(x, y, w, h, out) : false;
}

bool D3DImage::ApplyToStage(int stage)
{
    D3DRendererBase* r = CurrentD3DRenderer();
    if (r == nullptr) return false;
    // The next stage is emptied first so that a texture left there does not mix into this image.
    // The stage is then selected again, because the setters below act on the selected stage.
    r->SetTextureStage(stage + 1);
    r->SetTexture(nullptr);
    r->SetTextureStage(stage);
    r->ApplyMaterial();
    r->SetTexCoordIndex(0);
    r->SetColorOp(kStageModulate);
    r->SetAlphaOp(kStageModulate);
    r->SetMinFilter(kFilterLinear);
    r->SetMagFilter(kFilterLinear);
    r->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    return true;
}

// =============================================================== combiner

bool ApplyCombinerToStage(Combiner& combiner, int stage)
{
    D3DRendererBase* r = CurrentD3DRenderer();
    if (r == nullptr) return false;
    Material* first = combiner.GetFirst();
    Material* second = combiner.GetSecond();
    const auto* firstImage = dynamic_cast<const Image*>(first);
    // The second material starts after the stages of the first: at stage 0 with a count of 1 it
    // goes to stage 2. A first material that is not an image counts as 0, which gives stage 1.
    const int b = firstImage != nullptr ? firstImage->GetStageCount() : 0;
    if (first != nullptr) first->ApplyToStage(stage);
    if (second != nullptr) second->ApplyToStage(stage + b + 1);
    // Selected again because applying a material moves the selection. The modes below must come
    // last, to replace those the second material has just set.
    r->SetTextureStage(stage + b + 1);
    r->SetMinFilter(kFilterLinear);
    r->SetMagFilter(kFilterLinear);
    r->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    r->SetColorOp(combiner.GetColourMode());
    switch (combiner.GetAlphaMode()) {
        case 0: r->SetAlphaOp(kStagePrevious); break;
        case 1: r->SetAlphaOp(kStageTexture); break;
        case 2: r->SetAlphaOp(kStageModulate); break;
        // Any other mode leaves the alpha operation as the second material set it.
        default: break;
    }
    return true;
}

bool D3D9Combiner::ApplyToStage(int stage) { return ApplyCombinerToStage(*this, stage); }

}  // namespace Lark
