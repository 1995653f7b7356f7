#include "framework/audio/MusicInterface.h"

namespace Lark {

void AudiereMusicInterface::PauseAll() {
    ++pauseCalls;
    if (playing) paused = true;
}

void AudiereMusicInterface::ResumeAll() {
    ++resumeCalls;
    paused = false;
}

void AudiereMusicInterface::StopAll() {
    ++stopCalls;
    playing = false;
    paused = false;
}

void AudiereMusicInterface::Play(const std::string& path) {
    song = path;
    playing = true;
    paused = false;
}

}  // namespace Lark
