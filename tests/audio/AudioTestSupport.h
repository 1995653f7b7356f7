#pragma once
// A folder mounted into the file layer for sound files, and a sound manager
// on the headless output.

#include <gtest/gtest.h>
#include <physfs.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"
#include "tools/common/SoundWriters.h"

namespace audiotest {

class SoundFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
        Platform::Audio::CloseDevice();
        std::string pattern = (std::filesystem::temp_directory_path() / "lark_audio_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        if (PHYSFS_isInit()) Lark::DeinitFileSystem();
        ASSERT_TRUE(Lark::InitFileSystem("tests_audio"));
        ASSERT_EQ(Lark::MountArchive(folder.string().c_str(), nullptr, false), 1);
        manager = std::make_unique<Lark::DSoundManager>();
        manager->SetClock([this] { return clockMs; });
        ASSERT_TRUE(manager->Init());
    }
    void TearDown() override {
        manager.reset();
        Lark::DeinitFileSystem();
        Platform::Audio::CloseDevice();
        Platform::Audio::ClearForcedDeviceKind();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // The slot's samples as 16-bit values (or 8-bit bytes).
    std::vector<int16_t> Samples16(int id) {
        auto buffer = manager->GetSoundBuffer(id);
        std::vector<int16_t> out;
        if (!buffer) return out;
        out.resize(buffer->GetSize() / 2);
        uint8_t* bytes = buffer->Lock();
        std::memcpy(out.data(), bytes, out.size() * 2);
        buffer->Unlock();
        return out;
    }

    std::filesystem::path folder;
    std::unique_ptr<Lark::DSoundManager> manager;
    uint32_t clockMs = 5000;
};

}  // namespace audiotest
