// The memory scene loads take their objects from: room handed out whole and
// aligned, and blocks of one load used again by the next, each as large as
// it was made (SceneLoaderTest loads scenes through it).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/scene/SceneMemory.h"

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
