// Shared set-up of the text-table fuzz targets: each input is written after a
// fixed header into a real file in a private temporary folder and read back
// through the file layer, as the game reads its tables.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/common/TempFolder.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PropertiesParser.h"

namespace table_fuzz {

struct Sink : Lark::IStringSink {
  void SetString(const std::string& id, const std::wstring& text) override { total += id.size() + text.size(); }
  std::size_t total = 0;
};

using fuzz_support::Folder;

// Makes the temporary folder (removed at exit) and mounts it.
inline void Initialize() { fuzz_support::MountTempFolder("table"); }

inline int ParseWithHeader(const char* header, const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(Folder() + "/table.xml", std::ios::binary | std::ios::trunc);
    out << header;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Sink sink;
  Lark::PropertiesParser parser(&sink);
  parser.ParsePropertiesFile("table.xml");
  parser.GetErrorText();
  return 0;
}

}  // namespace table_fuzz
