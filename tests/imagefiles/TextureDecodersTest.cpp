// PVR files, PVRTC decompression and DXT block decoding.

#include <gtest/gtest.h>

#include "framework/graphics/imagelib/TextureDecoders.h"
#include "tests/imagefiles/FixtureWriters.h"
#include "tests/imagefiles/TestFiles.h"

using namespace imagefiles_test;
using fixtures::Bytes;

namespace {

struct PvrResult {
    bool ok = false;
    int width = 0, height = 0, format = -1;
    uint8_t alpha = 0xEE;
    Bytes data;
};

PvrResult Parse(const Bytes& file, bool decompress = false)
{
    PvrResult r;
    r.ok = ImageLib::ParsePvr(file.data(), file.size(), r.width, r.height, r.format, &r.alpha, r.data, decompress);
    return r;
}

// A PVRTC block: modulation word, then colour word.
void PutBlock(Bytes& b, uint32_t modulation, uint32_t colour)
{
    fixtures::Put32(b, modulation);
    fixtures::Put32(b, colour);
}

} // namespace

TEST(PvrFiles, HeaderRules)
{
    const Bytes pixels(8 * 8 * 4, 0x11);
    struct Case {
        const char* what;
        fixtures::PvrSpec spec;
        bool accepted;
    };
    auto spec = [](uint32_t headerSize, uint32_t flags, uint32_t surfaces) {
        fixtures::PvrSpec s;
        s.headerSize = headerSize;
        s.flags = flags;
        s.surfaces = surfaces;
        return s;
    };
    const Case cases[] = {
        {"52 bytes, one surface", spec(52, 0x12, 1), true},
        {"52 bytes, surface count 0", spec(52, 0x12, 0), true},
        {"52 bytes, surface count 0 and a cube map", spec(52, 0x1012, 0), false},
        {"52 bytes, two surfaces", spec(52, 0x12, 2), false},
        {"44 bytes", spec(44, 0x12, 0), true},
        {"44 bytes with a cube map", spec(44, 0x1012, 0), false},
        {"header size 48", spec(48, 0x12, 1), false},
        {"twiddled 8888", spec(52, 0x212, 1), false},
        {"format byte 0x1A", spec(52, 0x1A, 1), false},
        {"format byte 0x0F", spec(52, 0x0F, 1), false},
    };
    for (const Case& c : cases) {
        const PvrResult r = Parse(fixtures::Pvr(c.spec, pixels));
        EXPECT_EQ(c.accepted, r.ok) << c.what;
        if (r.ok) {
            EXPECT_EQ(8, r.width);
            EXPECT_EQ(8, r.height);
            EXPECT_EQ(ImageLib::kPvrRgba8888, r.format);
            EXPECT_EQ(1, r.alpha);
            EXPECT_EQ(pixels, r.data) << c.what;
        }
    }
}

TEST(PvrFiles, UncompressedFormatsCopyTheirBytes)
{
    const struct {
        uint32_t byte;
        int format;
        size_t bytesPerPixel;
    } formats[] = {{0x10, 0, 2}, {0x11, 1, 2}, {0x13, 3, 2}, {0x14, 4, 2},
                   {0x15, 5, 3}, {0x16, 6, 1}, {0x17, 7, 2}};
    for (const auto& f : formats) {
        fixtures::PvrSpec s;
        s.width = 3;
        s.height = 5;
        s.flags = f.byte;
        s.alphaMask = 0;
        Bytes data(3 * 5 * f.bytesPerPixel);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i);
        Bytes file = fixtures::Pvr(s, data);
        file.push_back(0xAB); // more data (further levels) is not read
        const PvrResult r = Parse(file);
        ASSERT_TRUE(r.ok) << f.byte;
        EXPECT_EQ(f.format, r.format);
        EXPECT_EQ(0, r.alpha);
        EXPECT_EQ(data, r.data);
        // One byte short of the level: refused.
        file.resize(file.size() - 2);
        EXPECT_FALSE(Parse(file).ok) << f.byte;
    }
}

TEST(PvrFiles, CompressedDataSizes)
{
    fixtures::PvrSpec big;
    big.width = 256;
    big.height = 128;
    big.flags = 0x219; // twiddled PVRTC 4 bits
    big.bitsPerPixel = 4;
    const PvrResult r4 = Parse(fixtures::Pvr(big, Bytes(16384, 1)));
    ASSERT_TRUE(r4.ok);
    EXPECT_EQ(ImageLib::kPvrPvrtc4, r4.format);
    EXPECT_EQ(16384u, r4.data.size());
    EXPECT_FALSE(Parse(fixtures::Pvr(big, Bytes(16383, 1))).ok);

    fixtures::PvrSpec small;
    small.flags = 0x18; // PVRTC 2 bits, 8 x 8: the data of a 16 x 8 area
    small.bitsPerPixel = 2;
    const PvrResult r2 = Parse(fixtures::Pvr(small, Bytes(40, 2)));
    ASSERT_TRUE(r2.ok);
    EXPECT_EQ(ImageLib::kPvrPvrtc2, r2.format);
    EXPECT_EQ(32u, r2.data.size());

    // A hostile bits-per-pixel value asks for more than the file holds.
    small.bitsPerPixel = 0xFFFFFFFF;
    EXPECT_FALSE(Parse(fixtures::Pvr(small, Bytes(40, 2))).ok);

    // Sides that are not powers of two have no twiddled layout.
    fixtures::PvrSpec odd = big;
    odd.width = 96;
    EXPECT_FALSE(Parse(fixtures::Pvr(odd, Bytes(16384, 1))).ok);

    // Header cut short.
    Bytes cut = fixtures::Pvr(big, {});
    cut.resize(50);
    EXPECT_FALSE(Parse(cut).ok);
}

TEST(PvrFiles, ReadThroughTheFileLayerAndDecompressed)
{
    // 8 x 8 at 4 bits: a 2 x 2 grid of blocks, all opaque pure red for both
    // colours, so every pixel is red whatever its modulation.
    Bytes blocks;
    for (int i = 0; i < 4; ++i)
        PutBlock(blocks, 0x5A5A5A5A, 0xFC00FC00 | 0x80008000);
    fixtures::PvrSpec s;
    s.flags = 0x219;
    s.bitsPerPixel = 4;
    const std::string path = WriteFile("red.pvr", fixtures::Pvr(s, blocks));

    int w = 0, h = 0, format = -1;
    Bytes data;
    ASSERT_TRUE(ImageLib::ReadPvrFile(path, w, h, format, nullptr, data, true));
    EXPECT_EQ(ImageLib::kPvrRgba8888, format);
    ASSERT_EQ(8u * 8 * 4, data.size());
    for (size_t i = 0; i < data.size(); i += 4)
        ASSERT_EQ((Bytes{255, 0, 0, 255}), Bytes(data.begin() + long(i), data.begin() + long(i) + 4)) << i;

    // Not enough blocks for the decompressor: refused.
    Bytes few;
    PutBlock(few, 0, 0);
    EXPECT_FALSE(Parse(fixtures::Pvr(s, few), true).ok);
    EXPECT_FALSE(ImageLib::ReadPvrFile(LayerPath("missing.pvr"), w, h, format, nullptr, data, true));
}

TEST(Pvrtc, ModulationBlendsColourAToColourB)
{
    // Colour A opaque black, colour B opaque white, mode 0, 4 bits per pixel.
    const uint32_t colour = 0xFFFF0000u | 0x8000u;
    const struct {
        uint32_t modulation;
        int grey;
    } cases[] = {{0x00000000, 0}, {0x55555555, 3 * 255 / 8}, {0xAAAAAAAA, 5 * 255 / 8}, {0xFFFFFFFF, 255}};
    for (const auto& c : cases) {
        Bytes blocks;
        for (int i = 0; i < 4; ++i)
            PutBlock(blocks, c.modulation, colour);
        Bytes out(8 * 8 * 4);
        ASSERT_TRUE(ImageLib::DecompressPvrtc(blocks.data(), false, 8, 8, false, out.data()));
        for (size_t i = 0; i < out.size(); i += 4) {
            ASSERT_EQ(c.grey, out[i]) << c.modulation;
            ASSERT_EQ(c.grey, out[i + 1]);
            ASSERT_EQ(c.grey, out[i + 2]);
            ASSERT_EQ(255, out[i + 3]);
        }
    }

    // Mode 1 at 4 bits: value 2 is a transparent pixel.
    Bytes punch;
    for (int i = 0; i < 4; ++i)
        PutBlock(punch, 0xAAAAAAAA, colour | 1u);
    Bytes out(8 * 8 * 4);
    ASSERT_TRUE(ImageLib::DecompressPvrtc(punch.data(), false, 8, 8, true, out.data()));
    for (size_t i = 0; i < out.size(); i += 4)
        ASSERT_EQ(0, out[i + 3]);

    // Two bits per pixel, 16 x 8, mode 1: the stored pixels and their averaged
    // neighbours are all full weight, so every pixel is white.
    Bytes two;
    for (int i = 0; i < 4; ++i)
        PutBlock(two, 0xFFFFFFFF, colour | 1u);
    Bytes out2(16 * 8 * 4);
    ASSERT_TRUE(ImageLib::DecompressPvrtc(two.data(), true, 16, 8, false, out2.data()));
    for (size_t i = 0; i < out2.size(); ++i)
        ASSERT_EQ(255, out2[i]) << i;

    EXPECT_FALSE(ImageLib::DecompressPvrtc(two.data(), true, 12, 8, false, out2.data()));
}

TEST(Pvrtc, ColoursAreInterpolatedBetweenTheFourBlocksAround)
{
    // 8 x 8 at 4 bits, modulation 0 everywhere (colour A only). Colour A of
    // the blocks: top left red, top right green, bottom left blue, bottom
    // right white; twiddled order in memory: (0,0), (0,1), (1,0), (1,1).
    const uint32_t red = 0x8000u | (31u << 10), green = 0x8000u | (31u << 5), blue = 0x8000u | 0x1Eu,
                   white = 0xFFFEu;
    Bytes blocks;
    for (uint32_t a : {red, blue, green, white})
        PutBlock(blocks, 0, a);
    Bytes out(8 * 8 * 4);
    ASSERT_TRUE(ImageLib::DecompressPvrtc(blocks.data(), false, 8, 8, false, out.data()));
    auto pixel = [&](int x, int y) { return Bytes(out.begin() + (y * 8 + x) * 4, out.begin() + (y * 8 + x) * 4 + 4); };
    EXPECT_EQ((Bytes{255, 0, 0, 255}), pixel(2, 2));     // the centre of the top-left block
    EXPECT_EQ((Bytes{127, 127, 0, 255}), pixel(4, 2));   // half way to the right
    EXPECT_EQ((Bytes{127, 0, 127, 255}), pixel(2, 4));   // half way down
    EXPECT_EQ((Bytes{127, 127, 127, 255}), pixel(4, 4)); // between all four
}

TEST(Pvrtc, TwiddleIndexInterleavesAndStacksTheLongerSide)
{
    EXPECT_EQ(0u, ImageLib::TwiddleIndex(2, 2, 0, 0));
    EXPECT_EQ(1u, ImageLib::TwiddleIndex(2, 2, 0, 1));
    EXPECT_EQ(2u, ImageLib::TwiddleIndex(2, 2, 1, 0));
    EXPECT_EQ(3u, ImageLib::TwiddleIndex(2, 2, 1, 1));
    EXPECT_EQ(0b1101u, ImageLib::TwiddleIndex(4, 4, 2, 3));
    // 8 x 2 blocks: one interleaved bit, then bx's remaining bits.
    EXPECT_EQ((3u << 2) | 0b11u, ImageLib::TwiddleIndex(8, 2, 7, 1));
    // 2 x 8 blocks: by's remaining bits.
    EXPECT_EQ((2u << 2) | 0b10u, ImageLib::TwiddleIndex(2, 8, 1, 4));
}

namespace {

// A colour block: colour words c0, c1 and one index byte per row.
Bytes ColourBlock(uint16_t c0, uint16_t c1, uint8_t rowIndices)
{
    Bytes b;
    fixtures::Put16(b, c0);
    fixtures::Put16(b, c1);
    for (int i = 0; i < 4; ++i)
        b.push_back(rowIndices);
    return b;
}

std::vector<uint32_t> DecodeBlock(const Bytes& block, int type)
{
    std::vector<uint32_t> out(16);
    ImageLib::DecodeDxtBlock(block.data(), type, out.data(), 16);
    return out;
}

} // namespace

TEST(Dxt, ColourModesFollowTheBlockType)
{
    // Indices 0, 1, 2, 3 across every row.
    const uint8_t ramp = 0b11100100;
    // c0 = pure red (0xF800), c1 = pure blue (0x001F): four colours in DXT1.
    const auto four = DecodeBlock(ColourBlock(0xF800, 0x001F, ramp), ImageLib::kTextureDxt1);
    EXPECT_EQ(0xFFFF0000u, four[0]);
    EXPECT_EQ(0xFF0000FFu, four[1]);
    EXPECT_EQ(0xFFAA0055u, four[2]); // (2 x 255 + 0 + 1) / 3 = 170, (0 + 255 + 1) / 3 = 85
    EXPECT_EQ(0xFF5500AAu, four[3]);

    // c0 <= c1: three colours and transparent black in DXT1 ...
    const Bytes colours = ColourBlock(0x001F, 0xF800, ramp);
    const auto three = DecodeBlock(colours, ImageLib::kTextureDxt1);
    EXPECT_EQ(0xFF7F007Fu, three[2]);
    EXPECT_EQ(0x00000000u, three[3]);

    // ... but four opaque colours inside DXT3 and DXT5 blocks.
    Bytes dxt3 = {255, 255, 255, 255, 255, 255, 255, 255};
    dxt3.resize(8 + colours.size());
    std::copy(colours.begin(), colours.end(), dxt3.begin() + 8);
    EXPECT_EQ(0xFFAA0055u, DecodeBlock(dxt3, ImageLib::kTextureDxt3)[3]);
    Bytes dxt5 = {255, 255, 0, 0, 0, 0, 0, 0};
    dxt5.resize(8 + colours.size());
    std::copy(colours.begin(), colours.end(), dxt5.begin() + 8);
    EXPECT_EQ(0xFFAA0055u, DecodeBlock(dxt5, ImageLib::kTextureDxt5)[3]);

    // 565 widening: red 1 -> 8, 3 -> 25; green 10 -> 40, 11 -> 45.
    EXPECT_EQ(0xFF080000u, DecodeBlock(ColourBlock(1 << 11, 0, 0), ImageLib::kTextureDxt1)[0]);
    EXPECT_EQ(0xFF190000u, DecodeBlock(ColourBlock(3 << 11, 0, 0), ImageLib::kTextureDxt1)[0]);
    EXPECT_EQ(0xFF002800u, DecodeBlock(ColourBlock(10 << 5, 0, 0), ImageLib::kTextureDxt1)[0]);
    EXPECT_EQ(0xFF002D00u, DecodeBlock(ColourBlock(11 << 5, 0, 0), ImageLib::kTextureDxt1)[0]);
}

TEST(Dxt, AlphaOfDxt3AndDxt5)
{
    const Bytes white = ColourBlock(0xFFFF, 0xFFFF, 0);

    // DXT3: four bits per pixel from the low bits, times 17.
    Bytes dxt3 = {0x10, 0x32, 0, 0, 0, 0, 0, 0xF0};
    dxt3.insert(dxt3.end(), white.begin(), white.end());
    const auto a3 = DecodeBlock(dxt3, ImageLib::kTextureDxt3);
    EXPECT_EQ(0u, a3[0] >> 24);
    EXPECT_EQ(17u, a3[1] >> 24);
    EXPECT_EQ(34u, a3[2] >> 24);
    EXPECT_EQ(51u, a3[3] >> 24);
    EXPECT_EQ(255u, a3[15] >> 24);

    // DXT5: pixel k takes the index t = k for k < 8.
    auto dxt5 = [&](uint8_t a0, uint8_t a1) {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= uint64_t(k) << (3 * k);
        Bytes b = {a0, a1};
        for (int i = 0; i < 6; ++i)
            b.push_back(uint8_t(bits >> (8 * i)));
        b.insert(b.end(), white.begin(), white.end());
        std::vector<int> alpha;
        for (uint32_t p : DecodeBlock(b, ImageLib::kTextureDxt5))
            alpha.push_back(int(p >> 24));
        return std::vector<int>(alpha.begin(), alpha.begin() + 8);
    };
    EXPECT_EQ((std::vector<int>{10, 200, 48, 86, 124, 162, 0, 255}), dxt5(10, 200));
    EXPECT_EQ((std::vector<int>{200, 10, 173, 146, 119, 91, 64, 37}), dxt5(200, 10));
}

TEST(Dxt, RegionsAndRectangles)
{
    const ImageLib::BlockRect aligned = ImageLib::AlignRectToBlocks(5, 6, 3, 3);
    EXPECT_EQ((ImageLib::BlockRect{4, 4, 4, 8}), aligned);

    std::vector<uint32_t> out(64);
    const Bytes block = ColourBlock(0xF800, 0x001F, 0);
    EXPECT_FALSE(ImageLib::DecodeDxtRegion(ImageLib::kTextureDxt1, block.data(), 6, 4, 8, out.data()));
    EXPECT_FALSE(ImageLib::DecodeDxtRegion(10, block.data(), 4, 4, 8, out.data()));

    // Two DXT1 blocks in one block row: red then blue; copy the 3 x 2 rectangle
    // straddling them from (2, 1).
    Bytes two = ColourBlock(0xF800, 0, 0);
    const Bytes blue = ColourBlock(0x001F, 0, 0);
    two.insert(two.end(), blue.begin(), blue.end());
    std::vector<uint32_t> rect(6, 0xDEADBEEF);
    ASSERT_TRUE(ImageLib::CopyPixelRect(two.data(), ImageLib::kTextureDxt1, 16, {2, 1, 3, 2}, {0, 0, 8, 4},
                                        rect.data()));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF}),
              rect);

    // 32-bit pixels are copied from the same offset.
    std::vector<uint32_t> src(8 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint32_t(i);
    ASSERT_TRUE(ImageLib::CopyPixelRect(reinterpret_cast<const uint8_t*>(src.data()), 0, 32, {2, 1, 3, 2},
                                        {0, 0, 8, 4}, rect.data()));
    EXPECT_EQ((std::vector<uint32_t>{10, 11, 12, 18, 19, 20}), rect);

    EXPECT_FALSE(ImageLib::CopyPixelRect(two.data(), 5, 16, {0, 0, 4, 4}, {0, 0, 4, 4}, rect.data()));
    // A wanted rectangle outside the aligned one is refused.
    EXPECT_FALSE(ImageLib::CopyPixelRect(two.data(), 0, 32, {6, 0, 4, 1}, {0, 0, 8, 4}, rect.data()));
    // An empty rectangle copies nothing, even with no source data.
    EXPECT_TRUE(ImageLib::CopyPixelRect(nullptr, ImageLib::kTextureDxt1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, rect.data()));
    EXPECT_TRUE(ImageLib::CopyPixelRect(nullptr, 0, 0, {0, 0, 0, 3}, {0, 0, 0, 4}, rect.data()));
}
