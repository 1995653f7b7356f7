#include <SDL.h>
#include <signal.h>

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

}  // namespace

bool StartSdlOutput(Mixer& mixer)
{
    OutsideSignalsBlocked blocked;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the hardware wants.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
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
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace Platform::Audio
