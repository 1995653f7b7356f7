// Image resources: animation cells, alpha file names, cell sizes, images by
// id and by path, transient images, failed files, and file reads that do
// not hold the manager.

#include <chrono>
#include <future>

#include "ResourceFixture.h"
#include "common/WallTime.h"
#include "framework/graphics/Image.h"

namespace {

using Lark::AnimInfo;
using Lark::ResourceManager;
using ImageResTest = restest::Fixture<ResourceManager>;

TEST(AnimInfoTest, CellsOverTime) {
    struct Case {
        const char* name;
        int type;
        int cells;
        int frameDelay;
        int begin, end, pong;
        std::vector<int> perFrame;
        std::vector<int> frameMap;
        int total;
        std::vector<std::pair<int, int>> timeToCell;
    };
    const Case cases[] = {
        {"loop", 3, 4, 100, 0, 0, 0, {}, {}, 400, {{0, 0}, {950, 1}, {399, 3}, {400, 0}}},
        {"pingpong", 2, 4, 50, 0, 0, 0, {}, {}, 300, {{175, 3}, {200, 2}, {250, 1}, {300, 0}}},
        {"once with an end delay", 1, 3, 100, 0, 500, 0, {}, {}, 700, {{150, 1}, {699, 2}, {700, 2}, {5000, 2}}},
        {"begin delay", 3, 3, 100, 250, 0, 0, {}, {}, 450, {{249, 0}, {250, 1}, {350, 2}}},
        {"pong delay", 2, 3, 10, 0, 0, 100, {}, {}, 130, {{19, 1}, {20, 2}, {119, 2}, {120, 1}}},
        {"per-frame delays with gaps", 3, 3, 20, 0, 0, 0, {5, 0}, {}, 45, {{4, 0}, {5, 1}, {24, 1}, {25, 2}}},
        {"frame map", 3, 4, 10, 0, 0, 0, {}, {3, 3, 0}, 30, {{5, 3}, {15, 3}, {25, 0}}},
        {"none", 0, 4, 10, 0, 0, 0, {}, {}, 40, {{15, 0}, {35, 0}}},
        {"zero delay becomes one", 3, 2, 0, 0, 0, 0, {}, {}, 2, {{1, 1}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimInfo anim;
        anim.type = c.type;
        anim.frameDelay = c.frameDelay;
        anim.perFrameDelay = c.perFrame;
        anim.frameMap = c.frameMap;
        anim.Compute(c.cells, c.begin, c.end, c.pong);
        EXPECT_EQ(anim.totalTime, c.total);
        for (const auto& [t, cell] : c.timeToCell) EXPECT_EQ(anim.GetCell(t), cell) << "t=" << t;
    }
    AnimInfo pingpong;
    pingpong.type = 2;
    pingpong.frameDelay = 50;
    pingpong.frameMap = {9, 9};  // overwritten
    pingpong.Compute(4, 0, 0, 0);
    EXPECT_EQ(pingpong.frameMap, (std::vector<int>{0, 1, 2, 3, 2, 1}));
    AnimInfo begin;
    begin.type = 3;
    begin.frameDelay = 100;
    begin.Compute(3, 250, 0, 0);
    EXPECT_EQ(begin.perFrameDelay, (std::vector<int>{250, 100, 100}));
}

TEST(AlphaFileNameTest, UnderscoreBeforeTheExtensionOrTheFileItself) {
    struct Case {
        const char* path;
        int flags;
        const char* alpha;
    };
    const Case cases[] = {
        {"a/b.c/img", 0, "a/b.c/img_"},
        {"img.png", 0, "img_.png"},
        {"dir\\pic.tga", 0, "dir\\pic_.tga"},
        {"dir.x\\pic", 0, "dir.x\\pic_"},
        {"img.png", 1, "img.png"},
        {"fonts/_sans", 3, "fonts/_sans"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceManager::AlphaFileName(c.path, c.flags), c.alpha) << c.path;
}

TEST_F(ImageResTest, CellsHotSpotAndAnimationReachTheImage) {
    Write("images/strip.tga", restest::Tga(16, 8, 0xFF00FF00u));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='G'>"
                              "<Image id='STRIP' path='images/strip' rows='4' cols='2' W='256' H='128' "
                              "HotSpotX='5' HotSpotY='6' anim='loop' framedelay='100'/>"
                              "</Resources></ResourceManifest>"));
    std::shared_ptr<Lark::Image> image = rm->GetImage("STRIP");
    ASSERT_NE(image, nullptr);
    const ResourceManager::ImageRes* res = rm->FindImageRes("STRIP");
    EXPECT_EQ(image->GetResource(), res);
    EXPECT_EQ(res->cellWidth, 128.0f);
    EXPECT_EQ(res->cellHeight, 32.0f);
    EXPECT_EQ(image->GetCellWidth(), 128.0f);
    EXPECT_EQ(image->GetCellHeight(), 32.0f);
    EXPECT_EQ(image->GetHotSpotX(), 5);
    EXPECT_EQ(image->GetHotSpotY(), 6);
    ASSERT_EQ(image->GetAnimInfo(), &res->anim);
    EXPECT_EQ(image->GetAnimCell(950), 1);
    EXPECT_EQ(image->GetAnimCell(750), 7);
}

TEST_F(ImageResTest, ImagesByPathFindTheirRecordOrDefineOne) {
    Write("images/foo.tga", restest::Tga(2, 2, 0xFFFF0000u));
    Write("images/bar.tga", restest::Tga(3, 1, 0xFF0000FFu));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='G'><Image id='FOO' path='images/foo'/>"
                              "</Resources></ResourceManifest>"));
    // By path, any case and separators: the record of that path.
    std::shared_ptr<Lark::Image> foo = rm->GetImage("Images\\FOO.png");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo, rm->FindImageRes("FOO")->image);
    EXPECT_FALSE(rm->IsImageDefined("Images\\FOO"));

    // A path no record has: a record of its own, in no group.
    EXPECT_FALSE(rm->IsImageDefined("images/bar"));
    std::shared_ptr<Lark::Image> bar = rm->GetImage("images/bar.png");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetWidthInt(), 3);
    ASSERT_TRUE(rm->IsImageDefined("images/bar"));
    EXPECT_EQ(rm->FindImageRes("images/bar")->group, "");
    EXPECT_EQ(rm->CountGroupResources("G"), 1);
    // Defining it again finds the same record.
    EXPECT_EQ(rm->DefineImageFromPath("images/bar.tga"), rm->FindImageRes("images/bar"));
    EXPECT_EQ(rm->GetImage(""), nullptr);
    EXPECT_EQ(rm->GetImagePtr(""), nullptr);
}

TEST_F(ImageResTest, TransientImagesOfAPathAreHeldOnlyByTheCaller) {
    Write("pic.tga", restest::Tga(4, 4, 0xFF123456u));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='G'><Image id='KEPT' path='pic'/>"
                              "</Resources></ResourceManifest>"));
    // By id: the record keeps its image, loaded here because it had none.
    std::shared_ptr<Lark::Image> kept = rm->GetImageTransient("KEPT");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(rm->FindImageRes("KEPT")->image, kept);
    // By path: the record lets go.
    Write("loose.tga", restest::Tga(5, 1, 0xFF654321u));
    std::shared_ptr<Lark::Image> loose = rm->GetImageTransient("loose.tga");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose.use_count(), 1);
    EXPECT_EQ(loose->GetWidthInt(), 5);
    ASSERT_NE(rm->FindImageRes("loose"), nullptr);
    EXPECT_EQ(rm->FindImageRes("loose")->image, nullptr);
    EXPECT_EQ(rm->GetImageTransient("nothing/here"), nullptr);
    // Asked again, the path's record loads once more; a failed one stays failed.
    std::shared_ptr<Lark::Image> again = rm->GetImageTransient("loose.tga");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetWidthInt(), 5);
    EXPECT_EQ(again.use_count(), 1);
    EXPECT_EQ(rm->GetImageTransient("nothing/here"), nullptr);
}

TEST_F(ImageResTest, APathLookupPrefersTheRecordThatHoldsAnImage) {
    Write("pics/same.tga", restest::Tga(2, 2, 0xFF00FF00u));
    struct Case {
        const char* loaded;  // the record loaded before the lookup, if any
        const char* found;
    };
    // In id order A_FIRST comes before B_SECOND; both have the same path.
    const Case cases[] = {{nullptr, "A_FIRST"}, {"B_SECOND", "B_SECOND"}, {"A_FIRST", "A_FIRST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded ? c.loaded : "none loaded");
        rm = std::make_shared<ResourceManager>();
        ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='G'><Image id='B_SECOND' path='pics/same'/>"
                                  "<Image id='A_FIRST' path='pics/same'/></Resources></ResourceManifest>"));
        if (c.loaded) {
            ASSERT_NE(rm->GetImage(c.loaded), nullptr);
        }
        EXPECT_EQ(rm->FindImageRes("Pics\\Same.png"), rm->FindImageRes(c.found));
        // A picture asked for by its path is the image that record holds.
        std::shared_ptr<Lark::Image> byPath = rm->GetImage("pics/same.png");
        ASSERT_NE(byPath, nullptr);
        EXPECT_EQ(byPath, rm->FindImageRes(c.found)->image);
    }
}

TEST_F(ImageResTest, AFileThatDoesNotLoadLeavesTheRecordUnloadedAndSaysSo) {
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='Broken'><Image id='GONE' path='gone'/>"
                              "<Image id='BAD' path='bad'/><Image id='DOT' path='dot'/></Resources>"
                              "</ResourceManifest>"));
    Write("bad.png", "\x89PNG\r\n\x1a\n broken");
    Write("dot.tga", restest::Tga(1, 1, 0xFFFFFFFFu));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rm->LoadGroup("Broken"));
    // Asked again (a frame later), the file is tried again but not reported again.
    EXPECT_EQ(rm->GetImage("BAD"), nullptr);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("Failed to load image: gone"), std::string::npos);
    EXPECT_EQ(reported.find("Failed to load image: bad"), reported.rfind("Failed to load image: bad"));
    EXPECT_EQ(rm->GetLastError(), "Failed to load image: bad");
    EXPECT_TRUE(rm->HasError());
    EXPECT_FALSE(rm->FindImageRes("BAD")->loaded);
    // The group went on: the image after the broken ones loaded.
    EXPECT_TRUE(rm->FindImageRes("DOT")->loaded);
    // A loose path that does not exist: no image and no error state.
    rm->StartLoadGroup("Broken");
    EXPECT_EQ(rm->GetImage("nowhere.png"), nullptr);
    EXPECT_EQ(rm->GetLastError(), "Failed to load image: nowhere");
    EXPECT_FALSE(rm->HasError());
}

// A path that names no file is not looked for on disk again at every use
// (scenes ask for their pictures each time they are built): the miss stands
// until a manifest or an atlas description is read.
TEST_F(ImageResTest, AMissedPathIsRememberedUntilTheManifestsChange) {
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='G'/></ResourceManifest>"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(rm->GetImage("late/pic.png"), nullptr);
    EXPECT_EQ(rm->GetImageTransient("late/other"), nullptr);
    Write("late/pic.tga", restest::Tga(2, 2, 0xFF00FF00u));
    Write("late/other.tga", restest::Tga(3, 3, 0xFF00FF00u));
    EXPECT_EQ(rm->GetImage("late/pic.png"), nullptr);
    EXPECT_EQ(rm->GetImageTransient("late/other"), nullptr);
    EXPECT_EQ(rm->GetLastError(), "Failed to load image: late/other");
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported.find("late/pic"), reported.rfind("late/pic"));
    // Another spelling of the same missing path is a lookup of its own.
    std::shared_ptr<Lark::Image> spelled = rm->GetImage("LATE/PIC");
    ASSERT_NE(spelled, nullptr);
    EXPECT_EQ(spelled->GetWidthInt(), 2);

    ASSERT_TRUE(Load("n.xml", "<ResourceManifest><Resources id='H'/></ResourceManifest>"));
    std::shared_ptr<Lark::Image> other = rm->GetImageTransient("late/other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetWidthInt(), 3);
    // A file named by a manifest is tried again at each use.
    ASSERT_TRUE(Load("o.xml", "<ResourceManifest><Resources id='I'><Image id='LATER' path='later'/>"
                              "</Resources></ResourceManifest>"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(rm->GetImage("LATER"), nullptr);
    testing::internal::GetCapturedStderr();
    Write("later.tga", restest::Tga(1, 1, 0xFFFFFFFFu));
    EXPECT_NE(rm->GetImage("LATER"), nullptr);
}

// While it reads its file, another thread asks the manager something: that
// must not wait for the read (a drawing main thread holds the renderer's
// lock, which reading an image takes, and asks the manager for images).
ResourceManager* g_probed = nullptr;
int g_blockedReads = 0;
std::vector<std::future<bool>> g_questions;
class ProbingImage : public Lark::HeadlessImage {
public:
    bool LoadFromFile(const std::string& path, const std::string& alphaPath) override {
        if (g_probed) {
            g_questions.push_back(std::async(std::launch::async, [] { return g_probed->IsImageDefined("DOT"); }));
            if (g_questions.back().wait_for(testsupport::WallBound(std::chrono::seconds(10))) !=
                std::future_status::ready)
                ++g_blockedReads;
        }
        return Lark::HeadlessImage::LoadFromFile(path, alphaPath);
    }
};
std::shared_ptr<Lark::Image> MakeProbingImage() { return std::make_shared<ProbingImage>(); }

TEST_F(ImageResTest, FilesAreReadWithoutHoldingTheManager) {
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='Pics'><Image id='DOT' path='dot.tga'/>"
                              "</Resources></ResourceManifest>"));
    Write("dot.tga", restest::Tga(4, 2, 0xFF00FF00u));
    Write("loose.tga", restest::Tga(4, 2, 0xFF00FF00u));
    ResourceManager::SetImageFactory(&MakeProbingImage);
    g_probed = rm.get();
    g_blockedReads = 0;
    EXPECT_TRUE(rm->LoadGroup("Pics"));
    EXPECT_NE(rm->GetImage("loose.tga"), nullptr);
    g_probed = nullptr;
    g_questions.clear();
    EXPECT_EQ(g_blockedReads, 0);
    EXPECT_EQ(rm->GetImagePtr("DOT")->GetWidthInt(), 4);
}

}  // namespace
