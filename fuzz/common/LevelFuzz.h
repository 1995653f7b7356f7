// Shared set-up of the fuzz targets that play a level file through the level
// screen headless: the input is mounted as the first level's file, a (not
// started) game application with its menu manager opens the level screen,
// the target's own steps run on it, and everything is taken down again.
#pragma once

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

inline std::shared_ptr<Lark::Image> LevelFuzzHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

// The private folder with its level folder; pictures decoded headless, data
// problems kept quiet.
inline void LevelFuzzInit(const char* tag) {
  fuzz_support::MountTempFolder(tag);
  std::filesystem::create_directories(fuzz_support::Folder() + "/properties/level");
  Lark::ResourceManager::SetImageFactory(&LevelFuzzHeadlessImage);
  Lark::SetDataProblemHook([](const std::string&) {});
}

// Writes the input as "Level_00.xml", opens the level screen on it and, when
// it is made, calls play(app, menus, widgets, screen) with the screen
// attached; the screen is detached and the application emptied afterwards.
template <class Play>
int LevelFuzzRun(const std::uint8_t* data, std::size_t size, Play&& play) {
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
    play(*app, *menus, *widgets, screen);
    widgets->RemoveWidget(screen.get());
  }
  app->SetCurrentGame(nullptr);
  menus.reset();
  app->SetMenuManager(nullptr);
  return 0;
}
