// Data archives: each input is written as a ".pak" file in a private temporary
// folder, mounted through the file layer, every file in it is listed and read
// through FsOpen/FsRead/FsSeek/FsTell/FsEof/FsClose, then it is unmounted.
#include <physfs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"
#include "fuzz/common/TempFolder.h"

namespace {

// Where in the virtual tree the archive is mounted.
constexpr const char* kMountPoint = "fuzzpak";
// Bytes read from one archive before the rest is skipped.
constexpr std::int64_t kReadBudget = 4 * 1024 * 1024;
// Entries visited in one archive.
constexpr int kEntryBudget = 2000;
constexpr int kMaxDepth = 16;

std::string& Folder() {
  static std::string folder;
  return folder;
}

std::string& PakPath() {
  static std::string path;
  return path;
}

struct Walk {
  std::int64_t bytesLeft = kReadBudget;
  int entriesLeft = kEntryBudget;
};

PHYSFS_EnumerateCallbackResult Collect(void* data, const char* /*dir*/, const char* name) {
  static_cast<std::vector<std::string>*>(data)->push_back(name);
  return PHYSFS_ENUM_OK;
}

void ReadFile(const std::string& path, Walk& walk) {
  FsHandle file = FsOpen(path.c_str(), "rb");
  if (!file) return;
  char buffer[4096];
  FsTell(file);
  // A seek to the end and back exercises the archive's seeking on
  // compressed entries.
  if (FsSeek(file, 0, 2)) {
    FsTell(file);
    if (FsSeek(file, -3, 2)) FsRead(buffer, 1, sizeof buffer, file);
    FsSeek(file, -1000000, 1);
    FsSeek(file, 0, 0);
  }
  FsSeek(file, 0, 7);
  while (walk.bytesLeft > 0 && !FsEof(file)) {
    const std::int64_t got = FsRead(buffer, 1, sizeof buffer, file);
    if (got <= 0) break;
    walk.bytesLeft -= got;
    FsTell(file);
  }
  if (walk.bytesLeft > 0 && FsSeek(file, 1, 0)) {
    const std::int64_t got = FsRead(buffer, 3, 7, file);
    if (got > 0) walk.bytesLeft -= got * 3;
  }
  FsClose(file);
}

void WalkFolder(const std::string& dir, int depth, Walk& walk) {
  if (depth > kMaxDepth) return;
  std::vector<std::string> names;
  if (!PHYSFS_enumerate(dir.c_str(), &Collect, &names)) return;
  for (const std::string& name : names) {
    if (walk.entriesLeft-- <= 0 || walk.bytesLeft <= 0) return;
    const std::string path = dir + "/" + name;
    PHYSFS_Stat stat;
    if (!PHYSFS_stat(path.c_str(), &stat)) continue;
    if (stat.filetype == PHYSFS_FILETYPE_DIRECTORY) {
      WalkFolder(path, depth + 1, walk);
    } else {
      FsExists(path.c_str());
      ReadFile(path, walk);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  Folder() = fuzz_support::MakeScratchFolder("archive");
  PakPath() = Folder() + "/input.pak";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  if (!Lark::InitFileSystem(nullptr)) abort();
  // Only the archive under test stays on the search path, so nothing from the
  // current folder can be found in its place.
  if (char** list = PHYSFS_getSearchPath()) {
    std::vector<std::string> mounted;
    for (char** it = list; *it; ++it) mounted.emplace_back(*it);
    PHYSFS_freeList(list);
    for (const std::string& entry : mounted) PHYSFS_unmount(entry.c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(PakPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (!MountArchive(PakPath().c_str(), kMountPoint, true)) return 0;
  Walk walk;
  WalkFolder(kMountPoint, 0, walk);
  if (!PHYSFS_unmount(PakPath().c_str())) abort();
  return 0;
}
