#pragma once
// The base of the game screens: a game screen is a menu of the menu system
// whose scene the game mode loads itself. It runs one particle manager that
// the scene's particle clips spawn into, keeps the time it has run, and
// plays sounds and starts particle effects by name for the level code.

#include <memory>
#include <string>

#include "framework/data/Maths.h"
#include "game/menus/MenuBase.h"

namespace Lark {
class Scene;
}

namespace PFX {
class pfxParticleManager;
}

class IGame;

class TGameBase : public TMenuGame {
public:
    TGameBase();
    ~TGameBase() override;

    // The menu update, then the particles; the time step is added to the
    // elapsed time.
    void UpdateElapsed(float seconds) override;
    // A game screen has no layout file: the path is not used.
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    // Makes the particle manager (100 systems) and hands it to the scene.
    bool Load() override;

    // Plays that sound resource once through the application.
    virtual void PlaySound(const std::string& soundId);
    // Restarts the particle system of the particle clip at that scene path;
    // nothing when the clip or its system is missing.
    virtual void StartParticles(std::shared_ptr<Lark::Scene> scene, const std::string& path);
    virtual void StartParticles(const std::string& path);
    // Spawns a particle effect at (x, y): a particle clip at that path below
    // the root, else one at that full scene path (which wins when both
    // exist), else a new system of that particle resource.
    virtual void SpawnParticles(std::shared_ptr<Lark::Scene> scene, const std::string& name, float x, float y);
    virtual void SpawnParticles(std::shared_ptr<Lark::Scene> scene, const std::string& name,
                                const Lark::LarkVector2& position);
    virtual void SpawnParticles(const std::string& name, float x, float y);
    virtual void SpawnParticles(const std::string& name, const Lark::LarkVector2& position);

    float GetElapsed() const { return elapsed; }
    const std::shared_ptr<PFX::pfxParticleManager>& GetParticleManager() const { return particles; }
    const std::string& GetModeName() const { return modeName; }

protected:
    std::string modeName;
    float elapsed = 0.0f;
    std::shared_ptr<PFX::pfxParticleManager> particles;
};

std::shared_ptr<TGameBase> CreateGameBase(const std::shared_ptr<TApplication>& application, const std::string& path);

// The scene of the screen that hosts the game; empty without a game or a
// screen.
std::shared_ptr<Lark::Scene> GetGameScene(const std::shared_ptr<IGame>& game);
