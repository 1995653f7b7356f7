// The sound output's mixer on the headless device: voices end and say so,
// volume, pan and frequency reach the output samples, streams loop without a
// gap and a device that is asked for none gives no output; which SDL drivers
// the output tries, a driver whose output does not open giving way to the
// next, and its opening on a thread of its own, which leaves SDL's hints and
// subsystems to the program's thread and which the shutdown waits for.

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AudioTestSupport.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"

// The calls that change SDL's unlocked state, as this program makes them:
// each is noted with its thread, then made.
namespace sdlcalls {

std::mutex lock;
bool recording = false;
std::vector<std::pair<std::string, std::thread::id>> calls;

void Note(const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    if (recording) calls.emplace_back(name, std::this_thread::get_id());
}

template <class Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace sdlcalls

extern "C" {

SDL_bool SDL_SetHint(const char* name, const char* value) {
    sdlcalls::Note("SDL_SetHint");
    static const auto real = sdlcalls::Real<SDL_bool (*)(const char*, const char*)>("SDL_SetHint");
    return real(name, value);
}

SDL_bool SDL_SetHintWithPriority(const char* name, const char* value, SDL_HintPriority priority) {
    sdlcalls::Note("SDL_SetHintWithPriority");
    static const auto real =
        sdlcalls::Real<SDL_bool (*)(const char*, const char*, SDL_HintPriority)>("SDL_SetHintWithPriority");
    return real(name, value, priority);
}

int SDL_InitSubSystem(Uint32 flags) {
    sdlcalls::Note("SDL_InitSubSystem");
    static const auto real = sdlcalls::Real<int (*)(Uint32)>("SDL_InitSubSystem");
    return real(flags);
}

void SDL_QuitSubSystem(Uint32 flags) {
    sdlcalls::Note("SDL_QuitSubSystem");
    static const auto real = sdlcalls::Real<void (*)(Uint32)>("SDL_QuitSubSystem");
    real(flags);
}

}  // extern "C"

namespace {

using namespace Platform::Audio;
using audiotest::ScopedEnv;

// The calls that change SDL's unlocked state made while it lives, with their
// threads.
class SdlCallRecording {
public:
    SdlCallRecording() {
        std::lock_guard<std::mutex> guard(sdlcalls::lock);
        sdlcalls::calls.clear();
        sdlcalls::recording = true;
    }
    ~SdlCallRecording() { Take(); }
    std::vector<std::pair<std::string, std::thread::id>> Take() {
        std::vector<std::pair<std::string, std::thread::id>> calls;
        std::lock_guard<std::mutex> guard(sdlcalls::lock);
        sdlcalls::recording = false;
        calls.swap(sdlcalls::calls);
        return calls;
    }
};

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::SetBackend(Platform::Backend::Headless);
        ForceDeviceKind(DeviceKind::Headless);
        CloseDevice();
        device = OpenDevice();
        ASSERT_NE(device, nullptr);
        Headless::StartRecording();
        Headless::TakeRecording();
    }
    void TearDown() override {
        Headless::StopRecording();
        device.reset();
        CloseDevice();
        ClearForcedDeviceKind();
    }
    // A buffer of frames frames of a constant 16-bit value (every channel).
    std::shared_ptr<SoundBuffer> Constant(int channels, uint32_t rate, size_t frames, int16_t value) {
        PcmFormat format{channels, rate, 16};
        auto buffer = device->CreateBuffer(format, frames * static_cast<size_t>(format.BlockAlign()));
        uint8_t* bytes = buffer->Lock();
        for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i) std::memcpy(bytes + 2 * i, &value, 2);
        buffer->Unlock();
        return buffer;
    }
    // Output of the next milliseconds of the clock.
    std::vector<int16_t> Play(uint32_t ms) {
        Platform::Headless::AdvanceClock(ms);
        return Headless::TakeRecording();
    }
    std::shared_ptr<Device> device;
};

TEST_F(MixerTest, AVoiceEndsAtItsLastSampleAndSaysSo) {
    auto buffer = Constant(1, 44100, 441, 1000);  // 10 ms
    auto voice = device->Duplicate(*buffer);
    voice->Play(false);
    std::vector<int16_t> out = Play(20);
    ASSERT_EQ(out.size(), 882u * 2);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[2 * 440 + 1], 1000);
    EXPECT_EQ(out[2 * 441], 0);
    EXPECT_FALSE(voice->IsPlaying());
    EXPECT_EQ(voice->GetPosition(), 0u);

    // Looping, it is still playing after many lengths.
    voice->Play(true);
    out = Play(100);
    EXPECT_TRUE(voice->IsPlaying());
    EXPECT_EQ(out.back(), 1000);
}

TEST_F(MixerTest, VolumeAndPanReachTheOutput) {
    auto buffer = Constant(1, 44100, 44100, 10000);
    struct Case {
        int volume, pan;
        int left, right;
    };
    const Case cases[] = {
        {0, 0, 10000, 10000},
        {-600, 0, 5011, 5011},        // 10^(-600/2000) = 0.501
        {-10000, 0, 0, 0},
        {0, 2000, 1000, 10000},       // positive pan attenuates the left
        {0, -2000, 10000, 1000},
        {0, 10000, 0, 10000},
        {-2000, 20000, 0, 1000},      // pan clamped to 10000
        {500, 0, 10000, 10000},       // no gain above full volume
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        auto voice = device->Duplicate(*buffer);
        voice->SetVolume(c.volume);
        voice->SetPan(c.pan);
        voice->Play(false);
        std::vector<int16_t> out = Play(10);
        ASSERT_GE(out.size(), 2u);
        EXPECT_NEAR(out[0], c.left, 1);
        EXPECT_NEAR(out[1], c.right, 1);
    }
}

TEST_F(MixerTest, VoicesAddUpAndClipAndShareTheirSamples) {
    auto buffer = Constant(2, 44100, 4410, 20000);
    auto a = device->Duplicate(*buffer);
    auto b = device->Duplicate(*buffer);
    a->Play(false);
    b->Play(false);
    // The buffer goes; its voices play on.
    buffer.reset();
    std::vector<int16_t> out = Play(5);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 32767);
    b->SetVolume(-10000);
    out = Play(5);
    EXPECT_EQ(out[0], 20000);
}

TEST_F(MixerTest, FrequencyAndFormatsDecideTheLengthAndLevel) {
    struct Case {
        int channels, bits;
        uint32_t rate, frequency;
        size_t frames;
        int expectMs;  // time until the voice stops
    };
    const Case cases[] = {
        {1, 16, 22050, 0, 2205, 100},     // half rate: 0.1 s of 22050 Hz
        {2, 16, 44100, 88200, 4410, 50},  // twice as fast
        {1, 8, 11025, 0, 1103, 100},
        {2, 8, 44100, 0, 4410, 100},
        {1, 16, 44100, 50, 441, 100},     // 50 Hz is raised to 100 Hz: 4.41 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.bits << " bit " << c.rate);
        PcmFormat format{c.channels, c.rate, c.bits};
        auto buffer = device->CreateBuffer(format, c.frames * static_cast<size_t>(format.BlockAlign()));
        ASSERT_NE(buffer, nullptr);
        uint8_t* bytes = buffer->Lock();
        for (size_t i = 0; i < c.frames * static_cast<size_t>(c.channels); ++i) {
            if (c.bits == 8)
                bytes[i] = 0x80 + 0x40;
            else
                bytes[2 * i] = 0x00, bytes[2 * i + 1] = 0x40;  // 16384
        }
        buffer->Unlock();
        auto voice = device->Duplicate(*buffer);
        if (c.frequency) voice->SetFrequency(c.frequency);
        voice->Play(false);
        int expectMs = c.frequency == 50 ? 4410 : c.expectMs;
        std::vector<int16_t> out = Play(static_cast<uint32_t>(expectMs - 5));
        EXPECT_TRUE(voice->IsPlaying());
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], 16384);
        EXPECT_EQ(out[1], 16384);
        Play(10);
        EXPECT_FALSE(voice->IsPlaying());
    }
}

// A source of a known ramp: frame i holds i % 30000.
class RampSource : public SampleSource {
public:
    explicit RampSource(int64_t frames) : frames_(frames) {}
    int GetChannels() const override { return 1; }
    uint32_t GetSampleRate() const override { return 44100; }
    int Read(int16_t* out, int frames) override {
        int n = static_cast<int>(std::min<int64_t>(frames, frames_ - pos_));
        for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>((pos_ + i) % 30000 + 1);
        pos_ += n;
        return n;
    }
    bool SetPosition(int64_t frame) override {
        pos_ = frame;
        return true;
    }
    int64_t GetPosition() override { return pos_; }
    int64_t GetLength() override { return frames_; }

private:
    int64_t frames_;
    int64_t pos_ = 0;
};

TEST_F(MixerTest, ARepeatingStreamWrapsWithoutAGap) {
    auto stream = device->OpenStream(std::make_unique<RampSource>(5000));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetLength(), 5000);
    stream->SetRepeat(true);
    stream->Play();
    std::vector<int16_t> out = Play(300);  // 13230 frames: more than two lengths
    ASSERT_EQ(out.size(), 13230u * 2);
    // Output frame k + 1 is source frame k % 5000 (one frame of interpolation
    // delay), on both channels.
    for (size_t k = 0; k + 1 < 13230; ++k) {
        ASSERT_EQ(out[2 * (k + 1)], static_cast<int16_t>(k % 5000 + 1)) << k;
        ASSERT_EQ(out[2 * (k + 1) + 1], out[2 * (k + 1)]);
    }
    EXPECT_TRUE(stream->IsPlaying());

    // Without repeat it stops at the end, ready to play from the start.
    stream->SetRepeat(false);
    Play(200);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(stream->GetPosition(), 0);
}

TEST_F(MixerTest, StreamVolumeSeekAndStop) {
    auto stream = device->OpenStream(std::make_unique<RampSource>(100000));
    stream->SetVolume(2.0f);  // clamped to 1
    EXPECT_FLOAT_EQ(stream->GetVolume(), 1.0f);
    stream->SetVolume(0.5f);
    stream->SetPosition(20000);
    stream->Play();
    std::vector<int16_t> out = Play(10);
    ASSERT_GT(out.size(), 8u);
    EXPECT_NEAR(out[4], (20001 + 1) / 2, 1);
    stream->Stop();
    int64_t at = stream->GetPosition();
    EXPECT_GT(at, 20000);
    out = Play(10);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(stream->GetPosition(), at);
}

TEST_F(MixerTest, NoDeviceWhenNoneIsAskedFor) {
    device.reset();
    ForceDeviceKind(DeviceKind::None);
    CloseDevice();
    EXPECT_EQ(OpenDevice(), nullptr);
    EXPECT_TRUE(Headless::TakeRecording().empty());
}

TEST(AudioFormats, InvalidBuffersAreRefused) {
    Platform::SetBackend(Platform::Backend::Headless);
    ForceDeviceKind(DeviceKind::Headless);
    CloseDevice();
    auto device = OpenDevice();
    ASSERT_NE(device, nullptr);
    const PcmFormat bad[] = {{3, 22050, 16}, {1, 22050, 24}, {1, 0, 16}, {0, 22050, 8}, {2, 200000, 16}};
    for (const PcmFormat& f : bad) EXPECT_EQ(device->CreateBuffer(f, 64), nullptr);
    EXPECT_EQ(device->CreateBuffer(PcmFormat{1, 22050, 16}, 0), nullptr);
    auto eight = device->CreateBuffer(PcmFormat{1, 8000, 8}, 3);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->Lock()[2], 0x80);  // 8-bit silence
    EXPECT_EQ(eight->Lock(), nullptr);  // already locked
    eight->Unlock();
    device.reset();
    CloseDevice();
    ClearForcedDeviceKind();
}

// ALSA's library writes its own errors before it fails: its drivers are
// tried only where the kernel has a playback device; the drivers that write
// to a file or drop the sound never, unless the user names them: the drivers
// SDL_AUDIODRIVER names are tried in its order.
TEST(AudioDrivers, TheServersAlwaysTheKernelsDriversOnlyWithADevice) {
    const std::vector<std::string> sdl = {"pulseaudio", "alsa", "sndio", "pipewire", "dsp", "disk", "dummy"};
    struct Case {
        bool kernelDevice;
        std::string named;
        std::vector<std::string> tried;
    } cases[] = {
        {false, "", {"pulseaudio", "pipewire", "dsp"}},
        {true, "", {"pulseaudio", "alsa", "sndio", "pipewire", "dsp"}},
        {false, "alsa", {"alsa"}},
        {true, "disk,,dummy,", {"disk", "dummy"}},
        {true, ",", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioDriversToTry(sdl, c.kernelDevice, c.named), c.tried) << c.kernelDevice << " " << c.named;
}

// The output opens on a thread of its own; asking for the device waits for
// that thread and gives its device, once for the process.
TEST(AudioDevice, AnOpeningStartedEarlierIsWaitedForAndItsDeviceKept) {
    ForceDeviceKind(DeviceKind::SDL2);
    CloseDevice();
    // SDL's driver that drops the sound: a real output on every machine.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    StartOpeningDevice();
    std::shared_ptr<Device> device = OpenDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetKind(), DeviceKind::SDL2);
    StartOpeningDevice();
    EXPECT_EQ(OpenDevice(), device);
    device.reset();
    CloseDevice();
    ClearForcedDeviceKind();
}

// SDL changes its hints and its subsystems' counts without a lock: the
// program's thread starts and stops the output's subsystem, whether it is
// named by SDL_AUDIODRIVER or chosen among the drivers; the opening thread
// only opens the device. Closing stops what was started.
TEST(AudioDevice, SdlIsStartedAndStoppedOnTheProgramsThreadOnly) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "driver named" : "drivers tried in turn");
        ForceDeviceKind(DeviceKind::SDL2);
        CloseDevice();
        // SDL's driver that drops the sound opens on every machine; without
        // a name the drivers are tried in turn, each one's hint set first.
        ScopedEnv driver("SDL_AUDIODRIVER", named ? "dummy" : nullptr);
        SdlCallRecording recording;
        testing::internal::CaptureStderr();
        StartOpeningDevice();
        std::shared_ptr<Device> device = OpenDevice();
        if (named) {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->GetKind(), DeviceKind::SDL2);
            EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        }
        device.reset();
        CloseDevice();
        testing::internal::GetCapturedStderr();
        const auto calls = recording.Take();
        EXPECT_FALSE(calls.empty());
        for (const auto& [name, thread] : calls) EXPECT_EQ(thread, std::this_thread::get_id()) << name;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        ClearForcedDeviceKind();
    }
}

// A driver that starts but whose output does not open (a busy or missing
// device) gives way to the next one, started and opened on the program's
// thread, whether the output was opening on a thread of its own or opens
// when asked for. SDL's driver that writes the sound to a file starts on
// every machine, and its output does not open when the file cannot be
// made; the one that drops the sound opens everywhere.
TEST(AudioDevice, ADriverWhoseOutputDoesNotOpenGivesWayToTheNext) {
    std::string folder = (std::filesystem::temp_directory_path() / "lark_audio_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    ScopedEnv file("SDL_DISKAUDIOFILE", (folder + "/missing/out.raw").c_str());
    struct Case {
        const char* drivers;
        bool onItsOwnThread;
        const char* opened;  // null: no output
    } cases[] = {
        {"disk,dummy", true, "dummy"},
        {"disk,dummy", false, "dummy"},
        {"disk", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drivers) + (c.onItsOwnThread ? ", opening on its own thread" : ", opened at once"));
        ForceDeviceKind(DeviceKind::SDL2);
        CloseDevice();
        ScopedEnv drivers("SDL_AUDIODRIVER", c.drivers);
        SdlCallRecording recording;
        testing::internal::CaptureStderr();
        if (c.onItsOwnThread) StartOpeningDevice();
        std::shared_ptr<Device> device = OpenDevice();
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.opened) {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->GetKind(), DeviceKind::SDL2);
            EXPECT_STREQ(SDL_GetCurrentAudioDriver(), c.opened);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(said, "No sound output could be opened: the game runs without sound.\n");
        }
        device.reset();
        CloseDevice();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        const auto calls = recording.Take();
        EXPECT_FALSE(calls.empty());
        for (const auto& [name, thread] : calls) EXPECT_EQ(thread, std::this_thread::get_id()) << name;
        ClearForcedDeviceKind();
    }
    std::filesystem::remove_all(folder);
}

// The shutdown waits for an opening that is still going on before it closes
// the output and stops SDL's subsystem under it. The opening here goes on
// until a thread waits for it, or until the shutdown's close has returned
// without waiting.
namespace slowopening {

std::mutex lock;
std::condition_variable changed;
bool waitedFor = false;
bool closeReturned = false;
bool opened = false;
bool closedFirst = false;

void BeforeOpening() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [] { return waitedFor || closeReturned; });
    closedFirst = closeReturned;
    opened = true;
}

void Waiting() {
    std::lock_guard<std::mutex> guard(lock);
    waitedFor = true;
    changed.notify_all();
}

}  // namespace slowopening

TEST(AudioDevice, TheShutdownWaitsForAnOpeningStillGoingOn) {
    ForceDeviceKind(DeviceKind::SDL2);
    CloseDevice();
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    slowopening::waitedFor = slowopening::closeReturned = slowopening::opened = slowopening::closedFirst = false;
    SetOpeningHooks({&slowopening::BeforeOpening, &slowopening::Waiting});
    StartOpeningDevice();
    CloseDevice();
    {
        std::lock_guard<std::mutex> guard(slowopening::lock);
        slowopening::closeReturned = true;
        slowopening::changed.notify_all();
    }
    SetOpeningHooks({});
    // Whatever happened, the opening thread is waited for before the next
    // test.
    OpenDevice();
    CloseDevice();
    ClearForcedDeviceKind();
    std::lock_guard<std::mutex> guard(slowopening::lock);
    EXPECT_TRUE(slowopening::opened);
    EXPECT_FALSE(slowopening::closedFirst) << "the output was closed while it was still opening";
}

}  // namespace
