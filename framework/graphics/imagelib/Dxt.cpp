// DXT1, DXT3 and DXT5 block decoding and the copier of texture rectangles.

#include <cstring>
#include <vector>

#include "framework/graphics/imagelib/TextureDecoders.h"

namespace ImageLib {
namespace {

// Channels are int so that the weighted sums of the palette, up to 3 x 255 + 1, need no casts.
struct Rgb {
    int r, g, b;
};

Rgb From565(uint16_t v)
{
    const int r = (v >> 11) & 31;
    const int g = (v >> 5) & 63;
    const int b = v & 31;
    // Nearest integer to v x 255 / 31 (or / 63).
    return {(r * 255 + 15) / 31, (g * 255 + 31) / 63, (b * 255 + 15) / 31};
}

uint32_t Pack(int a, const Rgb& c)
{
    return (uint32_t(a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

// Expands the 3-bit index t into an alpha. The order of the two end values picks the mode: a0 > a1
// gives six steps between them, otherwise four steps plus fixed 0 and 255. With a0 = 0, a1 = 255,
// t = 2 the result is (0 + 255 + 2) / 5 = 51.
int Dxt5Alpha(int t, int a0, int a1)
{
    if (t == 0)
        return a0;
    if (t == 1)
        return a1;
    if (a0 > a1)
        return ((8 - t) * a0 + (t - 1) * a1 + 3) / 7;
    if (t <= 5)
        return ((6 - t) * a0 + (t - 1) * a1 + 2) / 5;
    return t == 6 ? 0 : 255;
}

} // namespace

void DecodeDxtBlock(const uint8_t* block, int type, void* firstPixel, int rowPitch)
{
    if (type != kTextureDxt1 && type != kTextureDxt3 && type != kTextureDxt5)
        return;
    // DXT3 and DXT5 blocks keep 8 bytes of alpha in front of the colour part.
    const uint8_t* colour = type == kTextureDxt1 ? block : block + 8;

    const uint16_t w0 = static_cast<uint16_t>(colour[0] | (colour[1] << 8));
    const uint16_t w1 = static_cast<uint16_t>(colour[2] | (colour[3] << 8));
    Rgb palette[4];
    palette[0] = From565(w0);
    palette[1] = From565(w1);
    const Rgb& c0 = palette[0];
    const Rgb& c1 = palette[1];
    // The packed words are compared, not the expanded colours. Only DXT1 has the three-colour
    // mode, where index 3 is transparent black.
    const bool fourColours = w0 > w1 || type != kTextureDxt1;
    if (fourColours) {
        palette[2] = {(2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3};
        palette[3] = {(c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3};
    } else {
        palette[2] = {(c0.r + c1.r) / 2, (c0.g + c1.g) / 2, (c0.b + c1.b) / 2};
        palette[3] = {0, 0, 0};
    }

    // Bytes are gathered lowest first, so the field of pixel i starts at bit 4 x i (DXT3) or 3 x i
    // (DXT5).
    uint64_t alphaBits = 0;
    int a0 = 0, a1 = 0;
    if (type == kTextureDxt3) {
        for (int i = 0; i < 8; ++i)
            alphaBits |= uint64_t(block[i]) << (8 * i);
    } else if (type == kTextureDxt5) {
        a0 = block[0];
        a1 = block[1];
        for (int i = 0; i < 6; ++i)
            alphaBits |= uint64_t(block[2 + i]) << (8 * i);
    }

    auto* out = static_cast<uint8_t*>(firstPixel);
    for (int row = 0; row < 4; ++row) {
        // One byte holds a row, leftmost pixel in the low two bits: 0xE4 gives indices 0, 1, 2, 3.
        const uint8_t indices = colour[4 + row];
        for (int col = 0; col < 4; ++col) {
            const int index = (indices >> (2 * col)) & 3;
            const int pixel = row * 4 + col;
            int alpha = 255;
            if (type == kTextureDxt1)
                alpha = (!fourColours && index == 3) ? 0 : 255;
            else if (type == kTextureDxt3)
                alpha = int((alphaBits >> (4 * pixel)) & 0xF) * 17;
            else
                alpha = Dxt5Alpha(int((alphaBits >> (3 * pixel)) & 7), a0, a1);
            const uint32_t value = Pack(alpha, palette[index]);
            std::memcpy(out + ptrdiff_t(row) * rowPitch + col * 4, &value, 4);
        }
    }
}

// The output is packed, w pixels per row, while blockRowPitch counts bytes from one row of blocks
// to the next, that is, per four pixel rows.
bool DecodeDxtRegion(int type, const uint8_t* blocks, int w, int h, int blockRowPitch, uint32_t* out)
{
    if (type != kTextureDxt1 && type != kTextureDxt3 && type != kTextureDxt5)
        return false;
    // Each block writes a full 4 x 4 square, so a partial block at an edge would write past the
    // output row or array.
    if (w < 0 || h < 0 || w % 4 != 0 || h % 4 != 0)
        return false;
    const int blockBytes = type == kTextureDxt1 ? 8 : 16;
    const int pitch = w * 4;
    for (int by = 0; by < h / 4; ++by) {
        const uint8_t* row = blocks + ptrdiff_t(by) * blockRowPitch;
        for (int bx = 0; bx < w / 4; ++bx)
            DecodeDxtBlock(row + bx * blockBytes, type,
                           out + ptrdiff_t(by) * 4 * w + bx * 4, pitch);
    }
    return true;
}

// Grows a rectangle outwards to whole blocks: x = 6, w = 5 gives x = 4, width = (5 + 2 + 3) / 4 *
// 4 = 8. x and y must not be negative, because % would then move the origin inwards.
BlockRect AlignRectToBlocks(int x, int y, int w, int h)
{
    const int dx = x % 4;
    const int dy = y % 4;
    BlockRect r;
    r.x = x - dx;
    r.y = y - dy;
    r.width = (w + dx + 3) / 4 * 4;
    r.height = (h + dy + 3) / 4 * 4;
    return r;
}

// source points at the corner of aligned, not of wanted; out receives wanted.width pixels per row
// without gaps.
bool CopyPixelRect(const uint8_t* source, int type, int sourcePitch, const BlockRect& wanted,
                   const BlockRect& aligned, uint32_t* out)
{
    const int offsetX = wanted.x - aligned.x;
    const int offsetY = wanted.y - aligned.y;
    if (wanted.width < 0 || wanted.height < 0 || offsetX < 0 || offsetY < 0 ||
        offsetX + wanted.width > aligned.width || offsetY + wanted.height > aligned.height)
        return false;
    // An empty rectangle copies nothing (and may come with no source at all).
    if ((wanted.width == 0 || wanted.height == 0) && (type == 0 || (type >= 9 && type <= 13)))
        return true;

    if (type >= 9 && type <= 13) {
        if (wanted == aligned)
            return DecodeDxtRegion(type, source, aligned.width, aligned.height, sourcePitch, out);
        // Whole blocks cover more than the wanted pixels, so they are decoded aside and only the
        // wanted part of each row is copied.
        std::vector<uint32_t> temp(size_t(aligned.width) * size_t(aligned.height));
        if (!DecodeDxtRegion(type, source, aligned.width, aligned.height, sourcePitch, temp.data()))
            return false;
        for (int row = 0; row < wanted.height; ++row)
            std::memcpy(out + size_t(row) * wanted.width,
                        temp.data() + size_t(offsetY + row) * aligned.width + offsetX,
                        size_t(wanted.width) * 4);
        return true;
    }
    // Type 0 is stored as plain 4-byte pixels, so sourcePitch here counts bytes per pixel row.
    if (type == 0) {
        for (int row = 0; row < wanted.height; ++row)
            std::memcpy(out + size_t(row) * wanted.width,
                        source + ptrdiff_t(offsetY + row) * sourcePitch + ptrdiff_t(offsetX) * 4,
                        size_t(wanted.width) * 4);
        return true;
    }
    return false;
}

} // namespace ImageLib
