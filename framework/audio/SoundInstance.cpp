/*
 * Plays one copy of a loaded sound on a voice of its own, with volume, pan, pitch and fade-out.
 * The caller's level, the base volume and the manager's factor are multiplied and turned into an
 * attenuation whenever one is applied. Without a voice the instance is silent but can still be
 * played and released. The manager polls IsReleased to learn when the channel can be reused.
 */
#include <algorithm>
#include <cmath>

#include "framework/audio/SoundManager.h"
#include "platform/audio/Audio.h"

namespace Lark {

namespace {

// A fade-out's step is taken once per this much time.
constexpr float kFadeFrameSeconds = 1.0f / 60.0f;

}  // namespace

DSoundInstance::DSoundInstance(DSoundManager* owner, std::shared_ptr<Platform::Audio::SoundBuffer> buffer)
    : manager(owner), source(std::move(buffer)) {
    std::shared_ptr<Platform::Audio::Device> device = manager ? manager->GetDevice() : nullptr;
    if (source && device) voice = device->Duplicate(*source);
    if (!voice) source.reset();
    if (voice) baseFrequency = voice->GetFrequency();
    fadeStep = 0.0f;
    ApplyVolume();
}

DSoundInstance::~DSoundInstance() = default;

// Maps a linear volume to a logarithmic attenuation: 1 gives 0, 0.5 gives log10(5.5) = 0.740, so
// -605, and anything under about 0.043 falls below -2000 and becomes silence. A NaN is silence
// too.
int DSoundInstance::AttenuationOf(float v) {
    float scaled = 9.0f * v + 1.0f;
    float logarithm = static_cast<float>(std::log10(scaled));
    float product = (logarithm - 1.0f) * 2333.0f;
    int attenuation = std::isnan(product) ? Platform::Audio::kSilence : static_cast<int>(product);
    if (attenuation < -2000) return Platform::Audio::kSilence;
    // Above full volume the output cannot go: 0 is the loudest.
    return std::min(attenuation, 0);
}

void DSoundInstance::ApplyVolume() {
    if (!voice) return;
    float v = level * baseVolume * (manager ? manager->GetVolumeFactor() : 1.0f);
    voice->SetVolume(AttenuationOf(v));
}

void DSoundInstance::ApplyPan() {
    if (!voice) return;
    // Summed in 64 bits so two large pans cannot overflow before the clamp.
    int64_t sum = static_cast<int64_t>(basePan) + pan;
    voice->SetPan(static_cast<int>(std::clamp<int64_t>(sum, Platform::Audio::kPanLeft, Platform::Audio::kPanRight)));
}

void DSoundInstance::Release() {
    if (released) return;
    Stop();
    released = true;
}

void DSoundInstance::SetBaseVolume(float volume) {
    baseVolume = volume;
    ApplyVolume();
}

void DSoundInstance::SetBasePan(int value) {
    basePan = value;
    ApplyPan();
}

void DSoundInstance::AdjustPitch(float semitones) {
    if (!voice) return;
    // One semitone is about the twelfth root of two, so 12 roughly doubles the base frequency;
    // repeated calls do not accumulate.
    float ratio = static_cast<float>(std::pow(1.0594631433486938, static_cast<double>(semitones)));
    double f = static_cast<double>(ratio) * baseFrequency;
    if (std::isnan(f)) f = baseFrequency;
    f = std::clamp(f, static_cast<double>(Platform::Audio::kMinFrequency),
                   static_cast<double>(Platform::Audio::kMaxFrequency));
    voice->SetFrequency(static_cast<uint32_t>(f));
}

void DSoundInstance::SetVolume(float volume) {
    level = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume();
}

void DSoundInstance::SetPan(int value) {
    pan = value;
    ApplyPan();
}

float DSoundInstance::GetDuration() {
    if (!voice) return 0.0f;
    const Platform::Audio::PcmFormat& format = voice->GetFormat();
    return static_cast<float>(voice->GetSize()) / static_cast<float>(format.AverageBytesPerSecond());
}

bool DSoundInstance::Play(bool looping, bool release) {
    // Set even without a voice, so that IsReleased can free the channel of a silent one-shot.
    played = true;
    autoRelease = release;
    paused = false;
    if (!voice) return false;
    voice->Play(looping);
    return true;
}

void DSoundInstance::Stop() {
    if (!voice) return;
    voice->Stop();
    voice->SetPosition(0);
    // A stopped instance keeps its channel until it is released or played again with release set.
    autoRelease = false;
}

void DSoundInstance::Pause() {
    if (!voice) return;
    voice->Stop();
    autoRelease = false;
    paused = true;
}

bool DSoundInstance::IsPlaying() {
    if (!played || !voice) return false;
    return voice->IsPlaying();
}

bool DSoundInstance::IsReleased() {
    if (!released && autoRelease && played && !paused && !IsPlaying()) Release();
    return released;
}

void DSoundInstance::UpdateFade(float elapsed) {
    if (!(fadeStep > 0.0f)) return;
    // Scales the step by frame time: a step of 0.01 over 0.05 s is three steps, so level drops by
    // 0.03.
    level -= fadeStep * (elapsed / kFadeFrameSeconds);
    if (level <= 0.0f) {
        Release();
        fadeStep = 0.0f;
    } else {
        ApplyVolume();
    }
}

int DSoundInstance::GetAttenuation() const { return voice ? voice->GetVolume() : Platform::Audio::kSilence; }

int DSoundInstance::GetOutputPan() const { return voice ? voice->GetPan() : 0; }

uint32_t DSoundInstance::GetFrequency() const { return voice ? voice->GetFrequency() : 0; }

}  // namespace Lark
