// Level files as the level screen plays them: the input is mounted as the
// first level's file, the level screen of a (not started) game application
// reads it with the first stage's group and builds the level. After 150
// frames a fixed input script plays on it, a few frames between its steps:
// every click target is pressed twice; the left button goes down on a grid
// of points over the screen and is released there, a pixel and a half away
// (held), or after a drag to another point (over rooms, patients and
// markers as the level lays them out); the right button is held for a few
// frames; the targets are pressed once more; and the level runs on to 300
// frames at least.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "fuzz/common/LevelFuzz.h"
#include "game/menus/Button.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kLeft = 0;

// The pointer as the level's marker test reads it.
void Point(int x, int y) {
  if (std::shared_ptr<Lark::IZoomManager> zoom = Lark::GetZoomManager())
    zoom->SetPointerPosition(static_cast<float>(x), static_cast<float>(y));
}

// The level's click targets: the buttons of its rooms and item sources.
void PressTargets(TMenuBase& screen) {
  std::vector<TMenuBase::ButtonPtr> targets;
  for (const TMenuBase::ButtonPtr& button : screen.GetButtons())
    if (button && button->GetName().find("Def") != std::string::npos && button->GetWidget())
      targets.push_back(button);
  for (const TMenuBase::ButtonPtr& button : targets) {
    button->GetWidget()->MouseDown(1, 1, kLeft, 1);
    button->GetWidget()->MouseUp(1, 1, kLeft, 1);
  }
}

void Frames(TMenuBase& screen, int count, int& played) {
  for (int i = 0; i < count; ++i, ++played) screen.UpdateElapsed(kFrame);
}

void PlayScript(TApplication& app, TMenuBase& screen) {
  int played = 0;
  // Into play, with the first patients arrived.
  Frames(screen, 150, played);
  PressTargets(screen);
  PressTargets(screen);
  Frames(screen, 10, played);
  std::vector<std::pair<int, int>> points;
  for (int y = 40; y < 768; y += 90)
    for (int x = 30; x < 1024; x += 110) points.emplace_back(x, y);
  for (size_t i = 0; i < points.size(); ++i) {
    const auto [x, y] = points[i];
    const auto [nx, ny] = points[(i + 7) % points.size()];
    Point(x, y);
    screen.MouseMove(x, y);
    screen.MouseDown(x, y, kLeft, 1);
    switch (i % 3) {
      case 0:  // a click
        screen.MouseUp(x, y, kLeft, 1);
        break;
      case 1:  // a pixel and a half: held until the next release
        screen.MouseDrag(x + 1, y + 1);
        screen.MouseUp(x + 1, y + 1, kLeft, 1);
        break;
      default:  // a drag to another point
        screen.MouseDrag(x + 3, y);
        Frames(screen, 1, played);
        screen.MouseDrag(nx, ny);
        Point(nx, ny);
        screen.MouseUp(nx, ny, kLeft, 1);
        break;
    }
    Frames(screen, 2, played);
  }
  // The right button held clears the queue; it does nothing on the level's
  // own handlers.
  if (std::shared_ptr<Lark::WidgetManager> manager = app.GetWidgetManager()) {
    manager->OnMouseDown(500, 400, -1);
    screen.MouseDown(500, 400, 1, 1);
    Frames(screen, 5, played);
    screen.MouseUp(500, 400, 1, 1);
    manager->OnMouseUp(500, 400, -1);
  }
  PressTargets(screen);
  if (played < 300) Frames(screen, 300 - played, played);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  LevelFuzzInit("level_scene");
  if (!Lark::GetZoomManager()) {
    auto zoom = std::make_shared<Lark::WinZoomManager>();
    zoom->SetLogicalSize(1024, 768);
    zoom->SetWindowSize(1024, 768, false);
    zoom->Reset();
    Lark::GetSystem()->zoomManager = zoom;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return LevelFuzzRun(data, size,
                      [](TApplication& app, TMenuManager&, Lark::WidgetManager&,
                         const std::shared_ptr<TMenuBase>& screen) { PlayScript(app, *screen); });
}
