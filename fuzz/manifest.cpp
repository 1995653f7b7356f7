// Resource manifests: each input is written as a file in a private temporary
// folder (after a fixed XML declaration unless it brings its own) and read by a
// fresh resource manager, twice, so that the second reading meets every id
// already defined. Only definitions are read: no image, font or sound loads.
#include <physfs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/common/TempFolder.h"
#include "framework/data/FileSystem.h"
#include "framework/resources/ResourceManager.h"

namespace {

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz_support::MountTempFolder("manifest");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(fuzz_support::Folder() + "/manifest.xml", std::ios::binary | std::ios::trunc);
    if (size < 5 || std::memcmp(data, "<?xml", 5) != 0) out << kHeader;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Lark::ResourceManager manager;
  for (int pass = 0; pass < 2; ++pass) {
    manager.LoadResourceManifest("manifest.xml");
    manager.HasError();
    manager.GetLastError();
  }
  for (const char* name : {"Init", "init", "", "Game"}) manager.CountGroupResources(name);
  manager.IsImageDefined("IMAGE_EMBLEM");
  manager.FindImageResByPath("images/emblem", "");
  manager.GetDefaultFont();
  manager.CreateParticleSystem("PARTICLE");
  try {
    manager.GetMusicThrow("MUSIC");
  } catch (const Lark::ResourceManagerException&) {
  }
  return 0;
}
