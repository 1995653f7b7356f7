#include "framework/scene/SceneMemory.h"

#include <sys/single_threaded.h>

#include <cstdlib>
#include <mutex>

namespace Lark {

namespace {

thread_local SceneArena* activeSceneArena = nullptr;

// Blocks of finished arenas, kept for the next load up to this many bytes.
constexpr std::size_t kSceneArenaKeptBytes = 96u << 20;

std::mutex& SceneArenaKeptLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<char*>& SceneArenaKeptBlocks()
{
    static auto* blocks = new std::vector<char*>();
    return *blocks;
}

char* TakeSceneArenaBlock()
{
    {
        std::lock_guard<std::mutex> guard(SceneArenaKeptLock());
        std::vector<char*>& kept = SceneArenaKeptBlocks();
        if (!kept.empty()) {
            char* block = kept.back();
            kept.pop_back();
            return block;
        }
    }
    void* block = std::malloc(SceneArena::kBlockSize);
    if (!block) throw std::bad_alloc();
    return static_cast<char*>(block);
}

}  // namespace

SceneArena* SceneArena::Active() { return activeSceneArena; }

SceneArena::~SceneArena()
{
    std::lock_guard<std::mutex> guard(SceneArenaKeptLock());
    std::vector<char*>& kept = SceneArenaKeptBlocks();
    for (char* block : blocks_) {
        if (kept.size() * kBlockSize < kSceneArenaKeptBytes)
            kept.push_back(block);
        else
            std::free(block);
    }
}

void* SceneArena::Allocate(std::size_t bytes)
{
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes) {
        blocks_.reserve(blocks_.size() + 1);
        char* block = TakeSceneArenaBlock();
        blocks_.push_back(block);
        next_ = block;
        end_ = block + kBlockSize;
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
    if (before == 1) delete this;
}

SceneArenaScope::SceneArenaScope()
{
    if (activeSceneArena) return;
    made_ = new SceneArena();
    activeSceneArena = made_;
}

SceneArenaScope::~SceneArenaScope()
{
    if (!made_) return;
    activeSceneArena = nullptr;
    made_->Release();
}

}  // namespace Lark
