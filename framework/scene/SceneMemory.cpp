/*
 * Hands out memory for the objects of a scene load by moving a pointer through blocks, and counts
 * holds to know when the blocks can go. The outermost SceneArenaScope makes the arena and
 * publishes it through a thread-local pointer; each Allocate adds a hold and each Release drops
 * one. The last Release runs the destructor, which puts blocks on a shared, locked list that later
 * arenas draw from first.
 */
#include "framework/scene/SceneMemory.h"

#include <sys/mman.h>
#include <sys/single_threaded.h>

#include <cstdlib>
#include <mutex>

namespace Lark {

namespace {

thread_local SceneArena* activeSceneArena = nullptr;

// Blocks of finished arenas, kept for the next load up to this many bytes.
constexpr std::size_t kSceneArenaKeptBytes = 96u << 20;

// The lock guards both lists and bytes, which is the total size of the blocks in them.
struct SceneArenaKept {
    std::mutex lock;
    std::vector<char*> small;
    std::vector<char*> large;
    std::size_t bytes = 0;
};

// Never destroyed, so an arena that ends during program exit still finds a working lock.
SceneArenaKept& SceneArenaKeptBlocks()
{
    static auto* kept = new SceneArenaKept();
    return *kept;
}

char* TakeSceneArenaBlock(bool large)
{
    SceneArenaKept& kept = SceneArenaKeptBlocks();
    const std::size_t size = large ? SceneArena::kLargeBlockSize : SceneArena::kBlockSize;
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        std::vector<char*>& list = large ? kept.large : kept.small;
        if (!list.empty()) {
            char* block = list.back();
            list.pop_back();
            kept.bytes -= size;
            return block;
        }
    }
    // The lock is already released here. Aligning a large block to its own size lets one 2 MB page
    // cover it.
    void* block = large ? std::aligned_alloc(size, size) : std::malloc(size);
    if (!block) throw std::bad_alloc();
    // Only a hint: without huge pages the block works as any other.
    if (large) madvise(block, size, MADV_HUGEPAGE);
    return static_cast<char*>(block);
}

}  // namespace

SceneArena* SceneArena::Active() { return activeSceneArena; }

SceneArena::~SceneArena()
{
    SceneArenaKept& kept = SceneArenaKeptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    // A block's size follows from its index alone, so this test must match the one in Allocate.
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const bool large = i >= kSmallBlocks;
        const std::size_t size = large ? kLargeBlockSize : kBlockSize;
        if (kept.bytes + size <= kSceneArenaKeptBytes) {
            (large ? kept.large : kept.small).push_back(blocks_[i]);
            kept.bytes += size;
        } else {
            std::free(blocks_[i]);
        }
    }
}

void* SceneArena::Allocate(std::size_t bytes)
{
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    // Rounds up to keep the next object aligned: with an alignment of 16, 40 becomes 48.
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes) {
        // Reserving first means push_back cannot throw and lose the block just taken.
        blocks_.reserve(blocks_.size() + 1);
        const bool large = blocks_.size() >= kSmallBlocks;
        char* block = TakeSceneArenaBlock(large);
        blocks_.push_back(block);
        next_ = block;
        end_ = block + (large ? kLargeBlockSize : kBlockSize);
    }
    void* at = next_;
    next_ += bytes;
    if (__libc_single_threaded)
        ++holds_;
    else
        __atomic_fetch_add(&holds_, 1, __ATOMIC_RELAXED);
    return at;
}

void SceneArena::Release()
{
    // As the standard library's shared pointers do, a program with one
    // thread counts without atomic operations.
    const std::size_t before = __libc_single_threaded ? holds_-- : __atomic_fetch_sub(&holds_, 1, __ATOMIC_ACQ_REL);
    // The count before the decrement was 1, so this was the last hold.
    if (before == 1) delete this;
}

SceneArenaScope::SceneArenaScope()
{
    // An inner scope leaves made_ null, so its destructor does nothing.
    if (activeSceneArena) return;
    made_ = new SceneArena();
    activeSceneArena = made_;
}

SceneArenaScope::~SceneArenaScope()
{
    if (!made_) return;
    // Cleared before Release, which may delete the arena; the hold dropped there is the initial 1
    // of holds_.
    activeSceneArena = nullptr;
    made_->Release();
}

}  // namespace Lark
