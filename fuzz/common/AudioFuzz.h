// Shared set-up of the sound fuzz targets: the private folder mounted first
// in the file layer's search path, and the headless sound output (its mixer
// runs when the fake clock is stepped).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/common/TempFolder.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"

inline void AudioFuzzInit(const char* tag) {
  fuzz_support::MountTempFolder(tag);
  Platform::SetBackend(Platform::Backend::Headless);
  Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
}

// Writes the input under the folder as name.
inline void AudioFuzzWrite(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(fuzz_support::Folder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
