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

    // SDL2 state: the audio subsystem started for this mixer (with one
    // driver), the drivers still to try after it, and its open output.
    bool sdlAudioStarted = false;
    std::vector<std::string> sdlDriversLeft;
    uint32_t sdlDevice = 0;

private:
    std::vector<float> accumulator_;
    std::vector<int16_t> scratch_;
};

// SDL2 backend (SdlAudio.cpp). Starting and stopping a driver run on the
// thread that runs the program (SDL's hints and subsystems are changed there
// only, see platform/SdlServices.h); the opening may run on a thread of its
// own in between.
//
// The drivers are tried in turn: those SDL_AUDIODRIVER names (commas
// between), else those of AudioDriversToTry. A driver that starts but whose
// output does not open gives way to the next one.
//
// Starts SDL's audio subsystem (and the video subsystem first, when the
// program has a display) with the first driver that starts, keeping the
// drivers after it; false, with one line on standard error, when none does.
bool StartSdlAudio(Mixer& mixer);
// Opens the output of the started driver and starts the callback; false
// when it does not open (nothing is said: the next drivers may open).
bool OpenSdlOutput(Mixer& mixer);
// After the started driver's output did not open: stops that driver, then
// starts the drivers left in turn and opens the output of each that starts,
// until one opens; false, with one line on standard error, when none does.
// On the program's thread.
bool OpenSdlOutputOfNextDrivers(Mixer& mixer);
// The drivers to try. Those the user names (named: SDL_AUDIODRIVER, names
// with commas between) in that order, whatever they are. Else SDL's drivers
// in SDL's order (available): the sound servers' always; ALSA's and sndio's
// only when the kernel has a playback device (kernelSoundDevice), since
// ALSA's library writes its own errors to standard error before it fails;
// never those that write the sound to a file or drop it.
std::vector<std::string> AudioDriversToTry(const std::vector<std::string>& available, bool kernelSoundDevice,
                                           const std::string& named = std::string());
// Tests: hooks into the opening on a thread of its own. beforeOpening runs
// on the opening thread before the output opens (a test slows the opening
// there); waiting runs on a thread that is about to wait for the opening
// thread (the next StartOpeningDevice takes beforeOpening).
struct OpeningHooks {
    void (*beforeOpening)() = nullptr;
    void (*waiting)() = nullptr;
};
void SetOpeningHooks(const OpeningHooks& hooks);

// Says in one line of the game's own, on standard error, that the game runs
// without sound; false.
bool NoSound();
// Closes the output and stops the subsystem, whichever of them was started.
void StopSdlOutput(Mixer& mixer);

}  // namespace Platform::Audio
