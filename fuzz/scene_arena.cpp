// The memory scene loads take their objects from, under the sanitizers: the
// input is a list of object sizes (two bytes each, 1 to the largest size the
// arena serves). Three loads run one after the other, each taking objects of
// those sizes in turn until it holds its share: the first past the small
// blocks, the second larger than the first (so it takes more large blocks
// than the first left behind), the third smaller. Every object is marked
// with its own byte and checked before its load ends; blocks one load leaves
// serve the next. A block used past its end shows as a heap overflow, a
// misplaced or overlapping object as a mark written over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/scene/SceneMemory.h"

namespace {

struct Piece {
  unsigned char* at;
  std::size_t size;
  unsigned char mark;
};

void RunLoad(const std::vector<std::size_t>& sizes, std::size_t share) {
  const Lark::SceneArenaScope scope;
  Lark::SceneArena* arena = Lark::SceneArena::Active();
  if (!arena) std::abort();
  std::vector<Piece> pieces;
  std::size_t taken = 0;
  for (std::size_t i = 0; taken < share; ++i) {
    const std::size_t size = sizes[i % sizes.size()];
    auto* at = static_cast<unsigned char*>(arena->Allocate(size));
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t) != 0) std::abort();
    const Piece piece{at, size, static_cast<unsigned char>(1 + i % 251)};
    std::memset(piece.at, piece.mark, piece.size);
    pieces.push_back(piece);
    taken += size;
  }
  // Every byte is the piece's mark: the first one is, and each equals the
  // one after it (one library compare instead of a loop the coverage
  // instrumentation would slow down byte by byte).
  for (const Piece& piece : pieces) {
    if (piece.at[0] != piece.mark || std::memcmp(piece.at, piece.at + 1, piece.size - 1) != 0) std::abort();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) arena->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i + 1 < size && sizes.size() < 64; i += 2) {
    const std::size_t value = (static_cast<std::size_t>(data[i]) << 8) | data[i + 1];
    sizes.push_back(1 + value % Lark::SceneArena::kLargestObject);
  }
  if (sizes.empty()) sizes.push_back(Lark::SceneArena::kLargestObject);
  constexpr std::size_t kSmall = Lark::SceneArena::kSmallBlocks * Lark::SceneArena::kBlockSize;
  constexpr std::size_t kLarge = Lark::SceneArena::kLargeBlockSize;
  RunLoad(sizes, kSmall + kLarge / 4);
  RunLoad(sizes, kSmall + 2 * kLarge + kLarge / 2);
  RunLoad(sizes, kSmall / 2);
  return 0;
}
