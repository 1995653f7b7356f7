#pragma once
// Shows a small particle burst where a touch screen is tapped: each tap
// starts a fresh copy of the particle resource "PARTICLE_COMMON_GUI_TAP"
// there, in place of the burst of the tap before. The desktop input manager
// raises no taps, so there the effect stays idle.

#include <memory>
#include <string>

#include "framework/app/InputManager.h"

namespace PFX {
class pfxParticleSystem;
}

namespace Lark {

class Graphics;

class TapEffect : public InputListenerInterface {
public:
    TapEffect();
    ~TapEffect() override;

    void GestureTap(float x, float y) override;
    void Update(float dt);
    void Draw(Graphics* g);

    const std::shared_ptr<PFX::pfxParticleSystem>& GetParticleSystem() const { return system; }
    const std::string& GetParticleId() const { return particleId; }
    float GetTapX() const { return tapX; }
    float GetTapY() const { return tapY; }

private:
    std::shared_ptr<PFX::pfxParticleSystem> system;
    std::string particleId;
    float tapX = 0.0f;
    float tapY = 0.0f;
};

}  // namespace Lark
