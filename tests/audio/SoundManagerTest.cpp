// The sound manager and its instances: volume and pan conversions, pitch,
// channels that free themselves, the sweep, stopping, fading and silence;
// its start, which waits for the sound output.

#include <cstring>
#include <thread>

#include "audio/AudioTestSupport.h"

namespace {

using audiotest::SoundFolderTest;
using Lark::DSoundInstance;

class SoundManagerTest : public SoundFolderTest {
protected:
    void SetUp() override {
        SoundFolderTest::SetUp();
        // 0.1 s and 2 s of a 16-bit mono tone at 22050 Hz.
        Write("short.wav", soundfiles::PcmWave(1, 22050, std::vector<int16_t>(2205, 8000)));
        Write("long.wav", soundfiles::PcmWave(1, 22050, std::vector<int16_t>(44100, 8000)));
        ASSERT_TRUE(manager->LoadSound(0, "short"));
        ASSERT_TRUE(manager->LoadSound(1, "long"));
    }
    std::shared_ptr<DSoundInstance> Instance(int id) {
        return std::dynamic_pointer_cast<DSoundInstance>(manager->GetSoundInstance(id));
    }
};

TEST(SoundVolume, AttenuationOfVolumes) {
    struct Case {
        float volume;
        int attenuation;
    };
    const Case cases[] = {{1.0f, 0}, {0.1f, -1682}, {0.05f, -1956}, {0.04f, -10000}, {0.0f, -10000}, {2.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(DSoundInstance::AttenuationOf(c.volume), c.attenuation) << c.volume;
}

TEST_F(SoundManagerTest, VolumesPanAndPitchReachTheOutput) {
    auto i = Instance(1);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->GetBaseFrequency(), 22050u);
    struct VolumeCase {
        float set, level;
        int attenuation;
    };
    for (const VolumeCase& c : {VolumeCase{2.0f, 1.0f, 0}, VolumeCase{-1.0f, 0.0f, -10000},
                                VolumeCase{0.1f, 0.1f, -1682}}) {
        i->SetVolume(c.set);
        EXPECT_FLOAT_EQ(i->GetVolume(), c.level);
        EXPECT_EQ(i->GetAttenuation(), c.attenuation);
    }
    // The manager's factors multiply in: 0.5 x 0.2 = 0.1.
    i->SetVolume(1.0f);
    manager->SetVolume(0.5f);
    manager->SetMasterVolume(0.2f);
    EXPECT_EQ(i->GetAttenuation(), -1682);
    manager->SetMuted(true);
    EXPECT_EQ(i->GetAttenuation(), -10000);
    manager->SetMuted(false);
    EXPECT_EQ(i->GetAttenuation(), -1682);
    manager->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(manager->GetSfxVolume(), 1.0f);
    manager->SetVolume(-0.2f);
    EXPECT_FLOAT_EQ(manager->GetSfxVolume(), 0.0f);
    manager->SetMasterVolume(1.5f);
    EXPECT_FLOAT_EQ(manager->GetMasterVolume(), 1.5f);

    struct PanCase {
        int base, pan, output;
    };
    for (const PanCase& c : {PanCase{0, 300, 300}, PanCase{-200, 300, 100}, PanCase{8000, 8000, 10000},
                             PanCase{-8000, -8000, -10000}}) {
        i->SetBasePan(c.base);
        i->SetPan(c.pan);
        EXPECT_EQ(i->GetOutputPan(), c.output);
    }

    struct PitchCase {
        float semitones;
        uint32_t frequency;
    };
    for (const PitchCase& c : {PitchCase{12.0f, 44100}, PitchCase{0.0f, 22050}, PitchCase{-12.0f, 11025},
                               PitchCase{-100.0f, 100}, PitchCase{40.0f, 100000}}) {
        i->AdjustPitch(c.semitones);
        EXPECT_NEAR(static_cast<double>(i->GetFrequency()), c.frequency, 1.0) << c.semitones;
    }
}

TEST_F(SoundManagerTest, FinishedInstancesFreeTheirChannels) {
    std::vector<std::shared_ptr<Lark::SoundInstance>> held;
    for (int n = 0; n < 32; ++n) {
        auto i = manager->GetSoundInstance(0);
        ASSERT_NE(i, nullptr);
        i->Play(false, n == 0);
        held.push_back(i);
    }
    EXPECT_EQ(manager->GetSoundInstance(0), nullptr);
    EXPECT_EQ(manager->GetSoundInstance(256), nullptr);
    EXPECT_EQ(manager->GetSoundInstance(-1), nullptr);
    // The first one, with automatic release, ends: its channel is reused.
    Platform::Headless::AdvanceClock(150);
    EXPECT_FALSE(held[0]->IsPlaying());
    auto next = manager->GetSoundInstance(0);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(held[0]->IsReleased());
    EXPECT_EQ(manager->GetSoundInstance(0), nullptr);
    // Stopped without automatic release, an instance keeps its channel.
    held[1]->Stop();
    EXPECT_EQ(manager->GetSoundInstance(0), nullptr);
    held[1]->Release();
    EXPECT_NE(manager->GetSoundInstance(0), nullptr);
}

TEST_F(SoundManagerTest, TheSweepRunsAtMostOncePerSecond) {
    // The first request sweeps (the clock is more than 1 s past 0).
    auto loop = manager->GetSoundInstance(1);
    loop->Play(true, false);
    for (int n = 0; n < 3; ++n) manager->GetSoundInstance(0)->Play(false, true);
    EXPECT_EQ(manager->GetChannelsInUse(), 4);
    Platform::Headless::AdvanceClock(150);  // the three short ones have ended
    // Between sweeps a request frees only the channel it takes: the first
    // finished one.
    clockMs += 500;
    manager->GetSoundInstance(1)->Release();
    EXPECT_EQ(manager->GetChannelsInUse(), 4);
    clockMs += 500;  // exactly 1000 ms: still no sweep
    manager->GetSoundInstance(1)->Release();
    EXPECT_EQ(manager->GetChannelsInUse(), 4);
    // Past it, the sweep empties every finished channel first.
    clockMs += 1;
    manager->GetSoundInstance(1);
    EXPECT_EQ(manager->GetChannelsInUse(), 2);
    EXPECT_TRUE(loop->IsPlaying());
}

TEST_F(SoundManagerTest, StopAllKeepsAutomaticReleaseAndFadesTakeTheSameTimeAtAnyFrameRate) {
    auto once = Instance(1);
    once->Play(false, true);
    auto loop = Instance(1);
    loop->Play(true, false);
    manager->StopAllSounds();
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_FALSE(loop->IsPlaying());
    EXPECT_TRUE(once->IsReleased());
    EXPECT_FALSE(loop->IsReleased());

    // A fade-out step of 0.1 per 1/60 s lasts 1/6 s at 30 and at 120 frames
    // per second.
    for (int fps : {30, 120}) {
        SCOPED_TRACE(fps);
        auto i = Instance(1);
        i->Play(true, false);
        i->StartFadeOut(0.1f);
        int frames = 0;
        while (!i->IsReleased() && frames < 1000) {
            manager->Update(1.0f / static_cast<float>(fps));
            ++frames;
        }
        EXPECT_NEAR(static_cast<double>(frames) / fps, 1.0 / 6.0, 1.0 / fps + 1e-6);
        EXPECT_FALSE(i->IsPlaying());
    }
}

TEST_F(SoundManagerTest, PausedInstancesAreNotReleasedAndResume) {
    auto i = Instance(1);
    i->Play(false, true);
    Platform::Headless::AdvanceClock(500);
    i->Pause();
    Platform::Headless::AdvanceClock(3000);
    EXPECT_FALSE(i->IsReleased());
    i->Play(false, true);
    EXPECT_TRUE(i->IsPlaying());
    Platform::Headless::AdvanceClock(1400);
    EXPECT_TRUE(i->IsPlaying());  // 0.5 + 1.4 s of 2 s
    Platform::Headless::AdvanceClock(200);
    EXPECT_TRUE(i->IsReleased());
    EXPECT_NEAR(i->GetDuration(), 2.0f, 1e-4);
    EXPECT_NEAR(manager->GetSoundDuration(0), 0.1f, 1e-4);
}

TEST_F(SoundManagerTest, SlotsAreFoundLoadedAndReleased) {
    EXPECT_EQ(manager->GetNumSounds(), 2);
    EXPECT_EQ(manager->GetFreeSoundId(), 2);
    // A path loaded before gives its id without reading the file again.
    std::filesystem::remove(folder / "short.wav");
    EXPECT_EQ(manager->FindOrLoadSound("short"), 0);
    EXPECT_EQ(manager->FindOrLoadSound(""), -1);
    EXPECT_EQ(manager->FindOrLoadSound("missing"), -1);
    EXPECT_EQ(manager->FindOrLoadSound("long"), 1);
    // A new path takes the highest free id.
    Write("other.wav", soundfiles::PcmWave(2, 8000, std::vector<int16_t>(16, 1)));
    EXPECT_EQ(manager->FindOrLoadSound("other"), 255);
    // A failed load on a used id still releases what was there.
    EXPECT_FALSE(manager->LoadSound(1, "missing"));
    EXPECT_EQ(manager->GetSoundBuffer(1), nullptr);
    EXPECT_EQ(manager->GetSoundName(1), "missing");
    EXPECT_FALSE(manager->LoadSound(256, "long"));
    EXPECT_FALSE(manager->LoadSound(-1, "long"));
    // An instance plays on after its sound is released.
    auto i = manager->GetSoundInstance(255);
    i->Play(true, false);
    manager->ReleaseSound(255);
    EXPECT_EQ(manager->GetSoundName(255), "");
    Platform::Headless::AdvanceClock(100);
    EXPECT_TRUE(i->IsPlaying());
    // Every slot used: no free id, and a new path gives -1.
    for (int id = 0; id < 256; ++id) ASSERT_TRUE(manager->LoadSound(id, "long"));
    EXPECT_EQ(manager->GetFreeSoundId(), -1);
    EXPECT_EQ(manager->FindOrLoadSound("other"), -1);
    EXPECT_FALSE(manager->SetBaseVolume(256, 1.0f));
    EXPECT_TRUE(manager->SetBaseVolume(3, 0.1f));
    EXPECT_TRUE(manager->SetBasePan(3, -500));
    auto based = Instance(3);
    EXPECT_EQ(based->GetAttenuation(), -1682);
    EXPECT_EQ(based->GetOutputPan(), -500);
}

TEST_F(SoundManagerTest, WithoutOutputTheManagerRunsSilent) {
    Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::None);
    Platform::Audio::CloseDevice();
    Lark::DSoundManager silent;
    EXPECT_TRUE(silent.Init());
    EXPECT_FALSE(silent.IsInitialized());
    EXPECT_TRUE(silent.LoadSound(0, "missing"));
    EXPECT_EQ(silent.GetNumSounds(), 0);
    EXPECT_EQ(silent.GetSoundName(0), "");
    auto i = silent.GetSoundInstance(7);
    ASSERT_NE(i, nullptr);
    EXPECT_FALSE(i->Play(false, true));
    EXPECT_FALSE(i->IsPlaying());
    i->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(i->GetVolume(), 0.5f);
    EXPECT_TRUE(i->IsReleased());
}

// In the program the output starts opening as the music is made, the sound
// manager starts on the program's thread once the window is made, and the
// sounds load on the loader thread. When the first driver's output does not
// open (SDL's driver that writes to a file, whose file cannot be made), the
// manager's start tries the next driver, so that the loads find an output.
class AudioDeviceTest : public SoundFolderTest {};

TEST_F(AudioDeviceTest, TheSoundManagersStartOpensTheNextDriverForTheLoads) {
    Write("tone.wav", soundfiles::PcmWave(1, 22050, std::vector<int16_t>(2205, 8000)));
    manager.reset();
    Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::SDL2);
    Platform::Audio::CloseDevice();
    audiotest::ScopedEnv file("SDL_DISKAUDIOFILE", (folder / "missing" / "out.raw").c_str());
    audiotest::ScopedEnv drivers("SDL_AUDIODRIVER", "disk,dummy");
    Platform::Audio::StartOpeningDevice();
    {
        Lark::DSoundManager sounds;
        ASSERT_TRUE(sounds.Init());
        bool loaded = false;
        std::thread loader([&] { loaded = sounds.LoadSound(0, "tone") && sounds.GetSoundBuffer(0) != nullptr; });
        loader.join();
        EXPECT_TRUE(loaded);
        std::shared_ptr<Lark::SoundInstance> instance = sounds.GetSoundInstance(0);
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(instance->Play(false, true));
        EXPECT_TRUE(instance->IsPlaying());
    }
    Platform::Audio::CloseDevice();
}

}  // namespace
