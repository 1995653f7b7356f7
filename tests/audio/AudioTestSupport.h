/*
 * Prepares each sound test so that files written to a temporary folder can be loaded by a real
 * sound manager without audio hardware. SetUp forces the headless device and mounts the folder
 * before it creates the manager, and TearDown releases them in the opposite order. Tests add files
 * with Write, go through manager, and check a slot with Samples16. Time stands still unless a test
 * changes clockMs.
 */
#pragma once
// A folder mounted into the file layer for sound files, and a sound manager
// on the headless output; environment variables set for a test.

#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdlib>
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

// An environment variable set (or unset, value null) while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* before = std::getenv(name);
        // Kept apart from the text, so a variable that was set but empty is not unset afterwards.
        had_ = before != nullptr;
        if (had_) before_ = before;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), before_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string before_;
    bool had_ = false;
};

class SoundFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
        Platform::Audio::CloseDevice();
        // mkdtemp replaces the X's in place, so the string must be writable and holds the real
        // folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "lark_audio_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        if (PHYSFS_isInit()) Lark::DeinitFileSystem();
        ASSERT_TRUE(Lark::InitFileSystem("tests_audio"));
        ASSERT_EQ(Lark::MountArchive(folder.string().c_str(), nullptr, false), 1);
        manager = std::make_unique<Lark::DSoundManager>();
        // The callback reads clockMs at each call, so a later change to the field is seen at once.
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
        // The size is in bytes, so an odd last byte is dropped: 5 bytes give 2 values.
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
