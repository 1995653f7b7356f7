#pragma once
// The content of a scene's "SoundXAudio" clip: one sound effect that the
// clip's key-frame timeline (or game code) plays, stops, switches and fades.
// It draws nothing and does nothing in the frame update.
//
// The sound's id is resolved when the content is made; a playing instance
// is taken from the sound manager when the sound is played, so that a
// content holds a channel only while it sounds, and every copy of the
// content plays its own instance.

#include <memory>
#include <string>

#include "framework/scene/ClipContent.h"

namespace Lark {

class SoundInstance;

class TSoundXAudio : public TUpdatable {
public:
    // id: a sound resource id, or a sound file loaded on the fly.
    explicit TSoundXAudio(const std::string& id);
    ~TSoundXAudio() override;

    // A copy with the same sound and volume, not playing.
    std::shared_ptr<TClipContent> Clone() const override;

    // Plays the sound once (again, from the start, when it still sounds);
    // nothing when the sound could not be resolved or no channel is free.
    void Play();
    void Stop();
    // Kept in 0..1 by the instance; applies to later plays too.
    void SetVolume(float volume);
    // The instance's volume; 0 before the first play takes an instance and
    // when the sound could not be had.
    float GetVolume() const;
    // Stops and lets go of the sound and takes the sound of id; nothing
    // when id is the current one. When id cannot be resolved the old id
    // stays, without a sound.
    void ChangeSound(const std::string& id);
    // The id the current sound was resolved from; empty when the content
    // never had a sound.
    const std::string& GetSoundId() const { return soundId; }
    bool IsPlaying() const { return playing; }
    // The sound manager's id of the sound (-1 without one) and the instance
    // of the last play (empty before it).
    int GetSoundIndex() const { return soundIndex; }
    const std::shared_ptr<SoundInstance>& GetInstance() const { return instance; }

private:
    TSoundXAudio() = default;
    void ReleaseInstance();

    std::shared_ptr<SoundInstance> instance;
    std::string soundId;
    int soundIndex = -1;
    float volume = 1.0f;
    bool playing = false;
};

}  // namespace Lark
