#pragma once
// How the process keeps the memory it frees.

namespace Lark {

// The loaders free a whole group of pictures, or a whole scene tree, at once
// and soon need about as much again: from the first call on, freed memory
// stays with the process instead of going back to the system, to be faulted
// in again page by page at the next load (large blocks included, which would
// otherwise be mapped and unmapped one by one). Once per process.
void KeepFreedMemory();

}  // namespace Lark
