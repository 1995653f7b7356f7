#pragma once
// The base of the game screens: a game screen is a menu of the menu system
// whose scene the game mode loads itself. It runs one particle manager that
// the scene's particle clips spawn into and that is drawn above every
// widget, keeps the time it has run, is redrawn every frame, saves the
// current profile when it goes, and plays sounds and starts particle
// effects by name for the level code.

#include <memory>
#include <string>
#include <vector>

#include "framework/data/Maths.h"
#include "game/menus/MenuBase.h"

namespace Lark {
class ClipBase;
class Graphics;
class Scene;
}  // namespace Lark

class IGame;

class TGameBase : public TMenuGame {
public:
    TGameBase();
    // Saves the current profile while the application and its profile
    // manager are still there.
    ~TGameBase() override;

    // The menu update (the scene and the particles), a redraw, then the time
    // step is added to the elapsed time.
    void UpdateElapsed(float seconds) override;
    // The menu drawing, then the particles are queued as an overlay so that
    // they come after every widget of the frame, dialogs included.
    void Draw(Lark::Graphics* g) override;
    void DrawOverlay(Lark::Graphics* g) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    // A game screen has no layout file: the path is not used.
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    // Makes a new particle manager (100 systems) and hands it to the scene.
    bool Load() override;
    // Escape opens the pause menu, only while the menu manager lets Escape
    // close dialogs.
    void OnKeyDown(int key) override;

    // Plays that sound resource once through the application.
    virtual void PlaySound(const std::string& soundId);
    // Restarts the particle system of the particle clip at that path below
    // the root, else at that full scene path; nothing when the clip or its
    // system is missing.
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
    // Spawns a new system of that particle resource at (x, y) of the screen
    // as a particle clip of the layer, so that it is drawn in the layer's
    // place among its scene's pictures (not over every widget); the layer's
    // finished particle clips go. Nothing without the layer or the resource.
    virtual void SpawnParticlesIn(const std::shared_ptr<Lark::ClipBase>& layer, const std::string& name, float x,
                                  float y);

    float GetElapsed() const { return elapsed; }
    const std::string& GetModeName() const { return modeName; }

protected:
    // Drawn in the overlay instead.
    void DrawParticles(Lark::Graphics* g) override;

    std::string modeName;
    float elapsed = 0.0f;
};

std::shared_ptr<TGameBase> CreateGameBase(const std::shared_ptr<TApplication>& application, const std::string& path);

// The scene of the screen that hosts the game; empty without a game or a
// screen.
std::shared_ptr<Lark::Scene> GetGameScene(const std::shared_ptr<IGame>& game);
