// The icon file reader: 32-bit bitmap and PNG pictures, the choice of the
// largest picture, transparency from the AND mask, damaged files, and the
// icon kept with a headless window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/window/Icon.h"
#include "platform/window/Window.h"
#include "tools/common/IcoWriter.h"
#include "tools/common/PngWriter.h"

namespace fs = std::filesystem;
using Platform::IconPicture;

namespace {

// A w x h picture in straight RGBA bytes whose pixels all differ.
std::vector<uint8_t> Rgba(int w, int h)
{
    // Red comes from x alone and green from y alone, so swapped channels, mirrored rows or
    // mixed-up axes show. Pixel (1, 0) is 11, 100, 7 with alpha 80. The bytes would wrap for wide
    // pictures; the sizes used here stay within range.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgba.push_back(uint8_t(10 + x));
            rgba.push_back(uint8_t(100 + y));
            rgba.push_back(uint8_t(x * 7 + y));
            // Every third diagonal is fully transparent but keeps its colour bytes, which the mask
            // test relies on; the other alphas lie above 60.
            rgba.push_back(uint8_t((x + y) % 3 == 0 ? 0 : 60 + 20 * x + y));
        }
    }
    return rgba;
}

// The 0xAARRGGBB words the reader gives for the RGBA bytes.
std::vector<uint32_t> Argb(const std::vector<uint8_t>& rgba)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Widened before the shift, since a byte promotes to int and alpha 128 or more would move
        // into the sign bit. Pixel (1, 0) from Rgba becomes 0x500B6407.
        out.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 |
                      rgba[i + 2]);
    }
    return out;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

class IconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("lark_icon_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<uint8_t> PngBytes(int w, int h, const std::vector<uint8_t>& rgba)
    {
        const fs::path path = folder / "picture.png";
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
        // return. The file name can be reused, as the bytes are read back before the next call.
        EXPECT_TRUE(WriteRgbaPng("IconTest", path.string(), w, h, rgba));
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    fs::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = folder / name;
        // The temporary stream closes at the end of the statement, so writing is finished when the
        // path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    static bool Read(const std::vector<uint8_t>& bytes, IconPicture& out, std::string& error)
    {
        return Platform::ReadIcoPicture(bytes.data(), bytes.size(), out, error);
    }

    fs::path folder;
};

}  // namespace

TEST_F(IconTest, BitmapAndPngPicturesReadUpright)
{
    // Width and height differ so that a swap shows. An icon's bitmap stores its bottom row first
    // and PNG its top row first, yet both must come out as the same pixels.
    const std::vector<uint8_t> rgba = Rgba(5, 3);
    struct Case {
        const char* name;
        IcoEntry entry;
    };
    const Case cases[] = {
        {"bitmap", IcoEntry{5, 3, 32, IcoBitmapData(5, 3, rgba)}},
        {"png", IcoEntry{5, 3, 32, PngBytes(5, 3, rgba)}},
    };
    for (const Case& c : cases) {
        IconPicture picture;
        std::string error;
        ASSERT_TRUE(Read(IcoFileBytes({c.entry}), picture, error)) << c.name << ": " << error;
        EXPECT_EQ(picture.width, 5) << c.name;
        EXPECT_EQ(picture.height, 3) << c.name;
        EXPECT_EQ(picture.pixels, Argb(rgba)) << c.name;
    }
}

TEST_F(IconTest, TheLargestPictureThatDecodesIsTaken)
{
    const std::vector<uint8_t> small = Rgba(4, 4);
    const std::vector<uint8_t> large = Rgba(8, 8);
    IcoEntry smallBitmap{4, 4, 32, IcoBitmapData(4, 4, small)};
    IcoEntry largePng{8, 8, 32, PngBytes(8, 8, large)};
    IconPicture picture;
    std::string error;
    // The large picture comes second here and the damaged one first below, so the place in the
    // directory does not decide.
    ASSERT_TRUE(Read(IcoFileBytes({smallBitmap, largePng}), picture, error)) << error;
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.pixels, Argb(large));

    // A damaged large picture gives way to the next one.
    IcoEntry brokenPng = largePng;
    // The directory still announces 8 x 8, so the choice can't rest on announced sizes alone.
    brokenPng.data.resize(brokenPng.data.size() / 2);
    ASSERT_TRUE(Read(IcoFileBytes({brokenPng, smallBitmap}), picture, error)) << error;
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.pixels, Argb(small));
    // A 256 x 256 picture is written with size 0 in the directory.
    const std::vector<uint8_t> huge(256 * 256 * 4, 0xFF);
    // Read as plain 0, that size would lose to the 4 x 4 picture.
    ASSERT_TRUE(Read(IcoFileBytes({smallBitmap, IcoEntry{256, 256, 32, IcoBitmapData(256, 256, huge)}}), picture,
                     error))
        << error;
    EXPECT_EQ(picture.width, 256);
    EXPECT_EQ(picture.height, 256);
}

TEST_F(IconTest, BitmapsWithoutAlphaTakeTheirMask)
{
    // Every alpha 0: the AND mask (set where the writer saw alpha 0) decides.
    std::vector<uint8_t> rgba = Rgba(3, 2);
    // The mask is built from the alpha values here, so they may be cleared only afterwards;
    // clearing them first would mark all pixels transparent.
    std::vector<uint8_t> data = IcoBitmapData(3, 2, rgba);
    const size_t pixels = 40;
    // After the 40-byte header each pixel is blue, green, red, alpha, so offset 3 is alpha; 3 x 2
    // pixels make six.
    for (int i = 0; i < 6; ++i) data[pixels + size_t(i) * 4 + 3] = 0;
    IconPicture picture;
    std::string error;
    ASSERT_TRUE(Read(IcoFileBytes({IcoEntry{3, 2, 32, data}}), picture, error)) << error;
    const std::vector<uint32_t> colours = Argb(rgba);
    for (size_t i = 0; i < colours.size(); ++i) {
        const bool transparent = (colours[i] >> 24) == 0;
        // A masked pixel loses its colour as well and becomes 0, while the others turn fully
        // opaque: 0x500B6407 is expected as 0xFF0B6407.
        EXPECT_EQ(picture.pixels[i], transparent ? 0u : (colours[i] | 0xFF000000u)) << i;
    }
    // Without a mask after the pixels the picture is opaque.
    data.resize(pixels + 3 * 2 * 4);
    ASSERT_TRUE(Read(IcoFileBytes({IcoEntry{3, 2, 32, data}}), picture, error)) << error;
    for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(picture.pixels[i], colours[i] | 0xFF000000u) << i;
}

TEST_F(IconTest, DamagedFilesAreRefusedWithAReason)
{
    const std::vector<uint8_t> rgba = Rgba(4, 4);
    const std::vector<uint8_t> good = IcoFileBytes({IcoEntry{4, 4, 32, IcoBitmapData(4, 4, rgba)}});
    // Changes a copy of the good file in place, so a case made this way differs from it in one
    // field only; the new bytes must lie inside the file.
    auto withBytes = [&good](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        for (size_t i = 0; i < bytes.size(); ++i) out[at + i] = bytes[i];
        return out;
    };
    // Header fields of the one bitmap, which starts after the directory.
    const size_t bitmap = 6 + 16;
    // 300 does not fit the size byte of the directory, so the entry says 255 and the limit of 256
    // must be tested against the picture's own width.
    std::vector<uint8_t> bigPng = PngBytes(300, 2, std::vector<uint8_t>(300 * 2 * 4, 0x80));
    struct Case {
        const char* name;
        // The height field counts pixels and mask together, 8 for this 4 x 4 picture, so 7 can't
        // be halved. Two entries need 6 + 32 = 38 bytes, which a file cut to 30 lacks.
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"short directory", {0, 0, 1, 0}},
        {"a cursor file", withBytes(2, {2, 0})},
        {"reserved word set", withBytes(0, {1, 0})},
        {"no pictures", withBytes(4, {0, 0})},
        {"directory cut short", Cut(withBytes(4, {2, 0}), 30)},
        {"offset beyond the end", withBytes(6 + 12, {0xFF, 0xFF, 0, 0})},
        {"size beyond the end", withBytes(6 + 8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"empty picture", withBytes(6 + 8, {0, 0, 0, 0})},
        {"24-bit bitmap", withBytes(bitmap + 14, {24, 0})},
        {"compressed bitmap", withBytes(bitmap + 16, {3, 0, 0, 0})},
        {"odd height", withBytes(bitmap + 8, {7, 0, 0, 0})},
        {"negative height", withBytes(bitmap + 8, {0xF8, 0xFF, 0xFF, 0xFF})},
        {"zero width", withBytes(bitmap + 4, {0, 0, 0, 0})},
        {"width beyond 256", withBytes(bitmap + 4, {0x01, 0x01, 0, 0})},
        {"header size beyond the picture", withBytes(bitmap, {0xFF, 0xFF, 0, 0})},
        {"header size too small", withBytes(bitmap, {12, 0, 0, 0})},
        {"pixels cut short", IcoFileBytes({IcoEntry{4, 4, 32, Cut(IcoBitmapData(4, 4, rgba), 60)}})},
        {"png cut short", IcoFileBytes({IcoEntry{4, 4, 32, Cut(PngBytes(4, 4, rgba), 40)}})},
        {"png larger than 256", IcoFileBytes({IcoEntry{255, 2, 32, bigPng}})},
    };
    for (const Case& c : cases) {
        IconPicture picture;
        // A width left from before shows whether a failed read really empties the result.
        picture.width = 99;
        std::string error;
        EXPECT_FALSE(Read(c.bytes, picture, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(picture.width, 0) << c.name;
        EXPECT_TRUE(picture.pixels.empty()) << c.name;
    }
    IconPicture picture;
    std::string error;
    EXPECT_FALSE(Platform::ReadIcoPicture(nullptr, 0, picture, error));
}

TEST_F(IconTest, FilesAreReadFromDiskAndKeptWithTheWindow)
{
    const std::vector<uint8_t> rgba = Rgba(6, 6);
    const fs::path path = WriteFile("Icon.ico", IcoFileBytes({IcoEntry{6, 6, 32, IcoBitmapData(6, 6, rgba)}}));
    IconPicture picture;
    std::string error;
    ASSERT_TRUE(Platform::LoadIconFile(path.string(), picture, error)) << error;
    EXPECT_EQ(picture.pixels, Argb(rgba));
    EXPECT_FALSE(Platform::LoadIconFile((folder / "missing.ico").string(), picture, error));
    EXPECT_FALSE(Platform::LoadIconFile(folder.string(), picture, error));  // a folder
    const fs::path junk = WriteFile("junk.ico", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'});
    EXPECT_FALSE(Platform::LoadIconFile(junk.string(), picture, error));

    Platform::SetBackend(Platform::Backend::Headless);
    Platform::WindowTest::Reset();
    Platform::Window* window =
        Platform::CreateMainWindow("icon", Platform::WindowStyle::Windowed, 0, 0, 100, 100, Platform::DefWindowProc);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Platform::WindowTest::GetWindowIcon(window), nullptr);
    // The same variable went through the failing loads above, so it is filled again before the
    // window gets it.
    ASSERT_TRUE(Platform::LoadIconFile(path.string(), picture, error));
    Platform::SetWindowIcon(window, picture);
    const IconPicture* kept = Platform::WindowTest::GetWindowIcon(window);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->width, 6);
    EXPECT_EQ(kept->pixels, Argb(rgba));
    Platform::SetWindowIcon(window, IconPicture());  // an empty picture changes nothing
    EXPECT_EQ(Platform::WindowTest::GetWindowIcon(window)->width, 6);
    Platform::DestroyWindow(window);
    Platform::WindowTest::Reset();
}
