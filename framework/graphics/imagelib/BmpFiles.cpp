// One-bit hit-mask BMP reader and 24-bit BMP writer.

#include <cstdio>
#include <cstring>

#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace ImageLib {
namespace {

// Writes the low 16 bits, low byte first, and drops the rest; PutLE32 relies on that when it
// passes its whole value.
void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v)
{
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

} // namespace

bool HitMask::Bit(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Pixels are packed in one run without padding between rows: at width 10, pixel (3, 2) is bit
    // 23 of the first word. ReadHitMaskBmp fills the words with the same formula, so both must
    // change together.
    const size_t i = size_t(y) * width + x;
    if (i / 32 >= bits.size())
        return false;
    return (bits[i / 32] >> (i % 32)) & 1u;
}

// "art/ball.png" gives "art/ball_mask.bmp"; a name without an extension just gets the suffix.
std::string HitMaskPathFor(const std::string& imagePath)
{
    const size_t dot = imagePath.rfind('.');
    const size_t sep = imagePath.find_last_of("/\\");
    // A '.' in a folder name is not an extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return imagePath + "_mask.bmp";
    return imagePath.substr(0, dot) + "_mask.bmp";
}

// The mask is emptied first and assigned only after the last row, so a false result never leaves a
// partly read mask.
bool ReadHitMaskBmp(ByteSource& src, HitMask& mask, const DecodeLimits& limits)
{
    mask = HitMask{};
    uint8_t header[54];
    if (!src.ReadExact(header, sizeof(header)))
        return false;
    if (header[0] != 'B' || header[1] != 'M')
        return false;

    const uint32_t dataOffset = GetLE32(header + 10);
    const uint32_t headerSize = GetLE32(header + 14);
    const int32_t width = static_cast<int32_t>(GetLE32(header + 18));
    const int32_t rawHeight = static_cast<int32_t>(GetLE32(header + 22));
    const uint16_t planes = GetLE16(header + 26);
    const uint16_t bitsPerPixel = GetLE16(header + 28);
    const uint32_t compression = GetLE32(header + 30);
    if (headerSize < 40 || headerSize == 64 || planes != 1 || bitsPerPixel != 1 || compression != 0)
        return false;

    // A negative height means rows stored top-down.
    const bool topDown = rawHeight < 0;
    // Widened before the sign is changed, since the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const int64_t height = topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
    if (!limits.Allows(width, height))
        return false;

    // The pixel rows must lie wholly inside the file, after the headers.
    const int64_t stride = (int64_t(width) + 31) / 32 * 4;
    if (dataOffset < sizeof(header))
        return false;
    // A file too short for its rows is refused before the mask is allocated. With a negative
    // length this test is passed over, and a short file fails at ReadExact in the row loop.
    const int64_t length = src.Length();
    if (length >= 0 && int64_t(dataOffset) + stride * height > length)
        return false;
    // The 54 header bytes are already consumed. Whatever lies between them and the pixels, the
    // palette included, is skipped unread.
    if (!src.Skip(dataOffset - sizeof(header)))
        return false;

    HitMask result;
    result.width = width;
    result.height = static_cast<int>(height);
    result.bits.assign((size_t(width) * size_t(height) + 31) / 32, 0u);
    // Rows fill whole groups of 4 bytes: 33 pixels take 8.
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    for (int64_t r = 0; r < height; ++r) {
        if (!src.ReadExact(row.data(), row.size()))
            return false;
        // Bottom-up files start with the last row: at height 4 the first row read is y = 3.
        const int64_t y = topDown ? r : height - 1 - r;
        for (int32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte, so x = 10 is bit 5 of the second
            // byte. A 0 bit sets the mask, whatever colours the palette gives.
            const bool index = (row[x / 8] >> (7 - x % 8)) & 1;
            if (!index) {
                const size_t i = size_t(y) * width + x;
                result.bits[i / 32] |= 1u << (i % 32);
            }
        }
    }
    mask = std::move(result);
    return true;
}

bool DecodeHitMaskMemory(const void* data, size_t size, HitMask& mask, const DecodeLimits& limits)
{
    MemorySource src(data, size);
    return ReadHitMaskBmp(src, mask, limits);
}

// Takes 4 bytes per pixel and drops the fourth; the first three are copied in order, so they must
// be blue, green, red as BMP stores them. The positive height declares bottom-up rows, so pixels
// stored top row first need flip.
std::vector<uint8_t> EncodeBmp24(const void* pixels, int width, int height, int strideBytes,
                                 bool flip)
{
    std::vector<uint8_t> file;
    if (!pixels || width <= 0 || height <= 0)
        return file;
    // Rounded up to a multiple of 4: a width of 5 gives 15 bytes, stored as 16.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t dataSize = rowBytes * height;
    // The zero fill also supplies the row padding and the header fields not written below.
    file.assign(54 + dataSize, 0);

    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(h + 2, static_cast<uint32_t>(54 + dataSize));
    PutLE32(h + 10, 54);
    PutLE32(h + 14, 40);
    PutLE32(h + 18, static_cast<uint32_t>(width));
    PutLE32(h + 22, static_cast<uint32_t>(height));
    PutLE16(h + 26, 1);
    PutLE16(h + 28, 24);
    PutLE32(h + 34, static_cast<uint32_t>(dataSize));

    const auto* base = static_cast<const uint8_t*>(pixels);
    uint8_t* out = h + 54;
    for (int r = 0; r < height; ++r) {
        const int srcRow = flip ? height - 1 - r : r;
        const uint8_t* in = base + ptrdiff_t(srcRow) * strideBytes;
        for (int x = 0; x < width; ++x) {
            out[x * 3 + 0] = in[x * 4 + 0];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4 + 2];
        }
        out += rowBytes;
    }
    return file;
}

bool WriteBmp24(const void* pixels, int width, int height, int strideBytes, const std::string& path,
                bool flip)
{
    const std::vector<uint8_t> file = EncodeBmp24(pixels, width, height, strideBytes, flip);
    if (file.empty())
        return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Closing can still write buffered data, so its failure counts too; it comes first in the test
    // so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

} // namespace ImageLib
