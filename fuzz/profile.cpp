// Fuzz target: the profile loader. The input is written as the global profile
// and as a player profile in a private folder, then the profile manager scans,
// loads and selects them like at start-up; the game's profile manager lists
// and selects the player profile and reads it through the game profile's
// typed getters and its summary.
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/data/ProfileManager.h"
#include "fuzz/common/TempFolder.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"

namespace {

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

// Every getter of the game profile and of its summary.
void ReadGameProfile(TProfileManager& games) {
  std::shared_ptr<TProfile> current = games.GetCurrentProfile();
  if (!current) return;
  std::shared_ptr<TGameProfile> game = current->GetSelfAsGameProfile();
  if (!game) return;
  long long sink = game->GetLevel() + game->GetLevelStage(1) + game->GetPointCount() + game->GetLevelPointCount(2) +
          game->GetSpecialPointCount() + static_cast<int>(game->GetProgress()) + game->IsExpertMode() +
          game->IsTutorialSkipped("") + game->IsTutorialAsked("Clinic") + game->IsAllTutorialsSkipped() +
          game->IsAllTutorialsAsked() + game->IsDifficultySelected() + game->GetSpecialStageMinimumPoints() +
          game->IsSpecialStageVisited() + game->IsExpertInRowAsked() + game->GetExpertInRow() +
          game->IsStageExpert(1, 1) + game->GetInt64("PlayingTime", 0) + game->GetName().size();
  for (int i = 0; i < games.GetProfileCount(); ++i) {
    std::shared_ptr<TProfileInfo> info = games.GetProfileInfo(i);
    sink += info->GetId().size() + info->GetName().size() + info->GetCreationTime() + info->GetLastSaveTime() +
            info->GetPlayingTime() + info->GetCurrentLevel() + info->GetCurrentStage() + info->GetPointCount() +
            static_cast<long long>(info->GetProgress());
  }
  volatile long long kept = sink;
  (void)kept;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder() = fuzz_support::MakeScratchFolder("profile");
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

  // The game's view: list, select the stored profile and read it. Nothing
  // is written back to the input's file unless it loaded whole.
  {
    std::shared_ptr<TProfileManager> games = CreateProfileManager({}, &CreateMedvaleProfile);
    games->LoadProfiles();
    ReadGameProfile(*games);
    games->Release();
  }
  Lark::SetActivePlayerProfile(nullptr);
  Lark::SetProfileServices({});
  return 0;
}
