// Clinic files as the clinic screen plays them: the input is mounted as the
// clinic's scene file, and a clinic screen of a (not started) game
// application with a player profile loads it headless. A fixed script then
// hovers over and clicks every button of the screen, answers each buy
// dialog an item click opens (a level in turn, or Cancel), presses Escape
// and runs a few frames. Each input gets an application and a resource
// manager of its own, so that what one input leaves behind (the screens
// leaving the clinic asks for, the pictures its file names) goes with it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/LarkAppBase.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/widgets/WidgetManager.h"
#include "fuzz/common/ScreenFuzz.h"
#include "fuzz/common/TempFolder.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/Clinic.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBuyDialog.h"
#include "game/menus/MenuManager.h"

namespace {

// The buy dialog the item clicks open: the sample layout's names, without
// pictures.
const char* kBuyDialog =
    "<scene><root>"
    "<clip name='Ward'><clip name='Bed' visible='0'><clip name='A'/><clip name='B'/><clip name='C'/></clip></clip>"
    "<clip name='Lounge'><clip name='Couch' visible='0'><clip name='A'/><clip name='B'/></clip></clip>"
    "<clip name='Office'><clip name='Lamp' visible='0'><clip name='A'/><clip name='B'/><clip name='C'/>"
    "<clip name='D'/></clip></clip>"
    "<clip name='HeartCount'/><clip name='Sold1'/><clip name='Sold2'/>"
    "<clip name='Panel'><clip name='UpgradeButtons'><clip name='Cost1'/><clip name='Cost2'/><clip name='Cost3'/>"
    "</clip></clip><clip name='U1'/><clip name='U2'/><clip name='U3'/><clip name='C'/>"
    "</root><variables>"
    "<struct name='Upgrade1Button' clip='U1' dialog='ID_BACK'/>"
    "<struct name='Upgrade2Button' clip='U2' dialog='ID_BACK'/>"
    "<struct name='Upgrade3Button' clip='U3' dialog='ID_BACK'/>"
    "<struct name='CancelButton' clip='C' dialog='ID_BACK'/>"
    "</variables></scene>";

const char* const kAnswers[] = {"Upgrade1Button", "Upgrade2Button", "Upgrade3Button", "CancelButton"};

// Two small pictures for the buttons: with both a normal and a check
// picture known, an item button is a check box and opens the buy dialog.
const char* kManifest =
    "<ResourceManifest><Resources id='ClinicFuzz'>"
    "<Image id='IMG_A' path='a.tga'/><Image id='IMG_B' path='b.tga'/>"
    "</Resources></ResourceManifest>";

std::string Tga(int w, int h, std::uint32_t colour) {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = static_cast<char>(w);
  tga[14] = static_cast<char>(h);
  tga[16] = 32;
  tga[17] = 0x28;
  for (int i = 0; i < w * h; ++i) tga.append(reinterpret_cast<const char*>(&colour), 4);
  return tga;
}

std::shared_ptr<Lark::ProfileManager> g_storage;
std::shared_ptr<TProfileManager> g_profiles;
std::shared_ptr<TGameProfile> g_profile;

// A resource manager with the two button pictures loaded, made current.
bool InstallResources() {
  auto resources = std::make_shared<Lark::ResourceManager>();
  Lark::GetSystem()->resourceManager = resources;
  Lark::SharedResourceManager = resources;
  return resources->LoadResourceManifest("manifest.xml") && resources->LoadGroup("ClinicFuzz");
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Clicks the button as the pointer does, through the screen's listener.
void Click(TMenuBase& screen, const std::shared_ptr<TButton>& button) {
  if (!button) return;
  screen.ButtonDown(button->id, 0, 1);
  screen.ButtonUp(button->id, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  ScreenFuzzInit("clinic_scene");
  const std::string folder = fuzz_support::Folder();
  WriteFile(folder + "/properties/menu/MenuBuyDialog.xml", kBuyDialog, std::string(kBuyDialog).size());
  WriteFile(folder + "/manifest.xml", kManifest, std::string(kManifest).size());
  const std::string a = Tga(20, 10, 0xFF808080u), b = Tga(20, 10, 0xFF202020u);
  WriteFile(folder + "/a.tga", a.data(), a.size());
  WriteFile(folder + "/b.tga", b.data(), b.size());
  if (!InstallResources()) abort();
  std::filesystem::create_directories(folder + "/profiles");
  g_storage = std::make_shared<Lark::ProfileManager>(1, folder + "/profiles");
  Lark::ProfileServices services;
  services.profileManager = [] { return g_storage; };
  Lark::SetProfileServices(services);
  g_storage->LoadGlobalProfile();
  // The profile is made once (on disk); each input's application uses it.
  auto app = std::make_shared<TApplication>();
  g_profiles = CreateProfileManager(app, &CreateMedvaleProfile);
  g_profiles->LoadProfiles();
  g_profile = std::dynamic_pointer_cast<TGameProfile>(g_profiles->CreateNamedProfile(L"Fuzz"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteFile(fuzz_support::Folder() + "/properties/level/Clinic.xml", data, size);
  if (!InstallResources()) abort();
  auto app = std::make_shared<TApplication>();
  g_profiles->Setup(g_profiles, app, &CreateMedvaleProfile);
  if (g_profile) g_profile->Setup(g_profile, app, g_profile->GetId());
  app->SetProfileManager(g_profiles);
  std::shared_ptr<TMenuManager> menus = CreateMenuManager(app, ID_NONE);
  app->SetMenuManager(menus);
  menus->SetEscapeCloseEnabled(true);
  // Every input starts from the same progress.
  if (g_profile) {
    g_profile->ResetProgress();
    g_profile->SetSpecialPointCount(200);
  }
  auto widgets = std::make_shared<Lark::WidgetManager>();
  {
    auto screen = std::dynamic_pointer_cast<TClinicGame>(CreateClinicGame(app, std::string()));
    if (!screen) return 0;
    widgets->AddWidget(screen.get());
    int answer = 0;
    const std::vector<std::shared_ptr<TButton>> buttons = screen->GetButtons();
    for (const std::shared_ptr<TButton>& button : buttons) {
      if (button->GetWidget()) button->GetWidget()->isOver = true;
      screen->UpdateElapsed(1.0f / 60.0f);
      if (button->GetWidget()) button->GetWidget()->isOver = false;
      Click(*screen, button);
      if (auto dialog = menus->GetTopMenuAs<TMenuBuyDialog>()) {
        widgets->AddWidget(dialog.get());
        Click(*dialog, dialog->GetButton(kAnswers[answer++ % 4]));
        if (menus->GetTopMenu() == dialog) dialog->OnKeyDown(27);
        widgets->RemoveWidget(dialog.get());
      }
      screen->UpdateElapsed(1.0f / 60.0f);
    }
    screen->OnKeyDown(27);
    screen->OnKeyDown(27);
    for (int frame = 0; frame < 5; ++frame) screen->UpdateElapsed(1.0f / 60.0f);
    widgets->RemoveWidget(screen.get());
  }
  app->SetCurrentGame(nullptr);
  menus.reset();
  app->SetMenuManager(nullptr);
  app->SetProfileManager(nullptr);
  app.reset();
  Lark::GetSystem()->resourceManager.reset();
  Lark::SharedResourceManager.reset();
  return 0;
}
