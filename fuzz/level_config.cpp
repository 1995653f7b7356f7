// The level configuration: the input is the "variables" section of a small
// level scene (written as "level.xml" in a private temporary folder and
// loaded as a scene), whose rows are read into the game's configuration;
// every row found is then looked up through the configuration's lookups.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/common/TempFolder.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"

namespace {

constexpr const char* kHead =
    "<scene><root><clip name='Room01'><clip name='Plant'/></clip><clip name='DepartmentA'/></root><variables>";
constexpr const char* kTail = "</variables></scene>";

void Exercise(const TConfig& config) {
  for (const auto& [key, row] : config.GetAllConfigs()) {
    config.FindConfig(key);
    config.FindCharacterConfig(key);
    if (auto customer = config.FindCustomerConfig(key)) customer->GetSpeed();
    config.FindItemConfig(key);
    config.FindRoomConfig(key);
  }
  for (int number = -1; number < 100; ++number)
    if (auto elevator = config.FindElevatorConfig(number)) elevator->GetLiftSpeed();
  for (int stage = 0; stage < 100; ++stage)
    if (auto level = config.GetLevelConfig(stage)) level->GetGoalPoints(stage % 2 == 0);
  for (const auto& [key, row] : config.GetUpgradeConfigs()) {
    config.GetUpgradeProfileKey(key, *row);
    row->ResetCurrentIndex();
    row->SetCurrentIndex(row->GetNextIndex());
    row->GetUpgradeFactor();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz_support::MountTempFolder("level_config");
  // Thousands of reads would fill the output with their reports.
  Lark::SetDataProblemHook([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(fuzz_support::Folder() + "/level.xml", std::ios::binary | std::ios::trunc);
    out << kHead;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out << kTail;
  }
  auto scene = Lark::Scene::Create();
  scene->LoadFromFile("level.xml");
  auto config = std::make_shared<TMedvaleConfig>();
  config->ReadRows(scene->GetVariableMap());
  Exercise(*config);
  return 0;
}
