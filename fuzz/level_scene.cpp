// Level files as the level screen plays them: the input is mounted as the
// first level's file, the level screen of a (not started) game application
// reads it with the first stage's group and builds the level, then 300
// frames run without input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/data/DataProblems.h"
#include "framework/data/Random.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"
#include "fuzz/common/TempFolder.h"
#include "game/app/TApplication.h"
#include "game/level/MedvaleGame.h"
#include "game/level/MedvaleStates.h"
#include "game/menus/MenuManager.h"

namespace {

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz_support::MountTempFolder("level_scene");
  std::filesystem::create_directories(fuzz_support::Folder() + "/properties/level");
  Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
  Lark::SetDataProblemHook([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(fuzz_support::Folder() + "/properties/level/Level_00.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  LarkSrand(1);
  ResetLevelStateCountdown();
  auto app = std::make_shared<TApplication>();
  std::shared_ptr<TMenuManager> menus = CreateMenuManager(app, ID_NONE);
  app->SetMenuManager(menus);
  auto widgets = std::make_shared<Lark::WidgetManager>();
  {
    std::shared_ptr<TMenuBase> screen = CreateMedvaleGame(app, std::string());
    if (!screen) return 0;
    widgets->AddWidget(screen.get());
    for (int frame = 0; frame < 300; ++frame) screen->UpdateElapsed(1.0f / 60.0f);
    widgets->RemoveWidget(screen.get());
  }
  app->SetCurrentGame(nullptr);
  menus.reset();
  app->SetMenuManager(nullptr);
  return 0;
}
