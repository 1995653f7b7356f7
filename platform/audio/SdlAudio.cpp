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

// Says so in one line of the game's own; false.
bool NoSound()
{
    std::fprintf(stderr, "No sound output could be opened: the game runs without sound.\n");
    return false;
}

}  // namespace

std::vector<std::string> AudioDriversToTry(const std::vector<std::string>& available, bool kernelSoundDevice)
{
    std::vector<std::string> drivers;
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

bool StartSdlAudio(Mixer& mixer)
{
    OutsideSignalsBlocked blocked;
    // The window's video first, on this same thread: the output then opens
    // on a thread of its own while SDL's hints and subsystems stay as they
    // are.
    if (!IsHeadless()) {
        Sdl::StartVideo();
    }
    // A driver the user names (SDL_AUDIODRIVER) is the only one tried.
    std::vector<std::string> drivers{std::string()};
    if (!SDL_getenv("SDL_AUDIODRIVER")) {
        std::vector<std::string> available;
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
            available.emplace_back(SDL_GetAudioDriver(i));
        }
        drivers = AudioDriversToTry(available, HasKernelSoundDevice());
    }
    for (const std::string& driver : drivers) {
        if (Sdl::StartAudio(driver)) {
            mixer.sdlAudioStarted = true;
            return true;
        }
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
        return NoSound();
    }
    mixer.sdlDevice = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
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
