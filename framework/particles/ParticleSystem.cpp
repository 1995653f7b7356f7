/*
 * Runs one particle emitter: loads its definition, advances time, and moves, recolours and creates
 * its particles. Update cuts elapsed time into fixed steps, and Step handles the delayed start,
 * sounds, lifetime, live particles and then emission, in that order. Live particles fill the first
 * liveCount slots of the particles vector; slots behind them are spare and get overwritten by
 * EmitOne. Step stores the emitter's location as the previous one only after emitting, because
 * EmitOne works from the movement between the two. The two colour tints are multiplied into
 * renderColour, which ParticleColour applies to each particle's own colour.
 */
#include "framework/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "framework/app/System.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/Random.h"
#include "framework/data/StringUtils.h"
#include "framework/data/ipakstream.h"
#include "framework/resources/ResourceManager.h"

namespace PFX {

namespace {

// π/2 in single precision.
constexpr float kHalfPi = 1.5707963705062866f;

// The first system constructed seeds the shared generator; later ones carry on the same random
// sequence.
void SeedOnce() {
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        SeedFastRandom(0);
    }
}

float R(float a, float b) { return FastRandomRange(a, b); }

// The whole number of particles f stands for, towards zero; beyond any count
// a system can hold it is the cap (or none).
int WholeParticles(float f) {
    // The range test comes before the cast because converting a float that does not fit an int is
    // undefined. 2.9 gives 2, 5000000 gives the cap, and NaN fails both comparisons and gives 0.
    if (f > -1000000.0f && f < 1000000.0f) return static_cast<int>(f);
    return f > 0.0f ? pfxParticleSystem::kMaxParticles : 0;
}

// One drawn channel: truncated, kept to 0..255.
uint32_t Channel(float value) {
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the cast.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint32_t>(value);
}

}  // namespace

pfxParticleSystem::pfxParticleSystem() {
    SeedOnce();
    SetColorA(255, 255, 255, 255);
    SetColorB(255, 255, 255, 255);
}

// Every member is listed by hand, so a new field must be added here too. The sound instances are
// shared with t rather than duplicated, and a copy that already holds one does not request another
// in Step.
pfxParticleSystem::pfxParticleSystem(const pfxParticleSystem& t)
    : paused(t.paused),
      lifetimeOver(t.lifetimeOver),
      colourA(t.colourA),
      colourB(t.colourB),
      renderColour(t.renderColour),
      transform(t.transform),
      name(t.name),
      optional(t.optional),
      startSound(t.startSound),
      endSound(t.endSound),
      startSoundId(t.startSoundId),
      endSoundId(t.endSoundId),
      soundTimer(t.soundTimer),
      infinite(t.infinite),
      info(t.info),
      texture(t.texture),
      textureFolder(t.textureFolder),
      accumulator(t.accumulator),
      scale(t.scale),
      age(t.age),
      emissionRemainder(t.emissionRemainder),
      startDelay(0.0f),
      startX(t.startX),
      startY(t.startY),
      previousX(t.previousX),
      previousY(t.previousY),
      particles(t.particles),
      liveCount(t.liveCount) {
    SeedOnce();
}

pfxParticleSystem::~pfxParticleSystem() = default;

bool pfxParticleSystem::LoadFromFile(const char* path, bool loadTexture) {
    const std::string file = path ? path : "";
    const size_t cut = file.find_last_of("/\\");
    // The folder keeps a trailing backslash: "fx/a.xml" gives "fx\", and a bare file name gives
    // just "\". It is set before the file is opened, so it changes even when loading fails.
    textureFolder = (cut == std::string::npos ? std::string() : file.substr(0, cut)) + "\\";

    // The whole file in memory, read as an XML archive, else as a binary one.
    Lark::ipakstream stream;
    if (!stream.Open(ToWideString(file))) return false;
    const std::string bytes{std::istreambuf_iterator<char>(&stream), std::istreambuf_iterator<char>()};
    if (!ReadParticleInfo(bytes.data(), bytes.size(), true, info) &&
        !ReadParticleInfo(bytes.data(), bytes.size(), false, info))
        return false;

    if (loadTexture) LoadTexture();
    // Starting with both locations equal keeps the first point emission from being smeared between
    // the old location and the loaded one.
    previousX = info.vecLocation.x;
    previousY = info.vecLocation.y;
    ResolveSounds();
    return true;
}

// Drops the held instances so that Step fetches new ones for the new ids. An id of -1 means no
// sound.
void pfxParticleSystem::ResolveSounds() {
    startSound.reset();
    endSound.reset();
    startSoundId = -1;
    endSoundId = -1;
    static const std::string kMarker = "\\data\\Game\\";
    auto resolve = [](std::string& path, int& id) {
        if (path.empty()) return;
        const size_t at = path.find(kMarker);
        // Cuts everything up to and including the marker, so "C:\x\data\Game\sfx\a.wav" becomes
        // "sfx\a.wav". The shortened path is written back into info, and a second call then uses
        // it unchanged.
        if (at != std::string::npos) path = path.substr(at + kMarker.size(), 1000);
        std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
        id = resources ? resources->GetSoundId(path) : -1;
    };
    resolve(info.m_soundStartPath, startSoundId);
    resolve(info.m_soundEndPath, endSoundId);
}

// Resets the clocks but leaves live particles alone. An endless definition keeps age at -1, which
// Step never advances. The remainder of 1 makes the first step emit at once: at 10 particles per
// second, 10/30 + 1 gives one particle and carries about 0.33.
void pfxParticleSystem::Start() {
    paused = false;
    if (startSound && !startSound->IsReleased()) startSound->Play(info.m_loopedSound, true);
    lifetimeOver = false;
    age = info.fLifetime == kEndless ? kEndless : 0.0f;
    accumulator = 0.0f;
    emissionRemainder = 1.0f;
}

// A positive delay only records the position; Step counts it down and calls back with 0, which
// does the real start.
void pfxParticleSystem::StartAt(float x, float y, float delay) {
    if (delay == 0.0f) {
        SetTransform(Lark::MakeTranslationLarkMatrix3(x, y), false);
        Start();
    }
    startDelay = delay;
    startX = x;
    startY = y;
}

// Pausing holds the start delay, the lifetime and emission. Particles already alive keep moving
// and ageing in Step.
void pfxParticleSystem::SetPaused(bool value) {
    paused = value;
    if (startSound && !startSound->IsReleased()) {
        if (value)
            startSound->Pause();
        else
            startSound->Play(info.m_loopedSound, true);
    }
}

void pfxParticleSystem::SetTransform(const Lark::LarkMatrix3& m, bool keepParticles) {
    transform = m;
    // Kept particles stay under the transform they were emitted with, so they are left behind when
    // the emitter moves.
    if (keepParticles) return;
    for (int i = 0; i < liveCount; ++i) particles[static_cast<size_t>(i)].transform = m;
}

void pfxParticleSystem::SetScale(float s) {
    if (s < 0.01f) s = 0.01f;
    if (s > 100.0f) s = 100.0f;
    scale = s;
}

void pfxParticleSystem::Update(float elapsed) {
    accumulator += elapsed;
    // Time short of a whole step waits for the next call: 0.05 s from an empty accumulator runs
    // one step and leaves about 0.017 s. The step must stay fixed because velocities are per step.
    while (accumulator >= kStep) {
        Step(kStep);
        accumulator -= kStep;
    }
}

int pfxParticleSystem::ColorSegments(float terminalAge, float v[4]) const {
    const int keys = std::clamp(info.m_colorsActive, 2, 4);
    v[0] = 0.0f;
    // Each period is a fraction of the life still left after the previous boundary. With four
    // keys, a life of 3 s and periods 1/3 and 1/2, the boundaries are 0, 1, 2 and 3. With two keys
    // the loop does not run.
    for (int k = 0; k + 1 < keys - 1; ++k) v[k + 1] = v[k] + (terminalAge - v[k]) * info.m_colTimePeriods[k];
    v[keys - 1] = terminalAge;
    return keys;
}

void pfxParticleSystem::Step(float dt) {
    // Delayed start.
    if (!paused && startDelay > 0.0f) {
        startDelay -= dt;
        if (startDelay <= 0.0f) {
            startDelay = 0.0f;
            StartAt(startX, startY, 0.0f);
        }
    }

    // Start sound, once per system object.
    soundTimer += dt;
    // While no sound manager or instance is available, startSound stays empty and the request is
    // repeated on the next step.
    if (soundTimer >= info.m_delaySoundStart && startSoundId >= 0 && !startSound) {
        if (std::shared_ptr<Lark::SoundManager> sounds = Lark::GetSoundManager()) {
            startSound = sounds->GetSoundInstance(startSoundId);
            if (startSound) startSound->Play(info.m_loopedSound, true);
        }
    }

    // Lifetime.
    if (age >= 0.0f && !paused && !(infinite && lifetimeOver)) {
        age += dt;
        if (age >= info.fLifetime) {
            // An infinite system stops emitting through lifetimeOver and keeps its age, so
            // IsStopped stays false for it; Start clears the flag.
            if (infinite)
                lifetimeOver = true;
            else
                age = kStopped;
            if (endSoundId >= 0 && !endSound) {
                if (std::shared_ptr<Lark::SoundManager> sounds = Lark::GetSoundManager()) {
                    endSound = sounds->GetSoundInstance(endSoundId);
                    if (endSound) endSound->Play(false, true);
                }
            }
        }
    }

    // Particles.
    const float ox = info.vecLocation.x;
    const float oy = info.vecLocation.y;
    for (int i = 0; i < liveCount;) {
        pfxParticle& p = particles[static_cast<size_t>(i)];
        p.age += dt;
        if (p.age >= p.terminalAge) {
            // The last live particle moves into the freed slot, and i is not advanced because that
            // particle still needs its own update. Order is therefore not preserved.
            --liveCount;
            p = particles[static_cast<size_t>(liveCount)];
            continue;
        }
        const float dx = p.x - ox;
        const float dy = p.y - oy;
        float nx = 0.0f;
        float ny = 0.0f;
        // A particle exactly on the emitter has no direction; the test avoids an inverse square
        // root of zero and leaves it with gravity alone.
        if (dx != 0.0f || dy != 0.0f) {
            const float inv = FastInverseSqrt(dx * dx + dy * dy);
            nx = dx * inv;
            ny = dy * inv;
        }
        p.vx += (nx * p.radialAccel + -ny * p.tangentialAccel) * dt;
        p.vy += (ny * p.radialAccel + nx * p.tangentialAccel) * dt;
        p.vy += p.gravity * dt;
        // Velocity is added without dt, as it is a distance per step: a speed of 2 covers 60 units
        // per second.
        p.x += p.vx;
        p.y += p.vy;
        p.spin += p.spinDelta * dt;
        p.size += p.sizeDelta * dt;

        float v[4];
        // The boundaries are recomputed from the definition and must match those EmitOne used for
        // the colour deltas. With boundaries 0, 1, 2, 3 and an age of 1.5, segment 1 is chosen and
        // t is 0.5.
        const int keys = ColorSegments(p.terminalAge, v);
        int k = keys - 2;
        for (int s = 0; s < keys - 1; ++s) {
            if (v[s + 1] >= p.age) {
                k = s;
                break;
            }
        }
        const float t = p.age - v[k];
        p.colour.r = p.keyColour[k].r + t * p.keyColourDelta[k].r;
        p.colour.g = p.keyColour[k].g + t * p.keyColourDelta[k].g;
        p.colour.b = p.keyColour[k].b + t * p.keyColourDelta[k].b;
        p.colour.a = p.keyColour[k].a + t * p.keyColourDelta[k].a;
        ++i;
    }

    // Emission.
    if (!paused && (infinite ? !lifetimeOver : age != kStopped)) Emit(dt);

    // Must follow Emit, which still needs the location of the step before.
    previousX = ox;
    previousY = oy;
}

void pfxParticleSystem::Emit(float dt) {
    // Systems marked optional would ask the quality setting; it answers full
    // quality.
    const float q = 1.0f;
    // The fraction is carried over, so 45 particles per second emits about 1 and 2 in alternate
    // steps.
    const float f = info.nEmission * dt * q + emissionRemainder;
    const int n = WholeParticles(f);
    emissionRemainder = (f > -1000000.0f && f < 1000000.0f) ? f - static_cast<float>(n) : 0.0f;

    const int size = static_cast<int>(particles.size());
    // Grows by at least 64 slots up to the cap, and never shrinks. This happens before EmitOne
    // takes a reference into the vector, which a resize would invalidate.
    if (size <= liveCount + n) {
        const int wanted = std::min(kMaxParticles, std::max(size + 64, liveCount + n + 1));
        if (wanted > size) particles.resize(static_cast<size_t>(wanted));
    }
    for (int i = 0; i < n; ++i) {
        // Particles that find no room are dropped; they have already left the remainder, so they
        // do not burst out later.
        if (liveCount >= static_cast<int>(particles.size()) ||
            static_cast<float>(liveCount) >= static_cast<float>(kMaxParticles) * q)
            break;
        EmitOne(q);
    }
}

void pfxParticleSystem::EmitOne(float q) {
    pfxParticle& p = particles[static_cast<size_t>(liveCount)];
    p = pfxParticle();
    p.age = 0.0f;
    p.terminalAge = R(info.fParticleLifeMin, info.fParticleLifeMax) * q;

    const float lx = info.vecLocation.x;
    const float ly = info.vecLocation.y;
    if (info.m_emiterShape == EMITER_POINT) {
        // A random point on the path since the last step, so a moving emitter leaves an even trail
        // instead of clumps.
        const float share = R(0.0f, 1.0f);
        p.x = previousX + share * (lx - previousX);
        p.y = previousY + share * (ly - previousY);
        p.x += R(-2.0f, 2.0f);
        p.y += R(-2.0f, 2.0f);
    } else {
        p.x = lx;
        p.y = ly;
        if (info.m_emiterShape == EMITER_ELLIPSE) {
            const float angle = RandomFloat(1.0f) * 2.0f * kLarkPi;
            const float radius = RandomFloat(1.0f);
            p.x += std::cos(angle) * info.m_shapeSizeA * radius;
            p.y += std::sin(angle) * info.m_shapeSizeB * radius;
        } else if (info.m_emiterShape == EMITER_RECTANGLE) {
            // A draw of 0 lands on one edge, 1 on the centre and 2 on the other edge, so the shape
            // sizes are half extents.
            p.x += RandomFloat(2.0f) * info.m_shapeSizeA - info.m_shapeSizeA;
            p.y += RandomFloat(2.0f) * info.m_shapeSizeB - info.m_shapeSizeB;
        }
    }

    // Direction 0 points towards negative y, and the spread is centred on it: a spread of 1 gives
    // -0.5 to 0.5 radians.
    float direction = info.fDirection - kHalfPi + R(0.0f, info.fSpread) - info.fSpread * 0.5f;
    // Adding a quarter turn cancels the one subtracted above, so a relative direction of 0 points
    // back to where the emitter came from.
    if (info.bRelative) direction += std::atan2(previousY - ly, previousX - lx) + kHalfPi;
    const float speed = R(info.fSpeedMin, info.fSpeedMax);
    p.vx = std::cos(direction) * speed;
    p.vy = std::sin(direction) * speed;

    p.gravity = R(info.fGravityMin, info.fGravityMax);
    p.radialAccel = R(info.fRadialAccelMin, info.fRadialAccelMax);
    p.tangentialAccel = R(info.fTangentialAccelMin, info.fTangentialAccelMax);

    // With start 10, end 20 and variation 0.5 the size starts between 10 and 15. The delta covers
    // the rest, so a particle starting at 12 and living 2 s grows by 4 per second and ends at 20.
    // Spin works the same way.
    p.size = R(info.fSizeStart, info.fSizeStart + (info.fSizeEnd - info.fSizeStart) * info.fSizeVar);
    p.sizeDelta = (info.fSizeEnd - p.size) / p.terminalAge;
    p.spin = R(info.fSpinStart, info.fSpinStart + (info.fSpinEnd - info.fSpinStart) * info.fSpinVar);
    p.spinDelta = (info.fSpinEnd - p.spin) / p.terminalAge;

    p.transform = transform;

    float v[4];
    const int keys = ColorSegments(p.terminalAge, v);
    const pfxColor* c = info.m_colors;
    for (int k = keys - 2; k >= 0; --k) {
        const float span = v[k + 1] - v[k];
        pfxParticleColor& key = p.keyColour[k];
        pfxParticleColor& delta = p.keyColourDelta[k];
        // Each segment starts from its own random colour and heads for the exact next key, so a
        // variation of 0 gives a continuous fade.
        key.r = R(c[k].r, c[k].r + (c[k + 1].r - c[k].r) * info.fColorVar);
        key.g = R(c[k].g, c[k].g + (c[k + 1].g - c[k].g) * info.fColorVar);
        key.b = R(c[k].b, c[k].b + (c[k + 1].b - c[k].b) * info.fColorVar);
        key.a = R(c[k].a, c[k].a + (c[k + 1].a - c[k].a) * info.fAlphaVar);
        delta.r = (c[k + 1].r - key.r) / span;
        delta.g = (c[k + 1].g - key.g) / span;
        delta.b = (c[k + 1].b - key.b) / span;
        delta.a = (c[k + 1].a - key.a) / span;
    }
    p.colour = p.keyColour[0];
    ++liveCount;
}

// ------------------------------------------------------------------ colour

void pfxParticleSystem::SetColorA(int r, int g, int b, int a) {
    // The braces follow the struct's member order a, r, g, b, not the parameter order.
    colourA = {a / 255.0f, r / 255.0f, g / 255.0f, b / 255.0f};
    SetColorAFloat(colourA.r, colourA.g, colourA.b, colourA.a);
}

void pfxParticleSystem::SetColorAFloat(float r, float g, float b, float a) {
    colourA = {ClampFloat(a, 0.0f, 1.0f), ClampFloat(r, 0.0f, 1.0f), ClampFloat(g, 0.0f, 1.0f),
               ClampFloat(b, 0.0f, 1.0f)};
    UpdateRenderColor();
}

void pfxParticleSystem::SetColorB(int r, int g, int b, int a) {
    colourB = {a / 255.0f, r / 255.0f, g / 255.0f, b / 255.0f};
    UpdateRenderColor();
}

void pfxParticleSystem::UpdateRenderColor() {
    // Cached here, so any change to either tint must be followed by this call. Two factors of 0.5
    // give 0.25.
    renderColour = {colourA.a * colourB.a, colourA.r * colourB.r, colourA.g * colourB.g, colourA.b * colourB.b};
}

uint32_t pfxParticleSystem::ParticleColour(const pfxParticle& p) const {
    // Alpha goes in the top byte. Channel bounds each value to 8 bits, so none spills into its
    // neighbour; an untinted alpha of 0.5 becomes 127.
    return Channel(p.colour.a * 255.0f * renderColour.a) << 24 | Channel(p.colour.r * 255.0f * renderColour.r) << 16 |
           Channel(p.colour.g * 255.0f * renderColour.g) << 8 | Channel(p.colour.b * 255.0f * renderColour.b);
}

}  // namespace PFX
