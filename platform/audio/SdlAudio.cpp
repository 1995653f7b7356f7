#include <SDL.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/SdlServices.h"
#include "platform/audio/Mixer.h"

namespace Platform::Audio {

namespace {

void Callback(void* userdata, Uint8* stream, int len)
{
    auto* mixer = static_cast<Mixer*>(userdata);
    std::lock_guard<std::mutex> guard(mixer->lock);
    mixer->MixLocked(reinterpret_cast<int16_t*>(stream), len / 4);
}

// Blocks the signals a process is sent from outside (termination, hang-up,
// ...) on the calling thread while it lives, so that the threads SDL starts
// for the output inherit the block and such signals reach the program's own
// threads, which wait for them.
class OutsideSignalsBlocked {
public:
    OutsideSignalsBlocked()
    {
        sigset_t set;
        sigfillset(&set);
        for (int kept : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
            sigdelset(&set, kept);
        }
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~OutsideSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
    OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// True when the kernel has a sound card's playback device. SDL's ALSA and
// sndio drivers go through ALSA's library, which writes about eight lines of
// its own to standard error before it fails on a machine without one.
bool HasKernelSoundDevice()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcm", 0) == 0 && name.back() == 'p') {
            return true;
        }
    }
    return false;
}

SDL_AudioDeviceID OpenWithCurrentDriver(Mixer& mixer)
{
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the hardware wants.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

bool NoSound()
{
    std::fprintf(stderr, "No sound output could be opened: the game runs without sound.\n");
    return false;
}

std::vector<std::string> AudioDriversToTry(const std::vector<std::string>& available, bool kernelSoundDevice,
                                           const std::string& named)
{
    std::vector<std::string> drivers;
    if (!named.empty()) {
        size_t start = 0;
        while (start <= named.size()) {
            size_t end = named.find(',', start);
            if (end == std::string::npos) {
                end = named.size();
            }
            if (end > start) {
                drivers.push_back(named.substr(start, end - start));
            }
            start = end + 1;
        }
        return drivers;
    }
    for (const std::string& name : available) {
        if (name == "disk" || name == "dummy") {
            continue;
        }
        if (!kernelSoundDevice && (name == "alsa" || name == "sndio")) {
            continue;
        }
        drivers.push_back(name);
    }
    return drivers;
}

namespace {

// Stops the driver that was started, if one was, and starts the next of
// those left that starts; false when none does.
bool StartNextDriver(Mixer& mixer)
{
    if (mixer.sdlAudioStarted) {
        mixer.sdlAudioStarted = false;
        Sdl::StopAudio();
    }
    while (!mixer.sdlDriversLeft.empty()) {
        const std::string driver = mixer.sdlDriversLeft.front();
        mixer.sdlDriversLeft.erase(mixer.sdlDriversLeft.begin());
        if (Sdl::StartAudio(driver)) {
            mixer.sdlAudioStarted = true;
            return true;
        }
    }
    return false;
}

}  // namespace

bool StartSdlAudio(Mixer& mixer)
{
    OutsideSignalsBlocked blocked;
    // The window's video first, on this same thread: the output then opens
    // on a thread of its own while SDL's hints and subsystems stay as they
    // are.
    if (!IsHeadless()) {
        Sdl::StartVideo();
    }
    std::vector<std::string> available;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        available.emplace_back(SDL_GetAudioDriver(i));
    }
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    mixer.sdlDriversLeft = AudioDriversToTry(available, HasKernelSoundDevice(), named ? named : "");
    if (StartNextDriver(mixer)) {
        return true;
    }
    return NoSound();
}

bool OpenSdlOutput(Mixer& mixer)
{
    if (!mixer.sdlAudioStarted) {
        return false;
    }
    OutsideSignalsBlocked blocked;
    SDL_AudioDeviceID id = 0;
    {
        // SDL reads its hints while it opens.
        std::unique_lock<std::mutex> start = Sdl::HoldStartLock();
        id = OpenWithCurrentDriver(mixer);
    }
    if (id == 0) {
        return false;
    }
    mixer.sdlDevice = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

bool OpenSdlOutputOfNextDrivers(Mixer& mixer)
{
    OutsideSignalsBlocked blocked;
    while (StartNextDriver(mixer)) {
        if (OpenSdlOutput(mixer)) {
            return true;
        }
    }
    return NoSound();
}

void StopSdlOutput(Mixer& mixer)
{
    if (mixer.sdlDevice != 0) {
        SDL_CloseAudioDevice(mixer.sdlDevice);
        mixer.sdlDevice = 0;
    }
    if (mixer.sdlAudioStarted) {
        mixer.sdlAudioStarted = false;
        Sdl::StopAudio();
    }
}

}  // namespace Platform::Audio
