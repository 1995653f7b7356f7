// Shared set-up of the sound fuzz targets: a private temporary folder that is
// the only entry of the file layer's search path, and the headless sound
// output (its mixer runs when the fake clock is stepped).
#pragma once

#include <physfs.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"

inline std::string& AudioFuzzFolder() {
  static std::string folder;
  return folder;
}

inline void AudioFuzzInit(const char* tag) {
  std::string pattern = std::string("/tmp/lark_fuzz_") + tag + "_XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  AudioFuzzFolder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(AudioFuzzFolder(), ec);
  });
  if (!Lark::InitFileSystem(nullptr)) abort();
  if (char** list = PHYSFS_getSearchPath()) {
    std::vector<std::string> mounted;
    for (char** it = list; *it; ++it) mounted.emplace_back(*it);
    PHYSFS_freeList(list);
    for (const std::string& entry : mounted) PHYSFS_unmount(entry.c_str());
  }
  if (!Lark::MountArchive(AudioFuzzFolder().c_str(), nullptr, false)) abort();
  Platform::SetBackend(Platform::Backend::Headless);
  Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
}

// Writes the input under the folder as name.
inline void AudioFuzzWrite(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(AudioFuzzFolder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
