#pragma once

// Test files on disk, read back through the real file layer: every test
// writes into its own folder below one mounted root.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/data/FileSystem.h"

namespace imagefiles_test {

inline std::filesystem::path Root()
{
    static const std::filesystem::path root = [] {
        std::filesystem::path p = std::filesystem::path(LARK_TEST_BIN_DIR) / "imagefiles_data";
        std::filesystem::create_directories(p);
        EXPECT_TRUE(Lark::InitFileSystem(nullptr));
        EXPECT_EQ(1, Lark::MountArchive(p.string().c_str(), nullptr, true));
        return p;
    }();
    return root;
}

// Folder of the running test, relative to the mounted root ("suite_test").
inline std::string TestFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '/')
            c = '_';
    }
    return name;
}

// Native path of a file of the running test.
inline std::filesystem::path NativePath(const std::string& name)
{
    return Root() / TestFolder() / name;
}

// Writes a file for the running test; returns the path to give the file layer.
inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path native = NativePath(name);
    std::filesystem::create_directories(native.parent_path());
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return TestFolder() + "/" + name;
}

// Layer path of a file of the running test (whether or not it exists).
inline std::string LayerPath(const std::string& name)
{
    Root();
    return TestFolder() + "/" + name;
}

inline std::vector<uint8_t> ReadNative(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace imagefiles_test
