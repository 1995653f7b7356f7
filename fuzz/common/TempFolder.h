// A private temporary folder for fuzz targets that read real files through
// the file layer: made once, mounted first in the search path, removed at
// exit. It lies in memory where the system offers a memory file system:
// targets write their input (and some save profiles, which syncs them to the
// disk) for every input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/data/FileSystem.h"

namespace fuzz_support {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}

// A new folder "<scratch>/lark_fuzz_<tag>_XXXXXX": in /dev/shm when it can
// be written, else in /tmp.
inline std::string MakeScratchFolder(const std::string& tag) {
  const char* root = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(root) + "/lark_fuzz_" + tag + "_XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  return pattern;
}

// tag names the folder (see MakeScratchFolder).
inline void MountTempFolder(const std::string& tag) {
  const std::string pattern = MakeScratchFolder(tag);
  Folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(pattern.c_str(), nullptr, false)) abort();
}

}  // namespace fuzz_support
