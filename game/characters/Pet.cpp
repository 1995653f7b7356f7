/*
 * Drives a pet that waits at home, walks to a random other room, settles there and is later sent
 * back. Update runs the wait down and starts each outward walk with a spot from PickTarget; during
 * the walk the node callback runs OnNodeReached, which decides whether the pet may enter and
 * settle. Settling sets visiting, which holds the wait until LeaveRoom clears it and starts the
 * walk home. The insideRoom flag tells OnNodeReached whether a door is a way out or a way in.
 * CreateWanderers makes a level's pets and intruders from its clips.
 */
#include "game/characters/Pet.h"

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/characters/CharacterNodes.h"
#include "game/characters/Intruder.h"
#include "game/characters/Patient.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Item.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Request.h"

TMedvalePet::~TMedvalePet() = default;

bool TMedvalePet::Init(const std::shared_ptr<TCharacter>& selfLink, const std::shared_ptr<IGame>& level,
                       const ClipPtr& petClip) {
    std::shared_ptr<TMedvaleConfig> config = level ? level->GetConfig() : nullptr;
    if (!TCharacter::Init(selfLink, level, petClip, config ? config->FindCharacterConfig("Intruder") : nullptr))
        return false;
    wait = 15.0f + 10.0f * RandomFraction();
    visiting = false;
    insideRoom = false;
    SetAnimationState(kAnimIdle, kAnimNone);
    CreateHitMap(GetAnimationClip());
    // The callback captures a weak pointer, since a shared one could make the pet keep itself
    // alive.
    std::weak_ptr<TCharacter> weak = selfLink;
    SetNodeCallback([weak](std::shared_ptr<TCharacter>, NodePtr from, NodePtr reached, NodePtr next) {
        auto pet = std::dynamic_pointer_cast<TMedvalePet>(weak.lock());
        // A pet that is gone answers true, as OnNodeReached does when it has nothing to refuse.
        return !pet || pet->OnNodeReached(from, reached, next);
    });
    return true;
}

std::shared_ptr<TMedvalePet> CreateMedvalePet(const std::shared_ptr<IGame>& level,
                                              const std::shared_ptr<Lark::ClipBase>& clip) {
    auto pet = std::make_shared<TMedvalePet>();
    if (!pet->Init(pet, level, clip)) return nullptr;
    return pet;
}

// ------------------------------------------------------------ room nodes

bool TMedvalePet::IsRoomNode(const NodePtr& node, bool doorOnly) {
    // An empty next node counts as a room node, so OnNodeReached does not take a walk that ends at
    // a door for one that leaves the room.
    if (!node) return true;
    const std::string& id = node->id;
    // "Room07Def" has 4 + 2 + 3 = 9 characters and "Room07Visitor" has 13. The two digits at index
    // 4 are not checked here; GetRoomForNode parses them.
    if (id.size() == 9 && id.compare(0, 4, "Room") == 0 && id.compare(6, 3, "Def") == 0) return true;
    return !doorOnly && id.size() == 13 && id.compare(0, 4, "Room") == 0 && id.compare(6, 7, "Visitor") == 0;
}

std::shared_ptr<TMedvaleRoom> TMedvalePet::GetRoomForNode(const NodePtr& node) const {
    // The null test comes first because IsRoomNode accepts an empty node.
    if (!node || !IsRoomNode(node, false)) return nullptr;
    int number = -1;
    if (!ParseTwoDigits(node->id, 4, number)) return nullptr;
    auto level = std::dynamic_pointer_cast<TMedvale>(GetGame());
    return level ? level->FindRoom(number) : nullptr;
}

bool TMedvalePet::CanVisitRoom(const NodePtr& node) const {
    if (!IsRoomNode(node, false)) return false;
    std::shared_ptr<TMedvaleRoom> visited = GetRoomForNode(node);
    if (!visited) return true;
    if (visited->AreDoorsClosed() || visited->GetPet()) return false;
    std::shared_ptr<TCharacter> occupant = visited->GetOccupant();
    auto patient = std::dynamic_pointer_cast<TMedvalePatient>(occupant);
    // A room without an occupant is refused, while an occupant that is not a patient is enough for
    // a visit.
    if (!occupant) return false;
    if (!patient) return true;
    if (std::shared_ptr<TRequest> request = patient->GetActiveRequest()) {
        std::shared_ptr<TItem> item = request->GetItem();
        // An unfinished request blocks the visit unless its item is a fetched one; a request
        // without an item blocks it too.
        if (!request->IsFinished() && !(item && item->IsFetchedItem())) return false;
    }
    return patient->GetState() == kPatientInRoom;
}

TCharacter::NodePtr TMedvalePet::PickTarget(const NodePtr& previous) const {
    std::vector<NodePtr> spots;
    for (const NodePtr& node : AllCharacterNodes(clip)) {
        if (node == previous || node == home) continue;
        // IsRoomNode also accepts door ids, so the length of 13 is what limits the choice to
        // visitor spots.
        if (node->id.size() != 13 || !IsRoomNode(node, false)) continue;
        if (GetRoomForNode(node)) spots.push_back(node);
    }
    // Also keeps the modulo below from dividing by zero.
    if (spots.empty()) return nullptr;
    return spots[static_cast<size_t>(LarkRand()) % spots.size()];
}

// ------------------------------------------------------------ movement

void TMedvalePet::MoveClipTo(const ClipPtr& parent) {
    if (!clip || !parent) return;
    // Read before the clip changes parent and written back afterwards, so the pet does not jump on
    // screen when its layer changes.
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    if (ClipPtr former = clip->GetParent()) former->RemoveChild(clip);
    parent->AddChild(clip);
    clip->SetWorldPosition(at.x, at.y);
}

void TMedvalePet::SetHome(const NodePtr& node) {
    home = node;
    // With this set, the door on the first walk is taken as the way out and moves the clip to
    // "Characters".
    insideRoom = true;
    if (std::shared_ptr<TMedvaleRoom> homeRoom = GetRoomForNode(node)) MoveClipTo(homeRoom->GetVisitorPlace());
}

void TMedvalePet::Update(float seconds) {
    TCharacter::Update(seconds);
    if (!IsWalking() && !visiting) wait -= seconds;
    if (visiting || IsWalking() || wait >= 0.0f || !clip || !home) return;
    // Set before a spot is picked, so a failed pick is tried again after 1 to 4 s and not on the
    // very next update.
    wait = 1.0f + 3.0f * RandomFraction();
    // Without a target the trip starts from home. A target still set here means the last room
    // turned the pet away, so it goes on to another room from where it stands.
    if (!target) {
        const NodePtr spot = PickTarget(nullptr);
        if (!spot) return;
        PlaceAtNode(home);
        WalkTo(spot, nullptr);
        target = spot;
    } else {
        target = PickTarget(target);
        WalkTo(target, nullptr);
    }
}

bool TMedvalePet::OnNodeReached(const NodePtr& /*from*/, const NodePtr& reached, const NodePtr& next) {
    const bool door = IsRoomNode(reached, true);
    if (insideRoom && door && !IsRoomNode(next, true)) {
        std::shared_ptr<Lark::Scene> scene = clip ? clip->GetScene() : nullptr;
        Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
        MoveClipTo(root ? root->FindChild("Characters") : nullptr);
        insideRoom = false;
        room.reset();
        return true;
    }
    // Doors of rooms other than the target's are passed by. Two empty rooms also compare equal,
    // hence the test on the next lines.
    if (!insideRoom && door && GetRoomForNode(reached) == GetRoomForNode(target)) {
        std::shared_ptr<TMedvaleRoom> entered = GetRoomForNode(reached);
        if (!entered) return true;
        if (!CanVisitRoom(reached)) {
            insideRoom = false;
            room.reset();
            wait = 1.0f + 4.0f * RandomFraction();
            return false;
        }
        MoveClipTo(entered->GetVisitorPlace());
        insideRoom = true;
        room = entered;
        return true;
    }
    if (insideRoom && !next) {
        // Asked a second time because the doors, the occupant or the request may have changed
        // since the pet came through the door.
        if (!CanVisitRoom(reached)) {
            wait = 1.0f + 4.0f * RandomFraction();
            return false;
        }
        if (std::shared_ptr<TMedvaleRoom> visited = GetRoomForNode(reached)) visited->SetPet(GetSelf());
        visiting = true;
    }
    return true;
}

void TMedvalePet::LeaveRoom() {
    if (!target || IsWalking()) return;
    WalkTo(home, nullptr);
    // Must run before target is reset, as the room is found through it. Clearing the pet place
    // lets CanVisitRoom accept this room again.
    if (std::shared_ptr<TMedvaleRoom> visited = GetRoomForNode(target)) visited->SetPet(nullptr);
    target.reset();
    wait = 35.0f + 20.0f * RandomFraction();
    visiting = false;
}

void SendVisitingPetHome(const std::shared_ptr<TMedvaleRoom>& visited) {
    if (!visited) return;
    if (auto pet = std::dynamic_pointer_cast<TMedvalePet>(visited->GetPet())) pet->LeaveRoom();
}

void CreateWanderers(const std::shared_ptr<IGame>& level, const std::shared_ptr<Lark::ClipBase>& characters,
                     std::vector<std::shared_ptr<TMedvaleIntruder>>& intruders,
                     std::vector<std::shared_ptr<TMedvalePet>>& pets) {
    if (!characters) return;
    for (const Lark::ClipPtr& child : characters->GetChildren()) {
        if (!child || !IsCharacterClipInStage(child)) continue;
        const std::string& name = child->GetName();
        // Compares at most the first 8 characters, so "Intruder2" matches and a shorter name just
        // differs.
        if (name.compare(0, 8, "Intruder") == 0) {
            if (auto intruder = CreateMedvaleIntruder(level, child)) intruders.push_back(intruder);
        } else if (name.compare(0, 3, "Pet") == 0) {
            if (auto pet = CreateMedvalePet(level, child)) pets.push_back(pet);
        }
    }
}
