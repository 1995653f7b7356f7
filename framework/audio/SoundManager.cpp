#include "framework/audio/SoundManager.h"

#include <algorithm>

namespace Lark {

void SoundInstance::SetVolume(float value) { volume = std::clamp(value, 0.0f, 1.0f); }

bool SoundInstance::Play(bool loop, bool release) {
    if (released) return false;
    looping = loop;
    autoRelease = release;
    playing = true;
    return true;
}

bool DSoundManager::Init() {
    initialised = true;
    return true;
}

std::shared_ptr<SoundInstance> DSoundManager::GetSoundInstance(int soundId) {
    std::lock_guard<std::mutex> guard(lock);
    if (sounds.find(soundId) == sounds.end()) return nullptr;
    auto instance = std::make_shared<SoundInstance>();
    instance->soundId = soundId;
    instances.push_back(instance);
    return instance;
}

void DSoundManager::Update(float /*seconds*/) {
    std::lock_guard<std::mutex> guard(lock);
    // Nothing is audible, so a played sound ends at once: instances that
    // were released, or that release themselves and do not loop, go.
    instances.erase(std::remove_if(instances.begin(), instances.end(),
                                   [](const std::shared_ptr<SoundInstance>& i) {
                                       return i->IsReleased() ||
                                              (i->IsAutoRelease() && !i->IsLooping());
                                   }),
                    instances.end());
}

int DSoundManager::LoadSound(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    int id = nextId++;
    sounds[id] = path;
    return id;
}

void DSoundManager::ReleaseSound(int soundId) {
    std::lock_guard<std::mutex> guard(lock);
    sounds.erase(soundId);
}

size_t DSoundManager::GetInstanceCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return instances.size();
}

}  // namespace Lark
