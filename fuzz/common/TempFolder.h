// A private temporary folder for fuzz targets that read real files through
// the file layer: made once, mounted first in the search path, removed at
// exit.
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

// tag names the folder, "/tmp/lark_fuzz_<tag>_XXXXXX".
inline void MountTempFolder(const std::string& tag) {
  std::string pattern = "/tmp/lark_fuzz_" + tag + "_XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  Folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(pattern.c_str(), nullptr, false)) abort();
}

}  // namespace fuzz_support
