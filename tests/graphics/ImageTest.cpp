// Images, atlas cells, hit masks, combiners, textures and their size rules.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "framework/data/FileSystem.h"
#include "framework/data/Maths.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/graphics/TextureSize.h"
#include "framework/resources/ResourceManager.h"

using namespace Lark;

namespace {

// Opaque pixels that carry their own index, so a misplaced pixel shows where it came from. Values
// stay distinct up to 2^24 pixels; the largest picture here, 512 x 256, has 131072.
std::vector<uint32_t> Numbered(int w, int h)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i);
    return px;
}

// A texture whose two loaders succeed or fail on demand.
class ScriptedTexture : public ImageTexture {
public:
    bool fileOk = false;
    bool dataOk = false;
    // Keeps the loader calls in order, each tagged with the loader that got it, so a test can
    // check the sequence as well as the result.
    std::vector<std::string> tried;
    bool IsUploaded() const override { return false; }
    bool Upload() override { return false; }
    bool Resize(int, int) override { return false; }
    bool LoadFromFile(const std::string& p, int, int) override
    {
        tried.push_back("file:" + p);
        return fileOk;
    }
    bool CreateFromData(const std::string& p, int, int) override
    {
        tried.push_back("data:" + p);
        return dataOk;
    }
};

}  // namespace

TEST(Image, RotatedAtlasCellTextureCoordinates)
{
    auto page = std::make_shared<HeadlessImage>();
    auto px = Numbered(512, 256);
    ASSERT_TRUE(page->CreateFromPixels(512, 256, px.data()));
    HeadlessImage cell;
    ASSERT_TRUE(cell.SetTexture(page->GetTexture()));
    // Turned, the 100 x 50 image covers 50 columns and 100 rows of the page: x from 10 to 60, y
    // from 20 to 120. The corners below are numbered clockwise from the image's top left.
    cell.SetAtlasPlacement(10, 20, true, 100, 50);
    cell.UpdateTexCoords();
    const Quad& q = *cell.GetTexCoords();
    // The image's top-left corner is the cell's top-right corner.
    EXPECT_FLOAT_EQ(q.GetCorner(0).x, 60.0f / 512);
    EXPECT_FLOAT_EQ(q.GetCorner(0).y, 20.0f / 256);
    // Its top edge runs down the cell's right column.
    EXPECT_FLOAT_EQ(q.GetCorner(1).x, 60.0f / 512);
    EXPECT_FLOAT_EQ(q.GetCorner(1).y, 120.0f / 256);
    // The image's bottom-left corner lands on the cell's top left.
    EXPECT_FLOAT_EQ(q.GetCorner(3).x, 10.0f / 512);
    EXPECT_FLOAT_EQ(q.GetCorner(3).y, 20.0f / 256);

    cell.ClearAtlasPlacement();
    cell.UpdateTexCoords();
    // Without a placement the image keeps its 100 x 50 size but starts at the page's origin,
    // unturned, so its bottom-right corner is (100, 50).
    EXPECT_FLOAT_EQ(cell.GetTexCoords()->GetCorner(2).x, 100.0f / 512);
    EXPECT_FLOAT_EQ(cell.GetTexCoords()->GetCorner(2).y, 50.0f / 256);
}

TEST(Image, AtlasBlitAndReadBackGiveTheSamePixels)
{
    // Width and height differ so that a mix-up of the two in the turned case cannot pass
    // unnoticed.
    const int w = 100;
    const int h = 50;
    const auto src = Numbered(w, h);
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated" : "upright");
        auto page = std::make_shared<HeadlessImage>();
        std::vector<uint32_t> blank(512 * 256, 0);
        ASSERT_TRUE(page->CreateFromPixels(512, 256, blank.data()));
        HeadlessTexture* tex = page->GetHeadlessTexture();
        // Pixels go in through the texture and come back through the cell, so both directions must
        // agree on the turn.
        ASSERT_TRUE(tex->WritePixels(src.data(), w, h, 10, 20, rotated));
        if (rotated) {
            // The first source row ends up in the cell's right column.
            EXPECT_EQ(tex->PixelAt(10 + h - 1, 20), src[0]);
            // The end of the first source row is the bottom of the right column: x = 10 + 49 = 59,
            // y = 20 + 99 = 119.
            EXPECT_EQ(tex->PixelAt(10 + h - 1, 20 + w - 1), src[w - 1]);
        }
        HeadlessImage cell;
        ASSERT_TRUE(cell.SetTexture(page->GetTexture()));
        cell.SetAtlasPlacement(10, 20, rotated, w, h);
        std::vector<uint32_t> out(static_cast<size_t>(w) * h);
        // One byte short of the 20000 needed is refused.
        EXPECT_FALSE(cell.ReadPixels(out.data(), w * h * 4 - 1));
        ASSERT_TRUE(cell.ReadPixels(out.data(), w * h * 4));
        EXPECT_EQ(out, src);
        // PixelAt takes the image's own coordinates, turned or not: column 3 of row 7 is source
        // index 703.
        EXPECT_EQ(cell.PixelAt(3, 7), src[7 * w + 3]);
    }
}

TEST(Image, AtlasBlitRefusesCellsThatDoNotFit)
{
    // The page is filled with 7, a value the source pixels do not have, so a stray write would
    // show.
    std::vector<uint32_t> page(16 * 8, 7);
    const auto src = Numbered(4, 2);
    struct Case {
        int x, y;
        bool rotated, fits;
    };
    // Upright, the 4 x 2 source just fits at (12, 6), as 12 + 4 = 16 and 6 + 2 = 8. Turned it
    // needs 2 x 4 and just fits at (14, 4). Each refused case is one step past a single edge.
    const Case cases[] = {
        {12, 6, false, true}, {13, 6, false, false}, {12, 7, false, false}, {-1, 0, false, false},
        {14, 4, true, true},  {15, 4, true, false},  {14, 5, true, false},  {0, -1, true, false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> copy = page;
        EXPECT_EQ(BlitIntoAtlasPage(copy.data(), 16, 8, 16 * 4, src.data(), 4, 2, c.x, c.y, c.rotated),
                  c.fits)
            << c.x << "," << c.y << (c.rotated ? " rotated" : "");
        // A refused cell must leave the page untouched, so the bounds have to be settled before
        // the first pixel is written.
        if (!c.fits) {
            EXPECT_EQ(copy, page);
        }
    }
}

TEST(Image, MaskPaths)
{
    EXPECT_EQ(Image::MaskPathFor("images/button.png"), "images/button_mask.bmp");
    EXPECT_EQ(Image::MaskPathFor("images/button"), "images/button_mask.bmp");
    // A dot in a folder name is not an extension; the next case shows that only the last extension
    // is cut.
    EXPECT_EQ(Image::MaskPathFor("a.b/button"), "a.b/button_mask.bmp");
    EXPECT_EQ(Image::MaskPathFor("x.tar.gz"), "x.tar_mask.bmp");
}

TEST(Image, HitTesting)
{
    HeadlessImage img;
    auto px = Numbered(20, 10);
    ASSERT_TRUE(img.CreateFromPixels(20, 10, px.data()));
    // No mask: everything hits, also outside.
    EXPECT_TRUE(img.HitTest(5, 5));
    EXPECT_TRUE(img.HitTest(-50, 500));
    EXPECT_FALSE(img.HitMaskBit(0, 0));

    // A 2 x 1 mask covering the whole image: left half hits.
    img.SetHitMask(2, 1, {0x1u});
    EXPECT_TRUE(img.HasHitMask());
    EXPECT_TRUE(img.HitTest(0, 0));
    EXPECT_TRUE(img.HitTest(9.9f, 9.9f));
    EXPECT_FALSE(img.HitTest(10, 0));
    // With a mask set, a point outside the image misses, the reverse of the case without one.
    EXPECT_FALSE(img.HitTest(25, 5));
    EXPECT_FALSE(img.HitMaskBit(2, 0));
    EXPECT_FALSE(img.HitMaskBit(0, 1));

    // An undersized bit list is not taken.
    img.SetHitMask(64, 2, {0xFFFFFFFFu});
    EXPECT_FALSE(img.HasHitMask());
}

TEST(Image, SizesFromTheResource)
{
    HeadlessImage img;
    auto px = Numbered(200, 100);
    ASSERT_TRUE(img.CreateFromPixels(200, 100, px.data()));
    EXPECT_EQ(img.GetWidth(), 200.0f);

    ResourceManager::ImageRes res;
    res.iPhoneSpecific = true;
    res.iPhoneScale = 2.0f;
    res.rows = 2;
    res.cols = 4;
    res.HotSpotX = 3;
    res.HotSpotY = 4;
    img.SetResource(&res);
    // The scale of 2 halves the 200 x 100 pixels to 100 x 50. Four columns and two rows then give
    // cells of 25 x 25.
    EXPECT_EQ(img.GetWidth(), 100.0f);
    EXPECT_EQ(img.GetHeight(), 50.0f);
    EXPECT_EQ(res.W, 100.0f);  // stored in the resource
    EXPECT_EQ(res.H, 50.0f);
    EXPECT_EQ(img.GetWidthInt(), 100);
    EXPECT_EQ(img.GetCellWidth(), 25.0f);
    EXPECT_EQ(img.GetCellHeight(), 25.0f);
    EXPECT_EQ(img.GetHotSpotX(), 3);
    EXPECT_EQ(img.GetHotSpotY(), 4);

    ResourceManager::ImageRes plain;
    // With no scale the pixel size counts and W stays at -1. The image keeps the pointer and does
    // not copy the resource, so a W set afterwards is seen by the next GetWidth.
    img.SetResource(&plain);
    EXPECT_EQ(img.GetWidth(), 200.0f);
    EXPECT_EQ(plain.W, -1.0f);
    plain.W = 33.3f;
    EXPECT_EQ(img.GetWidth(), 33.3f);
    EXPECT_EQ(img.GetWidthInt(), 33);

    // Without a resource, cell and hot spot queries answer 0.
    img.SetResource(nullptr);
    EXPECT_EQ(img.GetAnimCell(123), 0);
    EXPECT_EQ(img.GetHotSpotX(), 0);
}

TEST(Image, MaterialIdentity)
{
    HeadlessImage a;
    HeadlessImage b;
    HeadlessCombiner c;
    EXPECT_FALSE(a.IsSameMaterial(nullptr));
    EXPECT_TRUE(a.IsSameMaterial(&a));
    // Two empty images are still different materials: identity counts, not content. A combiner
    // also matches either of the images it was given.
    EXPECT_FALSE(a.IsSameMaterial(&b));
    EXPECT_EQ(c.GetAlphaMode(), 2);
    c.SetMaterials(&a, &b);
    EXPECT_TRUE(c.IsSameMaterial(&c));
    EXPECT_TRUE(c.IsSameMaterial(&a));
    EXPECT_TRUE(c.IsSameMaterial(&b));
    EXPECT_FALSE(c.IsSameMaterial(nullptr));
    HeadlessImage other;
    EXPECT_FALSE(c.IsSameMaterial(&other));
}

TEST(Image, ResetAndSourceFiles)
{
    HeadlessImage img;
    auto px = Numbered(64, 32);
    ASSERT_TRUE(img.CreateFromPixels(64, 32, px.data()));
    // Missing files do no harm to the pixels already there: the name is kept, no mask is found and
    // the image still has its own texture.
    img.SetSourceFiles("no/such/file.png", "no/such/alpha.png");
    EXPECT_EQ(img.GetStageCount(), 1);
    EXPECT_TRUE(img.HasPow2OwnTexture());
    EXPECT_EQ(img.GetFileName(), "no/such/file.png");
    EXPECT_FALSE(img.HasHitMask());

    // The qualified call runs the base class version even if a derived class overrides it. The
    // size afterwards is 1, not 0.
    img.Image::Reset();
    EXPECT_EQ(img.GetPixelWidth(), 1);
    EXPECT_EQ(img.GetStageCount(), 0);
    EXPECT_TRUE(img.GetFileName().empty());
    EXPECT_EQ(img.PassThrough(42), 42);
}

TEST(ImageTexture, LoadTriesFileThenData)
{
    ScriptedTexture t;
    t.SetStamp(5);
    EXPECT_FALSE(t.Load("pic", 4, 4, 9));
    EXPECT_EQ(t.tried, (std::vector<std::string>{"file:pic", "data:pic"}));
    // A failed load leaves version 0 although the stamp is 5, while the hint is kept all the same.
    // Only the successful load below takes the stamp as its version.
    EXPECT_EQ(t.GetVersion(), 0);
    EXPECT_EQ(t.GetHint(), 9);
    t.dataOk = true;
    EXPECT_TRUE(t.Load("pic", 4, 4, 1));
    EXPECT_EQ(t.GetVersion(), 5);
    EXPECT_EQ(t.NextVersion(), 6);
}

TEST(TextureSize, RulesFollowTheRenderer)
{
    RecordingRenderer r;
    r.maxTextureSize = 1024;
    struct Case {
        int w, h;
        bool pow2Only;
        bool ok;
    };
    // The limit of 1024 is inclusive and holds for each side: 1024 x 1 passes, 16 x 1025 does not.
    // 2048 x 2 fails on size alone, since other sizes are allowed there.
    const Case cases[] = {
        {256, 256, true, true},  {300, 200, true, false}, {300, 200, false, true},
        {1024, 1, true, true},   {2048, 2, false, false}, {0, 16, false, false},
        {-4, 16, false, false},  {16, 1025, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckTextureSize(&r, c.w, c.h, !c.pow2Only), c.ok) << c.w << "x" << c.h;

    r.nonPow2 = false;
    EXPECT_FALSE(CanCreate(&r, 300, 200));
    r.nonPow2 = true;
    EXPECT_TRUE(CanCreate(&r, 300, 200));
    EXPECT_FALSE(CanCreate(nullptr, 16, 16));

    // Through the current renderer, as the textures use it.
    EXPECT_FALSE(CanCreate(16, 16));
    ScopedGraphicsHost host(&r);
    EXPECT_TRUE(CanCreate(300, 200));
    HeadlessTexture tex;
    EXPECT_TRUE(tex.Resize(300, 200));
    EXPECT_EQ(tex.GetMemorySize(), 300 * 200 * 4);
    r.nonPow2 = false;
    // The refused Resize leaves the 300 x 200 texture readable. A 4-wide read at x = 298 would end
    // at 302, beyond its width.
    EXPECT_FALSE(tex.Resize(300, 200));
    EXPECT_TRUE(tex.ReadRect(0, 0, 4, 4, std::vector<uint32_t>(16).data()));
    EXPECT_FALSE(tex.ReadRect(298, 0, 4, 4, std::vector<uint32_t>(16).data()));

    EXPECT_EQ(NextPowerOfTwo(300), 512);
    EXPECT_EQ(NextPowerOfTwo(512), 512);
    EXPECT_EQ(NextPowerOfTwo(0), 1);
}

TEST(HeadlessImage, RenderTargetsRoundUpToPowersOfTwo)
{
    RecordingRenderer r;
    ScopedGraphicsHost host(&r);
    auto target = r.CreateTargetImage();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->IsHidden());
    EXPECT_TRUE(target->HasContent());
    ASSERT_TRUE(target->Create(300, 100));
    // 300 grows to 512 and 100 to 128. The texture coordinates cover just the part asked for, so
    // the padding is not drawn.
    EXPECT_EQ(target->GetTexture()->GetWidth(), 512);
    EXPECT_EQ(target->GetTexture()->GetHeight(), 128);
    EXPECT_FLOAT_EQ(target->GetTexCoords()->GetCorner(2).x, 300.0f / 512);
    EXPECT_FLOAT_EQ(target->GetTexCoords()->GetCorner(2).y, 100.0f / 128);
}
