// The dispatcher and loaders, separate alpha images, hit masks, BMP writing
// and DDS opening, over files read through the file layer.

#include <gtest/gtest.h>

#include "framework/graphics/imagelib/DdsFile.h"
#include "framework/graphics/imagelib/ImageLib.h"
#include "tests/imagefiles/FixtureWriters.h"
#include "tests/imagefiles/TestFiles.h"

using namespace imagefiles_test;

namespace {

// Exercises image loading from disk to decoded pixels. Most tests build a file in memory with a
// fixtures function, store it with WriteFile, then load it through a LayerPath name and compare
// pixels held as 0xAARRGGBB. The dispatcher tests give same-named files different contents, so the
// pixels that come back tell which reader ran. Several tests reuse names such as a.tga with other
// pixels, so each writes the versions it needs before loading.
const std::vector<uint32_t> kTgaPixels = {0xFF010203, 0xFF040506};
const std::vector<uint32_t> kPngPixels = {0xFFA0A0A0, 0xFFB0B0B0};
const std::vector<uint32_t> kGifPixels = {0xFF00FF00, 0xFF00FF00};

// Files "a.tga", "a.png" and "b.gif" for the dispatcher.
void WriteMixedSet()
{
    WriteFile("a.tga", fixtures::Tga(2, 1, kTgaPixels));
    WriteFile("a.png", fixtures::PngRgb(2, 1, kPngPixels));
    fixtures::GifSpec gif;
    gif.width = 2;
    // Both pixels use index 0, so the GIF should load as two opaque greens; the table holds
    // colours without alpha, and the expected FF comes from the loader.
    gif.globalTable = {0x00FF00, 0};
    gif.indices = {0, 0};
    WriteFile("b.gif", fixtures::Gif(gif));
}

std::vector<uint32_t> Load(const std::string& path, bool rgba = false)
{
    std::unique_ptr<uint32_t[]> pixels;
    int w = -1, h = -1;
    // An empty result stands for failure, but a success without pixels at size 0 by 0 would look
    // the same, so the DDS check calls LoadImagePixels directly.
    if (!ImageLib::LoadImagePixels(path, pixels, w, h, rgba))
        return {};
    return std::vector<uint32_t>(pixels.get(), pixels.get() + size_t(w) * h);
}

} // namespace

TEST(ImageDispatch, ReaderOrderDecidesNotTheExtension)
{
    WriteMixedSet();
    // LoadImagePixels drops the extension, so TGA is tried before PNG.
    EXPECT_EQ(kTgaPixels, Load(LayerPath("a.png")));
    EXPECT_EQ(kTgaPixels, Load(LayerPath("a")));
    // No b.png was written; the name is cut to "b" and the search reaches b.gif.
    EXPECT_EQ(kGifPixels, Load(LayerPath("b.png")));
    EXPECT_TRUE(Load(LayerPath("missing.png")).empty());

    // LoadImageFile with an extension tries that reader only (any case).
    auto png = ImageLib::LoadImageFile(LayerPath("a.PNG"));
    ASSERT_TRUE(png);
    EXPECT_EQ(kPngPixels, std::vector<uint32_t>(png->bits.get(), png->bits.get() + 2));
    // The same name that loads through LoadImagePixels fails here, because a given extension rules
    // out falling back to the GIF.
    EXPECT_FALSE(ImageLib::LoadImageFile(LayerPath("b.png")));
    EXPECT_FALSE(ImageLib::LoadImageFile(LayerPath("a.bmp")));
}

TEST(ImageDispatch, DotInAFolderNameIsNoExtension)
{
    const std::string path = WriteFile("set.v2/pic.tga", fixtures::Tga(2, 1, kTgaPixels));
    // Cutting four characters removes ".tga", which leaves the dot in "set.v2" as the last one in
    // the path. Treating that dot as the start of an extension would cut the path to ".../set" and
    // lose the file.
    const std::string folderOnly = path.substr(0, path.size() - 4); // ".../set.v2/pic"
    auto image = ImageLib::LoadImageFile(folderOnly);
    ASSERT_TRUE(image);
    EXPECT_EQ(2, image->width);
    EXPECT_EQ(kTgaPixels, Load(folderOnly));
}

TEST(ImageDispatch, DotsInsideTheFileNameStillLoad)
{
    WriteFile("logo.v2.png", fixtures::PngRgb(2, 1, kPngPixels));
    WriteFile("logo.v2.gif", [] {
        fixtures::GifSpec gif;
        gif.width = 2;
        gif.globalTable = {0x00FF00, 0};
        gif.indices = {0, 0};
        return fixtures::Gif(gif);
    }());
    // Only the last extension is dropped; the readers are tried in their
    // fixed order on the rest, so the PNG wins over the GIF.
    EXPECT_EQ(kPngPixels, Load(LayerPath("logo.v2.png")));
    // There is no logo.v2.jpg. One cut gives "logo.v2", which finds the PNG; a second cut would
    // give "logo" and find nothing.
    EXPECT_EQ(kPngPixels, Load(LayerPath("logo.v2.jpg")));
    int w = 0, h = 0;
    EXPECT_TRUE(ImageLib::LoadImageWithAlpha(LayerPath("logo.v2.png"), "", w, h, false));
    EXPECT_EQ(2, w);
}

TEST(ImageDispatch, BmpFailsAndDdsSucceedsWithoutPixels)
{
    WriteFile("mask.bmp", fixtures::MaskBmp({{true}}));
    std::unique_ptr<uint32_t[]> pixels;
    int w = -1, h = -1;
    EXPECT_FALSE(ImageLib::LoadImagePixels(LayerPath("mask.bmp"), pixels, w, h, false));
    // This test writes no tex.dds, yet the call must report success with a null pointer and a size
    // of 0 by 0. A true result therefore does not promise pixels.
    EXPECT_TRUE(ImageLib::LoadImagePixels(LayerPath("tex.dds"), pixels, w, h, false));
    EXPECT_FALSE(pixels);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
}

TEST(ImageDispatch, RgbaOrderSwapsRedAndBlue)
{
    WriteFile("a.tga", fixtures::Tga(2, 1, {0x80112233, 0xFF0000FF}));
    // Only the red and blue bytes trade places: 0x80112233 becomes 0x80332211, with alpha 80 and
    // green 22 unchanged.
    EXPECT_EQ((std::vector<uint32_t>{0x80332211, 0xFFFF0000}), Load(LayerPath("a.tga"), true));
}

TEST(ImageDispatch, JpegThatNeverDecodesEndsTheRetries)
{
    // The data stops inside the length field of the first segment after the start marker. Asking
    // for broken.png still reaches this file because the extension is dropped, and the load has to
    // end with a failure instead of retrying forever.
    WriteFile("broken.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0x00});
    EXPECT_TRUE(Load(LayerPath("broken.png")).empty());
}

TEST(AlphaImages, AlphaImageFillsTheColourAlpha)
{
    WriteFile("c.tga", fixtures::Tga(2, 1, {0xFF112233, 0x00445566}));
    // The blue bytes are 00 and C8 and the red bytes 7F and 00, so the resulting alpha shows which
    // channel was used. The colour image's own alphas, FF and 00, differ from the expected ones in
    // both orders.
    WriteFile("a.tga", fixtures::Tga(2, 1, {0xFF7F0000, 0x000000C8}));
    WriteFile("wide.tga", fixtures::Tga(3, 1, {0, 0, 0}));
    int w = 0, h = 0;

    auto both = ImageLib::LoadImageWithAlpha(LayerPath("c.tga"), LayerPath("a.tga"), w, h, false);
    ASSERT_TRUE(both);
    EXPECT_EQ(0x00112233u, both[0]); // the alpha image's blue byte
    EXPECT_EQ(0xC8445566u, both[1]);

    // In R, G, B, A order the first byte is red.
    auto rgba = ImageLib::LoadImageWithAlpha(LayerPath("c.tga"), LayerPath("a.tga"), w, h, true);
    ASSERT_TRUE(rgba);
    // Swapping turns the first alpha pixel into 0xFF00007F, whose low byte 7F becomes the alpha.
    // The low byte is the source in both orders, so the same files give different alphas.
    EXPECT_EQ(0x7F332211u, rgba[0]);
    EXPECT_EQ(0x00665544u, rgba[1]);

    // A 3 by 1 alpha image does not fit the 2 by 1 colour image, so it is ignored: the colour
    // keeps its alpha FF, and the reported width is the colour image's.
    auto otherSize = ImageLib::LoadImageWithAlpha(LayerPath("c.tga"), LayerPath("wide.tga"), w, h, false);
    ASSERT_TRUE(otherSize);
    EXPECT_EQ(0xFF112233u, otherSize[0]);
    EXPECT_EQ(2, w);

    // Without a colour image, the alpha image supplies the colours too, and its low byte still
    // replaces the alpha: 0xFF7F0000 becomes 0x007F0000.
    auto alphaOnly = ImageLib::LoadImageWithAlpha(LayerPath("none.tga"), LayerPath("a.tga"), w, h, false);
    ASSERT_TRUE(alphaOnly);
    EXPECT_EQ(0x007F0000u, alphaOnly[0]);
    EXPECT_EQ(0xC80000C8u, alphaOnly[1]);

    EXPECT_FALSE(ImageLib::LoadImageWithAlpha(LayerPath("none.tga"), LayerPath("none2.tga"), w, h, false));
}

TEST(HitMasks, BottomUpAndTopDownRowsGiveTheSameMask)
{
    // A width of 33 needs a second 32-bit word per row, and the three rows differ, so a wrong row
    // order or a lost last pixel shows up.
    const std::vector<std::vector<bool>> hits = {
        {true, false, false, true, true, false, false, false, false, true, true, true, false, false, false, false,
         false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
         false, true},
        std::vector<bool>(33, false),
        std::vector<bool>(33, true),
    };
    for (bool topDown : {false, true}) {
        const std::string path = WriteFile(topDown ? "td.bmp" : "bu.bmp", fixtures::MaskBmp(hits, topDown));
        ImageLib::HitMask mask;
        ASSERT_TRUE(ImageLib::LoadHitMaskFile(path, mask));
        EXPECT_EQ(33, mask.width);
        EXPECT_EQ(3, mask.height);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 33; ++x)
                EXPECT_EQ(hits[y][x], mask.Bit(x, y)) << x << "," << y << " topDown " << topDown;
        // Pixel i is bit i mod 32 of word i / 32.
        EXPECT_EQ(1u, mask.bits[0] & 1u);
        EXPECT_EQ(1u, mask.bits[1] & 1u); // pixel 32 of the first row
        // Columns just outside 0 to 32 must read as no hit.
        EXPECT_FALSE(mask.Bit(33, 0));
        EXPECT_FALSE(mask.Bit(-1, 0));
    }
}

TEST(HitMasks, RefusesOtherFormatsAndRowsOutsideTheFile)
{
    const std::vector<std::vector<bool>> hits(4, std::vector<bool>(8, true));
    struct Case {
        const char* what;
        fixtures::Bytes file;
    };
    fixtures::Bytes cut = fixtures::MaskBmp(hits);
    // An 8 by 4 mask takes 62 bytes up to its pixels plus four rows of 4 bytes, 78 in all; at 77
    // the last row is one byte short.
    cut.pop_back();
    fixtures::Bytes fourBit = fixtures::MaskBmp(hits);
    // Byte 28 is the low byte of the bits-per-pixel field.
    fourBit[28] = 4;
    fixtures::Bytes offsetPastEnd = fixtures::MaskBmp(hits);
    // Bytes 10 and 11 now make the data offset 0xFFF0, or 65520, in a file of 78 bytes.
    offsetPastEnd[10] = 0xF0;
    offsetPastEnd[11] = 0xFF;
    fixtures::Bytes offsetInHeader = fixtures::MaskBmp(hits);
    offsetInHeader[10] = 20;
    fixtures::Bytes hugeWidth = fixtures::MaskBmp(hits);
    hugeWidth[20] = 0x40; // 4 194 312 pixels wide
    fixtures::Bytes minHeight = fixtures::MaskBmp(hits);
    minHeight[22] = minHeight[23] = minHeight[24] = 0;
    // Negative heights mean top-down rows, but this one has no positive counterpart in 32 bits, so
    // it must be refused before it is negated.
    minHeight[25] = 0x80; // INT32_MIN
    const Case cases[] = {
        {"rows cut short", cut},
        {"4 bits per pixel", fourBit},
        {"header size 64", fixtures::MaskBmp(hits, false, 64)},
        {"data offset past the end", offsetPastEnd},
        {"data offset inside the header", offsetInHeader},
        {"huge width", hugeWidth},
        {"most negative height", minHeight},
        {"not BM", fixtures::Bytes(60, 'X')},
    };
    for (const Case& c : cases) {
        ImageLib::HitMask mask;
        EXPECT_FALSE(ImageLib::DecodeHitMaskMemory(c.file.data(), c.file.size(), mask)) << c.what;
        // A refused file must leave the mask without bits.
        EXPECT_TRUE(mask.bits.empty()) << c.what;
    }
    // A larger header (V5, 124 bytes) is read.
    ImageLib::HitMask mask;
    const fixtures::Bytes v5 = fixtures::MaskBmp(hits, false, 124);
    EXPECT_TRUE(ImageLib::DecodeHitMaskMemory(v5.data(), v5.size(), mask));
}

TEST(HitMasks, MaskNameReplacesTheExtension)
{
    EXPECT_EQ("images/button_mask.bmp", ImageLib::HitMaskPathFor("images/button.png"));
    EXPECT_EQ("images/button_mask.bmp", ImageLib::HitMaskPathFor("images/button"));
    // A '.' in a folder name is no extension.
    EXPECT_EQ("set.v2/button_mask.bmp", ImageLib::HitMaskPathFor("set.v2/button"));
    // A backslash ends a folder name just as a slash does.
    EXPECT_EQ("set.v2\\button_mask.bmp", ImageLib::HitMaskPathFor("set.v2\\button"));
    EXPECT_EQ("x.tar_mask.bmp", ImageLib::HitMaskPathFor("x.tar.gz"));
}

TEST(BmpWriter, ThreeByTwoHasPaddedRowsAndFlipsOnRequest)
{
    const uint32_t pixels[6] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112};
    const std::filesystem::path path = NativePath("shot.bmp");
    std::filesystem::create_directories(path.parent_path());
    // The pitch of 12 is in bytes, three 4-byte pixels. Each stored row has 9 colour bytes padded
    // to 12, so the file takes 54 + 2 * 12 = 78 bytes.
    ASSERT_TRUE(ImageLib::WriteBmp24(pixels, 3, 2, 12, path.string(), true));
    const fixtures::Bytes file = ReadNative(path);
    ASSERT_EQ(78u, file.size());
    auto le32 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24); };
    EXPECT_EQ('B', file[0]);
    EXPECT_EQ('M', file[1]);
    EXPECT_EQ(78u, le32(2));
    EXPECT_EQ(54u, le32(10));
    EXPECT_EQ(40u, le32(14));
    EXPECT_EQ(3u, le32(18));
    EXPECT_EQ(2u, le32(22));
    EXPECT_EQ(24u, uint32_t(file[28]));
    EXPECT_EQ(24u, le32(34));
    // Flipped: the bottom source row is stored first.
    const fixtures::Bytes rows(file.begin() + 54, file.end());
    // Pixels are stored blue first, so 0xFF0A0B0C becomes 0C 0B 0A, and three zero bytes pad each
    // row.
    EXPECT_EQ((fixtures::Bytes{0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0,
                               0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0}),
              rows);

    const fixtures::Bytes straight = ImageLib::EncodeBmp24(pixels, 3, 2, 12, false);
    EXPECT_EQ(0x03, straight[54]);

    // The writer must fail when the folder is absent, which is why the folder was created before
    // the first write.
    EXPECT_FALSE(ImageLib::WriteBmp24(pixels, 3, 2, 12, (NativePath("no/such/dir") / "x.bmp").string(), false));
}

TEST(DdsFiles, OpensExactlyOneDxt5Level)
{
    // DXT5 spends 16 bytes on each 4 by 4 block, so 256 by 256 needs 64 * 64 * 16 = 65536 bytes
    // after the 128-byte header.
    const std::string good = WriteFile("tex.dds", fixtures::Dds(65536, 0x77));
    int64_t size = 0;
    int type = 0;
    Lark::FsHandle f = ImageLib::OpenDdsFile(good, 256, 256, size, type);
    ASSERT_TRUE(f);
    EXPECT_EQ(65536, size);
    EXPECT_EQ(13, type);
    // The handle comes back positioned on the first data byte, and the caller has to close it.
    EXPECT_EQ(128, Lark::FsTell(f));
    uint8_t first = 0;
    EXPECT_EQ(1, Lark::FsRead(&first, 1, 1, f));
    EXPECT_EQ(0x77, first);
    Lark::FsClose(f);

    const std::string shorter = WriteFile("short.dds", fixtures::Dds(65535));
    const std::string longer = WriteFile("long.dds", fixtures::Dds(65537));
    EXPECT_FALSE(ImageLib::OpenDdsFile(shorter, 256, 256, size, type));
    EXPECT_FALSE(ImageLib::OpenDdsFile(longer, 256, 256, size, type));
    // Rounding 255 rows up to whole blocks would also give 65536 bytes, yet this size must be
    // refused.
    EXPECT_FALSE(ImageLib::OpenDdsFile(good, 256, 255, size, type));
    EXPECT_FALSE(ImageLib::OpenDdsFile(good, 0, 0, size, type));
    EXPECT_FALSE(ImageLib::OpenDdsFile(LayerPath("missing.dds"), 256, 256, size, type));
}
