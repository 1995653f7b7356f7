// Software PVRTC decompression (2 and 4 bits per pixel).
//
// Each pixel is blended from the colours A and B of the four blocks around
// it (bilinear), mixed by the pixel's modulation value. The four blocks are
// unpacked into a local 2 x 2 grid only when the neighbourhood changes.

#include <algorithm>
#include <cstring>

#include "framework/graphics/TextureSize.h"
#include "framework/graphics/imagelib/ByteSource.h"
#include "framework/graphics/imagelib/TextureDecoders.h"

namespace ImageLib {
namespace {

struct Colour {
    int r, g, b, a; // five-bit red, green, blue; four-bit alpha
};

// Colour A sits in the low half of the word. Bit 0 is masked off because it is the block's mode
// flag, which leaves A one blue bit fewer than B.
Colour UnpackA(uint32_t word)
{
    const uint32_t raw = word & 0xFFFEu;
    Colour c;
    // The top bit marks an opaque colour. Blue has four bits here, and its highest bit is copied
    // into the empty lowest one, so 0x1E becomes 31 and full blue stays full.
    if (raw & 0x8000u) {
        c.r = (raw >> 10) & 31;
        c.g = (raw >> 5) & 31;
        const int b = raw & 0x1E;
        c.b = b | (b >> 4);
        c.a = 15;
    } else {
        // A translucent colour has four bits of red and green and three of blue, widened to five
        // bits by repeating the high bits: blue 0x1C becomes 0x1C | 3 = 31. Alpha has three bits
        // shifted up by one, so it ends at 14.
        int r = (raw >> 7) & 0x1E;
        c.r = r | (r >> 4);
        int g = (raw >> 3) & 0x1E;
        c.g = g | (g >> 4);
        int b = (raw & 0xF) << 1;
        c.b = b | (b >> 3);
        c.a = (raw >> 11) & 0xE;
    }
    return c;
}

// Colour B is the high half of the word, laid out like A but with its lowest blue bit intact: five
// bits when opaque, four when translucent.
Colour UnpackB(uint32_t word)
{
    const uint32_t raw = word >> 16;
    Colour c;
    if (raw & 0x8000u) {
        c.r = (raw >> 10) & 31;
        c.g = (raw >> 5) & 31;
        c.b = raw & 31;
        c.a = 15;
    } else {
        int r = (raw >> 7) & 0x1E;
        c.r = r | (r >> 4);
        int g = (raw >> 3) & 0x1E;
        c.g = g | (g >> 4);
        int b = (raw & 0xF) << 1;
        c.b = b | (b >> 4);
        c.a = (raw >> 11) & 0xE;
    }
    return c;
}

// The four blocks around a pixel, unpacked: colours per block and, for every
// pixel of the 2 x 2 block grid, its modulation value and its block's mode.
struct Neighbourhood {
    Colour a[2][2]; // [row][column] of blocks
    Colour b[2][2];
    int value[8][16]; // [v][u]
    int mode[8][16];
};

// Unpacks one eight-byte block into cell (gridX, gridY) of the 2 x 2 grid: modulation bits first,
// then the colour word.
void UnpackBlock(const uint8_t* block, bool twoBpp, int xs, int gridX, int gridY, Neighbourhood& n)
{
    const uint32_t modulation = GetLE32(block);
    const uint32_t colour = GetLE32(block + 4);
    const int mode = colour & 1;
    n.a[gridY][gridX] = UnpackA(colour);
    n.b[gridY][gridX] = UnpackB(colour);

    const int u0 = gridX * xs;
    const int v0 = gridY * 4;
    // Each layout uses up exactly 32 bits: 16 pixels of two bits, 32 pixels of one bit, or two
    // bits for every other pixel of 32.
    int bit = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < xs; ++x) {
            int value = 0;
            if (!twoBpp) {
                value = (modulation >> bit) & 3;
                bit += 2;
            } else if (mode == 0) {
                // The single bit is stretched to 0 or 3, the ends of the weight table, so the
                // pixel takes pure A or pure B.
                value = ((modulation >> bit) & 1) ? 3 : 0;
                bit += 1;
            } else if (((x + y) & 1) == 0) {
                value = (modulation >> bit) & 3;
                bit += 2;
            }
            // In the checkerboard layout the skipped pixels keep 0 as a placeholder;
            // DecompressPvrtc averages their neighbours instead of reading it.
            n.value[v0 + y][u0 + x] = value;
            n.mode[v0 + y][u0 + x] = mode;
        }
    }
}

// Bilinear mix of p and q (upper blocks) with r and s (lower blocks). No division is done, so the
// result is 4 * xs times too large; the caller shifts it down. Four equal values of 31 with xs = 4
// give 496.
int Interpolate(int p, int q, int r, int s, int u, int v, int xs)
{
    const int t1 = p * xs + (u - xs / 2) * (q - p);
    const int t2 = r * xs + (u - xs / 2) * (s - r);
    return 4 * t1 + (v - 2) * (t2 - t1);
}

} // namespace

uint32_t TwiddleIndex(uint32_t bw, uint32_t bh, uint32_t bx, uint32_t by)
{
    // Bits of by go to the even positions and bits of bx to the odd ones, as far as the shorter
    // side reaches; the longer side's remaining bits go on top. In an 8 x 4 grid, block (5, 2)
    // interleaves to 6 and the rest, 1 << 4, makes it 22.
    const uint32_t smaller = std::min(bw, bh);
    uint32_t result = 0;
    int i = 0;
    while ((1u << i) < smaller) {
        result |= ((by >> i) & 1u) << (2 * i);
        result |= ((bx >> i) & 1u) << (2 * i + 1);
        ++i;
    }
    const uint32_t rest = bh < bw ? (bx >> i) : (by >> i);
    return result | (rest << (2 * i));
}

bool DecompressPvrtc(const uint8_t* blocks, bool twoBpp, int width, int height, bool wrap,
                     uint8_t* out)
{
    if (!Lark::IsPowerOfTwo(width) || !Lark::IsPowerOfTwo(height))
        return false;

    // Share of colour B in eighths.
    static const int kWeights[4] = {0, 3, 5, 8};
    const int xs = twoBpp ? 8 : 4;
    const int blocksX = std::max(2, width / xs);
    const int blocksY = std::max(2, height / 4);

    Neighbourhood n{};
    // No block index reaches this value, so the first pixel always unpacks its blocks.
    uint32_t current[4] = {~0u, ~0u, ~0u, ~0u};

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int bx = x - xs / 2;
            int by = y - 2;
            if (wrap) {
                // Colours belong to block centres, hence the shift by half a block above. The mask
                // works because the sides are powers of two: with width 8, -2 becomes 6, in the
                // block at the opposite edge.
                bx &= width - 1;
                by &= height - 1;
            } else {
                bx = std::clamp(bx, 0, width - 1);
                by = std::clamp(by, 0, height - 1);
            }
            bx /= xs;
            by /= 4;
            int bx1, by1;
            if (wrap) {
                bx1 = (bx + 1) & (blocksX - 1);
                by1 = (by + 1) & (blocksY - 1);
            } else {
                bx1 = std::min(bx + 1, blocksX - 1);
                by1 = std::min(by + 1, blocksY - 1);
            }

            // Order is upper left, upper right, lower left, lower right, so k & 1 is the column
            // and k >> 1 the row below.
            const uint32_t index[4] = {
                TwiddleIndex(blocksX, blocksY, bx, by), TwiddleIndex(blocksX, blocksY, bx1, by),
                TwiddleIndex(blocksX, blocksY, bx, by1), TwiddleIndex(blocksX, blocksY, bx1, by1)};
            if (std::memcmp(index, current, sizeof(index)) != 0) {
                std::memcpy(current, index, sizeof(index));
                for (int k = 0; k < 4; ++k)
                    UnpackBlock(blocks + size_t(index[k]) * 8, twoBpp, xs, k & 1, k >> 1, n);
            }

            // Turns 0, 1, 2, 3 into 4, 5, 2, 3, so v - 2 runs from 0 to 3 between two block
            // centres. For eight-pixel blocks u runs from 4 to 11 in the same way.
            const int v = (y & 3) | ((~y & 2) << 1);
            const int u = twoBpp ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));

            int ca[4], cb[4];
            const Colour* grids[2][4] = {{&n.a[0][0], &n.a[0][1], &n.a[1][0], &n.a[1][1]},
                                         {&n.b[0][0], &n.b[0][1], &n.b[1][0], &n.b[1][1]}};
            for (int which = 0; which < 2; ++which) {
                const Colour& p = *grids[which][0];
                const Colour& q = *grids[which][1];
                const Colour& r = *grids[which][2];
                const Colour& s = *grids[which][3];
                int c[4] = {Interpolate(p.r, q.r, r.r, s.r, u, v, xs),
                            Interpolate(p.g, q.g, r.g, s.g, u, v, xs),
                            Interpolate(p.b, q.b, r.b, s.b, u, v, xs),
                            Interpolate(p.a, q.a, r.a, s.a, u, v, xs)};
                // Removes the scale left by Interpolate but keeps eight bits: 31 gives 992 >> 2 =
                // 248 here and 496 >> 1 = 248 below. Four-bit alpha needs one shift less, 15
                // ending at 240 in both cases.
                if (twoBpp) {
                    c[0] >>= 2;
                    c[1] >>= 2;
                    c[2] >>= 2;
                    c[3] >>= 1;
                } else {
                    c[0] >>= 1;
                    c[1] >>= 1;
                    c[2] >>= 1;
                }
                // Repeating the high bits fills the range: 248 + 7 = 255, and for alpha 240 + 15 =
                // 255.
                for (int k = 0; k < 3; ++k)
                    c[k] += c[k] >> 5;
                c[3] += c[3] >> 4;
                std::memcpy(which == 0 ? ca : cb, c, sizeof(c));
            }

            const int mode = n.mode[v][u];
            const int value = n.value[v][u];
            int weight;
            bool transparent = false;
            if (mode == 0) {
                weight = kWeights[value];
            } else if (!twoBpp) {
                // Values 1 and 2 both mix the colours half and half; 2 also makes the pixel
                // transparent.
                static const int kPunchThrough[4] = {0, 4, 4, 8};
                weight = kPunchThrough[value];
                transparent = value == 2;
            } else if (((u + v) & 1) == 0) {
                // Grid cells start at even offsets, so this parity matches the one UnpackBlock
                // used when it stored a value.
                weight = kWeights[value];
            } else {
                // Rounded average of the four neighbours' weights: 0, 3, 5 and 8 give 18 / 4 = 4.
                // Since v stays in 2 to 5 and u in 4 to 11, the reads stay inside the grid, even
                // across a block border.
                weight = (kWeights[n.value[v - 1][u]] + kWeights[n.value[v + 1][u]] +
                          kWeights[n.value[v][u - 1]] + kWeights[n.value[v][u + 1]] + 2) /
                         4;
            }

            uint8_t* px = out + (size_t(x) + size_t(y) * width) * 4;
            // Weight 0 gives A and 8 gives B; 255 and 0 at weight 3 give 1275 >> 3 = 159.
            for (int k = 0; k < 4; ++k)
                px[k] = static_cast<uint8_t>((ca[k] * 8 + weight * (cb[k] - ca[k])) >> 3);
            if (transparent)
                px[3] = 0;
        }
    }
    return true;
}

} // namespace ImageLib
