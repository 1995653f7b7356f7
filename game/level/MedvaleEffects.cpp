// The level's effects: the victory fireworks, point effects, movable
// effects (a copy of a library clip flown from a character to a point), and
// the lookup of a running request.

#include "game/level/MedvaleEffects.h"

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "game/characters/Character.h"
#include "game/characters/Patient.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/PointEffect.h"
#include "game/world/Patience.h"
#include "game/world/Request.h"

namespace {

// The time before a movable effect shows and flies, and after its flight
// before it goes.
constexpr float kMovableLeadTime = 0.2f;

// The results panel's layer for the victory fireworks, behind its texts.
const char* const kFireworksLayer = "Panel.Fireworks";

// Each holds the number for the next copy's name. StartMovableEffect takes one of them by
// reference and raises it once a copy exists, so a failed start uses up no number.
int g_movableEffects = 0;
int g_movableEffectsToTarget = 0;

}  // namespace

int GetMovableEffectCounter() { return g_movableEffects; }

int GetMovableEffectToTargetCounter() { return g_movableEffectsToTarget; }

// After a reset the names begin again at "MovableEffect0", whatever copies are still in a scene.
// The two counters also share one prefix, so a name does not identify a copy.
void ResetMovableEffectCounters() {
    g_movableEffects = 0;
    g_movableEffectsToTarget = 0;
}

// ------------------------------------------------------------ fireworks

void TMedvaleImpl::PlayVictoryFireworks(std::shared_ptr<Lark::Scene> scene) {
    if (!commands) return;
    struct Burst {
        float delay;
        float x;
        float y;
    };
    static const Burst kBursts[] = {{0.8f, 100.0f, 350.0f}, {1.2f, 900.0f, 150.0f}, {0.0f, 512.0f, 550.0f}};
    // The bursts run later from the command queue, when the screen or the layer may be gone, so
    // both are held weakly and looked up again at each burst. The scene is captured as a shared
    // pointer and stays alive as long as a burst's command is held.
    std::weak_ptr<TGameBase> owner = screen;
    // A panel with a fireworks layer (behind its texts) has them drawn there;
    // else they go over everything, with the level's particles.
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    std::weak_ptr<Lark::ClipBase> layer = root ? root->FindChild(kFireworksLayer) : nullptr;
    for (const Burst& burst : kBursts) {
        commands->AddCommand(
            [owner, scene, layer, burst] {
                std::shared_ptr<TGameBase> levelScreen = owner.lock();
                if (!levelScreen) return;
                if (Lark::ClipPtr below = layer.lock())
                    levelScreen->SpawnParticlesIn(below, "PARTICLE_M_VICTORY", burst.x, burst.y);
                else
                    levelScreen->SpawnParticles(scene, "PARTICLE_M_VICTORY", burst.x, burst.y);
            },
            0.0f, burst.delay);
    }
}

// ------------------------------------------------------------ point effects

std::shared_ptr<TPointEffect> TMedvaleImpl::AddPointEffect(float x, float y) {
    return AddPointEffectFromClip(x, y, "PointEffect");
}

std::shared_ptr<TPointEffect> TMedvaleImpl::AddPointEffectFromClip(float x, float y, const std::string& clipName) {
    std::shared_ptr<TPointEffect> effect = CreateMedvalePointEffectFromClip(GetSelf(), x, y, clipName);
    if (effect) {
        pointEffects.push_back(effect);
    } else if (missingEffectClips.insert(clipName).second) {
        // insert gives true only for a name not yet in the set, so a clip asked for repeatedly is
        // reported once, while the caller gets an empty pointer each time.
        Lark::ReportDataProblem("point effect \"%s\" not shown: the level has no clip \"_library.%s\" or no "
                                "container \"%ss\"",
                                clipName.c_str(), clipName.c_str(), clipName.c_str());
    }
    return effect;
}

// ------------------------------------------------------------ movable effects

bool TMedvaleImpl::StartMovableEffect(float duration, const Lark::LarkVector2& from, const Lark::LarkVector2& to,
                                      const std::string& clipName, int& counter) {
    // The parts are looked up before anything is changed: with a missing scene, command manager,
    // clip or container the method returns with the counter and the scene as they were.
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    if (!scene || !commands) return false;
    Lark::ClipPtr source = scene->FindClip("_library." + clipName);
    Lark::ClipPtr root = scene->GetRoot();
    Lark::ClipPtr container = root ? root->FindChild("MovableEffects") : nullptr;
    if (!source || !container) return false;
    Lark::ClipPtr copy = container->AddChildCopy(source);
    if (!copy) return false;
    copy->SetName("MovableEffect" + std::to_string(counter));
    ++counter;

    // The level holds the command manager, so a shared pointer to the level inside a queued
    // command would form a ring that keeps the level alive. The weak pointer to the copy lets a
    // command do nothing once the clip is gone.
    std::weak_ptr<TMedvale> weak = GetSelf();
    std::weak_ptr<Lark::ClipBase> weakCopy = copy;
    // With a duration of 1.0 the four commands come due after 0.2 s (show), 0.2 s (move), 1.2 s
    // (hide) and 1.4 s (remove).
    commands->AddCommand(
        [weakCopy] {
            if (Lark::ClipPtr clip = weakCopy.lock()) clip->SetVisible(true);
        },
        0.0f, kMovableLeadTime);
    commands->AddCommand(
        [weak, weakCopy, from, to, duration] {
            std::shared_ptr<TMedvale> level = weak.lock();
            Lark::ClipPtr clip = weakCopy.lock();
            // MoveClip puts the copy on its start point only now. For a positive duration it
            // queues the flight itself, so the command manager is added to while it runs a
            // command.
            if (level && clip) level->MoveClip(clip, from.x, from.y, to.x, to.y, duration);
        },
        0.0f, kMovableLeadTime);
    commands->AddCommand(
        [weakCopy] {
            if (Lark::ClipPtr clip = weakCopy.lock()) clip->SetVisible(false);
        },
        0.0f, duration + kMovableLeadTime);
    // The emptied copy leaves "MovableEffects", so long runs do not grow
    // the scene.
    commands->AddCommand(
        [weakCopy] {
            Lark::ClipPtr clip = weakCopy.lock();
            if (!clip) return;
            clip->Clear();
            if (Lark::ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
        },
        0.0f, duration + 2.0f * kMovableLeadTime);
    return true;
}

void TMedvaleImpl::AddMovableEffect(float duration, std::shared_ptr<TCharacter> source, float x, float y,
                                    const std::string& clipName) {
    if (!source) return;
    Lark::ClipPtr clip = source->GetClip();
    // The start point is read at the call, not 0.2 s later when the flight begins: a character who
    // walks on meanwhile does not shift it.
    const Lark::LarkVector2 from = clip ? clip->GetWorldPosition() : Lark::LarkVector2();
    StartMovableEffect(duration, from, Lark::LarkVector2(x, y), clipName, g_movableEffects);
}

void TMedvaleImpl::AddMovableEffectToTarget(float duration, std::shared_ptr<TCharacter> source,
                                            std::shared_ptr<TMedvalePatient> target, const std::string& clipName) {
    if (!source || !target) return;
    const std::shared_ptr<TPatience>& hearts = target->GetPatience();
    Lark::ClipPtr heartsClip = hearts ? hearts->GetClip() : nullptr;
    if (!heartsClip) return;
    Lark::ClipPtr clip = source->GetClip();
    Lark::LarkVector2 from;
    if (clip) {
        from = clip->GetWorldPosition();
        // y grows downwards, so the flight starts 60 above the character's position: 400 becomes
        // 340. Without a clip the start keeps its default value and is not raised.
        from.y -= 60.0f;
    }
    StartMovableEffect(duration, from, heartsClip->GetWorldPosition(), clipName, g_movableEffectsToTarget);
}

// ------------------------------------------------------------ requests

std::shared_ptr<TRequest> TMedvaleImpl::FindRunningRequest(const std::string& key) {
    std::shared_ptr<TRequest> request = FindRequest(key);
    // FindRequest returns what is held under the key, whatever its state. && binds tighter than
    // ?:, so a null request and one that is not running both give null.
    return request && request->GetState() == kRequestRunning ? request : nullptr;
}
