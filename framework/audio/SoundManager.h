#pragma once
// Sound effects: the sound manager and the playing instances it hands out.
// This form keeps the volumes and the instances but sends nothing to an
// audio device.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Lark {

class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    virtual void SetPan(int value) { pan = value; }
    // Clamped to 0..1.
    virtual void SetVolume(float value);
    virtual bool Play(bool loop, bool autoRelease);
    virtual void Release() { released = true; playing = false; }

    int GetPan() const { return pan; }
    float GetVolume() const { return volume; }
    bool IsPlaying() const { return playing; }
    bool IsLooping() const { return looping; }
    bool IsAutoRelease() const { return autoRelease; }
    bool IsReleased() const { return released; }
    int GetSoundId() const { return soundId; }

protected:
    friend class DSoundManager;
    int soundId = -1;
    int pan = 0;
    float volume = 1.0f;
    bool playing = false;
    bool looping = false;
    bool autoRelease = false;
    bool released = false;
};

class SoundManager {
public:
    virtual ~SoundManager() = default;
    // Prepares the sound output; the result is not looked at.
    virtual bool Init() = 0;
    virtual void SetMasterVolume(float value) = 0;
    virtual void SetVolume(float value) = 0;
    virtual std::shared_ptr<SoundInstance> GetSoundInstance(int soundId) = 0;
    virtual void Update(float seconds) = 0;
    // Loads a sound file; its id, or -1.
    virtual int LoadSound(const std::string& path) = 0;
    virtual void ReleaseSound(int soundId) = 0;
};

class DSoundManager : public SoundManager {
public:
    DSoundManager() = default;
    bool Init() override;
    void SetMasterVolume(float value) override { masterVolume = value; }
    void SetVolume(float value) override { volume = value; }
    std::shared_ptr<SoundInstance> GetSoundInstance(int soundId) override;
    void Update(float seconds) override;
    int LoadSound(const std::string& path) override;
    void ReleaseSound(int soundId) override;

    float GetMasterVolume() const { return masterVolume; }
    float GetVolume() const { return volume; }
    bool IsInitialised() const { return initialised; }
    size_t GetInstanceCount() const;

private:
    // Sounds are loaded and released on the resource loader thread as well
    // as on the main thread, which plays them.
    mutable std::mutex lock;
    bool initialised = false;
    float masterVolume = 1.0f;
    float volume = 1.0f;
    int nextId = 0;
    std::map<int, std::string> sounds;
    std::vector<std::shared_ptr<SoundInstance>> instances;
};

}  // namespace Lark
