// Fuzz target: DXT block decoding and the rectangle copier. The first bytes
// choose the type and the wanted rectangle; the rest is the block data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/graphics/imagelib/TextureDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int type = data[0] % 16;
    const int x = data[1] % 32, y = data[2] % 32;
    const int w = data[3] % 33, h = data[4] % 33;
    const uint8_t* source = data + 5;
    const size_t available = size - 5;

    const ImageLib::BlockRect wanted{x, y, w, h};
    const ImageLib::BlockRect aligned = ImageLib::AlignRectToBlocks(x, y, w, h);
    size_t pitch, needed;
    if (type == 0) {
        pitch = size_t(aligned.width) * 4;
        needed = pitch * size_t(aligned.height);
    } else {
        pitch = size_t(aligned.width / 4) * (type == ImageLib::kTextureDxt1 ? 8 : 16);
        needed = pitch * size_t(aligned.height / 4);
    }
    if (needed > available)
        return 0;
    // The copier reads whole rows of the aligned area; keep it within the data.
    std::vector<uint8_t> exact(source, source + needed);
    std::vector<uint32_t> out(size_t(w) * size_t(h) + 1);
    ImageLib::CopyPixelRect(exact.data(), type, int(pitch), wanted, aligned, out.data());
    if (type >= 9 && needed >= 16) {
        uint32_t block[16];
        ImageLib::DecodeDxtBlock(exact.data(), type, block, 16);
    }
    return 0;
}
