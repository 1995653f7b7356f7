// Atlas descriptions: which files are read, the sizes and texture names of
// their atlases, cells that place records, images cut from a real page, and
// the fall-back to an image's own file when the page does not load.

#include "ResourceFixture.h"
#include "framework/graphics/Image.h"

namespace {

using Lark::ResourceManager;

// Records the pages asked for; a page can be made to fail.
class PageManager : public ResourceManager {
public:
    // The arguments of one page request, kept in the order in which the requests arrive.
    struct Page {
        std::string path;
        int width;
        int height;
        bool hq;
    };
    std::vector<Page> pages;
    // When set, requests are still recorded but report failure without reaching the base class.
    bool failPages = false;

protected:
    bool LoadAtlasTexture(const std::shared_ptr<Lark::ImageTexture>& texture, const std::string& path, int width,
                          int height, bool hq) override {
        // Recorded before the outcome is known, so the tests can count failed requests as well as
        // good ones.
        pages.push_back({path, width, height, hq});
        if (failPages) return false;
        return ResourceManager::LoadAtlasTexture(texture, path, width, height, hq);
    }
};

class AtlasTest : public restest::Fixture<PageManager> {
protected:
    void SetUp() override {
        // Runs first, because the calls below already use rm.
        restest::Fixture<PageManager>::SetUp();
        // Descriptions are read from atl, while their pages are looked for in tex.
        rm->SetAtlasFolder("atl");
        rm->SetAtlasImageFolder("tex");
        // Defines four images, of which just B has the hq format. None has a file of its own until
        // a test writes one. If this fails, the test body does not run.
        ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='G'>"
                                  "<Image id='A' path='img/a'/><Image id='B' path='img/b' format='hq'/>"
                                  "<Image id='C' path='img/c'/><Image id='D' path='img/d'/>"
                                  "</Resources></ResourceManifest>"));
    }
    // A 4 x 2 page: left half red, right half blue.
    void WritePage(const std::string& name) {
        std::vector<uint32_t> pixels(8);
        // i % 4 is the column: columns 0 and 1 are red, 2 and 3 blue, in both rows. Colours are
        // written as alpha, red, green, blue.
        for (int i = 0; i < 8; ++i) pixels[i] = (i % 4 < 2) ? 0xFFFF0000u : 0xFF0000FFu;
        Write(name, restest::Tga(4, 2, 0, pixels));
    }
};

// A page is named after its description plus the number of its atlas, counted from 1. In a
// MetaAtlas the number of the set comes first and empty sets count, so the third set's first atlas
// ends in 3_1. Sizes are rounded up to a power of two.
TEST_F(AtlasTest, TextureNamesAndSizesOfSetsAndMetaAtlases) {
    Write("atl/menu.xml",
          "<AtlasSet><Atlas width='1000' height='513'><Image path='img/a' X='0' Y='0' W='2' H='2'/></Atlas>"
          "<Atlas height='0x10'><Image path='img/b' X='0' Y='0'/></Atlas></AtlasSet>");
    Write("atl/menu_auto_png.xml",
          "<MetaAtlas><AtlasSet/><AtlasSet/><AtlasSet><Atlas width='2' height='2'>"
          "<Image path='img/c' X='1' Y='1' W='1' H='1'/></Atlas></AtlasSet></MetaAtlas>");
    // One name covers several files: this call reads both menu.xml and menu_auto_png.xml.
    EXPECT_TRUE(rm->LoadAtlasDescriptions("menu"));
    // No page files here: each image asks for its page, then its own file.
    testing::internal::CaptureStderr();
    // Pages are requested when an image is, not when descriptions are loaded, so the requests come
    // in the order A, B, C.
    for (const char* id : {"A", "B", "C"}) rm->GetImage(id);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rm->pages.size(), 3u);
    EXPECT_EQ(rm->pages[0].path, "tex/menu1");
    // 1000 and 513 both go up to 1024, the next power of two.
    EXPECT_EQ(rm->pages[0].width, 1024);
    EXPECT_EQ(rm->pages[0].height, 1024);
    EXPECT_FALSE(rm->pages[0].hq);
    EXPECT_EQ(rm->pages[1].path, "tex/menu2");
    // The atlas gives no width, which becomes 1. Its height of 0x10 is read as hexadecimal, 16.
    EXPECT_EQ(rm->pages[1].width, 1);
    EXPECT_EQ(rm->pages[1].height, 16);
    // Comes from the format of image B, since the description itself says nothing about quality.
    EXPECT_TRUE(rm->pages[1].hq);
    EXPECT_EQ(rm->pages[2].path, "tex/menu_auto_png3_1");
}

TEST_F(AtlasTest, OnlyTheHqDescriptionIsEnoughAndBrokenOnesArePassedOver) {
    // No file goes by this name in any form, so nothing was read and the result is false.
    EXPECT_FALSE(rm->LoadAtlasDescriptions("none"));
    Write("atl/ui_auto_pnghq.xml", "<AtlasSet><Atlas width='4' height='4'><Image path='img/a' X='0' Y='0'/>"
                                   "</Atlas></AtlasSet>");
    // The plain ui.xml does not exist, yet one readable description is enough for success.
    EXPECT_TRUE(rm->LoadAtlasDescriptions("ui"));
    EXPECT_NE(rm->FindImageRes("A")->atlasPlacement, nullptr);

    struct Case {
        const char* name;
        const char* xml;
    };
    // In "past the edge" the cell ends at 2 + 3 = 5 on a page 4 wide. The turned cell would fit
    // lying down, but turned it is 2 wide and 6 high on a page 4 high.
    const Case broken[] = {
        {"root", "<Atlases/>"},
        {"missing X", "<AtlasSet><Atlas width='4' height='4'><Image path='img/b' Y='0'/></Atlas></AtlasSet>"},
        {"not a number", "<AtlasSet><Atlas width='4' height='4'><Image path='img/b' X='1px' Y='0'/></Atlas></AtlasSet>"},
        {"ID not empty", "<AtlasSet><Atlas width='4' height='4'><Image path='img/b' X='0' Y='0'><ID id='B'>x</ID>"
                         "</Image></Atlas></AtlasSet>"},
        {"text in an atlas", "<AtlasSet><Atlas width='4' height='4'>words</Atlas></AtlasSet>"},
        {"cut short", "<AtlasSet><Atlas width='4' height='4'><Image path='img/b' X='0' Y='0'>"},
        // Cells must lie inside their page, turned or not.
        {"past the edge", "<AtlasSet><Atlas width='4' height='4'><Image path='img/b' X='2' Y='0' W='3' H='1'/>"
                          "</Atlas></AtlasSet>"},
        {"turned past the edge", "<AtlasSet><Atlas width='8' height='4'><Image path='img/b' X='0' Y='0' W='6' "
                                 "H='2' rot='true'/></Atlas></AtlasSet>"},
        {"negative", "<AtlasSet><Atlas width='4' height='4'><Image path='img/b' X='-1' Y='0'/></Atlas></AtlasSet>"},
    };
    for (const Case& c : broken) {
        // The same file is overwritten in each round, so a placement left by one case would show
        // up in the next.
        Write("atl/bad.xml", c.xml);
        testing::internal::CaptureStderr();
        // The name may also be given with its .xml ending.
        EXPECT_FALSE(rm->LoadAtlasDescriptions("bad.xml")) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("atl/bad.xml"), std::string::npos) << c.name;
        // A broken description places nothing, even where the cell for B was complete before the
        // fault, as in "cut short".
        EXPECT_EQ(rm->FindImageRes("B")->atlasPlacement, nullptr) << c.name;
    }
}

// Loads two descriptions in turn and follows how records move between atlases. The cell counts
// show whether an atlas gives up the cells it loses.
TEST_F(AtlasTest, CellsPlaceRecordsAndTheLaterPlacementWins) {
    Write("atl/first.xml",
          "<AtlasSet><Atlas width='4' height='4'>"
          "<Image path='img/a' X='0' Y='0' W='1' H='1'><ID id='A'/><Other><ID id='C'/></Other><ID id='NEW'/></Image>"
          "<Image path='img/b' X='1' Y='0' W='1' H='1'><ID id='B'/></Image>"
          "<Image path='IMG\\C' X='2' Y='0' W='1' H='1'/>"
          "<Image path='img/loose' X='3' Y='0' W='1' H='1'/>"
          "</Atlas></AtlasSet>");
    EXPECT_TRUE(rm->LoadAtlasDescriptions("first"));
    const ResourceManager::ImageRes* a = rm->FindImageRes("A");
    const ResourceManager::ImageRes* b = rm->FindImageRes("B");
    const ResourceManager::ImageRes* c = rm->FindImageRes("C");
    ASSERT_TRUE(a->atlasPlacement && b->atlasPlacement && c->atlasPlacement);
    // Keeps the first atlas within reach, so its count can still be read after A has moved to the
    // second.
    std::shared_ptr<ResourceManager::AtlasDesc> first = a->atlasPlacement->atlas;
    // The count is of cells, not of ids: the first cell lists several ids and still adds 1.
    EXPECT_EQ(first->cellCount, 4);
    // An id the path does not have: defined from the path, but not placed.
    EXPECT_FALSE(rm->IsImageDefined("NEW"));
    // A cell without ids places the record found by its path, or defines one.
    EXPECT_EQ(c->atlasPlacement->X, 2);
    // A path that no record has becomes the id of a new one.
    ASSERT_TRUE(rm->IsImageDefined("img/loose"));
    EXPECT_NE(rm->FindImageRes("img/loose")->atlasPlacement, nullptr);

    // Two ids in one cell share one image object; the cell counts once.
    Write("atl/second.xml", "<AtlasSet><Atlas width='8' height='8'>"
                            "<Image path='img/a' X='4' Y='4' W='2' H='2'><ID id='A'/></Image>"
                            "<Image path='img/d' X='0' Y='0' W='1' H='1'><ID id='D'/><ID id='D'/></Image>"
                            "</Atlas></AtlasSet>");
    EXPECT_TRUE(rm->LoadAtlasDescriptions("second"));
    // A has moved to the second atlas, so the first goes from 4 cells to 3.
    EXPECT_EQ(first->cellCount, 3);
    EXPECT_EQ(a->atlasPlacement->X, 4);
    // One cell for A and one for D, whose id is listed twice.
    EXPECT_EQ(a->atlasPlacement->atlas->cellCount, 2);
    EXPECT_NE(a->atlasPlacement->atlas, first);
}

TEST_F(AtlasTest, ImagesAreCutFromTheirPage) {
    // The page for the first atlas of "cut" is tex/cut1; the request leaves out the .tga ending.
    WritePage("tex/cut1.tga");
    Write("atl/cut.xml", "<AtlasSet><Atlas width='4' height='2'>"
                         "<Image path='img/a' X='0' Y='0' W='2' H='2'/><Image path='img/b' X='2' Y='0' W='2' H='2'/>"
                         "<Image path='img/c' X='1' Y='0' W='2' H='1' rot='1'/></Atlas></AtlasSet>");
    ASSERT_TRUE(rm->LoadAtlasDescriptions("cut"));
    auto* a = dynamic_cast<Lark::HeadlessImage*>(rm->GetImagePtr("A"));
    auto* b = dynamic_cast<Lark::HeadlessImage*>(rm->GetImagePtr("B"));
    auto* c = dynamic_cast<Lark::HeadlessImage*>(rm->GetImagePtr("C"));
    // The casts give null for a missing image as well as for one of another type, so this check
    // covers both before the pointers are used.
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->IsAtlasCell());
    EXPECT_EQ(a->GetWidthInt(), 2);
    // A covers the left, red half of the page, and B below the right, blue half.
    EXPECT_EQ(a->PixelAt(1, 1), 0xFFFF0000u);
    EXPECT_EQ(b->PixelAt(0, 0), 0xFF0000FFu);
    // A turned cell reports its upright size of 2 by 1, although it takes up 1 by 2 on the page.
    // The value '1' for rot turns it just as 'true' does.
    EXPECT_EQ(c->GetWidthInt(), 2);
    EXPECT_EQ(c->GetHeightInt(), 1);
    // The page loaded once and is shared while its images live.
    EXPECT_EQ(rm->pages.size(), 1u);
    EXPECT_EQ(a->GetTexture(), b->GetTexture());
    // Once the image has been loaded, its record no longer holds the placement.
    EXPECT_EQ(rm->FindImageRes("A")->atlasPlacement, nullptr);
}

TEST_F(AtlasTest, ATransientImageByIdIsThePlacedCellAsItIs) {
    WritePage("tex/cut1.tga");
    Write("atl/cut.xml", "<AtlasSet><Atlas width='4' height='2'>"
                         "<Image path='img/a' X='0' Y='0' W='2' H='2'/></Atlas></AtlasSet>");
    ASSERT_TRUE(rm->LoadAtlasDescriptions("cut"));
    // The image object exists as soon as the cell is placed, before its page has been read.
    const std::shared_ptr<Lark::Image> placed = rm->FindImageRes("A")->image;
    ASSERT_NE(placed, nullptr);
    // By id the cell's image comes back as it is: no page is loaded for it.
    EXPECT_EQ(rm->GetImageTransient("A"), placed);
    EXPECT_TRUE(rm->pages.empty());
    EXPECT_FALSE(rm->FindImageRes("A")->loaded);
    EXPECT_EQ(rm->FindImageRes("A")->image, placed);
    // An ordinary request loads it from its page.
    EXPECT_EQ(rm->GetImage("A"), placed);
    EXPECT_EQ(rm->pages.size(), 1u);
    EXPECT_EQ(rm->GetImageTransient("A"), placed);
}

// An image whose page fails falls back to the file at its own path. A and B have such files in
// colours of their own, while C has none.
TEST_F(AtlasTest, APageThatFailsLeavesEachImageToItsOwnFile) {
    rm->failPages = true;
    Write("img/a.tga", restest::Tga(2, 2, 0xFF00FF00u));
    Write("img/b.tga", restest::Tga(2, 2, 0xFFFFFF00u));
    Write("atl/fail.xml", "<AtlasSet><Atlas width='4' height='2'>"
                          "<Image path='img/a' X='0' Y='0' W='2' H='2'/><Image path='img/b' X='2' Y='0' W='2' H='2'/>"
                          "<Image path='img/c' X='0' Y='0' W='1' H='1'/></Atlas></AtlasSet>");
    ASSERT_TRUE(rm->LoadAtlasDescriptions("fail"));
    testing::internal::CaptureStderr();
    auto* a = dynamic_cast<Lark::HeadlessImage*>(rm->GetImagePtr("A"));
    auto* b = dynamic_cast<Lark::HeadlessImage*>(rm->GetImagePtr("B"));
    // With neither page nor file there is no image, and the result is null.
    EXPECT_EQ(rm->GetImagePtr("C"), nullptr);
    const std::string reported = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(a && b);
    // The green of A's own file, which shows that the pixels did not come from the page.
    EXPECT_EQ(a->PixelAt(0, 0), 0xFF00FF00u);
    EXPECT_EQ(b->PixelAt(1, 1), 0xFFFFFF00u);
    // The blank page stays alive with its images: asked once.
    EXPECT_EQ(rm->pages.size(), 1u);
    // Both steps are reported: the page that failed, and the image that could not be loaded from
    // its own file either.
    EXPECT_NE(reported.find("tex/fail1"), std::string::npos);
    EXPECT_NE(reported.find("Failed to load image: img/c"), std::string::npos);
}

}  // namespace
