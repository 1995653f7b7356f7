// Particle definitions: each input is written as a definition file in a
// private temporary folder and loaded like the resource manager does (XML
// archive, else binary archive), read once more as a binary archive
// directly, and every system that loads is copied, started and stepped.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/data/FileSystem.h"
#include "framework/particles/ParticleSystem.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

void Run(const PFX::pfxParticleSystem& templ) {
  PFX::pfxParticleSystem copy(templ);
  copy.StartAt(10.0f, 20.0f, 0.0f);
  for (int i = 0; i < 6; ++i) copy.Update(PFX::pfxParticleSystem::kStep);
  copy.SetPaused(true);
  copy.Update(0.1f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char pattern[] = "/tmp/lark_fuzz_particles_XXXXXX";
  if (!mkdtemp(pattern)) abort();
  Folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(pattern, nullptr, false)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(Folder() + "/particles/fx.xml", std::ios::binary | std::ios::trunc);
    if (!out) {
      std::filesystem::create_directories(Folder() + "/particles");
      out.open(Folder() + "/particles/fx.xml", std::ios::binary | std::ios::trunc);
    }
    out << bytes;
  }
  PFX::pfxParticleSystem loaded;
  if (loaded.LoadFromFile("particles/fx.xml", false)) Run(loaded);

  PFX::pfxParticleSystem binary;
  if (PFX::ReadParticleInfo(bytes.data(), size, false, binary.GetInfo())) Run(binary);
  return 0;
}
