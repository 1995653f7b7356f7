// The memory scene loads take their objects from: room handed out whole and
// aligned, and blocks of one load used again by the next, each as large as
// it was made.
#include <gtest/gtest.h>
#include <physfs.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/TestFiles.h"
#include "framework/data/FileSystem.h"
#include "framework/scene/ClipVar.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneMemory.h"

using Lark::ClipPtr;
using Lark::SceneArena;
using Lark::SceneArenaScope;

namespace {

struct Piece {
    unsigned char* at;
    std::size_t size;
    unsigned char mark;
};

// Fills every piece with its own byte, then checks them all.
void Mark(const Piece& p) { std::memset(p.at, p.mark, p.size); }
bool Intact(const Piece& p)
{
    for (std::size_t i = 0; i < p.size; ++i)
        if (p.at[i] != p.mark) return false;
    return true;
}

// Takes about `bytes` from the running load's arena in pieces of many sizes
// up to the largest the arena serves, marking each one.
std::vector<Piece> TakeFromArena(std::size_t bytes)
{
    static const std::size_t kSizes[] = {1, 7, 8, 15, 16, 17, 24, 31, 33, 100, 250, 1000, 2047, SceneArena::kLargestObject};
    std::vector<Piece> pieces;
    std::size_t taken = 0;
    for (std::size_t i = 0; taken < bytes; ++i) {
        const std::size_t size = kSizes[i % std::size(kSizes)];
        auto* at = static_cast<unsigned char*>(SceneArena::Active()->Allocate(size));
        pieces.push_back({at, size, static_cast<unsigned char>(1 + i % 251)});
        Mark(pieces.back());
        taken += size;
    }
    return pieces;
}

void ReleaseAll(SceneArena* arena, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) arena->Release();
}

}  // namespace

TEST(SceneArena, PiecesAreAlignedAndNoneOverlapsAnother)
{
    const SceneArenaScope scope;
    SceneArena* arena = SceneArena::Active();
    ASSERT_TRUE(arena);
    // Past the small blocks into a large one.
    const std::vector<Piece> pieces = TakeFromArena(SceneArena::kSmallBlocks * SceneArena::kBlockSize + 300000);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pieces[i].at) % alignof(std::max_align_t), 0u) << "piece " << i;
        ASSERT_TRUE(Intact(pieces[i])) << "piece " << i << " of " << pieces[i].size << " bytes was written over";
    }
    ReleaseAll(arena, pieces.size());
}

TEST(SceneArena, BlocksKeptFromOneLoadServeTheNextAtTheirOwnSize)
{
    // A load past the small blocks, dropped; then a load that takes more
    // large blocks than the first left behind: each block kept serves as a
    // block of the size it was made.
    {
        const SceneArenaScope first;
        SceneArena* arena = SceneArena::Active();
        const std::vector<Piece> pieces = TakeFromArena(SceneArena::kSmallBlocks * SceneArena::kBlockSize + 300000);
        ReleaseAll(arena, pieces.size());
    }
    const SceneArenaScope second;
    SceneArena* arena = SceneArena::Active();
    const std::vector<Piece> pieces =
        TakeFromArena(SceneArena::kSmallBlocks * SceneArena::kBlockSize + 3 * SceneArena::kLargeBlockSize);
    std::size_t broken = 0;
    for (const Piece& p : pieces) broken += Intact(p) ? 0 : 1;
    EXPECT_EQ(broken, 0u) << "of " << pieces.size() << " pieces";
    ReleaseAll(arena, pieces.size());
}

class SceneMemoryLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = lark_test::MakeTempDir("scene_memory");
        if (PHYSFS_isInit()) Lark::DeinitFileSystem();
        ASSERT_TRUE(Lark::InitFileSystem("tests_scene"));
        ASSERT_EQ(Lark::MountArchive(dir.c_str(), nullptr, false), 1);
    }
    void TearDown() override
    {
        Lark::DeinitFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A scene of `count` clips, each holding an int variable; names and
    // values differ by the tag.
    std::shared_ptr<Lark::Scene> LoadClips(int count, int tag)
    {
        std::string xml = "<scene><root>";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            xml += "<clip name='C" + n + "' transx='" + n + "'><int name='V" + std::to_string(tag) + "_" + n +
                   "' value='" + std::to_string(tag * 1000000 + i) + "'/></clip>";
        }
        xml += "</root></scene>";
        lark_test::WriteBytes(dir / "many.xml", xml);
        auto scene = Lark::Scene::Create();
        EXPECT_TRUE(scene->LoadFromFile("many.xml")) << scene->GetLastError();
        return scene;
    }

    std::filesystem::path dir;
};

TEST_F(SceneMemoryLoadTest, ALargerLoadAfterADroppedOneKeepsEveryClipWhole)
{
    // About 1.5 MB of clips (past the small blocks), dropped; then about
    // five times as many, which take more large blocks than the first load
    // left behind.
    LoadClips(2000, 1).reset();
    const int count = 10000;
    auto scene = LoadClips(count, 2);
    const ClipPtr root = scene->GetRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetChildCount(), count);
    int broken = 0;
    for (int i = 0; i < count; ++i) {
        const ClipPtr& clip = root->GetChild(i);
        const std::string n = std::to_string(i);
        bool whole = clip && clip->GetName() == "C" + n && clip->GetPosition().x == static_cast<float>(i) &&
                     clip->GetChildCount() == 1;
        if (whole) {
            const ClipPtr& value = clip->GetChild(0);
            const auto variable = Lark::ClipContentAs<Lark::TClipVar>(value);
            whole = value->GetName() == "V2_" + n && variable && variable->GetInt() == 2000000 + i;
        }
        if (!whole && ++broken <= 5) ADD_FAILURE() << "clip " << i << " is not as loaded";
    }
    EXPECT_EQ(broken, 0);
}
