#pragma once
// Small helpers for the data-file tests: temporary folders, files and ZIP
// archives written byte by byte, and a fixture that mounts a folder or archive
// into the file layer for the length of one test.

#include <gtest/gtest.h>
#include <physfs.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/data/FileSystem.h"

namespace lark_test {

namespace fs = std::filesystem;

inline fs::path MakeTempDir(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("lark_" + tag + "_XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  EXPECT_NE(made, nullptr);
  return fs::path(made ? made : "");
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a ZIP archive whose entries are stored without compression.
inline void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    u16(s, static_cast<std::uint16_t>(v >> 16));
  };
  for (const auto& [name, data] : entries) {
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    u32(out, 0x04034b50);
    u16(out, 10); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0x21);
    u32(out, crc); u32(out, static_cast<std::uint32_t>(data.size())); u32(out, static_cast<std::uint32_t>(data.size()));
    u16(out, static_cast<std::uint16_t>(name.size())); u16(out, 0);
    out += name;
    out += data;
    u32(central, 0x02014b50);
    u16(central, 20); u16(central, 10); u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0x21);
    u32(central, crc); u32(central, static_cast<std::uint32_t>(data.size())); u32(central, static_cast<std::uint32_t>(data.size()));
    u16(central, static_cast<std::uint16_t>(name.size())); u16(central, 0); u16(central, 0);
    u16(central, 0); u16(central, 0); u32(central, 0); u32(central, offset);
    central += name;
  }
  const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0); u16(out, 0);
  u16(out, static_cast<std::uint16_t>(entries.size())); u16(out, static_cast<std::uint16_t>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size())); u32(out, centralOffset);
  u16(out, 0);
  WriteBytes(path, out);
}

// Starts the file layer once and mounts what a test adds; unmounts it after.
class MountedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Lark::InitFileSystem(nullptr));
    dir_ = MakeTempDir("fs");
  }
  void TearDown() override {
    for (const auto& m : mounts_) PHYSFS_unmount(m.c_str());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Mounts a folder or archive at the front of the search path.
  void Mount(const fs::path& p) {
    ASSERT_EQ(Lark::MountArchive(p.string().c_str(), nullptr, false), 1) << p;
    mounts_.push_back(fs::absolute(p).lexically_normal().string());
  }
  // Writes data into the temporary folder and makes it visible to the file layer
  // under name (the folder is mounted once).
  void AddLooseFile(const std::string& name, const std::string& data) {
    WriteBytes(dir_ / "loose" / name, data);
    if (!looseMounted_) {
      Mount(dir_ / "loose");
      looseMounted_ = true;
    }
  }
  fs::path dir_;
  std::vector<std::string> mounts_;
  bool looseMounted_ = false;
};

}  // namespace lark_test
