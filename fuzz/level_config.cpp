// The level configuration: the input is the "variables" section of a small
// level scene (written as "level.xml" in a private temporary folder and
// loaded as a scene), whose rows are read into the game's configuration;
// every row found is then looked up through the configuration's lookups,
// and every upgrade row is tested for availability and applied to the level
// scene.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/common/TempFolder.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

namespace {

// The game screen showing the fuzzed level scene.
class LevelScreen : public TGameBase {
public:
  void Show(std::shared_ptr<Lark::Scene> level) { scene = std::move(level); }
};

// The running level: its screen and its configuration.
class Level : public IGame {
public:
  std::shared_ptr<TGameBase> GetScreen() override { return screen; }
  std::shared_ptr<TMedvaleConfig> GetConfig() override { return config; }

  std::shared_ptr<LevelScreen> screen;
  std::shared_ptr<TMedvaleConfig> config;
};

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

// Every upgrade row in every stage's groups and in endless mode: offered or
// not, then its next step bought and applied.
void ApplyUpgrades(const std::shared_ptr<Level>& level) {
  const std::shared_ptr<Lark::Scene> scene = level->screen->GetScene();
  for (int mask : {1, 2, 1024, -1}) {
    scene->SetGroupMask(mask);
    for (const auto& [key, row] : level->config->GetUpgradeConfigs()) {
      row->IsAvailable(level);
      row->SetCurrentIndex(row->GetNextIndex());
      row->ApplyUpgrades(level);
      row->GetNextUpgradeCost();
    }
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

  static const std::shared_ptr<LevelScreen> screen = [] {
    auto made = std::make_shared<LevelScreen>();
    made->Init(made, nullptr, std::string());
    return made;
  }();
  screen->Show(scene);
  auto level = std::make_shared<Level>();
  level->screen = screen;
  level->config = config;
  ApplyUpgrades(level);
  screen->Show(nullptr);
  return 0;
}
