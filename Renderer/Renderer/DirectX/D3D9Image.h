#pragma once
// Textures, images, combiners and render-target frame buffers of the
// Direct3D renderers. A texture holds a pending pixel buffer until it is
// uploaded into a managed device texture; a render target owns a
// default-pool texture and the frame buffer that redirects drawing into it.
// The Direct3D 8 classes (DirectX8/D3D8Image.h) are these with the version 8
// calls.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/Combiner.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageTexture.h"
#include "platform/d3d/D3D.h"

namespace Lark {

class D3DRendererBase;
class D3DTexture;

// Redirects the device's drawing into level 0 of a texture between Begin and End.
class D3DFrameBuffer {
public:
    D3DFrameBuffer() = default;
    ~D3DFrameBuffer() { Release(); }
    D3DFrameBuffer(const D3DFrameBuffer&) = delete;
    D3DFrameBuffer& operator=(const D3DFrameBuffer&) = delete;

    bool Init(Platform::D3D::Texture* texture);
    bool Begin();
    bool End();
    void Release();

    bool IsActive() const { return active != 0; }
    Platform::D3D::Surface* GetTargetSurface() const { return targetSurface; }

private:
    void Restore();
    void DropSaved();

    D3DRendererBase* renderer = nullptr;
    Platform::D3D::Surface* targetSurface = nullptr;
    Platform::D3D::Surface* depthSurface = nullptr;
    Platform::D3D::Surface* savedTarget = nullptr;
    Platform::D3D::Surface* savedDepth = nullptr;
    uint8_t active = 0;
};

class D3DTexture : public ImageTexture {
public:
    D3DTexture() = default;
    ~D3DTexture() override;

    bool CreateFromData(const std::string& path, int w, int h) override;
    virtual void Release() = 0;

    // ---- shared by the Direct3D 9 and 8 textures
    bool IsUploaded() const override;
    bool Upload() override;
    bool DumpToBmp(const std::string& path) override;
    bool Resize(int w, int h) override;
    bool LoadFromFile(const std::string& path, int w, int h) override;
    bool SetPixels(uint32_t** buffer, int w, int h);
    bool WritePixels(const uint32_t* pixels, int w, int h, int x, int y, bool rotated);
    bool ReadRect(int x, int y, int w, int h, uint32_t* out);
    void ReleaseDevice();
    bool CreateRenderTarget(int w, int h);
    bool CreateDeviceTarget(int w, int h);
    void ReleaseDeviceObjects();
    void ReleaseForReset();
    void RestoreAfterReset();

    uint32_t* GetPixels() const { return pixels; }
    Platform::D3D::Texture* GetDeviceTexture() const { return deviceTexture; }
    D3DFrameBuffer& GetFrameBuffer() { return frameBuffer; }
    bool IsRenderTarget() const { return renderTargetFlag != 0; }
    bool IsRegistered() const { return registered != 0; }
    int GetFrameStamp() const { return frameStamp; }
    void SetFrameStamp(int frame) { frameStamp = frame; }
    void SetSelf(const std::weak_ptr<D3DTexture>& me) { self = me; }
    const std::weak_ptr<D3DTexture>& GetSelf() const { return self; }

protected:
    explicit D3DTexture(int version) : version(version) {}
    void ReleaseAll();
    void FreePixels();

    const int version = 9;
    uint32_t* pixels = nullptr;  // 0xAARRGGBB, width x height
    int frameStamp = 0;
    uint8_t renderTargetFlag = 0;
    uint8_t registered = 0;
    Platform::D3D::Texture* deviceTexture = nullptr;
    std::weak_ptr<D3DTexture> self;
    D3DFrameBuffer frameBuffer;
};

class D3D9Texture : public D3DTexture {
public:
    D3D9Texture() : D3DTexture(9) {}
    ~D3D9Texture() override;
    void Release() override { ReleaseAll(); }
};

class D3DImage : public Image {
public:
    ~D3DImage() override = default;

    // ---- shared by the Direct3D 9 and 8 images
    int Reset() override;
    bool ApplyToStage(int stage) override;
    std::shared_ptr<ImageTexture> AllocateTexture(int w, int h) override;
    std::shared_ptr<ImageTexture> GetTexture() override;
    bool SetTexture(std::shared_ptr<ImageTexture> texture) override;
    bool HasContent() const override { return hasContent != 0; }
    bool LoadFromFile(const std::string& path, const std::string& alphaPath) override;
    bool Create(int w, int h) override;
    bool CreateFromPixels(int w, int h, const uint32_t* pixels) override;
    bool ReadRect(int x, int y, int w, int h, uint32_t* out) override;
    bool IsTextureLoaded() const override { return texture != nullptr; }
    std::shared_ptr<D3DTexture> NewTexture();

    D3DTexture* GetD3DTexture() const { return texture.get(); }
    const std::shared_ptr<D3DTexture>& GetTextureShared() const { return texture; }

protected:
    D3DImage() = default;
    std::shared_ptr<D3DTexture> texture;
};

class D3D9Image : public D3DImage {
public:
    D3D9Image() = default;
    ~D3D9Image() override;
};

class D3D9Combiner : public Combiner {
public:
    bool ApplyToStage(int stage) override;
    ~D3D9Combiner() override = default;
};

// The stage set-up of a combiner, shared by both Direct3D versions.
bool ApplyCombinerToStage(Combiner& combiner, int stage);

}  // namespace Lark
