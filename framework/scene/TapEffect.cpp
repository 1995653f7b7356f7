/*
 * Owns at most one particle system, which a tap creates and which Update and Draw pass over while
 * there is none.
 */
#include "framework/scene/TapEffect.h"

#include "framework/app/System.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

TapEffect::TapEffect() : particleId("PARTICLE_COMMON_GUI_TAP") {}

TapEffect::~TapEffect() { system.reset(); }

void TapEffect::GestureTap(float x, float y) {
    std::shared_ptr<ResourceManager> resources = GetResourceManager();
    // The assignment drops the previous burst even when no new one can be made.
    system = resources ? resources->CreateParticleSystem(particleId) : nullptr;
    if (!system) return;
    tapX = x;
    tapY = y;
    system->StartAt(x, y, 0.0f);
}

void TapEffect::Update(float dt) {
    if (system) system->Update(dt);
}

void TapEffect::Draw(Graphics* g) {
    if (system) system->Render(g);
}

}  // namespace Lark
