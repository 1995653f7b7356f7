// Headless images decode real files through the file layer, keep their size
// and alpha, and pick up their "_mask.bmp" hit masks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/NullRenderer.h"
#include "framework/graphics/RecordingRenderer.h"

using namespace Lark;

namespace {

// The static is filled by a lambda on the first call, so the folder is made, the file layer
// started and the folder mounted once per process, whichever test comes first. Later calls return
// the stored path and mount nothing again, which the last test here depends on.
std::filesystem::path Root()
{
    static const std::filesystem::path root = [] {
        std::filesystem::path p = std::filesystem::path(LARK_TEST_BIN_DIR) / "graphics_data";
        std::filesystem::create_directories(p);
        EXPECT_TRUE(InitFileSystem(nullptr));
        EXPECT_EQ(1, MountArchive(p.string().c_str(), nullptr, true));
        return p;
    }();
    return root;
}

// Stores the low 16 bits of v with the low byte first, the order TGA and BMP files use, whatever
// the machine's own order. The vector must already reach at + 2 bytes, as operator[] does not
// check.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

// Built from two Put16 halves, low half first. A pixel 0xFF112233 becomes the bytes 33 22 11 FF,
// the blue, green, red, alpha order of a 32-bit TGA.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Going through Root() makes sure the folder is mounted before a test loads the file. An old file
// of that name is truncated, and the stream closes on return, so the bytes are written out before
// the load. The returned name is relative to the mounted folder.
std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const auto path = Root() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return name;
}

// A 32-bit top-left TGA of 0xAARRGGBB pixels.
std::vector<uint8_t> Tga(int w, int h, const std::vector<uint32_t>& px)
{
    // An 18-byte header, then four bytes per pixel. The zero fill means no id field and no colour
    // map, so pixels start right at byte 18. The caller must pass w * h pixels.
    std::vector<uint8_t> b(18 + px.size() * 4, 0);
    b[2] = 2;
    Put16(b, 12, static_cast<uint32_t>(w));
    Put16(b, 14, static_cast<uint32_t>(h));
    b[16] = 32;
    // Bit 0x20 puts the first row at the top, and the low four bits announce 8 alpha bits.
    b[17] = 0x28;
    for (size_t i = 0; i < px.size(); ++i) Put32(b, 18 + i * 4, px[i]);
    return b;
}

// A one-bit BMP, bottom-up; hits[y][x] true where the pixel hits (bit 0).
std::vector<uint8_t> MaskBmp(const std::vector<std::vector<bool>>& hits)
{
    const int h = static_cast<int>(hits.size());
    const int w = static_cast<int>(hits[0].size());
    // BMP rows are padded to whole groups of four bytes: a width of 2 gives 33 / 32 * 4 = 4, a
    // width of 33 gives 64 / 32 * 4 = 8.
    const int rowBytes = (w + 31) / 32 * 4;
    // File header, info header and two palette entries of four bytes. The palette stays zero, so
    // both entries are the same black and only the bits can tell a hit from a miss.
    const size_t offset = 14 + 40 + 8;
    std::vector<uint8_t> b(offset + static_cast<size_t>(rowBytes) * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, 1);
    for (int y = 0; y < h; ++y) {
        // A positive height means the bottom row is stored first, so picture row 0 goes to the end
        // of the data.
        const size_t row = offset + static_cast<size_t>(h - 1 - y) * rowBytes;
        // The leftmost pixel is the highest bit of its byte. For {true, false} only x = 1 is set,
        // giving 0x40.
        for (int x = 0; x < w; ++x)
            if (!hits[y][x]) b[row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return b;
}

}  // namespace

TEST(HeadlessImage, DecodesRealFilesWithAlphaAndMask)
{
    // 4 x 2 picture, an alpha picture of the same size, and a 2 x 1 mask
    // whose left half hits.
    std::vector<uint32_t> colour = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu,
                                    0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    std::vector<uint32_t> alpha(8, 0xFF000000u);
    // Only the blue byte varies while the alpha byte stays 0xFF, so the check below shows which of
    // them becomes the alpha. Pixel 3 is 0xFF000030 and must turn 0xFFAABBCC into 0x30AABBCC.
    for (size_t i = 0; i < 8; ++i) alpha[i] |= static_cast<uint32_t>(i * 16);  // blue byte
    Write("pic.tga", Tga(4, 2, colour));
    Write("pic_alpha.tga", Tga(4, 2, alpha));
    Write("pic_mask.bmp", MaskBmp({{true, false}}));

    RecordingRenderer r;
    auto img = r.CreateImage();
    // The extension named does not choose the reader: the TGA is found.
    ASSERT_TRUE(img->LoadFromFile("pic.png", "pic_alpha.tga"));
    EXPECT_EQ(img->GetWidth(), 4.0f);
    EXPECT_EQ(img->GetHeight(), 2.0f);
    EXPECT_TRUE(img->HasContent());
    EXPECT_EQ(img->GetFileName(), "pic.png");
    std::vector<uint32_t> out(8);
    // The second argument is the buffer size in bytes: 8 pixels of 4 bytes.
    ASSERT_TRUE(img->ReadPixels(out.data(), 32));
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], (colour[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(i * 16) << 24)) << i;

    ASSERT_TRUE(img->HasHitMask());
    // The 2 x 1 mask is stretched over the 4 x 2 picture, so x = 1 falls in mask column 0 and x =
    // 3 in column 1.
    EXPECT_TRUE(img->HitTest(1.0f, 1.0f));
    EXPECT_FALSE(img->HitTest(3.0f, 1.0f));

    // The image draws at its real size.
    r.DrawImageColor(img.get(), 10, 10, 0xFFFFFFFFu);
    ASSERT_EQ(r.triangles.size(), 1u);
    // Vertex 4 is the quad's bottom-right corner: 10 + 4 and 10 + 2.
    EXPECT_EQ(r.triangles[0].vertices[4].x, 14.0f);
    EXPECT_EQ(r.triangles[0].vertices[4].y, 12.0f);
}

TEST(HeadlessImage, MissingFileGivesACheckerboardAndFalse)
{
    // Nothing is written here, so the mount has to be asked for; the load then fails for the
    // missing file alone, even when this test runs by itself.
    Root();
    HeadlessImage img;
    EXPECT_FALSE(img.LoadFromFile("nothing_here.png", ""));
    EXPECT_EQ(img.GetWidth(), 32.0f);
    EXPECT_EQ(img.GetHeight(), 32.0f);
    EXPECT_EQ(img.PixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img.PixelAt(1, 0), 0xFF0000FFu);
    EXPECT_TRUE(img.HasContent());
}

TEST(HeadlessImage, CellOfALoadedPageLoadsIntoItsPlace)
{
    std::vector<uint32_t> cellPx = {1, 2, 3, 4, 5, 6};  // 3 x 2
    for (auto& p : cellPx) p |= 0xFF000000u;
    Write("cell.tga", Tga(3, 2, cellPx));

    auto page = std::make_shared<HeadlessImage>();
    std::vector<uint32_t> blank(16 * 16, 0);
    ASSERT_TRUE(page->CreateFromPixels(16, 16, blank.data()));
    HeadlessImage cell;
    ASSERT_TRUE(cell.SetTexture(page->GetTexture()));
    // Turned, the 3 x 2 picture covers 2 columns and 3 rows of the page from (5, 6).
    cell.SetAtlasPlacement(5, 6, true, 3, 2);
    ASSERT_TRUE(cell.LoadFromFile("cell.tga", ""));
    std::vector<uint32_t> out(6);
    ASSERT_TRUE(cell.ReadPixels(out.data(), 24));
    EXPECT_EQ(out, cellPx);
    // The load wrote into the shared page. The picture's first pixel sits in the cell's top-right
    // corner, at x = 5 + 2 - 1 = 6.
    EXPECT_EQ(page->GetHeadlessTexture()->PixelAt(5 + 1, 6), cellPx[0]);
}

TEST(NullRenderer, Answers)
{
    NullRenderer r;
    EXPECT_EQ(r.GetRendererKind(), -1);
    EXPECT_EQ(r.GetMaxTextureSize(), 2048);
    EXPECT_EQ(r.CreateTexture(), nullptr);
    EXPECT_TRUE(r.BeginFrame());
    EXPECT_TRUE(r.EndFrame());
    EXPECT_TRUE(r.SetTextureStage(99));
    EXPECT_EQ(r.GetClearColor(), 0xFFFFFFFFu);
    EXPECT_EQ(r.GetAlphaRef(), 255);
    EXPECT_EQ(r.GetFillMode(), 2);
    EXPECT_FALSE(r.SupportsRenderTargets());
    EXPECT_TRUE(r.SupportsNonPow2());
    EXPECT_EQ(r.GetViewScale(), LarkVector2(1, 1));
    EXPECT_EQ(r.GetClipRect(), FloatRect(0, 0, 0, 0));

    auto img = r.CreateImage();
    ASSERT_TRUE(img);
    // Unlike HeadlessImage, this one reports success for a missing file, with a size of 1 x 1 and
    // no texture.
    EXPECT_TRUE(img->LoadFromFile("missing.png", ""));
    EXPECT_EQ(img->GetWidthInt(), 1);
    EXPECT_EQ(img->GetHeightInt(), 1);
    EXPECT_FALSE(img->IsTextureLoaded());
    auto target = r.CreateTargetImage();
    EXPECT_TRUE(target->IsHidden());
    EXPECT_TRUE(r.CreateCombiner()->ApplyToStage(0));

    int x = 7, y = 8, w = 9, h = 10;
    // The arguments are left as they were, so the sum stays 7 + 8 + 9 + 10 = 34.
    r.GetViewport(x, y, w, h);
    EXPECT_EQ(x + y + w + h, 34);
    int s = 3, d = 4;
    r.GetBlendFunc(s, d);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(d, 4);

    EXPECT_EQ(r.GetView(), r.GetProjection());
    EXPECT_EQ(r.GetView(), r.GetWorld());
    EXPECT_EQ(*r.GetWorld(), Matrix4{});
}

TEST(RecordingRenderer, WorldStackAndStages)
{
    RecordingRenderer r;
    Matrix4 m = MakeTranslationMatrix4(1, 2, 3);
    r.SetWorld(&m);
    for (int i = 0; i < 63; ++i) r.PushWorldMatrix();
    EXPECT_EQ(r.GetWorldDepth(), 63);
    r.PushWorldMatrix();
    // The 64th push is ignored: depth and world matrix stay as they were. Extra pops likewise stop
    // at depth 0.
    EXPECT_EQ(r.GetWorldDepth(), 63);
    EXPECT_EQ(*r.GetWorld(), m);
    for (int i = 0; i < 70; ++i) r.PopWorldMatrix();
    EXPECT_EQ(r.GetWorldDepth(), 0);

    EXPECT_TRUE(r.SetTextureStage(7));
    EXPECT_FALSE(r.SetTextureStage(8));
    EXPECT_EQ(r.GetCurrentStage(), 7);

    EXPECT_TRUE(r.BeginFrame());
    EXPECT_FALSE(r.BeginFrame());
    EXPECT_TRUE(r.EndFrame());
    EXPECT_FALSE(r.EndFrame());
}

TEST(RecordingRenderer, KeepsItsStateButNoRecordsWhenAskedTo)
{
    RecordingRenderer r;
    r.keepRecords = false;
    r.SetBlendFunc(2, 3);
    RenderVertex triangle[3]{};
    LineVertex line[2]{};
    r.DrawTriangles(triangle, 3);
    r.DrawLineList(line, 2);
    r.DrawLineList3D(line, 2);
    r.EmitFilledQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(r.triangles.empty());
    EXPECT_TRUE(r.lines.empty());
    int src = 0;
    int dst = 0;
    r.GetBlendFunc(src, dst);
    EXPECT_EQ(src, 2);
    EXPECT_EQ(dst, 3);

    r.keepRecords = true;
    r.DrawTriangles(triangle, 3);
    r.DrawLineList(line, 2);
    EXPECT_EQ(r.CountCalls("DrawLineList"), 1u);
    EXPECT_EQ(r.triangles.size(), 1u);
    EXPECT_EQ(r.lines.size(), 1u);
}

TEST(HeadlessImage, MissingAlphaPictureAndMaskAreRememberedUntilTheSearchPathGrows)
{
    const std::filesystem::path root = Root();
    // Files left by an earlier run must go before the first load, since that load is what fixes
    // their absence in memory.
    std::filesystem::remove(root / "late_.tga");
    std::filesystem::remove(root / "late_mask.bmp");
    Write("late.tga", Tga(2, 1, {0xFF102030u, 0xFF405060u}));
    // Each call makes a new image, so whatever is remembered between loads lives outside the
    // image. A missing alpha picture does not fail the load; the pixels keep their own alpha.
    auto load = [] {
        auto img = std::make_shared<HeadlessImage>();
        EXPECT_TRUE(img->LoadFromFile("late.tga", "late_.tga"));
        return img;
    };
    EXPECT_EQ(load()->PixelAt(0, 0), 0xFF102030u);

    // Both appear in the mounted folder: not looked for again meanwhile.
    Write("late_.tga", Tga(2, 1, {0xFF000040u, 0xFF000080u}));
    Write("late_mask.bmp", MaskBmp({{true, false}}));
    std::shared_ptr<HeadlessImage> img = load();
    EXPECT_EQ(img->PixelAt(0, 0), 0xFF102030u);
    EXPECT_FALSE(img->HasHitMask());

    // A mount may bring any file: both are found.
    const std::filesystem::path empty = root / "empty";
    std::filesystem::create_directories(empty);
    // The new folder is empty, so it is the mount itself that ends the remembering, not its
    // contents. The alpha then comes from the blue bytes 0x40 and 0x80.
    ASSERT_EQ(1, MountArchive(empty.string().c_str(), nullptr, true));
    img = load();
    EXPECT_EQ(img->PixelAt(0, 0), 0x40102030u);
    EXPECT_EQ(img->PixelAt(1, 0), 0x80405060u);
    EXPECT_TRUE(img->HasHitMask());
}
