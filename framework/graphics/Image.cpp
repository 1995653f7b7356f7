/*
 * Holds what images have in common whatever keeps their pixels: size, atlas placement, texture
 * coordinates, hit mask and the values taken from an optional resource. The texture calls here are
 * empty defaults, and a subclass that overrides them makes ReadPixels, UpdateTexCoords and
 * GetTextureMemory work through its own texture. A loader sets placement, texture and size first
 * and then calls SetSourceFiles, which computes the coordinates and looks for a hit mask.
 * BlitIntoAtlasPage does the matching write into a page, with the same quarter turn that
 * ReadPixels undoes.
 */
#include "framework/graphics/Image.h"

#include <cstring>

#include "framework/data/FileSystem.h"
#include "framework/data/Maths.h"
#include "framework/graphics/TextureSize.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace Lark {

int Image::Reset()
{
    resource = nullptr;
    yOffset = 0;
    fileName.clear();
    alphaFileName.clear();
    width = 1;
    height = 1;
    pow2OwnTexture = 0;
    alphaMode = 0;
    stageCount = 0;
    return 0;
}

// A W of -1 means not computed yet. The first call for a scaled resource stores the result, so 200
// pixels at scale 2 give 100, and later calls return W whatever width has become since. Without a
// resource or a usable scale the pixel width is returned and nothing is stored. GetHeight works
// the same way with H.
float Image::GetWidth() const
{
    if (!resource) return static_cast<float>(width);
    if (resource->W != -1.0f) return resource->W;
    if (!resource->iPhoneSpecific || !(resource->iPhoneScale > 0.0f)) return static_cast<float>(width);
    resource->W = static_cast<float>(width) / resource->iPhoneScale;
    return resource->W;
}

float Image::GetHeight() const
{
    if (!resource) return static_cast<float>(height);
    if (resource->H != -1.0f) return resource->H;
    if (!resource->iPhoneSpecific || !(resource->iPhoneScale > 0.0f)) return static_cast<float>(height);
    resource->H = static_cast<float>(height) / resource->iPhoneScale;
    return resource->H;
}

int Image::GetWidthInt() const { return static_cast<int>(GetWidth() + 0.5f); }
int Image::GetHeightInt() const { return static_cast<int>(GetHeight() + 0.5f); }

std::shared_ptr<ImageTexture> Image::AllocateTexture(int /*w*/, int /*h*/) { return nullptr; }
std::shared_ptr<ImageTexture> Image::GetTexture() { return nullptr; }
bool Image::SetTexture(std::shared_ptr<ImageTexture> /*texture*/) { return false; }

int Image::GetTextureMemory()
{
    std::shared_ptr<ImageTexture> tex = GetTexture();
    return tex ? tex->GetMemorySize() : 0;
}

bool Image::ReadRect(int, int, int, int, uint32_t*) { return false; }

void Image::UpdateTexCoords()
{
    float x = 0.0f;
    float y = 0.0f;
    if (isAtlasCell) {
        x = static_cast<float>(atlasX);
        y = static_cast<float>(atlasY);
    }
    float tw = 1.0f;
    float th = 1.0f;
    if (std::shared_ptr<ImageTexture> tex = GetTexture()) {
        tw = static_cast<float>(tex->GetWidth());
        th = static_cast<float>(tex->GetHeight());
        // A texture without a positive size would make the divisions below fail, so 1 stands in
        // for it.
        if (!(tw > 0.0f)) tw = 1.0f;
        if (!(th > 0.0f)) th = 1.0f;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (!rotated) {
        // Coordinates are fractions of the texture. A 64 x 32 image at (128, 0) in a 256 x 256
        // page starts at (0.5, 0) and spans 0.25 x 0.125; turned, it spans 0.125 x 0.25.
        texCoords = Quad::QuadFromRect(x / tw, y / th, w / tw, h / th);
    } else {
        // The cell holds the image turned a quarter clockwise: the image's
        // top-left corner lies at the cell's top-right corner.
        texCoords = Quad::QuadFromRect(x / tw, y / th, h / tw, w / th);
        for (int i = 0; i < 3; ++i) texCoords.RotateCorners();
    }
}

std::string Image::MaskPathFor(const std::string& path) { return ImageLib::HitMaskPathFor(path); }

// Call this last in a load: the coordinates and the flag below are worked out from the size,
// placement and texture as they stand now.
void Image::SetSourceFiles(const std::string& path, const std::string& alphaPath)
{
    UpdateTexCoords();
    stageCount = 1;
    pow2OwnTexture = (!isAtlasCell && IsPowerOfTwo(width) && IsPowerOfTwo(height)) ? 1 : 0;
    fileName = path;
    alphaFileName = alphaPath;
    // Most pictures have no hit mask: one found missing is not looked for
    // again until the search path grows.
    const std::string mask = MaskPathFor(path);
    if (FsKnownMissing(mask)) return;
    if (FsExists(mask.c_str()))
        LoadHitMask(mask);
    else
        FsRememberMissing(mask);
}

// w and h are the size of the upright image, so a rotated cell covers h x w pixels of the page.
// The texture coordinates stay as they were until UpdateTexCoords runs.
void Image::SetAtlasPlacement(int x, int y, bool isRotated, int w, int h)
{
    atlasX = x;
    atlasY = y;
    rotated = isRotated ? 1 : 0;
    isAtlasCell = 1;
    width = w;
    height = h;
}

void Image::ClearAtlasPlacement()
{
    atlasX = 0;
    atlasY = 0;
    rotated = 0;
    isAtlasCell = 0;
}

bool Image::GetLoadedSize(int& w, int& h)
{
    if (GetTexture()) {
        w = width;
        h = height;
        return true;
    }
    w = 0;
    h = 0;
    return false;
}

bool Image::ReadPixels(uint32_t* out, int bufferBytes)
{
    if (!out || width <= 0 || height <= 0) return false;
    // Computed in 64 bits, because the byte count of a large image can exceed an int and would
    // then pass the size test wrongly.
    const long long needed = static_cast<long long>(width) * height * 4;
    if (bufferBytes < needed) return false;
    if (!isAtlasCell) return ReadRect(0, yOffset, width, height, out);
    if (!rotated) return ReadRect(atlasX, atlasY, width, height, out);

    // The cell holds the image turned a quarter clockwise; turn it back.
    std::vector<uint32_t> temp(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Width and height change places because the cell lies on its side. For a 3 x 2 image temp is
    // 2 wide and 3 high, and out[0] comes from temp[1], the top-right pixel of the cell.
    if (!ReadRect(atlasX, atlasY, height, width, temp.data())) return false;
    // temp is height pixels wide and width rows high.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            out[static_cast<size_t>(r) * width + c] =
                temp[static_cast<size_t>(c) * height + (height - 1 - r)];
    return true;
}

bool Image::HitMaskBit(int x, int y) const
{
    if (!hasHitMask) return false;
    if (x < 0 || y < 0 || x >= hitMaskWidth || y >= hitMaskHeight) return false;
    // Bits run on from row to row without padding, 32 to a word, lowest bit first. In a mask 40
    // wide, (5, 1) is bit 45, which is bit 13 of word 1.
    const size_t i = static_cast<size_t>(x) + static_cast<size_t>(y) * hitMaskWidth;
    if (i / 32 >= hitMask.size()) return false;
    return ((hitMask[i / 32] >> (i % 32)) & 1u) != 0;
}

bool Image::HitTest(float x, float y) const
{
    // Without a mask any point counts as a hit, even one outside the image, so callers must do
    // their own bounds check.
    if (!hasHitMask) return true;
    const float w = GetWidth();
    const float h = GetHeight();
    if (!(w > 0.0f) || !(h > 0.0f)) return false;
    // The point is in units of GetWidth and GetHeight and is scaled to the mask, which may have
    // another resolution: x = 30 in a width of 100 is column 15 of a mask 50 wide.
    const float mx = x * static_cast<float>(hitMaskWidth) / w;
    const float my = y * static_cast<float>(hitMaskHeight) / h;
    // Far outside the image (or not a number): no hit, and no overflow in
    // the conversion below.
    if (!(mx >= -1.0f && my >= -1.0f && mx <= static_cast<float>(hitMaskWidth) + 1.0f &&
          my <= static_cast<float>(hitMaskHeight) + 1.0f))
        return false;
    // The test above lets through values slightly past the right or bottom edge; HitMaskBit
    // refuses those.
    return HitMaskBit(static_cast<int>(mx), static_cast<int>(my));
}

void Image::SetHitMask(int w, int h, std::vector<uint32_t> bits)
{
    const size_t pixels = (w > 0 && h > 0) ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    // The word count is rounded up: 40 x 3 is 120 bits and needs 4 words. An empty size or too few
    // words removes the present mask, after which HitTest accepts any point.
    if (pixels == 0 || bits.size() < (pixels + 31) / 32) {
        hasHitMask = 0;
        hitMask.clear();
        hitMaskWidth = 0;
        hitMaskHeight = 0;
        return;
    }
    hitMask = std::move(bits);
    hitMaskWidth = w;
    hitMaskHeight = h;
    hasHitMask = 1;
}

bool Image::LoadHitMask(const std::string& path)
{
    ImageLib::HitMask mask;
    if (!ImageLib::LoadHitMaskFile(path, mask)) {
        // A failed load also drops the mask that was there, so the image never keeps one from
        // another file.
        SetHitMask(0, 0, {});
        return false;
    }
    SetHitMask(mask.width, mask.height, std::move(mask.bits));
    return hasHitMask != 0;
}

float Image::GetCellWidth() const
{
    if (!resource) return GetWidth();
    // A column count of zero or less is taken as one, which avoids a division by zero and makes
    // the whole image a single cell.
    const int cols = resource->cols > 0 ? resource->cols : 1;
    return GetWidth() / static_cast<float>(cols);
}

float Image::GetCellHeight() const
{
    if (!resource) return GetHeight();
    const int rows = resource->rows > 0 ? resource->rows : 1;
    return GetHeight() / static_cast<float>(rows);
}

int Image::GetAnimCell(int time) const
{
    if (!resource) return 0;
    return resource->anim.GetCell(time);
}

// The pointer leads into the resource, so it is valid only as long as the resource is, and the
// caller must not free it.
AnimInfo* Image::GetAnimInfo() const { return resource ? &resource->anim : nullptr; }

int Image::GetHotSpotX() const { return resource ? resource->HotSpotX : 0; }
int Image::GetHotSpotY() const { return resource ? resource->HotSpotY : 0; }

// Copies a tightly packed source block into a page whose rows may be padded, since the stride is
// counted in bytes. The arguments are checked before the first write, so a refused block leaves
// the page untouched. A source with a zero side copies nothing and still succeeds.
bool BlitIntoAtlasPage(uint32_t* page, int pageWidth, int pageHeight, int pageStrideBytes,
                       const uint32_t* source, int sourceWidth, int sourceHeight, int x, int y,
                       bool rotated)
{
    if (!page || !source || sourceWidth < 0 || sourceHeight < 0 || pageStrideBytes < 0) return false;
    if (x < 0 || y < 0) return false;
    // A turned block swaps its sides. The 64-bit type keeps the sums with x and y below from
    // overflowing.
    const long long cellW = rotated ? sourceHeight : sourceWidth;
    const long long cellH = rotated ? sourceWidth : sourceHeight;
    if (x + cellW > pageWidth || y + cellH > pageHeight) return false;
    // Each page row must hold the cell.
    if (static_cast<long long>(pageStrideBytes) < (x + cellW) * 4) return false;

    auto row = [&](long long r) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(page) +
                                           r * static_cast<long long>(pageStrideBytes));
    };
    if (!rotated) {
        for (int r = 0; r < sourceHeight; ++r)
            std::memcpy(row(y + r) + x, source + static_cast<size_t>(r) * sourceWidth,
                        static_cast<size_t>(sourceWidth) * 4);
    } else {
        // page[row y + i, column x + j] = source[row sourceHeight - 1 - j, column i]
        for (int i = 0; i < sourceWidth; ++i) {
            uint32_t* dst = row(y + i) + x;
            // Page rows are filled from source columns, read from the bottom up. For a 3 x 2
            // source, its top-left pixel is written at i = 0, j = 1, the top-right corner of a
            // cell 2 wide and 3 high.
            for (int j = 0; j < sourceHeight; ++j)
                dst[j] = source[static_cast<size_t>(sourceHeight - 1 - j) * sourceWidth + i];
        }
    }
    return true;
}

}  // namespace Lark
