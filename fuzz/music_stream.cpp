// Music streams: each input is written as song.ogg, opened by the music
// interface, played looping into the headless mixer, moved to a position
// taken from the input, played on, and unloaded.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/common/AudioFuzz.h"
#include "framework/audio/MusicInterface.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  AudioFuzzInit("music_stream");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AudioFuzzWrite("song.ogg", data, size);
  Lark::AudiereMusicInterface music;
  if (!music.HasDevice()) abort();
  if (music.LoadMusic(1, "song")) {
    music.GetMusicLength(1);
    music.PlayMusic(1, 0, false);
    Platform::Headless::AdvanceClock(30);
    std::uint32_t offset = 0;
    if (size >= 4) std::memcpy(&offset, data + size - 4, 4);
    music.PlayMusic(1, static_cast<int>(offset % 200000), false);
    Platform::Headless::AdvanceClock(30);
    music.FadeOut(1, true, 0.01);
    music.Update(0.02f);
    music.IsPlaying(1);
  }
  music.UnloadAllMusic();
  return 0;
}
