/*
 * Passes what a clip asks of its content on to a particle system or a widget. Both take their
 * place from SetWorldTransform, which is why the two Draw methods ignore their matrix. Without a
 * system, or once the widget is gone, the calls do nothing.
 */
#include "framework/scene/ParticleControler.h"

#include "framework/graphics/Graphics.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/widgets/Widget.h"

namespace Lark {

TParticleControler::TParticleControler(std::shared_ptr<PFX::pfxParticleSystem> system, bool moveParticles)
    : system(std::move(system)), moveParticles(moveParticles) {}

std::shared_ptr<TClipContent> TParticleControler::Clone() const {
    std::shared_ptr<PFX::pfxParticleSystem> copy;
    if (system) copy = std::make_shared<PFX::pfxParticleSystem>(*system);
    return std::make_shared<TParticleControler>(copy, moveParticles);
}

void TParticleControler::Draw(Graphics* g, const LarkMatrix3& /*world*/) {
    if (system) system->Render(g);
}

void TParticleControler::SetParentColor(const Color& colour) {
    if (system) system->SetColorB(colour.red, colour.green, colour.blue, colour.alpha);
}

void TParticleControler::Update(float dt) {
    if (system) system->Update(dt);
}

void TParticleControler::SetWorldTransform(const LarkMatrix3& world) {
    // The second argument is the flag's opposite: false when the clip drags its live particles
    // along.
    if (system) system->SetTransform(world, !moveParticles);
}

TWidgetControler::TWidgetControler(std::weak_ptr<Widget> widget) : widget(std::move(widget)) {}

void TWidgetControler::Draw(Graphics* g, const LarkMatrix3& /*world*/) {
    std::shared_ptr<Widget> w = widget.lock();
    if (!w || !enabled || !g) return;
    // The widget draws in its own space, as its container would give it.
    Graphics local(*g);
    // The translation goes into a copy of the context, so the caller's stays as it was.
    local.Translate(w->x, w->y);
    w->Draw(&local);
}

void TWidgetControler::SetWorldTransform(const LarkMatrix3& world) {
    std::shared_ptr<Widget> w = widget.lock();
    if (!w) return;
    const LarkVector2 at = world.GetTranslation();
    // Takes the clip's origin as the widget's centre: a widget 100 wide on a clip at x 300 moves
    // to x 250.
    w->Move(at.x - static_cast<float>(w->width) * 0.5f, at.y - static_cast<float>(w->height) * 0.5f);
    w->SetTransform(world);
}

}  // namespace Lark
