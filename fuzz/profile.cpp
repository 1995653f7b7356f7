// Fuzz target: the profile loader. The input is written as the global profile
// and as a player profile in a private folder, then the profile manager scans,
// loads and selects them like at start-up.
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/data/ProfileManager.h"

namespace {

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/lark_fuzz_profile_XXXXXX";
  if (!mkdtemp(pattern)) abort();
  Folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec)) std::filesystem::remove(entry.path(), ec);
  for (const char* name : {"globalcfg.xml", "Profile_01.xml"}) {
    std::ofstream out(Folder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto manager = std::make_shared<Lark::ProfileManager>(1, Folder());
  Lark::ProfileServices services;
  services.profileManager = [manager] { return manager; };
  Lark::SetProfileServices(services);
  manager->LoadGlobalProfile();
  int value = 0;
  manager->GetConfigInt("MasterVolume", value, 100);
  std::wstring name;
  if (manager->GetProfileName(0, name) && Lark::SelectPlayerProfile(name)) {
    Lark::GetActivePlayerProfile()->GetInt("Level", value, 0);
  }
  Lark::SetActivePlayerProfile(nullptr);
  Lark::SetProfileServices({});
  return 0;
}
