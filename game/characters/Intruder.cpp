/*
 * Drives an intruder that waits out of play, appears at an entrance and then wanders between
 * marked spots until it is sent away. An empty target means it is not inside, and Update uses that
 * to choose between entering and moving on. The wait clock paces both, and ComeInNow and SendAway
 * steer the cycle by changing the same fields.
 */
#include "game/characters/Intruder.h"

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "game/app/Config.h"
#include "game/characters/CharacterNodes.h"
#include "game/level/IGame.h"

TMedvaleIntruder::~TMedvaleIntruder() = default;

bool TMedvaleIntruder::Init(const std::shared_ptr<TCharacter>& selfLink, const std::shared_ptr<IGame>& level,
                            const ClipPtr& intruderClip) {
    std::shared_ptr<TMedvaleConfig> config = level ? level->GetConfig() : nullptr;
    if (!TCharacter::Init(selfLink, level, intruderClip, config ? config->FindCharacterConfig("Intruder") : nullptr))
        return false;
    // The first wait runs from 5 to about 25 seconds; a fraction of 0.5 gives 15.
    wait = 5.0f + 20.0f * RandomFraction();
    caught = false;
    target.reset();
    SetAnimationState(kAnimIdle, kAnimNone);
    CreateHitMap(GetAnimationClip());
    return true;
}

std::shared_ptr<TMedvaleIntruder> CreateMedvaleIntruder(const std::shared_ptr<IGame>& level,
                                                        const std::shared_ptr<Lark::ClipBase>& clip) {
    auto intruder = std::make_shared<TMedvaleIntruder>();
    if (!intruder->Init(intruder, level, clip)) return nullptr;
    return intruder;
}

TCharacter::NodePtr TMedvaleIntruder::PickEntrance() const {
    std::vector<NodePtr> entrances;
    for (const NodePtr& node : FindCharacterNodes(clip, "Entrance"))
        if (node->name.compare(0, 7, "Floor00") == 0) entrances.push_back(node);
    if (entrances.empty()) return nullptr;
    return entrances[static_cast<size_t>(LarkRand()) % entrances.size()];
}

TCharacter::NodePtr TMedvaleIntruder::PickTarget(const NodePtr& previous) const {
    const std::vector<NodePtr> spots = FindCharacterNodes(clip, "Intruder");
    if (spots.empty()) return nullptr;
    size_t index = static_cast<size_t>(LarkRand()) % spots.size();
    // Avoids choosing the current spot again by taking the next one, wrapping at the end: with 3
    // spots, index 2 becomes 0. A lone spot is returned even if it is the previous one.
    if (spots[index] == previous && spots.size() >= 2) index = (index + 1) % spots.size();
    return spots[index];
}

void TMedvaleIntruder::Update(float seconds) {
    TCharacter::Update(seconds);
    // The clock stands still during a walk and while the intruder is caught or held, so the pause
    // is time spent standing free.
    if (!IsWalking() && !caught && !held) wait -= seconds;
    if (held || caught || IsWalking() || wait >= 0.0f || !clip) return;
    // Drawn before the nodes are looked up, so an entry that finds no entrance or spot is tried
    // again only after another 15 to 25 seconds.
    wait = 15.0f + 10.0f * RandomFraction();
    if (!target) {
        const NodePtr entrance = PickEntrance();
        const NodePtr spot = PickTarget(entrance);
        if (!entrance || !spot) return;
        PlaceAtNode(entrance);
        WalkTo(spot, nullptr);
        target = spot;
    } else {
        target = PickTarget(target);
        WalkTo(target, nullptr);
    }
}

void TMedvaleIntruder::ComeInNow() {
    // Update acts only on a negative wait, so -1 brings the intruder in at its next update unless
    // it is caught or held. One that is already inside is left alone.
    if (!target && !IsWalking() && wait >= 0.0f) wait = -1.0f;
}

void TMedvaleIntruder::SendAway() {
    if (!target || IsWalking()) return;
    WalkTo(PickEntrance(), nullptr);
    // With the target empty and caught cleared, the clock resumes after the walk out and the
    // intruder can enter again later.
    target.reset();
    caught = false;
}
