#pragma once
// One particle emitter with its live particles. Templates are loaded from
// definition files by the resource manager; owners run copies of them:
// start, move, update (in fixed steps of 1/30 s) and draw them. Main thread
// only: the quad buffer and the quick random generator are shared.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/Maths.h"
#include "framework/particles/ParticleSystemInfo.h"

namespace Lark {
class Graphics;
class Image;
class SoundInstance;
}  // namespace Lark

namespace PFX {

// One colour key with its channels in the order a, r, g, b.
struct pfxColorFactor {
    float a = 1.0f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
};

struct pfxParticleColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct pfxParticle {
    Lark::LarkMatrix3 transform;
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;  // per step
    float vy = 0.0f;
    float gravity = 0.0f;
    float radialAccel = 0.0f;
    float tangentialAccel = 0.0f;
    float spin = 0.0f;
    float spinDelta = 0.0f;  // per second
    float size = 0.0f;
    float sizeDelta = 0.0f;  // per second
    pfxParticleColor colour;
    pfxParticleColor keyColour[3];
    pfxParticleColor keyColourDelta[3];  // per second
    float age = 0.0f;
    float terminalAge = 0.0f;
};

class pfxParticleSystem {
public:
    static constexpr int kMaxParticles = 500;
    // One simulation step: 1/30 s in single precision.
    static constexpr float kStep = 1.0f / 30.0f;
    static constexpr float kStopped = -2.0f;
    static constexpr float kEndless = -1.0f;

    // A template: stopped, white colour factors, no definition loaded.
    pfxParticleSystem();
    // A complete copy (particles, sounds, texture, timers) without its start
    // delay.
    pfxParticleSystem(const pfxParticleSystem& t);
    pfxParticleSystem& operator=(const pfxParticleSystem&) = delete;
    ~pfxParticleSystem();

    // Reads the definition file (XML archive, else binary archive) through
    // the file layer. False when neither reads.
    bool LoadFromFile(const char* path, bool loadTexture);
    // Turns the definition's sound paths into sound ids.
    void ResolveSounds();

    void Start();
    void StartAt(float x, float y, float delay);
    void SetPaused(bool value);
    void SetTransform(const Lark::LarkMatrix3& m, bool keepParticles);
    // Kept in [0.01, 100].
    void SetScale(float s);
    void SetOptional(bool value) { optional = value; }
    void SetInfinite(bool value) { infinite = value; }
    void Update(float elapsed);

    // Colour tints: A from the scene element, B from the owner; each 0-255.
    void SetColorA(int r, int g, int b, int a);
    void SetColorAFloat(float r, float g, float b, float a);
    void SetColorB(int r, int g, int b, int a);
    // Texture folder + texture name, "." and ".." parts collapsed.
    std::string GetTexturePath() const;
    void SetTexture(Lark::Image* image) { texture = image; }
    bool IsTextureSet() const { return texture != nullptr; }
    void LoadTexture();
    // One image batch of all live particles; nothing without texture or
    // particles.
    void Render(Lark::Graphics* g);

    TPfxParticleSystemInfo& GetInfo() { return info; }
    const TPfxParticleSystemInfo& GetInfo() const { return info; }
    void SetName(const std::string& value) { name = value; }
    const std::string& GetName() const { return name; }
    float GetAge() const { return age; }
    bool IsStopped() const { return age == kStopped; }
    bool IsPaused() const { return paused; }
    bool IsInfinite() const { return infinite; }
    bool IsOptional() const { return optional; }
    bool IsLifetimeOver() const { return lifetimeOver; }
    int GetLiveCount() const { return liveCount; }
    int GetCapacity() const { return static_cast<int>(particles.size()); }
    const pfxParticle& GetParticle(int i) const { return particles[static_cast<size_t>(i)]; }
    float GetScale() const { return scale; }
    const Lark::LarkMatrix3& GetTransform() const { return transform; }
    float GetAccumulator() const { return accumulator; }
    float GetStartDelay() const { return startDelay; }
    float GetEmissionRemainder() const { return emissionRemainder; }
    const std::string& GetTextureFolder() const { return textureFolder; }
    void SetTextureFolder(const std::string& folder) { textureFolder = folder; }
    Lark::Image* GetTexture() const { return texture; }
    int GetStartSoundId() const { return startSoundId; }
    int GetEndSoundId() const { return endSoundId; }
    const std::shared_ptr<Lark::SoundInstance>& GetStartSound() const { return startSound; }
    const std::shared_ptr<Lark::SoundInstance>& GetEndSound() const { return endSound; }
    const pfxColorFactor& GetRenderColor() const { return renderColour; }
    const pfxColorFactor& GetColorA() const { return colourA; }
    const pfxColorFactor& GetColorB() const { return colourB; }
    // The boundaries of the colour segments of a particle living terminalAge
    // seconds: v[0] = 0 ... v[keys - 1] = terminalAge. Returns the number of
    // keys in use, the definition's count kept in 2..4.
    int ColorSegments(float terminalAge, float v[4]) const;
    // A live particle's ARGB as drawn with the render colour.
    uint32_t ParticleColour(const pfxParticle& p) const;

private:
    void Step(float dt);
    void Emit(float dt);
    void EmitOne(float q);
    void UpdateRenderColor();

    bool paused = false;
    bool lifetimeOver = false;
    pfxColorFactor colourA;
    pfxColorFactor colourB;
    pfxColorFactor renderColour;
    Lark::LarkMatrix3 transform;
    std::string name;
    bool optional = false;
    std::shared_ptr<Lark::SoundInstance> startSound;
    std::shared_ptr<Lark::SoundInstance> endSound;
    int startSoundId = -1;
    int endSoundId = -1;
    float soundTimer = 0.0f;
    bool infinite = false;
    TPfxParticleSystemInfo info;
    Lark::Image* texture = nullptr;
    std::string textureFolder;
    float accumulator = 0.0f;
    float scale = 1.0f;
    float age = kStopped;
    float emissionRemainder = 0.0f;
    float startDelay = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
    std::vector<pfxParticle> particles;
    int liveCount = 0;
};

}  // namespace PFX
