#pragma once

// Texture data that does not come through the ordinary image readers: PVR
// texture files, software PVRTC decompression and DXT1/3/5 block decoding.
// None of these routines keeps state between calls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ImageLib {

// Block-compressed texture types.
constexpr int kTextureDxt1 = 9;
constexpr int kTextureDxt3 = 11;
constexpr int kTextureDxt5 = 13;

// Output format codes of the PVR reader.
enum PvrFormat {
    kPvrRgba4444 = 0,
    kPvrRgba5551 = 1,
    kPvrRgba8888 = 2,
    kPvrRgb565 = 3,
    kPvrRgb555 = 4,
    kPvrRgb888 = 5,
    kPvrIntensity8 = 6,
    kPvrIntensityAlpha88 = 7,
    kPvrPvrtc2 = 8,
    kPvrPvrtc4 = 9,
};

// Reads a PVR file through the file layer and parses it (ParsePvr); false
// when it cannot be opened or is refused.
bool ReadPvrFile(const std::string& path, int& width, int& height, int& format, uint8_t* hasAlpha,
                 std::vector<uint8_t>& data, bool decompress);

// Parses a whole PVR file held in memory: a 52- or 44-byte header, then the
// top level's data. PVRTC data is decompressed to 32-bit R, G, B, A bytes
// (format 2) when asked. False for a file it refuses, also for one shorter
// than its header and data, or PVRTC with sides that are not powers of two.
bool ParsePvr(const uint8_t* file, size_t length, int& width, int& height, int& format,
              uint8_t* hasAlpha, std::vector<uint8_t>& data, bool decompress);

// Decompresses PVRTC blocks (twiddled order, eight bytes each) into
// width x height x 4 bytes R, G, B, A. Both sides must be powers of two; the
// data must hold max(2, width / block width) x max(2, height / 4) blocks.
// False (nothing written) for other sides.
bool DecompressPvrtc(const uint8_t* blocks, bool twoBitsPerPixel, int width, int height, bool wrap,
                     uint8_t* out);

// Index of block (bx, by) in a twiddled grid of bw x bh blocks.
uint32_t TwiddleIndex(uint32_t bw, uint32_t bh, uint32_t bx, uint32_t by);

struct BlockRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const BlockRect&) const = default;
};

// The smallest rectangle of whole 4 x 4 blocks that contains r.
BlockRect AlignRectToBlocks(int x, int y, int w, int h);

// Decodes one 16-byte (8 for DXT1) block into 4 x 4 pixels 0xAARRGGBB at
// firstPixel, rows rowPitch bytes apart. Unknown types write nothing.
void DecodeDxtBlock(const uint8_t* block, int type, void* firstPixel, int rowPitch);

// Decodes w / 4 x h / 4 blocks (block rows blockRowPitch bytes apart) into
// w x h pixels. False unless type is 9, 11 or 13 and w and h are
// non-negative multiples of 4.
bool DecodeDxtRegion(int type, const uint8_t* blocks, int w, int h, int blockRowPitch,
                     uint32_t* out);

// Copies the wanted rectangle out of the data of the aligned rectangle
// (its first block or pixel, rows sourcePitch bytes apart) into wanted-size
// pixels: types 9 to 13 are decoded, type 0 (32-bit pixels) is copied. False
// for other types, a failed decode or a wanted rectangle that does not lie
// inside the aligned one.
bool CopyPixelRect(const uint8_t* source, int type, int sourcePitch, const BlockRect& wanted,
                   const BlockRect& aligned, uint32_t* out);

} // namespace ImageLib
