/*
 * Keeps running particle systems packed in the first count slots, in spawn order. Spawn appends a
 * system, Update advances each one and closes the gap left by a finished one, and Render draws the
 * visible ones. Render also adjusts the density about once a second.
 */
#include "framework/particles/ParticleManager.h"

#include <utility>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "platform/Platform.h"

namespace PFX {

pfxParticleManager::pfxParticleManager() = default;

pfxParticleManager::~pfxParticleManager() { KillAll(); }

std::shared_ptr<pfxParticleSystem> pfxParticleManager::Spawn(std::shared_ptr<pfxParticleSystem> system, float x,
                                                               float y) {
    if (count >= kSlotCount || !system) return nullptr;
    Slot& slot = slots[count];
    slot.system = std::move(system);
    slot.system->StartAt(x, y, 0.0f);
    slot.visible = true;
    ++count;
    return slot.system;
}

void pfxParticleManager::Update(float elapsed) {
    for (int i = 0; i < count;) {
        pfxParticleSystem& system = *slots[i].system;
        system.Update(elapsed);
        // Paused and infinite systems keep their slot even with no live particles.
        if (system.IsStopped() && system.GetLiveCount() == 0 && !system.IsInfinite() && !system.IsPaused()) {
            // The shift may destroy the finished system, so the reference above must not be used
            // afterwards. The next system now sits in slot i, so i does not advance.
            for (int j = i; j + 1 < count; ++j) slots[j] = std::move(slots[j + 1]);
            slots[count - 1] = Slot();
            --count;
            continue;
        }
        ++i;
    }
}

void pfxParticleManager::Render(Lark::Graphics* g) {
    // Once a second the density follows the application's frame rate.
    const uint32_t now = Platform::TimeGetTime();
    if (!densityTimed) {
        densityTimed = true;
        densityTime = now;
    } else if (now - densityTime >= 1000) {
        densityTime = now;
        if (auto* app = dynamic_cast<Lark::LarkAppBase*>(Lark::GetApplication().get())) {
            float fps = static_cast<float>(app->GetFPS());
            if (fps < 2.0f) fps = 1.0f;
            // At 10 frames per second the density drops by 0.0375; from 25 to 30 it holds.
            if (fps < 25.0f) density -= 0.015f * 25.0f / fps;
            if (fps > 30.0f) density += 0.015f * fps / 25.0f;
            density = ClampFloat(density, 0.0f, 1.0f);
        }
    }
    for (int i = 0; i < count; ++i)
        if (slots[i].visible) slots[i].system->Render(g);
}

void pfxParticleManager::KillAll() {
    for (int i = 0; i < count; ++i) slots[i] = Slot();
    count = 0;
}

}  // namespace PFX
