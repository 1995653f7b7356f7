/*
 * Gives every resource test a running file system, a temporary folder mounted in it, and a manager
 * whose images and textures need no graphics device. Tests put files into the folder with Write or
 * Load, and the manager reads them back through the mount. The file system, the factories and the
 * system's managers are shared between tests, so SetUp installs them and TearDown takes them away
 * again in a fixed order.
 */
#pragma once
// A resource manager over a private folder of files mounted through the file
// layer, with headless images and textures (they decode real files).

#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/TestFiles.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"

namespace restest {

inline std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }
inline std::shared_ptr<Lark::ImageTexture> MakeHeadlessTexture() {
    return std::make_shared<Lark::HeadlessTexture>();
}

// An uncompressed, top-left TGA of w x h pixels, all of one colour (ARGB),
// or of the given pixels.
inline std::string Tga(int w, int h, uint32_t colour, const std::vector<uint32_t>& given = {}) {
    std::vector<uint32_t> pixels = given.empty() ? std::vector<uint32_t>(size_t(w) * size_t(h), colour) : given;
    std::string tga(18, '\0');
    tga[2] = 2;
    // Sizes are stored low byte first: a width of 300 (0x012C) becomes 0x2C, then 0x01.
    tga[12] = char(w & 0xFF);
    tga[13] = char(w >> 8);
    tga[14] = char(h & 0xFF);
    tga[15] = char(h >> 8);
    tga[16] = 32;
    tga[17] = 0x28;
    // The values are copied as they lie in memory, which on a little-endian machine is the blue,
    // green, red, alpha order of TGA.
    tga.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    return tga;
}

template <class Manager = Lark::ResourceManager>
class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = lark_test::MakeTempDir("resources");
        // A file system left running by earlier code is shut down, so that this test's mount
        // starts from an empty one.
        if (PHYSFS_isInit()) DeinitFileSystem();
        ASSERT_TRUE(InitFileSystem("tests_resources"));
        ASSERT_EQ(MountArchive(dir.c_str(), nullptr, false), 1);
        Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
        Lark::ResourceManager::SetTextureFactory(&MakeHeadlessTexture);
        rm = std::make_shared<Manager>();
    }
    void TearDown() override {
        // The loader has to finish first, while the managers, the factories and the file system
        // are still there.
        Lark::WaitForResourceLoader();
        Lark::GetSystem()->resourceManager.reset();
        Lark::GetSystem()->soundManager.reset();
        rm.reset();
        Lark::ResourceManager::SetImageFactory(nullptr);
        Lark::ResourceManager::SetTextureFactory(nullptr);
        DeinitFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::error_code ec;
        std::filesystem::create_directories((dir / name).parent_path(), ec);
        lark_test::WriteBytes(dir / name, bytes);
    }
    bool Load(const std::string& name, const std::string& xml) {
        Write(name, xml);
        return rm->LoadResourceManifest(name);
    }
    std::filesystem::path dir;
    std::shared_ptr<Manager> rm;
};

}  // namespace restest
