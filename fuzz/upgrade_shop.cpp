// The upgrade shop over a level file: the input is mounted as the first
// level's file, the level screen builds the level, the level enters its
// shop state and the shop (a fixed layout with every tooltip and button it
// looks up) is attached. Then every button is hovered for a frame, clicked,
// and the tooltip is asked for at both edges of the screen; Reset, a detach
// and a second attach follow.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/common/LevelFuzz.h"
#include "game/app/Config.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/IGame.h"
#include "game/menus/Button.h"
#include "game/menus/MenuUpgradeDialog.h"

namespace {

const char* kLayout =
    "<scene><root><clip name='Buttons'/><text name='PointCount' sText=''/>"
    "<clip name='Back'/><clip name='Reset'/><clip name='Buy'/><clip name='Cancel'/>"
    "<clip name='UpgradeEnabled'><text name='Title' sText=''/><clip name='Cost'><text name='Value' sText=''/></clip>"
    "<text name='Hint' sText=''/></clip><clip name='UpgradeDisabled'/>"
    "<clip name='UpgradeTapEnabled'/><clip name='UpgradeTapDisabled'/></root><variables>"
    "<struct name='BackButton' clip='Back'/><struct name='ResetButton' clip='Reset'/>"
    "<struct name='BuyButton' clip='Buy'/><struct name='Cancel00Button' clip='Cancel'/>"
    "</variables></scene>";

void Exercise(TMenuUpgradeDialog& shop) {
  const std::vector<TMenuBase::ButtonPtr> buttons = shop.GetUpgradeButtons();
  for (const TMenuBase::ButtonPtr& button : buttons) {
    if (!button->GetWidget()) continue;
    button->GetWidget()->isOver = true;
    shop.UpdateElapsed(1.0f / 60.0f);
    button->GetWidget()->isOver = false;
    for (float x : {0.0f, 1000.0f}) {
      button->GetWidget()->x = x;
      button->GetWidget()->y = x * 0.75f;
      shop.ShowTooltip(true, button, std::make_shared<TUpgrade>());
    }
  }
  // Clicks rebuild the buttons: each is found again by name.
  for (const TMenuBase::ButtonPtr& button : buttons)
    if (TMenuBase::ButtonPtr again = shop.GetButton(button->GetName())) shop.OnButtonClick(again);
  shop.UpdateElapsed(1.0f / 60.0f);
  if (TMenuBase::ButtonPtr reset = shop.GetButton("ResetButton")) shop.OnButtonClick(reset);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  LevelFuzzInit("upgrade_shop");
  std::filesystem::create_directories(fuzz_support::Folder() + "/properties/menu");
  std::ofstream(fuzz_support::Folder() + "/properties/menu/MenuUpgradeDialog.xml") << kLayout;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return LevelFuzzRun(data, size,
                      [](TApplication& app, TMenuManager& menus, Lark::WidgetManager& widgets,
                         const std::shared_ptr<TMenuBase>&) {
                        auto level = std::dynamic_pointer_cast<TMedvale>(app.GetCurrentGame());
                        if (!level) return;
                        level->SetState(EMedvaleState::UpgradeDialog);
                        if (auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(menus.GetTopMenu())) {
                          widgets.AddWidget(shop.get());
                          Exercise(*shop);
                          widgets.RemoveWidget(shop.get());
                          widgets.AddWidget(shop.get());
                          shop->SetDisabled(true);
                          shop->SetDisabled(false);
                          widgets.RemoveWidget(shop.get());
                        }
                        level->SetState(EMedvaleState::Playing);
                      });
}
