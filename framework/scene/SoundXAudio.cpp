/*
 * Plays one sound effect through an instance borrowed from the sound manager. The constructor and
 * ChangeSound resolve an id to soundIndex, and Play turns that index into an instance when it has
 * none or the old one is released. The volume is held here too, so that it outlives any single
 * instance.
 */
#include "framework/scene/SoundXAudio.h"

#include "framework/app/System.h"
#include "framework/audio/SoundManager.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

namespace {

// The sound manager's id of a resource id or sound file; -1 for nothing.
int ResolveSound(const std::string& id)
{
    const std::shared_ptr<ResourceManager> resources = GetResourceManager();
    if (!resources || id.empty()) return -1;
    return resources->GetSoundId(id);
}

}  // namespace

TSoundXAudio::TSoundXAudio(const std::string& id)
{
    soundIndex = ResolveSound(id);
    // The id is kept only when it resolves.
    if (soundIndex >= 0) soundId = id;
}

TSoundXAudio::~TSoundXAudio() { ReleaseInstance(); }

std::shared_ptr<TClipContent> TSoundXAudio::Clone() const
{
    std::shared_ptr<TSoundXAudio> copy(new TSoundXAudio());
    copy->soundId = soundId;
    // The index is copied as it stands, so a copy needs no second lookup.
    copy->soundIndex = soundIndex;
    copy->volume = volume;
    return copy;
}

void TSoundXAudio::ReleaseInstance()
{
    if (instance) instance->Release();
    instance.reset();
}

void TSoundXAudio::Play()
{
    if (soundIndex < 0) return;
    // A one-shot instance lets go of its channel when it has played out.
    if (!instance || instance->IsReleased()) {
        instance.reset();
        const std::shared_ptr<SoundManager> sounds = GetSoundManager();
        if (sounds) instance = sounds->GetSoundInstance(soundIndex);
        if (!instance) return;
        // A new instance knows nothing of volumes set before it was taken.
        instance->SetVolume(volume);
    }
    instance->Play(false, true);
    playing = true;
}

void TSoundXAudio::Stop()
{
    if (instance) instance->Stop();
    playing = false;
}

void TSoundXAudio::SetVolume(float value)
{
    // The order of the tests makes NaN end up as 0, since both comparisons fail for it.
    volume = value > 1.0f ? 1.0f : value >= 0.0f ? value : 0.0f;
    if (instance) instance->SetVolume(value);
}

float TSoundXAudio::GetVolume() const { return instance ? instance->GetVolume() : 0.0f; }

void TSoundXAudio::ChangeSound(const std::string& id)
{
    if (id == soundId) return;
    ReleaseInstance();
    playing = false;
    const int index = ResolveSound(id);
    if (index < 0) {
        soundIndex = -1;
        return;
    }
    soundIndex = index;
    soundId = id;
}

}  // namespace Lark
