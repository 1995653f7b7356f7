/*
 * Moves pictures between files, memory and OpenGL textures. Pixels wait in a buffer owned by the
 * texture until Upload, on the thread with the GL context, gives them to the driver under a new
 * name and frees the buffer. Images choose the texture size, fill that buffer and keep the part of
 * the texture to draw; render targets skip the buffer and get their storage at once, with a frame
 * buffer of their own. One file-wide pointer records which frame buffer is bound, and work on
 * another one sets it aside first.
 */
#include "Renderer/Renderer/OpenGl/GlImage.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/data/ByteOrder.h"
#include "framework/data/Maths.h"
#include "framework/graphics/TextureSize.h"
#include "framework/graphics/imagelib/ImageLib.h"
#include "framework/graphics/imagelib/TextureDecoders.h"

namespace Lark {

namespace {

// The frame buffer last bound through GlFramebuffer::Bind, or null. IsBound compares with this
// pointer and does not ask the driver, so a bind made past this class would go unnoticed.
GlFramebuffer* g_boundFramebuffer = nullptr;

// Scoped renderer lock that tolerates a missing renderer.
class GlLock {
public:
    explicit GlLock(GlRenderer* r) : renderer(r)
    {
        if (renderer != nullptr) renderer->Lock();
    }
    ~GlLock()
    {
        if (renderer != nullptr) renderer->Unlock();
    }
    GlLock(const GlLock&) = delete;
    GlLock& operator=(const GlLock&) = delete;

private:
    GlRenderer* renderer;
};

// Turns the format number of a PVR file into the texture type that Upload and ReadRect switch on.
// Format 3, for instance, becomes type 4, which is uploaded as 16-bit 5-6-5 pixels. Unlisted
// formats become type 1, for which Upload has no image call.
int PvrTypeFor(int format)
{
    switch (format) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 0;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 7;
        case 7: return 8;
        case 8: return 15;
        case 9: return 14;
        default: return 1;
    }
}

// The picture shown in place of an image file that cannot be read: blue
// and red squares, in the byte order of the textures.
uint8_t* MakeSubstitute(int& w, int& h)
{
    // Both sides are powers of two, so TextureSizeFor leaves them as they are on every driver.
    w = 32;
    h = 32;
    // The caller owns this array: it is handed on to a texture or freed with delete[].
    auto* bytes = new uint8_t[32 * 32 * 4];
    auto* px = reinterpret_cast<uint32_t*>(bytes);
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const uint32_t argb = ((r + c) % 2 != 0) ? 0xFF0000FFu : 0xFFFF0000u;
            px[r * 32 + c] = Renderer::ArgbToGlColor(argb);
        }
    }
    return bytes;
}

// Sets aside the frame buffer bound when it was made (a render target in
// the middle of its frame) and binds it again when it goes, so that work on
// other frame buffers leaves the frame's drawing where it was.
class SetAsideBoundFramebuffer {
public:
    SetAsideBoundFramebuffer() : previous(g_boundFramebuffer)
    {
        if (previous != nullptr) previous->Unbind();
    }
    ~SetAsideBoundFramebuffer()
    {
        // Binds again only if the work in between left nothing bound, so a frame buffer bound
        // since then is not displaced.
        if (previous != nullptr && g_boundFramebuffer == nullptr) previous->Bind();
    }
    SetAsideBoundFramebuffer(const SetAsideBoundFramebuffer&) = delete;
    SetAsideBoundFramebuffer& operator=(const SetAsideBoundFramebuffer&) = delete;

private:
    GlFramebuffer* previous;
};

// The texture size for an image of w x h pixels: rounded up to powers of
// two where the driver needs them.
void TextureSizeFor(GlRenderer* renderer, int w, int h, int& tw, int& th)
{
    tw = w;
    th = h;
    if (renderer != nullptr && !renderer->SupportsNonPow2()) {
        // An image of 100 x 60 pixels gets a texture of 128 x 64.
        tw = NextPowerOfTwo(w);
        th = NextPowerOfTwo(h);
    }
}

// Bytes of w x h pixels in DXT5 blocks: 16 bytes per started 4 x 4 block.
int Dxt5Bytes(int w, int h) { return ((w + 3) / 4) * ((h + 3) / 4) * 16; }

// Memory recorded for a texture of a PVR pixel type; -1 keeps what it was.
int MemoryForType(int type, int w, int h)
{
    const int area = w * h;
    switch (type) {
        case 0: return area * 4;
        case 2:
        case 3:
        case 4:
        case 8: return area * 2;
        case 6: return area * 3;
        case 7: return area;
        // A DXT5 block packs 16 pixels into 16 bytes, so for sides that are whole blocks the area
        // is also the byte count.
        case 13: return area;
        default: return -1;
    }
}

}  // namespace

// ============================================================ framebuffer

GlFramebuffer::~GlFramebuffer()
{
    // Clears only the record of the binding, so that no pointer to a dead object stays behind. The
    // GL name is given back by Release, which the owner calls beforehand, as GlTexture does.
    if (g_boundFramebuffer == this) g_boundFramebuffer = nullptr;
}

bool GlFramebuffer::IsBound() const { return g_boundFramebuffer == this; }

bool GlFramebuffer::Create(GlRenderer* owner)
{
    // Must come before the new owner is stored: an old name goes back through the renderer that
    // made it.
    Release();
    renderer = owner;
    if (renderer == nullptr) return false;
    // An error left by earlier drawing is not this call's failure.
    renderer->CheckGlError();
    renderer->GenFramebuffers(1, &name);
    return renderer->CheckGlError();
}

bool GlFramebuffer::Bind()
{
    // Returns false when this frame buffer is already bound, too, so a caller that takes false for
    // a failure must not bind twice.
    if (renderer == nullptr || IsBound()) return false;
    if (name != 0) {
        renderer->CheckGlError();
        renderer->BindFramebuffer(renderer->FramebufferTarget(), name);
        if (!renderer->CheckGlError()) return false;
    }
    g_boundFramebuffer = this;
    return true;
}

bool GlFramebuffer::Unbind()
{
    if (renderer == nullptr || !IsBound()) return false;
    // Name 0 stands for the default frame buffer, so drawing goes back to the window.
    if (name != 0) renderer->BindFramebuffer(renderer->FramebufferTarget(), 0);
    g_boundFramebuffer = nullptr;
    return true;
}

bool GlFramebuffer::AttachTexture(GlTexture* texture)
{
    if (renderer == nullptr || !IsBound()) return false;
    if (texture == nullptr) return renderer->BindTextureRef(std::weak_ptr<GlTexture>());
    renderer->CheckGlError();
    if (!renderer->BindTexture(texture->GetName())) return false;
    renderer->FramebufferTexture2D(renderer->FramebufferTarget(), renderer->ColourAttachment(),
                                   GL_TEXTURE_2D, texture->GetName(), 0);
    if (!renderer->CheckGlError()) {
        renderer->BindTextureRef(std::weak_ptr<GlTexture>());
        return false;
    }
    // An attach without a GL error can still leave a frame buffer that cannot be drawn to; only
    // the status tells.
    const unsigned status = renderer->CheckFramebufferStatus(renderer->FramebufferTarget());
    renderer->BindTextureRef(std::weak_ptr<GlTexture>());
    return status == renderer->FramebufferComplete();
}

bool GlFramebuffer::ReadPixels(int x, int y, int w, int h, void* out)
{
    if (renderer == nullptr || !IsBound()) return false;
    renderer->CheckGlError();
    // Four bytes a pixel make every row a multiple of four, so GL's default pack alignment adds no
    // padding and out needs exactly w * h * 4 bytes.
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    return renderer->CheckGlError();
}

bool GlFramebuffer::Release()
{
    if (renderer == nullptr) return false;
    // Unbound before the name goes, or the file-wide pointer would still report this object as
    // bound.
    if (IsBound()) Unbind();
    if (name != 0 && renderer->HasCurrentContext()) renderer->DeleteFramebuffers(1, &name);
    name = 0;
    return true;
}

// ================================================================ texture

GlTexture::GlTexture(GlRenderer* owner) : renderer(owner) {}

GlTexture::~GlTexture()
{
    Release();
    framebuffer.Release();
}

// Both parts count: during Upload the name exists while the pixels are still pending, and the
// texture becomes uploaded only when they are freed. A render target has a name and never a buffer
// from its creation, so it counts as uploaded at once.
bool GlTexture::IsUploaded() const { return name != 0 && pixels == nullptr; }

void GlTexture::FreePixels()
{
    delete[] pixels;
    pixels = nullptr;
    pixelBytes = 0;
}

bool GlTexture::CheckSize(int w, int h, bool pow2Required)
{
    if (renderer == nullptr) return false;
    // Render targets ask for powers of two even where the driver takes other sizes.
    const bool allowNonPow2 = !pow2Required && renderer->SupportsNonPow2();
    return CheckTextureSize(renderer, w, h, allowNonPow2);
}

bool GlTexture::Upload()
{
    // A name means there is nothing left to send. This is why the methods that replace the pixels
    // give up an old name first: with it still set, the new pixels would stay in memory.
    if (name != 0) return true;
    // A version below the stamp holds the upload back; GlImage::SetTexture makes the same
    // comparison to decide whether an image has content.
    if (pixels == nullptr || version < stamp || renderer == nullptr) return false;
    GlLock lock(renderer);
    // On a thread without the context the pixels stay pending, so a later call can still send
    // them.
    if (!renderer->HasCurrentContext()) return false;
    renderer->CheckGlError();
    glGenTextures(1, &name);
    if (!renderer->BindTextureRef(self)) {
        ReleaseName();
        return false;
    }
    // GL keeps these settings in the texture object, so they are made while the new name is bound.
    // Its default filter expects mipmaps, and only level 0 is sent below.
    renderer->SetTextureFilter(self, 0, 0);
    renderer->SetTextureAddress(self, 1, 1);
    // Clears any error of the two settings, so that the check after the switch judges the image
    // call alone.
    renderer->CheckGlError();
    bool failed = false;
    switch (type) {
        case 0: glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); break;
        case 2:
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, pixels);
            break;
        case 3:
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, pixels);
            break;
        case 4:
            // The source has no alpha, here and in types 6 and 7; GL fills the alpha of the RGBA
            // texture with 1.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
            break;
        // Refused without a GL call. PVR format 4 ends here.
        case 5: failed = true; break;
        case 6: glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels); break;
        case 7:
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
            break;
        case 8:
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                         pixels);
            break;
        case 13:
            // The size read from a PVR file is used when there is one, otherwise it is worked out:
            // 10 x 6 pixels start 3 x 2 blocks, which makes 96 bytes.
            renderer->CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, width, height, 0,
                                           pixelBytes > 0 ? pixelBytes : Dxt5Bytes(width, height), pixels);
            break;
        default: break;  // no upload form: the texture keeps a name without an image
    }
    const bool ok = !failed && renderer->CheckGlError();
    renderer->BindTextureRef(std::weak_ptr<GlTexture>());
    if (!ok) {
        // Gives up the name but keeps the pixels, so the texture is again in the state it had
        // before the call.
        ReleaseName();
        return false;
    }
    FreePixels();
    return true;
}

bool GlTexture::DumpToBmp(const std::string& path)
{
    if (width <= 0 || height <= 0) return false;
    std::vector<uint32_t> buffer(static_cast<size_t>(width) * static_cast<size_t>(height));
    const bool ok = ReadRect(0, 0, width, height, buffer.data());
    if (ok) ImageLib::WriteBmp24(buffer.data(), width, height, width * 4, path, false);
    return ok;
}

bool GlTexture::Resize(int w, int h)
{
    // Checked before anything is freed: a refused size leaves the old content in place.
    if (!CheckSize(w, h, false)) return false;
    // The pending buffer may be uploading on the main thread.
    GlLock lock(renderer);
    FreePixels();
    // Release also sets the sides back to 1 x 1, so the new ones have to be stored after it.
    if (IsUploaded() || name != 0) Release();
    width = w;
    height = h;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // The empty parentheses zero the buffer, so whatever a picture does not cover stays
    // transparent black.
    pixels = new uint8_t[bytes]();
    memorySize = static_cast<int>(bytes);
    return true;
}

bool GlTexture::LoadFromFile(const std::string& path, int, int)
{
    int w = 0, h = 0, format = 0;
    uint8_t alpha = 1;
    std::vector<uint8_t> data;
    const bool decompress = renderer == nullptr || !renderer->SupportsPvrtc();
    // Read before the lock and before the old content is touched, so a missing file changes
    // nothing.
    if (!ImageLib::ReadPvrFile(path + ".pvr", w, h, format, &alpha, data, decompress)) return false;
    GlLock lock(renderer);
    // An uploaded texture gives up its name too, or the new pixels would
    // never reach the driver.
    if (pixels != nullptr || name != 0) Release();
    width = w;
    height = h;
    hasAlpha = alpha;
    type = PvrTypeFor(format);
    const int memory = MemoryForType(type, w, h);
    if (memory >= 0) memorySize = memory;
    pixels = new uint8_t[data.size() > 0 ? data.size() : 1];
    if (!data.empty()) std::memcpy(pixels, data.data(), data.size());
    pixelBytes = static_cast<int>(data.size());
    // Hands the upload to the thread with the GL context. The queue is given self, which has to be
    // set by then, as an empty reference would not lead back to this texture.
    if (renderer != nullptr) renderer->QueueTextureUpload(self);
    return true;
}

bool GlTexture::CreateFromData(const std::string& path, int w, int h)
{
    if (!CheckSize(w, h, false)) return false;
    // Decoded before the lock: the frame goes on meanwhile.
    std::unique_ptr<uint32_t[]> loaded;
    int lw = 0, lh = 0;
    const bool read = ImageLib::LoadImagePixels(path, loaded, lw, lh, true) && loaded;
    GlLock lock(renderer);
    FreePixels();
    if (name != 0) Release();
    // Unlike LoadFromFile, a failed read has by now cost the texture its old pixels and name.
    if (!read) return false;
    const size_t bytes = static_cast<size_t>(lw) * static_cast<size_t>(lh) * 4;
    pixels = new uint8_t[bytes];
    std::memcpy(pixels, loaded.get(), bytes);
    width = lw;
    height = lh;
    memorySize = static_cast<int>(bytes);
    type = 0;
    if (renderer != nullptr) renderer->QueueTextureUpload(self);
    return true;
}

bool GlTexture::SetPixels(uint8_t** buffer, int w, int h)
{
    // On false the buffer still belongs to the caller, who has to free it; GlImage::LoadFromFile
    // relies on this.
    if (buffer == nullptr || *buffer == nullptr || !CheckSize(w, h, false)) return false;
    GlLock lock(renderer);
    FreePixels();
    if (name != 0) Release();
    pixels = *buffer;
    *buffer = nullptr;
    width = w;
    height = h;
    memorySize = w * h * 4;
    // No upload is queued here; the caller does that once its own fields are set.
    type = 0;
    return true;
}

bool GlTexture::CreateRenderTarget(int w, int h)
{
    if (renderer == nullptr) return false;
    GlLock lock(renderer);
    if (!CheckSize(w, h, true) || !renderer->HasCurrentContext()) {
        Release();
        return false;
    }
    // Declared after the lock, so on every way out the earlier frame buffer is bound again before
    // the lock is given up.
    SetAsideBoundFramebuffer setAside;
    Release();
    if (!framebuffer.Create(renderer) || !framebuffer.Bind()) {
        Release();
        return false;
    }
    renderer->CheckGlError();
    glGenTextures(1, &name);
    bool ok = renderer->BindTextureRef(self);
    ok = ok && renderer->SetTextureFilter(self, 2, 2);
    ok = ok && renderer->SetTextureAddress(self, 1, 1);
    if (ok) {
        // A null pointer reserves the storage without filling it: the content is undefined until
        // something is drawn.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        ok = renderer->CheckGlError();
    }
    width = w;
    height = h;
    ok = ok && framebuffer.AttachTexture(this);
    framebuffer.Unbind();
    if (!ok) {
        // Undoes every step at once, whichever one failed: the name, the frame buffer and the
        // stored sides.
        Release();
        return false;
    }
    memorySize = w * h * 4;
    isTarget = 1;
    return true;
}

// Takes the pixels from one of three places: the pending buffer, the driver's compressed blocks,
// or the renderer's frame buffer with this texture attached. The rectangle must lie wholly inside
// the texture, and out receives rows packed w pixels apart.
bool GlTexture::ReadRect(int x, int y, int w, int h, uint32_t* out)
{
    if (out == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return false;
    GlLock lock(renderer);
    if (!IsUploaded()) {
        if (pixels == nullptr) return false;
        if (type == 0) {
            const auto* src = reinterpret_cast<const uint32_t*>(pixels);
            for (int r = 0; r < h; ++r) {
                for (int c = 0; c < w; ++c) {
                    // Source rows are width pixels apart, output rows only w. With width 8, x 2
                    // and y 1 the first pixel comes from index 10.
                    out[static_cast<size_t>(r) * w + c] =
                        SwapRedBlue(src[static_cast<size_t>(y + r) * width + x + c]);
                }
            }
            return true;
        }
        if (type >= 9 && type <= 13) return CopyBlockRect(pixels, x, y, w, h, out);
        // Other pending types have no conversion here. Once uploaded they can be read below, where
        // GL returns them as RGBA.
        return false;
    }
    // Reading an uploaded texture needs the GL context: on any other thread
    // nothing could be read.
    if (renderer == nullptr || !renderer->HasCurrentContext()) return false;
    if (type >= 9 && type <= 13) {
        // Room for whole blocks, also for sides below one block.
        std::vector<uint8_t> blocks(std::max(static_cast<size_t>(width) * static_cast<size_t>(height),
                                             static_cast<size_t>(Dxt5Bytes(width, height))));
        renderer->CheckGlError();
        renderer->BindTextureRef(self);
        renderer->GetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
        renderer->BindTextureRef(std::weak_ptr<GlTexture>());
        if (!renderer->CheckGlError()) return false;
        return CopyBlockRect(blocks.data(), x, y, w, h, out);
    }
    // Every other uploaded texture is read through the renderer's own frame
    // buffer object.
    GlFramebuffer* fb = renderer->GetFramebuffer();
    if (fb == nullptr) return false;
    SetAsideBoundFramebuffer setAside;
    bool ok = fb->Bind();
    ok = ok && fb->AttachTexture(this);
    ok = ok && fb->ReadPixels(x, y, w, h, out);
    // Also runs when the attach or the read failed. Unbinding here lets setAside find nothing
    // bound, so it can put the frame's own target back.
    if (fb->IsBound()) {
        fb->AttachTexture(nullptr);
        fb->Unbind();
    }
    // Bytes R, G, B, A read as a little-endian word have red lowest: opaque red arrives as
    // 0xFF0000FF and becomes 0xFFFF0000.
    for (int i = 0; i < w * h; ++i) out[i] = SwapRedBlue(out[i]);
    return ok;
}

// Decodes a rectangle of block-compressed pixels, the rectangle widened to
// whole blocks. Block rows lie 16 bytes per started block apart (width x 4
// for sides that are whole blocks).
bool GlTexture::CopyBlockRect(const uint8_t* blocks, int x, int y, int w, int h, uint32_t* out) const
{
    const ImageLib::BlockRect aligned = ImageLib::AlignRectToBlocks(x, y, w, h);
    const ImageLib::BlockRect wanted{x, y, w, h};
    const int pitch = (width + 3) / 4 * 16;
    // A block is 4 pixels wide and 16 bytes long, so x * 4 is the byte offset within a block row.
    // In a texture 16 wide the pitch is 64, and the block at (4, 4) starts at 64 + 16 = 80.
    const size_t offset = static_cast<size_t>(aligned.y / 4) * static_cast<size_t>(pitch) +
                          static_cast<size_t>(aligned.x) * 4;
    return ImageLib::CopyPixelRect(blocks + offset, type, pitch, wanted, aligned, out);
}

void GlTexture::Release()
{
    // ReleaseName takes the lock again, and callers such as CreateRenderTarget already hold it, so
    // the renderer's lock has to allow nesting on one thread.
    GlLock lock(renderer);
    ReleaseName();
    FreePixels();
    memorySize = 0;
    width = 1;
    height = 1;
    activeTarget = 0;
    isTarget = 0;
}

// Gives up the GL side only. Pending pixels, sides and type stay, which Upload needs when it
// fails.
void GlTexture::ReleaseName()
{
    GlLock lock(renderer);
    if (renderer != nullptr) {
        // The queue entry goes first, so no upload is left waiting. The renderer is handed the
        // texture itself, so the name must stay set until after that call.
        renderer->CancelTextureUpload(this);
        if (name != 0) renderer->ReleaseTextureName(this);
    }
    name = 0;
    framebuffer.Release();
}

// ================================================================== image

GlImage::GlImage(GlRenderer* owner) : renderer(owner) {}

GlImage::~GlImage() { GlImage::Reset(); }

int GlImage::Reset()
{
    texture.reset();
    hasContent = 0;
    ClearAtlasPlacement();
    return Image::Reset();
}

bool GlImage::ApplyToStage(int) { return false; }

std::shared_ptr<GlTexture> GlImage::NewTexture()
{
    if (renderer == nullptr) return nullptr;
    // Drops only this image's reference; other images that share the old texture keep it.
    texture.reset();
    hasContent = 0;
    texture = std::static_pointer_cast<GlTexture>(renderer->CreateTexture());
    return texture;
}

std::shared_ptr<ImageTexture> GlImage::AllocateTexture(int w, int h)
{
    auto t = NewTexture();
    if (t && !t->Resize(w, h)) {
        texture.reset();
        hasContent = 0;
        return nullptr;
    }
    return t;
}

bool GlImage::SetTexture(std::shared_ptr<ImageTexture> newTexture)
{
    // A texture of another kind casts to null, and the image is then left without one.
    auto gl = std::dynamic_pointer_cast<GlTexture>(newTexture);
    if (gl == texture) return true;
    texture = gl;
    hasContent = (gl && gl->GetVersion() >= gl->GetStamp()) ? 1 : 0;
    return true;
}

bool GlImage::LoadFromFile(const std::string& path, const std::string& alphaPath)
{
    int w = 0;
    int h = 0;
    bool result = true;
    uint8_t* bytes = nullptr;
    {
        // Reading and decoding happen before the lock is taken, so a slow file does not hold up
        // the renderer.
        std::unique_ptr<uint32_t[]> loaded = ImageLib::LoadImageWithAlpha(path, alphaPath, w, h, true);
        if (loaded && w > 0 && h > 0) {
            const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
            bytes = new uint8_t[n * 4];
            std::memcpy(bytes, loaded.get(), n * 4);
        } else {
            bytes = MakeSubstitute(w, h);
            // The image still gets content, the substitute picture, so false here does not mean
            // that it is empty.
            result = false;
        }
    }
    GlLock lock(renderer);
    int version = 0;
    if (texture) version = texture->NextVersion();

    bool plain = true;
    if (isAtlasCell) {
        // A cell can be drawn into its atlas page only while the page's pixels are still in
        // memory.
        if (texture && !texture->IsUploaded()) {
            uint8_t* page = texture->GetPendingPixels();
            if (page == nullptr ||
                !BlitIntoAtlasPage(reinterpret_cast<uint32_t*>(page), texture->GetWidth(), texture->GetHeight(),
                                   texture->GetWidth() * 4, reinterpret_cast<const uint32_t*>(bytes), w, h, atlasX,
                                   atlasY, rotated != 0)) {
                delete[] bytes;
                return false;
            }
            delete[] bytes;
            bytes = nullptr;
            plain = false;
        } else {
            // The page is uploaded or gone, so the image leaves the atlas and gets a texture of
            // its own below.
            ClearAtlasPlacement();
        }
    }
    if (plain) {
        // A pending texture is filled again; an uploaded one is replaced, so other holders keep
        // their picture.
        if (!texture || texture->IsUploaded()) NewTexture();
        if (!texture) {
            delete[] bytes;
            return false;
        }
        int tw = 0;
        int th = 0;
        TextureSizeFor(renderer, w, h, tw, th);
        if (tw == w && th == h) {
            // On success the texture owns the array and bytes is null, so there is nothing to free
            // on that path.
            if (!texture->SetPixels(&bytes, w, h)) {
                delete[] bytes;
                return false;
            }
            texCoords = Quad::QuadFromRect(0, 0, 1, 1);
        } else {
            if (!texture->Resize(tw, th)) {
                delete[] bytes;
                return false;
            }
            BlitIntoAtlasPage(reinterpret_cast<uint32_t*>(texture->GetPendingPixels()), tw, th, tw * 4,
                              reinterpret_cast<const uint32_t*>(bytes), w, h, 0, 0, false);
            delete[] bytes;
            bytes = nullptr;
        }
    }
    width = w;
    height = h;
    hasContent = 1;
    SetSourceFiles(path, alphaPath);
    if (texture && version >= texture->GetStamp() && renderer != nullptr) {
        renderer->QueueTextureUpload(texture->GetSelf());
    }
    return result;
}

bool GlImage::Create(int w, int h)
{
    Reset();
    if (renderer == nullptr) return false;
    const int maxSize = renderer->GetMaxTextureSize();
    // With a limit of 2048, a width of 300 gives a texture 512 wide and a width of 3000 gives
    // 2048.
    const int tw = w >= maxSize ? maxSize : NextPowerOfTwo(w);
    const int th = h >= maxSize ? maxSize : NextPowerOfTwo(h);
    if (!texture || texture.use_count() > 1) NewTexture();
    if (!texture || !texture->CreateRenderTarget(tw, th)) return false;
    // The share of the texture the picture covers: 300 of 512 gives about 0.586. A picture beyond
    // the limit uses the full texture and is scaled when drawn.
    const float u = w > maxSize ? 1.0f : static_cast<float>(w) / static_cast<float>(tw);
    const float v = h > maxSize ? 1.0f : static_cast<float>(h) / static_cast<float>(th);
    // The picture lies upside down in the texture (frame buffers start at
    // the bottom row), so its quad runs from v down to 0.
    texCoords.corners[0] = LarkVector2(0, v);
    texCoords.corners[1] = LarkVector2(u, v);
    texCoords.corners[2] = LarkVector2(u, 0);
    texCoords.corners[3] = LarkVector2(0, 0);
    width = w;
    height = h;
    // The texture rows the picture leaves over: 56 for a height of 200 in 256. ReadRect takes this
    // off the row it is asked for.
    yOffset = th - h;
    hasContent = 1;
    return true;
}

bool GlImage::CreateFromPixels(int w, int h, const uint32_t* source)
{
    // Tested before Reset, so a null source leaves the image as it was, while a bad size further
    // down leaves it empty.
    if (source == nullptr) return false;
    Reset();
    int tw = 0;
    int th = 0;
    TextureSizeFor(renderer, w, h, tw, th);
    if (w <= 0 || h <= 0 || !AllocateTexture(tw, th)) return false;
    // The caller's pixels are 0xAARRGGBB; the texture keeps bytes R, G, B, A.
    std::vector<uint32_t> converted(source, source + static_cast<size_t>(w) * static_cast<size_t>(h));
    // Works on the copy; the caller's pixels stay unchanged.
    for (uint32_t& px : converted) px = SwapRedBlue(px);
    BlitIntoAtlasPage(reinterpret_cast<uint32_t*>(texture->GetPendingPixels()), tw, th, tw * 4,
                      converted.data(), w, h, 0, 0, false);
    fileName.clear();
    alphaFileName.clear();
    width = w;
    height = h;
    stageCount = 1;
    hasContent = 1;
    UpdateTexCoords();
    return true;
}

bool GlImage::ReadRect(int x, int y, int w, int h, uint32_t* out)
{
    if (!texture) return false;
    if (!texture->IsRenderTarget()) return texture->ReadRect(x, y, w, h, out);
    // A render target keeps its top row in texture row height - 1. Rows are
    // asked for from yOffset on, top row first, and returned that way.
    const int top = y - yOffset;
    if (top < 0 || top + h > height) return false;
    // With height 200 and yOffset 56, a request for 20 rows from y 66 gives top 10 and texture row
    // 170. Rows 170 to 189 are read, and 189 is the picture's row 10.
    const int textureRow = height - top - h;
    if (!texture->ReadRect(x, textureRow, w, h, out)) return false;
    // Swaps rows from both ends inwards to bring the top row first; the middle row of an odd count
    // stays put.
    for (int r = 0; r < h / 2; ++r) {
        std::swap_ranges(out + static_cast<size_t>(r) * w, out + static_cast<size_t>(r + 1) * w,
                         out + static_cast<size_t>(h - 1 - r) * w);
    }
    return true;
}

// =============================================================== combiner

bool GlCombiner::ApplyToStage(int stage)
{
    // The second input starts after all stages of the first. An input that is not an Image counts
    // as one stage.
    const int n = first != nullptr ? (dynamic_cast<Image*>(first) != nullptr
                                          ? dynamic_cast<Image*>(first)->GetStageCount()
                                          : 1)
                                   : 1;
    if (first != nullptr) first->ApplyToStage(stage);
    if (second != nullptr) second->ApplyToStage(stage + n);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Source 0 is this stage's texture and source 1 the result of the stage before, unless a mode
    // below swaps them.
    GLint c0 = GL_TEXTURE, c1 = GL_PREVIOUS;
    GLint a0 = GL_TEXTURE, a1 = GL_PREVIOUS;
    GLint rgb = -1;
    switch (colourMode) {
        case 0: rgb = GL_MODULATE; break;
        case 1: rgb = GL_ADD; break;
        case 2:
            rgb = GL_SUBTRACT;
            // GL subtracts source 1 from source 0, so after the swap the texture is taken off the
            // previous result.
            std::swap(c0, c1);
            break;
        case 3: rgb = GL_REPLACE; break;
        case 4:
            rgb = GL_REPLACE;
            // Replace passes on source 0 alone: after the swap that is the previous result,
            // without it the texture.
            std::swap(c0, c1);
            break;
        // An unknown mode keeps rgb at -1, and the stage's colour operation is then left as it
        // was.
        default: break;
    }
    GLint alphaOp = GL_MODULATE;
    // Mode 0 keeps the previous alpha, mode 1 takes the texture's, and other modes multiply the
    // two.
    switch (alphaMode) {
        case 0:
            alphaOp = GL_REPLACE;
            std::swap(a0, a1);
            break;
        case 1: alphaOp = GL_REPLACE; break;
        default: alphaOp = GL_MODULATE; break;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, c0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, c1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, a0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, a1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    if (rgb >= 0) glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, rgb);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, alphaOp);
    if (renderer != nullptr) {
        // The settings above went straight to GL, so what the renderer remembers of the combiner
        // state no longer holds.
        renderer->ForgetCombinerCache();
        renderer->SetBlendFunc(4, 5);
        renderer->SetBlendEnabled(true);
    }
    return true;
}

}  // namespace Lark
