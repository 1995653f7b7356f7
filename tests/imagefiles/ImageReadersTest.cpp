// The TGA, PNG, JPEG and GIF readers, over files read through the file layer.

#include <gtest/gtest.h>

#include "framework/graphics/imagelib/FileSource.h"
#include "framework/graphics/imagelib/ImageLib.h"
#include "tests/imagefiles/FixtureWriters.h"
#include "tests/imagefiles/TestFiles.h"

using namespace imagefiles_test;
using ImageLib::Image;

namespace {

// The pointer range is copied without a check, so the image must be non-null; callers assert that
// first. Casting the width to size_t makes the multiplication run in size_t instead of int.
std::vector<uint32_t> Pixels(const Image& image)
{
    return std::vector<uint32_t>(image.bits.get(), image.bits.get() + size_t(image.width) * image.height);
}

// WriteFile mounts the test root on first use and has closed its stream by the time it returns, so
// the source opens a complete file. The open check is an EXPECT: if it fails, it is reported and
// the reader still runs.
std::unique_ptr<Image> ReadWith(std::unique_ptr<Image> (*reader)(ImageLib::ByteSource&, const ImageLib::DecodeLimits&),
                                const std::string& name, const fixtures::Bytes& bytes)
{
    ImageLib::FileSource src(WriteFile(name, bytes));
    EXPECT_TRUE(src.IsOpen());
    return reader(src, ImageLib::DecodeLimits{});
}

// A small fixed generator for noise in test data.
uint8_t Noise()
{
    // The state lives for the whole process, so the bytes a test gets depend on how many were
    // drawn before it. Tests must therefore compare with the bytes they stored, not with fixed
    // values. Unsigned arithmetic wraps by definition, and the result is taken from bits 16 to 23
    // because the low bits of such a generator repeat quickly.
    static uint32_t state = 12345;
    state = state * 1103515245u + 12345u;
    return uint8_t(state >> 16);
}

std::unique_ptr<Image> DecodeGif(const fixtures::GifSpec& spec)
{
    const fixtures::Bytes file = fixtures::Gif(spec);
    return ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Gif, file.data(), file.size());
}

// The alphas are 0xFF, 0x80, 0x00 and 0xFF. The third pixel has colour under zero alpha, so a
// reader that cleared or premultiplied transparent pixels would not give it back unchanged.
const std::vector<uint32_t> kFour = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};

} // namespace

TEST(TgaReader, DecodesTopDownPixelsAsStored)
{
    auto image = ReadWith(ImageLib::ReadTga, "a.tga", fixtures::Tga(2, 2, kFour));
    ASSERT_TRUE(image);
    EXPECT_EQ(2, image->width);
    EXPECT_EQ(2, image->height);
    EXPECT_EQ(kFour, Pixels(*image));
}

TEST(TgaReader, RefusesOtherLayoutsAndDamagedHeaders)
{
    struct Case {
        const char* what;
        fixtures::Bytes file;
    };
    fixtures::Bytes shortFile = fixtures::Tga(2, 2, kFour);
    // One missing byte must be enough for a refusal; a partly filled image is not accepted here.
    shortFile.resize(shortFile.size() - 1);
    fixtures::Bytes hugeHeader = fixtures::Tga(2, 2, kFour);
    // Bytes 12 to 15 of a TGA header hold width and height, two bytes each. At 65535 x 65535 and
    // four bytes per pixel the image would need about 17 GB, a byte count that does not fit in 32
    // bits.
    hugeHeader[12] = hugeHeader[13] = hugeHeader[14] = hugeHeader[15] = 0xFF;
    // In descriptor 0x28 the bit 0x20 means that the top row comes first; 0x08 lacks it. The ten
    // zero bytes of the last case are fewer than the 18 of a TGA header, so that file ends inside
    // its header.
    const Case cases[] = {
        {"24-bit depth", fixtures::Tga(2, 2, kFour, 24, 0x28)},
        {"bottom-left origin", fixtures::Tga(2, 2, kFour, 32, 0x08)},
        {"pixels cut short", shortFile},
        {"65535 x 65535 header on a small file", hugeHeader},
        {"zero width", fixtures::Tga(0, 2, {})},
        {"header only", fixtures::Bytes(10, 0)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Tga, c.file.data(), c.file.size()))
            << c.what;
}

TEST(PngReader, ExpandsEveryLayoutToArgb)
{
    // RGB: opaque alpha added.
    auto rgb = ReadWith(ImageLib::ReadPng, "rgb.png", fixtures::PngRgb(2, 2, kFour));
    ASSERT_TRUE(rgb);
    EXPECT_EQ((std::vector<uint32_t>{0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}), Pixels(*rgb));

    // Palette with transparency.
    fixtures::PngSpec pal;
    pal.width = 3;
    pal.colourType = PNG_COLOR_TYPE_PALETTE;
    pal.bitDepth = 2;
    pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Only two of the three palette entries get an alpha. PNG treats entries beyond the
    // transparency list as opaque, which is why blue is expected with 0xFF.
    pal.paletteAlpha = {255, 0x40};
    // Two-bit indices are packed from the high bits down: 00, 01, 10 select entries 0, 1 and 2,
    // and the last two bits are padding.
    pal.rows = {{0b00011000}};
    auto palette = ReadWith(ImageLib::ReadPng, "pal.png", fixtures::Png(pal));
    ASSERT_TRUE(palette);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000, 0x4000FF00, 0xFF0000FF}), Pixels(*palette));

    // Grey with alpha becomes grey RGB.
    fixtures::PngSpec grey;
    grey.width = 2;
    grey.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Each pixel is a grey byte followed by its alpha: 0x80, 0x11 becomes 0x11808080.
    grey.rows = {{0x80, 0x11, 0x20, 0xFF}};
    auto ga = ReadWith(ImageLib::ReadPng, "ga.png", fixtures::Png(grey));
    ASSERT_TRUE(ga);
    EXPECT_EQ((std::vector<uint32_t>{0x11808080, 0xFF202020}), Pixels(*ga));

    // One-bit grey.
    fixtures::PngSpec bits;
    bits.width = 3;
    bits.colourType = PNG_COLOR_TYPE_GRAY;
    bits.bitDepth = 1;
    // The top three bits 1, 0, 1 are the pixels, and a set bit widens to 255, not to 1. The other
    // five bits are padding.
    bits.rows = {{0b10100000}};
    auto mono = ReadWith(ImageLib::ReadPng, "mono.png", fixtures::Png(bits));
    ASSERT_TRUE(mono);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}), Pixels(*mono));
}

TEST(PngReader, SixteenBitChannelsAreCutToEightWithoutOverrun)
{
    fixtures::PngSpec s;
    s.width = 2;
    s.height = 2;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.bitDepth = 16;
    // Samples are stored high byte first and the high byte is kept: 0x0102, 0x0304, 0x0506, 0x0708
    // give red 1, green 3, blue 5, alpha 7, so 0x07010305. A stored row takes 16 bytes but its two
    // output pixels only 8, so unreduced rows would run past the image.
    s.rows = {{0x12, 0x00, 0x34, 0x00, 0x56, 0x00, 0x78, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF},
              {0, 0, 0xFF, 0xFF, 0, 0, 0x80, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}};
    auto image = ReadWith(ImageLib::ReadPng, "deep.png", fixtures::Png(s));
    ASSERT_TRUE(image);
    EXPECT_EQ((std::vector<uint32_t>{0x78123456, 0xFFFF0000, 0x8000FF00, 0x07010305}), Pixels(*image));
}

TEST(PngReader, InterlacedImageComesOutWhole)
{
    std::vector<uint32_t> pixels;
    // The largest value is 80 x 0x030201 = 0xF0A050, so no channel carries into the next and every
    // pixel is distinct; a misplaced one shows up.
    for (int i = 0; i < 9 * 9; ++i)
        pixels.push_back(0xFF000000u | uint32_t(i * 0x030201));
    fixtures::PngSpec s;
    // Adam7 works on 8 x 8 tiles. A side of 9 goes one pixel beyond a tile, so the passes also
    // have to handle partial tiles.
    s.width = s.height = 9;
    s.interlaced = true;
    for (int y = 0; y < 9; ++y) {
        fixtures::Bytes row;
        for (int x = 0; x < 9; ++x) {
            const uint32_t p = pixels[size_t(y) * 9 + x];
            row.insert(row.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
        s.rows.push_back(row);
    }
    auto image = ReadWith(ImageLib::ReadPng, "adam7.png", fixtures::Png(s));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels, Pixels(*image));
}

TEST(PngReader, DamagedFilesFailCleanly)
{
    const fixtures::Bytes good = fixtures::PngRgb(2, 2, kFour);
    fixtures::Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
    fixtures::Bytes badCrc = good;
    // The header chunk's data starts at byte 16 with four bytes of width, so byte 20 is the top
    // byte of the height. The stored checksum no longer matches the data.
    badCrc[20] ^= 0xFF; // inside the header chunk
    fixtures::Bytes notPng = good;
    notPng[1] = 'X';
    for (const fixtures::Bytes* b : {&truncated, &badCrc, &notPng})
        EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Png, b->data(), b->size()));
    // Empty input may come with a null pointer and must be refused like any other short file.
    EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Png, nullptr, 0));
}

TEST(PngReader, SizeAboveTheLimitIsRefused)
{
    const fixtures::Bytes file = fixtures::PngRgb(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    ImageLib::DecodeLimits limits;
    // The image has 4 x 4 = 16 pixels, so the two calls pin the limit as inclusive: 15 refuses it
    // and 16 lets it through.
    limits.maxPixels = 15;
    EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Png, file.data(), file.size(), limits));
    limits.maxPixels = 16;
    EXPECT_TRUE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Png, file.data(), file.size(), limits));
}

TEST(JpegReader, GreySampleBecomesOpaqueGrey)
{
    // A flat block of 128 is zero after JPEG's level shift, so quantisation loses nothing and the
    // result can be compared exactly.
    auto image = ReadWith(ImageLib::ReadJpeg, "grey.jpg", fixtures::Jpeg(8, 8, 1, fixtures::Bytes(64, 128)));
    ASSERT_TRUE(image);
    EXPECT_EQ(8, image->width);
    for (uint32_t p : Pixels(*image))
        EXPECT_EQ(0xFF808080u, p);
}

TEST(JpegReader, ColourComesOutAsArgb)
{
    fixtures::Bytes rgb;
    // One flat colour keeps block edges and chroma sampling out of the result. The channels differ
    // by at least 50, far more than the tolerance of 3 for lossy rounding, so swapped channels
    // still fail.
    for (int i = 0; i < 16 * 8; ++i)
        rgb.insert(rgb.end(), {200, 40, 90});
    auto image = ReadWith(ImageLib::ReadJpeg, "colour.jpg", fixtures::Jpeg(16, 8, 3, rgb, 100));
    ASSERT_TRUE(image);
    EXPECT_EQ(16, image->width);
    EXPECT_EQ(8, image->height);
    for (uint32_t p : Pixels(*image)) {
        EXPECT_EQ(0xFFu, p >> 24);
        EXPECT_NEAR(200, int((p >> 16) & 0xFF), 3);
        EXPECT_NEAR(40, int((p >> 8) & 0xFF), 3);
        EXPECT_NEAR(90, int(p & 0xFF), 3);
    }
}

TEST(JpegReader, DamagedFilesEndTheRead)
{
    fixtures::Bytes samples;
    for (int i = 0; i < 64 * 64; ++i)
        samples.push_back(uint8_t(i * 7));
    const fixtures::Bytes good = fixtures::Jpeg(64, 64, 1, samples);

    // Cut in the middle of the scan: a fake end marker finishes the picture.
    fixtures::Bytes cut(good.begin(), good.begin() + long(good.size() * 2 / 3));
    auto partial = ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Jpeg, cut.data(), cut.size());
    ASSERT_TRUE(partial);
    // Only the size is checked, because the content of the rows after the cut is not fixed by this
    // test.
    EXPECT_EQ(64, partial->height);

    // A marker segment whose length points far past the end of the data.
    fixtures::Bytes longSkip = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 1, 2, 3};
    EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Jpeg, longSkip.data(), longSkip.size()));

    // Noise after a valid start, and an empty file.
    fixtures::Bytes noise = {0xFF, 0xD8};
    for (int i = 0; i < 5000; ++i)
        noise.push_back(Noise());
    EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Jpeg, noise.data(), noise.size()));
    // The pointer is valid but the size is 0, so the refusal has to come from the size.
    EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Jpeg, good.data(), 0));
    auto none = ReadWith(ImageLib::ReadJpeg, "empty.jpg", {});
    EXPECT_FALSE(none);
}

namespace {

// A valid 3 x 2 picture with rows 0 1 2 and 3 3 0. Other tests change single fields of it, so
// their expected pixels follow from these indices.
fixtures::GifSpec SmallGif()
{
    fixtures::GifSpec s;
    s.width = 3;
    s.height = 2;
    s.globalTable = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    s.indices = {0, 1, 2, 3, 3, 0};
    return s;
}

} // namespace

TEST(GifReader, DecodesPaletteAndTransparentIndex)
{
    fixtures::GifSpec s = SmallGif();
    s.withComment = true;
    // Entry 3 is white in the table, yet its pixels must come out as 0, with the colour cleared as
    // well as the alpha.
    s.transparent = 3;
    auto image = ReadWith(ImageLib::ReadGif, "small.gif", fixtures::Gif(s));
    ASSERT_TRUE(image);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0, 0, 0xFFFF0000}), Pixels(*image));
}

TEST(GifReader, LocalTableWinsAndMissingEntriesAreOpaqueBlack)
{
    fixtures::GifSpec s = SmallGif();
    // The local table has two entries, but the picture also uses indices 2 and 3. They must not
    // fall back to the blue and white of the global table.
    s.localTable = {0x112233, 0x445566};
    auto image = DecodeGif(s);
    ASSERT_TRUE(image);
    EXPECT_EQ((std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF112233}),
              Pixels(*image));
}

TEST(GifReader, InterlacedRowsGoToTheirPlaces)
{
    const int h = 10;
    fixtures::GifSpec s;
    s.width = 1;
    s.height = h;
    s.interlaced = true;
    // Sixteen table entries need four-bit indices. Entry i has the colour value i, so the blue
    // channel of a decoded pixel tells which row it came from.
    s.minCodeSize = 4;
    for (int i = 0; i < 16; ++i)
        s.globalTable.push_back(uint32_t(i));
    // File order of the rows: 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; each row's index is its row number.
    s.indices = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    auto image = DecodeGif(s);
    ASSERT_TRUE(image);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(0xFF000000u | uint32_t(y), image->bits[size_t(y)]) << y;
}

TEST(GifReader, LongImageRunsTheTableToTwelveBitsAndPastAClear)
{
    // Noisy indices fill the table several times over, so the codes grow to
    // 12 bits and the encoder must clear; stretches of a two-index alphabet
    // make many codes that refer to the entry being built.
    fixtures::GifSpec s;
    s.width = 200;
    s.height = 150;
    s.minCodeSize = 8;
    for (int i = 0; i < 256; ++i)
        s.globalTable.push_back(uint32_t(i * 0x010101));
    // In each run of 97 pixels, 40 use only indices 0 and 1 and 57 use the full range. With 256
    // roots and two control codes, a 12-bit table has room for 3838 new entries, which the 30000
    // pixels exceed.
    for (int i = 0; i < s.width * s.height; ++i)
        s.indices.push_back(i % 97 < 40 ? uint8_t(Noise() & 1) : Noise());
    const fixtures::Bytes file = fixtures::Gif(s);
    auto image = ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Gif, file.data(), file.size());
    ASSERT_TRUE(image);
    // ASSERT stops at the first wrong pixel; after one bad code the rest could differ too and
    // flood the log.
    for (size_t i = 0; i < s.indices.size(); ++i)
        ASSERT_EQ(0xFF000000u | uint32_t(s.indices[i] * 0x010101), image->bits[i]) << i;
}

TEST(GifReader, FilesOfAnotherEncoderDecodeExactly)
{
    // random80.gif and its interlaced twin were written by netpbm's ppmtogif
    // from random80.ppm: 80 x 80 pixels drawn at random from 256 colours, so
    // that the encoder fills its table and clears it part way through.
    const std::filesystem::path dir = std::filesystem::path(LARK_TEST_FIXTURES) / "imagefiles";
    const fixtures::Bytes ppm = ReadNative(dir / "random80.ppm");
    const std::string header = "P6\n80 80\n255\n";
    // The header is 13 bytes, so 13 + 19200 = 19213 are expected. A missing file reads as empty
    // and also stops here, before the pixels are taken from fixed offsets.
    ASSERT_EQ(header.size() + 80 * 80 * 3, ppm.size());
    std::vector<uint32_t> expected;
    for (size_t i = header.size(); i + 2 < ppm.size(); i += 3)
        expected.push_back(0xFF000000u | uint32_t(ppm[i]) << 16 | uint32_t(ppm[i + 1]) << 8 | ppm[i + 2]);

    for (const char* name : {"random80.gif", "random80_interlaced.gif"}) {
        SCOPED_TRACE(name);
        const fixtures::Bytes gif = ReadNative(dir / name);
        // A missing fixture is reported here and not mistaken for a decoding failure.
        ASSERT_FALSE(gif.empty());
        auto image = ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Gif, gif.data(), gif.size());
        ASSERT_TRUE(image);
        ASSERT_EQ(80, image->width);
        ASSERT_EQ(80, image->height);
        EXPECT_EQ(expected, Pixels(*image));
    }
}

TEST(GifReader, EarlyStopLeavesTheRestTransparentBlack)
{
    // Codes (3-bit): clear 4, index 1, then code 7, above the next free code 6.
    fixtures::LzwBitWriter w;
    w.Put(4, 3);
    w.Put(1, 3);
    // After the first index the decoder could accept at most code 6, the entry about to be built.
    // Code 7 refers to nothing, so decoding ends with one green pixel written.
    w.Put(7, 3);
    // This code is valid by itself. A decoder that skipped the bad code and went on would write a
    // blue second pixel.
    w.Put(2, 3);
    fixtures::GifSpec s = SmallGif();
    s.lzwOverride = w.Finish();
    auto image = DecodeGif(s);
    ASSERT_TRUE(image);
    EXPECT_EQ((std::vector<uint32_t>{0xFF00FF00, 0, 0, 0, 0, 0}), Pixels(*image));
}

TEST(GifReader, RefusesDamagedStructure)
{
    struct Case {
        const char* what;
        fixtures::Bytes file;
    };
    fixtures::GifSpec zeroWidth = SmallGif();
    zeroWidth.width = 0;
    zeroWidth.indices.clear();
    fixtures::GifSpec bigCode = SmallGif();
    // LZW codes start one bit wider than the minimum size, so 12 would ask for 13-bit codes,
    // beyond GIF's limit of 12.
    bigCode.minCodeSize = 12;
    bigCode.lzwOverride = {0xFF, 0xFF};
    fixtures::Bytes trailerFirst = fixtures::Gif(SmallGif());
    // Signature and screen descriptor take 13 bytes and the four-colour table 12, so the file is
    // cut right after the table and the trailer byte 0x3B follows.
    trailerFirst.resize(13 + 12);
    trailerFirst.push_back(0x3B);
    fixtures::Bytes truncatedTable = fixtures::Gif(SmallGif());
    // Only 7 of the 12 table bytes remain, which ends the file inside the third colour.
    truncatedTable.resize(20);
    fixtures::Bytes badSignature = fixtures::Gif(SmallGif());
    badSignature[4] = '0';
    const Case cases[] = {
        {"zero width", fixtures::Gif(zeroWidth)},
        {"minimum code size 12", fixtures::Gif(bigCode)},
        {"trailer before an image", trailerFirst},
        {"colour table cut short", truncatedTable},
        {"GIF80 signature", badSignature},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ImageLib::DecodeImageMemory(ImageLib::ImageFormat::Gif, c.file.data(), c.file.size()))
            << c.what;
}
