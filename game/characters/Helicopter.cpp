/*
 * Plays the arrival of a vehicle whose picture is moved by a sliding door. Loading builds the
 * door, Arrive hands it to the shared arrival sequence with a sound and callbacks, and Update
 * passes the frame time on to the door. Whether the scene has the teleport clip decides the sound
 * and the extra effect.
 */
#include "game/characters/Helicopter.h"

#include <string>
#include <utility>

#include "framework/scene/Scene.h"
#include "game/characters/Ambulance.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/Door.h"

namespace {

const char kTeleportPath[] = "_root.Teleport";

}  // namespace

bool TMedvaleHelicopter::Load(const std::shared_ptr<TMedvaleHelicopter>& selfLink,
                              const std::shared_ptr<Lark::ClipBase>& helicopterClip,
                              const std::shared_ptr<IGame>& owner) {
    self = selfLink;
    level = owner;
    clip = helicopterClip;
    door = CreateSlidingDoor(helicopterClip, owner, kDoorClosed);
    return true;
}

void TMedvaleHelicopter::Update(float seconds) {
    if (door) door->Update(seconds);
}

bool TMedvaleHelicopter::HasTeleport() const {
    std::shared_ptr<Lark::Scene> scene = GetGameScene(level.lock());
    // Looked up at each arrival instead of being stored at load time, so the answer follows the
    // level's current scene.
    return scene && scene->FindClip(kTeleportPath);
}

void TMedvaleHelicopter::Arrive(std::function<void()> arrived) {
    const bool teleport = HasTeleport();
    // The callback holds the level weakly, so a pending arrival does not keep it alive. If the
    // level or its screen is gone by then, the particles are skipped.
    std::weak_ptr<IGame> levelLink = level;
    std::function<void()> whenOpen;
    if (teleport) {
        whenOpen = [levelLink] {
            std::shared_ptr<IGame> game = levelLink.lock();
            std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;
            if (screen) screen->StartParticles(screen->GetScene(), kTeleportPath);
        };
    }
    RunVehicleArrival(door, level.lock(), teleport ? "SOUND_M_TELEPORT" : "SOUND_M_CHOPPER", std::move(arrived),
                      std::move(whenOpen));
}

std::shared_ptr<TMedvaleHelicopter> CreateMedvaleHelicopter(const std::shared_ptr<Lark::ClipBase>& clip,
                                                            const std::shared_ptr<IGame>& level) {
    auto helicopter = std::make_shared<TMedvaleHelicopter>();
    helicopter->Load(helicopter, clip, level);
    return helicopter;
}
