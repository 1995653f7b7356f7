// The particle system's simulation with a seeded generator: fixed steps,
// emission, lifetimes, colour segments, emitter shapes, delayed start and
// the start and end sounds on the headless sound output.
#include <cmath>

#include "ParticleTestSupport.h"
#include "framework/app/System.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/Random.h"
#include "framework/resources/ResourceManager.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"
#include "tools/common/SoundWriters.h"

namespace {

using PFX::pfxParticleSystem;
// Drives the particle system by hand, one fixed step of about a thirtieth of a second at a time,
// and compares its state with numbers worked out from the definition. Typically a test changes the
// quiet definition, has Make copy it into a system, starts that and calls Update as often as it
// needs. The random generators are seeded before each test, so scatter and positions repeat
// whatever ran earlier. The sound tests build on the same fixture and add a headless device,
// sample files and the managers registered with the system object.
constexpr float kSimulationStep = pfxParticleSystem::kStep;

class Simulation : public ::testing::Test {
protected:
    void SetUp() override {
        SeedFastRandom(12345);
        RandomSeed(777);
    }
    // A system made from the definition, as a copy of a template.
    static std::unique_ptr<pfxParticleSystem> Make(const PFX::TPfxParticleSystemInfo& info) {
        // The template is gone when Make returns, so the copy has to own its definition. It
        // arrives stopped and emits nothing until Start or StartAt.
        pfxParticleSystem templ;
        templ.GetInfo() = info;
        return std::make_unique<pfxParticleSystem>(templ);
    }
    static void Steps(pfxParticleSystem& s, int n) {
        // Each call hands over exactly one step, so n calls run n steps and leave no remainder to
        // upset the counts.
        for (int i = 0; i < n; ++i) s.Update(kSimulationStep);
    }
};

TEST_F(Simulation, UpdateRunsWholeStepsAndKeepsTheRest) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.fLifetime = 100.0f;
    auto s = Make(info);
    s->Start();
    // In floats three steps come to slightly more than 0.1, so only two run and almost a full
    // step, about 0.03333, waits in the accumulator.
    s->Update(0.1f);
    EXPECT_EQ(s->GetAge(), kSimulationStep + kSimulationStep);
    EXPECT_GT(s->GetAccumulator(), 0.0333f);
    EXPECT_LT(s->GetAccumulator(), kSimulationStep);

    auto t = Make(info);
    t->Start();
    t->Update(0.02f);
    EXPECT_EQ(t->GetAge(), 0.0f);
    t->Update(0.02f);
    EXPECT_EQ(t->GetAge(), kSimulationStep);
}

TEST_F(Simulation, EmissionCarriesItsRemainderFromOneAfterStart) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.nEmission = 45.0f;
    auto s = Make(info);
    s->Start();
    EXPECT_EQ(s->GetEmissionRemainder(), 1.0f);
    // 45 per second is 1.5 per step. With the starting remainder of 1 the sums go 2.5, 2.0, 1.5,
    // 2.0, 1.5, 2.0: the whole part is emitted and the fraction carried, giving 2, 2, 1, 2, 1, 2.
    const int emitted[] = {2, 2, 1, 2, 1, 2};
    int live = 0;
    for (int n : emitted) {
        s->Update(kSimulationStep);
        live += n;
        EXPECT_EQ(s->GetLiveCount(), live);
    }
    // A stopped template copy emits nothing.
    auto stopped = Make(info);
    Steps(*stopped, 5);
    EXPECT_EQ(stopped->GetLiveCount(), 0);
}

TEST_F(Simulation, TimedLifeEndsInTheSixtyFirstStep) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.fLifetime = 2.0f;
    auto timed = Make(info);
    auto endless = Make(info);
    endless->SetInfinite(true);
    timed->Start();
    endless->Start();
    // Sixty steps nominally fill the 2 seconds, yet both systems are still within their life here.
    // The result hangs on the float sum of the steps, so another step length can move it by one.
    Steps(*timed, 60);
    Steps(*endless, 60);
    EXPECT_GE(timed->GetAge(), 0.0f);
    EXPECT_FALSE(endless->IsLifetimeOver());
    timed->Update(kSimulationStep);
    endless->Update(kSimulationStep);
    EXPECT_TRUE(timed->IsStopped());
    EXPECT_TRUE(endless->IsLifetimeOver());
    EXPECT_GE(endless->GetAge(), 2.0f);
    const float kept = endless->GetAge();
    const int live = timed->GetLiveCount();
    Steps(*timed, 3);
    Steps(*endless, 3);
    EXPECT_EQ(endless->GetAge(), kept);
    EXPECT_EQ(timed->GetLiveCount(), live);  // stopped: no new particles

    // Lifetime -1 never ends.
    info.fLifetime = -1.0f;
    auto forever = Make(info);
    // With lifetime -1 the age is the kEndless marker from the start, not a running time. Two
    // hundred steps still hold one particle: the quiet definition adds nothing beyond the one from
    // the initial remainder.
    forever->Start();
    EXPECT_EQ(forever->GetAge(), pfxParticleSystem::kEndless);
    Steps(*forever, 200);
    EXPECT_FALSE(forever->IsStopped());
    EXPECT_EQ(forever->GetLiveCount(), 1);
}

TEST_F(Simulation, NoSystemHoldsMoreThanFiveHundredParticles) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.nEmission = 1.0e9f;
    auto s = Make(info);
    s->Start();
    for (int i = 0; i < 4; ++i) {
        s->Update(kSimulationStep);
        EXPECT_EQ(s->GetLiveCount(), 500);
        EXPECT_EQ(s->GetCapacity(), 500);
    }
    // Steps that grow the array by at least 64 records.
    info.nEmission = 30.0f;
    auto slow = Make(info);
    slow->Start();
    // Only 2 particles are due, 1 carried and 1 from 30 per second, yet the array grows by a block
    // of 64.
    slow->Update(kSimulationStep);
    EXPECT_EQ(slow->GetCapacity(), 64);
}

TEST_F(Simulation, ScaleStaysWithinItsRange) {
    // Pairs of input and expected scale: the limits are 0.01 and 100, a value between them passes
    // through, and a negative one ends at the lower limit.
    const std::pair<float, float> cases[] = {{0.001f, 0.01f}, {1000.0f, 100.0f}, {2.5f, 2.5f}, {-3.0f, 0.01f}};
    pfxParticleSystem s;
    for (const auto& [in, out] : cases) {
        s.SetScale(in);
        EXPECT_EQ(s.GetScale(), out) << in;
    }
}

TEST_F(Simulation, DelayedStartBeginsInTheFirstStepTheDelayRunsOut) {
    auto s = Make(particletest::QuietInfo());
    s->StartAt(10.0f, 20.0f, 0.5f);
    EXPECT_TRUE(s->IsStopped());
    EXPECT_EQ(s->GetStartDelay(), 0.5f);
    // Fifteen steps nominally use up the 0.5 s, but the start comes in the sixteenth, and that
    // same step emits the first particle at the given place.
    Steps(*s, 15);
    EXPECT_TRUE(s->IsStopped());
    EXPECT_EQ(s->GetLiveCount(), 0);
    s->Update(kSimulationStep);
    EXPECT_FALSE(s->IsStopped());
    EXPECT_EQ(s->GetLiveCount(), 1);
    EXPECT_EQ(s->GetTransform().GetTranslation(), Lark::LarkVector2(10.0f, 20.0f));
    EXPECT_EQ(s->GetParticle(0).transform.GetTranslation(), Lark::LarkVector2(10.0f, 20.0f));

    // A copy does not take the delay; a paused system does not count it down.
    auto waiting = Make(particletest::QuietInfo());
    waiting->StartAt(1.0f, 1.0f, 0.1f);
    pfxParticleSystem copy(*waiting);
    EXPECT_EQ(copy.GetStartDelay(), 0.0f);
    waiting->SetPaused(true);
    Steps(*waiting, 10);
    EXPECT_TRUE(waiting->IsStopped());
}

TEST_F(Simulation, ParticlesMoveByTheirVelocityEachStep) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.fDirection = 1.5707964f;  // straight along +x
    info.fSpeedMin = info.fSpeedMax = 3.0f;
    info.fGravityMin = info.fGravityMax = 30.0f;
    info.fSizeStart = 1.0f;
    info.fSizeEnd = 2.0f;
    info.fParticleLifeMin = info.fParticleLifeMax = 10.0f;
    auto s = Make(info);
    s->Start();
    s->Update(kSimulationStep);
    ASSERT_EQ(s->GetLiveCount(), 1);
    const PFX::pfxParticle born = s->GetParticle(0);
    EXPECT_NEAR(born.vx, 3.0f, 1e-5f);
    EXPECT_NEAR(born.vy, 0.0f, 1e-5f);
    // Size grows from 1 to 2 over a life of 10 s, so the rate is 0.1 per second.
    EXPECT_NEAR(born.sizeDelta, 0.1f, 1e-6f);
    s->Update(kSimulationStep);
    const PFX::pfxParticle& p = s->GetParticle(0);
    // Gravity 30 over a thirtieth of a second adds 1 to vy. Speeds are distance per step and not
    // per second: x moves by the full 3, and y by the speed just raised to 1.
    EXPECT_NEAR(p.vy, 1.0f, 1e-5f);
    EXPECT_NEAR(p.x, born.x + 3.0f, 1e-4f);
    EXPECT_NEAR(p.y, born.y + 1.0f, 1e-4f);
    EXPECT_NEAR(p.size, 1.0f + 0.1f * kSimulationStep, 1e-6f);

    // Paused: no emission, no lifetime, particles still move.
    s->SetPaused(true);
    const float age = s->GetAge();
    const float x = p.x;
    s->Update(kSimulationStep);
    EXPECT_EQ(s->GetAge(), age);
    EXPECT_NEAR(s->GetParticle(0).x, x + 3.0f, 1e-4f);

    // Moving the emitter: particles follow unless kept.
    s->SetTransform(Lark::MakeTranslationLarkMatrix3(5.0f, 0.0f), true);
    EXPECT_EQ(s->GetParticle(0).transform.GetTranslation().x, 0.0f);
    s->SetTransform(Lark::MakeTranslationLarkMatrix3(7.0f, 0.0f), false);
    EXPECT_EQ(s->GetParticle(0).transform.GetTranslation().x, 7.0f);
}

TEST_F(Simulation, RadialAndTangentialAccelerationFollowTheEmitter) {
    struct Case {
        const char* what;
        float radial, tangential;
    };
    const Case cases[] = {{"radial", 30.0f, 0.0f}, {"tangential", 0.0f, 30.0f}, {"both", -12.0f, 45.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
        info.fRadialAccelMin = info.fRadialAccelMax = c.radial;
        info.fTangentialAccelMin = info.fTangentialAccelMax = c.tangential;
        auto s = Make(info);
        s->Start();
        s->Update(kSimulationStep);
        ASSERT_EQ(s->GetLiveCount(), 1);
        // The emitter moves away; the particle, still at rest near the old
        // place, is pulled along the line to the emitter (radial) and
        // across it (tangential).
        s->GetInfo().vecLocation.x = 100.0f;
        s->GetInfo().vecLocation.y = 40.0f;
        const PFX::pfxParticle before = s->GetParticle(0);
        // This vector runs from the emitter to the particle, so a positive radial value pushes
        // outwards and -12 draws in. Taking the particle at the origin, it is (-100, -40) with
        // length 107.7, or (-0.93, -0.37) as a unit; radial 30 over one step gives a velocity of
        // the same numbers, while tangential 30 gives (0.37, -0.93).
        const float dx = before.x - 100.0f;
        const float dy = before.y - 40.0f;
        const float length = std::sqrt(dx * dx + dy * dy);
        const float nx = dx / length;
        const float ny = dy / length;
        s->Update(kSimulationStep);
        const PFX::pfxParticle& after = s->GetParticle(0);
        const float vx = (nx * c.radial - ny * c.tangential) * kSimulationStep;
        const float vy = (ny * c.radial + nx * c.tangential) * kSimulationStep;
        EXPECT_NEAR(after.vx, vx, 0.005f);
        EXPECT_NEAR(after.vy, vy, 0.005f);
        EXPECT_NEAR(after.x, before.x + after.vx, 1e-4f);
        EXPECT_NEAR(after.y, before.y + after.vy, 1e-4f);
    }
}

TEST_F(Simulation, ARelativeEmitterTurnsItsDirectionByItsMove) {
    struct Case {
        bool relative;
        float toX, toY;  // where the emitter moves from the origin
        float vx, vy;
    };
    // Direction pi/2 is straight along +x; moving relative turns it by the
    // angle of the move back to the old place, plus a quarter turn.
    const Case cases[] = {
        {false, 100.0f, 0.0f, 3.0f, 0.0f},
        {true, 100.0f, 0.0f, 0.0f, -3.0f},
        {true, 0.0f, -100.0f, -3.0f, 0.0f},
        {true, -100.0f, 0.0f, 0.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.relative ? "relative" : "absolute") << " to " << c.toX << ","
                                        << c.toY);
        PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
        // Direction d gives a velocity of speed times (sin d, -cos d). For the move to (100, 0)
        // the way back points at angle pi; adding the quarter turn and the original pi/2 makes 2
        // pi, hence (0, -3). For (0, -100) the sum is 3 pi/2 and gives (-3, 0).
        info.fDirection = 1.5707964f;
        info.fSpeedMin = info.fSpeedMax = 3.0f;
        info.bRelative = c.relative;
        auto s = Make(info);
        s->Start();
        s->GetInfo().vecLocation.x = c.toX;
        s->GetInfo().vecLocation.y = c.toY;
        s->Update(kSimulationStep);
        ASSERT_EQ(s->GetLiveCount(), 1);
        EXPECT_NEAR(s->GetParticle(0).vx, c.vx, 1e-4f);
        EXPECT_NEAR(s->GetParticle(0).vy, c.vy, 1e-4f);
    }
}

TEST_F(Simulation, ColourSegmentsRunFromKeyToKey) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.fParticleLifeMin = info.fParticleLifeMax = 1.0f;
    info.m_colors[0].r = 0.0f;
    info.m_colors[1].r = 1.0f;
    info.m_colors[2].r = 0.0f;
    info.m_colors[3].r = 1.0f;
    // The first period is a share of the whole life, the second a share of what is left: 0.5 and
    // then half of the remaining 0.5 put four keys at 0, 0.5, 0.75 and 1.
    info.m_colTimePeriods[0] = 0.5f;
    info.m_colTimePeriods[1] = 0.5f;

    struct Case {
        int active;
        int steps;  // after emission
        float red;
    };
    const Case cases[] = {
        {2, 6, 0.2f},  {2, 24, 0.8f},                                  // one segment over the life
        {3, 6, 0.4f},  {3, 15, 1.0f}, {3, 21, 0.6f}, {3, 27, 0.2f},    // up to the middle key, back down
        {4, 21, 0.2f}, {4, 27, 0.6f},                                  // boundaries 0.5 and 0.75
        {9, 27, 0.6f}, {-3, 24, 0.8f},                                 // counts out of range: 4 and 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << " keys, " << c.steps << " steps");
        info.m_colorsActive = c.active;
        auto s = Make(info);
        s->Start();
        // The first step only emits, so c.steps counts the particle's age in thirtieths of its 1 s
        // life. With 4 keys, 21 steps are 0.7: four fifths of the way from key 1 at 0.5 to key 2
        // at 0.75, so red falls from 1 to 0.2.
        s->Update(kSimulationStep);
        ASSERT_EQ(s->GetLiveCount(), 1);
        Steps(*s, c.steps);
        EXPECT_NEAR(s->GetParticle(0).colour.r, c.red, 1e-4f);
    }

    float v[4];
    pfxParticleSystem s;
    s.GetInfo() = info;
    s.GetInfo().m_colorsActive = 4;
    s.GetInfo().m_colTimePeriods[0] = 0.25f;
    // For a life of 2 s, 0.25 of 2 is 0.5, then half of the remaining 1.5 is added to make 1.25,
    // and the last key sits at the end.
    EXPECT_EQ(s.ColorSegments(2.0f, v), 4);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(v[2], 1.25f);
    EXPECT_EQ(v[3], 2.0f);
}

TEST_F(Simulation, EmitterShapesPlaceNewParticles) {
    struct Case {
        PFX::pfxEmiterShape shape;
        // Even a point scatters its particles up to 2 units each way; for the other shapes these
        // are the full sizes A and B, which act as half extents.
        float halfX, halfY;  // how far from the origin particles may start
        bool ellipse;
    };
    const Case cases[] = {
        {PFX::EMITER_POINT, 2.0f, 2.0f, false},
        {PFX::EMITER_ELLIPSE, 20.0f, 10.0f, true},
        {PFX::EMITER_RECTANGLE, 20.0f, 10.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
        info.m_emiterShape = c.shape;
        info.m_shapeSizeA = 20.0f;
        info.m_shapeSizeB = 10.0f;
        info.nEmission = 9000.0f;  // 300 in one step
        auto s = Make(info);
        s->Start();
        s->Update(kSimulationStep);
        // 300 from the rate plus the 1 carried from the start.
        ASSERT_EQ(s->GetLiveCount(), 301);
        float maxX = 0.0f;
        float maxY = 0.0f;
        for (int i = 0; i < s->GetLiveCount(); ++i) {
            const PFX::pfxParticle& p = s->GetParticle(i);
            EXPECT_LE(std::fabs(p.x), c.halfX + 1e-4f);
            EXPECT_LE(std::fabs(p.y), c.halfY + 1e-4f);
            if (c.ellipse) {
                // The ellipse equation with half axes 20 and 10, squared to 400 and 100; without
                // it a rectangle of the same size would pass too.
                EXPECT_LE(p.x * p.x / 400.0f + p.y * p.y / 100.0f, 1.0001f);
            }
            maxX = std::max(maxX, std::fabs(p.x));
            maxY = std::max(maxY, std::fabs(p.y));
        }
        // The whole shape is used.
        EXPECT_GT(maxX, c.halfX * 0.8f);
        EXPECT_GT(maxY, c.halfY * 0.8f);
    }
}

// Start and end sounds through the sound manager on the headless output.
class SimulationSounds : public Simulation {
protected:
    void SetUp() override {
        Simulation::SetUp();
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
        // Closes a device that may be open from before, so that the next one opened is of the
        // forced kind.
        Platform::Audio::CloseDevice();
        folder = std::make_unique<particletest::FileFolder>("pfxsound");
        const std::vector<int16_t> samples(44100, 1000);
        folder->Write("sounds/fire.wav", soundfiles::PcmWave(1, 44100, samples));
        folder->Write("sounds/end.wav", soundfiles::PcmWave(1, 44100, samples));
        sounds = std::make_shared<Lark::DSoundManager>();
        ASSERT_TRUE(sounds->Init());
        Lark::GetSystem()->soundManager = sounds;
        Lark::GetSystem()->resourceManager = std::make_shared<Lark::ResourceManager>();
    }
    void TearDown() override {
        Lark::GetSystem()->resourceManager.reset();
        Lark::GetSystem()->soundManager.reset();
        sounds.reset();
        folder.reset();
        Platform::Audio::CloseDevice();
        Platform::Audio::ClearForcedDeviceKind();
    }
    std::unique_ptr<particletest::FileFolder> folder;
    std::shared_ptr<Lark::DSoundManager> sounds;
};

TEST_F(SimulationSounds, SoundPathsLoseTheirDataFolder) {
    pfxParticleSystem s;
    s.GetInfo().m_soundStartPath = "C:\\work\\data\\Game\\sounds\\fire";
    s.GetInfo().m_soundEndPath = "sounds\\end";
    s.ResolveSounds();
    // Everything up to and including the folder after data is dropped and the rest kept; a path
    // without a data folder stays as it is. Neither names an extension, yet the .wav files are
    // found.
    EXPECT_EQ(s.GetInfo().m_soundStartPath, "sounds\\fire");
    EXPECT_EQ(s.GetInfo().m_soundEndPath, "sounds\\end");
    EXPECT_GE(s.GetStartSoundId(), 0);
    EXPECT_GE(s.GetEndSoundId(), 0);
    EXPECT_NE(s.GetStartSoundId(), s.GetEndSoundId());

    s.GetInfo().m_soundEndPath = "sounds\\none";
    s.ResolveSounds();
    EXPECT_EQ(s.GetEndSoundId(), -1);
}

TEST_F(SimulationSounds, StartSoundAfterItsDelayEndSoundWhenLifeEnds) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.fLifetime = 0.2f;
    info.m_soundStartPath = "sounds/fire";
    info.m_soundEndPath = "sounds/end";
    info.m_loopedSound = true;
    info.m_delaySoundStart = 0.1f;
    auto s = Make(info);
    s->ResolveSounds();
    s->Start();
    // Two steps are about 0.067 s, short of the 0.1 s sound delay; the third reaches it.
    Steps(*s, 2);
    EXPECT_FALSE(s->GetStartSound());
    s->Update(kSimulationStep);
    ASSERT_TRUE(s->GetStartSound());
    EXPECT_TRUE(s->GetStartSound()->IsPlaying());

    s->SetPaused(true);
    EXPECT_FALSE(s->GetStartSound()->IsPlaying());
    s->SetPaused(false);
    EXPECT_TRUE(s->GetStartSound()->IsPlaying());

    EXPECT_FALSE(s->GetEndSound());
    // These bring the total to six steps, the 0.2 s of life, by which the system has stopped and
    // started its end sound.
    Steps(*s, 3);
    EXPECT_TRUE(s->IsStopped());
    ASSERT_TRUE(s->GetEndSound());
    EXPECT_TRUE(s->GetEndSound()->IsPlaying());

    // A copy shares the instance and does not play the start sound again.
    pfxParticleSystem copy(*s);
    EXPECT_EQ(copy.GetStartSound(), s->GetStartSound());
}

}  // namespace
