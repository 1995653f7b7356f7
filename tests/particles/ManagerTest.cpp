// The particle manager: slots, spawn order, removal of finished systems.
#include "ParticleTestSupport.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/particles/ParticleManager.h"

namespace {

using PFX::pfxParticleManager;
using PFX::pfxParticleSystem;
// Spawns small systems into a manager, advances it in fixed steps and checks which systems are
// left and in what slots. Make builds an unstarted system from a system lifetime and a particle
// lifetime; Spawn places it and sets it running. Update drops a system once its lifetime is over
// and its particles are dead, unless it is infinite or paused. With a step of about 1/30 second,
// the lifetimes chosen translate directly into update counts.
constexpr float kManagerStep = pfxParticleSystem::kStep;

std::shared_ptr<pfxParticleSystem> Make(float lifetime, float particleLife = 0.1f) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.fLifetime = lifetime;
    info.fParticleLifeMin = info.fParticleLifeMax = particleLife;
    auto s = std::make_shared<pfxParticleSystem>();
    s->GetInfo() = info;
    return s;
}

TEST(ParticleManager, HoldsAtMostAHundredSystems) {
    pfxParticleManager manager;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(manager.Spawn(Make(-1.0f), 1.0f, 2.0f));
    EXPECT_EQ(manager.GetCount(), 100);
    auto extra = Make(-1.0f);
    // The 101st system is turned away: Spawn returns an empty pointer and the system is left
    // stopped.
    EXPECT_FALSE(manager.Spawn(extra, 0.0f, 0.0f));
    EXPECT_TRUE(extra->IsStopped());
    EXPECT_EQ(manager.GetSystem(99)->GetTransform().GetTranslation(), Lark::LarkVector2(1.0f, 2.0f));
    manager.KillAll();
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_FALSE(manager.GetSystem(0));
}

TEST(ParticleManager, FinishedSystemsGoOnceTheirParticlesHaveDied) {
    pfxParticleManager manager;
    auto timed = Make(1.0f, 0.5f);
    timed->GetInfo().nEmission = 30.0f;
    ASSERT_TRUE(manager.Spawn(timed, 0.0f, 0.0f));
    int updates = 0;
    while (manager.GetCount() > 0 && updates < 200) {
        manager.Update(kManagerStep);
        ++updates;
    }
    EXPECT_EQ(manager.GetCount(), 0);
    // Stopped after about 30 steps; the last particle lives 15 more.
    EXPECT_GT(updates, 40);
    EXPECT_LT(updates, 50);

    // Infinite systems stay until killed; a paused finished one until unpaused.
    auto infinite = Make(0.1f);
    infinite->SetInfinite(true);
    manager.Spawn(infinite, 0.0f, 0.0f);
    // Particles live 0.5 seconds here, about 15 steps, so the system is stopped after five updates
    // but still held, and can be paused in that state.
    auto paused = manager.Spawn(Make(0.1f, 0.5f), 0.0f, 0.0f);
    for (int i = 0; i < 5; ++i) manager.Update(kManagerStep);
    EXPECT_TRUE(paused->IsStopped());
    paused->SetPaused(true);
    for (int i = 0; i < 30; ++i) manager.Update(kManagerStep);
    // Pausing does not keep the particles alive; it only holds the empty system in its slot.
    EXPECT_EQ(paused->GetLiveCount(), 0);
    EXPECT_EQ(manager.GetCount(), 2);
    paused->SetPaused(false);
    manager.Update(kManagerStep);
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_TRUE(infinite->IsLifetimeOver());
    manager.KillAll();
    EXPECT_EQ(manager.GetCount(), 0);
}

TEST(ParticleManager, RemovalKeepsTheOrderOfTheRest) {
    pfxParticleManager manager;
    auto a = manager.Spawn(Make(0.05f, 0.01f), 0.0f, 0.0f);
    auto b = manager.Spawn(Make(0.05f, 0.01f), 0.0f, 0.0f);
    auto c = manager.Spawn(Make(-1.0f), 0.0f, 0.0f);
    auto d = manager.Spawn(Make(-1.0f), 0.0f, 0.0f);
    // 0.05 seconds is about one and a half steps, and a particle life of 0.01 is less than one, so
    // a and b are both gone after the second update.
    for (int i = 0; i < 2; ++i) manager.Update(kManagerStep);
    EXPECT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(manager.GetSystem(0), c);
    EXPECT_EQ(manager.GetSystem(1), d);
    // Systems moved down were updated in the same call.
    EXPECT_EQ(c->GetLiveCount(), 1);
    // Born in the first update and aged by the second. An age of 0 would mean c was passed over
    // when a and b were removed, two steps that it was updated twice.
    EXPECT_EQ(c->GetParticle(0).age, kManagerStep);
}

TEST(ParticleManager, DrawsInSpawnOrder) {
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host{&renderer};
    Lark::Graphics g;
    // Declared before the manager so that they outlive it: the systems are given plain pointers to
    // these images.
    Lark::HeadlessImage first;
    Lark::HeadlessImage second;
    const uint32_t pixel = 0xFFFFFFFFu;
    ASSERT_TRUE(first.CreateFromPixels(1, 1, &pixel));
    ASSERT_TRUE(second.CreateFromPixels(1, 1, &pixel));
    pfxParticleManager manager;
    auto a = Make(-1.0f, 10.0f);
    auto b = Make(-1.0f, 10.0f);
    a->SetTexture(&first);
    b->SetTexture(&second);
    manager.Spawn(a, 0.0f, 0.0f);
    manager.Spawn(b, 0.0f, 0.0f);
    manager.Update(kManagerStep);
    manager.Render(&g);
    const auto batches = renderer.CallsNamed("DrawImageBatch");
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0]->image, &first);
    EXPECT_EQ(batches[1]->image, &second);
}

}  // namespace
