#include "game/menus/MenuIntro.h"

#include "framework/app/System.h"
#include "framework/particles/ParticleManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TimeAnimation.h"

void TMenuIntro::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
    groups.push_back(kCommonGroup);
}

bool TMenuIntro::Load() {
    if (!TMenuBase::Load()) return false;
    // The scene, and with it the timeline holding this callback, lives no
    // longer than the screen.
    if (auto intro = scene ? scene->GetClipContentCast<Lark::TTimeAnimation>(kIntroClip) : nullptr)
        intro->SetNamedFrameCallback(kLaunchFrame, [this] { SpawnBurst(); });
    return true;
}

void TMenuIntro::SpawnBurst() {
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    if (!resources || !particles) return;
    std::shared_ptr<PFX::pfxParticleSystem> burst = resources->CreateParticleSystem(kBurstParticle);
    if (!burst) return;
    Lark::LarkVector2 at(512.0f, 0.0f);
    if (Lark::ClipPtr point = scene ? scene->FindClip(kLaunchPointClip) : nullptr) at = point->GetWorldPosition();
    particles->Spawn(burst, at.x, at.y);
}

std::shared_ptr<TMenuBase> CreateMenuIntro(const std::shared_ptr<TApplication>& application, const std::string& path) {
    auto screen = std::make_shared<TMenuIntro>();
    screen->Init(screen, application, path);
    return screen;
}
