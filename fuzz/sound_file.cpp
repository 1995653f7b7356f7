// Sound files: each input is written as fz.ogg, fz.wav and fz.au and loaded
// through the sound manager, which tries the three readers in turn; a sound
// that loads is played for a moment into the headless mixer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/common/AudioFuzz.h"
#include "framework/audio/SoundManager.h"

namespace {

Lark::DSoundManager& Manager() {
  static Lark::DSoundManager* manager = [] {
    auto* m = new Lark::DSoundManager;
    if (!m->Init() || !m->IsInitialized()) abort();
    return m;
  }();
  return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  AudioFuzzInit("sound_file");
  Manager();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"fz.ogg", "fz.wav", "fz.au"}) AudioFuzzWrite(name, data, size);
  Lark::DSoundManager& manager = Manager();
  if (manager.LoadSound(0, "fz")) {
    std::shared_ptr<Lark::SoundInstance> instance = manager.GetSoundInstance(0);
    if (instance) {
      instance->AdjustPitch(size % 2 ? 7.0f : -7.0f);
      instance->Play(false, true);
      Platform::Headless::AdvanceClock(20);
      instance->Release();
    }
    manager.GetSoundDuration(0);
    manager.ReleaseSound(0);
  }
  manager.ReleaseChannels();
  return 0;
}
