#include "framework/data/Memory.h"

#include <malloc.h>

#include <mutex>

namespace Lark {

void KeepFreedMemory() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Blocks up to 32 MB come from the heap, and up to 128 MB of free
        // memory at its top is kept.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
    });
}

}  // namespace Lark
