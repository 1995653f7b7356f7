#pragma once
// Memory for the clips and contents a scene load makes. While a load runs on
// a thread, the objects it makes through MakeSceneObject come one after the
// other out of large blocks of one arena instead of one heap allocation each,
// and freeing one costs a count. The arena's blocks go back when its last
// object is gone (so a clip kept after its scene keeps the arena's memory);
// up to 96 MB of blocks are kept for the next load, which then writes
// into memory the program already has. A load's first blocks are small; a
// large scene goes on in blocks of 2 MB on huge pages where the system has
// them, which spares the processor most of its address translations.
//
// Outside a load MakeSceneObject is std::make_shared.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Lark {

class SceneArena {
public:
    // Objects larger than this come from the heap.
    static constexpr std::size_t kLargestObject = 2048;
    static constexpr std::size_t kBlockSize = 256 * 1024;
    static constexpr std::size_t kLargeBlockSize = 2048 * 1024;
    // Blocks of kBlockSize a load takes before it goes on in large ones.
    static constexpr std::size_t kSmallBlocks = 4;

    SceneArena(const SceneArena&) = delete;
    SceneArena& operator=(const SceneArena&) = delete;

    // The arena of the load running on this thread; null when none runs.
    static SceneArena* Active();

    // Room for one object of at most kLargestObject bytes, on the thread of
    // the load only. Every allocation holds the arena until Release.
    void* Allocate(std::size_t bytes);
    // One object gone; any thread. The last one frees the arena.
    void Release();

private:
    friend class SceneArenaScope;
    SceneArena() = default;
    ~SceneArena();

    // Counted with atomic operations only while the program runs more than
    // one thread.
    std::size_t holds_ = 1;
    // The small blocks first, then the large ones.
    std::vector<char*> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Makes this thread's scene objects come from an arena while it lives; a
// scope inside another one (a scene merged in while loading) shares the outer
// arena.
class SceneArenaScope {
public:
    SceneArenaScope();
    ~SceneArenaScope();
    SceneArenaScope(const SceneArenaScope&) = delete;
    SceneArenaScope& operator=(const SceneArenaScope&) = delete;

private:
    SceneArena* made_ = nullptr;
};

template <class T>
class SceneAllocator {
public:
    using value_type = T;

    explicit SceneAllocator(SceneArena* arena) : arena_(arena) {}
    template <class U>
    SceneAllocator(const SceneAllocator<U>& other) : arena_(other.arena_)
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes > SceneArena::kLargestObject || alignof(T) > alignof(std::max_align_t))
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(arena_->Allocate(bytes));
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) > SceneArena::kLargestObject || alignof(T) > alignof(std::max_align_t))
            ::operator delete(p);
        else
            arena_->Release();
    }

    template <class U>
    bool operator==(const SceneAllocator<U>& other) const
    {
        return arena_ == other.arena_;
    }

private:
    template <class U>
    friend class SceneAllocator;
    SceneArena* arena_;
};

template <class T, class... Args>
std::shared_ptr<T> MakeSceneObject(Args&&... args)
{
    if (SceneArena* arena = SceneArena::Active())
        return std::allocate_shared<T>(SceneAllocator<T>(arena), std::forward<Args>(args)...);
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace Lark
