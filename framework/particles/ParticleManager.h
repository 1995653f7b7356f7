#pragma once
// Fire-and-forget particle systems of a screen: spawned at a point, updated
// and drawn every frame, dropped once finished with their last particle gone.

#include <memory>

#include "framework/particles/ParticleSystem.h"

namespace PFX {

class pfxParticleManager {
public:
    static constexpr int kSlotCount = 100;

    pfxParticleManager();
    virtual ~pfxParticleManager();

    // Starts the system at (x, y) in the next slot; empty, and the system
    // untouched, when every slot is held.
    std::shared_ptr<pfxParticleSystem> Spawn(std::shared_ptr<pfxParticleSystem> system, float x, float y);
    void Update(float elapsed);
    // Draws the held systems in spawn order; also follows the frame rate
    // with the particle density.
    virtual void Render(Lark::Graphics* g);
    void KillAll();

    int GetCount() const { return count; }
    const std::shared_ptr<pfxParticleSystem>& GetSystem(int slot) const { return slots[slot].system; }
    // Follows the frame rate; nothing reads it yet.
    float GetDensity() const { return density; }

private:
    struct Slot {
        std::shared_ptr<pfxParticleSystem> system;
        bool visible = false;
    };
    Slot slots[kSlotCount];
    int count = 0;
    float density = 1.0f;
    uint32_t densityTime = 0;
    bool densityTimed = false;
};

}  // namespace PFX
