/*
 * Provides the common base of the game screens: it keeps time, owns the particle manager and saves
 * the profile when the screen goes away. Load creates the manager and shares it with the scene, so
 * particles can be spawned only after it. Draw queues an overlay pass, and DrawOverlay renders the
 * manager's particles there, above the normal picture. StartParticles restarts a system already
 * placed in the scene, SpawnParticles hands one to the manager, and SpawnParticlesIn makes a new
 * clip inside a given layer.
 */
#include "game/level/GameBase.h"

#include <vector>

#include "framework/app/System.h"
#include "framework/particles/ParticleManager.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "game/app/TApplication.h"
#include "game/app/TProfileManager.h"
#include "game/level/IGame.h"
#include "game/menus/MenuManager.h"

namespace {

// The particle system of a particle clip, or empty.
std::shared_ptr<PFX::pfxParticleSystem> SystemOf(const std::shared_ptr<Lark::ClipBase>& clip) {
    if (!clip) return {};
    // A clip whose content is not a particle controller fails the cast and gives an empty result,
    // so callers can try any clip.
    auto controller = std::dynamic_pointer_cast<Lark::TParticleControler>(clip->GetContent());
    return controller ? controller->GetParticleSystem() : nullptr;
}

}  // namespace

TGameBase::TGameBase() = default;

// Runs after the destructor of a derived screen, so profile changes made there are still included
// in the save.
TGameBase::~TGameBase() {
    if (std::shared_ptr<TApplication> application = GetApplication()) {
        if (std::shared_ptr<TProfileManager> profiles = application->GetProfileManager())
            profiles->SaveCurrentProfile();
    }
}

void TGameBase::UpdateElapsed(float seconds) {
    TMenuGame::UpdateElapsed(seconds);
    // Asks for a repaint on each update, so animation and particles keep moving without input.
    MarkDirty();
    elapsed += seconds;
}

void TGameBase::Draw(Lark::Graphics* g) {
    TMenuGame::Draw(g);
    QueueOverlayDraw(0);
}

void TGameBase::DrawOverlay(Lark::Graphics* g) {
    TMenuGame::DrawOverlay(g);
    if (particles) particles->Render(g);
}

void TGameBase::DrawParticles(Lark::Graphics* /*g*/) {}

void TGameBase::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuGame::ListResourceGroups(groups, atlases);
}

void TGameBase::OnKeyDown(int key) {
    // 27 is the Escape key; other keys are ignored here. Derived screens that must not open the
    // in-game dialog have to override this.
    if (key != 27) return;
    std::shared_ptr<TApplication> application = GetApplication();
    std::shared_ptr<TMenuManager> menus = application ? application->GetMenuManager() : nullptr;
    if (menus && menus->IsEscapeCloseEnabled()) menus->ShowDialog(ID_IN_GAME);
}

void TGameBase::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& application,
                     const std::string& /*path*/) {
    // The path is not used: the base gets an empty one, so a screen with its own scene has to load
    // it itself.
    TMenuGame::Init(selfPtr, application, std::string());
    elapsed = 0.0f;
}

bool TGameBase::Load() {
    bool result = TMenuGame::Load();
    // Made after the base has loaded, when a scene can exist, and made even if that load failed.
    // The base's result is returned unchanged.
    particles = std::make_shared<PFX::pfxParticleManager>();
    if (std::shared_ptr<Lark::Scene> scene = GetScene()) scene->SetParticleManager(particles);
    return result;
}

void TGameBase::PlaySound(const std::string& soundId) {
    if (std::shared_ptr<TApplication> application = GetApplication()) application->PlaySoundNamedOnce(soundId);
}

void TGameBase::StartParticles(std::shared_ptr<Lark::Scene> scene, const std::string& path) {
    if (!scene) return;
    // A path below the root ("IMAGE_M_00_LAUNDRY") or a full scene path.
    std::shared_ptr<PFX::pfxParticleSystem> system;
    if (Lark::ClipPtr root = scene->GetRoot(); root && !path.empty()) system = SystemOf(root->FindChild(path));
    if (!system) {
        auto controller = scene->GetClipContentCast<Lark::TParticleControler>(path);
        if (controller) system = controller->GetParticleSystem();
    }
    if (system) system->Start();
}

void TGameBase::StartParticles(const std::string& path) { StartParticles(GetScene(), path); }

void TGameBase::SpawnParticles(std::shared_ptr<Lark::Scene> scene, const std::string& name, float x, float y) {
    std::shared_ptr<PFX::pfxParticleSystem> system;
    if (scene) {
        if (Lark::ClipPtr root = scene->GetRoot()) system = SystemOf(root->FindChild(name));
        // A match in the whole scene replaces one found below the root. Only when both fail is a
        // new system created from the resources.
        if (auto found = SystemOf(scene->FindClip(name))) system = found;
    }
    if (!system) {
        if (auto resources = Lark::GetResourceManager()) system = resources->CreateParticleSystem(name);
    }
    // Before Load there is no manager, and the request is dropped silently.
    if (system && particles) particles->Spawn(system, x, y);
}

void TGameBase::SpawnParticles(std::shared_ptr<Lark::Scene> scene, const std::string& name,
                               const Lark::LarkVector2& position) {
    SpawnParticles(std::move(scene), name, position.x, position.y);
}

void TGameBase::SpawnParticles(const std::string& name, float x, float y) { SpawnParticles(GetScene(), name, x, y); }

void TGameBase::SpawnParticles(const std::string& name, const Lark::LarkVector2& position) {
    SpawnParticles(GetScene(), name, position.x, position.y);
}

void TGameBase::SpawnParticlesIn(const Lark::ClipPtr& layer, const std::string& name, float x, float y) {
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    std::shared_ptr<PFX::pfxParticleSystem> system =
        layer && resources ? resources->CreateParticleSystem(name) : nullptr;
    if (!system) return;
    // A copy of the child list, because finished bursts are removed from the layer inside the
    // loop.
    const std::vector<Lark::ClipPtr> children = layer->GetChildren();
    for (const Lark::ClipPtr& child : children) {
        std::shared_ptr<PFX::pfxParticleSystem> old = SystemOf(child);
        // A stopped system may still have particles in flight, so its clip goes only when none are
        // left.
        if (old && old->IsStopped() && old->GetLiveCount() == 0) layer->RemoveChild(child);
    }
    // Each burst its own name.
    std::string clipName = name;
    // With "Smoke" and "Smoke2" taken, the next clip becomes "Smoke3". The clean-up above frees
    // names for use again.
    for (int n = 2; layer->FindChild(clipName); ++n) clipName = name + std::to_string(n);
    Lark::ClipPtr clip = layer->CreateChild(std::make_shared<Lark::TParticleControler>(system, false), clipName);
    if (!clip) return;
    clip->SetWorldPosition(x, y);
    system->StartAt(x, y, 0.0f);
}

std::shared_ptr<TGameBase> CreateGameBase(const std::shared_ptr<TApplication>& application, const std::string& path) {
    auto screen = std::make_shared<TGameBase>();
    // Init needs the shared pointer to the screen itself, so it cannot be part of the constructor.
    screen->Init(screen, application, path);
    return screen;
}

std::shared_ptr<Lark::Scene> GetGameScene(const std::shared_ptr<IGame>& game) {
    if (!game) return {};
    std::shared_ptr<TGameBase> screen = game->GetScreen();
    return screen ? screen->GetScene() : nullptr;
}
