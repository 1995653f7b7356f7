// Level files as the level screen plays them: the input is mounted as the
// first level's file, the level screen of a (not started) game application
// reads it with the first stage's group and builds the level, then 300
// frames run without input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/common/LevelFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  LevelFuzzInit("level_scene");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return LevelFuzzRun(data, size,
                      [](TApplication&, TMenuManager&, Lark::WidgetManager&, const std::shared_ptr<TMenuBase>& screen) {
                        for (int frame = 0; frame < 300; ++frame) screen->UpdateElapsed(1.0f / 60.0f);
                      });
}
