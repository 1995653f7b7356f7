// Fuzz target: the PVR file parser, with and without PVRTC decompression.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/graphics/imagelib/TextureDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keep the decompressed picture small enough for quick runs.
    if (size >= 12) {
        const uint32_t h = data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24;
        const uint32_t w = data[8] | data[9] << 8 | data[10] << 16 | uint32_t(data[11]) << 24;
        if (uint64_t(w) * h > (1u << 20))
            return 0;
    }
    for (bool decompress : {false, true}) {
        int width = 0, height = 0, format = 0;
        uint8_t alpha = 0;
        std::vector<uint8_t> out;
        if (ImageLib::ParsePvr(data, size, width, height, format, &alpha, out, decompress)) {
            volatile uint8_t sum = 0;
            for (uint8_t b : out)
                sum = sum + b;
        }
    }
    return 0;
}
