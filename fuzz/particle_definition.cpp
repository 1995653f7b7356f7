// Particle definitions: each input is written as a definition file in a
// private temporary folder and loaded like the resource manager does (XML
// archive, else binary archive), read once more as a binary archive
// directly, and every system that loads is copied, started and stepped.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/common/TempFolder.h"
#include "framework/particles/ParticleSystem.h"

namespace {

using fuzz_support::Folder;

void Run(const PFX::pfxParticleSystem& templ) {
  PFX::pfxParticleSystem copy(templ);
  copy.StartAt(10.0f, 20.0f, 0.0f);
  for (int i = 0; i < 6; ++i) copy.Update(PFX::pfxParticleSystem::kStep);
  copy.SetPaused(true);
  copy.Update(0.1f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz_support::MountTempFolder("particles");
  std::filesystem::create_directories(Folder() + "/particles");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(Folder() + "/particles/fx.xml", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  PFX::pfxParticleSystem loaded;
  if (loaded.LoadFromFile("particles/fx.xml", false)) Run(loaded);

  PFX::pfxParticleSystem binary;
  if (PFX::ReadParticleInfo(bytes.data(), size, false, binary.GetInfo())) Run(binary);
  return 0;
}
