// The resource manager as the framework uses it: manifests (and the errors
// they can hold), group handles, loading group by group, and animation cells.

#include <gtest/gtest.h>
#include <physfs.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <future>

#include "datafiles/TestFiles.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"

namespace {

// Feeds a ResourceManager small manifests and images written into a temporary folder, and checks
// what it defines, loads, frees and reports. The fixture mounts that folder as the file system and
// installs an image factory, so loading makes headless images; Load writes a manifest there and
// parses it at once. One test swaps in a factory for images that question the manager during a
// read, and shares its globals with them. The animation test at the end needs none of this and
// works on AnimInfo directly.
std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

// A 4 x 2 uncompressed, top-left TGA.
std::string SmallTga() {
    std::vector<uint32_t> pixels(4 * 2, 0xFF00FF00u);
    // The 18-byte header starts as zeros, so the fields not set below, such as the high bytes of
    // width and height, stay 0. With 8 pixels of 4 bytes the file is 50 bytes long.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    tga.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    return tga;
}

// While it reads its file, another thread asks the manager something: that
// must not wait for the read (a drawing main thread holds the renderer's
// lock, which reading an image takes, and asks the manager for images).
Lark::ResourceManager* g_probed = nullptr;
int g_blockedReads = 0;
// Kept until the load is over, so that a question that had to wait cannot
// hold the reading thread up.
std::vector<std::future<bool>> g_questions;
// While g_probed is set, a load first puts a question to the manager from another thread and waits
// up to ten seconds for it to return; the answer itself does not matter. If the manager were
// locked during the read, the question could not finish before the load did, and would count as
// blocked.
class ProbingImage : public Lark::HeadlessImage {
public:
    bool LoadFromFile(const std::string& path, const std::string& alphaPath) override {
        if (g_probed) {
            g_questions.push_back(
                std::async(std::launch::async, [] { return g_probed->IsImageDefined("DOT"); }));
            if (g_questions.back().wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                ++g_blockedReads;
        }
        return Lark::HeadlessImage::LoadFromFile(path, alphaPath);
    }
};
std::shared_ptr<Lark::Image> MakeProbingImage() { return std::make_shared<ProbingImage>(); }

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = lark_test::MakeTempDir("appstart_rm");
        // PhysFS has one state per process, so one left initialised by an earlier test is closed
        // first.
        if (PHYSFS_isInit()) DeinitFileSystem();
        ASSERT_TRUE(InitFileSystem("tests_app"));
        // A folder is mounted, not a packed archive, so files the tests write into it later can be
        // read through the mount.
        ASSERT_EQ(MountArchive(dir.c_str(), nullptr, false), 1);
        Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
    }
    void TearDown() override {
        // The factory is static and would otherwise carry over into later tests.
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
    // A new fixture object is made for each test, so definitions and errors do not carry over.
    Lark::ResourceManager rm;
};

TEST_F(ResourceManagerTest, BrokenManifestsFailWithAMessageNamingTheFile) {
    struct Case {
        const char* xml;
        const char* message;
    };
    // Each message is a part of the expected error text. The images 'a' and 'b/a.png' clash
    // because an id left out is taken from the file name without folder and extension. 65536 x
    // 65536 is 2^32, which wraps to 0 in 32 bits; 40000 x 40000 is 1.6 billion, which still fits
    // an int and must be refused for its size. The last two have no message of their own to match,
    // so the file name is looked for.
    const Case cases[] = {
        {"<Other/>", "Expecting ResourceManifest"},
        {"<ResourceManifest><Resources><Image path='a'/></Resources></ResourceManifest>", "No group id"},
        {"<ResourceManifest><Resources id='G'><Image id='x'/></Resources></ResourceManifest>", "No path"},
        {"<ResourceManifest><Resources id='G'><Image path='a' anim='Loop'/></Resources></ResourceManifest>",
         "Invalid animation type."},
        {"<ResourceManifest><Resources id='G'><Image path='a'/><Image path='b/a.png'/></Resources></ResourceManifest>",
         "already defined"},
        // A cell count past int (or just absurdly large) would wrap or ask for
        // gigabytes of frame tables.
        {"<ResourceManifest><Resources id='G'><Image path='a' rows='65536' cols='65536' anim='loop'/>"
         "</Resources></ResourceManifest>",
         "Too many animation cells."},
        {"<ResourceManifest><Resources id='G'><Image path='a' rows='40000' cols='40000' anim='once'/>"
         "</Resources></ResourceManifest>",
         "Too many animation cells."},
        {"<ResourceManifest><Resources id='G'><Image path='a'", "broken.xml"},
        {"", "broken.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // A manager keeps its error and its definitions, so each case gets its own.
        Lark::ResourceManager fresh;
        lark_test::WriteBytes(dir / "broken.xml", c.xml);
        EXPECT_FALSE(fresh.LoadResourceManifest("broken.xml"));
        EXPECT_NE(fresh.GetLastError().find(c.message), std::string::npos) << fresh.GetLastError();
    }
    EXPECT_FALSE(rm.LoadResourceManifest("missing.xml"));
    EXPECT_NE(rm.GetLastError().find("missing.xml"), std::string::npos);
}

TEST_F(ResourceManagerTest, DefaultsIdsAndGroupsCarryAcrossSections) {
    // The defaults apply to both images: the backslash becomes a slash, 'button.png' turns into
    // images/button.png with the id IMAGE_button, and the id given as BG also takes the prefix.
    ASSERT_TRUE(Load("m1.xml",
                     "<ResourceManifest><Resources id='Menu'>"
                     "<SetDefaults path='images\\' idprefix='IMAGE_'/>"
                     "<Image path='button.png' rows='2' cols='3' HotSpotX='4' W='10'/>"
                     "<Image id='BG' path='back'/>"
                     "</Resources></ResourceManifest>"))
        << rm.GetLastError();
    // Without an id this section would fail in a new manager with "No group id"; here it joins
    // Menu, whose count becomes two images and one sound.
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
        // A second, separate hold on the group: dropping the first handle leaves the image loaded,
        // and the end of this block releases the last one.
        Lark::cResInstance second = rm.AcquireResGroup("Pics");
        handle.reset();
        EXPECT_NE(rm.FindImageRes("DOT")->image, nullptr);
    }
    // Only the image is freed; the definition stays and can still be looked up.
    EXPECT_EQ(rm.FindImageRes("DOT")->image, nullptr);
    EXPECT_EQ(rm.GetImage(""), nullptr);
    EXPECT_EQ(rm.GetSoundId(""), -1);
}

TEST_F(ResourceManagerTest, FilesAreReadWithoutHoldingTheManager) {
    ASSERT_TRUE(Load("m.xml",
                     "<ResourceManifest><Resources id='Pics'><Image id='DOT' path='dot.tga'/></Resources>"
                     "</ResourceManifest>"));
    lark_test::WriteBytes(dir / "dot.tga", SmallTga());
    lark_test::WriteBytes(dir / "loose.tga", SmallTga());
    Lark::ResourceManager::SetImageFactory(&MakeProbingImage);
    g_probed = &rm;
    g_blockedReads = 0;
    EXPECT_TRUE(rm.LoadGroup("Pics"));
    // An image asked for by path is read outside any group, so this route is probed as well.
    EXPECT_NE(rm.GetImage("loose.tga"), nullptr);
    g_probed = nullptr;
    // Destroying a future from std::async waits for its thread, so no question is still using the
    // manager after this.
    g_questions.clear();
    EXPECT_EQ(g_blockedReads, 0);
    EXPECT_EQ(rm.GetImagePtr("DOT")->GetWidthInt(), 4);
}

TEST_F(ResourceManagerTest, AFailedGroupResourceIsAnErrorAndALooseIdIsNot) {
    // GONE comes first and its file is not written, so the group fails before DOT is reached.
    ASSERT_TRUE(Load("m.xml",
                     "<ResourceManifest><Resources id='Broken'><Image id='GONE' path='gone.png'/>"
                     "<Image id='DOT' path='dot.tga'/></Resources></ResourceManifest>"));
    lark_test::WriteBytes(dir / "dot.tga", SmallTga());
    // An image asked for by a path that does not exist: no image, the
    // reason kept, and group loading is not affected.
    EXPECT_EQ(rm.GetImage("nowhere.png"), nullptr);
    EXPECT_NE(rm.GetLastError().find("nowhere.png"), std::string::npos);
    EXPECT_FALSE(rm.HasError());

    EXPECT_FALSE(rm.LoadGroup("Broken"));
    EXPECT_TRUE(rm.HasError());
    EXPECT_NE(rm.GetLastError().find("gone.png"), std::string::npos);
    // After an error no further resource is loaded.
    rm.StartLoadGroup("Broken");
    // DOT's file exists and would load, so only the kept error can stop it here.
    EXPECT_FALSE(rm.LoadNextResource());
    EXPECT_EQ(rm.FindImageRes("DOT")->image, nullptr);

    Lark::ResourceManager fresh;
    EXPECT_FALSE(fresh.LoadResourceManifest("missing.xml"));
    EXPECT_TRUE(fresh.HasError());
}

TEST(AnimInfoTest, CellsFollowTheAnimationType) {
    Lark::AnimInfo loop;
    loop.type = 3;
    loop.frameDelay = 10;
    loop.Compute(3, 0, 0, 0);
    EXPECT_EQ(loop.totalTime, 30);
    EXPECT_EQ(loop.GetCell(0), 0);
    EXPECT_EQ(loop.GetCell(15), 1);
    // 35 is 5 into the second round of 30, which is the first cell again.
    EXPECT_EQ(loop.GetCell(35), 0);

    Lark::AnimInfo pingpong;
    pingpong.type = 2;
    pingpong.Compute(3, 0, 0, 0);
    // The end cells are not doubled, so the way back joins the next round without a pause on 0 or
    // 2.
    EXPECT_EQ(pingpong.frameMap, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_EQ(pingpong.GetCell(3), 1);

    Lark::AnimInfo once;
    once.type = 1;
    once.Compute(3, 0, 0, 0);
    EXPECT_EQ(once.GetCell(100), 2);

    Lark::AnimInfo none;
    EXPECT_EQ(none.GetCell(50), 0);

    // Huge delays from a data file add up to the largest int, not a wrapped
    // negative total that would stop the animation.
    Lark::AnimInfo slow;
    slow.type = 3;
    // In 32 bits the first two would wrap to -2 and the third would bring the sum to 3. Held at
    // INT_MAX, the total stays usable and time 10 still lies in the first cell.
    slow.perFrameDelay = {INT_MAX, INT_MAX, 5};
    slow.Compute(3, 0, 0, 0);
    EXPECT_EQ(slow.totalTime, INT_MAX);
    EXPECT_EQ(slow.GetCell(10), 0);
}

}  // namespace
