#pragma once
// Music: volumes, pause and resume of the songs, per-frame update. This form
// keeps the state but sends nothing to an audio device.

#include <string>

namespace Lark {

class MusicInterface {
public:
    virtual ~MusicInterface() = default;
    virtual void SetVolume(float value) = 0;
    virtual void SetMusicVolume(float value) = 0;
    // Pauses every playing song, remembering which were paused.
    virtual void PauseAll() = 0;
    // Resumes the songs PauseAll paused.
    virtual void ResumeAll() = 0;
    virtual void StopAll() = 0;
    virtual void Update(float seconds) = 0;
};

class AudiereMusicInterface : public MusicInterface {
public:
    AudiereMusicInterface() = default;
    void SetVolume(float value) override { volume = value; }
    void SetMusicVolume(float value) override { musicVolume = value; }
    void PauseAll() override;
    void ResumeAll() override;
    void StopAll() override;
    void Update(float /*seconds*/) override {}

    // A song counts as playing from Play until StopAll.
    void Play(const std::string& path);
    float GetVolume() const { return volume; }
    float GetMusicVolume() const { return musicVolume; }
    bool IsPlaying() const { return playing && !paused; }
    bool IsPaused() const { return paused; }
    int GetPauseCount() const { return pauseCalls; }
    int GetResumeCount() const { return resumeCalls; }
    int GetStopCount() const { return stopCalls; }

private:
    float volume = 1.0f;
    float musicVolume = 1.0f;
    std::string song;
    bool playing = false;
    bool paused = false;
    int pauseCalls = 0;
    int resumeCalls = 0;
    int stopCalls = 0;
};

}  // namespace Lark
