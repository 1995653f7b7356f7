/*
 * Keeps a fixed table of sound slots, each with a shared buffer, and a fixed set of channels
 * holding the instances made from them. A load fills a slot; GetSoundInstance then finds a free
 * channel and puts a new instance there, shared with the caller. The lock is recursive because
 * locked methods call one another, and the instance constructor calls back into GetDevice. Without
 * an output device, loads report success and instances are silent.
 */
#include "framework/audio/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "platform/Platform.h"
#include "platform/audio/Audio.h"

namespace Lark {

namespace {

bool ValidId(int id) { return id >= 0 && id < SoundManager::kSoundCount; }

}  // namespace

DSoundManager::DSoundManager() : clock([] { return Platform::TimeGetTime(); }) {}

DSoundManager::~DSoundManager() {
    if (device) {
        // Instances go first, then the buffers they were made from, then the device behind both.
        ReleaseChannels();
        ReleaseSounds();
        device.reset();
    }
}

void DSoundManager::SetClock(std::function<uint32_t()> source) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    clock = source ? std::move(source) : [] { return Platform::TimeGetTime(); };
}

bool DSoundManager::Init() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    masterVolume = 1.0f;
    sfxVolume = 1.0f;
    device.reset();
    lastSweep = 0;
    for (Slot& slot : slots) {
        slot.baseVolume = 1.0f;
        slot.buffer.reset();
        slot.basePan = 0;
    }
    for (auto& channel : channels) channel.reset();
    // The output the music started opening at start-up (the window was made
    // meanwhile), waited for here, on the program's thread: only this thread
    // may try the next sound driver when the first one's device does not
    // open, and the loads that use the output come later. No output (no
    // device opens, or none was asked for): the game runs silent.
    Platform::Audio::StartOpeningDevice();
    device = Platform::Audio::OpenDevice();
    // True even without an output; IsInitialized tells whether there is one.
    return true;
}

std::shared_ptr<Platform::Audio::Device> DSoundManager::GetDevice() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return device;
}

bool DSoundManager::IsInitialized() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return device != nullptr;
}

int DSoundManager::FindOrLoadSound(const std::string& path) {
    if (path.empty()) return -1;
    int id = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (int i = 0; i < kSoundCount; ++i) {
            // The name alone is not enough: a failed load leaves its name on a slot that has no
            // buffer.
            if (slots[i].buffer && slots[i].name == path) return i;
        }
        // Searches from the top down, while GetFreeSoundId hands out the lowest free slot.
        for (int i = kSoundCount - 1; i >= 0; --i) {
            if (!slots[i].buffer && !slots[i].loading) {
                id = i;
                break;
            }
        }
        if (id < 0) return -1;
    }
    return LoadSound(id, path) ? id : -1;
}

bool DSoundManager::LoadSound(int id, const std::string& path) {
    if (!ValidId(id)) return false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        ReleaseSound(id);
        if (!device) return true;
        slots[id].name = path;
        // Keeps the slot from being handed out as free while the file is read with the lock
        // dropped.
        slots[id].loading = true;
    }
    // Tries the formats in this order and stops at the first that loads.
    bool loaded = LoadOggSound(id, path + ".ogg") || LoadWavSound(id, path + ".wav") || LoadAuSound(id, path + ".au");
    std::lock_guard<std::recursive_mutex> guard(lock);
    slots[id].loading = false;
    return loaded;
}

// Creates a buffer of the given size, lets fill write the samples into it and stores it in the
// slot. The buffer is published only after fill succeeds, so other threads never see a partly
// written sound; on failure the slot is left as it was.
bool DSoundManager::MakeSound(int id, const Platform::Audio::PcmFormat& format, size_t size,
                              const std::function<bool(uint8_t*)>& fill) {
    std::shared_ptr<Platform::Audio::Device> output;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // A copy of the pointer keeps the device alive while the buffer is made outside the lock.
        output = device;
    }
    if (!output || !ValidId(id)) return false;
    std::shared_ptr<Platform::Audio::SoundBuffer> buffer = output->CreateBuffer(format, size);
    if (!buffer) return false;
    uint8_t* bytes = buffer->Lock();
    bool filled = bytes && fill(bytes);
    // Unlocked before the result is checked, so a failed fill does not leave the buffer locked.
    buffer->Unlock();
    if (!filled) return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    slots[id].buffer = std::move(buffer);
    return true;
}

void DSoundManager::ReleaseSound(int id) {
    if (!ValidId(id)) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!slots[id].buffer) return;
    // Drops only the slot's reference; an instance still playing this sound holds its own.
    slots[id].buffer.reset();
    slots[id].name.clear();
}

void DSoundManager::SetVolume(float volume) {
    // The NaN test is needed because clamp would pass a NaN through.
    sfxVolume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    ApplyAllVolumes();
}

bool DSoundManager::SetBaseVolume(int id, float volume) {
    if (!ValidId(id)) return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Copied into an instance when it is made, so channels already in use keep their old base
    // volume.
    slots[id].baseVolume = volume;
    return true;
}

bool DSoundManager::SetBasePan(int id, int pan) {
    if (!ValidId(id)) return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    slots[id].basePan = pan;
    return true;
}

// Returns null for a bad id, an empty slot or when no channel is free. Without a device the slot
// is not checked, and the silent instance still takes a channel, so callers get a usable object
// either way.
std::shared_ptr<SoundInstance> DSoundManager::GetSoundInstance(int id) {
    if (!ValidId(id)) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock);
    int channel = FindFreeChannel();
    if (channel < 0) return nullptr;
    std::shared_ptr<DSoundInstance> instance;
    if (!device) {
        instance = std::make_shared<DSoundInstance>(this, nullptr);
    } else {
        if (!slots[id].buffer) return nullptr;
        instance = std::make_shared<DSoundInstance>(this, slots[id].buffer);
    }
    channels[channel] = instance;
    instance->SetBasePan(slots[id].basePan);
    instance->SetBaseVolume(slots[id].baseVolume);
    return instance;
}

float DSoundManager::GetSoundDuration(int id) {
    if (!ValidId(id)) return 0.0f;
    std::shared_ptr<Platform::Audio::SoundBuffer> buffer = GetSoundBuffer(id);
    if (!buffer) return 0.0f;
    // Bytes over bytes per second: 176400 bytes of 16-bit stereo at 44100 Hz last one second.
    return static_cast<float>(buffer->GetSize()) / static_cast<float>(buffer->GetFormat().AverageBytesPerSecond());
}

void DSoundManager::ReleaseSounds() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (Slot& slot : slots) slot.buffer.reset();
}

void DSoundManager::ReleaseChannels() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& channel : channels) channel.reset();
}

float DSoundManager::GetMasterVolume() { return masterVolume; }

void DSoundManager::SetMasterVolume(float volume) {
    masterVolume = volume;
    ApplyAllVolumes();
}

void DSoundManager::StopAllSounds() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& channel : channels) {
        auto* instance = dynamic_cast<DSoundInstance*>(channel.get());
        if (!instance) {
            if (channel) channel->Stop();
            continue;
        }
        // Stop clears the auto-release flag, so it is saved and put back; otherwise the stopped
        // one-shots would hold their channels until released by hand.
        bool release = instance->IsAutoRelease();
        instance->Stop();
        instance->SetAutoRelease(release);
    }
}

int DSoundManager::GetFreeSoundId() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (int i = 0; i < kSoundCount; ++i) {
        if (!slots[i].buffer && !slots[i].loading) return i;
    }
    return -1;
}

int DSoundManager::GetNumSounds() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return static_cast<int>(std::count_if(std::begin(slots), std::end(slots), [](const Slot& s) { return s.buffer != nullptr; }));
}

void DSoundManager::SetMuted(bool muted) {
    // A separate factor, so unmuting brings back the volumes set before or during the mute.
    muteFactor = muted ? 0.0f : 1.0f;
    ApplyAllVolumes();
}

void DSoundManager::Update(float elapsed) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& channel : channels) {
        // A fade that reaches zero releases the instance, but the channel is emptied later, by the
        // sweep or by the search for a free one.
        if (channel) channel->UpdateFade(elapsed);
    }
}

float DSoundManager::GetVolumeFactor() const { return sfxVolume * masterVolume * muteFactor; }

std::shared_ptr<Platform::Audio::SoundBuffer> DSoundManager::GetSoundBuffer(int id) {
    if (!ValidId(id)) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock);
    return slots[id].buffer;
}

std::string DSoundManager::GetSoundName(int id) {
    if (!ValidId(id)) return {};
    std::lock_guard<std::recursive_mutex> guard(lock);
    return slots[id].name;
}

int DSoundManager::GetChannelsInUse() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return static_cast<int>(std::count_if(std::begin(channels), std::end(channels), [](const auto& c) { return c != nullptr; }));
}

// Needs the lock held by the caller. Returns the first channel that is empty or whose instance is
// released, or -1 when all are busy.
int DSoundManager::FindFreeChannel() {
    uint32_t now = clock();
    // Sweeps all channels at most once per 1000 clock ticks, since the search below stops at the
    // first free one. Unsigned subtraction survives the clock's wrap: from 4294967000 to 500 is
    // 796 ticks, so no sweep yet.
    if (now - lastSweep > 1000) {
        ReleaseFinishedChannels();
        lastSweep = now;
    }
    for (int i = 0; i < kChannelCount; ++i) {
        if (!channels[i]) return i;
        if (channels[i]->IsReleased()) {
            channels[i].reset();
            return i;
        }
    }
    return -1;
}

void DSoundManager::ReleaseFinishedChannels() {
    for (auto& channel : channels) {
        // IsReleased also releases a one-shot that has finished, so this test has an effect of its
        // own.
        if (channel && channel->IsReleased()) channel.reset();
    }
}

// Each instance reads the new factor through GetVolumeFactor, so the volume must be stored before
// this call.
void DSoundManager::ApplyAllVolumes() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& channel : channels) {
        if (auto* instance = dynamic_cast<DSoundInstance*>(channel.get())) instance->ApplyVolume();
    }
}

}  // namespace Lark
