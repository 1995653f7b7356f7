#pragma once
// Images without a device: they decode real files, keep real sizes, alpha and
// pixels in memory, so that hit masks, layouts and picking work headless.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/Combiner.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageTexture.h"

namespace Lark {

// A texture kept as 32-bit 0xAARRGGBB pixels in memory.
class HeadlessTexture : public ImageTexture {
public:
    HeadlessTexture() = default;

    bool IsUploaded() const override { return pixels != nullptr; }
    bool Upload() override { return pixels != nullptr; }
    // A zeroed w x h buffer; false when the size rules refuse it.
    bool Resize(int w, int h) override;
    // No compressed files here.
    bool LoadFromFile(const std::string& /*path*/, int /*w*/, int /*h*/) override { return false; }
    // Decodes an image file; the texture takes the decoded size.
    bool CreateFromData(const std::string& path, int w, int h) override;

    // Takes over a w x h buffer (a decoder's, without a copy); false when the
    // size rules refuse it.
    bool SetPixels(std::unique_ptr<uint32_t[]> buffer, int w, int h);
    // Copies a block into the texture at (x, y), turned a quarter clockwise
    // when rotated; false when it does not fit.
    bool WritePixels(const uint32_t* block, int w, int h, int x, int y, bool rotated);
    bool ReadRect(int x, int y, int w, int h, uint32_t* out) const;
    void Release();

    uint32_t PixelAt(int x, int y) const;

private:
    // width x height pixels, or null.
    std::unique_ptr<uint32_t[]> pixels;
};

class HeadlessImage : public Image {
public:
    HeadlessImage() = default;

    // Only drops the texture.
    int Reset() override;
    bool ApplyToStage(int /*stage*/) override { return true; }
    std::shared_ptr<ImageTexture> AllocateTexture(int w, int h) override;
    std::shared_ptr<ImageTexture> GetTexture() override { return texture; }
    bool SetTexture(std::shared_ptr<ImageTexture> t) override;
    bool HasContent() const override { return hasContent != 0; }
    // Decodes the colour and alpha files. When nothing decodes the image
    // becomes a 32 x 32 red and blue checkerboard and the result is false.
    bool LoadFromFile(const std::string& path, const std::string& alphaPath) override;
    bool Create(int w, int h) override;
    bool CreateFromPixels(int w, int h, const uint32_t* pixels) override;
    bool ReadRect(int x, int y, int w, int h, uint32_t* out) override;
    bool IsTextureLoaded() const override { return texture != nullptr; }

    HeadlessTexture* GetHeadlessTexture() const { return texture.get(); }
    // The colour of the image's own pixel (x, y) (atlas placement and
    // rotation undone); 0 outside the image or without pixels.
    uint32_t PixelAt(int x, int y);

private:
    std::shared_ptr<HeadlessTexture> NewTexture();

    std::shared_ptr<HeadlessTexture> texture;
};

class HeadlessCombiner : public Combiner {
public:
    bool ApplyToStage(int /*stage*/) override { return true; }
};

}  // namespace Lark
