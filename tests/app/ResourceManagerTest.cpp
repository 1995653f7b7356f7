// The resource manager as the framework uses it: manifests (and the errors
// they can hold), group handles, loading group by group, and animation cells.

#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>

#include "datafiles/TestFiles.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"

namespace {

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = lark_test::MakeTempDir("appstart_rm");
        if (PHYSFS_isInit()) DeinitFileSystem();
        ASSERT_TRUE(InitFileSystem("tests_app"));
        ASSERT_EQ(MountArchive(dir.c_str(), nullptr, false), 1);
        Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
    }
    void TearDown() override {
        Lark::ResourceManager::SetImageFactory(nullptr);
        DeinitFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    bool Load(const std::string& name, const std::string& xml) {
        lark_test::WriteBytes(dir / name, xml);
        return rm.LoadResourceManifest(name);
    }
    std::filesystem::path dir;
    Lark::ResourceManager rm;
};

TEST_F(ResourceManagerTest, BrokenManifestsFailWithAMessageNamingTheFile) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<Other/>", "Expecting ResourceManifest"},
        {"<ResourceManifest><Resources><Image path='a'/></Resources></ResourceManifest>", "No group id"},
        {"<ResourceManifest><Resources id='G'><Image id='x'/></Resources></ResourceManifest>", "No path"},
        {"<ResourceManifest><Resources id='G'><Image path='a' anim='Loop'/></Resources></ResourceManifest>",
         "Invalid animation type."},
        {"<ResourceManifest><Resources id='G'><Image path='a'/><Image path='b/a.png'/></Resources></ResourceManifest>",
         "already defined"},
        {"<ResourceManifest><Resources id='G'><Image path='a'", "broken.xml"},
        {"", "broken.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Lark::ResourceManager fresh;
        lark_test::WriteBytes(dir / "broken.xml", c.xml);
        EXPECT_FALSE(fresh.LoadResourceManifest("broken.xml"));
        EXPECT_NE(fresh.GetLastError().find(c.message), std::string::npos) << fresh.GetLastError();
    }
    EXPECT_FALSE(rm.LoadResourceManifest("missing.xml"));
    EXPECT_NE(rm.GetLastError().find("missing.xml"), std::string::npos);
}

TEST_F(ResourceManagerTest, DefaultsIdsAndGroupsCarryAcrossSections) {
    ASSERT_TRUE(Load("m1.xml",
                     "<ResourceManifest><Resources id='Menu'>"
                     "<SetDefaults path='images\\' idprefix='IMAGE_'/>"
                     "<Image path='button.png' rows='2' cols='3' HotSpotX='4' W='10'/>"
                     "<Image id='BG' path='back'/>"
                     "</Resources></ResourceManifest>"))
        << rm.GetLastError();
    ASSERT_TRUE(Load("m2.xml", "<ResourceManifest><Resources><Sound path='click'/></Resources></ResourceManifest>"))
        << rm.GetLastError();
    Lark::ResourceManager::ImageRes* button = rm.FindImageRes("IMAGE_button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->path, "images/button.png");
    EXPECT_EQ(button->group, "Menu");
    EXPECT_EQ(button->rows, 2);
    EXPECT_EQ(button->cols, 3);
    EXPECT_EQ(button->HotSpotX, 4);
    EXPECT_FLOAT_EQ(button->W, 10.0f);
    EXPECT_FLOAT_EQ(button->H, -1.0f);
    EXPECT_NE(rm.FindImageRes("IMAGE_BG"), nullptr);
    // The second manifest's section keeps the group of the first.
    EXPECT_EQ(rm.CountGroupResources("Menu"), 3);
}

TEST_F(ResourceManagerTest, LastHandleOfALoadedGroupUnloadsIt) {
    std::vector<uint32_t> pixels(4 * 2, 0xFF00FF00u);
    ASSERT_TRUE(Load("m.xml",
                     "<ResourceManifest><Resources id='Pics'><Image id='DOT' path='dot.tga'/></Resources>"
                     "</ResourceManifest>"));
    // A 4 x 2 uncompressed, top-left TGA.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    tga.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    lark_test::WriteBytes(dir / "dot.tga", tga);

    std::shared_ptr<Lark::cResInstance> handle = rm.GetResGroup("Pics");
    EXPECT_EQ(rm.GetResGroup("Pics"), handle);
    handle->LoadNow();
    EXPECT_TRUE(handle->IsLoaded());
    ASSERT_NE(rm.FindImageRes("DOT")->image, nullptr);
    EXPECT_EQ(rm.GetImagePtr("DOT")->GetWidthInt(), 4);
    EXPECT_EQ(rm.GetImagePtr("DOT")->GetResource(), rm.FindImageRes("DOT"));
    {
        Lark::cResInstance second = rm.AcquireResGroup("Pics");
        handle.reset();
        EXPECT_NE(rm.FindImageRes("DOT")->image, nullptr);
    }
    EXPECT_EQ(rm.FindImageRes("DOT")->image, nullptr);
    EXPECT_EQ(rm.GetImage(""), nullptr);
    EXPECT_EQ(rm.GetSoundId(""), -1);
}

TEST(AnimInfoTest, CellsFollowTheAnimationType) {
    Lark::AnimInfo loop;
    loop.type = 3;
    loop.frameDelay = 10;
    loop.Compute(3, 0, 0, 0);
    EXPECT_EQ(loop.totalTime, 30);
    EXPECT_EQ(loop.GetCell(0), 0);
    EXPECT_EQ(loop.GetCell(15), 1);
    EXPECT_EQ(loop.GetCell(35), 0);

    Lark::AnimInfo pingpong;
    pingpong.type = 2;
    pingpong.Compute(3, 0, 0, 0);
    EXPECT_EQ(pingpong.frameMap, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_EQ(pingpong.GetCell(3), 1);

    Lark::AnimInfo once;
    once.type = 1;
    once.Compute(3, 0, 0, 0);
    EXPECT_EQ(once.GetCell(100), 2);

    Lark::AnimInfo none;
    EXPECT_EQ(none.GetCell(50), 0);
}

}  // namespace
