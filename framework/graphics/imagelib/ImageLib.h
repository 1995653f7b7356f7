#pragma once

// Image files: TGA, GIF, PNG and JPEG readers behind one dispatcher, separate
// alpha images, one-bit "_mask.bmp" hit masks, 24-bit BMP writing and the
// opening of ".dds" files. Decoded pixels are 32-bit 0xAARRGGBB words
// (bytes B, G, R, A in memory), row-major, top row first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ImageLib {

class ByteSource;

// The decoded picture.
class Image {
public:
    Image() = default;
    Image(int w, int h);
    virtual ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width = 0;
    int height = 0;
    std::unique_ptr<uint32_t[]> bits; // width x height pixels, null when empty

    // Hands the pixel array over to the caller.
    std::unique_ptr<uint32_t[]> TakeBits() { return std::move(bits); }
};

// Largest picture any reader accepts. A header that asks for more is refused
// before anything is allocated.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(8192) * 8192;

struct DecodeLimits {
    int maxSide = kMaxImageSide;
    int64_t maxPixels = kMaxImagePixels;

    bool Allows(int64_t w, int64_t h) const
    {
        return w > 0 && h > 0 && w <= maxSide && h <= maxSide && w * h <= maxPixels;
    }
};

// Readers over a byte stream; each returns null on any fault of the data.
std::unique_ptr<Image> ReadTga(ByteSource& src, const DecodeLimits& limits = {});
std::unique_ptr<Image> ReadGif(ByteSource& src, const DecodeLimits& limits = {});
std::unique_ptr<Image> ReadPng(ByteSource& src, const DecodeLimits& limits = {});
std::unique_ptr<Image> ReadJpeg(ByteSource& src, const DecodeLimits& limits = {});

// The same readers over a block of memory.
enum class ImageFormat { Tga, Gif, Png, Jpeg };
std::unique_ptr<Image> DecodeImageMemory(ImageFormat format, const void* data, size_t size,
                                         const DecodeLimits& limits = {});

// Decodes base + ".tga", ".jpg", ".png", ".gif" in that order; only the
// reader of the path's own extension when it has one (any case). Null when
// nothing decodes or the extension is none of the four.
std::unique_ptr<Image> LoadImageFile(const std::string& path);

// Loads an image into a pixel array owned by the caller. The extension of the
// path does not choose the reader: it is dropped and every reader is tried on
// the rest in the order of LoadImageFile. ".bmp" always fails,
// ".dds" succeeds with no pixels and size 0 x 0. With rgbaOrder every pixel is
// rewritten to bytes R, G, B, A (0xAABBGGRR).
bool LoadImagePixels(const std::string& path, std::unique_ptr<uint32_t[]>& pixels, int& width,
                     int& height, bool rgbaOrder);

// Loads the colour image and puts the first byte of each pixel of the alpha
// image (same size only) into its alpha; without a colour image the alpha
// image alone is the result. Null when neither loads.
std::unique_ptr<uint32_t[]> LoadImageWithAlpha(const std::string& path, const std::string& alphaPath,
                                               int& width, int& height, bool rgbaOrder);

// One-bit hit mask: pixel i is bit (i mod 32) of word i / 32; a set bit is a
// pixel that hits (colour index 0 of the BMP).
struct HitMask {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> bits;

    bool Bit(int x, int y) const;
};

bool ReadHitMaskBmp(ByteSource& src, HitMask& mask, const DecodeLimits& limits = {});
bool DecodeHitMaskMemory(const void* data, size_t size, HitMask& mask,
                         const DecodeLimits& limits = {});
// Reads a hit-mask BMP through the file layer.
bool LoadHitMaskFile(const std::string& path, HitMask& mask);

// The name of the hit mask that belongs to an image file: everything from the
// file name's last '.' replaced by "_mask.bmp" (appended when the file name
// has no '.'; a '.' in a folder name does not count).
std::string HitMaskPathFor(const std::string& imagePath);

// Builds the 24-bit BMP file of a 32-bit picture in memory: the first three
// bytes (B, G, R) of each source pixel, rows from the first source row to the
// last, or from the last to the first with flip (a top-down source is written
// with flip set, since a BMP stores its bottom row first). Empty for a
// picture without pixels.
std::vector<uint8_t> EncodeBmp24(const void* pixels, int width, int height, int strideBytes,
                                 bool flip);

// Writes that file to a native path; nothing is written (false) when the
// file cannot be opened.
bool WriteBmp24(const void* pixels, int width, int height, int strideBytes, const std::string& path,
                bool flip);

// Swaps red and blue of every pixel: 0xAARRGGBB <-> 0xAABBGGRR.
void ToRgbaOrder(uint32_t* pixels, size_t count);

} // namespace ImageLib
