// Cutscene files, and by the input's first byte (odd) intro layouts: the
// rest of the input is written as the file and played by a headless screen
// attached to a widget manager, with a fixed script of frames, the
// cutscene's buttons (Next, Previous, Jump, Skip, Play), the intro's skip
// button and the space and Escape keys, then a draw and a detach.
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
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuIntro.h"

namespace {

void Press(TMenuBase& screen, const char* name) {
  if (TMenuBase::ButtonPtr button = screen.GetButton(name)) screen.OnButtonClick(button);
}

void Frames(TMenuBase& screen, int n, float seconds) {
  for (int i = 0; i < n; ++i) screen.UpdateElapsed(seconds);
}

void PlayCutscene(TMenuCutscene& cutscene) {
  Frames(cutscene, 3, 0.016f);
  Press(cutscene, "JumpButton");
  Frames(cutscene, 2, 0.016f);
  Press(cutscene, "NextButton");
  Frames(cutscene, 2, 0.016f);
  Press(cutscene, "JumpButton");
  Press(cutscene, "NextButton");
  Press(cutscene, "PreviousButton");
  cutscene.OnKeyDown(32);
  Frames(cutscene, 30, 0.05f);
  Press(cutscene, "PreviousButton");
  Press(cutscene, "JumpButton");
  cutscene.OnKeyDown(32);
  cutscene.OnKeyDown(32);
  Press(cutscene, "SkipButton");
  Press(cutscene, "PlayButton");
  cutscene.OnKeyDown(27);
  Frames(cutscene, 3, 0.5f);
  // Past either end and back.
  cutscene.ShowSlide(cutscene.GetSlideCount());
  cutscene.ShowSlide(-5);
  cutscene.ShowSlide(1);
  Press(cutscene, "NextButton");
  Frames(cutscene, 2, 0.016f);
}

void PlayIntro(TMenuIntro& intro) {
  Frames(intro, 3, 0.016f);
  Press(intro, "SkipButton");
  intro.OnKeyDown(32);
  intro.OnKeyDown(27);
  Frames(intro, 10, 0.3f);
  intro.OnKeyDown(32);
  Frames(intro, 5, 2.0f);
  Press(intro, "SkipButton");
  Frames(intro, 3, 1.0e6f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  ScreenFuzzInit("cutscene");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool intro = (data[0] & 1) != 0;
  {
    std::ofstream out(fuzz_support::Folder() + "/scene.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  static Lark::RecordingRenderer renderer;
  Lark::ScopedGraphicsHost host(&renderer);
  Lark::Graphics g;
  auto widgets = std::make_shared<Lark::WidgetManager>();
  if (intro) {
    auto screen = CreateMenuIntro(nullptr, "scene.xml");
    widgets->AddWidget(screen.get());
    PlayIntro(*std::static_pointer_cast<TMenuIntro>(screen));
    screen->Draw(&g);
    widgets->RemoveWidget(screen.get());
  } else {
    auto screen = std::static_pointer_cast<TMenuCutscene>(CreateMenuCutscene(nullptr, ""));
    screen->SetCutscene("scene.xml", 1 + (data[0] >> 1) % 2, 49);
    widgets->AddWidget(screen.get());
    PlayCutscene(*screen);
    screen->Draw(&g);
    widgets->RemoveWidget(screen.get());
  }
  renderer.ClearRecords();
  return 0;
}
