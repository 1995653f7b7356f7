// Fuzz target: text tables in the spreadsheet layout, read through the file
// layer from a real file. The input follows an opened workbook and table, so
// that mutations start deep inside the layout.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/data/FileSystem.h"
#include "framework/data/PropertiesParser.h"

namespace {

struct Sink : Lark::IStringSink {
  void SetString(const std::string& id, const std::wstring& text) override { total += id.size() + text.size(); }
  std::size_t total = 0;
};

std::string& Folder() {
  static std::string folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/lark_fuzz_table_XXXXXX";
  if (!mkdtemp(pattern)) abort();
  Folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
  if (!Lark::InitFileSystem(nullptr) || !Lark::MountArchive(pattern, nullptr, false)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(Folder() + "/table.xml", std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\"?>\n<Workbook>\n<Worksheet>\n<Table>\n";
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Sink sink;
  Lark::PropertiesParser parser(&sink);
  parser.ParsePropertiesFile("table.xml");
  parser.GetErrorText();
  return 0;
}
