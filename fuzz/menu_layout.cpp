// Menu layout files: the input is written as a layout file and loaded into
// a headless screen attached to a widget manager, which makes its buttons
// and layouts. Then a few updates, every listener call on every button (and
// on an unknown id), the button operations, one draw through the recording
// renderer and the diagnostic frames, and a detach.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/DataProblems.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"
#include "fuzz/common/ScreenFuzz.h"
#include "fuzz/common/TempFolder.h"
#include "game/menus/Button.h"
#include "game/menus/ButtonAnimation.h"
#include "game/menus/MenuBase.h"

namespace {

void Exercise(TMenuBase& screen, Lark::Graphics& g) {
  screen.UpdateElapsed(0.016f);
  screen.CountUpdate();
  const std::vector<TMenuBase::ButtonPtr> buttons = screen.GetButtons();
  for (const TMenuBase::ButtonPtr& button : buttons) {
    const int id = button->id;
    screen.ButtonEnter(id);
    screen.ButtonDown(id, 0, 1);
    screen.ButtonDrag(id, 3, 4);
    screen.ButtonDrag(id, -3, 9);
    screen.ButtonUp(id, 0);
    screen.ButtonDown(id, 1, 1);
    screen.ButtonUp(id, 1);
    screen.ButtonLeave(id);
    button->ToggleCheck();
    button->SetEnabled(!button->IsEnabled());
    button->SetSlideValue(0.5f);
    button->GetSlideValue();
    button->SetWideText(L"x");
    button->SetText("KEY");
    button->SetVisible(!button->IsVisible());
    TransitionButtonAnimation(button, "Focus", nullptr);
    screen.UpdateElapsed(0.1f);
  }
  screen.ButtonEnter(-7);
  screen.ButtonDown(-7, 0, 2);
  screen.ButtonUp(-7, 0);
  screen.ButtonLeave(-7);
  for (int i = 0; i < 3; ++i) screen.UpdateElapsed(0.05f);
  screen.Draw(&g);
  screen.DrawButtonFrames(&g);
  screen.ApplyLayouts();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  ScreenFuzzInit("menu_layout");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(fuzz_support::Folder() + "/layout.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static Lark::RecordingRenderer renderer;
  Lark::ScopedGraphicsHost host(&renderer);
  Lark::Graphics g;
  auto widgets = std::make_shared<Lark::WidgetManager>();
  auto screen = CreateMenuBase(nullptr, "layout.xml");
  widgets->AddWidget(screen.get());
  Exercise(*screen, g);
  widgets->RemoveWidget(screen.get());
  renderer.ClearRecords();
  return 0;
}
