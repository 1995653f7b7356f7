// TGA reader: 32-bit uncompressed true colour with 8 alpha bits and the
// top-left origin only. The pixels follow the 18-byte header as B, G, R, A.

#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/ImageLib.h"

namespace ImageLib {

std::unique_ptr<Image> ReadTga(ByteSource& src, const DecodeLimits& limits)
{
    uint8_t header[18];
    if (!src.ReadExact(header, sizeof(header)))
        return nullptr;

    const int width = GetLE16(header + 12);
    const int height = GetLE16(header + 14);
    const uint8_t depth = header[16];
    const uint8_t descriptor = header[17];
    if (depth != 32 || descriptor != 0x28)
        return nullptr;
    if (!limits.Allows(width, height))
        return nullptr;

    // The whole pixel block must be there; a short file is refused before
    // anything is allocated.
    const int64_t rowBytes = int64_t(width) * 4;
    const int64_t remaining = src.Remaining();
    if (remaining >= 0 && remaining < rowBytes * height)
        return nullptr;

    auto image = std::make_unique<Image>(width, height);
    std::unique_ptr<uint8_t[]> row(new uint8_t[rowBytes]);
    uint32_t* out = image->bits.get();
    for (int y = 0; y < height; ++y) {
        if (!src.ReadExact(row.get(), static_cast<size_t>(rowBytes)))
            return nullptr;
        for (int x = 0; x < width; ++x)
            *out++ = GetLE32(row.get() + x * 4);
    }
    return image;
}

} // namespace ImageLib
