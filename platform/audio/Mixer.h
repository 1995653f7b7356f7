#pragma once

// Inside of the sound output: the mixer shared by every backend.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"

namespace Platform::Audio {

struct SampleData {
    PcmFormat format;
    std::vector<uint8_t> bytes;
    size_t frames = 0;
};

class Mixer {
public:
    explicit Mixer(DeviceKind kind);
    ~Mixer();

    DeviceKind kind;
    // Held by every call that touches voices or streams, and while mixing.
    std::mutex lock;
    std::vector<Voice*> voices;
    std::vector<Stream*> streams;

    // Mixes frames into out (stereo), under the lock.
    void MixLocked(int16_t* out, int frames);
    // Headless: mixes up to the fake clock's time (under the lock).
    void CatchUpLocked();
    // Takes the lock and, headless, catches up.
    std::unique_lock<std::mutex> Enter();

    // Headless state.
    bool clockStarted = false;
    uint32_t lastClock = 0;
    uint64_t frameRemainder = 0;  // output frames x 1000 not yet mixed
    bool recording = false;
    std::vector<int16_t> recorded;

    // SDL2 state: the audio subsystem started for this mixer, and its open
    // output.
    bool sdlAudioStarted = false;
    uint32_t sdlDevice = 0;

private:
    std::vector<float> accumulator_;
    std::vector<int16_t> scratch_;
};

// SDL2 backend (SdlAudio.cpp). Start and stop run on the thread that runs
// the program (SDL's hints and subsystems are changed there only, see
// platform/SdlServices.h); the opening may run on a thread of its own in
// between.
//
// Starts SDL's audio subsystem (and the video subsystem first, when the
// program has a display) with the first driver that starts; false, with one
// line on standard error, when none does.
bool StartSdlAudio(Mixer& mixer);
// Opens the output of the started driver and starts the callback; false,
// with one line on standard error, when no device opens.
bool OpenSdlOutput(Mixer& mixer);
// The SDL drivers StartSdlAudio tries, in SDL's order (available): the
// sound servers' always; ALSA's and sndio's only when the kernel has a
// playback device (kernelSoundDevice), since ALSA's library writes its own
// errors to standard error before it fails; never those that write the sound
// to a file or drop it.
std::vector<std::string> AudioDriversToTry(const std::vector<std::string>& available, bool kernelSoundDevice);
// Closes the output and stops the subsystem, whichever of them was started.
void StopSdlOutput(Mixer& mixer);

}  // namespace Platform::Audio
