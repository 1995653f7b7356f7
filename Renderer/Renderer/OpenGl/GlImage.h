#pragma once
// The OpenGL renderer's textures, images, combiners and frame buffer objects.
// A texture holds a pending pixel buffer until it is uploaded on the thread
// that has the GL context (at the frame end, or when it is first drawn).

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/Combiner.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageTexture.h"

namespace Lark {

class GlRenderer;
class GlTexture;

class GlFramebuffer {
public:
    GlFramebuffer() = default;
    ~GlFramebuffer();
    GlFramebuffer(const GlFramebuffer&) = delete;
    GlFramebuffer& operator=(const GlFramebuffer&) = delete;

    bool Create(GlRenderer* owner);
    bool Bind();
    bool Unbind();
    // Only while bound; null detaches.
    bool AttachTexture(GlTexture* texture);
    // Only while bound: w x h pixels as bytes R, G, B, A, bottom row first.
    bool ReadPixels(int x, int y, int w, int h, void* out);
    bool Release();

    unsigned GetName() const { return name; }
    bool IsBound() const;

private:
    unsigned name = 0;
    GlRenderer* renderer = nullptr;
};

class GlTexture : public ImageTexture {
public:
    explicit GlTexture(GlRenderer* owner);
    ~GlTexture() override;

    bool IsUploaded() const override;
    bool Upload() override;
    bool DumpToBmp(const std::string& path) override;
    bool Resize(int w, int h) override;
    bool LoadFromFile(const std::string& path, int w, int h) override;
    bool CreateFromData(const std::string& path, int w, int h) override;
    // Takes the buffer over (bytes R, G, B, A) and sets *pixels to null.
    bool SetPixels(uint8_t** pixels, int w, int h);
    bool CreateRenderTarget(int w, int h);
    // w x h pixels 0xAARRGGBB in texture row order.
    bool ReadRect(int x, int y, int w, int h, uint32_t* out);
    void Release();
    void ReleaseName();

    unsigned GetName() const { return name; }
    void SetName(unsigned n) { name = n; }
    uint8_t* GetPendingPixels() const { return pixels; }
    bool IsRenderTarget() const { return isTarget != 0; }
    bool IsActiveTarget() const { return activeTarget != 0; }
    void SetActiveTarget(bool on) { activeTarget = on ? 1 : 0; }
    GlFramebuffer& GetEmbeddedFramebuffer() { return framebuffer; }
    void RememberSampler(int minF, int magF, int u, int v)
    {
        minFilter = minF;
        magFilter = magF;
        addressU = u;
        addressV = v;
    }
    void GetSampler(int& minF, int& magF, int& u, int& v) const
    {
        minF = minFilter;
        magF = magFilter;
        u = addressU;
        v = addressV;
    }
    int GetCountedFrame() const { return countedFrame; }
    void SetCountedFrame(int frame) { countedFrame = frame; }
    void SetSelf(const std::weak_ptr<GlTexture>& me) { self = me; }
    std::weak_ptr<GlTexture> GetSelf() const { return self; }
    void SetType(int t) { type = t; }

private:
    bool CheckSize(int w, int h, bool pow2Required);
    bool CopyBlockRect(const uint8_t* blocks, int x, int y, int w, int h, uint32_t* out) const;
    void FreePixels();

    GlRenderer* renderer;
    unsigned name = 0;
    int countedFrame = 0;
    int minFilter = 0;
    int magFilter = 0;
    int addressU = 1;
    int addressV = 1;
    uint8_t* pixels = nullptr;
    int pixelBytes = 0;
    uint8_t activeTarget = 0;
    uint8_t isTarget = 0;
    uint8_t hasAlpha = 1;
    GlFramebuffer framebuffer;
    std::weak_ptr<GlTexture> self;
};

class GlImage : public Image {
public:
    explicit GlImage(GlRenderer* owner);
    ~GlImage() override;

    int Reset() override;
    bool ApplyToStage(int stage) override;
    std::shared_ptr<ImageTexture> AllocateTexture(int w, int h) override;
    std::shared_ptr<ImageTexture> GetTexture() override { return texture; }
    bool SetTexture(std::shared_ptr<ImageTexture> texture) override;
    bool HasContent() const override { return hasContent != 0; }
    bool LoadFromFile(const std::string& path, const std::string& alphaPath) override;
    bool Create(int w, int h) override;
    bool CreateFromPixels(int w, int h, const uint32_t* pixels) override;
    // Rows counted as Image::ReadPixels counts them; for a render target
    // the rows come back top row first like any other image.
    bool ReadRect(int x, int y, int w, int h, uint32_t* out) override;
    bool IsTextureLoaded() const override { return texture != nullptr; }
    std::shared_ptr<GlTexture> NewTexture();

    GlTexture* GetGlTexture() const { return texture.get(); }
    const std::shared_ptr<GlTexture>& GetGlTextureShared() const { return texture; }
    void SetSelf(const std::weak_ptr<GlImage>& me) { self = me; }
    std::weak_ptr<GlImage> GetSelf() const { return self; }

private:
    GlRenderer* renderer;
    std::shared_ptr<GlTexture> texture;
    std::weak_ptr<GlImage> self;
};

class GlCombiner : public Combiner {
public:
    explicit GlCombiner(GlRenderer* owner) : renderer(owner) {}
    bool ApplyToStage(int stage) override;

private:
    GlRenderer* renderer;
};

}  // namespace Lark
