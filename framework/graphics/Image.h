#pragma once
// The drawable picture: size, texture coordinates inside a device texture
// (its own or a cell of an atlas page), file names and an optional hit mask.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/ImageTexture.h"
#include "framework/graphics/Material.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

class Image : public Material {
public:
    using Resource = ResourceManager::ImageRes;

    Image() = default;
    ~Image() override = default;

    // Clears the resource, the row offset and both file names, sets the size
    // to 1 x 1 and the flags to 0; returns 0.
    int Reset() override;
    // Size in the image's own units: the resource's W and H when set,
    // otherwise the pixel size (divided by the resource's scale for
    // iPhoneSpecific resources, which then store it).
    float GetWidth() const override;
    float GetHeight() const override;
    int GetWidthInt() const override;
    int GetHeightInt() const override;

    // A device texture of at least w x h, created or resized (none here).
    virtual std::shared_ptr<ImageTexture> AllocateTexture(int w, int h);
    virtual std::shared_ptr<ImageTexture> GetTexture();
    virtual bool SetTexture(std::shared_ptr<ImageTexture> texture);
    virtual bool HasContent() const { return true; }
    virtual bool LoadFromFile(const std::string& path, const std::string& alphaPath) = 0;
    virtual bool Create(int w, int h) = 0;
    virtual bool CreateFromPixels(int w, int h, const uint32_t* pixels) = 0;
    virtual int GetTextureMemory();
    // Stores the file names, recomputes the texture coordinates and the stage
    // count and loads the "_mask.bmp" hit mask next to the file when there is one.
    virtual void SetSourceFiles(const std::string& path, const std::string& alphaPath);
    virtual int PassThrough(int value) { return value; }
    virtual bool IsHidden() const { return hidden != 0; }
    // Copies a w x h rectangle of the texture's pixels (0xAARRGGBB) to out.
    virtual bool ReadRect(int x, int y, int w, int h, uint32_t* out);
    virtual bool IsTextureLoaded() const { return false; }
    virtual void UpdateTexCoords();
    virtual void SetHidden(bool value) { hidden = value ? 1 : 0; }
    virtual void SetHasContent(bool value) { hasContent = value ? 1 : 0; }

    void SetAtlasPlacement(int x, int y, bool isRotated, int w, int h);
    void ClearAtlasPlacement();
    bool HasPow2OwnTexture() const { return pow2OwnTexture != 0; }
    int GetStageCount() const { return stageCount; }
    bool GetLoadedSize(int& w, int& h);
    // Copies the image's pixels, upright, into out; false when bufferBytes is
    // below width x height x 4 or the texture cannot be read.
    bool ReadPixels(uint32_t* out, int bufferBytes);
    // True without a mask; otherwise the mask bit under (x, y), given in the
    // image's own size units.
    bool HitTest(float x, float y) const;
    bool HitMaskBit(int x, int y) const;
    bool LoadHitMask(const std::string& path);
    // Name of the hit mask that belongs to an image file: everything from
    // the file name's last '.' replaced by "_mask.bmp".
    static std::string MaskPathFor(const std::string& path);

    Resource* GetResource() const { return resource; }
    void SetResource(Resource* res) { resource = res; }
    float GetCellWidth() const;
    float GetCellHeight() const;
    int GetAnimCell(int time) const;
    // The animation of the owning resource; null without one.
    AnimInfo* GetAnimInfo() const;
    int GetHotSpotX() const;
    int GetHotSpotY() const;

    int GetAtlasX() const { return atlasX; }
    int GetAtlasY() const { return atlasY; }
    bool IsRotated() const { return rotated != 0; }
    bool IsAtlasCell() const { return isAtlasCell != 0; }
    int GetYOffset() const { return yOffset; }
    bool HasHitMask() const { return hasHitMask != 0; }
    int GetHitMaskWidth() const { return hitMaskWidth; }
    int GetHitMaskHeight() const { return hitMaskHeight; }
    const std::vector<uint32_t>& GetHitMask() const { return hitMask; }
    // Installs a mask directly: one bit per pixel, row-major, pixel i is bit
    // (i mod 32) of word i/32. An empty or undersized mask removes it.
    void SetHitMask(int w, int h, std::vector<uint32_t> bits);

protected:
    Resource* resource = nullptr;
    int atlasX = 0;
    int atlasY = 0;
    unsigned char rotated = 0;
    unsigned char isAtlasCell = 0;
    int yOffset = 0;
    unsigned char hasContent = 0;
    unsigned char hidden = 0;
    unsigned char hasHitMask = 0;
    std::vector<uint32_t> hitMask;
    int hitMaskWidth = 0;
    int hitMaskHeight = 0;
};

// Writes a source image into an atlas page at (x, y); rotated turns it 90
// degrees clockwise. False, writing nothing, when the cell does not fit.
bool BlitIntoAtlasPage(uint32_t* page, int pageWidth, int pageHeight, int pageStrideBytes,
                       const uint32_t* source, int sourceWidth, int sourceHeight, int x, int y,
                       bool rotated);

}  // namespace Lark
