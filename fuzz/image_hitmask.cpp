// Fuzz target: the one-bit hit-mask BMP reader over arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "framework/graphics/imagelib/ImageLib.h"

// Decodes the input with a cap of 4,194,304 pixels (1 << 22) and, on success, tests bits row by
// row within the reported size until one is set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageLib::DecodeLimits limits;
    limits.maxPixels = 1 << 22;
    ImageLib::HitMask mask;
    if (ImageLib::DecodeHitMaskMemory(data, size, mask, limits)) {
        volatile bool any = false;
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x)
                any = any || mask.Bit(x, y);
    }
    return 0;
}
