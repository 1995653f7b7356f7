#pragma once
// Clip contents that put objects of other layers into the clip tree: a
// particle system running at the clip's place, and a widget drawn inside the
// tree and kept centred on its clip.

#include <memory>

#include "framework/scene/ClipContent.h"

namespace PFX {
class pfxParticleSystem;
}

namespace Lark {

class Widget;

// The content of a scene's "particle" element.
class TParticleControler : public TRenderable {
public:
    // moveParticles: a moving clip drags its live particles along.
    TParticleControler(std::shared_ptr<PFX::pfxParticleSystem> system, bool moveParticles);

    // An independent copy of the system with the same flag.
    std::shared_ptr<TClipContent> Clone() const override;
    void Draw(Graphics* g, const LarkMatrix3& world) override;
    void SetParentColor(const Color& colour) override;
    void Update(float dt) override;
    void SetWorldTransform(const LarkMatrix3& world) override;

    const std::shared_ptr<PFX::pfxParticleSystem>& GetParticleSystem() const { return system; }
    bool GetMoveParticles() const { return moveParticles; }

private:
    std::shared_ptr<PFX::pfxParticleSystem> system;
    bool moveParticles;
};

// Draws a widget inside the clip tree and centres it on the clip origin.
// Widget controllers are not copied with their clip.
class TWidgetControler : public TRenderable {
public:
    explicit TWidgetControler(std::weak_ptr<Widget> widget);

    std::shared_ptr<TClipContent> Clone() const override { return nullptr; }
    void Draw(Graphics* g, const LarkMatrix3& world) override;
    void SetWorldTransform(const LarkMatrix3& world) override;

    void SetEnabled(bool value) { enabled = value; }
    bool IsEnabled() const { return enabled; }
    std::shared_ptr<Widget> GetWidget() const { return widget.lock(); }

protected:
    std::weak_ptr<Widget> widget;
    bool enabled = true;
};

}  // namespace Lark
