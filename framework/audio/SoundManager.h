#pragma once
// Sound effects: the sound manager with its 256 sound slots and 32 channels of
// playing instances, and the instances it hands out. Sounds are decoded whole
// into static buffers of the platform's sound output; without an output the
// manager runs silent (loads succeed without loading, instances play
// nothing).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Platform::Audio {
class Device;
class SoundBuffer;
class Voice;
struct PcmFormat;
}  // namespace Platform::Audio

namespace Lark {

class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    // Once: stops and marks the instance released.
    virtual void Release() = 0;
    virtual void SetBaseVolume(float volume) = 0;
    virtual void SetBasePan(int pan) = 0;
    // Semitones relative to the sound's own frequency.
    virtual void AdjustPitch(float semitones) = 0;
    // Clamped to 0..1.
    virtual void SetVolume(float volume) = 0;
    // Hundredths of a decibel, -10000 (left) to 10000 (right), added to the
    // base pan.
    virtual void SetPan(int pan) = 0;
    // Length in seconds.
    virtual float GetDuration() = 0;
    virtual bool Play(bool looping, bool autoRelease) = 0;
    // Halts and rewinds; clears auto-release.
    virtual void Stop() = 0;
    // Halts keeping the position; clears auto-release.
    virtual void Pause() = 0;
    virtual bool IsPlaying() = 0;
    // Releases a finished auto-release instance; whether it is released.
    virtual bool IsReleased() = 0;
    virtual float GetVolume() = 0;
    // Steps a running fade-out by the frame's time.
    virtual void UpdateFade(float elapsed) = 0;
    // Starts a fade-out taking step off the volume per 1/60 s.
    virtual void StartFadeOut(float step) = 0;
};

class SoundManager {
public:
    static constexpr int kSoundCount = 256;
    static constexpr int kChannelCount = 32;

    virtual ~SoundManager() = default;
    // Opens the sound output; true also when there is none (then silent).
    virtual bool Init() = 0;
    virtual bool IsInitialized() = 0;
    // The id of the loaded sound of that path, else a newly loaded one (the
    // highest free id); -1 on failure or for an empty path.
    virtual int FindOrLoadSound(const std::string& path) = 0;
    // Loads path + ".ogg", ".wav" or ".au" (the first that reads) into the
    // slot; false for a bad id or when none reads.
    virtual bool LoadSound(int id, const std::string& path) = 0;
    // Loads into the lowest free id: that id, or -1.
    int LoadSound(const std::string& path) {
        int id = GetFreeSoundId();
        return id >= 0 && LoadSound(id, path) ? id : -1;
    }
    virtual void ReleaseSound(int id) = 0;
    // Sound-effects volume, clamped to 0..1.
    virtual void SetVolume(float volume) = 0;
    virtual bool SetBaseVolume(int id, float volume) = 0;
    virtual bool SetBasePan(int id, int pan) = 0;
    // A new instance of the sound in a free channel; empty when there is no
    // such sound or no free channel.
    virtual std::shared_ptr<SoundInstance> GetSoundInstance(int id) = 0;
    virtual float GetSoundDuration(int id) = 0;
    virtual void ReleaseSounds() = 0;
    virtual void ReleaseChannels() = 0;
    virtual float GetMasterVolume() = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual void StopAllSounds() = 0;
    // The lowest id without a sound; -1 when all are used.
    virtual int GetFreeSoundId() = 0;
    virtual int GetNumSounds() = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual void Update(float elapsed) = 0;
};

// The last-write time of a file in 100 ns units since 1601 (0, and false,
// when it cannot be read). The path is taken as stored, relative to the
// working folder.
bool GetFileLastWriteTime(const std::string& path, uint64_t& time);


class DSoundManager;

class DSoundInstance : public SoundInstance {
public:
    // A silent instance when source is null or the manager has no output.
    DSoundInstance(DSoundManager* manager, std::shared_ptr<Platform::Audio::SoundBuffer> source);
    ~DSoundInstance() override;

    void Release() override;
    void SetBaseVolume(float volume) override;
    void SetBasePan(int pan) override;
    void AdjustPitch(float semitones) override;
    void SetVolume(float volume) override;
    void SetPan(int pan) override;
    float GetDuration() override;
    bool Play(bool looping, bool autoRelease) override;
    void Stop() override;
    void Pause() override;
    bool IsPlaying() override;
    bool IsReleased() override;
    float GetVolume() override { return level; }
    void UpdateFade(float elapsed) override;
    void StartFadeOut(float step) override { fadeStep = step; }

    // Re-applies the volume after a change of the manager's factors.
    void ApplyVolume();
    // The attenuation (hundredths of a decibel) for a linear volume.
    static int AttenuationOf(float volume);

    bool IsSilent() const { return !voice; }
    bool IsAutoRelease() const { return autoRelease; }
    void SetAutoRelease(bool value) { autoRelease = value; }
    // What the output plays: attenuation, pan, frequency (tests).
    int GetAttenuation() const;
    int GetOutputPan() const;
    uint32_t GetFrequency() const;
    uint32_t GetBaseFrequency() const { return baseFrequency; }

private:
    void ApplyPan();

    DSoundManager* manager;
    std::shared_ptr<Platform::Audio::SoundBuffer> source;
    std::unique_ptr<Platform::Audio::Voice> voice;
    bool autoRelease = false;
    bool played = false;
    bool released = false;
    bool paused = false;
    int basePan = 0;
    float baseVolume = 1.0f;
    int pan = 0;
    float level = 1.0f;
    uint32_t baseFrequency = 44100;
    float fadeStep = 0.0f;
};

class DSoundManager : public SoundManager {
public:
    DSoundManager();
    ~DSoundManager() override;

    bool Init() override;
    bool IsInitialized() override;
    int FindOrLoadSound(const std::string& path) override;
    bool LoadSound(int id, const std::string& path) override;
    using SoundManager::LoadSound;
    void ReleaseSound(int id) override;
    void SetVolume(float volume) override;
    bool SetBaseVolume(int id, float volume) override;
    bool SetBasePan(int id, int pan) override;
    std::shared_ptr<SoundInstance> GetSoundInstance(int id) override;
    float GetSoundDuration(int id) override;
    void ReleaseSounds() override;
    void ReleaseChannels() override;
    float GetMasterVolume() override;
    void SetMasterVolume(float volume) override;
    void StopAllSounds() override;
    int GetFreeSoundId() override;
    int GetNumSounds() override;
    void SetMuted(bool muted) override;
    void Update(float elapsed) override;

    // The readers, on path with its extension: true when slot id holds the
    // whole sound.
    bool LoadOggSound(int id, const std::string& path);
    bool LoadWavSound(int id, const std::string& path);
    bool LoadAuSound(int id, const std::string& path);

    // The millisecond clock of the channel sweep (the platform's by default).
    void SetClock(std::function<uint32_t()> clock);

    // The product of the sound-effects volume, master volume and mute factor.
    float GetVolumeFactor() const;
    float GetSfxVolume() const { return sfxVolume; }
    bool IsMuted() const { return muteFactor == 0.0f; }
    // The output (waiting for its opening when it has not answered yet).
    std::shared_ptr<Platform::Audio::Device> GetDevice();
    // The slot's sound (null when free) and name (tests).
    std::shared_ptr<Platform::Audio::SoundBuffer> GetSoundBuffer(int id);
    std::string GetSoundName(int id);
    // Instances held in channels (tests).
    int GetChannelsInUse();

private:
    struct Slot {
        std::shared_ptr<Platform::Audio::SoundBuffer> buffer;
        std::string name;
        float baseVolume = 1.0f;
        int basePan = 0;
        bool loading = false;  // a load is filling it
    };

    // A buffer of the format, filled by fill; installed in slot id when fill
    // succeeds.
    bool MakeSound(int id, const Platform::Audio::PcmFormat& format, size_t size,
                   const std::function<bool(uint8_t*)>& fill);
    int FindFreeChannel();
    void ReleaseFinishedChannels();
    void ApplyAllVolumes();

    // Slots and channels are reached from the loader thread too.
    std::recursive_mutex lock;
    Slot slots[kSoundCount];
    std::shared_ptr<SoundInstance> channels[kChannelCount];
    float masterVolume = 1.0f;
    float sfxVolume = 1.0f;
    float muteFactor = 1.0f;
    uint32_t lastSweep = 0;
    // The output, opened by Init; under the lock.
    std::shared_ptr<Platform::Audio::Device> device;
    std::function<uint32_t()> clock;
};

}  // namespace Lark
